#include "host/dev.h"
#include "ember/console_internal.h"
#include "ember/core.h"
#include "ember/input_internal.h"
#include "ember/lua.h"
#include "support.h"

#include <gtest/gtest.h>

#include <lua.hpp>

using namespace ember;

TEST(DevWatch, ChangesThatCount) {
    struct { const char* path; bool counts; } cases[] = {
        {"script", true},          {"config.txt", true},       {"sheet.png", true},
        {"gfx/Tiles.PNG", true},   {"fonts/big.txt", true},    {"sfx/jump.wav", true},
        {"music/song.ogg", true},  {"levels/one.tmj", true},   {"maps/Two.JSON", true},
        {"old.tmx", false},        {"log.txt", false},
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

// A huge error message is shown cut (the log keeps it whole), so the view
// wraps a bounded text whatever the script raised.
TEST(DevScript, AHugeErrorIsShownCut) {
    test::LogCapture log;
    dev::start(true, false);
    lua::init_lua(true);
    dev::lua_started();
    lua::do_lua("function fails() error(string.rep('x', 1600000)) end");
    dev::enter();
    lua::call_lua("fails");
    dev::leave();
    ASSERT_TRUE(dev::failed());
    const std::string& shown = dev::shown_error();
    EXPECT_LT(shown.size(), 20000u);
    EXPECT_NE(shown.find("more bytes in the log)"), std::string::npos);
    bool whole = false;
    for (const std::string& l : log.lines()) whole |= l.size() > 1600000;
    EXPECT_TRUE(whole);
    dev::game_ending();
    lua::shutdown_lua();
    dev::stop();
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

// In the loop the console runs a typed command (Enter pressed with it at the
// prompt) and shows what it printed; returns the lines after the prompt line.
namespace {
std::vector<std::string> typed(const std::string& command) {
    debug::_console_input(command);
    input::button* enter = input::_get_button(61444, 0);
    enter->was_down = false;
    enter->down = true;
    const size_t before = debug::__console_lines.size();
    debug::update_console();
    enter->down = false;
    std::vector<std::string> shown(debug::__console_lines.begin() + (ptrdiff_t)before, debug::__console_lines.end());
    EXPECT_EQ(shown.at(0), ">" + command);
    shown.erase(shown.begin());
    return shown;
}

struct ConsoleGame {
    explicit ConsoleGame(bool dev) {
        ember::init_ember("EMBER", 640, 128, 1);  // 91 characters a console line
        dev::start(dev, false);
        lua::init_lua(true);
        dev::lua_started();
        debug::init_console();
        debug::show_console(true);
    }
    ~ConsoleGame() {
        debug::show_console(false);
        dev::game_ending();
        lua::shutdown_lua();
        dev::stop();
        ember::shutdown_ember();
    }
};
} // namespace

// Expressions show their values, statements run silently, and every error
// (the command's own, or in showing its value) shows in the console with its
// traceback. Cases run in order, in one script state.
TEST(DevConsole, ExpressionsShowValuesStatementsRun) {
    ConsoleGame game(true);
    test::LogCapture log;
    using v = std::vector<std::string>;
    struct { const char* command; v shown; } cases[] = {
        {"1+2", {"3"}},
        {"=1+2", {"3"}},
        {"nil", {"nil"}},
        {"1, nil, 'a', true", {"1  nil  a  true"}},  // tabs shown as two spaces
        {"x = 3", {}},
        {"x", {"3"}},
        {"for i = 1, 4 do x = x + i end", {}},
        {"=x", {"13"}},
        {"function none() end", {}},
        {"none()", {}},  // a call without results shows nothing
        {"", {}},
        {"'two\\nlines'", {"two", "lines"}},
        {"{1, 2, a='x'}", {"{1, 2, a=\"x\"}"}},
        {"{[false]=0}", {"{[false]=0}"}},
        {"t = {} for i = 1, 20 do t[i] = i end", {}},
        {"t", {"{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, ...}"}},  // 16 entries at most
        {"setmetatable({}, {__tostring = function() return 'T' end})", {"T"}},
        {"=x = 4", {"ERR [string \"x = 4\"]:1: '<eof>' expected near '='"}},  // "=" forces an expression
        {"x", {"13"}},
        {"x = = 1", {"ERR [string \"x = = 1\"]:1: unexpected symbol near '='"}},
        {"error({})", {"ERR (error object is a table value)"}},
    };
    for (auto& c : cases) EXPECT_EQ(typed(c.command), c.shown) << c.command;
    EXPECT_EQ(typed("{{}}").at(0).rfind("{table: 0x", 0), 0u);  // one level deep
    EXPECT_TRUE(log.has("  . 1\tnil\ta\ttrue"));

    // Run-time errors carry the traceback, line by line.
    for (const char* command : {"nil + 1", "nil .. 'x'", "setmetatable({}, {__tostring = function() error('bad') end})"}) {
        const v shown = typed(command);
        ASSERT_GE(shown.size(), 2u) << command;
        EXPECT_EQ(shown[0].rfind("ERR ", 0), 0u) << command;
        EXPECT_EQ(shown[1], "stack traceback:") << command;
    }
    // A typed endless loop is stopped like a callback, without stopping the game.
    EXPECT_EQ(typed("(function() while true do end end)()")[0],
              "ERR script ran for more than 2 s without returning");
    EXPECT_FALSE(dev::failed());
}

// The game's own errors reach the console as they are logged.
TEST(DevConsole, GameErrorsShowInTheConsole) {
    ConsoleGame game(true);
    lua::do_lua("function fails() error('broken') end");
    const size_t before = debug::__console_lines.size();
    dev::enter();
    lua::call_lua("fails");
    dev::leave();
    const std::vector<std::string> shown(debug::__console_lines.begin() + (ptrdiff_t)before,
                                         debug::__console_lines.end());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "ERR [string \"function fails() error('broken') end\"]:1: broken");
    EXPECT_EQ(shown[1], "stack traceback:");
    EXPECT_EQ(shown[2].rfind("  ", 0), 0u);  // the traceback's tab
}

// Without the loop a typed expression is run as a statement, as ever: its
// error goes to the log only, and nothing is shown.
TEST(DevConsole, OutsideTheLoopCommandsRunAsBefore) {
    ConsoleGame game(false);
    test::LogCapture log;
    EXPECT_EQ(typed("1+2"), std::vector<std::string>{});
    EXPECT_TRUE(log.has("ERR [string \"1+2\"]:1: unexpected symbol near '1'"));
    EXPECT_EQ(typed("y = 5"), std::vector<std::string>{});
    lua_getglobal(lua::__l, "y");
    EXPECT_EQ(lua_tonumber(lua::__l, -1), 5);
    lua_pop(lua::__l, 1);
}
