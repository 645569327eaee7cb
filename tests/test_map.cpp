/*
 * Checks tile maps, sprite flags and Tiled JSON files against the gfx functions that use them. The
 * fixture builds the same small sheet, map and pair of equal targets for its tests. Map and flag
 * calls work on the currently selected map and sheet, so a surface has to be created first and
 * then selected. Reading, outlining and writing of Tiled text are tested on strings through
 * _read_tiled, _tiled_info and _write_tiled, and on files through newmap, mapinfo and savemap.
 * Surface names are global: a test must delete a name before making it again, and TearDown clears
 * the fixture's own names.
 */
#include "ember/gfx.h"
#include "ember/map.h"
#include "ember/memory.h"
#include "ember/sprite.h"
#include "graphics_env.h"
#include "support.h"
#include "ember/gfx_internal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ember;

namespace {

// The sheet's colours stop at 199, because its pixel formula is taken modulo 200, so a target
// pixel that still holds 250 was not drawn on.
constexpr int BG = 250;  // target background, no sheet colour
// With 8 x 8 cells the 7 x 5 map covers 56 x 40 pixels, more than this target, so drawing the
// whole map also tests cutting at the right and bottom edges.
constexpr int TW = 40, TH = 32;

// The sheet "s": 48 x 40, every pixel a colour of its own below BG (colour 0
// included, so transparency shows), cut by the grid the test chooses. The
// 7 x 5 map "m" holds sprite numbers, with empty cells and numbers past the
// sheet's sprites among them.
class Maps : public test::GraphicsSuite {
protected:
    // The surfaces must exist before spritesheet() and tilemap() can select them. newsrf returns
    // the name on success, so each ASSERT stops the test before it runs without one of its
    // surfaces.
    void SetUp() override {
        ASSERT_EQ(gfx::newsrf(test::surface_data(48, 40, [](unsigned x, unsigned y) { return (x * 7 + y * 48) % 200; }), "s", -1),
                  "s");
        // On the 8 x 8 grid the sheet holds 6 x 5 = 30 sprites, 0 to 29. Cell (4, 3) gets 4*3 +
        // 3*7 + 1 = 34, a number past them, and cell (6, 3) gets 40 % 40 = 0, an empty cell.
        ASSERT_EQ(gfx::newsrf(test::surface_data(7, 5, [](unsigned x, unsigned y) { return (x * 5 + y * 11) % 31 == 3 ? 0 : (x * 3 + y * 7 + 1) % 40; }),
                              "m", -1),
                  "m");
        // The two targets have the same size, so their bytes can be compared directly after
        // drawing on each in a different way.
        ASSERT_EQ(gfx::newsrf(TW, TH, "a", -1), "a");
        ASSERT_EQ(gfx::newsrf(TW, TH, "b", -1), "b");
        // Grid, camera and palette are gfx state outside the surfaces, so they are set here
        // instead of relying on what an earlier test left.
        gfx::sprgrid(8, 8);
        gfx::spritesheet("s");
        gfx::tilemap("m");
        gfx::camera();
        gfx::pal();
    }
    // The target and clip are reset before the surfaces go, so that "a" or "b" is no longer
    // selected when it is deleted. Some tests delete or never make a few of these names, which is
    // why each is looked up first.
    void TearDown() override {
        gfx::target();
        gfx::clip();
        for (auto name : {"s", "m", "a", "b", "s2", "t"})
            if (gfx::__surfaces.count(name)) gfx::delsrf(name);
    }

