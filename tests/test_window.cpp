// Windows, screen modes and sizes, and presentation through the palette.
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/window.h"
#include "graphics_env.h"
#include "support.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace ember;
using namespace ember::gfx;

namespace {

// The variable exists for its initializer: the environment has to be registered before
// RUN_ALL_TESTS starts, and static initialization does that. GoogleTest owns the object and
// deletes it.
const auto* const env = ::testing::AddGlobalTestEnvironment(new test::GraphicsEnv);

// Windows, the current memory chunk and the palette are globals shared by the whole suite, so the
// fixture puts them into a known state before a test and removes the test's windows after it.
class Win : public ::testing::Test {
protected:
    void SetUp() override {
        memory::chunk("_ember_");
        window("__ember__");
        pal();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT leaves its window behind, so these are deleted here
        // if still present. A test window under another name would leak into later tests.
        for (auto name : {"a", "b", "r", "w"})
            if (__windows.count(name)) delwin(name);
        // A test may delete the main window itself. It comes back with the same size, scale and
        // address, since other tests rely on 128 x 128 at 4x and on 0x4800 being occupied.
        if (!__windows.count("__ember__")) newwin("__ember__", 128, 128, 4, "borderless", "intscale", 0x4800);
        window("__ember__");
    }
};

// Everything the window shows after a flip, read back from the renderer in
// the window surface's format, alpha forced on.
std::vector<uint32_t> window_pixels(window_t* win, int* w = nullptr, int* h = nullptr) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(win->renderer, &ow, &oh);
    std::vector<uint32_t> out((size_t)ow * oh);
    // The pitch is in bytes, four for each ARGB8888 pixel, and must match the ow * oh buffer
    // allocated above.
    EXPECT_EQ(SDL_RenderReadPixels(win->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), ow * 4), 0)
        << SDL_GetError();
    for (uint32_t& p : out) p |= 0xFF000000u;
    if (w) *w = ow;
    if (h) *h = oh;
    return out;
}

// The colour shown for each screen pixel of a window whose screen fills it at
// a whole scale: the window pixel at the top-left of the pixel's block.
std::vector<uint32_t> texels(window_t* win) {
    int ow = 0, oh = 0;
    const auto shown = window_pixels(win, &ow, &oh);
    // The divisions drop remainders: 512 / 128 gives 4, but 500 / 128 would give 3. The two checks
    // below fail in the second case, because 128 x 3 is not 500.
    const int w = (int)win->screen->w, h = (int)win->screen->h, kx = ow / w, ky = oh / h;
    EXPECT_EQ(ow, w * kx);
    EXPECT_EQ(oh, h * ky);
    std::vector<uint32_t> out;
    // Each block is sampled once. At 4x in a 512 pixel wide window, screen pixel (1, 2) is read
    // from index 2 * 4 * 512 + 1 * 4 = 4100.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out.push_back(shown[(size_t)y * ky * ow + (size_t)x * kx]);
    return out;
}

TEST_F(Win, MainWindowAfterStartUp) {
    window_t* main = __windows.at("__ember__");
    EXPECT_EQ(__win, main);
    // These are the numbers behind "borderless" (2) and "intscale" (1); a trsp of -1 means that no
    // colour is keyed out.
    EXPECT_EQ(main->wmode, 2);
    EXPECT_EQ(main->smode, 1);
    EXPECT_EQ(main->trsp, -1);
    EXPECT_TRUE(SDL_GetWindowFlags(main->sdl_window) & SDL_WINDOW_BORDERLESS);
    int w = 0, h = 0;
    SDL_GetWindowSize(main->sdl_window, &w, &h);
    // 128 screen pixels times the scale of 4.
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    float sx = 0, sy = 0;
    EXPECT_EQ(scrmode(&sx, &sy), "intscale");
    EXPECT_EQ(sx, 4.0f);
    EXPECT_EQ(sy, 4.0f);
    unsigned sw = 0, sh = 0;
    scrsize(&sw, &sh);
    EXPECT_EQ(sw, 128u);
    EXPECT_EQ(sh, 128u);
}

