// Window properties: modes, title, always-on-top, transparency, layout, and
// the region left of a window when a colour is keyed out.
#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/window.h"
#include "graphics_env.h"
#include "support.h"

#include <SDL.h>
#include <climits>
#include <gtest/gtest.h>

using namespace ember;
using namespace ember::gfx;

namespace {

const auto* const env = ::testing::AddGlobalTestEnvironment(new test::GraphicsEnv);

// Each test works on a fresh window "w" of its own.
class WinProps : public ::testing::Test {
protected:
    void SetUp() override {
        memory::chunk("_ember_");
        ASSERT_TRUE(newwin("w", 64, 48, 2, "resize", "intscale", -1));
        // newwin selects the window it creates, so __win is "w" at this point.
        win = __win;
    }
    void TearDown() override {
        if (__windows.count("w")) delwin("w");
        window("__ember__");
    }
    // Asks SDL each time instead of caching, since wintop replaces sdl_window and old flags would
    // describe a destroyed window.
    Uint32 flags() const { return SDL_GetWindowFlags(win->sdl_window); }
    window_t* win = nullptr;
};

// SDL's dummy driver changes neither border nor resizability (the X11 test
// sees those); fullscreen it does record.
TEST_F(WinProps, WindowModesSetTheirFlags) {
    // The table returns to "fullscreen" between the other modes, so each of them has to clear the
    // fullscreen bits again rather than start without them.
    const Uint32 kinds = SDL_WINDOW_FULLSCREEN_DESKTOP;
    struct {
        const char* mode;
        int wmode;
        Uint32 flags;
    } cases[] = {
        {"fullscreen", 1, SDL_WINDOW_FULLSCREEN_DESKTOP},
        {"borderless", 2, 0},
        {"fullscreen", 1, SDL_WINDOW_FULLSCREEN_DESKTOP},
        {"fixed", 3, 0},
        {"fullscreen", 1, SDL_WINDOW_FULLSCREEN_DESKTOP},
        {"resize", 0, 0},
    };
    for (const auto& c : cases) {
        winmode(c.mode);
        EXPECT_EQ(win->wmode, c.wmode) << c.mode;
        EXPECT_EQ(winmode(), c.mode);
        EXPECT_EQ(flags() & kinds, c.flags) << c.mode;
    }

    test::LogCapture log;
    // Mode names are case sensitive. The refused call leaves "resize", the last mode of the table,
    // in force.
    winmode("Resize");
    EXPECT_TRUE(log.has("ERR Window mode 'Resize' doesn't exist."));
    EXPECT_EQ(winmode(), "resize");
    EXPECT_EQ(flags() & kinds, 0u);
    // Written straight into the struct, because winmode cannot produce a number outside 0 to 3;
    // the name lookup has to cope with one anyway.
    win->wmode = 7;
    EXPECT_EQ(winmode(), "none");
}

TEST_F(WinProps, TitleStartsAsTestAndChanges) {
    EXPECT_EQ(wintitle(), "test");
    // \xE9 on its own is not valid UTF-8, so this shows that title bytes pass through unconverted.
    // The escape ends before the t, which is not a hex digit.
    wintitle("Ember \xE9t\xE9");
    EXPECT_EQ(wintitle(), "Ember \xE9t\xE9");
    EXPECT_STREQ(SDL_GetWindowTitle(win->sdl_window), "Ember \xE9t\xE9");
    window("__ember__");
    // The title belongs to the window, so selecting another one must not show this text.
    EXPECT_NE(wintitle(), "Ember \xE9t\xE9");
}

TEST_F(WinProps, AlwaysOnTopRecreatesTheWindowAndKeepsTheRest) {
    wintitle("kept");
    winlay(33, 44, 300, 200);
    scrmode("fixed", 2.0f, 3.0f);
    // The pointers are kept to tell what is replaced from what survives: the SDL window must
    // differ afterwards, while the window_t and its screen must be the same objects.
    surface_t* screen = win->screen;
    SDL_Window* before = win->sdl_window;
    const Uint32 old_flags = flags();

    wintop(true);
    EXPECT_TRUE(wintop());
    EXPECT_NE(win->sdl_window, before);
    // The always-on-top bit is masked out on both sides, as it is the one flag that is allowed to
    // change.
    EXPECT_EQ(flags() & ~SDL_WINDOW_ALWAYS_ON_TOP, old_flags & ~SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_EQ(wintitle(), "kept");
    int x, y, w, h;
    winlay(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{33, 44, 300, 200}));
    int tw = 0, th = 0;
    SDL_QueryTexture(win->texture, nullptr, nullptr, &tw, &th);
    // A texture belongs to its renderer and cannot outlive it, so it has to be made anew at the
    // screen's size, 64 x 48.
    EXPECT_EQ(tw, 64);
    EXPECT_EQ(th, 48);
    EXPECT_EQ(SDL_RenderGetWindow(win->renderer), win->sdl_window);
    EXPECT_EQ(win->screen, screen);
    EXPECT_EQ(__windows.at("w"), win);
    // The screen lands as before: the logical size of "intscale" is still set
    // and the scale of "fixed" still applies.
    int lw = 0, lh = 0;
    float sx = 0, sy = 0;
    SDL_RenderGetLogicalSize(win->renderer, &lw, &lh);
    SDL_RenderGetScale(win->renderer, &sx, &sy);
    EXPECT_EQ(lw, 64);
    EXPECT_EQ(lh, 48);
    EXPECT_TRUE(SDL_RenderGetIntegerScale(win->renderer));
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sy, 3.0f);
    EXPECT_EQ(scrmode(&sx, &sy), "fixed");

