// The host layer: host keys act once per press, through the engine's input
// pass; the main window and the reserved chunk are reachable by name.
#include "ember/core.h"
#include "ember/gfx.h"
#include "ember/input.h"
#include "ember/window.h"
#include "ember/memory.h"
#include "host/host.h"
#include "support.h"
#include "ember/gfx_internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace ember;

namespace {

// Counts runs of the bound actions. It sits at namespace scope so the lambdas can change it
// without a capture, and it keeps its value between tests, hence the reset before use.
int __fired = 0;

SDL_Event key_event(Uint32 type, SDL_Scancode sc) {
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    return e;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override { ember::init_ember("EMBER", 128, 128, 4); }
    void TearDown() override { ember::shutdown_ember(); }
    static void frame() {
        // The pass comes first: run_keys acts on the key states that update_input has just taken.
        input::update_input();
        host::run_keys();
    }
};

TEST_F(Host, AKeyActsOncePerPressEvenATapBetweenFrames) {
    __fired = 0;
    host::bind_key(host::key_screenshot, {{input::key, SDLK_F6}}, [] { __fired++; });
    // Press and release are both queued before the next frame, so a look at the key's state at
    // frame time alone would find it up.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e = key_event(type, SDL_SCANCODE_F6);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    frame();
    EXPECT_EQ(__fired, 1);
    frame();
    frame();
    EXPECT_EQ(__fired, 1);
    // Binding again replaces the action, not adds one.
    host::bind_key(host::key_screenshot, {{input::key, SDLK_F6}}, [] { __fired += 10; });
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e = key_event(type, SDL_SCANCODE_F6);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    frame();
    // 1 from before plus 10 from the new action; had the first action stayed bound as well, the
    // sum would be 12.
    EXPECT_EQ(__fired, 11);
}

TEST_F(Host, HostKeysLiveInTheReservedRange) {
    EXPECT_GE((int)host::key_first, input::reserved_buttons);
    EXPECT_GT((int)host::key_overlay, (int)host::key_first);
    EXPECT_LT(host::button_quit, input::reserved_buttons);  // the historic numbers scripts can read
}

TEST_F(Host, MainWindowAndReservedChunkByName) {
    EXPECT_TRUE(gfx::__windows.count(host::main_window));
    std::string name = memory::chkinfo(nullptr, nullptr, nullptr);
    EXPECT_EQ(name, host::reserved_chunk);
}

TEST_F(Host, ScreenshotOfTheMainWindow) {
    // A picture left by an earlier run would make the read below succeed even if nothing was
    // written.
    std::remove("host_shot.png");
    EXPECT_TRUE(host::screenshot("host_shot.png"));
    EXPECT_FALSE(test::read_file("host_shot.png").empty());
    test::LogCapture cap;
    EXPECT_FALSE(host::screenshot("no_such_folder/shot.png"));
}

} // namespace