TEST_F(Win, NewWindowBecomesCurrentAndTakesTheDrawing) {
    test::LogCapture cap;
    ASSERT_TRUE(newwin("a", 64, 48, 3, "resize", "intscale", -1));
    EXPECT_TRUE(cap.has("  . Created new window 'a'."));
    window_t* a = __windows.at("a");
    EXPECT_EQ(__win, a);
    EXPECT_EQ(__screen, a->screen);
    EXPECT_EQ(__target, a->screen);
    EXPECT_EQ(a->screen->name, "a_screen");
    EXPECT_EQ(a->wmode, 0);
    EXPECT_TRUE(SDL_GetWindowFlags(a->sdl_window) & SDL_WINDOW_RESIZABLE);
    int w = 0, h = 0;
    SDL_GetWindowSize(a->sdl_window, &w, &h);
    // The window is the screen times the scale, 64 x 3 by 48 x 3, while the renderer's logical
    // size below stays at the screen's 64 x 48 and SDL does the enlarging.
    EXPECT_EQ(w, 192);
    EXPECT_EQ(h, 144);
    SDL_RenderGetLogicalSize(a->renderer, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(SDL_RenderGetIntegerScale(a->renderer));
    EXPECT_EQ(a->scale_x, 3.0f);

    cls(5);
    // Screens hold one byte per pixel, so index 64 * 48 - 1 = 3071 is the bottom right pixel;
    // finding 5 there shows that cls reached the end of the new screen.
    EXPECT_EQ((*a->screen->ptr)[64 * 48 - 1], 5);
    window("__ember__");
    // Selecting a window moves the drawing target along with it, so later drawing lands on the
    // main screen.
    EXPECT_EQ(__target, __windows.at("__ember__")->screen);

    delwin("a");
    EXPECT_TRUE(cap.has("  . Deleted window 'a'."));
    EXPECT_EQ(__windows.count("a"), 0u);
}

TEST_F(Win, CreationMessages) {
    ASSERT_TRUE(newwin("a", 8, 8, 1, "resize", "intscale", -1));
    window_t* a = __windows.at("a");
    test::LogCapture cap;
    // The name is taken, so the call must fail without touching the existing window: same pointer,
    // and a width of 8 rather than the requested 16.
    EXPECT_FALSE(newwin("a", 16, 16, 1, "fixed", "stretch", -1));
    EXPECT_TRUE(cap.has("ERR Could not create 'a' window: name is already taken."));
    EXPECT_EQ(__windows.at("a"), a);
    EXPECT_EQ(a->screen->w, 8u);

    // Unknown window modes give a fixed window silently; unknown screen modes
    // still give a window.
    ASSERT_TRUE(newwin("b", 8, 8, 2, "weird", "nosuchmode", -1));
    EXPECT_TRUE(cap.has("ERR Screen mode 'nosuchmode' doesn't exist.")) << cap.text();
    // An unknown window mode falls back to 3, "fixed", and an unknown screen mode leaves smode at
    // 0.
    EXPECT_EQ(__windows.at("b")->wmode, 3);
    EXPECT_EQ(__windows.at("b")->smode, 0);

    // None of the three calls may change the current window, which is still "b" because newwin
    // selected it.
    window("nosuch");
    flip("nosuch");
    delwin("nosuch");
    EXPECT_TRUE(cap.has("ERR Window 'nosuch' doesn't exist."));
    EXPECT_TRUE(cap.has("ERR Surface 'nosuch' doesn't exist."));
    EXPECT_TRUE(cap.has("ERR Could not delete inexistant window 'nosuch'."));
    EXPECT_EQ(__win, __windows.at("b"));
}

TEST_F(Win, FailedScreenLeavesNoWindow) {
    // 0x4800 already holds the main screen.
    test::LogCapture cap;
    int used = 0;
    // Memory use is sampled before and after, so a failed creation that kept its allocation would
    // show up as a difference.
    memory::chkinfo(nullptr, &used, nullptr);
    EXPECT_FALSE(newwin("b", 8, 8, 1, "fixed", "intscale", 0x4800));
    EXPECT_TRUE(cap.has("ERR Could not create surface 'b_screen': memory req failed.")) << cap.text();
    EXPECT_EQ(__windows.count("b"), 0u);
    EXPECT_EQ(__win, __windows.at("__ember__"));
    int used2 = 0;
    memory::chkinfo(nullptr, &used2, nullptr);
    EXPECT_EQ(used2, used);

    // Here the size is at fault rather than the address: 100000 is far beyond the 16384 limit on a
    // side.
    EXPECT_FALSE(newwin("b", 100000, 8, 1, "fixed", "intscale", -1));
    EXPECT_EQ(__windows.count("b"), 0u);
}

// The window's pixels (screen size times scale) are held to the screens'
// limit of 16384 on each side: beyond it nothing is created or changed.
TEST_F(Win, WindowsBeyondTheSizeLimitAreRefused) {
    struct case_t { unsigned w, h, scale; bool made; };
    // The fourth row guards against 32-bit overflow: 4096 * 0x100001 is 4294971392, which wraps to
    // 4096 and would pass the limit. The last two rows sit exactly on it, 16384 x 1 and 4096 x 4.
    const case_t cases[] = {
        {128, 128, 2048, false}, {16385, 1, 1, false}, {1, 8193, 2, false},
        {4096, 4096, 0x100001, false}, {16384, 1, 1, true}, {1, 4096, 4, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " x " + std::to_string(c.scale));
        int used = 0;
        memory::chkinfo(nullptr, &used, nullptr);
        test::LogCapture cap;
        EXPECT_EQ(newwin("a", c.w, c.h, c.scale, "fixed", "intscale", -1), c.made);
        // An accepted window is removed at once, because the next case reuses the name "a" and
        // expects the main window to be current.
        if (c.made) {
            delwin("a");
            window("__ember__");
            continue;
        }
        // The message has to report the true size, so the products are widened to 64 bits before
        // multiplying.
        const uint64_t ww = (uint64_t)c.w * c.scale, wh = (uint64_t)c.h * c.scale;
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"ERR Could not create 'a' window: a window of " +
                                                         std::to_string(ww) + " x " + std::to_string(wh) +
                                                         " pixels is larger than 16384 x 16384"}));
        EXPECT_EQ(__windows.count("a"), 0u);
        EXPECT_EQ(__win, __windows.at("__ember__"));
        int used_after = 0;
        memory::chkinfo(nullptr, &used_after, nullptr);
        EXPECT_EQ(used_after, used);
    }
}

