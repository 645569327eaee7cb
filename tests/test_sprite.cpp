#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/sprite.h"
#include "graphics_env.h"
#include "support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <algorithm>
#include <functional>

using namespace ember;

namespace {

// The main sheet: two 8 x 8 cells side by side, every pixel a colour of its
// own (1 ... 128), so each destination pixel tells which sheet pixel it shows.
int v(int x, int y) { return 1 + x + 16 * y; }
constexpr int BG = 200;  // target background, no sheet colour
// Colours of a 16 x 16 sheet: as v, cycling before they reach BG.
int g(int x, int y) { return 1 + (x + 16 * y) % 199; }

constexpr int TW = 24, TH = 24;

// Graphics started as the engine starts it; every test draws into a fresh
// 24 x 24 target "dst" filled with BG, with "s" (16 x 8) as the sheet.
class Sprites : public test::GraphicsSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(gfx::newsrf(test::surface_data(16, 8, [](unsigned x, unsigned y) { return v(x, y); }), "s", -1), "s");
        ASSERT_EQ(gfx::newsrf(test::surface_data(TW, TH, [](unsigned, unsigned) { return BG; }), "dst", -1), "dst");
        gfx::target("dst");
        gfx::clip();
        gfx::camera();
        gfx::pal();
        gfx::sprgrid(8, 8);
        gfx::spritesheet("s");
    }
    void TearDown() override {
        gfx::target();
        for (auto name : {"s", "dst", "big", "wide", "grid"})
            if (gfx::__surfaces.count(name)) gfx::delsrf(name);
        gfx::__spritesheet = nullptr;
    }

    static int px(int x, int y) {
        gfx::surface_t* t = gfx::__target;
        return (*t->ptr)[y * t->w + x];
    }
    // The whole target as text rows, for comparisons that print readably.
    static std::vector<std::string> image() {
        std::vector<std::string> rows;
        for (int y = 0; y < (int)gfx::__target->h; y++) {
            std::string r;
            for (int x = 0; x < (int)gfx::__target->w; x++) r += std::to_string(px(x, y)) + " ";
            rows.push_back(r);
        }
        return rows;
    }
    static void clear() { gfx::cls(BG); }
    // Expects every target pixel to show the sheet pixel src(x, y) gives
    // (false: untouched background).
    static void expect(const std::function<bool(int, int, int*, int*)>& src, int (*colour)(int, int) = v) {
        for (int y = 0; y < TH; y++)
            for (int x = 0; x < TW; x++) {
                int sx = 0, sy = 0;
                int want = src(x, y, &sx, &sy) ? colour(sx, sy) : BG;
                ASSERT_EQ(px(x, y), want) << "at " << x << ", " << y;
            }
    }
    static bool untouched() {
        for (int y = 0; y < TH; y++)
            for (int x = 0; x < TW; x++)
                if (px(x, y) != BG) return false;
        return true;
    }
};

// ---- sheet and grid ---------------------------------------------------------------

TEST_F(Sprites, GridCountsFollowTheSheetAndTheCellSize) {
    struct { unsigned w, h, gw, gh, nx, ny; } cases[] = {
        {128, 128, 8, 8, 16, 16}, {100, 30, 16, 8, 6, 3}, {16, 8, 8, 8, 2, 1}, {7, 8, 8, 8, 0, 1},
        {16, 8, 0, 8, 0, 1},  // a zero cell size leaves no sprites
        {16, 8, 8, 0, 2, 0},
    };
    for (auto& c : cases) {
        ASSERT_EQ(gfx::newsrf(c.w, c.h, "grid", -1), "grid");
        gfx::sprgrid(c.gw, c.gh);
        gfx::spritesheet("grid");
        EXPECT_EQ(gfx::__spsh_nx, c.nx) << c.w << "x" << c.h << " / " << c.gw << "x" << c.gh;
        EXPECT_EQ(gfx::__spsh_ny, c.ny);
        EXPECT_EQ(gfx::__spsh_ns, c.nx * c.ny);
        gfx::delsrf("grid");
    }
    gfx::sprgrid(8, 8);
    gfx::spritesheet("sheet");  // the built-in 128 x 96 sheet
    EXPECT_EQ(gfx::__spsh_ns, 192u);
    gfx::sprgrid(16, 16);  // changing the grid recounts the selected sheet
    EXPECT_EQ(gfx::__spsh_ns, 48u);
}

