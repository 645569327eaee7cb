// Drawing primitives: exact pixels, the fill pattern, colour forms, clipping
// and shapes far larger than the target.
#include "ember/debug.h"
#include "ember/drawing.h"
#include "ember/gfx_internal.h"
#include "ember/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ember;
using namespace ember::gfx;

namespace {

constexpr int W = 128, H = 128;
using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

// A 128 x 128 surface as target; every test starts from a black canvas,
// colour a = 1, b = 0, no camera, clip or pattern, identity swaps.
class Drawing : public testing::Test {
protected:
    static void SetUpTestSuite() {
        debug::start_log("log.txt");
        memory::newchk(1 << 20, "_ember_");
        ASSERT_EQ(newsrf(W, H, "canvas", -1), "canvas");
    }
    void SetUp() override {
        target("canvas");
        clip();
        camera();
        pal();
        color(1, 0);
        fillp(0, false);
        cls(0);
    }

    static uint8_t* px() { return *__target->ptr; }
    static uint8_t at(int x, int y) { return px()[y * W + x]; }
    static std::vector<uint8_t> snapshot() { return std::vector<uint8_t>(px(), px() + W * H); }

    static PixelSet drawn() {
        PixelSet s;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (at(x, y)) s.insert({x, y});
        return s;
    }
    static PixelSet drawn_by(const std::function<void()>& draw) {
        cls(0);
        draw();
        PixelSet s = drawn();
        cls(0);
        return s;
    }
    // Widths of the non-empty rows, top to bottom.
    static std::vector<int> row_widths() {
        std::vector<int> widths;
        for (int y = 0; y < H; y++) {
            int n = 0;
            for (int x = 0; x < W; x++) n += at(x, y) != 0;
            if (n) widths.push_back(n);
        }
        return widths;
    }
    // The pixels of row y from x0 to x1 as digits.
    static std::string digits(int y, int x0, int x1) {
        std::string s;
        for (int x = x0; x <= x1; x++) s += (char)('0' + at(x, y));
        return s;
    }
    // Pixels of the shape with a 4-neighbour outside it.
    static PixelSet border(const PixelSet& shape) {
        PixelSet b;
        for (const Pixel& p : shape)
            for (Pixel n : {Pixel{p.first + 1, p.second}, Pixel{p.first - 1, p.second}, Pixel{p.first, p.second + 1},
                            Pixel{p.first, p.second - 1}})
                if (!shape.count(n)) b.insert(p);
        return b;
    }
};

// ---- fill pattern ---------------------------------------------------------------------

TEST_F(Drawing, PatternOpaqueTakesColourBOnMarkedPixels) {
    fillp(0x1248, false);
    rectfill(0, 0, 7, 3, 0x0201);
    EXPECT_EQ(digits(0, 0, 7), "11121112");
    EXPECT_EQ(digits(1, 0, 7), "11211121");
    EXPECT_EQ(digits(2, 0, 7), "12111211");
    EXPECT_EQ(digits(3, 0, 7), "21112111");
}

TEST_F(Drawing, PatternTransparentKeepsMarkedPixels) {
    rectfill(0, 0, 7, 3, 5);
    fillp(0x1248, true);
    rectfill(0, 0, 7, 3, 0x0201);
    EXPECT_EQ(digits(0, 0, 7), "11151115");
    EXPECT_EQ(digits(1, 0, 7), "11511151");
    EXPECT_EQ(digits(2, 0, 7), "15111511");
    EXPECT_EQ(digits(3, 0, 7), "51115111");
}

TEST_F(Drawing, PatternIsAnchoredToTargetPixelsNotToTheShape) {
    fillp(0x1248, false);
    camera(3, 2);
    rectfill(3, 2, 10, 5, 0x0201);  // lands on 0, 0 … 7, 3
    EXPECT_EQ(digits(0, 0, 7), "11121112");
    EXPECT_EQ(digits(3, 0, 7), "21112111");
    cls(0);
    camera();
    rectfill(1, 0, 8, 0, 0x0201);  // same row, shifted shape: the marks stay put
    EXPECT_EQ(digits(0, 1, 8), "11211121");
}

// Every writer (single pixels, vertical edges, spans with and without marks)
// applies the same rule: drawn pixels hold the pattern's colour for their
// position, and transparent marks are never written.
TEST_F(Drawing, EveryPrimitiveFollowsThePixelRule) {
    const std::vector<std::function<void()>> shapes = {
        [] { pset(9, 9); },
        [] { line(3, 5, 100, 77); },
        [] { rect(2, 3, 90, 60); },
        [] { rectfill(5, 6, 70, 40); },
        [] { circ(60, 60, 30); },
        [] { circfill(60, 60, 30.5); },
        [] { tri(4, 4, 120, 30, 30, 110); },
        [] { trifill(4, 4, 120, 30, 30, 110); },
    };
    const uint16_t pattern = 0xA5C3;
    for (size_t i = 0; i < shapes.size(); i++) {
        const PixelSet shape = drawn_by(shapes[i]);
        for (bool transparent : {false, true}) {
            cls(9);
            fillp(pattern, transparent);
            color(3, 4);
            shapes[i]();
            fillp(0, false);
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    const bool marked = (pattern >> ((y & 3) * 4 + (x & 3))) & 1;
                    const int want = !shape.count({x, y}) ? 9 : !marked ? 3 : transparent ? 9 : 4;
                    ASSERT_EQ(at(x, y), want) << "shape " << i << " transparent " << transparent << " at " << x
                                              << ", " << y;
                }
        }
    }
}