    // Leaves the given target selected, and callers rely on that when they draw straight
    // afterwards.
    static void fresh(const char* target) {
        gfx::target(target);
        gfx::cls(BG);
    }
    // Returns a copy, so a result stays comparable after later drawing or deletion. Surfaces hold
    // one byte per pixel with rows of exactly w bytes, and ptr is a pointer to the data pointer,
    // hence the double dereference. An unknown name throws from at().
    static std::vector<uint8_t> pixels(const char* name) {
        gfx::surface_t* s = gfx::__surfaces.at(name);
        return std::vector<uint8_t>(*s->ptr, *s->ptr + s->w * s->h);
    }
    // Writes the byte directly, whichever map is selected and without mset's range check, so x and
    // y must lie inside the surface.
    static void set_cell(const char* map, unsigned x, unsigned y, uint8_t n) {
        gfx::surface_t* s = gfx::__surfaces.at(map);
        (*s->ptr)[y * s->w + x] = n;
    }
};

// One map() call with its drawing state: the grid cell size, camera and clip, then the first map
// cell (cx, cy), the pixel position (x, y) where that cell goes, and the number of cells cw x ch.
struct draw_case {
    const char* what;
    unsigned gw, gh;
    int cam_x, cam_y;
    int clip_x, clip_y, clip_w, clip_h;  // clip_w < 0: whole target
    int cx, cy, x, y, cw, ch;
    // Kept as an int so that -1 stays apart from all byte masks, 0 to 255. It is cast to uint8_t
    // only when a mask is really passed.
    int mask = -1;  // -1: no mask
};

// The map draws what spr draws for the same cells, clip, camera and tables.
TEST_F(Maps, MapDrawsExactlyWhatSprDrawsForTheSameCells) {
    // In the negative position case cell (-2, -1) is placed at (-13, -9), so map cell (0, 0) lands
    // at (-13 + 2*8, -9 + 1*8) = (3, -1). In the far range case cell (0, 0) lands at -8000000 +
    // 1000000*8 = 0 on both axes, so the map is still visible although nearly all requested cells
    // lie outside it.
    const draw_case cases[] = {
        // what                                  gw gh  camera   clip (w < 0: all)  cx  cy   x   y  cw  ch  mask
        {"whole map",                              8, 8,  0,  0,  0, 0, -1,  0,      0,  0,   0,  0,  7,  5},
        {"part from an inner cell",                8, 8,  0,  0,  0, 0, -1,  0,      2,  1,   3,  5,  3,  3},
        {"camera and clip",                        8, 8,  5, -3,  4, 6, 25, 19,      0,  0,   2,  1,  7,  5},
        {"negative position, cells before the map", 8, 8,  0,  0,  0, 0, -1,  0,     -2, -1, -13, -9,  9,  7},
        {"ranges far past the map",                8, 8, -3,  2,  0, 0, -1,  0, -1000000, -1000000, -8000000, -8000000,
         INT_MAX, INT_MAX},
        {"uneven grid, camera, clip",              6, 5, -7,  4,  3, 2, 30, 27,      1,  0,  -4,  1,  6,  5},
        {"mask",                                   8, 8,  0,  0,  0, 0, -1,  0,      0,  0,   0,  0,  7,  5, 0x05},
        {"mask with camera and clip",              6, 5,  3,  3,  2, 1, 20, 20,      0,  0,   1,  1,  7,  5, 0x80},
        {"empty clip",                             8, 8,  0,  0,  5, 5, -2,  4,      0,  0,   0,  0,  7,  5},
        {"no cells",                               8, 8,  0,  0,  0, 0, -1,  0,      0,  0,   0,  0,  0, -3},
    };
    // Gives the sprites used by the map varied flag bytes, wrapping at 256. Sprite 1 gets 37 =
    // 0x25, which shares bits with mask 0x05, while sprite 2 gets 74 = 0x4A, which shares none and
    // is left out.
    for (unsigned n = 0; n < 40; n++) gfx::fset(n, (uint8_t)(n * 37));
    // A remapped colour and an extra transparent colour make the comparison cover the palette
    // tables as well as the pixel positions.
    gfx::pal(3, 9);
    gfx::palt(7, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::sprgrid(c.gw, c.gh);
        gfx::camera(c.cam_x, c.cam_y);
        // Both targets get the same background and clip, each set while that target is selected.
        // The loop ends with "b" selected, so "a" has to be selected again before map() is called.
        for (const char* t : {"a", "b"}) {
            fresh(t);
            if (c.clip_w < 0) gfx::clip();
            else gfx::clip(c.clip_x, c.clip_y, c.clip_w, c.clip_h);
        }
        gfx::target("a");
        if (c.mask < 0) gfx::map(c.cx, c.cy, c.x, c.y, c.cw, c.ch);
        else gfx::map(c.cx, c.cy, c.x, c.y, c.cw, c.ch, (uint8_t)c.mask);

        // Every requested cell on the map, one spr call each.
        gfx::target("b");
        // Cuts the requested range to the 7 x 5 map made in SetUp. The sums are 64-bit because cx
        // + cw may pass the int range when cw is INT_MAX. A zero or negative count gives an end at
        // or before the start, so the loops do not run.
        const int64_t i0 = std::max<int64_t>(0, c.cx), j0 = std::max<int64_t>(0, c.cy);
        const int64_t i1 = std::min<int64_t>(7, (int64_t)c.cx + c.cw), j1 = std::min<int64_t>(5, (int64_t)c.cy + c.ch);
        for (int64_t j = j0; j < j1; j++)
            for (int64_t i = i0; i < i1; i++) {
                const uint8_t n = (*gfx::__surfaces.at("m")->ptr)[j * 7 + i];
                // Cell 0 is empty whatever the flags of sprite 0 are. With a mask, one shared bit
                // is enough for a sprite to be drawn; it need not have all of the mask's bits.
                if (n == 0 || (c.mask >= 0 && !(gfx::fget(n) & c.mask))) continue;
                // The offset is counted from the requested first cell, not from the first cell on
                // the map, so cutting the range does not shift the picture. The product is 64-bit
                // and is narrowed only after x or y has been added.
                gfx::spr(n, (int)(c.x + (i - c.cx) * c.gw), (int)(c.y + (j - c.cy) * c.gh));
            }
        EXPECT_EQ(pixels("a"), pixels("b"));
    }
    // The cases did draw something.
    gfx::sprgrid(8, 8);
    gfx::camera();
    fresh("a");
    gfx::clip();
    // Two untouched targets would also compare equal above, so a plain map() call has to change at
    // least one pixel of the background.
    gfx::map();
    EXPECT_NE(pixels("a"), std::vector<uint8_t>(TW * TH, BG));
}

// Making colour 0 opaque means that sprite 0 would show in full if it were drawn, so an unchanged
// background proves that the cell was skipped and not merely drawn transparent.
TEST_F(Maps, CellZeroIsNeverDrawnEvenWhenSpriteZeroIsOpaque) {
    gfx::palt(0, false);
    set_cell("m", 0, 0, 0);
    fresh("a");
    gfx::map(0, 0, 0, 0, 1, 1);
    EXPECT_EQ(pixels("a"), std::vector<uint8_t>(TW * TH, BG));
    // The same call with sprite 1 in the cell must draw, which shows that the blank result above
    // came from the cell's value and not from the position or the state.
    set_cell("m", 0, 0, 1);
    gfx::map(0, 0, 0, 0, 1, 1);
    EXPECT_NE(pixels("a"), std::vector<uint8_t>(TW * TH, BG));
}

TEST_F(Maps, CellsReadAndWriteOnlyInsideTheMap) {
    // The four corners and the positions just past each edge. As a plain index (7, 0) would be
    // byte 7, which is cell (0, 1), so a write there would go unnoticed by mget but show up in the
    // full comparison at the end.
    struct {
        int x, y;
        bool inside;
    } cells[] = {{0, 0, true}, {6, 0, true}, {0, 4, true}, {6, 4, true}, {-1, 0, false}, {0, -1, false},
                 {7, 0, false}, {0, 5, false}, {INT_MIN, INT_MIN, false}, {INT_MAX, 2, false}};
    const std::vector<uint8_t> before = pixels("m");
    for (const auto& c : cells) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // 200 cannot come from SetUp, whose cells stay below 40, so reading it back proves that
        // this write arrived.
        gfx::mset(c.x, c.y, 200);
        EXPECT_EQ(gfx::mget(c.x, c.y), c.inside ? 200 : 0);
        if (c.inside) {
            EXPECT_EQ(pixels("m")[c.y * 7 + c.x], 200);
        }
    }
    // Nothing outside the four corners changed.
    std::vector<uint8_t> after = pixels("m");
    // Indices of the corners in rows of seven: (0, 0), (6, 0), (0, 4) = 28 and (6, 4) = 34. Once
    // they are put back, all 35 bytes must equal the first copy.
    for (int k : {0, 6, 28, 34}) after[k] = before[k];
    EXPECT_EQ(after, before);
}

// The map has no cell store of its own: mset shows through peek and poke shows through mget. Cell
// (x, y) is at addr + y*7 + x, so (2, 1) is at offset 9 and (6, 4) at offset 34, the last byte.
TEST_F(Maps, MapBytesAreSurfaceBytesInTheirChunk) {
    gfx::surface_t* m = gfx::__surfaces.at("m");
    gfx::mset(2, 1, 77);
    EXPECT_EQ(memory::peek(m->addr + 1 * 7 + 2), 77);
    memory::poke(m->addr + 4 * 7 + 6, 55);
    EXPECT_EQ(gfx::mget(6, 4), 55);
}

// The selection follows the surface itself and not its name. After the deletion tilemap() returns
// an empty name, and a new "m" stays unselected until tilemap("m") is called.
TEST_F(Maps, DeletedOrMissingMapDrawsNothingAndWarns) {
    test::LogCapture log;
    gfx::delsrf("m");
    EXPECT_EQ(gfx::tilemap(), "");
    // A new surface of the same name is not the selected map.
    ASSERT_EQ(gfx::newsrf(test::surface_data(2, 2, [](unsigned, unsigned) { return 1; }), "m", -1), "m");
    EXPECT_EQ(gfx::tilemap(), "");
    fresh("a");
    gfx::map();
    gfx::mset(0, 0, 9);
    EXPECT_EQ(gfx::mget(0, 0), 0);
    EXPECT_EQ(pixels("a"), std::vector<uint8_t>(TW * TH, BG));
    // The new "m" was filled with 1s, so four 1s here prove that mset(0, 0, 9) did not reach it
    // through the shared name.
    EXPECT_EQ(pixels("m"), std::vector<uint8_t>(4, 1));
    gfx::tilemap("nope");
    EXPECT_TRUE(log.has(" !! Attempt to draw from inexistent tile map."));
    EXPECT_TRUE(log.has(" !! Attempt to write to inexistent tile map."));
    EXPECT_TRUE(log.has(" !! Attempt to read from inexistent tile map."));
    EXPECT_TRUE(log.has("ERR Cannot set inexistent surface 'nope' as tile map."));

    // With no sheet the map draws nothing, with spr's warning once per call.
    gfx::tilemap("m");
    gfx::delsrf("s");
    // A second capture, so that only the lines of the next map() call are counted. The map now has
    // four non-empty cells, so a warning for each of them would give four lines instead of one.
    test::LogCapture log2;
    gfx::map();
    EXPECT_EQ(log2.lines(), std::vector<std::string>{" !! Attempt to draw from inexistent spritesheet."});
    EXPECT_EQ(pixels("a"), std::vector<uint8_t>(TW * TH, BG));
}

