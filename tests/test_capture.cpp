// Capture: GIF recordings decode to the frames the engine's own screenshot
// shows, with delays that add up to the time shown; the last-seconds buffer
// keeps only the newest frames; files are complete or absent.
#include "host/capture.h"
#include "ember/core.h"
#include "ember/drawing.h"
#include "ember/gfx.h"
#include "ember/lua.h"
#include "ember/time.h"
#include "ember/window.h"
#include "host/host.h"
#include "support.h"
#include "ember/gfx_internal.h"

#include <SDL.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <lua.hpp>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace ember;
namespace fs = std::filesystem;

namespace {

// ---- a clock the tests move -------------------------------------------------------------

uint32_t __now = 1000;
uint32_t fake_ticks() { return __now; }
void fake_delay(uint32_t ms) { __now += ms; }

// ---- decoding ---------------------------------------------------------------------------

using rgb_t = std::vector<uint32_t>;  // 0xRRGGBB per pixel

struct gif_t {
    int w = 0, h = 0;
    std::vector<rgb_t> frames;  // each image drawn over the ones before
    std::vector<int> delays;    // hundredths of a second
    bool global_table = false;
    std::vector<bool> local_table;
};

gif_t decode_gif(const std::string& path) {
    gif_t out;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) {
        ADD_FAILURE() << path << ": " << GifErrorString(err);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &err);
        return out;
    }
    out.w = gif->SWidth;
    out.h = gif->SHeight;
    out.global_table = gif->SColorMap != nullptr;
    rgb_t canvas((size_t)out.w * out.h, 0);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& im = gif->SavedImages[i];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        out.local_table.push_back(im.ImageDesc.ColorMap != nullptr);
        for (int y = 0; y < im.ImageDesc.Height; y++)
            for (int x = 0; x < im.ImageDesc.Width; x++) {
                const GifColorType c = map->Colors[im.RasterBits[y * im.ImageDesc.Width + x]];
                canvas[(size_t)(im.ImageDesc.Top + y) * out.w + im.ImageDesc.Left + x] =
                    (uint32_t)c.Red << 16 | c.Green << 8 | c.Blue;
            }
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        out.frames.push_back(canvas);
        out.delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(gif, &err);
    return out;
}

rgb_t decode_png(const std::string& path, unsigned* w = nullptr, unsigned* h = nullptr) {
    std::vector<unsigned char> px;
    unsigned pw = 0, ph = 0;
    EXPECT_EQ(lodepng::decode(px, pw, ph, path, LCT_RGB, 8), 0u) << path;
    rgb_t out((size_t)pw * ph);
    for (size_t i = 0; i < out.size(); i++) out[i] = (uint32_t)px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2];
    if (w) *w = pw;
    if (h) *h = ph;
    return out;
}

// The engine's own screenshot of the main window (scale 1), enlarged.
rgb_t reference(unsigned scale) {
    EXPECT_TRUE(host::screenshot("reference.png"));
    unsigned w = 0, h = 0;
    rgb_t one = decode_png("reference.png", &w, &h);
    rgb_t out((size_t)w * scale * h * scale);
    for (size_t y = 0; y < h * scale; y++)
        for (size_t x = 0; x < w * scale; x++) out[y * w * scale + x] = one[(y / scale) * w + x / scale];
    return out;
}

bool exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// Temporary files left in the working folder or in captures.
std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const char* dir : {".", "captures"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().filename().string().find(".tmp~") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
}

// ---- the engine with capture, frame by frame ------------------------------------------------

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        // Files of earlier runs would change the names new captures take.
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename() != "log.txt") fs::remove_all(e.path());
        time::_set_clock({fake_ticks, fake_delay});
        init_ember("EMBER", 128, 128, 4);
        time::fpslimit(0);
        capture::init();
    }
    void TearDown() override {
        capture::shutdown();
        shutdown_ember();
        time::_set_clock(time::_sdl_clock());
    }
    // One frame of the loop that lasted ms: present, pace, input, capture.
    static void step(uint32_t ms) {
        __now += ms;
        ember_step();
        capture::frame();
    }
    static uint8_t* screen() { return *gfx::__windows.at(host::main_window)->screen->ptr; }
};

