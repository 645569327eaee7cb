// Drawing a surface by name: the very pixels sspr draws with that surface as
// the sheet, while the selected sheet stays as it was.
#include "ember/blit.h"
#include "ember/gfx.h"
#include "ember/memory.h"
#include "ember/sprite.h"
#include "graphics_env.h"
#include "support.h"
#include "ember/gfx_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace ember;

namespace {

const auto* const __env = ::testing::AddGlobalTestEnvironment(new test::GraphicsEnv);

// A 20 x 12 source whose pixels are all distinct colours, a few of them 0
// (transparent by default); a 16 x 16 sheet; two 32 x 32 targets.
constexpr int BG = 250;

class Blit : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gfx::newsrf(test::surface_data(20, 12, [](unsigned x, unsigned y) { return (x + 20 * y) % 240; }), "src", -1),
                  "src");
        ASSERT_EQ(gfx::newsrf(test::surface_data(16, 16, [](unsigned, unsigned) { return 7; }), "sheet16", -1), "sheet16");
        for (const char* t : {"a", "b"})
            ASSERT_EQ(gfx::newsrf(test::surface_data(32, 32, [](unsigned, unsigned) { return BG; }), t, -1), t);
        gfx::camera();
        gfx::pal();
        gfx::sprgrid(8, 8);
        gfx::spritesheet("sheet16");
    }
    void TearDown() override {
        gfx::target();
        gfx::clip();
        gfx::camera();
        gfx::pal();
        for (auto name : {"src", "sheet16", "a", "b"})
            if (gfx::__surfaces.count(name)) gfx::delsrf(name);
        gfx::__spritesheet = nullptr;
    }
    static std::vector<uint8_t> pixels(const char* name) {
        gfx::surface_t* s = gfx::__surfaces.at(name);
        return std::vector<uint8_t>(*s->ptr, *s->ptr + s->w * s->h);
    }
    // Draws with blit into target a, then the same rectangle through sspr
    // with "src" as the sheet into target b (same clip, camera and tables).
    void both(const std::function<void()>& with_blit, const std::function<void()>& with_sspr) {
        gfx::target("a");
        gfx::clip(clip_[0], clip_[1], clip_[2], clip_[3]);
        with_blit();
        EXPECT_EQ(gfx::__spritesheet, gfx::__surfaces.at("sheet16"));
        EXPECT_EQ(gfx::__spsh_ns, 4u);
        gfx::target("b");
        gfx::clip(clip_[0], clip_[1], clip_[2], clip_[3]);
        gfx::spritesheet("src");
        with_sspr();
        gfx::spritesheet("sheet16");
        EXPECT_EQ(pixels("a"), pixels("b"));
        EXPECT_NE(pixels("a"), std::vector<uint8_t>(32 * 32, BG)) << "the case drew nothing";
    }
    int clip_[4] = {0, 0, 32, 32};
};

TEST_F(Blit, DrawsTheSamePixelsAsSsprFromThatSurface) {
    struct { int sx, sy, w, h, x, y, dw, dh; int clip[4]; int cam; bool stretch; } cases[] = {
        {0, 0, 20, 12, 3, 4, 0, 0, {0, 0, 32, 32}, 0, false},        // the whole surface
        {5, 2, 8, 6, -3, 29, 0, 0, {0, 0, 32, 32}, 0, false},        // past the target's edges
        {-4, -2, 30, 20, 10, 10, 0, 0, {0, 0, 32, 32}, 0, false},    // partly off the surface
        {0, 0, 20, 12, 0, 0, 0, 0, {4, 5, 10, 6}, 0, false},         // clipped
        {0, 0, 20, 12, 8, 8, 0, 0, {0, 0, 32, 32}, 5, false},        // camera
        {2, 1, 10, 6, 30, 2, -25, 18, {0, 0, 32, 32}, 0, true},      // stretched and mirrored
        {-3, 0, 12, 12, 1, 1, 24, 12, {2, 0, 20, 32}, 3, true},      // stretched, trimmed, clipped
    };
    gfx::pal(3, 99);       // the draw swap applies
    gfx::palt(5, true);    // and the transparency table, on the source colour
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sx) + "," + std::to_string(c.sy) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h) + (c.stretch ? " stretched" : ""));
        for (const char* t : {"a", "b"}) {
            gfx::target(t);
            gfx::cls(BG);
        }
        std::copy(c.clip, c.clip + 4, clip_);
        gfx::camera(c.cam, c.cam);
        if (c.stretch)
            both([&] { gfx::blit("src", c.sx, c.sy, c.w, c.h, c.x, c.y, c.dw, c.dh); },
                 [&] { gfx::sspr(c.sx, c.sy, c.w, c.h, c.x, c.y, c.dw, c.dh); });
        else if (c.sx == 0 && c.sy == 0 && c.w == 20 && c.h == 12)
            both([&] { gfx::blit("src", c.x, c.y); }, [&] { gfx::sspr(0, 0, 20, 12, c.x, c.y); });
        else
            both([&] { gfx::blit("src", c.sx, c.sy, c.w, c.h, c.x, c.y); },
                 [&] { gfx::sspr(c.sx, c.sy, c.w, c.h, c.x, c.y); });
    }
    // Colour 0 stays transparent and colour 3 lands as 99.
    gfx::target("a");
    gfx::camera();
    gfx::clip();
    gfx::cls(BG);
    gfx::blit("src", 0, 0);
    gfx::surface_t* a = gfx::__surfaces.at("a");
    EXPECT_EQ((*a->ptr)[0], BG);
    EXPECT_EQ((*a->ptr)[3], 99);
    EXPECT_EQ((*a->ptr)[5], BG);
    EXPECT_EQ((*a->ptr)[6], 6);
}

TEST_F(Blit, WorksWithoutASheetAndRefusesUnknownSurfaces) {
    gfx::__spritesheet = nullptr;
    gfx::target("a");
    gfx::cls(BG);
    test::LogCapture cap;
    gfx::blit("src", 1, 1);
    EXPECT_EQ(gfx::__spritesheet, nullptr);
    EXPECT_EQ((*gfx::__surfaces.at("a")->ptr)[32 * 1 + 2], 1);

    const std::vector<uint8_t> before = pixels("a");
    gfx::blit("nosuch", 0, 0);
    gfx::blit("nosuch", 0, 0, 4, 4, 0, 0);
    gfx::blit("nosuch", 0, 0, 4, 4, 0, 0, 8, 8);
    EXPECT_EQ(pixels("a"), before);
    EXPECT_EQ(cap.lines(), std::vector<std::string>(3, "ERR Cannot draw inexistent surface 'nosuch'."));
}

} // namespace