// A new chunk becomes the current one, so "s2" and "t" are stored in "level". Deleting the chunk
// must remove both surfaces, their names, the map selection and the sheet's flags together.
TEST_F(Maps, MapAndFlagsGoAwayWithTheirChunk) {
    ASSERT_TRUE(memory::newchk(4096, "level"));
    ASSERT_EQ(gfx::newsrf(test::surface_data(16, 16, [](unsigned x, unsigned) { return x; }), "s2", -1), "s2");
    ASSERT_EQ(gfx::newsrf(3, 3, "t", -1), "t");
    // Goes back to the main chunk before "level" is deleted. The selected map and sheet still
    // point into "level", which is the situation under test.
    memory::chunk("_ember_");
    gfx::tilemap("t");
    gfx::spritesheet("s2");
    gfx::fset(1, 0x42);
    memory::delchk("level");
    EXPECT_EQ(gfx::tilemap(), "");
    ASSERT_TRUE(memory::newchk(4096, "level"));
    // Making "s2" again succeeds only because its name was released with the chunk. It has the
    // same name, size and pixels as before, yet its flags must start at 0.
    ASSERT_EQ(gfx::newsrf(test::surface_data(16, 16, [](unsigned x, unsigned) { return x; }), "s2", -1), "s2");
    gfx::spritesheet("s2");
    EXPECT_EQ(gfx::fget(1), 0);
    memory::delchk("level");
}

// With two arguments fset writes the whole byte, with three it changes one bit. 0xA5 is 1010 0101
// in binary; clearing bit 7 gives 0x25 and setting bit 1 gives 0x27.
TEST_F(Maps, FlagsAreBytesAndSingleBits) {
    gfx::fset(5, 0xA5);
    EXPECT_EQ(gfx::fget(5), 0xA5);
    EXPECT_TRUE(gfx::fget(5, 0));
    EXPECT_FALSE(gfx::fget(5, 1));
    EXPECT_TRUE(gfx::fget(5, 7));
    gfx::fset(5, 7, false);
    gfx::fset(5, 1, true);
    EXPECT_EQ(gfx::fget(5), 0x27);
    // Flags past 7 and sprite numbers past 255 do nothing.
    gfx::fset(5, 8, true);
    // Cut down to a byte, 256 would become sprite 0 and UINT_MAX sprite 255, so the later reads of
    // 0 and 255 show that large numbers are ignored and not wrapped.
    gfx::fset(256, 0xFF);
    gfx::fset(UINT_MAX, 0, true);
    EXPECT_EQ(gfx::fget(5), 0x27);
    EXPECT_FALSE(gfx::fget(5, 8));
    EXPECT_EQ(gfx::fget(256), 0);
    EXPECT_EQ(gfx::fget(0), 0);
    EXPECT_EQ(gfx::fget(255), 0);
    gfx::fset(255, 3);
    EXPECT_EQ(gfx::fget(255), 3);
}

// Each sheet keeps its own flags while another one is selected. Deleting "s" drops only its flags,
// so "s2" still has 0x22 afterwards.
TEST_F(Maps, FlagsBelongToTheirSheetForAsLongAsItExists) {
    gfx::fset(1, 0x11);
    ASSERT_EQ(gfx::newsrf(8, 8, "s2", -1), "s2");
    gfx::spritesheet("s2");
    EXPECT_EQ(gfx::fget(1), 0);
    gfx::fset(1, 0x22);
    gfx::spritesheet("s");
    EXPECT_EQ(gfx::fget(1), 0x11);
    // Deleted and made again under the same name: a new sheet with no flags.
    gfx::delsrf("s");
    ASSERT_EQ(gfx::newsrf(48, 40, "s", -1), "s");
    gfx::spritesheet("s");
    EXPECT_EQ(gfx::fget(1), 0);
    gfx::spritesheet("s2");
    EXPECT_EQ(gfx::fget(1), 0x22);

    // Without a sheet: reads are 0, writes warn and change nothing.
    gfx::delsrf("s2");
    test::LogCapture log;
    gfx::fset(1, 0x33);
    EXPECT_EQ(gfx::fget(1), 0);
    EXPECT_EQ(gfx::expflags(), "");
    EXPECT_TRUE(log.has(" !! Attempt to set flags of inexistent spritesheet."));
}

// The text has two upper-case hex digits for each of the 256 sprites, 512 in all, and sprite n
// starts at character 2n. Sprites 0 to 2 therefore read "01", "00" and "FE", and sprite 255 is the
// pair at 510.
TEST_F(Maps, FlagsTextRoundTripsAndBadTextChangesNothing) {
    gfx::fset(0, 0x01);
    gfx::fset(2, 0xFE);
    gfx::fset(255, 0x80);
    const std::string text = gfx::expflags();
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 6), "0100FE");
    EXPECT_EQ(text.substr(510), "80");

    ASSERT_EQ(gfx::newsrf(8, 8, "s2", -1), "s2");
    gfx::spritesheet("s2");
    // An 8 x 8 sheet has room for a single sprite on this grid, but its flag table still covers
    // all 256 numbers.
    EXPECT_EQ(gfx::expflags(), std::string(512, '0'));
    EXPECT_TRUE(gfx::impflags(text));
    EXPECT_EQ(gfx::expflags(), text);
    // A shorter text sets the sprites it covers and clears the rest; either case.
    EXPECT_TRUE(gfx::impflags("0aB0"));
    EXPECT_EQ(gfx::fget(0), 0x0A);
    EXPECT_EQ(gfx::fget(1), 0xB0);
    EXPECT_EQ(gfx::fget(2), 0);
    // The bad texts are an odd length, a letter that is not hex, a space inside an even length,
    // 257 pairs, and a zero byte, which needs the explicit length 2 to stay in the string.
    for (const std::string& bad : std::vector<std::string>{"0", "0G", "01 2", std::string(514, '1'), std::string("0\0", 2)}) {
        test::LogCapture log;
        EXPECT_FALSE(gfx::impflags(bad));
        EXPECT_TRUE(log.has("ERR Cannot read sprite flags: expected up to 512 hex digits in pairs."));
        // "01 2" and the 514 digits start with a valid pair, so sprite 0 would change if pairs
        // were stored while reading. It keeps 0x0A because the whole text is checked first.
        EXPECT_EQ(gfx::fget(0), 0x0A);
    }
}

// ---- Tiled maps ---------------------------------------------------------------------------