TEST_F(Win, FlipShowsEveryPixelThroughPaletteAndPresentationSwap) {
    window_t* main = __windows.at("__ember__");
    uint8_t* px = *main->screen->ptr;
    // The cast wraps at 256, so the 16384 pixels run through every byte value 64 times and the
    // whole swap table gets exercised, not just the low palette indices.
    for (int i = 0; i < 128 * 128; i++) px[i] = (uint8_t)i;
    // The third argument selects the presentation swap, __pltswp_fp, which is applied at the flip;
    // the bytes in the screen keep their value of 3.
    pal(3, 200, true);  // 200 mod 17 = 13
    flip();
    auto t = texels(main);
    ASSERT_EQ(t.size(), 128u * 128u);
    for (int i = 0; i < 128 * 128; i++) {
        uint8_t p = (uint8_t)i;
        ASSERT_EQ(t[i], __plt[__pltswp_fp[p]]) << i;
    }
    // The loop above takes its expected colours from the same tables as the flip, so a wrong table
    // would go unnoticed there. These fixed values catch it; pixel 3 shows the colour of palette
    // entry 13.
    EXPECT_EQ(t[3], 0xFFFFA300u);
    EXPECT_EQ(t[16], 0xFF444444u);
    EXPECT_EQ(t[17], 0xFF000000u);
}

