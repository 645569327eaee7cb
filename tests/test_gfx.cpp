// Palettes, colours, surfaces, draw state and surface shots.
#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/lua.h"
#include "ember/memory.h"
#include "ember/window.h"
#include "graphics_env.h"
#include "support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <lua.hpp>

#include <climits>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds under AddressSanitizer skip the tests that need gigabytes.
#if defined(__SANITIZE_ADDRESS__)
#define EMBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, not __SANITIZE_ADDRESS__. The call needs its
// own nested #if, since a preprocessor that lacks __has_feature could not parse it even behind a
// defined() check on the same line.
#define EMBER_ASAN 1
#endif
#endif

using namespace ember;
using namespace ember::gfx;

namespace {

// Seventeen entries, so index 16 is 0x444444 and index 17 wraps back to black. Tests that expect a
// length of 17 after a refused change, or 17 palette entries in a shot, rely on this length.
const std::vector<uint32_t> default_colours = {0x000000, 0x1D2B53, 0x065AB5, 0x29ADFF, 0x742F29, 0xAB5236,
                                               0xFF6E59, 0xFFCCAA, 0x125359, 0x008751, 0x00E436, 0xA8E72E,
                                               0xF3EF7D, 0xFFA300, 0xFF004D, 0x422136, 0x444444};

// Registered during static initialisation, before any test runs. GoogleTest takes ownership of the
// object, so it must not be deleted here.
const auto* const env = ::testing::AddGlobalTestEnvironment(new test::GraphicsEnv);

// Every test starts from the state after start-up.
class Gfx : public ::testing::Test {
protected:
    // Puts back the shared engine state that tests change freely: current chunk, window, camera,
    // clip, draw colour, swaps and palette. The surfaces themselves are handled by TearDown.
    void SetUp() override {
        memory::chunk("_ember_");
        window("__ember__");
        camera();
        clip();
        color(0);
        pal();
        palette(default_colours);
    }
    void TearDown() override {
        // Runs even after a failed ASSERT, so a test may return early and leave these names
        // behind. Deleting a surface that is still the target also puts the target back on the
        // screen. A test that uses another name must delete it itself, or StartUpState would count
        // more than one surface if it ran later.
        for (auto name : {"a", "b", "1", "2", "3", "png", "tiny"})
            if (__surfaces.count(name)) delsrf(name);
    }
};

// Pixels are stored row by row, one byte each: in a surface 4 wide, (3, 3) is byte 3 + 3 * 4 = 15.
// Nothing checks the range, so x and y must lie inside the surface.
uint8_t px(const surface_t* s, unsigned x, unsigned y) { return (*s->ptr)[x + y * s->w]; }

// Takes one 0xRRGGBB value per pixel, row by row, so rgb must hold w * h entries. Bits above the
// low 24 are dropped. The ASSERT returns from this helper only; the calling test goes on.
void write_png(const std::string& path, unsigned w, unsigned h, const std::vector<uint32_t>& rgb) {
    std::vector<unsigned char> raw;
    for (uint32_t c : rgb) {
        raw.push_back(c >> 16 & 0xFF);
        raw.push_back(c >> 8 & 0xFF);
        raw.push_back(c & 0xFF);
    }
    ASSERT_EQ(lodepng::encode(path, raw, w, h, LCT_RGB, 8), 0u);
}

// A directory that cannot be opened gives an empty list, which callers must check if they rely on
// finding files. The order is whatever readdir returns.
std::vector<std::string> png_files(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The length test has to come first: for a name shorter than four characters size() -
            // 4 would wrap and substr would throw. It also leaves out a file called just ".png".
            if (name.size() > 4 && name.substr(name.size() - 4) == ".png") files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    return files;
}

// ---- palettes and colours ------------------------------------------------------------

TEST_F(Gfx, PresetsHaveTheirSizesAndColours) {
    // n is both what palette() returns and the length it sets. Of the colours only the first and
    // last are compared, written without the alpha byte that the engine sets to 0xFF.
    struct { const char* name; uint16_t n; uint32_t first, last; } presets[] = {
        {"velmoran_gb", 4, 0x332C50, 0xE2F3E4},   {"gb_chocolate", 4, 0xFFE4C2, 0x422936},
        {"black_zero_gb", 4, 0x2E463D, 0x7E8416}, {"pokemon_gb", 4, 0x181010, 0xFFEFFF},
        {"blessing", 5, 0x74569B, 0xD8BFD8},      {"oil6", 6, 0xFBF5EF, 0x272744},
        {"nyx8", 8, 0x08141E, 0xF6D6BD},          {"equpix15", 15, 0x101024, 0xFFF8C0},
        {"pico8", 16, 0x000000, 0xFFCCAA},        {"sweetie16", 16, 0x1A1C2C, 0x324056},
        {"grunge_shift", 16, 0x000000, 0xD86CB4}, {"bubblegum16", 16, 0x16171A, 0x002859},
        {"mail24", 24, 0x17111A, 0xFFFFFF},       {"arcade29", 29, 0xFF4D4D, 0x412F2F},
        {"pico8+", 32, 0x000000, 0xFF9D81},       {"ufo50", 32, 0xFFFFFF, 0x4430BA},
        {"famicube", 64, 0x000000, 0xFFFFFF},     {"oxu_splendor128", 128, 0x050403, 0x2A1E23},
    };
    // A preset added to or removed from the engine fails here until the table above is brought
    // into line.
    EXPECT_EQ(__pltpresets.size(), 18u);
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(palette(std::string(p.name)), p.n);
        EXPECT_EQ(__pltlen, p.n);
        EXPECT_EQ(__plt[0], 0xFF000000u | p.first);
        EXPECT_EQ(__plt[p.n - 1], 0xFF000000u | p.last);
        for (int i = 0; i < 256; i++) ASSERT_EQ(__plt[i], __plt[i % p.n]) << i;  // cyclic
    }
}