TEST_F(Sprites, UnknownSheetIsRefusedAndKeepsTheSelection) {
    test::LogCapture cap;
    gfx::spritesheet("nope");
    EXPECT_TRUE(cap.has("ERR Cannot set inexistent surface 'nope' as spritesheet."));
    EXPECT_EQ(gfx::__spritesheet, gfx::__surfaces["s"]);
    EXPECT_EQ(gfx::__spsh_ns, 2u);
}

TEST_F(Sprites, ZeroCellSizeDrawsNothing) {
    gfx::sprgrid(0, 8);
    gfx::spr(0, 0, 0);
    gfx::spr(0, 0, 0, 2, 2, false, false);
    gfx::aspr(0, 8, 8, 0.1f);
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, LastSpriteDrawsAndOnePastItDoesNot) {
    // 128 x 128: only the bottom-right cell holds colour 7.
    ASSERT_EQ(gfx::newsrf(test::surface_data(128, 128, [](unsigned x, unsigned y) { return x >= 120 && y >= 120 ? 7 : 3; }),
                          "big", -1), "big");
    gfx::spritesheet("big");
    ASSERT_EQ(gfx::__spsh_ns, 256u);
    gfx::spr(256, 0, 0);
    EXPECT_TRUE(untouched());
    gfx::spr(255, 0, 0);
    for (int y = 0; y < TH; y++)
        for (int x = 0; x < TW; x++) ASSERT_EQ(px(x, y), x < 8 && y < 8 ? 7 : BG);
}

// ---- spr ----------------------------------------------------------------------------

TEST_F(Sprites, SpriteIsCopiedAtItsPlaceAfterCameraAndClip) {
    struct { int n, x, y, camx, camy; } cases[] = {
        {0, 2, 3, 0, 0}, {1, 2, 3, 0, 0}, {0, 12, 13, 10, 10}, {1, -3, -2, 0, 0}, {0, 20, 21, 0, 0}, {1, 0, 0, -5, 2},
    };
    for (auto& c : cases) {
        clear();
        gfx::camera(c.camx, c.camy);
        gfx::spr(c.n, c.x, c.y);
        int dx = c.x - c.camx, dy = c.y - c.camy;
        expect([&](int x, int y, int* sx, int* sy) {
            *sx = x - dx + 8 * c.n;
            *sy = y - dy;
            return x - dx >= 0 && x - dx < 8 && y - dy >= 0 && y - dy < 8;
        });
    }
}

TEST_F(Sprites, BlockIsLimitedToTheSheetAndNeverWraps) {
    // 16 x 16, four cells: sprite 1 is the top-right one.
    ASSERT_EQ(gfx::newsrf(test::surface_data(16, 16, [](unsigned x, unsigned y) { return g(x, y); }), "grid", -1), "grid");
    gfx::spritesheet("grid");
    gfx::spr(1, 0, 0, 2, 2, false, false);  // only one column of cells is left right of sprite 1
    expect([](int x, int y, int* sx, int* sy) {
        *sx = 8 + x;
        *sy = y;
        return x < 8 && y < 16;
    }, g);
    clear();
    gfx::spritesheet("s");
    gfx::spr(0, 1, 1, 3, 1, false, false);  // second-last column: 2 cells of 3
    expect([](int x, int y, int* sx, int* sy) {
        *sx = x - 1;
        *sy = y - 1;
        return x >= 1 && x < 17 && y >= 1 && y < 9;
    });
}

