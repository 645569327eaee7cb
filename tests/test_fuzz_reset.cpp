// The script fuzzer's reset between inputs (fuzz/script_reset.h): whatever an
// input changed of the sprite flags and the buttons, the next one finds them
// as they were at start.
#include "../fuzz/script_reset.h"

#include "ember/lua.h"

#include <gtest/gtest.h>

#include <map>

using namespace ember;

namespace {

// The built-in sheet's flags and every player's buttons with their inputs, as
// text in a fixed order.
std::string flags_and_buttons() {
    gfx::surface_t* const sheet = gfx::__spritesheet;
    gfx::spritesheet("sheet");
    std::string s = gfx::expflags();
    gfx::__spritesheet = sheet;
    for (size_t n = 0; n < input::__players.size(); n++) {
        const input::player& p = input::__players[n];
        s += "\nplayer " + std::to_string(n) + ", controller " + std::to_string(p.ctrlr);
        const std::map<int, input::button> sorted(p.buttons.begin(), p.buttons.end());
        for (const auto& [id, b] : sorted) {
            s += "\n  " + std::to_string(id) + ":";
            for (const input::input_id& in : b.inputs) s += " " + std::to_string(in.kind) + "/" + std::to_string(in.code);
        }
    }
    return s;
}

class FuzzReset : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fuzz::start_engine();
        lua::init_lua(true);
        // A button bound at start, for inputs that rebind or remove it.
        input::register_btn(0, 0, input::input_id{input::key, SDLK_LEFT});
        fuzz::record_start();
    }
};

TEST_F(FuzzReset, SpriteFlagsAndButtonsAreThoseOfTheStart) {
    const std::string start = flags_and_buttons();
    const char* const inputs[] = {
        "spritesheet('sheet') fset(1, 255) fset(200, 3, true)",
        "spritesheet('sheet') fset(string.rep('A5', 256))",
        // Flags of a sheet the input made, which goes with it, and of the built-in one.
        "spritesheet(newsrf(16, 16, 'own')) fset(1, 7) spritesheet('sheet') fset(2, 1)",
        "bind(3, 0, 'key:w')",
        "bind(0, 0, 'key:x', 'mouse:left')",  // the start's button rebound
        "bind(0, 0)",                         // and removed
        "bind(7, 0, {'pad:a', 'pad:leftx-'}) spritesheet('sheet') fset(9, 0, true)",
    };
    for (const char* code : inputs) {
        lua::do_lua(code);
        ASSERT_NE(flags_and_buttons(), start) << code << ": changed nothing";
        fuzz::reset();
        EXPECT_EQ(flags_and_buttons(), start) << code;
    }
}

} // namespace
