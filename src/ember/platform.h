// What differs by operating system, behind one small interface.
#pragma once
#include <SDL_video.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ember::platform {

// Opens a URL or document with the desktop's default handler, without
// waiting for it. The text is passed as one argument, never to a shell.
void open_url(const std::string& url);

// ---- window transparency ------------------------------------------------------------
// Operations on an SDL window's native window. Each returns false when this
// platform or video driver cannot do it; nothing has changed then.

// Sets or clears the layered property, which lets a colour be keyed out, and
// with it click-through (mouse input passes to whatever lies beneath).
bool window_layered(SDL_Window* window, bool layered, bool click_through);

// How a colour key takes effect.
enum class keying_t {
    unsupported,  // not at all: nothing changed
    native,       // the window system drops the key's pixels by itself
    region,       // the engine hands over the visible region after every presentation
};

// Keys the colour rgb (0xRRGGBB) of a layered window out at opacity alpha
// (0: fully transparent; 255: opaque, which ends the keying).
keying_t window_colour_key(SDL_Window* window, uint32_t rgb, uint8_t alpha);

// Limits what shows of a window keyed by region to these rectangles, in window
// pixels.
void window_region(SDL_Window* window, const SDL_Rect* rects, size_t count);

} // namespace ember::platform