TEST_F(Gfx, Pico8RepeatsPastItsSixteenColours) {
    EXPECT_EQ(palette("pico8"), 16);
    EXPECT_EQ(__plt[16], 0xFF000000u);
    EXPECT_EQ(__plt[16], __plt[0]);
    EXPECT_EQ(__plt[17], __plt[1]);
}

// 17 mod 17 is 0, so the entry just past the end is black again.
TEST_F(Gfx, StartUpPaletteHasSeventeenColours) {
    palette(default_colours);
    EXPECT_EQ(palette(), 17);
    EXPECT_EQ(__plt[16], 0xFF444444u);
    EXPECT_EQ(__plt[17], 0xFF000000u);
}

TEST_F(Gfx, FailedPaletteChangesLeaveThePaletteAlone) {
    // "PICO8" fails although "pico8" is a preset: names are matched with their case. Each failure
    // must leave the 17 colours from SetUp in place.
    struct { std::string name; std::string message; } cases[] = {
        {"PICO8", "ERR 'PICO8' isn't a preset palette."},
        {".png", "ERR '.png' isn't a preset palette."},  // too short to be a file name
        {"missing.png", "ERR Can't load missing.png for palette generation: failed to open file for reading"},
    };
    for (const auto& c : cases) {
        test::LogCapture cap;
        EXPECT_EQ(palette(c.name), 0);
        EXPECT_TRUE(cap.has(c.message)) << cap.text();
        EXPECT_EQ(__pltlen, 17);
        EXPECT_EQ(__plt[16], 0xFF444444u);
    }
    test::LogCapture cap;
    EXPECT_EQ(palette(std::vector<uint32_t>{}), 0);
    EXPECT_EQ(palette(nullptr, 0), 0);
    EXPECT_TRUE(cap.has("ERR Cannot use an empty palette."));
    EXPECT_EQ(__pltlen, 17);
}

TEST_F(Gfx, LongListsKeepTheirFirst256ColoursAndIgnoreAlpha) {
    std::vector<uint32_t> colours;
    // The 0x12 in the top byte must be replaced by 0xFF. The last colour kept is number 255, with
    // the value 255 * 3 = 765 = 0x0002FD.
    for (uint32_t i = 0; i < 300; i++) colours.push_back(0x12000000u | i * 3);
    EXPECT_EQ(palette(colours), 256);
    EXPECT_EQ(__plt[0], 0xFF000000u);
    EXPECT_EQ(__plt[255], 0xFF000000u | 765);
}

TEST_F(Gfx, PngPaletteTakesColoursInOrderOfFirstAppearance) {
    // The second red pixel adds no entry, so four pixels give three colours and index 3 wraps
    // round to red.
    write_png("pal.png", 2, 2, {0xFF0000, 0x0000FF, 0xFF0000, 0x00FF00});
    EXPECT_EQ(palette("pal.png"), 3);
    EXPECT_EQ(__plt[0], 0xFFFF0000u);
    EXPECT_EQ(__plt[1], 0xFF0000FFu);
    EXPECT_EQ(__plt[2], 0xFF00FF00u);
    EXPECT_EQ(__plt[3], 0xFFFF0000u);

    // At most 256 colours are taken.
    std::vector<uint32_t> many;
    // The 400 pixels all differ, with values 0 to 399. The first 256 are taken, so the last entry
    // is 0x0000FF.
    for (uint32_t i = 0; i < 400; i++) many.push_back(i);
    write_png("many.png", 20, 20, many);
    EXPECT_EQ(palette("many.png"), 256);
    EXPECT_EQ(__plt[255], 0xFF0000FFu);
}

TEST_F(Gfx, HsvFollowsItsArithmetic) {
    // Hue, saturation and value each span a whole byte. Hue 85, a third of the way round, keeps a
    // red of 1 beside full green, so the expected values pin down the rounding as well as the
    // formula.
    struct { uint8_t h, s, v; uint32_t want; } cases[] = {
        {0, 255, 255, 0xFFFF0000}, {0, 0, 255, 0xFFFFFFFF}, {0, 0, 128, 0xFF808080},
        {85, 255, 255, 0xFF01FF00}, {0, 0, 0, 0xFF000000},
    };
    for (const auto& c : cases) EXPECT_EQ(hsv(c.h, c.s, c.v), c.want) << int(c.h) << " " << int(c.s) << " " << int(c.v);
    EXPECT_EQ(rgb(1, 2, 3), 0xFF010203u);
}

TEST_F(Gfx, ColoursAndSwaps) {
    // One argument packs both colours: the low byte becomes __color_a and the next byte __color_b.
    color(0x0201);
    EXPECT_EQ(__color_a, 1);
    EXPECT_EQ(__color_b, 2);
    color(7, 9);
    EXPECT_EQ(__color_a, 7);
    EXPECT_EQ(__color_b, 9);

    // Swaps go to the draw table __pltswp_dw unless the last argument is true, which selects the
    // presentation table __pltswp_fp. The checks on 3 and 4 show that neither call touches the
    // other table.
    pal(3, 7);
    pal(4, 8, true);
    pal({{5, 6}, {250, 1}}, true);
    EXPECT_EQ(__pltswp_dw[3], 7);
    EXPECT_EQ(__pltswp_fp[3], 3);
    EXPECT_EQ(__pltswp_fp[4], 8);
    EXPECT_EQ(__pltswp_dw[4], 4);
    EXPECT_EQ(__pltswp_fp[5], 6);
    EXPECT_EQ(__pltswp_fp[250], 1);
    // Set by hand so that pal() has something to undo: besides clearing both swap tables it makes
    // index 0 the one transparent colour again.
    __trnspncy[0] = false;
    __trnspncy[9] = true;
    pal();
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(__pltswp_dw[i], i);
        EXPECT_EQ(__pltswp_fp[i], i);
        EXPECT_EQ(__trnspncy[i], i == 0);
    }
}

// ---- surfaces --------------------------------------------------------------------