// Each row: what the frame draws and how long the loop took to reach the next
// one. Rows that change nothing shown merge into the frame before them.
TEST_F(Capture, RecordingShowsWhatTheScreenshotShowsForAsLongAsItWasShown) {
    struct row_t {
        void (*draw)();
        uint32_t ms;
    };
    const row_t rows[] = {
        {[] { gfx::cls(1); }, 20},
        {[] {}, 20},                                     // unchanged: merged
        {[] { gfx::rectfill(10, 20, 30, 40, 8); }, 25},  // a part of the screen
        {[] { gfx::pal(8, 12, true); }, 15},             // presentation swap: new colours, same bytes
        {[] { gfx::palette("pico8"); }, 35},             // another palette
        {[] { gfx::pal(); gfx::palette("sweetie16"); gfx::pset(127, 127, 3); }, 5},
        {[] { gfx::pset(0, 0, 4); }, 33},
    };
    std::vector<rgb_t> shown;  // the distinct pictures, with the time each was shown
    std::vector<uint32_t> shown_ms;
    ASSERT_TRUE(capture::record("rec.gif", 2));
    for (const row_t& r : rows) {
        r.draw();
        step(r.ms);  // the time the frame before this one was shown
        if (!shown_ms.empty()) shown_ms.back() += r.ms;
        rgb_t now = reference(2);
        if (shown.empty() || shown.back() != now) {
            shown.push_back(now);
            shown_ms.push_back(0);
        }
    }
    step(40);
    shown_ms.back() += 40;
    ASSERT_TRUE(capture::stop());
    shown_ms.back() += 40;  // the newest frame stays until the next presentation
    capture::flush();

    // Each frame ends at the total time so far in whole hundredths, so the
    // rounding never adds up; a frame that gets no hundredth is left out.
    std::vector<rgb_t> expected;
    std::vector<int> delays;
    uint32_t total_ms = 0;
    int total_cs = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        total_ms += shown_ms[i];
        const int end = (int)((total_ms + 5) / 10);
        if (end == total_cs) continue;
        expected.push_back(shown[i]);
        delays.push_back(end - total_cs);
        total_cs = end;
    }
    ASSERT_LT(expected.size(), shown.size());  // the 5 ms frame
    gif_t gif = decode_gif("rec.gif");
    ASSERT_EQ(gif.w, 256);
    ASSERT_EQ(gif.h, 256);
    ASSERT_EQ(gif.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) EXPECT_TRUE(gif.frames[i] == expected[i]) << "frame " << i;
    EXPECT_EQ(gif.delays, delays);
    // The colours of the first frame form the global table; frames in other
    // colours carry their own.
    EXPECT_TRUE(gif.global_table);
    EXPECT_FALSE(gif.local_table[0]);
    EXPECT_FALSE(gif.local_table[1]);
    EXPECT_TRUE(gif.local_table[2]);
    EXPECT_TRUE(leftovers().empty());
}

