#include "ember/window.h"

#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ember::gfx {

using debug::log;
using debug::r_log;

static SDL_Texture* _new_texture(SDL_Renderer* renderer, unsigned int w, unsigned int h);
static void _select(window_t* win);
static unsigned int _screen_extent(int window_extent, float scale);
static bool _free_at(int addr, uint64_t size);
static placement_t _placement(const window_t* win);
static void _trsp_presented(window_t* win);  // after presenting a window with a see-through colour
static bool _present_direct(window_t* win, const uint32_t lut[256]);
static bool _whole_steps(uint32_t n, int dn, int* k);

// ---- state -------------------------------------------------------------------------

std::unordered_map<std::string, window_t*> __windows;
window_t* __win = nullptr;
static std::vector<void (*)(window_t*)> __present_hooks;  // in the order added

// Screens and windows larger than this are refused: the software renderer
// would try to allocate any texture or window surface it is asked for.
static const unsigned int __max_screen_extent = 16384;

// Transparency of the windows that have a transparent colour, by SDL window
// id: the keyed colour as it was when set, and for windows keyed by region the
// region last handed to the window system.
struct _trsp_t {
    uint32_t rgb;
    bool click_through;
    platform::keying_t keying;
    bool sent;
    std::vector<SDL_Rect> shown;
};
static std::unordered_map<Uint32, _trsp_t> __trsp;
static std::vector<SDL_Rect> __trsp_rects;  // scratch for the region of one presentation
static std::vector<int> __trsp_cols, __trsp_rows;
static std::vector<int> __trsp_runs, __trsp_prev_runs;
// The window mode and layout to return to when desktop fullscreen ends, by
// SDL window id (never reused within a run).
struct _windowed_t {
    int wmode;
    SDL_Rect lay;
};
static std::unordered_map<Uint32, _windowed_t> __before_full;
static bool __next_placed = false;  // the next window opens quietly at __next_x, __next_y
static int __next_x, __next_y;

// ---- windows and presentation -------------------------------------------------------

bool newwin(std::string name, unsigned int w, unsigned int h, unsigned int scale, std::string wmode,
            std::string smode, int addr) {
    if (__windows.count(name)) {
        r_log("Could not create '" + name + "' window: name is already taken.");
        return false;
    }
    if (!__windows.empty() && !platform::several_windows()) {
        r_log("Could not create '" + name + "' window: this platform shows one window only.");
        return false;
    }
    window_t* win = new window_t{};
    win->trsp = -1;
    Uint32 flags = 0;
    if (wmode == "resize") {
        win->wmode = 0;
        flags = SDL_WINDOW_RESIZABLE;
    } else if (wmode == "fullscreen") {
        win->wmode = 1;
        flags = SDL_WINDOW_FULLSCREEN;
    } else if (wmode == "borderless") {
        win->wmode = 2;
        flags = SDL_WINDOW_BORDERLESS;
    } else {
        win->wmode = 3;
    }

    // The window's pixels are held to the screens' limit: SDL would try to
    // allocate whatever it is asked for at the first presentation.
    const uint64_t ww = (uint64_t)w * scale, wh = (uint64_t)h * scale;
    if (ww > __max_screen_extent || wh > __max_screen_extent) {
        SDL_SetError("a window of %llu x %llu pixels is larger than %u x %u", (unsigned long long)ww,
                     (unsigned long long)wh, __max_screen_extent, __max_screen_extent);
    } else {
        const bool quiet = __next_placed;
        __next_placed = false;
        win->sdl_window = SDL_CreateWindow("test", quiet ? __next_x : (int)SDL_WINDOWPOS_UNDEFINED,
                                           quiet ? __next_y : (int)SDL_WINDOWPOS_UNDEFINED, (int)ww, (int)wh,
                                           flags | (quiet ? SDL_WINDOW_HIDDEN : 0));
        if (win->sdl_window && quiet && !platform::show_quietly(win->sdl_window)) SDL_ShowWindow(win->sdl_window);
    }
    if (!win->sdl_window) {
        r_log("Could not create '" + name + "' window: " + SDL_GetError());
        delete win;
        return false;
    }
    win->renderer = SDL_CreateRenderer(win->sdl_window, -1, SDL_RENDERER_SOFTWARE);
    if (!win->renderer) {
        r_log("Could not create renderer for '" + name + "' window: " + SDL_GetError());
        SDL_DestroyWindow(win->sdl_window);
        delete win;
        return false;
    }
    win->texture = _new_texture(win->renderer, w, h);
    if (!win->texture) {
        r_log("Could not create texture for '" + name + "' window: " + SDL_GetError());
        SDL_DestroyRenderer(win->renderer);
        SDL_DestroyWindow(win->sdl_window);
        delete win;
        return false;
    }
    SDL_SetRenderDrawColor(win->renderer, 0, 0, 0, 255);
    SDL_RenderClear(win->renderer);

    // A window is useless without its screen: leave no trace of it then.
    win->screen = _newsrf_t(w, h, name + "_screen", &addr);
    if (!win->screen) {
        SDL_DestroyTexture(win->texture);
        SDL_DestroyRenderer(win->renderer);
        SDL_DestroyWindow(win->sdl_window);
        delete win;
        return false;
    }
    __windows[name] = win;
    _select(win);
    win->scale_x = (float)scale;
    win->scale_y = (float)scale;
    scrmode(smode, (float)scale, (float)scale);
    log("Created new window '" + name + "'.");
    return true;
}