    // Asking again changes nothing; turning it off re-creates once more.
    SDL_Window* on_top = win->sdl_window;
    wintop(true);
    // An unchanged pointer proves that the window was not needlessly re-created.
    EXPECT_EQ(win->sdl_window, on_top);
    wintop(false);
    EXPECT_FALSE(wintop());
    EXPECT_NE(win->sdl_window, on_top);
    EXPECT_EQ(flags() & ~SDL_WINDOW_ALWAYS_ON_TOP, old_flags & ~SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_EQ(wintitle(), "kept");

    // The re-created window is presented like any other.
    _flip(win);
    window("__ember__");
    EXPECT_FALSE(wintop());
}

TEST_F(WinProps, AlwaysOnTopKeepsEachWindowModesFlags) {
    const Uint32 kinds = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN;
    for (const char* mode : {"resize", "fullscreen", "borderless", "fixed"}) {
        ASSERT_TRUE(newwin("b", 16, 16, 1, mode, "intscale", -1));
        // The flags are read from SDL rather than derived from the mode name, because the dummy
        // driver does not reflect every mode; what matters is that they are equal before and
        // after.
        const Uint32 before = SDL_GetWindowFlags(__win->sdl_window) & kinds;
        wintop(true);
        EXPECT_EQ(SDL_GetWindowFlags(__win->sdl_window) & kinds, before) << mode;
        wintop(false);
        EXPECT_EQ(SDL_GetWindowFlags(__win->sdl_window) & kinds, before) << mode;
        EXPECT_EQ(winmode(), mode);
        delwin("b");
    }
}

TEST_F(WinProps, TransparencyIsStoredAndReportedWhereItCannotBeShown) {
    // The driver's name is part of the expected text, so these tests only pass under SDL's dummy
    // video driver.
    const std::string unsupported = " !! Window transparency is not supported with the 'dummy' video driver.";
    EXPECT_EQ(wintrsp(), -1);
    {
        test::LogCapture log;
        wintrsp(300, false);
        // Colours wrap to a byte: 300 - 256 = 44.
        EXPECT_EQ(wintrsp(), 44);
        EXPECT_EQ(log.lines(), std::vector<std::string>{unsupported});
    }
    {
        test::LogCapture log;
        // Removing a key that was set counts as a change, so the message appears again.
        wintrsp(-1, true);
        EXPECT_EQ(wintrsp(), -1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{unsupported});
    }
    {
        // Nothing to remove and nothing to set: nothing to say.
        test::LogCapture log;
        wintrsp(-7, false);
        // Negative values are stored as given and not wrapped, and any of them means that there is
        // no key.
        EXPECT_EQ(wintrsp(), -7);
        EXPECT_TRUE(log.lines().empty());
    }
    // 255 + 768 = 1023, whose low byte is 255, the highest index.
    wintrsp(255 + 256 * 3, true);
    EXPECT_EQ(wintrsp(), 255);
    wintop(true);
    // The key has to survive the re-creation of the SDL window as well.
    EXPECT_EQ(wintrsp(), 255);
    _flip(win);
    window("__ember__");
    EXPECT_EQ(wintrsp(), -1);
}

TEST_F(WinProps, LayoutMovesAndOnlyPositiveSizesResize) {
    // The rows build on each other: the first size, 128 x 96, is the 64 x 48 screen at 2x, and the
    // last row keeps the 300 x 200 of the row before. One size of 0 or less makes both be ignored,
    // while positions may be negative.
    struct {
        int x, y, w, h;
        std::vector<int> after;
    } cases[] = {
        {10, 20, 0, 0, {10, 20, 128, 96}},
        {11, 21, 0, 100, {11, 21, 128, 96}},
        {12, 22, 100, -1, {12, 22, 128, 96}},
        {13, 23, 300, 200, {13, 23, 300, 200}},
        {-5, -6, 0, 0, {-5, -6, 300, 200}},
    };
    for (const auto& c : cases) {
        winlay(c.x, c.y, c.w, c.h);
        int x = 0, y = 0, w = 0, h = 0;
        winlay(&x, &y, &w, &h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}), c.after);
    }
    winlay(nullptr, nullptr, nullptr, nullptr);
}