// What SDL's own software renderer shows for the screen of win in its screen
// mode: the screen through palette and presentation swap into a texture,
// copied over a black window of the same size. A hook, when given, draws
// after the copy as _flip's does.
std::vector<uint32_t> reference(window_t* win, void (*hook)(SDL_Renderer*)) {
    // The reference surface takes the size of the window's real output, so that both pixel vectors
    // can be compared index by index.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(win->renderer, &ow, &oh);
    const uint32_t w = win->screen->w, h = win->screen->h;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    // Modes 1 and 2 both letterbox through the logical size and differ only in the whole-number
    // restriction. Modes from 3 up use the window's own scales, and mode 0 sets nothing, so the
    // copy stretches over the entire surface.
    if (win->smode == 1 || win->smode == 2) {
        SDL_RenderSetLogicalSize(r, (int)w, (int)h);
        SDL_RenderSetIntegerScale(r, win->smode == 1 ? SDL_TRUE : SDL_FALSE);
    } else if (win->smode >= 3) {
        SDL_RenderSetScale(r, win->scale_x, win->scale_y);
    }
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, (int)w, (int)h);
    std::vector<uint32_t> texels((size_t)w * h);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = __plt[__pltswp_fp[(*win->screen->ptr)[i]]];
    SDL_UpdateTexture(t, nullptr, texels.data(), (int)w * 4);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    if (hook) hook(r);
    std::vector<uint32_t> out((size_t)ow * oh);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), ow * 4);
    for (uint32_t& p : out) p |= 0xFF000000u;
    // Released in reverse order of creation: the texture belongs to the renderer, and the renderer
    // draws into the surface.
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    return out;
}

// The box is in the renderer's scaled coordinates, so it grows with the screen. Black is restored
// because SDL_RenderClear uses the draw colour, and a leftover white would carry into a clear that
// does not set its own.
void white_corner(SDL_Renderer* r) {
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_Rect box{1, 2, 5, 3};
    SDL_RenderFillRect(r, &box);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
}
// Present hooks receive a window while reference() has only a renderer, so this adapter lets both
// sides run the same drawing code.
void white_corner_hook(window_t* win) { white_corner(win->renderer); }

// Every screen mode, with whole and fractional scales, letterboxes, screens
// larger than the window and a hook drawing over the copy: the window shows
// exactly what SDL's renderer shows, through two flips of different pictures.
TEST_F(Win, PresentedPixelsMatchTheRenderersOwnCopy) {
    struct case_t {
        unsigned w, h, scale;
        const char* smode;
        float sx, sy;
        int win_w, win_h;  // window resized to this first; 0 keeps the size
        bool hook, trsp;
    };
    // Examples of what the rows reach: 60 x 34 in 250 x 150 fits 4 times, giving 240 x 136 with
    // bars of 5 and 7 pixels. 100 x 50 in 130 x 90 under "scale" gets 1.3, giving 130 x 65 with
    // bars above and below.
    const case_t cases[] = {
        {128, 128, 4, "intscale", 0, 0, 0, 0, false, false},
        {48, 27, 4, "intscale", 0, 0, 0, 0, true, false},
        {60, 34, 2, "intscale", 0, 0, 250, 150, false, true},
        {100, 50, 2, "scale", 0, 0, 0, 0, false, false},
        {100, 50, 2, "scale", 0, 0, 250, 150, true, false},
        {100, 50, 2, "scale", 0, 0, 130, 90, false, false},
        {100, 50, 1, "stretch", 0, 0, 300, 100, false, false},
        {100, 50, 1, "stretch", 0, 0, 250, 130, false, false},
        {40, 30, 3, "fixed", 2, 2, 0, 0, false, false},
        {100, 50, 2, "fixed", 1.5f, 3, 0, 0, false, false},
        {40, 30, 2, "fixed", 3, 1, 0, 0, true, true},
        {50, 40, 2, "resize", 2, 2, 0, 0, false, false},
        {50, 40, 2, "resize", 2.5f, 0.5f, 0, 0, false, false},
        {7, 5, 3, "intscale", 0, 0, 0, 0, false, false},
        {20, 10, 1, "intscale", 0, 0, 0, 0, true, false},
        {10, 6, 5, "intscale", 0, 0, 0, 0, false, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.smode) + " " + std::to_string(c.w) + " x " + std::to_string(c.h) + " x " +
                     std::to_string(c.scale) + " in " + std::to_string(c.win_w) + " x " + std::to_string(c.win_h));
        ASSERT_TRUE(newwin("w", c.w, c.h, c.scale, "resize", c.smode, -1));
        window_t* win = __windows.at("w");
        // newwin has already set the mode; the second call is only for rows that want scales other
        // than the window's, such as 1.5 by 3.
        if (c.sx > 0) scrmode(c.smode, c.sx, c.sy);
        if (c.win_w) {
            SDL_SetWindowSize(win->sdl_window, c.win_w, c.win_h);
            // No event loop runs here, so the size change is handed to the engine directly.
            _window_size_react(win, c.win_w, c.win_h);
        }
        // Keying out colour 5 must not alter the pixels that the renderer produces, so the same
        // reference applies.
        if (c.trsp) wintrsp(5, false);
        pal(3, 200, true);
        if (c.hook) _add_present_hook(white_corner_hook);
        for (int pass = 0; pass < 2; pass++) {
            uint8_t* px = *win->screen->ptr;
            const uint32_t n = win->screen->w * win->screen->h;
            // The factors 7 and 13 give the two passes different pictures, so a stale first frame
            // would fail the second pass. The row number shifts each line: at width 100, pixel 101
            // is 708 mod 256 = 196 in the first pass and 1314 mod 256 = 34 in the second.
            for (uint32_t i = 0; i < n; i++) px[i] = (uint8_t)(i * (pass ? 13 : 7) + i / win->screen->w);
            flip("w");
            int ow = 0, oh = 0;
            const auto shown = window_pixels(win, &ow, &oh);
            const auto expected = reference(win, c.hook ? white_corner : nullptr);
            ASSERT_EQ(shown.size(), expected.size());
            for (size_t i = 0; i < shown.size(); i++)
                ASSERT_EQ(shown[i], expected[i]) << "pass " << pass << " at " << i % ow << ", " << i / ow;
        }
        // Hooks are global and outlast the window, so without this the next case would draw the
        // white box too. The call also runs for rows that never added the hook.
        _remove_present_hook(white_corner_hook);
        pal();
        delwin("w");
    }
}

