/*
 * Checks frame timing, random chance and colour-swapped drawing by running the real helpers. The
 * timing test swaps in a fake clock, while the drawing tests share one 128 x 128 window for the
 * suite and read the result back with pget. SetUp clears the screen and the camera but not the
 * colour swap, so a test that changes the swap has to undo it.
 */
#include "ember/core.h"
#include "ember/drawing.h"
#include "ember/gfx_internal.h"
#include "ember/math.h"
#include "ember/sprite.h"
#include "ember/text.h"
#include "ember/time.h"
#include "utility.h"

#include <gtest/gtest.h>

using namespace ember;

static uint32_t __now = 0;

TEST(Utility, Dt30fForTwentyMillisecondFrames) {
    // The delay only advances __now, so no real time passes: a 50 fps frame lasts 20 ms, and 0.020
    // x 30 = 0.6.
    time::_set_clock({[] { return __now; }, [](uint32_t ms) { __now += ms; }});
    time::init_time();
    time::fpslimit(50);
    time::update_time();
    EXPECT_FLOAT_EQ(dt30f(), 0.6f);
    // The clock is global and outlives this test.
    time::_set_clock(time::_sdl_clock());
}

TEST(Utility, Chance) {
    math::srand(3);
    for (int i = 0; i < 2000; i++) {
        EXPECT_FALSE(chance(0));
        EXPECT_FALSE(chance(0.0f));
        EXPECT_TRUE(chance(100));
    }
}

class Drawn : public testing::Test {
protected:
    static void SetUpTestSuite() { ember::init_ember("EMBER", 128, 128, 4); }
    static void TearDownTestSuite() { ember::shutdown_ember(); }
    void SetUp() override {
        gfx::cls(0);
        gfx::camera(0, 0);
    }
};

TEST_F(Drawn, OutlineSurroundsTheShapeAndLeavesTheCamera) {
    gfx::camera(3, 2);
    draw_outline([] { gfx::pset(13, 12, 7); }, 9);
    EXPECT_EQ(gfx::__cam_x, 3);
    EXPECT_EQ(gfx::__cam_y, 2);
    gfx::camera(0, 0);
    // The shape is one pixel at (10, 10) on the target; its outline the four
    // neighbours in colour 9, the centre untouched, the swap the identity again.
    EXPECT_EQ(gfx::pget(11, 10), 9);
    EXPECT_EQ(gfx::pget(9, 10), 9);
    EXPECT_EQ(gfx::pget(10, 11), 9);
    EXPECT_EQ(gfx::pget(10, 9), 9);
    EXPECT_EQ(gfx::pget(10, 10), 0);
    // The diagonal stays empty because the outline spreads in four directions, not eight.
    EXPECT_EQ(gfx::pget(11, 11), 0);
    EXPECT_EQ(gfx::__pltswp_dw[7], 7);
}

TEST_F(Drawn, AllColoursToOneColourAndBack) {
    all_colors_to(5);
    gfx::rectfill(0, 0, 3, 3, 7);
    gfx::pset(10, 10, 12);
    gfx::spritesheet("sheet");
    gfx::spr(1, 20, 20);
    gfx::print(std::string("A"), 40, 40, 7);
    EXPECT_EQ(gfx::pget(2, 2), 5);
    EXPECT_EQ(gfx::pget(10, 10), 5);
    // Whatever the sprite and the glyph drew came out in colour 5.
    int drawn = 0;
    for (int y = 20; y < 60; y++)
        for (int x = 20; x < 60; x++)
            if (gfx::pget(x, y) != 0) {
                EXPECT_EQ(gfx::pget(x, y), 5) << x << "," << y;
                drawn++;
            }
    EXPECT_GT(drawn, 10);
    all_colors_to();
    gfx::pset(10, 10, 12);
    EXPECT_EQ(gfx::pget(10, 10), 12);
}