// The game thread encoding in slices, at the least a screen row each frame,
// writes the same bytes as the worker thread: a recording through changed
// parts, new colours and a delay longer than one GIF image holds, and the
// last seconds. The work waits for later frames and shutdown finishes it.
TEST_F(Capture, EncodingInSlicesWritesTheSameBytes) {
    auto restart = [] {
        capture::shutdown();
        shutdown_ember();
        init_ember("EMBER", 128, 128, 4);
        time::fpslimit(0);
        capture::init();
    };
    auto scene = [](const std::string& name) {
        for (int i = 0; i < 128 * 128; i++) screen()[i] = (uint8_t)(i * 2654435761u >> 27);
        step(20);
        ASSERT_TRUE(capture::record(name + ".gif", 2));
        step(30);
        gfx::rectfill(10, 20, 90, 70, 8);
        step(25);
        gfx::palette("pico8");
        step(40);
        gfx::pset(3, 100, 9);
        step(700000);  // more than the 655.35 s one image can show
        gfx::circfill(64, 64, 20, 2);
        step(20);
        ASSERT_TRUE(capture::stop());
        ASSERT_TRUE(capture::save_last_seconds(name + "_last.gif", 3));
    };
    const bool sliced = capture::__sliced;
    const int64_t budget = capture::__slice_us;
    restart();
    scene("worker");
    capture::shutdown();
    capture::__sliced = true;
    capture::__slice_us = 0;
    restart();
    scene("slices");
    step(20);
    EXPECT_FALSE(exists("slices.gif"));
    EXPECT_FALSE(exists("slices_last.gif"));
    capture::shutdown();
    capture::__sliced = sliced;
    capture::__slice_us = budget;
    capture::init();
    for (const char* name : {"", "_last"}) {
        const std::string worker = test::read_file(std::string("worker") + name + ".gif");
        EXPECT_GT(worker.size(), 1000u) << name;
        EXPECT_TRUE(worker == test::read_file(std::string("slices") + name + ".gif")) << name;
    }
    EXPECT_EQ(decode_gif("slices.gif").delays, (std::vector<int>{6, 4, 65535, 4465, 2, 2}));
}

TEST_F(Capture, LastSecondsHoldOnlyTheNewestFrames) {
    // 700 frames of 20 ms, each different: the buffer reaches back 500.
    for (int i = 0; i < 700; i++) {
        screen()[0] = (uint8_t)(i & 0xFF);
        screen()[1] = (uint8_t)(i >> 8);
        step(20);
    }
    ASSERT_TRUE(capture::save_last_seconds("last.gif", 1));
    capture::flush();
    gif_t gif = decode_gif("last.gif");
    ASSERT_EQ(gif.frames.size(), 500u);
    int total = 0;
    for (int d : gif.delays) total += d;
    EXPECT_EQ(total, 1000);
    const uint32_t* plt = gfx::__plt;
    // Frame 200 is the oldest kept, frame 699 the newest.
    EXPECT_EQ(gif.frames.front()[0], plt[200] & 0xFFFFFF);
    EXPECT_EQ(gif.frames.front()[1], plt[0] & 0xFFFFFF);
    EXPECT_EQ(gif.frames.back()[0], plt[699 & 0xFF] & 0xFFFFFF);
    EXPECT_EQ(gif.frames.back()[1], plt[2] & 0xFFFFFF);
}

// Each row: a screen size the recording goes through and the file that holds
// it; every part is named after the first file.
TEST_F(Capture, AResizedScreenEndsTheFileAndGoesOnInANewOne) {
    struct row_t {
        uint32_t w, h;
        const char* file;
    };
    const row_t rows[] = {
        {128, 128, "size.gif"}, {64, 32, "size-2.gif"}, {32, 32, "size-3.gif"},
        {64, 32, "size-4.gif"}, {16, 8, "size-5.gif"},
    };
    gfx::cls(3);
    step(20);
    ASSERT_TRUE(capture::record("size.gif", 1));
    test::LogCapture log;
    for (size_t i = 0; i < std::size(rows); i++) {
        if (i) gfx::scrsize(rows[i].w, rows[i].h);
        gfx::cls((int)i + 3);
        step(20);
        step(20);
    }
    ASSERT_TRUE(capture::stop());
    capture::flush();
    for (size_t i = 0; i < std::size(rows); i++) {
        const row_t& r = rows[i];
        gif_t gif = decode_gif(r.file);
        EXPECT_EQ(gif.w, (int)r.w) << r.file;
        EXPECT_EQ(gif.h, (int)r.h) << r.file;
        ASSERT_FALSE(gif.frames.empty()) << r.file;
        EXPECT_EQ(gif.frames.back()[0], gfx::__plt[i + 3] & 0xFFFFFF) << r.file;
        if (i == 0) continue;
        const std::string line = "  . The screen is now " + std::to_string(r.w) + "x" + std::to_string(r.h) +
                                 " and a GIF keeps one frame size: " + rows[i - 1].file +
                                 " ends, the recording goes on in " + r.file;
        EXPECT_TRUE(log.has(line)) << log.text();
    }
    EXPECT_FALSE(exists("size-6.gif"));
    EXPECT_TRUE(leftovers().empty());
}

