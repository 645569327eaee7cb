#include "ember/input.h"

#include "ember/debug.h"
#include "ember/math.h"

#include <SDL.h>

#include <cmath>

namespace ember::input {

static std::vector<player> __players;
static void (*__text_input)(std::string) = nullptr;
static int __mouse_last_x = 0, __mouse_last_y = 0;
static bool __exit_required = false;
static bool __init = false;

// One frame's snapshot of the keyboard and mouse, read by every input test.
struct _frame_t {
    const Uint8* keys;
    int nkeys;
    Uint32 mouse;         // buttons over the engine's windows
    Uint32 global_mouse;  // buttons anywhere on the desktop
    int mx, my;           // position in screen pixels
    float wheel_x, wheel_y;
};

static bool _test_input(const input_id& in, const _frame_t& f, SDL_Joystick* joy, float* value);
static SDL_Joystick* _player_joystick(const player& p);
static void _update_controllers();
static void _open_controllers();
static void _close_controllers();

// ---- lifecycle ------------------------------------------------------------

void init_input() {
    if (__init) return;
    _open_controllers();
    __init = true;
    new_player();
    debug::log("Input system initialized.");
}

void update_input() {
    _update_controllers();

    _frame_t f = {};
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            require_exit();
            debug::log("Exit required.");
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                require_exit();
                debug::log("Exit required.");
            } else if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
                // gfx::_window_size_react(e.window.windowID, e.window.data1, e.window.data2);
            }
            break;
        case SDL_TEXTINPUT:
            if (__text_input) __text_input(e.text.text);
            break;
        case SDL_MOUSEWHEEL:
            f.wheel_x = (float)e.wheel.x;
            f.wheel_y = (float)e.wheel.y;
            break;
        default:
            break;
        }
    }

    f.keys = SDL_GetKeyboardState(&f.nkeys);
    f.mouse = SDL_GetMouseState(nullptr, nullptr);
    int gx = 0, gy = 0;
    f.global_mouse = SDL_GetGlobalMouseState(&gx, &gy);
    float sx = 1.0f, sy = 1.0f;
    // gfx::scrmode(&sx, &sy);
    // A zero scale (a window smaller than its screen) keeps the last position.
    f.mx = sx > 0.0f ? (int)std::trunc(gx / sx) : __mouse_last_x;
    f.my = sy > 0.0f ? (int)std::trunc(gy / sy) : __mouse_last_y;

    for (player& p : __players) {
        SDL_Joystick* joy = _player_joystick(p);
        for (auto& [id, b] : p.buttons) {
            b.was_down = b.down;
            b.down = false;
            b.value = 0.0f;
            for (const input_id& in : b.inputs)
                if (_test_input(in, f, joy, &b.value)) b.down = true;
        }
    }
    __mouse_last_x = f.mx;
    __mouse_last_y = f.my;
}

void shutdown_input() {
    while (!__players.empty()) __players.pop_back();
    _close_controllers();
    __init = false;
    debug::log("Input system shut down.");
}

// ---- players and buttons ---------------------------------------------------------

int new_player() {
    __players.emplace_back();
    int n = (int)__players.size() - 1;
    debug::log("Player " + std::to_string(n) + " has been added.");
    return n;
}

int register_btn(int id, unsigned int player, std::vector<input_id> inputs) {
    if (player >= __players.size()) {
        debug::w_log("Attempting to register button for player " + std::to_string(player) +
                     " which doesn't exists.");
        return -1;
    }
    auto& buttons = __players[player].buttons;
    if (id < 0) {
        id = 0;
        while (buttons.count(id)) id++;
    }
    auto it = buttons.find(id);
    if (it != buttons.end()) {
        debug::w_log("Button " + std::to_string(id) + " already exists, overriding.");
        it->second.inputs = inputs;
    } else {
        buttons[id].inputs = inputs;
    }
    debug::log("Registered " + std::to_string((unsigned)inputs.size()) + " input for button " + std::to_string(id) +
               " on player " + std::to_string(player));
    return id;
}

