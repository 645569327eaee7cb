#include "dev.h"
#include "ember/lua.h"
#include "support.h"

#include <gtest/gtest.h>

#include <lua.hpp>

using namespace ember;

TEST(DevWatch, ChangesThatCount) {
    struct { const char* path; bool counts; } cases[] = {
        {"script", true},          {"config.txt", true},       {"sheet.png", true},
        {"gfx/Tiles.PNG", true},   {"fonts/big.txt", true},    {"sfx/jump.wav", true},
        {"music/song.ogg", true},  {"levels/one.map", true},   {"log.txt", false},
        {"captures/shot.png", false}, {"captures", false},     {"frames", false},
        {".script.swp", false},    {"script~", false},         {"save.dat", false},
        {"sub/script", true},      {"sub/log.txt", true},
    };
    for (auto& c : cases) EXPECT_EQ(dev::counts(c.path), c.counts) << c.path;
}

TEST(DevView, WrapsAtSpacesThenAnywhere) {
    auto one = [](unsigned char) { return 1; };
    struct { const char* text; int width; std::vector<std::string> lines; } cases[] = {
        {"short", 10, {"short"}},
        {"two words", 5, {"two", "words"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"a\n\tb\n", 10, {"a", "  b", ""}},
        {"", 4, {""}},
        {"xy", 0, {"x", "y"}},  // narrower than a character: one a line, no endless loop
    };
    for (auto& c : cases) EXPECT_EQ(dev::wrap(c.text, c.width, one), c.lines) << c.text;
    // Widths come from the font.
    auto wide_m = [](unsigned char ch) { return ch == 'm' ? 3 : 1; };
    EXPECT_EQ(dev::wrap("mmaa", 4, wide_m), (std::vector<std::string>{"m", "ma", "a"}));
}

TEST(DevWarnings, NamesCloseToAMissingCallback) {
    using v = std::vector<std::string>;
    EXPECT_EQ(dev::near_callbacks({"_drow", "_updat", "print"}), (v{"_updat (_update?)", "_drow (_draw?)"}));
    EXPECT_EQ(dev::near_callbacks({"_update60"}), (v{"_update60 (_update?)"}));
    // A callback that exists silences its look-alikes; far names never warn.
    EXPECT_EQ(dev::near_callbacks({"_update", "_update60", "update_all", "draw_map"}), v{});
}

// The loop's time limit stops an endless callback with its error and keeps
// the game stopped until the next start; text errors carry their traceback.
TEST(DevScript, EndlessCallbackIsStoppedAndShown) {
    test::LogCapture log;
    dev::start(true, false);
    lua::init_lua(true);
    dev::lua_started();
    lua::do_lua("function spin() local n = 0 while true do n = n + 1 end end\n"
                "function fails() error('broken') end");
    ASSERT_FALSE(dev::failed());
    dev::enter();
    lua::call_lua("spin");
    dev::leave();
    EXPECT_TRUE(dev::failed());
    EXPECT_TRUE(log.has("ERR script ran for more than 2 s without returning"));
    EXPECT_EQ(lua::take_error(), "");  // taken by the loop

    dev::game_ending();
    EXPECT_FALSE(dev::failed());
    dev::enter();
    lua::call_lua("fails");
    dev::leave();
    EXPECT_TRUE(dev::failed());
    dev::game_ending();
    lua::shutdown_lua();
    dev::stop();
    bool traced = false;
    for (const std::string& l : log.lines()) traced |= l.find("stack traceback:") != std::string::npos;
    EXPECT_TRUE(traced);
}

TEST(DevScript, OutsideTheLoopErrorsAreOnlyLogged) {
    test::LogCapture log;
    dev::start(false, false);
    lua::init_lua(true);
    dev::lua_started();
    lua::do_lua("function fails() error('broken') end");
    dev::enter();
    lua::call_lua("fails");
    dev::leave();
    EXPECT_FALSE(dev::failed());
    EXPECT_TRUE(log.has("ERR [string \"function fails() error('broken') end\"]:1: broken"));
    lua::shutdown_lua();
}