TEST_F(Sprites, FlippedBlocksShowTheSameAreaOfTheWholeMirroredBlockWhenClipped) {
    struct { int x, y; bool fx, fy; } cases[] = {
        {21, 4, true, false},   // only the first 3 columns visible: source columns 7, 6, 5
        {-5, 4, true, false},   // left edge clipped
        {4, -5, false, true},   // top edge clipped: source rows 2, 1, 0
        {4, 20, false, true},   // bottom edge clipped
        {-3, 19, true, true},
        {2, 2, true, true},
    };
    for (auto& c : cases) {
        clear();
        gfx::spr(0, c.x, c.y, 1, 1, c.fx, c.fy);
        expect([&](int x, int y, int* sx, int* sy) {
            int i = x - c.x, j = y - c.y;
            *sx = c.fx ? 7 - i : i;
            *sy = c.fy ? 7 - j : j;
            return i >= 0 && i < 8 && j >= 0 && j < 8;
        });
    }
    clear();
    gfx::spr(0, 21, 0, 1, 1, true, false);
    EXPECT_EQ(px(21, 0), v(7, 0));
    EXPECT_EQ(px(23, 0), v(5, 0));
    // A two-cell block mirrors as a whole: the second cell comes first.
    clear();
    gfx::spr(0, 0, 0, 2, 1, true, false);
    EXPECT_EQ(px(0, 0), v(15, 0));
    EXPECT_EQ(px(15, 0), v(0, 0));
}

TEST_F(Sprites, TransparencyIsDecidedOnTheSheetColourBeforeTheSwap) {
    // v(2, 0) is 3, v(8, 0) is 9.
    gfx::pal(3, 9);
    gfx::spr(0, 0, 0);
    EXPECT_EQ(px(2, 0), 9);
    EXPECT_EQ(px(0, 0), v(0, 0));
    clear();
    gfx::palt(3, true);
    gfx::spr(0, 0, 0);
    EXPECT_EQ(px(2, 0), BG) << "colour 3 is skipped although its swap, 9, is opaque";
    gfx::palt(9, true);
    gfx::pal(9, 3);
    clear();
    gfx::spr(1, 0, 0);  // sheet colour 9 (now transparent) sits at (0, 0) of sprite 1
    EXPECT_EQ(px(0, 0), BG);
    EXPECT_EQ(px(1, 0), v(9, 0));
}

TEST_F(Sprites, ColourZeroIsTransparentUntilMadeOpaqueAndAgainAfterPal) {
    ASSERT_EQ(gfx::newsrf("h2:0102", "grid", -1), "grid");  // 2 x 2: 0 1 / 0 2
    gfx::spritesheet("grid");
    gfx::sprgrid(2, 2);
    gfx::spr(0, 0, 0);
    EXPECT_EQ(px(0, 0), BG);
    EXPECT_EQ(px(1, 0), 1);
    gfx::palt(0, false);
    gfx::spr(0, 0, 0);
    EXPECT_EQ(px(0, 0), 0);
    clear();
    gfx::pal();
    gfx::spr(0, 0, 0);
    EXPECT_EQ(px(0, 1), BG);
    EXPECT_EQ(px(1, 1), 2);
}

// ---- sspr -----------------------------------------------------------------------------