TEST_F(Gfx, StartUpState) {
    EXPECT_TRUE(__init);
    EXPECT_EQ(__surfaces.size(), 1u);
    ASSERT_TRUE(__surfaces.count("sheet"));
    EXPECT_EQ(__surfaces["sheet"]->w, 128u);
    EXPECT_EQ(__surfaces["sheet"]->h, 96u);
    EXPECT_EQ(__target, __screen);
    EXPECT_EQ(__screen->name, "__ember___screen");
    EXPECT_EQ(__screen->addr, 0x4800);
    EXPECT_EQ(__spritesheet, nullptr);

    // The sheet sits right after the built-in fonts (if any), the screen at 0x4800.
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    ASSERT_GE(names.size(), 2u);
    // The last two blocks are the sheet and the screen; whatever stands before them is fonts. The
    // ASSERT_GE above keeps this subtraction from wrapping.
    size_t sheet = names.size() - 2;
    EXPECT_EQ(names[sheet], "sheet");
    EXPECT_EQ(sizes[sheet], 12288);
    // Without fonts the sheet starts at 0, otherwise right where the block before it ends.
    EXPECT_EQ(addrs[sheet], sheet == 0 ? 0 : addrs[sheet - 1] + sizes[sheet - 1]);
    EXPECT_EQ(names.back(), "__ember___screen");
    EXPECT_EQ(addrs.back(), 18432);
    EXPECT_EQ(sizes.back(), 16384);
    int size = 0, used = 0, free = 0;
    EXPECT_EQ(memory::chkinfo(&size, &used, &free), "_ember_");
    EXPECT_EQ(size, 163840);
    // 34816 is 18432 + 16384, the end of the screen. The free gap between the sheet and the screen
    // therefore counts as used, and this is not the sum of the block sizes.
    EXPECT_EQ(used, 34816);
}

TEST_F(Gfx, SheetUsesOnlySixteenColours) {
    target("sheet");
    // The h form spends one hex digit on each pixel and is chosen only if no value exceeds 15. The
    // length is thus 5 characters of "h128:" plus 128 * 96 digits.
    EXPECT_EQ(expsrf().substr(0, 5), "h128:");
    EXPECT_EQ(expsrf().size(), 5u + 128 * 96);
}

TEST_F(Gfx, AutomaticNamesAreReused) {
    test::LogCapture cap;
    // Without a name argument newsrf picks the name itself and returns it. Once "1" is deleted it
    // is preferred to "3".
    EXPECT_EQ(newsrf(8, 8, -1), "1");
    EXPECT_EQ(newsrf(8, 8, -1), "2");
    EXPECT_TRUE(cap.has("  . Created the 8 x 8 surface '1'."));
    delsrf("1");
    EXPECT_TRUE(cap.has("  . Deleted surface '1'."));
    EXPECT_EQ(newsrf(8, 8, -1), "1");
}

// After any mix of unnamed and named creations, deletions and a deleted
// chunk, the automatic name is the smallest number no surface is called by.
TEST_F(Gfx, AutomaticNameIsAlwaysTheSmallestFreeNumber) {
    // The reference answer, found by counting up from 1 each time and asking the surface table
    // itself, so it shares no bookkeeping with _newsrfname().
    auto smallest_free = [] {
        for (unsigned n = 1;; n++)
            if (!__surfaces.count(std::to_string(n))) return std::to_string(n);
    };
    // newchk makes the new chunk current, hence the switch back. Its 16 bytes are ample for the
    // two 1 x 1 surfaces a step puts there.
    ASSERT_TRUE(memory::newchk(16, "names"));
    memory::chunk("_ember_");
    std::vector<std::string> made;
    // A fixed seed gives the same 600 steps on each run, so the step number printed on failure is
    // enough to reproduce it.
    uint32_t seed = 777;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so they are shifted
        // out before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 600; step++) {
        ASSERT_EQ(_newsrfname(), smallest_free()) << step;
        // Of eight values, 0 to 2 create an unnamed surface, 3 and 4 a named one, 5 and 6 delete
        // one, and 7 deletes a whole chunk. A deletion drawn while made is empty does nothing.
        const unsigned op = rnd(8);
        if (op < 3) {
            made.push_back(newsrf(1, 1, -1));
        } else if (op < 5) {
            // Taken numbers, numbers ahead, and texts that only look like numbers.
            const char* forms[] = {"%u", "%u", "0%u", "%u ", "+%u"};
            char name[16];
            std::snprintf(name, sizeof name, forms[rnd(5)], 1 + rnd(40));
            // newsrf refuses a name in use, so such a draw is skipped.
            if (!__surfaces.count(name)) made.push_back(newsrf(1, 1, name, -1));
        } else if (op < 7 && !made.empty()) {
            const size_t k = rnd((unsigned)made.size());
            // made can hold names that are already gone, because deleting the chunk does not prune
            // it, and a name may be listed twice after being reused. Hence the check before the
            // deletion.
            if (__surfaces.count(made[k])) delsrf(made[k]);
            made.erase(made.begin() + (long)k);
        } else if (op == 7) {
            // The surfaces made in a chunk go with it.
            memory::chunk("names");
            made.push_back(newsrf(1, 1, -1));
            // The number drawn may be taken. newsrf then returns an empty string, which is
            // harmless in made because no surface can have that name.
            made.push_back(newsrf(1, 1, std::to_string(1 + rnd(20)), -1));
            memory::chunk("_ember_");
            // Several names may become free at once here without any delsrf call, and the next
            // step checks that the automatic name takes account of it.
            memory::delchk("names");
            ASSERT_TRUE(memory::newchk(16, "names"));
            memory::chunk("_ember_");
        }
    }
    // The check is needed for the same stale and repeated names as in the loop.
    for (const std::string& name : made)
        if (__surfaces.count(name)) delsrf(name);
    memory::delchk("names");
    memory::chunk("_ember_");
    EXPECT_EQ(_newsrfname(), "1");
}