TEST_F(Drawing, DrawSwapAppliesToBothColours) {
    pal(1, 7);
    pal(2, 8);
    fillp(0x000F, false);  // row 0 marked
    rectfill(0, 0, 3, 1, 0x0201);
    EXPECT_EQ(digits(0, 0, 3), "8888");
    EXPECT_EQ(digits(1, 0, 3), "7777");
    EXPECT_EQ(pget(0, 0), 8);  // stored values, no swap on reading
}

TEST_F(Drawing, FillpSetsThePatternState) {
    fillp(0x5A5A, true);
    EXPECT_EQ(__ptrn, 0x5A5A);
    EXPECT_FALSE(__ptrn_opaq);
    fillp(0x1234, false);
    EXPECT_EQ(__ptrn, 0x1234);
    EXPECT_TRUE(__ptrn_opaq);
}

// ---- cls, pset, pget -----------------------------------------------------------------

TEST_F(Drawing, ClsIgnoresCameraClipPatternAndSwap) {
    camera(5, 5);
    clip(10, 10, 5, 5);
    fillp(0xFFFF, true);
    pal(5, 9);
    cls(5);
    for (uint8_t v : snapshot()) ASSERT_EQ(v, 5);
}

TEST_F(Drawing, PsetAndPgetGoThroughCameraAndClip) {
    camera(10, 20);
    pset(15, 27);
    EXPECT_EQ(at(5, 7), 1);
    EXPECT_EQ(pget(15, 27), 1);
    camera();
    pset(5, 5, 9);
    clip(10, 10, 20, 20);
    EXPECT_EQ(pget(5, 5), 0) << "outside the clip even though the pixel is 9";
    pset(4, 4);
    EXPECT_EQ(at(4, 4), 0);
    EXPECT_EQ(pget(-1, 0), 0);
    EXPECT_EQ(pget(INT_MIN, INT_MAX), 0);
}

// Each colour form sets both colours for later calls and draws with colour a.
TEST_F(Drawing, ColourFormsLeaveBothColoursSet) {
    const std::vector<std::function<void(unsigned short)>> forms = {
        [](unsigned short c) { pset(1, 1, c); },
        [](unsigned short c) { line(1, 1, 3, 3, c); },
        [](unsigned short c) { rect(1, 1, 3, 3, c); },
        [](unsigned short c) { rectfill(1, 1, 3, 3, c); },
        [](unsigned short c) { circ(5, 5, 2, c); },
        [](unsigned short c) { circfill(5, 5, 2, c); },
        [](unsigned short c) { tri(1, 1, 9, 1, 1, 9, c); },
        [](unsigned short c) { trifill(1, 1, 9, 1, 1, 9, c); },
    };
    for (size_t i = 0; i < forms.size(); i++) {
        cls(0);
        color(0, 0);
        forms[i](0x0906);
        EXPECT_EQ(__color_a, 6) << i;
        EXPECT_EQ(__color_b, 9) << i;
        const PixelSet s = drawn();
        ASSERT_FALSE(s.empty()) << i;
        for (const Pixel& p : s) ASSERT_EQ(at(p.first, p.second), 6) << i;
    }
    fillp(0xFFFF, false);
    pset(20, 20);
    EXPECT_EQ(at(20, 20), 9) << "colour b stays for later calls";
}

