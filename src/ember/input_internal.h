// Inside input: the button records behind btn and friends, for tests.
#pragma once
#include "ember/host_api.h"
#include "ember/input.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::input {

button* _get_button(int id, unsigned int player);  // null when the player has no such button
// Every player with its buttons, by player number (the script fuzzer puts
// them back between inputs).
extern std::vector<player> __players;

// ---- shared by the input pass (input.cpp) and the extension inputs (input_ext.cpp)

// Every key by scancode as the key-name reads see it, in this frame and the
// last; names already looked up (unknown ones as SDLK_UNKNOWN, warned once).
extern std::bitset<SDL_NUM_SCANCODES> __keys_down, __keys_was_down;
extern std::unordered_map<std::string, SDL_Keycode> __key_names;
// The mouse as of the last pass, for mouse(): desktop position, buttons over
// the engine's windows, wheel movement.
extern int __mouse_gx, __mouse_gy;
extern Uint32 __mouse_buttons;
extern Uint32 __mouse_window;  // SDL id of the window the buttons are over; 0: not known
extern float __wheel_x, __wheel_y;

// One frame's snapshot of the keyboard and mouse, read by every input test.
struct _frame_t {
    const Uint8* keys;
    int nkeys;
    Uint32 mouse;         // buttons over the engine's windows
    Uint32 global_mouse;  // buttons anywhere on the desktop
    int mx, my;           // position in screen pixels
    float wheel_x, wheel_y;
    const std::vector<pad_t>* pads;  // open controllers, by id
};

// The extension input kinds (wheel, pads by standard name) for one frame.
bool _test_ext_input(const input_id& in, const _frame_t& f, const pad_t* gpad, float* value);
float _deflection(Sint16 raw);  // an axis as -1 ... 1 from its raw value
void _forget_ext();  // at shutdown: the key, mouse and wheel state of the extensions

} // namespace ember::input
