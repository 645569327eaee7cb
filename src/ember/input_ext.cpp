// The extension inputs: any key by name, inputs bound from text, the mouse
// over the current window, and the extension input kinds (wheel, pads by
// standard name) as the buttons test them.
#include "ember/input.h"

#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/input_internal.h"
#include "ember/window.h"

#include <SDL.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::input {

// Every key by scancode as the key-name reads see it, in this frame and the
// last; names already looked up (unknown ones as SDLK_UNKNOWN, warned once).
std::bitset<SDL_NUM_SCANCODES> __keys_down, __keys_was_down;
std::unordered_map<std::string, SDL_Keycode> __key_names;
// The mouse as of the last pass, for mouse(): desktop position, buttons over
// the engine's windows, wheel movement.
int __mouse_gx = 0, __mouse_gy = 0;
Uint32 __mouse_buttons = 0;
Uint32 __mouse_window = 0;  // SDL id of the window the buttons are over; 0: not known
float __wheel_x = 0.0f, __wheel_y = 0.0f;

static int _scancode_of(const std::string& name);

// ---- extensions: any key, inputs by text, the mouse over the window ---------------

bool key_held(const std::string& name) {
    int sc = _scancode_of(name);
    return sc > 0 && __keys_down[sc];
}

bool key_pressed(const std::string& name) {
    int sc = _scancode_of(name);
    return sc > 0 && __keys_down[sc] && !__keys_was_down[sc];
}

bool key_released(const std::string& name) {
    int sc = _scancode_of(name);
    return sc > 0 && !__keys_down[sc] && __keys_was_down[sc];
}

bool parse_input(const std::string& text, input_id* out, std::string* why) {
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon), name = colon == std::string::npos ? "" : text.substr(colon + 1);
    auto is = [&name](const char* n) { return SDL_strcasecmp(name.c_str(), n) == 0; };
    auto fail = [&](const char* what) {
        *why = std::string("unknown ") + what + " in '" + text + "'";
        return false;
    };
    if (colon == std::string::npos) return fail("input kind");
    if (kind == "key") {
        SDL_Keycode k = name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
        if (k == SDLK_UNKNOWN) return fail("key name");
        *out = {key, (int)k};
        return true;
    }
    if (kind == "scancode") {
        SDL_Scancode sc = name.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(name.c_str());
        if (sc == SDL_SCANCODE_UNKNOWN) return fail("key name");
        *out = {scancode, (int)sc};
        return true;
    }
    if (kind == "mouse") {
        static const struct { const char* name; input_id in; } mice[] = {
            {"left", {mouse_btn, 1}},         {"middle", {mouse_btn, 2}},       {"right", {mouse_btn, 3}},
            {"x1", {mouse_btn, 4}},           {"x2", {mouse_btn, 5}},           {"wheel up", {mouse_wheel, 0}},
            {"wheel down", {mouse_wheel, 1}}, {"wheel left", {mouse_wheel, 2}}, {"wheel right", {mouse_wheel, 3}},
        };
        for (const auto& m : mice)
            if (is(m.name)) {
                *out = m.in;
                return true;
            }
        return fail("mouse input");
    }
    if (kind == "pad") {
        SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
        if (!name.empty() && b != SDL_CONTROLLER_BUTTON_INVALID) {
            *out = {pad_button, (int)b};
            return true;
        }
        // An axis, both ways or, with a trailing sign, one way.
        std::string axis = name;
        int dir = 0;
        if (!axis.empty() && (axis.back() == '+' || axis.back() == '-')) {
            dir = axis.back() == '+' ? 1 : 2;
            axis.pop_back();
        }
        SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(axis.c_str());
        if (axis.empty() || a == SDL_CONTROLLER_AXIS_INVALID) return fail("controller input");
        *out = {pad_axis, (int)a * 4 + dir};
        return true;
    }
    return fail("input kind");
}