TEST_F(Win, ScreenModesAndEffectiveScale) {
    ASSERT_TRUE(newwin("a", 100, 50, 2, "resize", "intscale", -1));  // 200 x 100 window
    window_t* a = __windows.at("a");
    // For the modes without explicit scales the expected 2 follows from the window, 200 / 100 and
    // 100 / 50. "intscale" comes last because the error checks below expect smode 1 to be still in
    // place.
    struct { const char* mode; float sx, sy; const char* name; float ex, ey; } cases[] = {
        {"stretch", 0, 0, "stretch", 2.0f, 2.0f},
        {"scale", 0, 0, "scale", 2.0f, 2.0f},
        {"fixed", 1.5f, 3.0f, "fixed", 1.5f, 3.0f},
        {"resize", 2.5f, 0.5f, "resize", 2.5f, 0.5f},
        {"intscale", 0, 0, "intscale", 2.0f, 2.0f},
    };
    for (const auto& c : cases) {
        scrmode(c.mode, c.sx, c.sy);
        float x = -1, y = -1;
        EXPECT_EQ(scrmode(&x, &y), c.name);
        EXPECT_EQ(x, c.ex) << c.mode;
        EXPECT_EQ(y, c.ey) << c.mode;
        y = -1;
        // Either pointer may be null, and the other value is still filled in.
        EXPECT_EQ(scrmode(nullptr, &y), c.name);
        EXPECT_EQ(y, c.ey) << c.mode;
    }
    test::LogCapture cap;
    // One scale of 0 is enough for a refusal, even though the other is valid, and the previous
    // mode stays.
    scrmode("resize", 0, 2);
    EXPECT_TRUE(cap.has("ERR Cannot set screen mode as 'resize' with scale of 0 or less."));
    EXPECT_EQ(a->smode, 1);
    scrmode("zoom", 1, 1);
    EXPECT_TRUE(cap.has("ERR Screen mode 'zoom' doesn't exist."));
    EXPECT_EQ(a->smode, 1);

    // A window smaller than its screen has no whole-number scale.
    SDL_SetWindowSize(a->sdl_window, 90, 200);
    // The video driver may not grant the size, so the check runs only if it did. 90 / 100 has a
    // whole part of 0, and the narrower direction decides although 200 / 50 would allow 4.
    int w = 0, h = 0;
    SDL_GetWindowSize(a->sdl_window, &w, &h);
    if (w == 90) {
        float x = -1;
        scrmode(&x, nullptr);
        EXPECT_EQ(x, 0.0f);
    }
}

