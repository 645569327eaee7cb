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

// Window properties (mode, title, position, size, transparency, ...) are
// declared by the window-properties module.

} // namespace ember::gfx