// An address of -1 asks for the first gap that is large enough. The gap before the screen is at
// most 18432 - 12288 = 6144 bytes: 16 x 16 needs 256 and fits, 100 x 100 needs 10000 and goes
// after the screen.
TEST_F(Gfx, FirstFitSurfacesFillTheGapBeforeTheScreen) {
    EXPECT_EQ(newsrf(16, 16, "a", -1), "a");
    EXPECT_EQ(__surfaces["a"]->addr, __surfaces["sheet"]->addr + 12288);
    EXPECT_EQ(__surfaces["a"]->chunk, "_ember_");
    EXPECT_EQ(newsrf(100, 100, "b", -1), "b");
    EXPECT_EQ(__surfaces["b"]->addr, 18432 + 16384);  // too big for the gap
}

TEST_F(Gfx, CreationFailures) {
    // In 32 bits 65536 * 65537 would wrap to 65536, which the chunk could hold, and 65536 * 65536
    // to 0. In the last case the area fits 32 bits, but adding the address 16 would wrap to 15.
    struct { std::function<std::string()> make; std::string message; } cases[] = {
        {[] { return newsrf(8, 8, "sheet", -1); }, "ERR Could not create surface 'sheet': name is already taken."},
        {[] { return newsrf("h1:0", "sheet", -1); }, "ERR Could not create surface 'sheet': name is already taken."},
        {[] { return newsrf(8, 8, "", -1); }, "ERR Cannot create a surface with an empty name."},
        // w x h must not wrap into a small request.
        {[] { return newsrf(65536, 65537, "a", -1); }, "ERR Could not create surface 'a': memory req failed."},
        {[] { return newsrf(100000, 100000, "a", -1); }, "ERR Could not create surface 'a': memory req failed."},
        {[] { return newsrf(65536, 65536, "a", 10); }, "ERR Could not create surface 'a': memory req failed."},
        {[] { return newsrf(0xFFFFFFFFu, 1, "a", 16); }, "ERR Could not create surface 'a': memory req failed."},
    };
    for (auto& c : cases) {
        test::LogCapture cap;
        int size = 0, used = 0;
        // Taken before the call to show that a refused surface neither grows the chunk nor leaves
        // memory reserved.
        memory::chkinfo(&size, &used, nullptr);
        EXPECT_EQ(c.make(), "");
        EXPECT_TRUE(cap.has(c.message)) << c.message << "\n" << cap.text();
        int size2 = 0, used2 = 0;
        memory::chkinfo(&size2, &used2, nullptr);
        EXPECT_EQ(size2, size);
        EXPECT_EQ(used2, used);
        EXPECT_EQ(__surfaces.count("a"), 0u);
    }
}

TEST_F(Gfx, DataStrings) {
    // The number before the colon is the width; a leading h means one hex digit per pixel,
    // otherwise two. The height is the count of whole rows: "h4:012345" has 6 digits, so 6 / 4 = 1
    // row, and "2:fF10a0" has 3 bytes, so 3 / 2 = 1 row. Digits of either case are read.
    struct { std::string data; unsigned w, h; std::vector<uint8_t> first; } cases[] = {
        {"h4:0123456789ABCDEF", 4, 4, {0, 1, 2, 3, 4}},
        {"4:0001020304050607", 4, 2, {0, 1, 2, 3, 4}},
        {"h4:012345", 4, 1, {0, 1, 2, 3}},  // the last two digits are ignored
        {"2:fF10a0", 2, 1, {0xFF, 0x10}},
        {"h2:abcd", 2, 2, {10, 11, 12, 13}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.data);
        ASSERT_EQ(newsrf(c.data, "a", -1), "a");
        surface_t* s = __surfaces["a"];
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        for (size_t i = 0; i < c.first.size(); i++) EXPECT_EQ((*s->ptr)[i], c.first[i]) << i;
        delsrf("a");
    }
    ASSERT_EQ(newsrf("h4:0123456789ABCDEF", "a", -1), "a");
    EXPECT_EQ(px(__surfaces["a"], 3, 3), 15);
}

TEST_F(Gfx, MisformattedDataStringsMakeNoSurface) {
    // In turn: no colon, no width, nothing before the colon, a width of zero in both forms, an
    // unknown prefix, a sign, and a width too large for 32 bits.
    for (std::string data : {"1234", "h:12", ":1234", "0:0000", "h0:12", "x4:00", "-4:0000", "h99999999999:0"}) {
        test::LogCapture cap;
        EXPECT_EQ(newsrf(data, "a", -1), "") << data;
        EXPECT_TRUE(cap.has("ERR Couldn't make surface 'a': data string is misformatted.")) << data << cap.text();
        EXPECT_EQ(__surfaces.count("a"), 0u);
    }
}

TEST_F(Gfx, ExportRoundTrips) {
    // Each string is already in the form expsrf chooses, with upper-case digits and the h form
    // wherever all values are below 16; otherwise the text would not come back unchanged.
    for (std::string data : {"h4:0123456789ABCDEF", "2:01020310", "h2:1234", "3:FF00FF00FF00"}) {
        ASSERT_EQ(newsrf(data, "a", -1), "a");
        target("a");
        EXPECT_EQ(expsrf(), data);
        target();
        delsrf("a");
    }
    // Any value above 15 selects the byte form.
    ASSERT_EQ(newsrf("h2:1234", "a", -1), "a");
    (*__surfaces["a"]->ptr)[3] = 16;
    target("a");
    EXPECT_EQ(expsrf(), "2:01020310");
}