void delwin(std::string name) {
    auto it = __windows.find(name);
    if (it == __windows.end()) {
        r_log("Could not delete inexistant window '" + name + "'.");
        return;
    }
    window_t* win = it->second;
    const bool was_current = win == __win;
    surface_t* screen = win->screen;
    win->screen = nullptr;
    _delsrf_t(screen);
    SDL_DestroyTexture(win->texture);
    SDL_DestroyRenderer(win->renderer);
    SDL_DestroyWindow(win->sdl_window);
    __windows.erase(it);
    delete win;
    // Nothing may go on drawing into the deleted window: the main window takes
    // over, or no window at all when the main window itself went.
    if (was_current) {
        auto main = __windows.find(main_window);
        _select(main != __windows.end() ? main->second : nullptr);
    }
    log("Deleted window '" + name + "'.");
}

void window(std::string name) {
    auto it = __windows.find(name);
    if (it == __windows.end()) {
        r_log("Window '" + name + "' doesn't exist.");
        return;
    }
    _select(it->second);
}

void flip() {
    if (__win) _flip(__win);
}

void flip(std::string name) {
    auto it = __windows.find(name);
    if (it == __windows.end()) {
        r_log("Surface '" + name + "' doesn't exist.");
        return;
    }
    _flip(it->second);
}

void _flip(window_t* win) {
    const surface_t* screen = win->screen;
    if (!screen || !*screen->ptr) return;  // no screen to show

    // Palette and presentation swap folded into one lookup per pixel.
    uint32_t lut[256];
    presented_palette(lut);
    uint32_t opaque = 0xFF000000u;
    for (int p = 0; p < 256; p++) opaque &= lut[p];
    SDL_SetRenderTarget(win->renderer, nullptr);
    if (opaque == 0xFF000000u && _present_direct(win, lut)) {
        for (auto hook : __present_hooks) hook(win);
        SDL_RenderPresent(win->renderer);
        if (win->trsp >= 0) _trsp_presented(win);
        return;
    }

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win->texture, nullptr, &pixels, &pitch) != 0) {
        r_log("Could not lock SDL texture for writing.");
    } else {
        const uint8_t* src = *screen->ptr;
        const uint32_t w = screen->w, h = screen->h;
        for (uint32_t y = 0; y < h; y++) {
            uint32_t* dst = (uint32_t*)((uint8_t*)pixels + (size_t)y * pitch);
            const uint8_t* row = src + (size_t)y * w;
            for (uint32_t x = 0; x < w; x++) dst[x] = lut[row[x]];
        }
        SDL_UnlockTexture(win->texture);
    }
    SDL_RenderCopy(win->renderer, win->texture, nullptr, nullptr);
    for (auto hook : __present_hooks) hook(win);
    SDL_RenderPresent(win->renderer);
    if (win->trsp >= 0) _trsp_presented(win);
}

void scrmode(std::string mode, float sx, float sy) {
    window_t* win = __win;
    if (!win) return;
    const int w = win->screen ? (int)win->screen->w : 0, h = win->screen ? (int)win->screen->h : 0;
    if (mode == "stretch") {
        win->smode = 0;
        SDL_RenderSetIntegerScale(win->renderer, SDL_FALSE);
        SDL_RenderSetLogicalSize(win->renderer, 0, 0);
    } else if (mode == "intscale") {
        win->smode = 1;
        SDL_RenderSetLogicalSize(win->renderer, w, h);
        SDL_RenderSetIntegerScale(win->renderer, SDL_TRUE);
    } else if (mode == "scale") {
        win->smode = 2;
        SDL_RenderSetLogicalSize(win->renderer, w, h);
        SDL_RenderSetIntegerScale(win->renderer, SDL_FALSE);
    } else if (mode == "fixed") {
        win->smode = 3;
        SDL_RenderSetScale(win->renderer, sx, sy);
        win->scale_x = sx;
        win->scale_y = sy;
    } else if (mode == "resize") {
        if (!(sx > 0 && sy > 0)) {
            r_log("Cannot set screen mode as 'resize' with scale of 0 or less.");
            return;
        }
        win->smode = 4;
        SDL_RenderSetScale(win->renderer, sx, sy);
        win->scale_x = sx;
        win->scale_y = sy;
    } else {
        r_log("Screen mode '" + mode + "' doesn't exist.");
    }
    SDL_RenderClear(win->renderer);
}