TEST_F(Sprites, OneToOneCopySkipsWhatIsOffTheSheetAndKeepsTheRestInPlace) {
    struct { int sx, sy, w, h, x, y; } cases[] = {
        {-4, 0, 8, 8, 10, 10},  // columns 0..3 at x = 14..17
        {12, -3, 8, 8, 0, 0},   // past the right edge and above the top
        {3, 2, 5, 4, 1, 1},     // inside
        {14, 6, 6, 6, 20, 20},  // past both far edges and the target's
    };
    for (auto& c : cases) {
        clear();
        gfx::sspr(c.sx, c.sy, c.w, c.h, c.x, c.y);
        expect([&](int x, int y, int* sx, int* sy) {
            int i = x - c.x, j = y - c.y;
            *sx = c.sx + i;
            *sy = c.sy + j;
            return i >= 0 && i < c.w && j >= 0 && j < c.h && *sx >= 0 && *sx < 16 && *sy >= 0 && *sy < 8;
        });
    }
    clear();
    gfx::sspr(-4, 0, 8, 8, 10, 10);
    EXPECT_EQ(px(14, 10), v(0, 0));
    EXPECT_EQ(px(17, 10), v(3, 0));
    EXPECT_EQ(px(13, 10), BG);
    EXPECT_EQ(px(18, 10), BG);
    clear();
    gfx::sspr(0, 0, (unsigned)-8, 8, 4, 4);  // a negative size from a script draws nothing
    gfx::sspr(8, 0, 8, (unsigned)-1, 4, 4);
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, StretchingScalesMirrorsAndTrimsInProportion) {
    struct {
        int sx, sy, sw, sh, x, y, dw, dh;
        std::function<bool(int, int, int*, int*)> src;
    } cases[] = {
        // Doubled and mirrored into x = -5..10; each source column covers two columns.
        {0, 0, 8, 8, 10, 10, -16, 16,
         [](int x, int y, int* sx, int* sy) { *sx = (10 - x) / 2; *sy = (y - 10) / 2; return x <= 10 && y >= 10; }},
        // Halved: every second pixel.
        {0, 0, 16, 8, 1, 2, 8, 4,
         [](int x, int y, int* sx, int* sy) { *sx = 2 * (x - 1); *sy = 2 * (y - 2); return x >= 1 && x < 9 && y >= 2 && y < 6; }},
        // Left part off the sheet: the destination shrinks by the same share.
        {-4, 0, 8, 8, 0, 0, 16, 16,
         [](int x, int y, int* sx, int* sy) { *sx = (x - 8) / 2; *sy = y / 2; return x >= 8 && x < 16 && y < 16; }},
        // Right part off the sheet.
        {12, 0, 8, 8, 0, 0, 16, 16,
         [](int x, int y, int* sx, int* sy) { *sx = 12 + x / 2; *sy = y / 2; return x < 8 && y < 16; }},
        // Upside down, bottom part off the sheet: rows 4..7 doubled, mirrored upwards from y = 20.
        {0, 4, 8, 8, 0, 20, 16, -16,
         [](int x, int y, int* sx, int* sy) { *sx = x / 2; *sy = 4 + (20 - y) / 2; return x < 16 && y <= 20 && y > 12; }},
    };
    for (auto& c : cases) {
        clear();
        gfx::sspr(c.sx, c.sy, c.sw, c.sh, c.x, c.y, c.dw, c.dh);
        expect(c.src);
    }
    clear();
    gfx::sspr(0, 0, 8, 8, 0, 0, 16, 0);  // zero size
    gfx::sspr(17, 0, 8, 8, 0, 0, 16, 16);  // right of the sheet
    gfx::sspr(-8, 0, 8, 8, 0, 0, 16, 16);  // left of it
    gfx::sspr(0, 0, (unsigned)-8, 8, 10, 10, 16, 16);
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, LongStretchNeverReadsPastItsSource) {
    // A step of 1/98922 rounds up at every addition near 15, so the sum runs
    // past 16 before the end of the run; every pixel must still show column 15.
    const int n = 98922;
    ASSERT_EQ(gfx::newsrf((unsigned)n, 1u, "wide", -1), "wide");
    gfx::target("wide");
    gfx::clip();
    gfx::sspr(15, 0, 1, 1, 0, 0, n, 1);
    const uint8_t* p = *gfx::__target->ptr;
    int wrong = 0;
    for (int i = 0; i < n; i++) wrong += p[i] != v(15, 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Sprites, WideAndPortableBlitsAgree) {
    // Blocks up to 128 pixels wide, every flip, clipped on every side, with a
    // draw swap and a few transparent colours.
    ASSERT_EQ(gfx::newsrf(test::surface_data(128, 128, [](unsigned x, unsigned y) { return (x * 7 + y * 13 + x * y) & 0xFF; }),
                          "big", -1), "big");
    ASSERT_EQ(gfx::newsrf(200u, 40u, "wide", -1), "wide");
    gfx::spritesheet("big");
    gfx::target("wide");
    gfx::clip(3, 2, 190, 35);
    for (int c = 0; c < 256; c += 3) gfx::pal(c, 255 - c);
    for (int c : {0, 7, 128, 200, 255}) gfx::palt(c, true);
    auto draw = [] {
        gfx::cls(BG);
        uint32_t r = 99;
        for (int i = 0; i < 300; i++) {
            r = r * 1103515245u + 12345u;
            int x = (int)(r >> 8) % 230 - 30, y = (int)(r >> 16) % 60 - 20;
            unsigned w = 1 + (r >> 4) % 16, h = 1 + (r >> 12) % 3;
            gfx::spr((r >> 20) % 256, x, y, w, h, r & 1, r & 2);
            gfx::sspr((int)(r >> 3) % 140 - 6, (int)(r >> 9) % 140 - 6, w * 5, h * 5, y, x);
        }
        return std::vector<uint8_t>(*gfx::__target->ptr, *gfx::__target->ptr + 200 * 40);
    };
    bool wide = gfx::_spr_wide(true);
    auto a = draw();
    gfx::_spr_wide(false);
    auto b = draw();
    gfx::_spr_wide(true);
    EXPECT_TRUE(a == b) << "wide blits in use: " << wide;
    EXPECT_NE(std::count(b.begin(), b.end(), BG), (long)b.size());
}

// ---- sheet pixels, missing sheet, empty clip --------------------------------------------

TEST_F(Sprites, SheetPixelsAreReadAndWrittenOnlyInsideTheSheet) {
    gfx::pal(5, 6);
    gfx::camera(3, 3);
    gfx::sset(1, 2, 5);  // no swap, no camera
    EXPECT_EQ(gfx::sget(1, 2), 5);
    struct { int x, y; } outside[] = {{-1, 0}, {16, 0}, {0, 8}, {0, -1}};
    for (auto& o : outside) {
        gfx::sset(o.x, o.y, 5);
        EXPECT_EQ(gfx::sget(o.x, o.y), 0);
    }
    gfx::target("s");
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) ASSERT_EQ(px(x, y), x == 1 && y == 2 ? 5 : v(x, y));
}

