// Operating-system windows, each with a palette-indexed screen surface that is
// presented through the palette into a streaming texture.
#pragma once
#include "ember/gfx.h"

#include <SDL.h>

#include <string>
#include <unordered_map>

namespace ember::gfx {

struct window_t {
    SDL_Window* sdl_window;
    SDL_Renderer* renderer;  // always software
    SDL_Texture* texture;    // ARGB8888, streaming, the screen's size
    int wmode;               // 0 "resize", 1 "fullscreen", 2 "borderless", 3 "fixed"
    surface_t* screen;       // "{name}_screen"; null while the window has no usable screen
    int smode;               // 0 "stretch", 1 "intscale", 2 "scale", 3 "fixed", 4 "resize"
    float scale_x;           // renderer scale of the "fixed" and "resize" screen modes
    float scale_y;
    int trsp;                // palette index shown as transparent, negative for none
};

extern std::unordered_map<std::string, window_t*> __windows;
extern window_t* __win;  // the current window; null only when no window exists
// Called by _flip once the screen is on the window and before it is shown, so
// the host can draw over the presented picture without touching the screen.
extern void (*__after_copy)(window_t* win);

// ---- windows and presentation -------------------------------------------------------
bool newwin(std::string name, unsigned int w, unsigned int h, unsigned int scale, std::string wmode,
            std::string smode, int addr);
void delwin(std::string name);
void window(std::string name);
void flip();
void flip(std::string name);
void _flip(window_t* win);
void scrmode(std::string mode, float sx, float sy);
std::string scrmode(float* sx, float* sy);  // the mode's name; the effective scale
void scrsize(unsigned int w, unsigned int h);
void scrsize(unsigned int* w, unsigned int* h);
void _window_size_react(unsigned int id, int w, int h);  // SDL window id
void _window_size_react(window_t* win, int w, int h);

// ---- window properties --------------------------------------------------------------
// All of these act on the current window; without one, setters do nothing and
// getters give neutral values.
void winmode(std::string mode);  // "resize", "fullscreen", "borderless", "fixed"
std::string winmode();           // "none" for an unknown mode number
void wintitle(std::string title);
std::string wintitle();
void wintop(bool top);  // re-creates the window
bool wintop();
void wintrsp(int index, bool click_through);  // index < 0: no transparency
int wintrsp();
void windisp(int* x1, int* y1, int* x2, int* y2);  // bounds of the window's display
void winlay(int x, int y, int w, int h);           // w, h <= 0: only move
void winlay(int* x, int* y, int* w, int* h);
void winfocus();

// Where a window's screen texture lands, in window pixels, and the window's
// own size.
struct placement_t {
    SDL_Rect dst;
    int out_w, out_h;
};
placement_t _placement(const window_t* win);
// The parts of a window that show when the screen pixels whose index is keyed
// are cut out: row bands of rectangles in window pixels, rows of equal bands
// merged. Outside the placed screen the window shows the renderer's clear
// colour, which is kept when outside_shown is set.
void _trsp_region(const uint8_t* pixels, uint32_t w, uint32_t h, const bool keyed[256],
                  const placement_t& place, bool outside_shown, std::vector<SDL_Rect>& rects);
// Called after each presentation of a window with a transparent colour.
void _trsp_presented(window_t* win);

// ---- fullscreen and the pointer -----------------------------------------------------
// Desktop fullscreen for the named window (its screen mode keeps placing the
// screen); leaving it gives the window back the mode it had before.
void winfull(std::string name, bool on);
bool winfull(std::string name);
// The pixel of the current window's screen under the desktop point (gx, gy),
// through the screen mode's scale and letterbox; outside the screen it lies
// below 0 or past the size. False (and 0, 0) without a window or screen.
bool _desktop_to_screen(int gx, int gy, int* x, int* y);

} // namespace ember::gfx