TEST_F(Win, ScrsizeReplacesScreenAndTexture) {
    ASSERT_TRUE(newwin("a", 32, 32, 2, "resize", "intscale", -1));
    window_t* a = __windows.at("a");
    // The address is remembered because a replacement that still fits should stay in place: 40 x
    // 20 needs 800 bytes where 32 x 32 had 1024.
    const int addr = a->screen->addr;
    surface_t* before = a->screen;
    scrsize(32u, 32u);  // same size: nothing happens
    EXPECT_EQ(a->screen, before);

    scrsize(40u, 20u);
    unsigned w = 0, h = 0;
    scrsize(&w, &h);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 20u);
    EXPECT_EQ(a->screen->name, "a_screen");
    EXPECT_EQ(a->screen->addr, addr);
    EXPECT_EQ(__screen, a->screen);
    EXPECT_EQ(__target, a->screen);
    int tw = 0, th = 0, lw = 0, lh = 0;
    SDL_QueryTexture(a->texture, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, 40);
    EXPECT_EQ(th, 20);
    SDL_RenderGetLogicalSize(a->renderer, &lw, &lh);  // intscale keeps showing the whole screen
    EXPECT_EQ(lw, 40);
    EXPECT_EQ(lh, 20);

    test::LogCapture cap;
    // A failed resize must leave the old pair of screen and texture in use and log a single line;
    // SDL's own reason follows the fixed prefix, so only the prefix is compared.
    scrsize(20000u, 10u);
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0].rfind("ERR Attempt to resize screen failed - could not create new screen texture: ", 0), 0u)
        << cap.text();
    EXPECT_EQ(a->screen->w, 40u);
    SDL_QueryTexture(a->texture, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, 40);
}

TEST_F(Win, LargerScreenNeverOverlapsTheNextRequest) {
    // The gap before the main screen holds "a"'s screen; growing it in place
    // would run into the main screen's pixels.
    ASSERT_TRUE(newwin("a", 32, 32, 1, "fixed", "intscale", -1));
    window_t* a = __windows.at("a");
    ASSERT_LT(a->screen->addr, 0x4800);
    uint8_t* main_px = *__windows.at("__ember__")->screen->ptr;
    // Marks the main screen's bytes so that the check at the end can detect a write from the other
    // window.
    std::fill(main_px, main_px + 128 * 128, 7);
    scrsize(100u, 100u);
    // 100 x 100 needs 10000 bytes, which must either start after the main screen's 16384 bytes or
    // end before 0x4800.
    EXPECT_TRUE(a->screen->addr >= 0x4800 + 128 * 128 || a->screen->addr + 10000 <= 0x4800) << a->screen->addr;
    cls(3);
    for (int i = 0; i < 128 * 128; i++) ASSERT_EQ(main_px[i], 7) << i;
}

TEST_F(Win, ResizeModeFollowsTheWindowSize) {
    ASSERT_TRUE(newwin("r", 100, 75, 4, "resize", "resize", -1));
    window_t* r = __windows.at("r");
    const unsigned id = SDL_GetWindowID(r->sdl_window);
    // The screen is the window size divided by the scale of 4: 500 / 4 = 125 and 300 / 4 = 75.
    _window_size_react(id, 500, 300);
    EXPECT_EQ(r->screen->w, 125u);
    EXPECT_EQ(r->screen->h, 75u);
    surface_t* first = r->screen;
    test::LogCapture cap;
    _window_size_react(id, 501, 303);  // truncates to the same size: nothing re-created
    EXPECT_EQ(r->screen, first);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // Other screen modes ignore the resize.
    window("__ember__");
    _window_size_react(SDL_GetWindowID(__windows.at("__ember__")->sdl_window), 1000, 1000);
    EXPECT_EQ(__screen->w, 128u);
}