// A layout larger than 16384 pixels on a side is refused: the window neither
// moves nor changes size, and in "resize" mode the screen stays.
TEST_F(WinProps, LayoutBeyondTheSizeLimitChangesNothing) {
    scrmode("resize", 2.0f, 2.0f);
    winlay(30, 40, 200, 100);
    struct case_t { int w, h; };
    // Each side is tested on its own, one pixel past the limit, and INT_MAX stands for sizes where
    // further arithmetic in int would overflow.
    for (const case_t& c : {case_t{24000, 24000}, {16385, 100}, {100, 16385}, {INT_MAX, 1}}) {
        test::LogCapture cap;
        winlay(5, 6, c.w, c.h);
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"ERR Cannot lay out 'w' window at " + std::to_string(c.w) +
                                                         " x " + std::to_string(c.h) +
                                                         " pixels: windows are limited to 16384 x 16384."}));
        int x = 0, y = 0, w = 0, h = 0;
        winlay(&x, &y, &w, &h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{30, 40, 200, 100}));
        unsigned int sw = 0, sh = 0;
        scrsize(&sw, &sh);
        // The screen still matches the accepted layout, 200 / 2 by 100 / 2.
        EXPECT_EQ(sw, 100u);
        EXPECT_EQ(sh, 50u);
    }
    winlay(7, 8, 16384, 16);  // the limit itself is allowed
    int x = 0, y = 0, w = 0, h = 0;
    winlay(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{7, 8, 16384, 16}));
}

TEST_F(WinProps, LayoutResizesTheScreenInResizeMode) {
    scrmode("resize", 2.0f, 3.0f);
    winlay(0, 0, 301, 200);
    unsigned int w = 0, h = 0;
    scrsize(&w, &h);
    // Fractions are dropped: 301 / 2 = 150.5 becomes 150, and 200 / 3 = 66.67 becomes 66.
    EXPECT_EQ(w, 150u);
    EXPECT_EQ(h, 66u);
    // Other screen modes keep the screen.
    scrmode("fixed", 2.0f, 3.0f);
    winlay(0, 0, 500, 500);
    scrsize(&w, &h);
    EXPECT_EQ(w, 150u);
    EXPECT_EQ(h, 66u);
}

TEST_F(WinProps, DisplayBoundsAreThoseOfTheWindowsDisplay) {
    SDL_Rect r{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win->sdl_window), &r), 0);
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    windisp(&x1, &y1, &x2, &y2);
    // windisp reports two corners rather than a size, so the second corner lies one past the last
    // pixel of the display.
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{r.x, r.y, r.x + r.w, r.y + r.h}));
    EXPECT_GT(x2, x1);
    windisp(nullptr, nullptr, nullptr, nullptr);
    winfocus();
}

TEST(WinPropsNoWindow, EverythingIsNeutralWithoutAWindow) {
    // There is no fixture here to restore the current window, so it is saved and put back by hand;
    // otherwise later tests would start without one.
    window_t* saved = __win;
    __win = nullptr;
    winmode("fixed");
    wintitle("x");
    wintop(true);
    wintrsp(3, true);
    winlay(1, 2, 3, 4);
    winfocus();
    // Starting from 9 shows that the zeros are really written and not just left over.
    int x = 9, y = 9, w = 9, h = 9;
    winlay(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 0, 0}));
    windisp(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(winmode(), "none");
    EXPECT_EQ(wintitle(), "");
    EXPECT_FALSE(wintop());
    EXPECT_EQ(wintrsp(), -1);
    __win = saved;
}

// ---- the region of a keyed window ------------------------------------------------------

// The region as a picture of the window: '#' shows, '.' is cut out. Fails the
// test when rectangles overlap or leave the window.
std::vector<std::string> picture(const std::vector<SDL_Rect>& rects, int w, int h) {
    std::vector<std::string> rows((size_t)h, std::string((size_t)w, '.'));
    for (const SDL_Rect& r : rects) {
        EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h);
        // The loops are clamped to the window, so a rectangle that fails the check above does not
        // write outside rows.
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); y++)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); x++) {
                EXPECT_EQ(rows[y][x], '.') << "overlap at " << x << "," << y;
                rows[y][x] = '#';
            }
    }
    return rows;
}

// place holds the screen's rectangle in window pixels, followed by the window's width and height.
// outside_shown decides whether the window area beyond that rectangle belongs to the region.
struct region_case {
    const char* name;
    std::vector<std::string> screen;  // digits: palette indices; 'k' is index 7, the keyed one
    placement_t place;
    bool outside_shown;
    std::vector<std::string> expected;
};

