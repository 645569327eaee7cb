#include "ember/time.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ember;

// A clock the test drives: ticks advance only by the work a test declares and
// by the delays the pacing asks for.
static uint32_t __now = 0;
static uint32_t __slept = 0;
static uint32_t _ticks() { return __now; }
static void _delay(uint32_t ms) { __now += ms; __slept += ms; }

class Pacing : public testing::Test {
protected:
    void SetUp() override {
        __now = 1000;
        time::_set_clock({_ticks, _delay});
        time::init_time();
        // Flush the 64-frame histories with frames of no time at all.
        for (int i = 0; i < 64; i++) time::update_time();
        __slept = 0;
    }
    void TearDown() override { time::_set_clock(time::_sdl_clock()); }
    // One frame whose work takes work_ms.
    void frame(uint32_t work_ms) { __now += work_ms; time::update_time(); }
};

TEST_F(Pacing, WaitsOutTheBudgetWithoutCatchUp) {
    time::fpslimit(50);
    frame(5);
    EXPECT_EQ(__slept, 15u);
    EXPECT_NEAR(time::dt(), 0.020, 1e-12);
    frame(30);  // over budget: no wait, and no later catch-up
    EXPECT_EQ(__slept, 15u);
    EXPECT_NEAR(time::dt(), 0.030, 1e-12);
    frame(0);
    EXPECT_EQ(__slept, 35u);
    frame(20);  // exactly the budget: no wait
    EXPECT_EQ(__slept, 35u);
}

TEST_F(Pacing, BudgetsFromLimits) {
    struct { unsigned fps; uint32_t wait_after_1ms; } cases[] = {{50, 19}, {60, 15}, {1001, 0}, {0, 0}};
    for (auto& c : cases) {
        time::fpslimit(c.fps);
        __slept = 0;
        frame(1);
        EXPECT_EQ(__slept, c.wait_after_1ms) << c.fps;
    }
}

TEST_F(Pacing, AveragesOverTheHistories) {
    time::fpslimit(50);
    EXPECT_DOUBLE_EQ(time::fps(), 64000.0);  // all-zero history
    frame(5);
    EXPECT_DOUBLE_EQ(time::fps(), 64000.0 / 21.0);
    for (int i = 0; i < 63; i++) frame(5);
    EXPECT_DOUBLE_EQ(time::fps(), 64000.0 / (1.0 + 64 * 20));
    EXPECT_DOUBLE_EQ(time::aft(), 0.005);
    frame(70);  // work sum 63*5 + 70 = 385, /64 = 6 (integer division)
    EXPECT_DOUBLE_EQ(time::aft(), 0.006);
}

TEST_F(Pacing, FreezeIsLeftOutOfTheFrameButSleepIsNot) {
    time::fpslimit(0);
    time::freeze(1.0f);
    frame(3);
    EXPECT_NEAR(time::dt(), 0.003, 1e-12);
    time::sleep(1.0f);
    frame(3);
    EXPECT_NEAR(time::dt(), 1.003, 1e-12);
}

TEST_F(Pacing, NegativeAndNotANumberDurationsWaitNothing) {
    time::sleep(-1.0f);
    time::sleep(std::nanf(""));
    time::freeze(-0.5f);
    EXPECT_EQ(__slept, 0u);
    time::sleep(0.0015f);  // 1.5 ms truncates to 1
    EXPECT_EQ(__slept, 1u);
}

TEST(Time, DeltaBeforeTheFirstFrameAndClock) {
    time::_set_clock({[] { return 73412u; }, [](uint32_t) {}});
    time::init_time();
    EXPECT_DOUBLE_EQ(time::dt(), 0.033);
    char text[32];
    snprintf(text, sizeof text, "%f", time::t());
    EXPECT_STREQ(text, "73.412003");
    time::_set_clock(time::_sdl_clock());
}

TEST(Time, CalendarFields) {
    int f[7] = {-1, -1, -1, -1, -1, -1, -1};
    time::ltime(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
    EXPECT_GE(f[3], 1);
    EXPECT_LE(f[4], 11);
    EXPECT_GE(f[5], 124);
    time::gtime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);  // nulls are skipped
}

// Unpaced, the clock moves only by each frame's budget and by the script's
// waits, and starts at zero: every reading is known in advance.
TEST(Unpaced, EachFrameTakesExactlyItsBudget) {
    time::set_unpaced(true);
    time::init_time();
    EXPECT_EQ(time::t(), 0.0);
    EXPECT_EQ(time::dt(), 0.033);
    auto at = [](uint32_t ms) { return ms * (double)0.001f; };  // t()'s scaling of milliseconds
    struct {
        unsigned fps;
        float sleep, freeze;  // waits asked for during the frame
        uint32_t step_ms;     // how far the clock moves with the frame
        double dt;
    } frames[] = {
        {50, 0, 0, 20, 0.02},
        {30, 0, 0, 33, 0.033},
        {0, 0, 0, 20, 0.02},        // no limit: as at 50 fps
        {50, 0.005f, 0, 20, 0.02},  // a short sleep counts into the frame's budget
        {50, 0.5f, 0, 500, 0.5},    // a long one makes the frame as long
        {50, 0, 1.0f, 1020, 0.02},  // a freeze is left out of the frame
    };
    uint32_t now = 0;
    for (const auto& f : frames) {
        time::fpslimit(f.fps);
        time::sleep(f.sleep);
        time::freeze(f.freeze);
        time::update_time();
        now += f.step_ms;
        EXPECT_EQ(time::t(), at(now)) << f.fps << " " << f.sleep << " " << f.freeze;
        EXPECT_EQ(time::dt(), f.dt) << f.fps << " " << f.sleep << " " << f.freeze;
    }
    // A fresh start begins at zero again; the averages see only budgets.
    time::fpslimit(50);
    time::init_time();
    EXPECT_EQ(time::t(), 0.0);
    for (int i = 0; i < 64; i++) time::update_time();
    EXPECT_EQ(time::t(), at(64 * 20));
    EXPECT_DOUBLE_EQ(time::fps(), 64000.0 / (1 + 64 * 20));
    EXPECT_EQ(time::aft(), 0.0);

    time::set_unpaced(false);
    EXPECT_FALSE(time::unpaced());
}
