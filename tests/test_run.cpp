// The run of a game driven step by step, as a browser's frame callback or a
// test drives it: each step returns, the run ends after the frames asked for,
// and a reload makes the next step start the game afresh.
#include "host/dev.h"
#include "host/run.h"
#include "support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace ember;

namespace {

const char* __script = R"(
function _init() log("init") end
function _update() log("update") end
)";

int count(const std::vector<std::string>& lines, const std::string& end) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0) n++;
    return n;
}

void push_key(SDL_Scancode sc) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e = {};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        SDL_PushEvent(&e);
    }
}

class Run : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream("script") << __script; }
    static host::run_options_t options(long frames) {
        host::run_options_t o;
        o.game.title = "EMBER";
        o.headless = true;
        o.frames = frames;
        return o;
    }
};

TEST_F(Run, StepsUntilTheFramesAskedForThenEnds) {
    const struct {
        long frames;
        int steps_going_on;  // steps that answer true
    } cases[] = {{0, 0}, {1, 0}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        host::start(options(c.frames));
        int steps = 0;
        while (host::frame()) ASSERT_LT(++steps, 100);
        EXPECT_EQ(steps, c.steps_going_on);
        EXPECT_FALSE(host::frame());  // an ended run stays ended
        EXPECT_EQ(host::finish(), 0);
        const auto log = test::split_lines(test::read_text("log.txt"));
        EXPECT_EQ(count(log, "init"), 1);
        EXPECT_EQ(count(log, "update"), c.frames);
        EXPECT_EQ(count(log, "Shut down lua."), 1);
    }
}

TEST_F(Run, AReloadEndsTheStepAndTheNextStepStartsTheGameAfresh) {
    dev::start(true, false);
    host::start(options(4));
    ASSERT_TRUE(host::frame());  // frame 1
    push_key(SDL_SCANCODE_F5);
    ASSERT_TRUE(host::frame());  // frame 2, then the game shuts down
    EXPECT_EQ(count(test::split_lines(test::read_text("log.txt")), "Shut down lua."), 1);
    ASSERT_TRUE(host::frame());  // started afresh: frame 3
    EXPECT_FALSE(host::frame());  // frame 4, the last
    EXPECT_EQ(host::finish(), 0);
    // The log is the second start's: its own _init and the frames after the reload.
    const auto log = test::split_lines(test::read_text("log.txt"));
    EXPECT_EQ(count(log, "init"), 1);
    EXPECT_EQ(count(log, "update"), 2);
}

} // namespace