// A scale whose frames would pass the pixel limit is lowered to the largest
// that stays within it, with a warning; the file is made at that scale.
TEST_F(Capture, GifScaleStaysWithinThePixelLimit) {
    const uint64_t old = capture::__max_pixels;
    capture::__max_pixels = 300 * 300;  // 128 x 128 fits twice enlarged, not three times
    gfx::cls(6);
    step(20);
    test::LogCapture log;
    ASSERT_TRUE(capture::record("big.gif", 16));
    step(20);
    ASSERT_TRUE(capture::stop());
    ASSERT_TRUE(capture::save_last_seconds("last.gif", 3));
    capture::flush();
    capture::__max_pixels = old;
    for (const char* f : {"big.gif", "last.gif"}) {
        gif_t gif = decode_gif(f);
        EXPECT_EQ(gif.w, 256) << f;
        EXPECT_EQ(gif.h, 256) << f;
    }
    EXPECT_TRUE(log.has(" !! GIF at big.gif is scaled 2 times instead of 16: at 16 a 128x128 screen makes frames "
                        "larger than 90000 pixels."))
        << log.text();
    EXPECT_TRUE(log.has(" !! GIF at last.gif is scaled 2 times instead of 3: at 3 a 128x128 screen makes frames "
                        "larger than 90000 pixels."))
        << log.text();
}

TEST_F(Capture, RecordingGoesOnAcrossTheMainWindowsDeletion) {
    gfx::cls(2);
    step(20);
    ASSERT_TRUE(capture::record("gone.gif", 1));
    step(20);
    gfx::delwin(host::main_window);
    step(20);
    step(20);
    ASSERT_TRUE(capture::stop());
    capture::flush();
    gif_t gif = decode_gif("gone.gif");
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.delays[0], 8);  // shown until the end, with nothing newer to show
    EXPECT_FALSE(capture::screenshot("none.png"));
}

TEST_F(Capture, ScreenshotsAreScaledAndNamedWithoutOverwriting) {
    gfx::cls(9);
    gfx::pal(9, 4, true);
    step(20);
    ASSERT_TRUE(capture::screenshot("", 3));
    ASSERT_TRUE(capture::screenshot());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("captures")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    // Both taken in the same second, or a second apart.
    const std::regex name(R"(test_capture_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-2)?\.png)");
    for (const std::string& n : names) EXPECT_TRUE(std::regex_match(n, name)) << n;
    // Scale 3 as asked, and the window's scale 4 by default.
    std::set<unsigned> sizes;
    for (const std::string& n : names) {
        unsigned w = 0, h = 0;
        rgb_t px = decode_png("captures/" + n, &w, &h);
        EXPECT_EQ(w, h);
        sizes.insert(w);
        EXPECT_EQ(px[0], gfx::__plt[4] & 0xFFFFFF);
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{384, 512}));
}

// Each row: how the target is spoiled, what is saved there, and what must
// not be left behind.
TEST_F(Capture, WriteFailuresLeaveNoFileAndTheGameGoesOn) {
    gfx::cls(1);
    step(20);
    // A file where the folder should be.
    { std::FILE* f = std::fopen("captures", "w"); std::fclose(f); }
    test::LogCapture log;
    EXPECT_FALSE(capture::screenshot());
    EXPECT_FALSE(capture::record());
    EXPECT_FALSE(capture::save_last_seconds());
    EXPECT_FALSE(capture::recording());
    EXPECT_EQ(log.lines().size(), 3u) << log.text();
    fs::remove("captures");

    // A folder under the final name.
    fs::create_directory("adir.png");
    fs::create_directory("adir.gif");
    EXPECT_FALSE(capture::screenshot("adir.png"));
    ASSERT_TRUE(capture::record("adir.gif"));
    step(20);
    ASSERT_TRUE(capture::stop());
    capture::flush();
    EXPECT_TRUE(fs::is_directory("adir.png"));
    EXPECT_TRUE(fs::is_directory("adir.gif"));
    EXPECT_TRUE(leftovers().empty()) << leftovers()[0];
    EXPECT_TRUE(log.has("ERR Couldn't save screenshot at adir.png: not a regular file")) << log.text();
    EXPECT_NE(log.text().find("ERR Couldn't save GIF at adir.gif: "), std::string::npos) << log.text();
}