TEST_F(Gfx, PngSurfacesSnapToTheNearestColour) {
    // Indices 1 and 3 are the same red, so the expected 1 shows which of two equal entries is
    // taken. The last three pixels of the image match no entry: 0xF01010 is nearest to red,
    // 0x101010 to black and 0x0000F0 to blue.
    palette(std::vector<uint32_t>{0x000000, 0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF});
    write_png("img.png", 3, 2, {0xFF0000, 0x0000FF, 0x00FF00, 0xF01010, 0x101010, 0x0000F0});
    test::LogCapture cap;
    ASSERT_EQ(newsrf("img.png", "png", -1), "png");
    EXPECT_TRUE(cap.has("  . Correctly loaded 'img.png' into 'png' surface.")) << cap.text();
    surface_t* s = __surfaces["png"];
    ASSERT_EQ(s->w, 3u);
    ASSERT_EQ(s->h, 2u);
    std::vector<uint8_t> want = {1, 4, 2, 1, 0, 4};  // lower index of two equal colours
    for (int i = 0; i < 6; i++) EXPECT_EQ((*s->ptr)[i], want[i]) << i;

    test::LogCapture cap2;
    EXPECT_EQ(newsrf("nothere.png", "png2", -1), "");
    EXPECT_TRUE(cap2.has("ERR Can't load nothere.png: failed to open file for reading")) << cap2.text();
}

// The colour chosen for each PNG pixel is the one a search over the whole
// palette finds: least squared distance, lowest index on a tie. Palettes with
// repeated colours, one colour, and all 256; pixels on palette colours, just
// beside them, halfway between two (ties), and anywhere.
TEST_F(Gfx, PngColoursAreThoseOfAFullPaletteSearch) {
    uint32_t seed = 4242;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<std::vector<uint32_t>> palettes = {{0x808080}, {0x000000, 0x000000, 0xFFFFFF}, default_colours};
    std::vector<uint32_t> full(256);
    for (uint32_t& c : full) c = rnd() & 0xFFFFFF;
    full[200] = full[7];  // a repeated colour: index 7 wins
    palettes.push_back(full);
    std::vector<uint32_t> grey;  // many ties between neighbours
    // Sixty-four greys, 4 apart. The value 2 lies as far from 0 as from 4, with a squared distance
    // of 3 * 2 * 2 = 12 either way, and must get the lower index.
    for (uint32_t i = 0; i < 256; i += 4) grey.push_back(i * 0x010101);
    palettes.push_back(grey);

    for (const auto& colours : palettes) {
        SCOPED_TRACE(colours.size());
        // Must come before newsrf, which matches the pixels against the palette in force when it
        // loads the file.
        palette(colours);
        const unsigned w = 256, h = 64;
        std::vector<uint32_t> image;
        for (unsigned i = 0; i < w * h; i++) {
            const uint32_t a = colours[rnd() % colours.size()], b = colours[rnd() % colours.size()];
            switch (i % 4) {
            case 0: image.push_back(a); break;
            // Shifts bind tighter than ^, so this flips a value of 0 to 2 into one of the three
            // channels, moving it by at most 2.
            case 1: image.push_back((a ^ (rnd() % 3) << 8 * (rnd() % 3)) & 0xFFFFFF); break;
            // Clearing the lowest bit of each channel before the shift keeps it from sliding into
            // the channel below. Greys 0 and 4 give 0 + 2 = 2, an exact tie.
            case 2: image.push_back(((a & 0xFEFEFE) >> 1) + ((b & 0xFEFEFE) >> 1)); break;
            default: image.push_back(rnd() & 0xFFFFFF); break;
            }
        }
        write_png("near.png", w, h, image);
        ASSERT_EQ(newsrf("near.png", "png", -1), "png");
        const uint8_t* got = *__surfaces["png"]->ptr;
        for (unsigned i = 0; i < w * h; i++) {
            // -1 means that no entry has been looked at yet; real distances run from 0 to 3 * 255
            // * 255 = 195075.
            long best_d = -1;
            unsigned best = 0;
            for (unsigned k = 0; k < colours.size(); k++) {
                const long dr = (long)(image[i] >> 16) - (long)(colours[k] >> 16 & 0xFF);
                const long dg = (long)(image[i] >> 8 & 0xFF) - (long)(colours[k] >> 8 & 0xFF);
                const long db = (long)(image[i] & 0xFF) - (long)(colours[k] & 0xFF);
                const long d = dr * dr + dg * dg + db * db;
                // The strict comparison keeps the earlier index when distances are equal.
                if (best_d < 0 || d < best_d) best = k, best_d = d;
            }
            ASSERT_EQ(got[i], best) << "pixel " << i << " colour " << std::hex << image[i];
        }
        delsrf("png");
    }
    std::remove("near.png");
}

TEST_F(Gfx, PngSuiteLoadsAndBrokenFilesAreRefusedSafely) {
    palette("pico8");
    const std::string root = EMBER_TESTDATA "/png/";
    // Without this a missing or empty directory would let the loops below pass without testing
    // anything.
    for (const char* dir : {"suite", "crashers", "badpal"})
        ASSERT_FALSE(png_files(root + dir).empty()) << "no PNG files in " << root + dir;
    for (const auto& file : png_files(root + "suite")) {
        test::LogCapture cap;
        EXPECT_GT(palette(file), 0) << file;
        EXPECT_EQ(newsrf(file, "png", -1), "png") << file << cap.text();
        delsrf("png");
    }
    for (const char* dir : {"crashers", "badpal"})
        for (const auto& file : png_files(root + dir)) {
            // Sets a known length of 16, so that the next check can tell an untouched palette from
            // a changed one.
            palette("pico8");
            uint16_t n = palette(file);
            // A damaged file may be refused or may still decode. A refusal must leave the 16
            // colours, and a success must set exactly the length it returned.
            EXPECT_TRUE(n == 0 ? __pltlen == 16 : __pltlen == n) << file;
            std::string name = newsrf(file, "png", -1);
            if (!name.empty()) delsrf("png");
        }
}

TEST_F(Gfx, DeletionFailuresAndSpritesheet) {
    test::LogCapture cap;
    delsrf("nosuch");
    EXPECT_TRUE(cap.has("ERR Could not delete inexistant surface 'nosuch'."));

    newsrf(4, 4, "a", -1);
    _protect_srf("a", true);
    delsrf("a");
    EXPECT_TRUE(cap.has("ERR Cannot delete protected surface 'a'."));
    EXPECT_EQ(__surfaces.count("a"), 1u);
    // Protection has to be lifted again, or neither the deletion below nor the one in TearDown
    // could remove the surface.
    _protect_srf("a", false);

    __spritesheet = __surfaces["a"];
    delsrf("a");
    EXPECT_TRUE(cap.has(" !! Deleting spritesheet surface."));
    EXPECT_EQ(__spritesheet, nullptr);
    EXPECT_EQ(__surfaces.count("a"), 0u);
}