int bind(int id, unsigned int player, const std::vector<std::string>& texts) {
    const std::string what = "Cannot bind button " + std::to_string(id) + " of player " + std::to_string(player);
    if (id >= reserved_buttons) {
        debug::r_log(what + ": the button belongs to the engine.");
        return -1;
    }
    if (texts.empty()) {
        if (id < 0) {
            debug::r_log(what + ": no such button.");
            return -1;
        }
        return unregister_btn(id, player) ? id : -1;
    }
    std::vector<input_id> inputs(texts.size());
    std::string why;
    for (size_t i = 0; i < texts.size(); i++)
        if (!parse_input(texts[i], &inputs[i], &why)) {
            debug::r_log(what + ": " + why + ".");
            return -1;
        }
    // Replacing a binding is what bind is for: no override warning.
    return _register_btn(id, player, std::move(inputs), false, true);
}

mouse_t mouse() {
    mouse_t m = {};
    gfx::_desktop_to_screen(__mouse_gx, __mouse_gy, &m.x, &m.y);
    // The buttons are the current window's: pressed with the pointer over it
    // (over an unknown window: any window's).
    const Uint32 current = gfx::__win && gfx::__win->sdl_window ? SDL_GetWindowID(gfx::__win->sdl_window) : 0;
    const Uint32 buttons = !__mouse_window || __mouse_window == current ? __mouse_buttons : 0;
    m.left = buttons & SDL_BUTTON_LMASK;
    m.middle = buttons & SDL_BUTTON_MMASK;
    m.right = buttons & SDL_BUTTON_RMASK;
    m.wheel_x = __wheel_x;
    m.wheel_y = __wheel_y;
    return m;
}

// ---- internals --------------------------------------------------------------

// Inputs of the extension kinds. The wheel reads the frame's movement; pad
// inputs read the player's game controller by standard name, and a button
// pressed and released between two passes still counts once.
bool _test_ext_input(const input_id& in, const _frame_t& f, const pad_t* gpad, float* value) {
    switch (in.kind) {
    case mouse_wheel: {
        float amount = 0.0f;
        switch (in.code) {
        case 0: amount = f.wheel_y; break;
        case 1: amount = -f.wheel_y; break;
        case 2: amount = -f.wheel_x; break;
        case 3: amount = f.wheel_x; break;
        default: return false;
        }
        if (amount > 0.0f) *value = amount;
        return amount > 0.0f;
    }
    case pad_button: {
        if (!gpad || in.code < 0 || in.code >= SDL_CONTROLLER_BUTTON_MAX) return false;
        bool on = gpad->std_buttons & (1u << in.code);
        if (on) *value = 1.0f;
        return on;
    }
    case pad_axis: {
        const int axis = in.code / 4, dir = in.code % 4;
        if (!gpad || in.code < 0 || axis >= SDL_CONTROLLER_AXIS_MAX || dir > 2) return false;
        float v = _deflection(gpad->std_axes[axis]);
        if (dir == 2) v = -v;
        bool on = dir == 0 ? v != 0.0f : v > 0.0f;
        if (on) *value = v;
        return on;
    }
    default:
        return false;
    }
}

// The scancode a key name stands for under the current layout, 0 for an
// unknown name (warned about the first time it is asked for).
static int _scancode_of(const std::string& name) {
    SDL_Keycode k;
    auto it = __key_names.find(name);
    if (it != __key_names.end()) {
        k = it->second;
    } else {
        k = name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
        if (k == SDLK_UNKNOWN) debug::w_log("Unknown key name '" + name + "'.");
        // A script making up names without end does not grow the table without end.
        if (__key_names.size() < 4096) __key_names.emplace(name, k);
    }
    if (k == SDLK_UNKNOWN) return 0;
    int sc = (int)SDL_GetScancodeFromKey(k);
    return sc < SDL_NUM_SCANCODES ? sc : 0;
}

void _forget_ext() {
    __keys_down.reset();
    __keys_was_down.reset();
    __key_names.clear();
    __mouse_buttons = 0;
    __mouse_window = 0;
    __wheel_x = __wheel_y = 0.0f;
}

} // namespace ember::input
