// Inside input: the button records behind btn and friends, for tests.
#pragma once
#include "ember/input.h"

namespace ember::input {

button* _get_button(int id, unsigned int player);  // null when the player has no such button

// One input pass as taken from the keyboard, the mouse and the window events:
// all that the buttons, the key names and mouse() read, and the events handed
// on. Recordings store these.
struct pass_t {
    struct resize_t {
        Uint32 window;
        int w, h;
    };
    std::bitset<SDL_NUM_SCANCODES> keys;  // held at the snapshot or pressed during the pass
    Uint32 mouse = 0;                     // buttons over the engine's windows (presses included)
    Uint32 global_mouse = 0;              // buttons anywhere on the desktop (presses included)
    int mx = 0, my = 0;                   // position in screen pixels
    int gx = 0, gy = 0;                   // desktop position, as mouse() reads it
    float wheel_x = 0.0f, wheel_y = 0.0f;
    std::vector<std::string> text;        // typed text, in order
    std::vector<resize_t> resizes;        // windows resized, in order
};
// taken: called after every pass from the devices with what it took. feed:
// when set, fills each pass instead of the devices; live events are still
// read, but only a window's close, a quit and the Escape key count (the
// Escape press ends the game). Null hooks: the devices, unobserved.
void _set_pass_hooks(void (*taken)(const pass_t&), void (*feed)(pass_t*));

} // namespace ember::input