TEST_F(Win, ResizingAnotherWindowKeepsTheCurrentOne) {
    ASSERT_TRUE(newwin("r", 10, 10, 2, "resize", "resize", -1));
    window_t* r = __windows.at("r");
    window("__ember__");
    surface_t* main_screen = __screen;
    // 64 / 2 by 30 / 2 gives 32 x 15. The window is not the current one, so replacing its screen
    // must not pull the drawing target over to it.
    _window_size_react(r, 64, 30);
    EXPECT_EQ(r->screen->w, 32u);
    EXPECT_EQ(r->screen->h, 15u);
    EXPECT_EQ(__win, __windows.at("__ember__"));
    EXPECT_EQ(__screen, main_screen);
    EXPECT_EQ(__target, main_screen);
}

TEST_F(Win, DeletingTheCurrentWindowSelectsTheMainWindow) {
    ASSERT_TRUE(newwin("a", 8, 8, 1, "fixed", "intscale", -1));
    delwin("a");
    EXPECT_EQ(__win, __windows.at("__ember__"));
    EXPECT_EQ(__target, __windows.at("__ember__")->screen);

    // Without the main window nothing is current and nothing is drawn.
    delwin("__ember__");
    // __win becomes null, but __target points to the _no_surface() placeholder instead, so drawing
    // calls still have a surface to look at. The calls below run in that state, and the size query
    // writes 0.
    EXPECT_EQ(__win, nullptr);
    EXPECT_EQ(__target, _no_surface());
    cls(3);
    flip();
    scrsize(16u, 16u);
    unsigned w = 1;
    scrsize(&w, nullptr);
    EXPECT_EQ(w, 0u);
    float sx = 1;
    EXPECT_EQ(scrmode(&sx, nullptr), "");
    EXPECT_FALSE(_screenshot("none.png"));
}

TEST_F(Win, WindowWhoseChunkWentAwayIsNeitherDrawnNorShown) {
    ASSERT_TRUE(memory::newchk(4096, "c"));
    ASSERT_TRUE(newwin("w", 16, 16, 1, "fixed", "intscale", -1));
    window_t* w = __windows.at("w");
    // newchk made "c" the current chunk, so a screen without a fixed address was placed there.
    EXPECT_EQ(w->screen->chunk, "c");
    memory::delchk("c");
    // Deleting the chunk takes the surface with it, but the window stays registered with a null
    // screen; code that reads win->screen has to expect that.
    EXPECT_EQ(w->screen, nullptr);
    EXPECT_EQ(__target, _no_surface());
    cls(4);
    flip("w");
    // A new size gives it a screen again, in the current chunk.
    scrsize(16u, 16u);
    // scrsize normally ignores an unchanged size, but with no screen to compare against, the same
    // 16 x 16 creates one.
    ASSERT_NE(w->screen, nullptr);
    EXPECT_EQ(w->screen->name, "w_screen");
    EXPECT_EQ(__target, w->screen);
    flip();
}

// Presentation hooks are observers: every one added runs, in the order
// added, once per presentation; adding one twice keeps one.
TEST(PresentHooks, RunInTheOrderAdded) {
    ember::init_ember("EMBER", 16, 16, 1);
    // Hooks are plain functions, so the lambdas cannot capture; a static string is what they can
    // reach. It is cleared next because its text would survive a repeated run of the test.
    static std::string order;
    order.clear();
    auto a = [](window_t*) { order += "a"; };
    auto b = [](window_t*) { order += "b"; };
    _add_present_hook(a);
    _add_present_hook(b);
    _add_present_hook(a);
    flip(ember::main_window);
    EXPECT_EQ(order, "ab");
    _remove_present_hook(a);
    flip(ember::main_window);
    // One "b" was appended to the earlier "ab": removing the first hook leaves the second one
    // registered.
    EXPECT_EQ(order, "abb");
    _remove_present_hook(b);
    flip(ember::main_window);
    EXPECT_EQ(order, "abb");
    ember::shutdown_ember();
}

} // namespace