#ifdef RLIMIT_FSIZE
// A full disk, as a file size limit: writes past it fail with an error.
TEST_F(Capture, AFullDiskLeavesNoPartialFile) {
    for (int i = 0; i < 128 * 128; i++) screen()[i] = (uint8_t)(i * 2654435761u >> 24);
    step(20);
    ASSERT_TRUE(capture::record("full.gif", 2));
    for (int k = 0; k < 5; k++) {
        screen()[k] ^= 0x55;
        step(20);
    }
    test::LogCapture log;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool shot = capture::screenshot("full.png", 4);
    ASSERT_TRUE(capture::stop());
    capture::flush();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(shot);
    for (const char* f : {"full.gif", "full.png"}) EXPECT_FALSE(exists(f)) << f;
    EXPECT_TRUE(leftovers().empty()) << leftovers()[0];
    EXPECT_NE(log.text().find("ERR Couldn't save GIF at full.gif: "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("ERR Couldn't save screenshot at full.png: "), std::string::npos) << log.text();
}
#endif

TEST_F(Capture, TheNoticeShowsOverTheWindowOnly) {
    gfx::cls(7);
    step(20);
    const std::vector<uint8_t> before(screen(), screen() + 128 * 128);
    ASSERT_TRUE(capture::screenshot("notice.png"));
    step(20);
    gfx::window_t* win = gfx::__windows.at(host::main_window);
    // The bottom row of the window: the notice's black bar over colour 7.
    auto bottom_left = [win] {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(win->renderer, &w, &h);
        std::vector<uint32_t> px((size_t)w * h);
        SDL_RenderReadPixels(win->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4);
        return px[(size_t)(h - 1) * w] & 0xFFFFFF;
    };
    EXPECT_EQ(bottom_left(), 0u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen()));
    ASSERT_TRUE(capture::screenshot("after.png"));
    EXPECT_EQ(decode_png("after.png")[128 * 511], gfx::__plt[7] & 0xFFFFFF);
    step(1100);  // a second later the notice is gone
    step(20);
    EXPECT_EQ(bottom_left(), gfx::__plt[7] & 0xFFFFFF);
}

TEST_F(Capture, ScriptGlobals) {
    lua::init_lua(true);
    test::LogCapture log;
    struct row_t {
        const char* code;
        bool result;
    };
    const row_t rows[] = {
        {"return screenshot('s.png', 2)", true},
        {"return screenshot('s0.png', 0)", false},
        {"return recgif()", false},  // nothing to stop
        {"return recgif('r.gif', 1)", true},
        {"return recgif('other.gif')", false},  // one at a time
        {"return recgif()", true},
    };
    for (const row_t& r : rows) {
        lua_State* L = lua::__l;
        ASSERT_EQ(luaL_dostring(L, r.code), 0) << r.code;
        EXPECT_EQ(lua_toboolean(L, -1) != 0, r.result) << r.code;
        lua_settop(L, 0);
        if (std::string(r.code).find("recgif('r.gif'") != std::string::npos) step(20);
    }
    capture::flush();
    unsigned w = 0, h = 0;
    decode_png("s.png", &w, &h);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(decode_gif("r.gif").w, 128);
    EXPECT_FALSE(exists("s0.png"));
    lua::shutdown_lua();
}

} // namespace
