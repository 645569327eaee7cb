// Inside input: the button records behind btn and friends, for tests.
#pragma once
#include "ember/input.h"

#include <algorithm>

namespace ember::input {

button* _get_button(int id, unsigned int player);  // null when the player has no such button
// register_btn with its log lines chosen: the override warning, and the
// "Registered" line (the host binds its own keys without either).
int _register_btn(int id, unsigned int player, std::vector<input_id> inputs, bool warn_override, bool log_it);

// A controller as the buttons read it in one pass: its joystick's raw
// buttons, axes and hats and, for a game controller, SDL's standard buttons
// and axes. Presses and hat directions met during the pass are folded in, so
// a tap between two passes still shows.
struct pad_t {
    int id = 0;             // the engine's controller id
    bool standard = false;  // a game controller; the std_ fields are 0 otherwise
    std::vector<Uint8> buttons;  // 1: held or pressed
    std::vector<Sint16> axes;
    std::vector<Uint8> hats;     // directions held or taken
    Uint32 std_buttons = 0;      // bit b: SDL_GameControllerButton b held or pressed
    Sint16 std_axes[SDL_CONTROLLER_AXIS_MAX] = {};

    bool operator==(const pad_t& o) const {
        return id == o.id && standard == o.standard && buttons == o.buttons && axes == o.axes && hats == o.hats &&
               std_buttons == o.std_buttons && std::equal(std_axes, std_axes + SDL_CONTROLLER_AXIS_MAX, o.std_axes);
    }
    bool operator!=(const pad_t& o) const { return !(*this == o); }
};

// One input pass as taken from the keyboard, the mouse, the controllers and
// the window events: all that the buttons, the key names and mouse() read,
// and the events handed on. Recordings store these.
struct pass_t {
    struct resize_t {
        Uint32 window;
        int w, h;
    };
    std::bitset<SDL_NUM_SCANCODES> keys;  // held at the snapshot or pressed during the pass
    Uint32 mouse = 0;                     // buttons over the engine's windows (presses included)
    Uint32 global_mouse = 0;              // buttons anywhere on the desktop (presses included)
    int mx = 0, my = 0;                   // position in screen pixels
    // The desktop position mouse() reads, from the main window's top left
    // corner: the same wherever the window sits on the desktop.
    int gx = 0, gy = 0;
    float wheel_x = 0.0f, wheel_y = 0.0f;
    std::vector<std::string> text;        // typed text, in order
    std::vector<resize_t> resizes;        // windows resized, in order
    std::vector<pad_t> pads;              // open controllers, by id
};
// taken: called after every pass from the devices with what it took. feed:
// when set, fills each pass instead of the devices; live events are still
// read, but only a window's close, a quit and the Escape key count (the
// Escape press ends the game). Null hooks: the devices, unobserved.
void _set_pass_hooks(void (*taken)(const pass_t&), void (*feed)(pass_t*));

} // namespace ember::input