std::string scrmode(float* sx, float* sy) {
    window_t* win = __win;
    if (!win) {
        if (sx) *sx = 0;
        if (sy) *sy = 0;
        return "";
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win->sdl_window, &ww, &wh);
    const int w = win->screen ? (int)win->screen->w : 0, h = win->screen ? (int)win->screen->h : 0;
    // An empty screen has no scale rather than a division by zero.
    float x = 0, y = 0;
    std::string name;
    switch (win->smode) {
    case 0:
        name = "stretch";
        x = w ? (float)ww / w : 0;
        y = h ? (float)wh / h : 0;
        break;
    case 1:
        name = "intscale";
        x = y = (w && h) ? (float)std::min(ww / w, wh / h) : 0;
        break;
    case 2:
        name = "scale";
        x = y = (w && h) ? std::min((float)ww / w, (float)wh / h) : 0;
        break;
    case 3:
        name = "fixed";
        x = win->scale_x;
        y = win->scale_y;
        break;
    default:
        name = "resize";
        x = win->scale_x;
        y = win->scale_y;
        break;
    }
    if (sx) *sx = x;
    if (sy) *sy = y;
    return name;
}

void scrsize(unsigned int w, unsigned int h) {
    window_t* win = __win;
    if (!win) return;
    surface_t* old = win->screen;
    if (old && old->w == w && old->h == h) return;

    SDL_Texture* texture = _new_texture(win->renderer, w, h);
    if (!texture) {
        r_log(std::string("Attempt to resize screen failed - could not create new screen texture: ") +
              SDL_GetError());
        return;
    }

    // The new screen takes the old one's name and place; a window that lost
    // its screen gets a new one wherever it fits in the current chunk.
    const std::string current = memory::chkinfo(nullptr, nullptr, nullptr);
    std::string name = old ? old->name : "", chunk = old ? old->chunk : current;
    int addr = old ? old->addr : -1;
    const unsigned int old_w = old ? old->w : 0, old_h = old ? old->h : 0;
    if (!old)
        for (const auto& [n, wi] : __windows)
            if (wi == win) name = n + "_screen";
    win->screen = nullptr;
    _delsrf_t(old);

    // A larger screen at the old place must not run into other requests;
    // it moves to the first place it fits then.
    memory::chunk(chunk);
    int at = _free_at(addr, (uint64_t)w * h) ? addr : -1;
    win->screen = _newsrf_t(w, h, name, &at);
    if (win->screen) {
        SDL_DestroyTexture(win->texture);
        win->texture = texture;
    } else if (old) {
        // The old pixels are still in place: take the old screen back.
        at = addr;
        win->screen = _newsrf_t(old_w, old_h, name, &at);
        if (win->screen) {
            SDL_DestroyTexture(texture);
        } else {
            SDL_DestroyTexture(win->texture);
            win->texture = texture;
        }
    } else {
        SDL_DestroyTexture(texture);
    }
    __screen = win->screen ? win->screen : _no_surface();
    target();
    memory::chunk(current);

    // "intscale" and "scale" place the screen through the logical size.
    if (win->screen && (win->smode == 1 || win->smode == 2))
        SDL_RenderSetLogicalSize(win->renderer, (int)win->screen->w, (int)win->screen->h);
    SDL_RenderClear(win->renderer);
}

void scrsize(unsigned int* w, unsigned int* h) {
    const surface_t* screen = __win ? __win->screen : nullptr;
    if (w) *w = screen ? screen->w : 0;
    if (h) *h = screen ? screen->h : 0;
}

void _open_next_window_at(int x, int y) {
    __next_placed = true;
    __next_x = x;
    __next_y = y;
}

void _window_size_react(unsigned int id, int w, int h) {
    for (const auto& [name, win] : __windows)
        if (SDL_GetWindowID(win->sdl_window) == id) {
            _window_size_react(win, w, h);
            return;
        }
}

void _window_size_react(window_t* win, int w, int h) {
    if (!win || win->smode != 4) return;
    window_t* previous = __win;
    __win = win;
    scrsize(_screen_extent(w, win->scale_x), _screen_extent(h, win->scale_y));
    _select(previous);
}

// ---- internals -----------------------------------------------------------------------

static SDL_Texture* _new_texture(SDL_Renderer* renderer, unsigned int w, unsigned int h) {
    if (w > __max_screen_extent || h > __max_screen_extent) {
        SDL_SetError("Texture dimensions are limited to %ux%u", __max_screen_extent, __max_screen_extent);
        return nullptr;
    }
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, (int)w, (int)h);
}