TEST_F(Sprites, WithoutASheetNothingIsDrawnAndTheWarningsKeepTheirWording) {
    gfx::__spritesheet = nullptr;
    test::LogCapture cap;
    gfx::spr(0, 0, 0);
    gfx::spr(0, 0, 0, 1, 1, false, false);
    gfx::sspr(0, 0, 8, 8, 0, 0);
    gfx::sspr(0, 0, 8, 8, 0, 0, 8, 8);
    gfx::aspr(0, 8, 8, 0);
    gfx::sset(0, 0, 3);
    EXPECT_EQ(gfx::sget(0, 0), 0);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               " !! Attempt to draw from inexistent spritesheet.",
                               " !! Attempting to draw from inexistant spritesheet.",
                               " !! Attempt to draw from inexistent spritesheet.",
                               " !! Attempt to draw from inexistent spritesheet.",
                           }));
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, DeletingTheSelectedSheetLeavesNoSheet) {
    test::LogCapture cap;
    gfx::delsrf("s");
    EXPECT_TRUE(cap.has(" !! Deleting spritesheet surface."));
    EXPECT_EQ(gfx::__spritesheet, nullptr);
    gfx::spr(0, 0, 0);
    gfx::aspr(0, 8, 8, 0);
    EXPECT_EQ(gfx::sget(0, 0), 0);
    EXPECT_TRUE(cap.has(" !! Attempt to draw from inexistent spritesheet."));
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, SheetWhoseChunkIsDeletedIsNoLongerReached) {
    ASSERT_TRUE(memory::newchk(256, "other"));
    ASSERT_EQ(gfx::newsrf(test::surface_data(16, 8, [](unsigned x, unsigned y) { return v(x, y); }), "grid", -1), "grid");
    gfx::spritesheet("grid");
    memory::chunk("_ember_");
    memory::delchk("other");
    gfx::spr(0, 0, 0);
    gfx::sspr(0, 0, 8, 8, 0, 0, 16, 16);
    gfx::aspr(0, 8, 8, 0.1f);
    gfx::sset(0, 0, 1);
    EXPECT_EQ(gfx::sget(0, 0), 0);
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, EmptyClipWritesNothing) {
    gfx::clip(5, 5, -1, 4);
    gfx::spr(0, 5, 5);
    gfx::spr(0, 5, 5, 2, 1, true, true);
    gfx::sspr(0, 0, 16, 8, 5, 5);
    gfx::sspr(0, 0, 16, 8, 5, 5, -20, 20);
    gfx::aspr(0, 9, 9, 0.1f, 2, 1, 2, 2);
    EXPECT_TRUE(untouched());
}