TEST_F(Gfx, SurfacesInOtherChunksAreDeletedFromAnywhere) {
    // The new chunk becomes the current one, so the surface made next lands in it.
    ASSERT_TRUE(memory::newchk(64, "other"));
    ASSERT_EQ(newsrf(4, 4, "a", -1), "a");
    EXPECT_EQ(__surfaces["a"]->chunk, "other");
    memory::chunk("_ember_");
    delsrf("a");
    // With null arguments chkinfo just names the current chunk. Deleting a surface that lives
    // elsewhere must not leave that other chunk selected.
    EXPECT_EQ(memory::chkinfo(nullptr, nullptr, nullptr), "_ember_");
    memory::chunk("other");
    // Starts at -1 so that the 0 checked below must have been written by chkinfo.
    int used = -1;
    memory::chkinfo(nullptr, &used, nullptr);
    EXPECT_EQ(used, 0);
    memory::delchk("other");
}

TEST_F(Gfx, DeletedTargetsAndChunksLeaveTheScreenAsTarget) {
    newsrf(8, 8, "a", -1);
    target("a");
    delsrf("a");
    EXPECT_EQ(__target, __screen);

    // A deleted chunk takes its surfaces along.
    ASSERT_TRUE(memory::newchk(64, "other"));
    ASSERT_EQ(newsrf(4, 4, "b", -1), "b");
    target("b");
    // Both the target and the sprite sheet now point into the chunk about to be deleted. Unless
    // delchk reset them, they would be left pointing at a surface that is gone.
    __spritesheet = __surfaces["b"];
    memory::delchk("other");
    EXPECT_EQ(__surfaces.count("b"), 0u);
    EXPECT_EQ(__target, __screen);
    EXPECT_EQ(__spritesheet, nullptr);
    EXPECT_EQ(newsrf(4, 4, "b", -1), "b");  // the name is free again
}

TEST_F(Gfx, TargetingUnknownSurfacesKeepsTheTarget) {
    newsrf(8, 8, "a", -1);
    target("a");
    test::LogCapture cap;
    target("nosuch");
    EXPECT_TRUE(cap.has("ERR Cannot target inexistant surface 'nosuch'."));
    EXPECT_EQ(__target, __surfaces["a"]);
    std::string chunk;
    unsigned addr = 0, size = 0, w = 0, h = 0;
    EXPECT_EQ(srfinfo(&chunk, &addr, &size), "a");
    EXPECT_EQ(chunk, "_ember_");
    EXPECT_EQ(addr, (unsigned)__surfaces["a"]->addr);
    EXPECT_EQ(size, 64u);
    srfsize(&w, &h);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 8u);
    EXPECT_EQ(srfinfo(nullptr, nullptr, nullptr), "a");
}

TEST_F(Gfx, CameraAddsUp) {
    camera(3, -4);
    // tcamera moves the camera relative to where it is, while camera sets it: 3 + 2 = 5 and -4 + 2
    // = -2.
    tcamera(2, 2);
    EXPECT_EQ(__cam_x, 5);
    EXPECT_EQ(__cam_y, -2);
    camera(INT_MAX, 0);
    tcamera(1, 0);  // wraps instead of overflowing
    EXPECT_EQ(__cam_x, INT_MIN);
    camera();
    EXPECT_EQ(__cam_x, 0);
    EXPECT_EQ(__cam_y, 0);
}

TEST_F(Gfx, ClipRectangles) {
    // The clip is kept as inclusive corners, the far one being start + size - 1: -5 + 20 - 1 = 14,
    // while 120 + 50 - 1 = 169 is cut to 127. A far corner before the near one means empty. In 32
    // bits INT_MAX + INT_MAX - 1 would wrap to -3 instead of being cut to 127.
    struct { int x, y, w, h; int xa, ya, xb, yb; } cases[] = {
        {-5, -5, 20, 20, 0, 0, 14, 14},
        {120, 0, 50, 10, 120, 0, 127, 9},
        {10, 10, -5, 5, 10, 10, 4, 14},  // empty: nothing is drawn
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 127, 127},
        {INT_MIN, 0, INT_MIN, 1, 0, 0, -1, 0},
    };
    for (const auto& c : cases) {
        clip(c.x, c.y, c.w, c.h);
        EXPECT_EQ(__clip_xa, c.xa);
        EXPECT_EQ(__clip_ya, c.ya);
        EXPECT_EQ(__clip_xb, c.xb);
        EXPECT_EQ(__clip_yb, c.yb);
    }
    clip();
    EXPECT_EQ(__clip_xb, 127);
    EXPECT_EQ(__clip_yb, 127);
}

TEST_F(Gfx, ClipNeverReachesPastASmallerTarget) {
    newsrf(16, 8, "a", -1);
    // The far corner asked for is 4 + 100 - 1 = 103 by 2 + 100 - 1 = 101. The 16 x 8 target
    // narrows it to 15 by 7, but the request is remembered and applied afresh at each change of
    // target.
    clip(4, 2, 100, 100);
    target("a");
    EXPECT_EQ(__clip_xa, 4);
    EXPECT_EQ(__clip_ya, 2);
    EXPECT_EQ(__clip_xb, 15);
    EXPECT_EQ(__clip_yb, 7);
    target();  // the rectangle as set comes back
    EXPECT_EQ(__clip_xb, 103);
    EXPECT_EQ(__clip_yb, 101);
}

TEST_F(Gfx, ClsFillsTheWholeTarget) {
    newsrf("h2:1234", "a", -1);
    target("a");
    // A one-pixel clip, a moved camera and a draw swap from 7 to 3 are all set; the h2:7777 below
    // shows that cls obeys none of them.
    clip(0, 0, 1, 1);
    camera(5, 5);
    pal(7, 3);
    cls(7);
    EXPECT_EQ(expsrf(), "h2:7777");
    cls();
    EXPECT_EQ(expsrf(), "h2:0000");
}