// ---- lines and rectangles --------------------------------------------------------------

TEST_F(Drawing, LinesWalkTheirSteps) {
    struct Case {
        int x0, y0, x1, y1;
        PixelSet want;
    };
    const std::vector<Case> cases = {
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        {1, 3, 0, 0, {{1, 3}, {0, 2}, {0, 1}, {0, 0}}},  // the sums of -1/3 stay just above 0
        {5, 5, 5, 5, {{5, 5}}},
        {2, 7, 6, 7, {{2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawn_by([&] { line(c.x0, c.y0, c.x1, c.y1); }), c.want)
            << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
}

TEST_F(Drawing, RectanglesAreBordersOfTheirFills) {
    const int cases[][4] = {{1, 1, 5, 5}, {5, 5, 1, 1}, {2, 2, 2, 2}, {1, 1, 6, 1}, {3, 9, 3, 0}, {10, 3, 40, 4}};
    for (const auto& c : cases) {
        const PixelSet fill = drawn_by([&] { rectfill(c[0], c[1], c[2], c[3]); });
        const PixelSet outline = drawn_by([&] { rect(c[0], c[1], c[2], c[3]); });
        EXPECT_EQ(outline, border(fill)) << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
        EXPECT_EQ(fill.size(), (size_t)(std::abs(c[2] - c[0]) + 1) * (std::abs(c[3] - c[1]) + 1));
    }
    EXPECT_EQ(drawn_by([] { rect(2, 2, 2, 2); }), (PixelSet{{2, 2}}));
    EXPECT_EQ(drawn_by([] { rect(5, 5, 1, 1); }), drawn_by([] { rect(1, 1, 5, 5); }));
}

// ---- circles ---------------------------------------------------------------------------

TEST_F(Drawing, CircleFillRowWidths) {
    struct Case {
        double r;
        std::vector<int> widths;
    };
    const std::vector<Case> cases = {
        {1, {1, 3, 1}},          {2, {3, 5, 5, 5, 3}},          {3, {5, 7, 7, 7, 7, 7, 5}},
        {3.4, {5, 7, 7, 7, 7, 7, 5}}, {0.5, {2, 2}},             {1.5, {2, 4, 4, 2}},
        {2.5, {4, 6, 6, 6, 6, 4}}, {0, {1}},
    };
    for (const Case& c : cases) {
        cls(0);
        circfill(64, 64, c.r);
        EXPECT_EQ(row_widths(), c.widths) << "r = " << c.r;
    }
}

TEST_F(Drawing, CirclePlacement) {
    EXPECT_EQ(drawn_by([] { circfill(10, 10, 0.5); }), (PixelSet{{9, 9}, {10, 9}, {9, 10}, {10, 10}}));
    EXPECT_EQ(drawn_by([] { circfill(10, 10, 0); }), (PixelSet{{10, 10}}));
    EXPECT_EQ(drawn_by([] { circ(10, 10, 1); }), (PixelSet{{9, 10}, {11, 10}, {10, 9}, {10, 11}}));
    // Odd diameters are centred on the pixel, even ones on its top-left corner.
    const PixelSet odd = drawn_by([] { circfill(20, 30, 5); });
    EXPECT_EQ(odd.begin()->first, 15);
    EXPECT_EQ(odd.rbegin()->first, 25);
    const PixelSet even = drawn_by([] { circfill(20, 30, 5.5); });
    EXPECT_EQ(even.begin()->first, 14);
    EXPECT_EQ(even.rbegin()->first, 25);
}

TEST_F(Drawing, CirclePixelCounts) {
    const std::pair<double, size_t> cases[] = {{3.4, 45}, {3.5, 60}, {-0.3, 1}, {-0.5, 0}, {-1, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(drawn_by([&] { circfill(64, 64, c.first); }).size(), c.second) << "circfill r = " << c.first;
        if (c.second == 0) {
            EXPECT_TRUE(drawn_by([&] { circ(64, 64, c.first); }).empty()) << "circ r = " << c.first;
        }
    }
}

TEST_F(Drawing, CircleOutlinesAreBordersOfTheFills) {
    for (int n = 0; n <= 120; n++) {
        const double r = n / 2.0;
        const PixelSet fill = drawn_by([&] { circfill(64, 64, r); });
        const PixelSet outline = drawn_by([&] { circ(64, 64, r); });
        ASSERT_EQ(outline, border(fill)) << "r = " << r;
    }
}

// ---- triangles -------------------------------------------------------------------------

TEST_F(Drawing, TriangleFillRows) {
    struct Case {
        int v[6];
        std::vector<std::pair<int, int>> rows;  // first row's x0, x1, then one per row
        int top;
    };
    const std::vector<Case> cases = {
        // All on one row.
        {{0, 5, 10, 5, 20, 5}, {{0, 20}}, 5},
        {{20, 5, 0, 5, 10, 5}, {{0, 20}}, 5},
        // Flat top: left vertex first or second.
        {{0, 0, 10, 0, 5, 10},
         {{0, 10}, {0, 9}, {1, 9}, {1, 8}, {2, 8}, {2, 7}, {3, 7}, {3, 6}, {4, 6}, {4, 5}, {5, 5}},
         0},
        {{10, 0, 0, 0, 5, 10},
         {{0, 10}, {0, 9}, {1, 9}, {1, 8}, {2, 8}, {2, 7}, {3, 7}, {3, 6}, {4, 6}, {4, 5}, {5, 5}},
         0},
        // Flat bottom: the middle row closes the triangle.
        {{5, 0, 0, 10, 10, 10},
         {{5, 5}, {4, 5}, {4, 6}, {3, 6}, {3, 7}, {2, 7}, {2, 8}, {1, 8}, {1, 9}, {0, 9}, {0, 10}},
         0},
        // General: upper part with slopes -2 and 0.5, lower part turning at (0, 4).
        {{8, 0, 0, 4, 12, 8},
         {{8, 8}, {6, 8}, {4, 9}, {2, 9}, {0, 10}, {3, 10}, {6, 11}, {9, 11}, {12, 12}},
         0},
    };
    for (const Case& c : cases) {
        cls(0);
        trifill(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        PixelSet want;
        for (size_t i = 0; i < c.rows.size(); i++)
            for (int x = c.rows[i].first; x <= c.rows[i].second; x++) want.insert({x, c.top + (int)i});
        EXPECT_EQ(drawn(), want) << c.v[0] << "," << c.v[1] << " " << c.v[2] << "," << c.v[3] << " " << c.v[4]
                                 << "," << c.v[5];
    }
}

// With the middle vertex above the clip top, both edges restart from their own
// lines: the rows inside the clip match the unclipped drawing.
TEST_F(Drawing, TriangleRestartsEdgesBelowAClippedMiddleVertex) {
    const int tris[][6] = {
        {16, 0, 0, 8, 56, 64},   // long edge on the right
        {40, 0, 56, 8, 0, 64},   // long edge on the left
        {16, 8, 0, 16, 56, 72},  // top vertex above the clip too
    };
    for (const auto& t : tris) {
        trifill(t[0], t[1], t[2], t[3], t[4], t[5]);
        std::vector<uint8_t> full = snapshot();
        std::fill(full.begin(), full.begin() + 20 * W, 0);
        cls(0);
        clip(0, 20, W, H - 20);
        trifill(t[0], t[1], t[2], t[3], t[4], t[5]);
        clip();
        EXPECT_EQ(snapshot(), full) << t[0] << "," << t[1] << " " << t[2] << "," << t[3] << " " << t[4] << ","
                                    << t[5];
        cls(0);
    }
}

TEST_F(Drawing, TriangleOutlineIsItsThreeLines) {
    const PixelSet lines = drawn_by([] {
        line(3, 4, 90, 20);
        line(3, 4, 40, 100);
        line(90, 20, 40, 100);
    });
    EXPECT_EQ(drawn_by([] { tri(3, 4, 90, 20, 40, 100); }), lines);
}

// ---- clipping --------------------------------------------------------------------------

// Random shapes under a random camera, pattern and clip: the clipped drawing
// equals the unclipped one cut to the clip rectangle, pixels outside untouched.
TEST_F(Drawing, ClippedEqualsUnclippedCutToTheClip) {
    std::mt19937 rng(12345);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto old = [](int x, int y) { return (uint8_t)(20 + (x * 7 + y * 3) % 5); };
    auto paint_old = [&] {
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) px()[y * W + x] = old(x, y);
    };
    for (int trial = 0; trial < 3000; trial++) {
        const int kind = trial % 9;
        int v[6];
        for (int& c : v) c = rnd(-40, 167);
        const double r = rnd(-3, 130) / 2.0;
        const int cam_x = rnd(-20, 20), cam_y = rnd(-20, 20);
        int cx = rnd(-10, 120), cy = rnd(-10, 120), cw = rnd(-5, 140), ch = rnd(-5, 140);
        if (kind == 8) {
            // Triangles with power-of-two heights have exact slopes, so every
            // clip is allowed; an edge restarted at the clip top lands exactly
            // where the walk from the vertex arrives.
            const int d = 1 << rnd(0, 6), y0 = rnd(-40, 100), flat = rnd(0, 3) == 0;
            int ys[3] = {y0, flat ? y0 : y0 + d, y0 + 2 * d};
            std::shuffle(ys, ys + 3, rng);
            v[1] = ys[0], v[3] = ys[1], v[5] = ys[2];
        } else if (kind == 7) {
            // Other triangles: restarted edges may round differently from the
            // walk, so the clip top stays above the rows where one restarts.
            int ys[3] = {v[1] - cam_y, v[3] - cam_y, v[5] - cam_y};
            std::sort(ys, ys + 3);
            const int limit = ys[0] == ys[1] ? ys[0] : ys[1];
            if (cy > limit) {
                ch += cy - limit;
                cy = limit;
            }
        }
        const unsigned short pattern = rnd(0, 3) ? (unsigned short)rnd(0, 0xFFFF) : 0;
        const bool transparent = rnd(0, 1);
        auto draw = [&] {
            camera(cam_x, cam_y);
            fillp(pattern, transparent);
            color(2, 3);
            switch (kind) {
            case 0: pset(v[0], v[1]); break;
            case 1: line(v[0], v[1], v[2], v[3]); break;
            case 2: rect(v[0], v[1], v[2], v[3]); break;
            case 3: rectfill(v[0], v[1], v[2], v[3]); break;
            case 4: circ(v[0], v[1], r); break;
            case 5: circfill(v[0], v[1], r); break;
            case 6: tri(v[0], v[1], v[2], v[3], v[4], v[5]); break;
            default: trifill(v[0], v[1], v[2], v[3], v[4], v[5]); break;
            }
            camera();
            fillp(0, false);
        };
        paint_old();
        clip();
        draw();
        const std::vector<uint8_t> whole = snapshot();
        paint_old();
        clip(cx, cy, cw, ch);
        const int xa = __clip_xa, ya = __clip_ya, xb = __clip_xb, yb = __clip_yb;
        draw();
        clip();
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool inside = x >= xa && x <= xb && y >= ya && y <= yb;
                ASSERT_EQ(at(x, y), inside ? whole[y * W + x] : old(x, y))
                    << "trial " << trial << " kind " << kind << " at " << x << ", " << y;
            }
    }
}

// ---- coordinates at the limits and shapes far larger than the target -------------------

TEST_F(Drawing, CoordinatesAtThe32BitLimitsClipWithoutOverflow) {
    rectfill(INT_MIN, 0, INT_MAX, 5);
    EXPECT_EQ(row_widths(), std::vector<int>(6, W));
    cls(0);
    camera(INT_MAX, INT_MIN);
    rectfill(INT_MIN, INT_MAX, INT_MAX, INT_MIN);  // x runs -2^32 + 1 … 0, y 0 … 2^32 - 1
    EXPECT_EQ(drawn().size(), (size_t)H);
    EXPECT_EQ(at(0, 0), 1);
    cls(0);
    camera(INT_MIN, INT_MIN);
    pset(INT_MIN, INT_MIN);
    EXPECT_EQ(drawn(), (PixelSet{{0, 0}}));
    rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // 0, 0 … 2^32 - 1, 2^32 - 1: top and left edges
    std::vector<int> edges(H, 1);
    edges[0] = W;
    EXPECT_EQ(row_widths(), edges);
    camera();
    cls(0);
    line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    tri(INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX);
    trifill(INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX);
    circ(INT_MAX, INT_MIN, 1e300);
    circfill(INT_MIN, INT_MAX, INFINITY);
    EXPECT_EQ(drawn().size(), (size_t)W * H);
}

TEST_F(Drawing, HugeLinesDrawTheirVisiblePart) {
    PixelSet row3, diagonal, column0;
    for (int i = 0; i < W; i++) row3.insert({i, 3}), diagonal.insert({i, i}), column0.insert({0, i});
    EXPECT_EQ(drawn_by([] { line(-1000000000, 3, 1000000000, 3); }), row3);
    EXPECT_EQ(drawn_by([] { line(1000000000, 1000000000, -1000000000, -1000000000); }), diagonal);
    EXPECT_EQ(drawn_by([] { line(0, -1000000000, 1, 1000000000); }), column0);
}

// Lines reaching far outside the screen: the visible pixels are those of the
// walk through every step, accumulated sums included.
TEST_F(Drawing, LongLinesMatchTheFullWalk) {
    std::vector<std::array<int, 4>> cases = {
        {-30000, 10, 35537, 90}, {100, -40000, 20, 30000}, {50000, 120, -20000, 5}, {-99999, -99999, 3, 5}};
    std::mt19937 rng(3);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 200; i++) {
        // Through a point near the screen, reaching up to 150000 pixels each way.
        const int px = rnd(-20, 148), py = rnd(-20, 148), dx = rnd(-1000, 1000), dy = rnd(-1000, 1000);
        const double a = rnd(0, 150000) / 1000.0, b = rnd(0, 150000) / 1000.0;
        cases.push_back({px - (int)(a * dx), py - (int)(a * dy), px + (int)(b * dx), py + (int)(b * dy)});
    }
    for (const auto& c : cases) {
        PixelSet walk;
        const long n = std::max(std::labs((long)c[2] - c[0]), std::labs((long)c[3] - c[1]));
        const double sx = n ? (double)(c[2] - c[0]) / n : 0, sy = n ? (double)(c[3] - c[1]) / n : 0;
        double x = c[0], y = c[1];
        for (long k = 0; k <= n; k++, x += sx, y += sy)
            if (x > -1 && x < W && y > -1 && y < H) walk.insert({(int)x, (int)y});
        ASSERT_EQ(drawn_by([&] { line(c[0], c[1], c[2], c[3]); }), walk)
            << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
    }
}

TEST_F(Drawing, HugeCirclesAndTriangles) {
    EXPECT_EQ(drawn_by([] { circfill(64, 64, 1e9); }).size(), (size_t)W * H);
    EXPECT_TRUE(drawn_by([] { circ(64, 64, 1e9); }).empty());
    // The top of a circle of radius 10^9 touches row 64 at x = 64 and runs
    // nearly flat across the screen.
    const PixelSet top = drawn_by([] { circ(64, 1000000064, 1e9); });
    EXPECT_TRUE(top.count({64, 64}));
    for (const Pixel& p : top) EXPECT_TRUE(p.second == 64) << p.first << ", " << p.second;
    const PixelSet cap = drawn_by([] { circfill(64, 1000000064, 1e9); });
    EXPECT_EQ(cap.size(), (size_t)W * (H - 64));
    // Half the screen below the diagonal of a triangle a billion pixels wide.
    PixelSet lower;
    for (int y = 0; y < H; y++)
        for (int x = 0; x <= y; x++) lower.insert({x, y});
    EXPECT_EQ(drawn_by([] { trifill(-1000000000, -1000000000, 1000000000, 1000000000, -1000000000, 1000000000); }),
              lower);
    EXPECT_EQ(drawn_by([] { trifill(-1000000000, -1000000000, 1000000000, 0, -1000000000, 1000000000); }).size(),
              (size_t)W * H);
}

// Large circles only visit the part of their walk that meets the clip, and
// past radius 65536 are drawn row by row: arcs of many radii crossing the clip
// at all angles match the midpoint walk through every step.
TEST_F(Drawing, LargeCirclesMatchTheMidpointWalk) {
    struct Case {
        int x, y;
        double r;
    };
    std::vector<Case> cases = {{64, 70064, 70000}, {70064, 64, 70000}, {-49433, -49433, 70000},
                               {30, -69950, 70000}, {64, 64, 70000},   {-70060, 100, 70000}};
    std::mt19937 rng(7);
    for (int i = 0; i < 60; i++) {
        // Through a point near the clip; radii from 1 to 300000.
        const double h = std::floor(std::exp(std::uniform_real_distribution<double>(0, std::log(300000.0))(rng)));
        const double a = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
        const int px = std::uniform_int_distribution<int>(10, 100)(rng);
        cases.push_back({(int)std::lround(px - h * std::cos(a)), (int)std::lround(64 - h * std::sin(a)), h + 0.5 * (i & 1)});
    }
    const int xa = 20, ya = 30, xb = 69, yb = 69;  // clip(20, 30, 50, 40)
    auto inside = [&](int64_t x, int64_t y) { return x >= xa && x <= xb && y >= ya && y <= yb; };
    for (const Case& c : cases) {
        // The walk through every step.
        const int64_t n = (int64_t)(2 * c.r), h = n >> 1, m = n & 1;
        PixelSet ring, disc;
        auto span = [&](int64_t y, int64_t x0, int64_t x1) {
            if (y < ya || y > yb) return;
            for (int64_t x = std::max<int64_t>(x0, xa); x <= std::min<int64_t>(x1, xb); x++) disc.insert({(int)x, (int)y});
        };
        auto dot = [&](int64_t x, int64_t y) {
            if (inside(x, y)) ring.insert({(int)x, (int)y});
        };
        for (int64_t i = 0, j = h, err = -2 * h - 1, k = 1; i <= j; i++) {
            span(c.y + i, c.x - m - j, c.x + j);
            span(c.y - m - i, c.x - m - j, c.x + j);
            for (int64_t sx : {1, -1})
                for (int64_t sy : {1, -1}) {
                    dot(sx > 0 ? c.x + j : c.x - m - j, sy > 0 ? c.y + i : c.y - m - i);
                    dot(sx > 0 ? c.x + i : c.x - m - i, sy > 0 ? c.y + j : c.y - m - j);
                }
            err += 2 * i + 1;
            if (err >= -2) {
                span(c.y + j, c.x - m - i, c.x + i);
                span(c.y - m - j, c.x - m - i, c.x + i);
                k += 2;
                j -= 1;
                err += k - (2 * h + 2);
            }
        }
        clip(xa, ya, xb - xa + 1, yb - ya + 1);
        EXPECT_EQ(drawn_by([&] { circ(c.x, c.y, c.r); }), ring) << c.x << "," << c.y << " r " << c.r;
        EXPECT_EQ(drawn_by([&] { circfill(c.x, c.y, c.r); }), disc) << c.x << "," << c.y << " r " << c.r;
        clip();
    }
}

// A target smaller than the clip rectangle set earlier: nothing is written
// outside its pixels.
TEST_F(Drawing, SmallTargetBoundsEveryWrite) {
    ASSERT_EQ(newsrf(4, 3, "tiny", -1), "tiny");
    clip(0, 0, 100, 100);
    target("tiny");
    std::fill(*__target->ptr, *__target->ptr + 12, 0);
    rectfill(-5, -5, 50, 50, 7);
    circfill(2, 1, 30);
    line(0, 0, 90, 90);
    for (int i = 0; i < 12; i++) EXPECT_EQ((*__target->ptr)[i], 7);
    EXPECT_EQ(pget(5, 1), 0);
    target("canvas");
    delsrf("tiny");
    EXPECT_TRUE(drawn().empty());
}

} // namespace