// The renderer's copy of the screen texture repeats every screen pixel a whole
// number of times when the placed screen is a whole multiple of the screen,
// lies inside the window and the palette is opaque. The same pixels are then
// written here straight into the window's surface, looked up and repeated in
// one pass, so the renderer has no texture to scale and blend. False (nothing
// written) where the copy would do anything else.
static bool _present_direct(window_t* win, const uint32_t lut[256]) {
    const surface_t* screen = win->screen;
    SDL_Surface* out = SDL_GetWindowSurface(win->sdl_window);
    if (!out || !out->pixels || SDL_MUSTLOCK(out)) return false;
    const Uint32 format = out->format->format;
    if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return false;
    const placement_t p = _placement(win);
    const SDL_Rect& d = p.dst;
    if (p.out_w != out->w || p.out_h != out->h || d.x < 0 || d.y < 0 || d.w > p.out_w - d.x ||
        d.h > p.out_h - d.y)
        return false;
    const uint32_t w = screen->w, h = screen->h;
    int kx = 0, ky = 0;
    if (!_whole_steps(w, d.w, &kx) || !_whole_steps(h, d.h, &ky)) return false;

    // Whatever the renderer still has queued lands first, as it would have.
    SDL_RenderFlush(win->renderer);
    // The copy blends opaque texels, which leaves an RGB888 pixel's unused byte 0.
    const uint32_t keep = format == SDL_PIXELFORMAT_RGB888 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) colours[i] = lut[i] & keep;
    const uint8_t* src = *screen->ptr;
    uint8_t* base = (uint8_t*)out->pixels + (size_t)d.y * out->pitch + (size_t)d.x * 4;
    const size_t row_bytes = (size_t)d.w * 4;
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* row = src + (size_t)y * w;
        uint8_t* first = base + (size_t)y * ky * out->pitch;
        uint32_t* dst = (uint32_t*)first;
        switch (kx) {
        case 1:
            for (uint32_t x = 0; x < w; x++) dst[x] = colours[row[x]];
            break;
        case 2:
            for (uint32_t x = 0; x < w; x++, dst += 2) dst[0] = dst[1] = colours[row[x]];
            break;
        case 3:
            for (uint32_t x = 0; x < w; x++, dst += 3) dst[0] = dst[1] = dst[2] = colours[row[x]];
            break;
        case 4:
            for (uint32_t x = 0; x < w; x++, dst += 4) dst[0] = dst[1] = dst[2] = dst[3] = colours[row[x]];
            break;
        default:
            for (uint32_t x = 0; x < w; x++, dst += kx) std::fill(dst, dst + kx, colours[row[x]]);
            break;
        }
        for (int r = 1; r < ky; r++) std::memcpy(first + (size_t)r * out->pitch, first, row_bytes);
    }
    return true;
}

// True when a nearest-pixel scale of n screen lines onto dn window lines
// shows line i / k at window line i for a whole k (set in *k). The renderer
// steps through the screen in 16.16 fixed point from half a step: window line
// i shows (step / 2 + i * step) >> 16 with step = 65536 / k, rounded down.
// Never early there; late at the start of block j once the loss, j times
// 65536 mod k, passes half a step.
static bool _whole_steps(uint32_t n, int dn, int* k) {
    if (n == 0 || dn <= 0 || (uint32_t)dn % n) return false;
    const uint64_t m = (uint32_t)dn / n;
    if (m > 65536) return false;
    const uint64_t step = 65536 / m;
    *k = (int)m;
    return step / 2 >= (uint64_t)(n - 1) * (65536 % m);
}

// Makes win current (null: none), its screen the screen and the draw target.
static void _select(window_t* win) {
    __win = win;
    __screen = win && win->screen ? win->screen : _no_surface();
    target();
}

// True when [addr, addr + size) of the current chunk meets no request.
static bool _free_at(int addr, uint64_t size) {
    if (addr < 0) return false;
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    const uint64_t a = (uint32_t)addr, b = a + size;
    for (size_t i = 0; i < addrs.size(); i++) {
        const uint64_t ra = (uint32_t)addrs[i], rb = ra + (uint32_t)sizes[i];
        if (ra < b && a < rb) return false;
    }
    return true;
}

// Window pixels over the scale, truncated; out-of-range results become 0 or
// the largest unsigned value, so the texture step refuses them.
static unsigned int _screen_extent(int window_extent, float scale) {
    const float q = (float)window_extent / scale;
    if (!(q >= 1.0f)) return 0;
    if (q >= 4294967295.0f) return UINT32_MAX;
    return (unsigned int)q;
}

// ---- window properties --------------------------------------------------------------

static bool _trsp_apply(window_t* win, _trsp_t& t);
static void _trsp_unsupported();
static std::string _window_name(const window_t* win);
static int _edge(int s, int n, int d0, int dn, int limit);