// Decodes a PNG written by srfshot; checks its colour type and palette.
std::vector<uint32_t> read_shot(const std::string& path, unsigned& w, unsigned& h, size_t plte) {
    std::vector<unsigned char> png, rgba;
    EXPECT_EQ(lodepng::load_file(png, path), 0u);
    // A default State converts the decoded pixels to 8-bit RGBA, while its info_png still
    // describes the file as stored. That is why the colour type and palette can be checked beside
    // the pixels.
    lodepng::State state;
    EXPECT_EQ(lodepng::decode(rgba, w, h, state, png), 0u);
    EXPECT_EQ(state.info_png.color.colortype, LCT_PALETTE);
    EXPECT_EQ(state.info_png.color.bitdepth, 8u);
    EXPECT_EQ(state.info_png.color.palettesize, plte);
    std::vector<uint32_t> out;
    // Stops before an incomplete pixel and does nothing when decoding failed. Failures are only
    // recorded here, since ASSERT cannot be used in a function that returns a value.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        EXPECT_EQ(rgba[i + 3], 255);
        out.push_back((uint32_t)rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
    }
    return out;
}

TEST_F(Gfx, SrfshotWritesAPalettePngThroughThePresentationSwap) {
    // The four pixels hold 0, 1, 2 and 3. Pixel 1 is shown as 20 mod 17 = 3, the same 0x29ADFF as
    // pixel 3. Pixel 2 stays 0x065AB5, as its swap is for drawing only.
    newsrf("h2:0123", "a", -1);
    target("a");
    pal(1, 20, true);  // 20 mod 17 = 3
    pal(2, 5);         // draw swap: not applied to shots
    test::LogCapture cap;
    std::remove("shot.png");
    // A scale of 0 writes no file. The old one is removed first so that its absence proves
    // something.
    srfshot(0, "shot");
    EXPECT_NE(access("shot.png", F_OK), 0);
    srfshot(2, "shot");
    EXPECT_TRUE(cap.has("  . Saved srfshot at shot.png")) << cap.text();
    unsigned w = 0, h = 0;
    auto rgb = read_shot("shot.png", w, h, 17);
    ASSERT_EQ(w, 4u);
    ASSERT_EQ(h, 4u);
    // Scale 2 turns each of the 2 x 2 pixels into a 2 x 2 block, so every row of blocks appears
    // twice.
    std::vector<uint32_t> want = {0x000000, 0x000000, 0x29ADFF, 0x29ADFF, 0x000000, 0x000000, 0x29ADFF, 0x29ADFF,
                                  0x065AB5, 0x065AB5, 0x29ADFF, 0x29ADFF, 0x065AB5, 0x065AB5, 0x29ADFF, 0x29ADFF};
    EXPECT_EQ(rgb, want);

    target();
    srfshot(2, "screen");
    read_shot("screen.png", w, h, 17);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 256u);
}

TEST_F(Gfx, SrfshotRefusesImagesTooLargeToHoldOrEmpty) {
    test::LogCapture cap;
    std::remove("huge.png");
    // The first scale would make the 128-pixel screen 2^35 pixels wide; the second is the largest
    // a 32-bit scale can hold.
    srfshot(0x10000000, "huge");
    srfshot(0xFFFFFFFF, "huge");
    ASSERT_EQ(newsrf(0, 2, "flat", -1), "flat");
    target("flat");
    srfshot(1, "huge");  // a PNG image cannot be 0 pixels wide
    target();
    // TearDown does not know this name.
    delsrf("flat");
    auto lines = cap.lines();
    int refusals = 0;
    // rfind with position 0 matches only at the start of the line, so this counts the lines that
    // begin with the refusal.
    for (const auto& line : lines) refusals += line.rfind(" !! Couldn't save srfshot: ", 0) == 0;
    EXPECT_EQ(refusals, 3) << cap.text();
    EXPECT_NE(access("huge.png", F_OK), 0);
}

TEST_F(Gfx, ScreenshotShowsTheMainScreenAsPresented) {
    newsrf(8, 8, "a", -1);
    target("a");  // not what the screenshot shows
    cls(9);
    target();
    cls(2);
    (*__screen->ptr)[1] = 16;
    // The screen was filled with 2, which is now shown as 3, 0x29ADFF. The one pixel set to 16 has
    // no swap and keeps 0x444444.
    pal(2, 3, true);
    ASSERT_TRUE(_screenshot("main.png"));
    unsigned w = 0, h = 0;
    auto rgb = read_shot("main.png", w, h, 17);
    ASSERT_EQ(w, 128u);
    ASSERT_EQ(h, 128u);
    EXPECT_EQ(rgb[0], 0x29ADFFu);
    EXPECT_EQ(rgb[1], 0x444444u);
    EXPECT_EQ(rgb[128 * 128 - 1], 0x29ADFFu);
}