int register_btn(int id, unsigned int player, input_id input) {
    return register_btn(id, player, std::vector<input_id>{input});
}

button* _get_button(int id, unsigned int player) {
    if (player >= __players.size()) {
        debug::w_log("Player " + std::to_string(player) + " doesn't exist.");
        return nullptr;
    }
    auto& buttons = __players[player].buttons;
    auto it = buttons.find(id);
    if (it == buttons.end()) {
        debug::w_log("Button " + std::to_string(id) + "for player " + std::to_string(player) + " isn't registered.");
        return nullptr;
    }
    return &it->second;
}

bool btn(int id, unsigned int player) {
    button* b = _get_button(id, player);
    return b && b->down;
}

bool btnp(int id, unsigned int player) {
    button* b = _get_button(id, player);
    return b && b->down && !b->was_down;
}

bool btnr(int id, unsigned int player) {
    button* b = _get_button(id, player);
    return b && !b->down && b->was_down;
}

float btnv(int id, unsigned int player) {
    button* b = _get_button(id, player);
    return b ? b->value : 0.0f;
}

void read_text_input(void (*callback)(std::string text)) {
    if (callback) SDL_StartTextInput();
    else SDL_StopTextInput();
    __text_input = callback;
}

bool exit_required() { return __exit_required; }
void require_exit() { __exit_required = true; }

// ---- internals --------------------------------------------------------------

// Tests one input against the frame's snapshot; writes the button's value
// where the input kind carries one. True when the input is active.
static bool _test_input(const input_id& in, const _frame_t& f, SDL_Joystick* joy, float* value) {
    switch (in.kind) {
    case key: {
        SDL_Scancode sc = SDL_GetScancodeFromKey((SDL_Keycode)in.code);
        bool on = sc > 0 && sc < f.nkeys && f.keys[sc];
        if (on) *value = 1.0f;
        return on;
    }
    case scancode: {
        bool on = in.code > 0 && in.code < f.nkeys && f.keys[in.code];
        if (on) *value = 1.0f;
        return on;
    }
    case mouse_pos:
        switch (in.code) {
        case 0: *value = (float)f.mx; return f.mx != __mouse_last_x;
        case 1: *value = (float)f.my; return f.my != __mouse_last_y;
        case 2: *value = (float)(f.mx - __mouse_last_x); return f.mx != __mouse_last_x;
        case 3: *value = (float)(f.my - __mouse_last_y); return f.my != __mouse_last_y;
        default: return false;
        }
    case mouse_btn: {
        bool on = false;
        if (in.code >= 1 && in.code <= 5) on = f.mouse & (1u << (in.code - 1));
        else if (in.code >= 8 && in.code <= 12) on = f.global_mouse & (1u << (in.code - 8));
        else if (in.code == 6 || in.code == 7) {
            float amount = in.code == 6 ? f.wheel_x : f.wheel_y;
            if (amount != 0.0f) *value = amount;
            return amount != 0.0f;
        } else return false;
        if (on) *value = 1.0f;
        return on;
    }
    case ctrlr_btn: {
        bool on = joy && SDL_JoystickGetButton(joy, in.code);
        if (on) *value = 1.0f;
        return on;
    }
    case ctrlr_axis: {
        if (!joy) return false;
        float r = (float)SDL_JoystickGetAxis(joy, in.code);
        float t = (r + 0.5f) * (1.0f / 32768.0f);
        float u = (math::abs(t) - 0.1f) / 0.8f;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        float v = u * math::sgn(t);
        if (v != 0.0f) *value = v;
        return v != 0.0f;
    }
    case ctrlr_hat: {
        bool on = joy && (SDL_JoystickGetHat(joy, in.code / 16) & (in.code % 16));
        if (on) *value = 1.0f;
        return on;
    }
    default:
        return false;
    }
}

// ---- controllers ------------------------------------------------------------------

static SDL_Joystick* _player_joystick(const player& p) {
    (void)p;
    return nullptr;
}

static void _update_controllers() {}
static void _open_controllers() {}
static void _close_controllers() {}

} // namespace ember::input