// ---- aspr -------------------------------------------------------------------------------

TEST_F(Sprites, UnturnedCentredAsprEqualsSprAwayFromRowZero) {
    struct { int n, x, y; unsigned w, h; } cases[] = {
        {0, 12, 12, 1, 1}, {1, 5, 9, 1, 1}, {0, 2, 7, 1, 1}, {1, 22, 20, 1, 1}, {0, 12, 8, 2, 1}, {0, 9, 23, 2, 1},
    };
    for (auto& c : cases) {
        clear();
        gfx::spr(c.n, c.x - 4 * (int)c.w, c.y - 4 * (int)c.h, c.w, c.h, false, false);
        auto want = image();
        clear();
        gfx::aspr(c.n, c.x, c.y, 0, c.w, c.h, 1, 1);
        EXPECT_EQ(image(), want) << c.n << " at " << c.x << ", " << c.y;
    }
    // Top row on row 0: the pixel just left of the top-left corner shows the
    // block's top-left pixel too.
    clear();
    gfx::aspr(0, 10, 4, 0);
    EXPECT_EQ(px(5, 0), v(0, 0));
    EXPECT_EQ(px(6, 0), v(0, 0));
    EXPECT_EQ(px(5, 1), BG);
    EXPECT_EQ(px(13, 7), v(7, 7));
}

TEST_F(Sprites, AnchoredAtTheTopLeftTheCellStartsAtThePoint) {
    gfx::aspr(1, 5, 6, 0, 1, 1, 1, 1, 0, 0);
    expect([](int x, int y, int* sx, int* sy) {
        *sx = 8 + x - 5;
        *sy = y - 6;
        return x >= 5 && x < 13 && y >= 6 && y < 14;
    });
}

TEST_F(Sprites, QuarterTurnIsCounterClockwise) {
    gfx::aspr(0, 12, 12, 0.25f);
    // Source (i, j) lands at (8 + j, 15 - i): the top-left pixel at the bottom-left.
    EXPECT_EQ(px(8, 15), v(0, 0));
    EXPECT_EQ(px(8, 8), v(7, 0));
    EXPECT_EQ(px(15, 15), v(0, 7));
    expect([](int x, int y, int* sx, int* sy) {
        *sx = 15 - y;
        *sy = x - 8;
        return x >= 8 && x < 16 && y >= 8 && y < 16;
    });
}

TEST_F(Sprites, NegativeScaleMirrorsAroundTheSameCentre) {
    gfx::aspr(0, 12, 12, 0, 1, 1, -1, 1);
    expect([](int x, int y, int* sx, int* sy) {
        *sx = 15 - x;
        *sy = y - 8;
        return x >= 8 && x < 16 && y >= 8 && y < 16;
    });
}

TEST_F(Sprites, TurnedBlocksPastTheLastCellAreLimited) {
    gfx::aspr(1, 12, 12, 0, 2, 1, 1, 1, 0, 0);  // only sprite 1 exists right of itself
    expect([](int x, int y, int* sx, int* sy) {
        *sx = 8 + x - 12;
        *sy = y - 12;
        return x >= 12 && x < 20 && y >= 12 && y < 20;
    });
    clear();
    gfx::aspr(2, 12, 12, 0);  // past the last sprite
    gfx::aspr(0, 12, 12, 0, 1, 1, 0, 1);  // zero scale
    EXPECT_TRUE(untouched());
}

TEST_F(Sprites, TurnedAndScaledBlocksStayInsideTheClip) {
    gfx::clip(4, 6, 10, 9);
    for (float a = 0; a < 1; a += 0.03f) gfx::aspr(0, 9, 10, a, 2, 1, 2.5f, -1.7f);
    for (int y = 0; y < TH; y++)
        for (int x = 0; x < TW; x++)
            if (x < 4 || x > 13 || y < 6 || y > 14) {
                ASSERT_EQ(px(x, y), BG) << x << ", " << y;
            }
    EXPECT_NE(px(9, 10), BG);
}

} // namespace