TEST(TrspRegion, KeyedPixelsAreCutOutThroughThePlacement) {
    // Window pixels are sampled at their centres. With three columns over seven, window column 2
    // gives 2.5 * 3 / 7 = 1.07 and so shows column 1, the keyed one; sampling at the left edge
    // would give 0.86 and column 0.
    const region_case cases[] = {
        {"doubled, keyed pixels in a corner and in the middle",
         {"k11", "1k1"},
         {{0, 0, 6, 4}, 6, 4},
         true,
         {"..####", "..####", "##..##", "##..##"}},
        {"letterboxed: the black around the screen stays",
         {"1k"},
         {{2, 1, 4, 2}, 8, 4},
         true,
         {"########", "####..##", "####..##", "########"}},
        {"letterboxed around a black key: only the screen's other pixels stay",
         {"1k"},
         {{2, 1, 4, 2}, 8, 4},
         false,
         {"........", "..##....", "..##....", "........"}},
        {"three columns over seven window columns, nearest pixel",
         {"1k1"},
         {{0, 0, 7, 1}, 7, 1},
         true,
         {"##...##"}},
        {"placed partly outside the window",
         {"1k1", "111"},
         {{-3, -2, 9, 6}, 4, 4},
         true,
         {"...#", "####", "####", "####"}},
        {"halved: window line i shows screen line 2i + 1",
         {"kkkk", "k1kk", "kkkk", "k1k1"},
         {{0, 0, 2, 2}, 2, 2},
         false,
         {"#.", "##"}},
        {"nothing keyed is one rectangle",
         {"123", "456"},
         {{0, 0, 3, 2}, 3, 2},
         true,
         {"###", "###"}},
        {"everything keyed leaves nothing",
         {"kk", "kk"},
         {{0, 0, 2, 2}, 2, 2},
         false,
         {"..", ".."}},
    };
    // One entry for each possible byte value, so any pixel can be used as an index directly.
    bool keyed[256] = {};
    keyed[7] = true;
    for (const auto& c : cases) {
        const uint32_t w = (uint32_t)c.screen[0].size(), h = (uint32_t)c.screen.size();
        std::vector<uint8_t> pixels;
        for (const auto& row : c.screen)
            for (char ch : row) pixels.push_back(ch == 'k' ? 7 : (uint8_t)(ch - '0'));
        std::vector<SDL_Rect> rects;
        _trsp_region(pixels.data(), w, h, keyed, c.place, c.outside_shown, rects);
        // Compares the covered area and not the list of rectangles, so the region may be split
        // differently as long as nothing overlaps.
        EXPECT_EQ(picture(rects, c.place.out_w, c.place.out_h), c.expected) << c.name;
    }
}

TEST(TrspRegion, EqualRowsMergeIntoTallRectangles) {
    // 128 x 128 screen at 4x with one keyed column: two rectangles in all.
    std::vector<uint8_t> pixels(128 * 128, 1);
    // At 4x, screen column 50 covers window columns 200 to 203, which leaves 0 to 199 on the left
    // and 204 to 511, 308 columns, on the right.
    for (int y = 0; y < 128; y++) pixels[y * 128 + 50] = 7;
    bool keyed[256] = {};
    keyed[7] = true;
    std::vector<SDL_Rect> rects;
    _trsp_region(pixels.data(), 128, 128, keyed, {{0, 0, 512, 512}, 512, 512}, true, rects);
    // All 512 window rows have the same two runs. Without merging equal rows there would be 1024
    // rectangles.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ((std::vector<int>{rects[0].x, rects[0].y, rects[0].w, rects[0].h}), (std::vector<int>{0, 0, 200, 512}));
    EXPECT_EQ((std::vector<int>{rects[1].x, rects[1].y, rects[1].w, rects[1].h}),
              (std::vector<int>{204, 0, 308, 512}));
}

TEST(TrspRegion, EmptyWindowOrScreenGivesNothing) {
    bool keyed[256] = {};
    // Starts with a rectangle already in the list, to show that the call replaces the contents
    // rather than appending.
    std::vector<SDL_Rect> rects{{1, 1, 1, 1}};
    uint8_t pixel = 0;
    _trsp_region(&pixel, 1, 1, keyed, {{0, 0, 4, 4}, 0, 0}, true, rects);
    EXPECT_TRUE(rects.empty());
    // With a 0 x 0 screen there are no pixels to read, so null is passed; the whole 3 x 2 window
    // counts as outside and is shown.
    _trsp_region(nullptr, 0, 0, keyed, {{0, 0, 0, 0}, 3, 2}, true, rects);
    EXPECT_EQ(picture(rects, 3, 2), (std::vector<std::string>{"###", "###"}));
}

} // namespace