TEST_F(Gfx, ShotCutShortKeepsTheOldFileAndSavesNothing) {
    // Files may grow to 4 KiB only, as on a full disk: the log lines fit but
    // no PNG of this noise does, and the earlier picture must survive byte for
    // byte.
    uint32_t seed = 1;
    // Seventeen equally likely values need about 4.1 bits a pixel, so 128 * 128 pixels take
    // roughly 8 KiB even when packed well, twice the limit.
    for (size_t i = 0; i < (size_t)__screen->w * __screen->h; i++) {
        seed = seed * 1103515245u + 12345u;
        (*__screen->ptr)[i] = (uint8_t)((seed >> 16) % 17);
    }
    target();
    struct {
        const char* path;
        std::function<void()> shoot;
        const char* refusal;
        const char* saved;
    } cases[] = {
        {"cut.png", [] { srfshot(1, "cut"); }, " !! Couldn't save srfshot: ", "  . Saved srfshot at cut.png"},
        {"cut.png", [] { _screenshot("cut.png"); }, "ERR Couldn't save screenshot at cut.png: ",
         "  . Saved screenshot at cut.png"},
    };
    for (auto& c : cases) {
        debug::file(c.path, "old picture");
        test::LogCapture cap;
        // The size limit is set in a child process, because lowering the hard limit cannot be
        // undone without privileges and would cut short the files of later tests.
        pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
            struct rlimit rl = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &rl);
            c.shoot();
            // _exit skips exit handlers and does not flush the output buffers copied from the
            // parent, so nothing of the parent's is written twice.
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        // The child must have finished before its log lines and the file are looked at.
        waitpid(pid, nullptr, 0);
        auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 1u) << cap.text();
        EXPECT_EQ(lines[0].rfind(c.refusal, 0), 0u) << lines[0];
        EXPECT_FALSE(cap.has(c.saved));
        EXPECT_TRUE(test::read_file(c.path) == "old picture") << "the old file was overwritten";
    }
    // No temporary file is left beside the target.
    DIR* d = opendir(".");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) EXPECT_NE(std::string(e->d_name).rfind("cut.png.", 0), 0u) << e->d_name;
    closedir(d);
}

TEST_F(Gfx, NamedPipesAreRefusedAtOnce) {
    // A pipe in place of a PNG to read or of a shot to write gives the call's
    // failure line at once; the alarm turns a hang into a failure.
    for (const char* pipe : {"pipe.png", "pipe_shot.png"}) {
        // mkfifo fails if the name exists, for instance after an earlier run that was stopped.
        std::remove(pipe);
        ASSERT_EQ(mkfifo(pipe, 0644), 0);
    }
    struct {
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[] { EXPECT_EQ(palette("pipe.png"), 0); },
         "ERR Can't load pipe.png for palette generation: failed to open file for reading"},
        {[] { EXPECT_EQ(newsrf("pipe.png", "png", -1), ""); },
         "ERR Can't load pipe.png: failed to open file for reading"},
        {[] { srfshot(1, "pipe_shot"); }, " !! Couldn't save srfshot: not a regular file"},
        {[] { EXPECT_FALSE(_screenshot("pipe_shot.png")); },
         "ERR Couldn't save screenshot at pipe_shot.png: not a regular file"},
    };
    for (auto& c : cases) {
        test::LogCapture cap;
        // Opening a pipe normally blocks until someone opens its other end. After 10 seconds the
        // unhandled SIGALRM ends the whole test program; alarm(0) cancels it once the call is
        // back.
        alarm(10);
        c.call();
        alarm(0);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
    }
    struct stat st;
    // The pipe must still be there: a shot that renamed a finished file over it would have
    // replaced it with a regular one.
    ASSERT_EQ(lstat("pipe_shot.png", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const char* pipe : {"pipe.png", "pipe_shot.png"}) std::remove(pipe);
}

// ---- script results beyond the interpreter's longest string ---------------------------

TEST_F(Gfx, ScriptResultsLongerThanTheLongestScriptStringAreRefused) {
#ifdef EMBER_ASAN
    GTEST_SKIP() << "needs several GiB of memory";
#endif
    // 2100 MiB: longer than any script string, and than the engine reads.
    {
        FILE* f = std::fopen("big.txt", "wb");
        ASSERT_NE(f, nullptr);
        // Extends the empty file without writing data, so it takes little disk space where sparse
        // files are supported. The long suffix matters: 2100 << 20 = 2202009600 does not fit an
        // int.
        ASSERT_EQ(ftruncate(fileno(f), 2100l << 20), 0);
        ASSERT_EQ(std::fclose(f), 0);
    }
    lua::init_lua(true);
    // Two hex digits per byte make 2200000000 characters of 1100000000 bytes, past the 2147483647
    // a signed 32-bit length can hold. 46341 squared is 2147488281, just over it, while 46340
    // squared would still fit. A refused call must give r an empty string, not nil.
    struct {
        const char* setup;               // run before the log is captured
        const char* call;                // sets r
        std::vector<std::string> lines;  // logged by the call
        size_t length;                   // of r
    } cases[] = {
        {"newchk(1100000000, 'big')", "r = read(0, 1100000000)",
         {"ERR read: a result of 2200000000 bytes is longer than the longest script string."}, 0},
        // One character per byte fits.
        {"newchk(1100000000, 'big')", "r = read(0, 1100000000, true)", {}, 1100000000},
        // A file that long is not even read.
        {"", "r = file('big.txt')",
         {"ERR Could not read file 'big.txt': it is larger than 1 GiB, the most the engine reads."}, 0},
        // 46341 x 46341 pixels: more than one character each would hold.
        {"newchk(2147488281, 'big') target(newsrf(46341, 46341, 'huge', 0))", "r = expsrf()",
         {"ERR expsrf: a result of 2147488281 bytes is longer than the longest script string."}, 0},
    };
    for (auto& c : cases) {
        lua::do_lua(c.setup);
        test::LogCapture cap;
        lua::do_lua(c.call);
        EXPECT_EQ(cap.lines(), c.lines) << c.call;
        lua_getglobal(lua::__l, "r");
        EXPECT_EQ(lua_type(lua::__l, -1), LUA_TSTRING) << c.call;
        EXPECT_EQ(lua_objlen(lua::__l, -1), c.length) << c.call;
        lua_pop(lua::__l, 1);
        // Drops the last reference to a result of up to 1.1 GB, so that the collection at the end
        // of the loop can free it before the next case.
        lua::do_lua("r = nil");
        target();
        if (__surfaces.count("huge")) delsrf("huge");
        memory::chunk("_ember_");
        // Only cases with a setup made the chunk. It is deleted after switching back to the
        // engine's own, which frees its gigabytes for the next case.
        if (*c.setup) memory::delchk("big");
        lua_gc(lua::__l, LUA_GCCOLLECT, 0);
    }
    lua::shutdown_lua();
    std::remove("big.txt");
}

} // namespace
