#include "ember/console_internal.h"
#include "ember/core.h"
#include "ember/drawing.h"
#include "ember/gfx_internal.h"
#include "ember/input_internal.h"
#include "ember/lua.h"
#include "support.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <SDL.h>

using namespace ember;

// One engine and script state for the whole program; each test starts with a
// hidden, empty console.
class Console : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ember::init_ember("EMBER", 128, 128, 4);
        lua::init_lua(true);
        debug::init_console();
    }
    static void TearDownTestSuite() {
        lua::shutdown_lua();
        ember::shutdown_ember();
    }
    void SetUp() override {
        debug::show_console(false);
        debug::__input.clear();
        debug::__scroll_y = 0;
    }
    // A button pressed in this frame, as the input pass would leave it.
    static void press(int button) {
        input::button* b = input::_get_button(button, 0);
        b->was_down = false;
        b->down = true;
        debug::update_console();
        b->down = false;
    }
};

TEST_F(Console, ShowingPrintsTheBannersOnce) {
    debug::show_console(true);
    debug::show_console(true);
    EXPECT_EQ(debug::__console_lines, (std::vector<std::string>{"EMBER >O<", "v0.?.??"}));
    debug::show_console(false);
    EXPECT_TRUE(debug::__console_lines.empty());
}

TEST_F(Console, PrintingWhileHiddenLeavesNoTrace) {
    debug::console_print("lost");
    debug::show_logs(7);
    EXPECT_EQ(debug::__console_lines.size(), 2u);
}

TEST_F(Console, LongTextIsSplitByScreenWidthAndTheViewFollows) {
    debug::show_console(true);
    debug::console_print(std::string(40, 'a'));
    ASSERT_EQ(debug::__console_lines.size(), 5u);
    EXPECT_EQ(debug::__console_lines[2].size(), 18u);
    EXPECT_EQ(debug::__console_lines[3].size(), 18u);
    EXPECT_EQ(debug::__console_lines[4].size(), 4u);
    for (int i = 0; i < 20; i++) {
        debug::console_print("line");
        EXPECT_EQ(debug::__scroll_y, std::max(0, (int)debug::__console_lines.size() - 10));
    }
}

// Only the last 1,000 lines are kept, whether they come one print at a time
// or from one long text; the view still ends at the last line.
TEST_F(Console, KeepsTheLastThousandLines) {
    debug::show_console(true);
    for (int i = 0; i < 1500; i++) debug::console_print("line " + std::to_string(i));
    ASSERT_EQ(debug::__console_lines.size(), 1000u);
    EXPECT_EQ(debug::__console_lines.front(), "line 500");
    EXPECT_EQ(debug::__console_lines.back(), "line 1499");
    EXPECT_EQ(debug::__scroll_y, 990);

    // 3,000 lines of 18 characters and a last one of 5, numbered by position.
    std::string text;
    for (int i = 0; i < 3000; i++) {
        std::string piece = "#" + std::to_string(i);
        text += piece + std::string(18 - piece.size(), '.');
    }
    text += "tail.";
    debug::console_print(text);
    ASSERT_EQ(debug::__console_lines.size(), 1000u);
    EXPECT_EQ(debug::__console_lines.front(), "#2001" + std::string(13, '.'));
    EXPECT_EQ(debug::__console_lines[998], "#2999" + std::string(13, '.'));
    EXPECT_EQ(debug::__console_lines.back(), "tail.");
    EXPECT_EQ(debug::__scroll_y, 990);
}

TEST_F(Console, EnterRunsTheCommandAndClearsThePrompt) {
    debug::show_console(true);
    debug::_console_input("x = 1");
    press(61444);
    EXPECT_EQ(debug::__console_lines.back(), ">x = 1");
    EXPECT_TRUE(debug::__input.empty());
    lua_getglobal(lua::__l, "x");
    EXPECT_EQ(lua_tonumber(lua::__l, -1), 1);
    lua_pop(lua::__l, 1);

    test::LogCapture cap;
    press(61444);  // empty prompt: prints ">" and runs nothing
    EXPECT_EQ(debug::__console_lines.back(), ">");
    EXPECT_TRUE(cap.lines().empty());
}

// A host's runner takes the typed commands in place of the script; a second
// host runner is refused, and with none set the script runs them again.
TEST_F(Console, OneHostRunnerAtATime) {
    static std::vector<std::string> ran;
    ran.clear();
    auto mine = [](const std::string& c) { ran.push_back(c); };
    auto other = [](const std::string&) {};
    debug::show_console(true);
    ASSERT_TRUE(debug::set_command_runner(mine));
    EXPECT_FALSE(debug::set_command_runner(other));
    EXPECT_TRUE(debug::set_command_runner(mine));  // the owner may set it again
    debug::_console_input("y = 2");
    press(61444);
    EXPECT_EQ(ran, std::vector<std::string>{"y = 2"});
    ASSERT_TRUE(debug::set_command_runner(nullptr));
    debug::_console_input("y = 3");
    press(61444);
    lua_getglobal(lua::__l, "y");
    EXPECT_EQ(lua_tonumber(lua::__l, -1), 3);
    lua_pop(lua::__l, 1);
}

// Enter and Backspace tapped between two frames, as fast typing does: the
// input pass still shows each as pressed for one frame.
TEST_F(Console, TappedKeysReachTheConsole) {
    debug::show_console(true);
    auto tap = [](SDL_Keycode key) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e = {};
            e.type = type;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        input::update_input();
        debug::update_console();
    };
    debug::_console_input("y = 22");
    tap(SDLK_BACKSPACE);
    EXPECT_EQ(debug::__input, "y = 2");
    tap(SDLK_RETURN);
    EXPECT_EQ(debug::__console_lines.back(), ">y = 2");
    EXPECT_TRUE(debug::__input.empty());
    lua_getglobal(lua::__l, "y");
    EXPECT_EQ(lua_tonumber(lua::__l, -1), 2);
    lua_pop(lua::__l, 1);
    input::update_input();  // the release frame
}

TEST_F(Console, BackspaceRemovesTheLastByte) {
    debug::show_console(true);
    press(61445);  // empty prompt: nothing
    EXPECT_TRUE(debug::__input.empty());
    debug::_console_input("ab");
    press(61445);
    EXPECT_EQ(debug::__input, "a");
}

TEST_F(Console, TestFooPrintsIntoTheShownConsole) {
    debug::show_console(true);
    lua::do_lua("test_foo(2.5)");
    EXPECT_EQ(debug::__console_lines.back(), "2");
}

TEST_F(Console, DrawingShowsLinesAndPromptAndKeepsColour4) {
    debug::show_console(true);
    gfx::cls(0);
    debug::draw_console();
    bool line_pixels = false, prompt_pixels = false;
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 60; x++) line_pixels |= gfx::pget(x, y) == 3;
    for (int y = 22; y < 33; y++)
        for (int x = 0; x < 20; x++) prompt_pixels |= gfx::pget(x, y) == 4;
    EXPECT_TRUE(line_pixels);
    EXPECT_TRUE(prompt_pixels);
    EXPECT_EQ(gfx::__color_a, 4);
}