const std::vector<uint8_t> kGround = {0, 0, 1, 2, 0, 16, 0, 255, 4, 0, 0, 0, 0, 0, 8};
// Both lists hold sprite numbers for 5 x 3 cells, row by row: here 3s at both ends of the first
// row, an empty second row and a third row full of 3s.
const std::vector<uint8_t> kFront = {3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3};

std::string fixture(const std::string& name) { return std::string(EMBER_FIXTURES) + "/map_tiled/" + name; }

TEST_F(Maps, TiledLayersLoadToTheSameCellsInEveryEncoding) {
    for (const char* file : {"csv.tmj", "base64.tmj", "zlib.tmj", "gzip.tmj"}) {
        SCOPED_TRACE(file);
        // Without a layer argument newmap takes the first tile layer, and the new surface gets the
        // layer's size in cells.
        ASSERT_EQ(gfx::newmap("t", fixture(file)), "t");
        gfx::surface_t* t = gfx::__surfaces.at("t");
        EXPECT_EQ(t->w, 5u);
        EXPECT_EQ(t->h, 3u);
        EXPECT_EQ(pixels("t"), kGround);
        // newmap refuses a name that is in use, so "t" has to go before each new load.
        gfx::delsrf("t");
        // The objects layer does not count: the second tile layer is "front".
        ASSERT_EQ(gfx::newmap("t", fixture(file), "front"), "t");
        EXPECT_EQ(pixels("t"), kFront);
        gfx::delsrf("t");
        // Layer positions start at 1 and count tile layers only.
        ASSERT_EQ(gfx::newmap("t", fixture(file), 2u), "t");
        EXPECT_EQ(pixels("t"), kFront);
        gfx::delsrf("t");
    }
}

// Refused files log one error line and leave no request and no surface behind.
TEST_F(Maps, RefusedMapsLeaveNothingBehind) {
    // Takes the memory requests and the surface count before any refusal, to be compared at the
    // end. A request made for a map that is then refused would appear as an extra entry.
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    const size_t surfaces = gfx::__surfaces.size();
    struct {
        std::string file, layer;
        unsigned index;
        std::string line;
    } cases[] = {
        {fixture("csv.tmj"), "nope", 1, "ERR Can't load map '" + fixture("csv.tmj") + "': no tile layer named 'nope'."},
        {fixture("csv.tmj"), "", 3, "ERR Can't load map '" + fixture("csv.tmj") + "': no tile layer 3."},
        {fixture("csv.tmj"), "things", 1,
         "ERR Can't load map '" + fixture("csv.tmj") + "': no tile layer named 'things'."},
        {"missing.tmj", "", 1, "ERR Can't load map 'missing.tmj': the file cannot be read."},
        {".", "", 1, "ERR Can't load map '.': the file cannot be read."},
        {fixture("bomb_zlib.tmj"), "", 1,
         "ERR Can't load map '" + fixture("bomb_zlib.tmj") +
             "': layer data is not a valid zlib stream of at most 2 x 2 tile ids."},
        {fixture("truncated_gzip.tmj"), "", 1,
         "ERR Can't load map '" + fixture("truncated_gzip.tmj") +
             "': layer data is not a valid gzip stream of at most 8 x 8 tile ids."},
    };
    // "things" exists in the file but is not a tile layer, so looking it up by name fails just as
    // an unknown name does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        test::LogCapture log;
        // An empty layer name stands for a lookup by position, so the overload is chosen here. The
        // log must hold exactly the one expected line.
        EXPECT_EQ(c.layer.empty() ? gfx::newmap("t", c.file, c.index) : gfx::newmap("t", c.file, c.layer), "");
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
    // A name in use is refused by the surface registry, after reading.
    {
        test::LogCapture log;
        // Here the file is good and only the name is taken, so the refusal comes late, when the
        // surface is made. The comparison below shows that nothing remains of this attempt either.
        EXPECT_EQ(gfx::newmap("s", fixture("csv.tmj")), "");
        EXPECT_TRUE(log.has("ERR Could not create surface 's': name is already taken."));
    }
    std::vector<std::string> names2;
    std::vector<int> addrs2, sizes2;
    memory::lsreqs(names2, addrs2, sizes2);
    EXPECT_EQ(names2, names);
    EXPECT_EQ(addrs2, addrs);
    EXPECT_EQ(gfx::__surfaces.size(), surfaces);
}

// A JSON map text with one tile layer; the parts are spliced in.
std::string tmj(const std::string& layer, const std::string& root = "\"orientation\": \"orthogonal\"",
                const std::string& tilesets = "[{\"firstgid\": 1}]") {
    // root must not be empty, because a comma always follows it. Callers that only want other
    // tilesets pass a dummy field such as "a": 1, which also leaves out the orientation.
    return "{" + root + ", \"tilesets\": " + tilesets + ", \"layers\": [{\"type\": \"tilelayer\", \"name\": \"l\", " +
           layer + "}]}";
}

// Packs each id as four bytes, lowest first, and encodes them as base64. For {1, 2} the bytes are
// 01 00 00 00 02 00 00 00 and the result is "AQAAAAIAAAA=".
std::string b64(const std::vector<uint32_t>& gids) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (uint32_t g : gids)
        for (int k = 0; k < 4; k++) bytes += (char)(g >> (8 * k));
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
        // be extended with ones and spoil the upper bits of v.
        uint32_t v = (uint8_t)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (uint8_t)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= (uint8_t)bytes[i + 2];
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        // A last group of one byte gives two characters and "==", a group of two bytes gives three
        // characters and "=".
        out += i + 1 < bytes.size() ? abc[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return out;
}