void winmode(std::string mode) {
    window_t* win = __win;
    if (!win) return;
    SDL_Window* w = win->sdl_window;
    if (mode == "resize") {
        SDL_SetWindowFullscreen(w, 0);
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowResizable(w, SDL_TRUE);
        win->wmode = 0;
    } else if (mode == "fullscreen") {
        SDL_SetWindowResizable(w, SDL_FALSE);
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        win->wmode = 1;
    } else if (mode == "borderless") {
        SDL_SetWindowFullscreen(w, 0);
        SDL_SetWindowResizable(w, SDL_FALSE);
        SDL_SetWindowBordered(w, SDL_FALSE);
        win->wmode = 2;
    } else if (mode == "fixed") {
        SDL_SetWindowFullscreen(w, 0);
        SDL_SetWindowResizable(w, SDL_FALSE);
        SDL_SetWindowBordered(w, SDL_TRUE);
        win->wmode = 3;
    } else {
        r_log("Window mode '" + mode + "' doesn't exist.");
    }
}

std::string winmode() {
    if (!__win) return "none";
    switch (__win->wmode) {
    case 0: return "resize";
    case 1: return "fullscreen";
    case 2: return "borderless";
    case 3: return "fixed";
    default: return "none";
    }
}

void wintitle(std::string title) {
    if (__win) SDL_SetWindowTitle(__win->sdl_window, title.c_str());
}

std::string wintitle() {
    return __win ? SDL_GetWindowTitle(__win->sdl_window) : "";
}

