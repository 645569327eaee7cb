// Operating-system windows, each with a palette-indexed screen surface that is
// presented through the palette into a streaming texture.
#pragma once
#include "ember/gfx.h"

#include <string>

namespace ember::gfx {

// ---- windows and presentation -------------------------------------------------------
// wmode: "resize", "fullscreen", "borderless", "fixed"; smode: "stretch",
// "intscale", "scale", "fixed", "resize". False on failure.
bool newwin(std::string name, unsigned int w, unsigned int h, unsigned int scale, std::string wmode,
            std::string smode, int addr);
void delwin(std::string name);                        // closes a window and frees its screen
void window(std::string name);                        // the current window; targets its screen
void flip();                                          // presents the current window
void flip(std::string name);                          // presents a window
void scrmode(std::string mode, float sx, float sy);   // how the screen fills the window
std::string scrmode(float* sx, float* sy);            // the mode's name; the effective scale
void scrsize(unsigned int w, unsigned int h);         // a new screen size
void scrsize(unsigned int* w, unsigned int* h);       // the screen size

// ---- window properties --------------------------------------------------------------
// All of these act on the current window; without one, setters do nothing and
// getters give neutral values.
void winmode(std::string mode);  // "resize", "fullscreen", "borderless", "fixed"
std::string winmode();           // "none" for an unknown mode number
void wintitle(std::string title);  // the title bar text
std::string wintitle();
void wintop(bool top);  // always on top; re-creates the window
bool wintop();
void wintrsp(int index, bool click_through);  // index shown as see-through; < 0: none
int wintrsp();
void windisp(int* x1, int* y1, int* x2, int* y2);  // bounds of the window's display
void winlay(int x, int y, int w, int h);           // place and size; w, h <= 0: only move
void winlay(int* x, int* y, int* w, int* h);       // place and size
void winfocus();                                   // raises the window and takes the focus

// ---- fullscreen and the pointer -----------------------------------------------------
// Desktop fullscreen for the named window (its screen mode keeps placing the
// screen); leaving it gives the window back the mode it had before.
void winfull(std::string name, bool on);
bool winfull(std::string name);
// The pixel of the current window's screen under the desktop point (gx, gy),
// through the screen mode's scale and letterbox; outside the screen it lies
// below 0 or past the size. False (and 0, 0) without a window or screen.
bool _desktop_to_screen(int gx, int gy, int* x, int* y);
// The SDL id of the engine window the desktop point (gx, gy) lies in (the
// current window first where windows overlap); 0 for none.
uint32_t _window_at(int gx, int gy);

} // namespace ember::gfx