// A sprite number is the tile id minus the first tileset's firstgid, and id 0 is an empty cell.
// With firstgid 10, id 265 becomes 255, while id 10 becomes 0 and so looks the same as an empty
// cell. Without a tileset firstgid counts as 1.
TEST_F(Maps, TiledIdsBecomeSpriteNumbersOfTheFirstTileset) {
    // The top three bits of an id are flip flags and are removed before the subtraction:
    // 2147483651 is 0x80000003, so it becomes id 3 and then sprite 2, with flipped set to true.
    struct {
        const char* what;
        std::string text;
        std::vector<uint8_t> cells;
        bool flipped;
    } cases[] = {
        {"firstgid 1", tmj("\"width\": 3, \"height\": 1, \"data\": [0, 2, 256]"), {0, 1, 255}, false},
        {"firstgid 10", tmj("\"width\": 3, \"height\": 1, \"data\": [0, 10, 265]", "\"a\": 1", "[{\"firstgid\": 10}]"),
         {0, 0, 255}, false},
        {"no tileset", tmj("\"width\": 2, \"height\": 1, \"data\": [5, 0]", "\"a\": 1", "[]"), {4, 0}, false},
        {"flip bits dropped",
         tmj("\"width\": 3, \"height\": 1, \"data\": [2147483651, 1073741826, 536870913]"), {2, 1, 0}, true},
        {"base64 with whitespace",
         tmj("\"width\": 2, \"height\": 1, \"encoding\": \"base64\", \"data\": \" " + b64({3, 4}).insert(4, "\\n") +
             "\""),
         {2, 3}, false},
        {"csv encoding named", tmj("\"encoding\": \"csv\", \"width\": 1, \"height\": 1, \"data\": [7]"), {6}, false},
        {"later layers and groups ignored",
         "{\"layers\": [{\"type\": \"group\", \"layers\": []}, {\"type\": \"tilelayer\", \"width\": 1, \"height\": 1, "
         "\"data\": [2]}, {\"type\": \"tilelayer\", \"data\": \"junk\"}]}",
         {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::tiled_layer_t out;
        std::string error;
        // The empty name selects by position, here the first tile layer. Later layers are not
        // examined, so the junk data in the last case does no harm.
        ASSERT_TRUE(gfx::_read_tiled(c.text, "", 1, out, error)) << error;
        EXPECT_EQ(out.cells, c.cells);
        EXPECT_EQ(out.w * out.h, c.cells.size());
        EXPECT_EQ(out.flipped, c.flipped);
    }
}

TEST_F(Maps, FlippedTilesWarnOncePerMap) {
    const std::string file = "flipped.tmj";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // newmap opens it. Both ids are tile 2 with flip bits set, so both cells become sprite 1.
    std::ofstream(file) << tmj("\"width\": 2, \"height\": 1, \"data\": [2147483650, 3221225474]");
    test::LogCapture log;
    ASSERT_EQ(gfx::newmap("t", file), "t");
    int warnings = 0;
    // Counts only the exact warning, since newmap may log other lines too. Two flipped tiles must
    // still give one warning.
    for (const auto& line : log.lines()) warnings += line == " !! Map 'flipped.tmj' has flipped tiles; they are drawn unflipped.";
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(pixels("t"), (std::vector<uint8_t>{1, 1}));
}

TEST_F(Maps, HostileTiledFilesAreRefusedWithTheReason) {
    // 100000 x 100000 is 10^10 cells, more than 32 bits can count, so the size has to be refused
    // before anything is allocated or multiplied in 32 bits.
    const std::string big = "\"width\": 100000, \"height\": 100000";
    struct {
        std::string text, reason;
    } cases[] = {
        {"", "not valid JSON (byte 1)"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": [1, 2").substr(0, 80), "not valid JSON"},
        {"[1, 2]", "not a Tiled map"},
        {"42", "not a Tiled map"},
        {"{}", "no tile layer"},
        {tmj("\"width\": 1, \"height\": 1, \"data\": [1]", "\"orientation\": \"isometric\""),
         "only orthogonal maps are read, not isometric ones"},
        {tmj("\"width\": 1, \"height\": 1, \"data\": [1]", "\"infinite\": true"), "infinite maps are not read"},
        {tmj("\"width\": 16, \"height\": 16, \"chunks\": [{\"data\": [1]}]"), "infinite maps are not read"},
        {tmj("\"width\": 1, \"height\": 1, \"data\": [1]", "\"orientation\": 3"), "'orientation' has the wrong type"},
        {"{\"layers\": {}}", "'layers' is not a list"},
        {"{\"layers\": 5}", "'layers' is not a list"},
        {tmj("\"width\": \"2\", \"height\": 1, \"data\": [1, 2]"), "layer width is not a whole number"},
        {tmj("\"width\": -2, \"height\": 1, \"data\": [1, 2]"), "layer width is not a whole number"},
        {tmj("\"width\": 2.5, \"height\": 1, \"data\": [1, 2]"), "layer width is not a whole number"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": [1, \"2\"]"), "layer data holds something other than tile ids"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": [1, [2]]"), "layer data holds something other than tile ids"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": [1, 4294967296]"),
         "layer data holds something other than tile ids"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": [1, -1]"), "layer data holds something other than tile ids"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": 7"), "layer field 'data' has the wrong type"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": {}"), "layer field 'data' has the wrong type"},
        {tmj("\"width\": 2, \"height\": 1"), "tile layer has no data"},
        {tmj("\"width\": 0, \"height\": 1, \"data\": []"), "tile layer 'l' has no size"},
        {tmj("\"data\": [1]"), "tile layer 'l' has no size"},
        {tmj("\"width\": 3, \"height\": 1, \"data\": [1, 2]"), "tile layer holds 2 tile ids for 3 x 1 cells"},
        {tmj(big + ", \"data\": [1]"), "a tile layer of 100000 x 100000 cells is too large"},
        {tmj("\"width\": 4294967296, \"height\": 1, \"data\": [1]"),
         "a tile layer of 4294967296 x 1 cells is too large"},
        {tmj("\"width\": 1, \"height\": 1, \"data\": [257]"), "tile id 257 is not one of sprites 0 to 255 (firstgid 1)"},
        {tmj("\"width\": 1, \"height\": 1, \"data\": [3]", "\"a\": 1", "[{\"firstgid\": 5}]"),
         "tile id 3 is not one of sprites 0 to 255 (firstgid 5)"},
        {tmj("\"width\": 1, \"height\": 1, \"data\": [3]", "\"a\": 1", "[{\"firstgid\": \"1\"}]"),
         "'firstgid' is not a whole number"},
        {tmj("\"width\": 2, \"height\": 1, \"data\": \"" + b64({1, 2}) + "\""), "layer data does not match its encoding"},
        {tmj("\"encoding\": \"base64\", \"width\": 2, \"height\": 1, \"data\": [1, 2]"),
         "layer data does not match its encoding"},
        {tmj("\"encoding\": \"base64\", \"width\": 2, \"height\": 1, \"data\": \"AAA*AAAA\""),
         "layer data is not valid base64"},
        {tmj("\"encoding\": \"base64\", \"width\": 2, \"height\": 1, \"data\": \"A\""),
         "layer data is not valid base64"},
        {tmj("\"encoding\": \"base64\", \"width\": 2, \"height\": 1, \"data\": \"AA==AA==\""),
         "layer data is not valid base64"},
        {tmj("\"encoding\": \"base64\", \"width\": 3, \"height\": 1, \"data\": \"" + b64({1, 2}) + "\""),
         "tile layer holds 2 tile ids for 3 x 1 cells"},
        {tmj("\"encoding\": \"base64\", \"compression\": \"zstd\", \"width\": 1, \"height\": 1, \"data\": \"AAAA\""),
         "'zstd' compression is not read"},
        {tmj("\"encoding\": \"base64\", \"compression\": \"zlib\", \"width\": 1, \"height\": 1, \"data\": \"" +
             b64({1, 2}) + "\""),
         "layer data is not a valid zlib stream of at most 1 x 1 tile ids"},
        {"{\"a\": " + std::string(100000, '['), "nested too deeply"},
    };
    // The trace is cut to 160 characters because the last case has 100000 opening brackets. That
    // case has to stop at a depth limit, as a recursive reader would use up the stack.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 160));
        gfx::tiled_layer_t out;
        std::string error;
        EXPECT_FALSE(gfx::_read_tiled(c.text, "", 1, out, error));
        // Only the start is compared, because a JSON error may go on with the byte position where
        // reading stopped.
        EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
        // Some errors appear only after valid ids have been read, as in [1, "2"], and even then no
        // cells may be handed out.
        EXPECT_TRUE(out.cells.empty());
    }
}

// ---- Saving maps -----------------------------------------------------------------------------

using json = nlohmann::json;

