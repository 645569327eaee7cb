#include "ember/platform.h"

#include <SDL_syswm.h>

#include <windows.h>
#include <shellapi.h>

namespace ember::platform {

static HWND _hwnd(SDL_Window* window);

void open_url(const std::string& url) {
    ShellExecuteA(NULL, "open", url.c_str(), NULL, NULL, SW_SHOWNORMAL);
}

// ---- window transparency ------------------------------------------------------------
// Layered windows: the window system keys the colour out by itself.

bool window_layered(SDL_Window* window, bool layered, bool click_through) {
    HWND hwnd = _hwnd(window);
    if (!hwnd) return false;
    LONG style = GetWindowLongA(hwnd, GWL_EXSTYLE) & ~(WS_EX_LAYERED | WS_EX_TRANSPARENT);
    if (layered) style |= WS_EX_LAYERED;
    if (layered && click_through) style |= WS_EX_TRANSPARENT;
    SetWindowLongA(hwnd, GWL_EXSTYLE, style);
    return true;
}

keying_t window_colour_key(SDL_Window* window, uint32_t rgb, uint8_t alpha) {
    HWND hwnd = _hwnd(window);
    if (!hwnd) return keying_t::unsupported;
    const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    SetLayeredWindowAttributes(hwnd, colour, alpha, LWA_COLORKEY);
    return keying_t::native;
}

void window_region(SDL_Window*, const SDL_Rect*, size_t) {}

// ---- internals -----------------------------------------------------------------------

static HWND _hwnd(SDL_Window* window) {
    if (!window) return NULL;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return NULL;
    return info.info.win.window;
}

} // namespace ember::platform
