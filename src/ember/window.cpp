#include "ember/window.h"

#include "ember/debug.h"
#include "ember/memory.h"

#include <cmath>
#include <vector>

namespace ember::gfx {

using debug::log;
using debug::r_log;

static SDL_Texture* _new_texture(SDL_Renderer* renderer, unsigned int w, unsigned int h);
static void _select(window_t* win);
static unsigned int _screen_extent(int window_extent, float scale);
static bool _free_at(int addr, uint64_t size);

// ---- state -------------------------------------------------------------------------

std::unordered_map<std::string, window_t*> __windows;
window_t* __win = nullptr;

// Screens larger than this are refused: the software renderer would try to
// allocate any texture it is asked for.
static const unsigned int __max_screen_extent = 16384;

// ---- windows and presentation -------------------------------------------------------

bool newwin(std::string name, unsigned int w, unsigned int h, unsigned int scale, std::string wmode,
            std::string smode, int addr) {
    if (__windows.count(name)) {
        r_log("Could not create '" + name + "' window: name is already taken.");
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

    const uint64_t ww = (uint64_t)w * scale, wh = (uint64_t)h * scale;
    if (ww > INT32_MAX || wh > INT32_MAX) {
        SDL_SetError("Window is too large.");
    } else {
        win->sdl_window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, (int)ww,
                                           (int)wh, flags);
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
        auto main = __windows.find("__ember__");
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

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win->texture, nullptr, &pixels, &pitch) != 0) {
        r_log("Could not lock SDL texture for writing.");
    } else {
        // Palette and presentation swap folded into one lookup per pixel.
        uint32_t lut[256];
        for (int p = 0; p < 256; p++) lut[p] = __plt[__pltswp_fp[p]];
        const uint8_t* src = *screen->ptr;
        const uint32_t w = screen->w, h = screen->h;
        for (uint32_t y = 0; y < h; y++) {
            uint32_t* dst = (uint32_t*)((uint8_t*)pixels + (size_t)y * pitch);
            const uint8_t* row = src + (size_t)y * w;
            for (uint32_t x = 0; x < w; x++) dst[x] = lut[row[x]];
        }
        SDL_UnlockTexture(win->texture);
    }
    SDL_SetRenderTarget(win->renderer, nullptr);
    SDL_RenderCopy(win->renderer, win->texture, nullptr, nullptr);
    SDL_RenderPresent(win->renderer);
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

} // namespace ember::gfx