// Cells of a w x h map surface, 0 and 255 among them, different per seed.
std::string cells_data(unsigned w, unsigned h, unsigned seed) {
    // v runs from 0 to 18. 0 gives an empty cell, 1 gives 255, and the others give 22 + seed to
    // 198 + seed, so seeds up to 56 stay below 255. For seed 0, cell (1, 0) has v = 7 and holds
    // 77.
    return test::surface_data(w, h, [=](unsigned x, unsigned y) {
        const unsigned v = (x * 7 + y * 13 + seed * 31) % 19;
        return v == 0 ? 0u : v == 1 ? 255u : v * 11 + seed;
    });
}

// The map surface newmap makes of a layer, as bytes, or empty when refused.
std::vector<uint8_t> load(const std::string& file, const std::string& layer, unsigned index = 1) {
    // An empty layer name means a lookup by index. An empty result can only mean a refusal,
    // because a loaded map has at least one cell.
    const std::string made = layer.empty() ? gfx::newmap("loaded", file, index) : gfx::newmap("loaded", file, layer);
    if (made.empty()) return {};
    gfx::surface_t* s = gfx::__surfaces.at("loaded");
    // The bytes are copied before the surface is deleted, and the deletion frees the name "loaded"
    // for the next call.
    std::vector<uint8_t> bytes(*s->ptr, *s->ptr + s->w * s->h);
    gfx::delsrf("loaded");
    return bytes;
}

std::vector<uint8_t> bytes_of(const char* name) {
    gfx::surface_t* s = gfx::__surfaces.at(name);
    return std::vector<uint8_t>(*s->ptr, *s->ptr + s->w * s->h);
}

