#include "ember/platform.h"

#include <SDL_syswm.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#if defined(EMBER_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#define EMBER_X11_SHAPE 1
#endif

extern char** environ;

namespace ember::platform {

#ifdef EMBER_X11_SHAPE
struct x11_window_t {
    Display* display;
    Window window;
};
static bool _x11_window(SDL_Window* window, x11_window_t* out);
static void _x11_reset_shape(const x11_window_t& x, int kind);

// Rectangles handed to the X server; kept between calls.
static std::vector<XRectangle> __xrects;
// The display whose Shape extension was last asked about, and the answer.
static Display* __shape_display = nullptr;
static bool __shape_usable = false;
#endif

// The opener is started through a short-lived intermediate child so that it
// is reparented and never left as a zombie of the engine.
void open_url(const std::string& url) {
    pid_t middle = fork();
    if (middle < 0) return;
    if (middle == 0) {
        pid_t pid;
        char* argv[] = {(char*)"xdg-open", (char*)url.c_str(), nullptr};
        posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
        _exit(0);
    }
    waitpid(middle, nullptr, 0);
}

// ---- window transparency ------------------------------------------------------------
// On X11 the Shape extension does the work: click-through empties the window's
// input shape, and keying a colour sets its bounding shape to the region the
// engine computes from each presented picture. Other video drivers (Wayland,
// the dummy driver) have no such facility.

#ifdef EMBER_X11_SHAPE

bool window_layered(SDL_Window* window, bool layered, bool click_through) {
    x11_window_t x;
    if (!_x11_window(window, &x)) return false;
    if (layered && click_through) {
        XShapeCombineRectangles(x.display, x.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
        _x11_reset_shape(x, ShapeInput);
    }
    if (!layered) _x11_reset_shape(x, ShapeBounding);
    XFlush(x.display);
    return true;
}

keying_t window_colour_key(SDL_Window* window, uint32_t, uint8_t alpha) {
    x11_window_t x;
    if (!_x11_window(window, &x)) return keying_t::unsupported;
    if (alpha == 255) {
        _x11_reset_shape(x, ShapeBounding);
        XFlush(x.display);
    }
    return keying_t::region;
}

void window_region(SDL_Window* window, const SDL_Rect* rects, size_t count) {
    x11_window_t x;
    if (!_x11_window(window, &x)) return;
    __xrects.clear();
    for (size_t i = 0; i < count; i++) {
        const SDL_Rect& r = rects[i];
        // X rectangles are 16-bit; windows are far smaller than that.
        if (r.w <= 0 || r.h <= 0 || r.x > 32767 || r.y > 32767) continue;
        __xrects.push_back(XRectangle{(short)r.x, (short)r.y, (unsigned short)std::min(r.w, 65535),
                                      (unsigned short)std::min(r.h, 65535)});
    }
    XShapeCombineRectangles(x.display, x.window, ShapeBounding, 0, 0, __xrects.data(), (int)__xrects.size(),
                            ShapeSet, Unsorted);
    XFlush(x.display);
}

// ---- internals -----------------------------------------------------------------------

// The X display and window behind an SDL window, when it is an X11 window on a
// server with the Shape extension.
static bool _x11_window(SDL_Window* window, x11_window_t* out) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Input shapes came with version 1.1 of the extension.
    if (info.info.x11.display != __shape_display) {
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        __shape_display = info.info.x11.display;
        __shape_usable = XShapeQueryExtension(__shape_display, &event_base, &error_base) &&
                         XShapeQueryVersion(__shape_display, &major, &minor) &&
                         (major > 1 || (major == 1 && minor >= 1));
    }
    if (!__shape_usable) return false;
    out->display = info.info.x11.display;
    out->window = info.info.x11.window;
    return true;
}

// Back to the window's plain rectangle.
static void _x11_reset_shape(const x11_window_t& x, int kind) {
    XShapeCombineMask(x.display, x.window, kind, 0, 0, None, ShapeSet);
}

#else

bool window_layered(SDL_Window*, bool, bool) { return false; }
keying_t window_colour_key(SDL_Window*, uint32_t, uint8_t) { return keying_t::unsupported; }
void window_region(SDL_Window*, const SDL_Rect*, size_t) {}

#endif

} // namespace ember::platform