// SDL windows take their always-on-top state only when created: the window,
// its renderer and texture are made anew with everything else carried over.
// The new ones are made before the old ones go, so a failure changes nothing.
void wintop(bool top) {
    window_t* win = __win;
    if (!win) return;
    if (!platform::window_placing()) {
        if (top) debug::w_log("Keeping a window on top is not supported on this platform.");
        return;
    }
    const Uint32 old_flags = SDL_GetWindowFlags(win->sdl_window);
    if (((old_flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0) == top) return;
    const Uint32 flags = top ? old_flags | SDL_WINDOW_ALWAYS_ON_TOP : old_flags & ~SDL_WINDOW_ALWAYS_ON_TOP;
    const std::string title = SDL_GetWindowTitle(win->sdl_window);
    int x = 0, y = 0, w = 0, h = 0, tw = 0, th = 0, lw = 0, lh = 0;
    SDL_GetWindowPosition(win->sdl_window, &x, &y);
    SDL_GetWindowSize(win->sdl_window, &w, &h);
    SDL_QueryTexture(win->texture, nullptr, nullptr, &tw, &th);
    SDL_RenderGetLogicalSize(win->renderer, &lw, &lh);
    const SDL_bool integer_scale = SDL_RenderGetIntegerScale(win->renderer);

    const std::string name = _window_name(win);
    SDL_Window* sdl_window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (!sdl_window) {
        r_log("Could not re-create '" + name + "' window: " + SDL_GetError());
        return;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        r_log("Could not create renderer for '" + name + "' window: " + SDL_GetError());
        SDL_DestroyWindow(sdl_window);
        return;
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
    if (!texture) {
        r_log("Could not create texture for '" + name + "' window: " + SDL_GetError());
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(sdl_window);
        return;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    const Uint32 old_id = SDL_GetWindowID(win->sdl_window);
    SDL_DestroyTexture(win->texture);
    SDL_DestroyRenderer(win->renderer);
    SDL_DestroyWindow(win->sdl_window);
    win->sdl_window = sdl_window;
    win->renderer = renderer;
    win->texture = texture;

    // The screen lands where it did: the logical size and integer scaling the
    // old renderer had, and the scale of the "fixed" and "resize" modes.
    if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(renderer, lw, lh);
    SDL_RenderSetIntegerScale(renderer, integer_scale);
    if (win->smode == 3 || win->smode == 4) SDL_RenderSetScale(renderer, win->scale_x, win->scale_y);
    SDL_RenderClear(renderer);

    // The transparency goes on with the same colour.
    auto it = __trsp.find(old_id);
    _trsp_t t{__plt[win->trsp & 0xFF] & 0xFFFFFF, false, platform::keying_t::unsupported, false, {}};
    if (it != __trsp.end()) {
        t = std::move(it->second);
        t.sent = false;
        __trsp.erase(it);
    }
    if (win->trsp >= 0) {
        if (!_trsp_apply(win, t)) _trsp_unsupported();
        __trsp[SDL_GetWindowID(sdl_window)] = std::move(t);
    }
    if (old_flags & SDL_WINDOW_MOUSE_CAPTURE) SDL_CaptureMouse(SDL_TRUE);
    if (old_flags & SDL_WINDOW_INPUT_FOCUS) SDL_RaiseWindow(sdl_window);
}

bool wintop() {
    return __win && (SDL_GetWindowFlags(__win->sdl_window) & SDL_WINDOW_ALWAYS_ON_TOP);
}

void wintrsp(int index, bool click_through) {
    window_t* win = __win;
    if (!win) return;
    if (index >= 0) index &= 0xFF;
    const Uint32 id = SDL_GetWindowID(win->sdl_window);
    bool supported = true;
    if (win->trsp >= 0) {
        auto it = __trsp.find(id);
        const uint32_t old_rgb = it != __trsp.end() ? it->second.rgb : __plt[win->trsp & 0xFF] & 0xFFFFFF;
        supported = platform::window_layered(win->sdl_window, false, false);
        supported &= platform::window_colour_key(win->sdl_window, old_rgb, 255) != platform::keying_t::unsupported;
        if (it != __trsp.end()) __trsp.erase(it);
    }
    if (index >= 0) {
        // Records of windows that no longer exist go first.
        for (auto it = __trsp.begin(); it != __trsp.end();)
            it = SDL_GetWindowFromID(it->first) ? std::next(it) : __trsp.erase(it);
        _trsp_t t{__plt[index] & 0xFFFFFF, click_through, platform::keying_t::unsupported, false, {}};
        supported &= _trsp_apply(win, t);
        __trsp[id] = std::move(t);
    }
    win->trsp = index;
    if (!supported) _trsp_unsupported();
}

int wintrsp() {
    return __win ? __win->trsp : -1;
}

void windisp(int* x1, int* y1, int* x2, int* y2) {
    SDL_Rect r{};
    if (!__win || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(__win->sdl_window), &r) != 0) r = SDL_Rect{};
    if (x1) *x1 = r.x;
    if (y1) *y1 = r.y;
    if (x2) *x2 = r.x + r.w;
    if (y2) *y2 = r.y + r.h;
}

void winlay(int x, int y, int w, int h) {
    window_t* win = __win;
    if (!win) return;
    if (w > 0 && h > 0 && ((unsigned)w > __max_screen_extent || (unsigned)h > __max_screen_extent)) {
        r_log("Cannot lay out '" + _window_name(win) + "' window at " + std::to_string(w) + " x " +
              std::to_string(h) + " pixels: windows are limited to " + std::to_string(__max_screen_extent) + " x " +
              std::to_string(__max_screen_extent) + ".");
        return;
    }
    if (platform::window_placing())
        SDL_SetWindowPosition(win->sdl_window, x, y);
    else
        debug::w_log("Placing a window is not supported on this platform; only its size changes.");
    if (w <= 0 || h <= 0) return;
    SDL_SetWindowSize(win->sdl_window, w, h);
    if (win->smode == 4) scrsize(_screen_extent(w, win->scale_x), _screen_extent(h, win->scale_y));
}

void winlay(int* x, int* y, int* w, int* h) {
    int px = 0, py = 0, pw = 0, ph = 0;
    if (__win) {
        SDL_GetWindowPosition(__win->sdl_window, &px, &py);
        SDL_GetWindowSize(__win->sdl_window, &pw, &ph);
    }
    if (x) *x = px;
    if (y) *y = py;
    if (w) *w = pw;
    if (h) *h = ph;
}

void winfocus() {
    if (__win) SDL_RaiseWindow(__win->sdl_window);
}

// The renderer copies the texture onto its whole viewport. SDL reports the
// viewport divided by the render scale, so it is read at scale 1; the copy's
// size passes through the scale in single precision, as the renderer does.
static placement_t _placement(const window_t* win) {
    placement_t p{};
    SDL_GetRendererOutputSize(win->renderer, &p.out_w, &p.out_h);
    float sx = 1, sy = 1;
    SDL_Rect vp{};
    SDL_RenderGetScale(win->renderer, &sx, &sy);
    SDL_RenderSetScale(win->renderer, 1, 1);
    SDL_RenderGetViewport(win->renderer, &vp);
    SDL_RenderSetScale(win->renderer, sx, sy);
    auto through = [](int extent, float scale) {
        const float e = (float)extent / scale * scale;
        return scale > 0 && e >= 0 && e < 2147483647.0f ? (int)e : extent;
    };
    p.dst = SDL_Rect{vp.x, vp.y, through(vp.w, sx), through(vp.h, sy)};
    return p;
}

void _trsp_region(const uint8_t* pixels, uint32_t w, uint32_t h, const bool keyed[256],
                  const placement_t& place, bool outside_shown, std::vector<SDL_Rect>& rects) {
    rects.clear();
    __trsp_prev_runs.clear();
    const int out_w = place.out_w, out_h = place.out_h;
    if (out_w <= 0 || out_h <= 0) return;
    const SDL_Rect& d = place.dst;
    // Window column where each screen column begins (each window pixel shows
    // the screen pixel under its centre), clipped to the window; rows alike.
    __trsp_cols.resize((size_t)w + 1);
    __trsp_rows.resize((size_t)h + 1);
    for (uint32_t i = 0; i <= w; i++) __trsp_cols[i] = _edge((int)i, (int)w, d.x, d.w, out_w);
    for (uint32_t i = 0; i <= h; i++) __trsp_rows[i] = _edge((int)i, (int)h, d.y, d.h, out_h);
    const int left = __trsp_cols[0], right = __trsp_cols[w];

    // Runs are [start, end) pairs of window columns; touching runs merge.
    auto run = [](int a, int b) {
        if (a >= b) return;
        if (!__trsp_runs.empty() && __trsp_runs.back() == a) __trsp_runs.back() = b;
        else {
            __trsp_runs.push_back(a);
            __trsp_runs.push_back(b);
        }
    };
    auto emit = [&rects](int y0, int y1) {
        if (y0 >= y1) return;
        // A band like the one just above it only makes that one taller.
        if (!rects.empty() && __trsp_runs == __trsp_prev_runs && rects.back().y + rects.back().h == y0) {
            for (size_t i = rects.size() - __trsp_runs.size() / 2; i < rects.size(); i++) rects[i].h += y1 - y0;
            return;
        }
        for (size_t i = 0; i < __trsp_runs.size(); i += 2)
            rects.push_back(SDL_Rect{__trsp_runs[i], y0, __trsp_runs[i + 1] - __trsp_runs[i], y1 - y0});
        __trsp_prev_runs.swap(__trsp_runs);
    };

    __trsp_runs.clear();
    if (outside_shown) run(0, out_w);
    emit(0, __trsp_rows[0]);
    for (uint32_t y = 0; y < h; y++) {
        const int y0 = __trsp_rows[y], y1 = __trsp_rows[y + 1];
        if (y0 >= y1) continue;
        __trsp_runs.clear();
        if (outside_shown) run(0, left);
        const uint8_t* row = pixels + (size_t)y * w;
        for (uint32_t x = 0; x < w;) {
            while (x < w && keyed[row[x]]) x++;
            const uint32_t start = x;
            while (x < w && !keyed[row[x]]) x++;
            run(__trsp_cols[start], __trsp_cols[x]);
        }
        if (outside_shown) run(right, out_w);
        emit(y0, y1);
    }
    __trsp_runs.clear();
    if (outside_shown) run(0, out_w);
    emit(__trsp_rows[h], out_h);
}

static void _trsp_presented(window_t* win) {
    auto it = __trsp.find(SDL_GetWindowID(win->sdl_window));
    if (it == __trsp.end() || it->second.keying != platform::keying_t::region) return;
    const surface_t* screen = win->screen;
    if (!screen || !*screen->ptr) return;
    _trsp_t& t = it->second;
    uint32_t shown[256];
    presented_palette(shown);
    bool keyed[256];
    for (int p = 0; p < 256; p++) keyed[p] = (shown[p] & 0xFFFFFF) == t.rgb;
    // Outside the screen the window shows the renderer's opaque black.
    _trsp_region(*screen->ptr, screen->w, screen->h, keyed, _placement(win), t.rgb != 0, __trsp_rects);
    if (t.sent && t.shown.size() == __trsp_rects.size() &&
        (t.shown.empty() || !std::memcmp(t.shown.data(), __trsp_rects.data(), t.shown.size() * sizeof(SDL_Rect))))
        return;
    platform::window_region(win->sdl_window, __trsp_rects.data(), __trsp_rects.size());
    t.shown.swap(__trsp_rects);
    t.sent = true;
}

// Makes the native window layered and keys its colour out; false where the
// platform cannot.
static bool _trsp_apply(window_t* win, _trsp_t& t) {
    const bool layered = platform::window_layered(win->sdl_window, true, t.click_through);
    t.keying = platform::window_colour_key(win->sdl_window, t.rgb, 0);
    return layered && t.keying != platform::keying_t::unsupported;
}

// Where transparency cannot be shown it is still recorded; one line says so.
static void _trsp_unsupported() {
    const char* driver = SDL_GetCurrentVideoDriver();
    debug::w_log(std::string("Window transparency is not supported with the '") + (driver ? driver : "none") +
                 "' video driver.");
}

static std::string _window_name(const window_t* win) {
    for (const auto& [name, w] : __windows)
        if (w == win) return name;
    return "";
}

// Where screen line s of n begins along a window axis whose placed span is
// [d0, d0 + dn), clipped to [0, limit]. The renderer's nearest-pixel scaling
// steps through the screen in 16.16 fixed point from half a step: window line
// i shows screen line (step / 2 + i * step) >> 16.
static int _edge(int s, int n, int d0, int dn, int limit) {
    int64_t offset = 0;
    if (dn > 0 && n > 0) {
        const int64_t step = ((int64_t)n << 16) / dn, num = ((int64_t)s << 16) - step / 2;
        if (s >= n || step == 0) offset = s > 0 ? dn : 0;
        else offset = num <= 0 ? 0 : (num + step - 1) / step;
    }
    return (int)std::clamp<int64_t>(d0 + offset, 0, limit);
}

// ---- fullscreen and the pointer -----------------------------------------------------

void winfull(std::string name, bool on) {
    auto it = __windows.find(name);
    if (it == __windows.end()) {
        r_log("Window '" + name + "' doesn't exist.");
        return;
    }
    window_t* win = it->second;
    if (on == winfull(name)) return;
    SDL_Window* w = win->sdl_window;
    const Uint32 id = SDL_GetWindowID(w);
    if (on) {
        _windowed_t before = {win->wmode, {}};
        SDL_GetWindowPosition(w, &before.lay.x, &before.lay.y);
        SDL_GetWindowSize(w, &before.lay.w, &before.lay.h);
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            r_log("Could not make window '" + name + "' fullscreen: " + SDL_GetError());
            return;
        }
        __before_full[id] = before;
        win->wmode = 1;
    } else {
        // A window made fullscreen from the start goes back to a plain bordered
        // one. Its layout is set again: without a window manager nobody else
        // restores it.
        static const char* const modes[] = {"resize", "fixed", "borderless", "fixed"};
        auto it = __before_full.find(id);
        const bool known = it != __before_full.end();
        const _windowed_t before = known ? it->second : _windowed_t{3, {}};
        if (known) __before_full.erase(it);
        window_t* current = __win;
        __win = win;
        winmode(modes[before.wmode >= 0 && before.wmode <= 3 ? before.wmode : 3]);
        __win = current;
        if (known) {
            SDL_SetWindowSize(w, before.lay.w, before.lay.h);
            SDL_SetWindowPosition(w, before.lay.x, before.lay.y);
        }
    }
    // The letterbox around the screen must not show what the old size left.
    SDL_RenderClear(win->renderer);
}

bool winfull(std::string name) {
    auto it = __windows.find(name);
    return it != __windows.end() && (SDL_GetWindowFlags(it->second->sdl_window) & SDL_WINDOW_FULLSCREEN);
}

bool _desktop_to_screen(int gx, int gy, int* x, int* y) {
    *x = *y = 0;
    const window_t* win = __win;
    if (!win || !win->screen || win->screen->w == 0 || win->screen->h == 0) return false;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(win->sdl_window, &wx, &wy);
    SDL_GetWindowSize(win->sdl_window, &ww, &wh);
    const placement_t p = _placement(win);
    if (ww <= 0 || wh <= 0 || p.dst.w <= 0 || p.dst.h <= 0) return false;
    // Desktop to window coordinates, to output pixels (more of them on dense
    // displays), to screen pixels; rounded down so a point left of or above
    // the screen is negative.
    auto to_screen = [](int g, int wpos, int wsize, int out, int dst, int dsize, uint32_t size) {
        const double o = (double)((int64_t)g - wpos) * out / wsize;
        const double s = std::floor((o - dst) * size / dsize);
        return s < -2147483648.0 ? INT32_MIN : s > 2147483647.0 ? INT32_MAX : (int)s;
    };
    *x = to_screen(gx, wx, ww, p.out_w, p.dst.x, p.dst.w, win->screen->w);
    *y = to_screen(gy, wy, wh, p.out_h, p.dst.y, p.dst.h, win->screen->h);
    return true;
}

uint32_t _window_at(int gx, int gy) {
    auto inside = [&](const window_t* win) {
        if (!win || !win->sdl_window) return false;
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(win->sdl_window, &wx, &wy);
        SDL_GetWindowSize(win->sdl_window, &ww, &wh);
        return gx >= wx && gy >= wy && (int64_t)gx < (int64_t)wx + ww && (int64_t)gy < (int64_t)wy + wh;
    };
    if (inside(__win)) return SDL_GetWindowID(__win->sdl_window);
    for (const auto& [name, win] : __windows)
        if (inside(win)) return SDL_GetWindowID(win->sdl_window);
    return 0;
}

void _add_present_hook(void (*hook)(window_t* win)) {
    if (std::find(__present_hooks.begin(), __present_hooks.end(), hook) == __present_hooks.end())
        __present_hooks.push_back(hook);
}

void _remove_present_hook(void (*hook)(window_t* win)) {
    __present_hooks.erase(std::remove(__present_hooks.begin(), __present_hooks.end(), hook), __present_hooks.end());
}

} // namespace ember::gfx