TEST_F(Maps, SavedMapsReadBackByNameAndPositionWithTheirOutline) {
    // The expected counts take whole tiles only. 21 columns and 525 tiles are what a 128 x 128
    // sheet gives for 6 x 5 tiles: 128 / 6 = 21, 128 / 5 = 25 and 21 * 25 = 525. The name
    // "tiles.v2" is the image path without its folder and last extension.
    struct {
        const char* what;
        unsigned w, h, layers, gw, gh;
        gfx::map_options_t options;
        std::string image_name;
        unsigned columns, tilecount;
    } cases[] = {
        {"one layer, defaults", 7, 5, 1, 8, 8, {}, "sheet", 16, 256},
        {"three layers, sprite grid 6 x 5", 3, 9, 3, 6, 5, {}, "sheet", 21, 525},
        {"options", 1, 1, 2, 8, 8, {"art/tiles.v2.png", 16, 12, 64, 48}, "tiles.v2", 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "saved.tmj";
        // savemap keeps the other contents of an existing map, so the file of the previous case
        // must go first to test a newly made one.
        std::remove(file.c_str());
        std::vector<gfx::map_layer_t> layers;
        for (unsigned i = 0; i < c.layers; i++) {
            const std::string name = "layer " + std::to_string(i);
            ASSERT_EQ(gfx::newsrf(cells_data(c.w, c.h, i), "m" + std::to_string(i), -1), "m" + std::to_string(i));
            layers.push_back({name, "m" + std::to_string(i)});
        }
        // Set before saving, because savemap takes the tile size from the sprite grid when the
        // options give none.
        gfx::sprgrid(c.gw, c.gh);
        {
            test::LogCapture log;
            ASSERT_TRUE(gfx::savemap(file, layers, c.options));
            EXPECT_EQ(log.lines().size(), 1u);
        }
        for (unsigned i = 0; i < c.layers; i++) {
            const std::vector<uint8_t> want = bytes_of(layers[i].map.c_str());
            EXPECT_EQ(load(file, layers[i].name), want);
            EXPECT_EQ(load(file, "", i + 1), want);
        }
        // A tile size of 0 in the options stands for the sprite grid.
        const unsigned tw = c.options.tilew ? c.options.tilew : c.gw, th = c.options.tileh ? c.options.tileh : c.gh;
        gfx::map_info_t info;
        ASSERT_TRUE(gfx::mapinfo(file, info));
        EXPECT_EQ(info.w, c.w);
        EXPECT_EQ(info.h, c.h);
        EXPECT_EQ(info.tilew, tw);
        EXPECT_EQ(info.tileh, th);
        std::vector<std::string> names;
        for (const auto& l : layers) names.push_back(l.name);
        EXPECT_EQ(info.layers, names);
        EXPECT_TRUE(info.has_tileset);
        EXPECT_EQ(info.tileset, c.options.tileset);
        EXPECT_EQ(info.firstgid, 1u);

        // The fields Tiled writes, in its order.
        const json doc = json::parse(test::read_file(file));
        // In an nlohmann initializer, a list of pairs that start with a string becomes an object.
        // The additional braces around the tileset therefore make a list with one object in it.
        const json want = {
            {"compressionlevel", -1}, {"height", c.h}, {"infinite", false}, {"nextlayerid", c.layers + 1},
            {"nextobjectid", 1}, {"orientation", "orthogonal"}, {"renderorder", "right-down"},
            {"tiledversion", "1.10.2"}, {"tileheight", th}, {"tilewidth", tw}, {"type", "map"}, {"version", "1.10"},
            {"width", c.w},
            {"tilesets", {{{"columns", c.columns}, {"firstgid", 1}, {"image", c.options.tileset},
                           {"imageheight", c.options.sheeth}, {"imagewidth", c.options.sheetw}, {"margin", 0},
                           {"name", c.image_name}, {"spacing", 0}, {"tilecount", c.tilecount},
                           {"tileheight", th}, {"tilewidth", tw}}}},
        };
        for (const auto& [key, value] : want.items()) EXPECT_EQ(doc.at(key), value) << key;
        ASSERT_EQ(doc.at("layers").size(), c.layers);
        for (unsigned i = 0; i < c.layers; i++) {
            json layer = doc["layers"][i];
            std::vector<uint32_t> gids;
            // The reverse of loading with firstgid 1: sprite 255 is written as id 256, and an
            // empty cell stays 0.
            for (uint8_t n : bytes_of(layers[i].map.c_str())) gids.push_back(n ? n + 1 : 0);
            EXPECT_EQ(layer["data"].get<std::vector<uint32_t>>(), gids);
            // The ids were compared above. Without them the layer must match exactly, so an extra
            // field would fail the test.
            layer.erase("data");
            EXPECT_EQ(layer, json({{"height", c.h}, {"id", i + 1}, {"name", layers[i].name}, {"opacity", 1},
                                   {"type", "tilelayer"}, {"visible", true}, {"width", c.w}, {"x", 0}, {"y", 0}}));
        }
        // The next case makes surfaces with the same names.
        for (unsigned i = 0; i < c.layers; i++) gfx::delsrf("m" + std::to_string(i));
    }
    gfx::sprgrid(8, 8);
}

// A Tiled-made map keeps its objects, groups, image layers, properties and
// unknown fields; its top-level tile layers become the given ones.
TEST_F(Maps, SavingOverATiledMapReplacesOnlyItsTileLayers) {
    const std::string file = "edit.tmj";
    // Removed first: mingw's copy_file refuses to overwrite, whatever the options.
    std::filesystem::remove(file);
    std::filesystem::copy_file(fixture("edit.tmj"), file);
    const json before = json::parse(test::read_file(file));
    ASSERT_EQ(gfx::newsrf(cells_data(6, 4, 1), "f", -1), "f");
    ASSERT_EQ(gfx::newsrf(cells_data(6, 4, 2), "g", -1), "g");
    ASSERT_EQ(gfx::newsrf(cells_data(6, 4, 3), "x", -1), "x");
    // "front" and "ground" are already layers of the file and "extra" is new, so this one call
    // covers both replacing and adding.
    ASSERT_TRUE(gfx::savemap(file, {{"front", "f"}, {"ground", "g"}, {"extra", "x"}}));

    json doc = json::parse(test::read_file(file));
    // The given layers in the first tile layer's place, the others kept in order.
    std::vector<std::string> order;
    for (const auto& l : doc["layers"]) order.push_back(l["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"things", "front", "ground", "extra", "deco", "sky"}));
    const json& layers = doc["layers"];
    EXPECT_EQ(layers[0], before["layers"][0]);
    EXPECT_EQ(layers[4], before["layers"][2]);  // the group, its inner tile layer untouched
    EXPECT_EQ(layers[5], before["layers"][4]);
    // Kept layers keep their id and fields, with new data and no encoding.
    json ground = layers[2], was = before["layers"][1];
    EXPECT_EQ(ground["data"].size(), 24u);
    // The fields that saving may change are taken out of both copies. The old layer also loses its
    // encoding and compression, which the plain id list written now does not need.
    for (const char* k : {"data", "width", "height"}) ground.erase(k);
    for (const char* k : {"data", "width", "height", "encoding", "compression"}) was.erase(k);
    EXPECT_EQ(ground, was);
    // "front" keeps the id and the hidden state it had in the file. The new layer gets id 7, and
    // nextlayerid moves on to 8.
    EXPECT_EQ(layers[1]["id"], 5);
    EXPECT_EQ(layers[1]["visible"], false);
    EXPECT_EQ(layers[3]["id"], 7);
    EXPECT_EQ(doc["nextlayerid"], 8);
    EXPECT_EQ(doc["width"], 6);
    EXPECT_EQ(doc["height"], 4);
    // Everything else as it was.
    json rest = before, now = doc;
    for (const char* k : {"layers", "width", "height", "nextlayerid"}) {
        rest.erase(k);
        now.erase(k);
    }
    EXPECT_EQ(now, rest);
    // Ids of the first tileset, whose firstgid is 3.
    std::vector<uint32_t> gids;
    // With firstgid 3, sprite 1 is written as id 4, while an empty cell is still 0.
    for (uint8_t n : bytes_of("g")) gids.push_back(n ? n + 3 : 0);
    EXPECT_EQ(layers[2]["data"].get<std::vector<uint32_t>>(), gids);
    EXPECT_EQ(load(file, "front"), bytes_of("f"));
    // Position 2 is "ground": the "things" layer before it is not a tile layer and is not counted.
    EXPECT_EQ(load(file, "", 2), bytes_of("g"));
    EXPECT_EQ(load(file, "extra"), bytes_of("x"));
    gfx::map_info_t info;
    ASSERT_TRUE(gfx::mapinfo(file, info));
    EXPECT_EQ(info.layers, (std::vector<std::string>{"front", "ground", "extra"}));
    EXPECT_EQ(info.firstgid, 3u);
    EXPECT_EQ(info.tileset, "tiles.png");

    // A tile layer left out is dropped; the group's layer stays.
    ASSERT_TRUE(gfx::savemap(file, {{"extra", "x"}}));
    doc = json::parse(test::read_file(file));
    order.clear();
    for (const auto& l : doc["layers"]) order.push_back(l["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"things", "extra", "deco", "sky"}));
    // "extra" is now matched by name and keeps its id, and nextlayerid does not go back although
    // two layers were dropped.
    EXPECT_EQ(doc["layers"][1]["id"], 7);
    EXPECT_EQ(doc["nextlayerid"], 8);
    EXPECT_EQ(doc["layers"][2], before["layers"][2]);
    ASSERT_TRUE(gfx::mapinfo(file, info));
    EXPECT_EQ(info.layers, std::vector<std::string>{"extra"});
    EXPECT_EQ(load(file, "front"), std::vector<uint8_t>{});
    for (const char* name : {"f", "g", "x"}) gfx::delsrf(name);
}

// A key written twice in an existing map keeps its first place and its last
// value, as a JSON reader takes it, in small objects and in objects of many
// keys alike (read through an index), at the root and in a tile layer whose
// fields are kept.
TEST(TiledWrite, RepeatedKeysKeepTheirFirstPlaceAndLastValue) {
    // A plain TEST without the fixture, because _write_tiled works on strings and cell bytes
    // alone. This part is shared by both cases and gives firstgid 1 and the 8 x 8 tile size.
    const std::string head = R"("tilesets":[{"firstgid":1}],"tilewidth":8,"tileheight":8,"width":2,"height":1)";
    // In the second case the layer's name is first "q" and then "g". The last value counts, so it
    // is the layer that the save of "g" replaces. It has no id and gets none, so nextlayerid is 1;
    // in the first case the added layer takes id 1 and nextlayerid is 2.
    struct { std::string existing, written; } cases[] = {
        {"{" + head + R"(,"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k1":"one",)"
                      R"("s":{"a":1,"b":2,"a":[3]},"k0":{"z":0},"layers":[]})",
         R"({
 "tilesets": [
  {
   "firstgid": 1
  }
 ],
 "tilewidth": 8,
 "tileheight": 8,
 "width": 2,
 "height": 1,
 "k0": {
  "z": 0
 },
 "k1": "one",
 "k2": 2,
 "k3": 3,
 "k4": 4,
 "k5": 5,
 "k6": 6,
 "k7": 7,
 "s": {
  "a": [
   3
  ],
  "b": 2
 },
 "layers": [
  {
   "data": [0, 5],
   "height": 1,
   "id": 1,
   "name": "g",
   "opacity": 1,
   "type": "tilelayer",
   "visible": true,
   "width": 2,
   "x": 0,
   "y": 0
  }
 ],
 "nextlayerid": 2
})"},
        {"{" + head + R"(,"layers":[{"type":"tilelayer","data":[1,1],"name":"q","width":2,"height":1,"p1":1,"p2":2,)"
                      R"("p3":3,"p4":4,"p5":5,"p6":6,"p1":"x","name":"g","data":[2,2],"encoding":"csv","p7":{"c":1,"c":2}}]})",
         R"({
 "tilesets": [
  {
   "firstgid": 1
  }
 ],
 "tilewidth": 8,
 "tileheight": 8,
 "width": 2,
 "height": 1,
 "layers": [
  {
   "type": "tilelayer",
   "data": [0, 5],
   "name": "g",
   "width": 2,
   "height": 1,
   "p1": "x",
   "p2": 2,
   "p3": 3,
   "p4": 4,
   "p5": 5,
   "p6": 6,
   "p7": {
    "c": 2
   }
  }
 ],
 "nextlayerid": 1
})"},
    };
    // Cell 0 is written as id 0 and sprite 4 as id 5, the [0, 5] in both expected texts.
    const uint8_t cells[2] = {0, 4};
    gfx::map_options_t options;
    options.tilew = options.tileh = 8;
    for (auto& c : cases) {
        std::string out, error;
        ASSERT_TRUE(gfx::_write_tiled(&c.existing, {{"g", cells}}, 2, 1, options, out, error)) << error;
        EXPECT_EQ(out, c.written + "\n") << c.existing;
    }
}

// Each refusal: false, one error line, and the file as it was (or still missing).
TEST_F(Maps, RefusedSavesLeaveTheFileAsItWas) {
    std::filesystem::create_directories("folder.tmj");
    std::ofstream("notes.tmj") << "not a map";
    // The map is complete apart from its orientation, so that is the only reason left to refuse
    // it.
    std::ofstream("iso.tmj") << tmj("\"width\": 1, \"height\": 1, \"data\": [1]",
                                    "\"orientation\": \"isometric\", \"width\": 1, \"height\": 1, \"tilewidth\": 8, "
                                    "\"tileheight\": 8");
    struct {
        std::string file;
        std::vector<gfx::map_layer_t> layers;
        std::string reason;
    } cases[] = {
        {"new.tmj", {{"a", "m"}, {"b", "a"}}, "surface 'a' is 40 x 32, not 7 x 5 as 'm'."},
        {"new.tmj", {{"a", "m"}, {"b", "nope"}}, "layer 'b' names no surface ('nope')."},
        {"new.tmj", {}, "no layers given."},
        {"notes.tmj", {{"a", "m"}}, "not valid JSON (byte 2); it is left as it was."},
        {"iso.tmj", {{"a", "m"}}, "only orthogonal maps are read, not isometric ones; it is left as it was."},
        {"folder.tmj", {{"a", "m"}}, "it is a folder; it is left as it was."},
        {"no/such/folder.tmj", {{"a", "m"}}, "No such file or directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.reason);
        // Taken anew for each case, so a refused save to a path that did not exist must not create
        // the file either.
        const bool existed = std::filesystem::exists(c.file);
        const std::string before = test::read_file(c.file);
        test::LogCapture log;
        EXPECT_FALSE(gfx::savemap(c.file, c.layers));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"ERR Can't save map '" + c.file + "': " + c.reason});
        EXPECT_EQ(std::filesystem::exists(c.file), existed);
        EXPECT_EQ(test::read_file(c.file), before);
    }
    // Nothing but the file itself is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp~"), std::string::npos) << entry.path();
}

TEST_F(Maps, MapOutlinesComeFromTheWholeFile) {
    // The map's own size and tile size, used as root fields. The layers below repeat 5 x 3,
    // because a layer needs a size of its own.
    const std::string sizes = "\"width\": 5, \"height\": 3, \"tilewidth\": 16, \"tileheight\": 8";
    // The outline uses only the first tileset, so firstgid is 4 and not 99. A tileset with a
    // source instead of an image counts as having none. Layers inside a group are not listed, and
    // the others keep the file's order.
    struct {
        const char* what;
        std::string text;
        std::vector<std::string> layers;
        const char* tileset;  // null: none
        uint64_t firstgid;
    } cases[] = {
        {"inline tileset", tmj("\"width\": 5, \"height\": 3, \"data\": []", sizes,
                               "[{\"firstgid\": 4, \"image\": \"a/b.png\"}, {\"firstgid\": 99, \"image\": \"c.png\"}]"),
         {"l"}, "a/b.png", 4},
        {"external tileset", tmj("\"width\": 5, \"height\": 3, \"data\": \"\"", sizes,
                                 "[{\"firstgid\": 1, \"source\": \"t.tsj\"}]"),
         {"l"}, nullptr, 1},
        {"no tileset, no layers", "{" + sizes + "}", {}, nullptr, 1},
        {"top-level tile layers only",
         "{" + sizes + ", \"layers\": [{\"type\": \"group\", \"layers\": [{\"type\": \"tilelayer\", \"name\": \"in\", "
         "\"width\": 1, \"height\": 1, \"data\": [0]}]}, {\"type\": \"tilelayer\", \"name\": \"b\", \"width\": 5, "
         "\"height\": 3, \"data\": []}, {\"type\": \"objectgroup\", \"name\": \"o\"}, {\"type\": \"tilelayer\", "
         "\"name\": \"a\", \"width\": 5, \"height\": 3, \"data\": []}]}",
         {"b", "a"}, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::map_info_t info;
        std::string error;
        // The empty data lists pass here although they do not fill 5 x 3 cells: an outline needs
        // the data field to be present but does not count its ids.
        ASSERT_TRUE(gfx::_tiled_info(c.text, info, error)) << error;
        EXPECT_EQ(info.w, 5u);
        EXPECT_EQ(info.h, 3u);
        EXPECT_EQ(info.tilew, 16u);
        EXPECT_EQ(info.tileh, 8u);
        EXPECT_EQ(info.layers, c.layers);
        EXPECT_EQ(info.has_tileset, c.tileset != nullptr);
        EXPECT_EQ(info.tileset, c.tileset ? c.tileset : "");
        EXPECT_EQ(info.firstgid, c.firstgid);
    }

    const std::string layer = "\"width\": 5, \"height\": 3, \"data\": []";
    struct {
        std::string text, reason;
    } refused[] = {
        {tmj(layer, "\"width\": 5, \"height\": 3, \"tilewidth\": 16"), "the map has no 'tileheight'"},
        {tmj(layer, "\"width\": 5, \"height\": 3.5, \"tilewidth\": 16, \"tileheight\": 8"),
         "'height' is not a whole number above 0"},
        {tmj(layer, "\"width\": [5], \"height\": 3, \"tilewidth\": 16, \"tileheight\": 8"),
         "'width' is not a whole number above 0"},
        {tmj(layer, "\"width\": 0, \"height\": 3, \"tilewidth\": 16, \"tileheight\": 8"),
         "'width' is not a whole number above 0"},
        {tmj(layer, "\"width\": 100000, \"height\": 100000, \"tilewidth\": 16, \"tileheight\": 8"),
         "a map of 100000 x 100000 cells is too large"},
        {tmj(layer, sizes + ", \"infinite\": true"), "infinite maps are not read"},
        {tmj("\"width\": 5, \"height\": 0, \"data\": []", sizes), "tile layer 'l' has no size"},
        {tmj("\"width\": 5, \"height\": 3", sizes), "tile layer 'l' has no data"},
        {"{" + sizes + ", \"layers\": [], \"layers\": []}", "'layers' appears twice"},
        {"{" + sizes + ", \"layers\": [{\"type\": \"group\"}, 3]}", "a layer is not an object"},
        {"{" + sizes + ", \"a\": " + std::string(100, '['), "nested too deeply"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        gfx::map_info_t info;
        std::string error;
        EXPECT_FALSE(gfx::_tiled_info(c.text, info, error));
        // The whole reason is compared here, not just its start.
        EXPECT_EQ(error, c.reason);
        // In the first refused text the layer is complete and only the map's tileheight is
        // missing, so names already found must not be left in info.
        EXPECT_TRUE(info.layers.empty());
    }
    // Through the file, in newmap's words.
    test::LogCapture log;
    gfx::map_info_t info;
    EXPECT_FALSE(gfx::mapinfo("missing.tmj", info));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERR Can't read map 'missing.tmj': the file cannot be read."});
}

} // namespace
