#include "ember/input.h"

#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/window.h"
#include "ember/host_api.h"
#include "ember/input_internal.h"
#include "ember/math.h"
#include "ember/platform.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#ifndef _WIN32
#endif

namespace ember::input {

std::vector<player> __players;
static void (*__text_input)(std::string) = nullptr;
static int __mouse_last_x = 0, __mouse_last_y = 0;
static bool __exit_required = false;
static bool __init = false;
static std::unordered_map<int, controller> __controllers;  // by controller id
static bool __gc_started = false;  // whether init_input started SDL's game-controller layer
// Keys (by scancode) and mouse buttons pressed during this frame's events: a
// tap released before the frame's snapshot still holds its button one frame.
static std::bitset<SDL_NUM_SCANCODES> __pressed_keys;
static Uint32 __pressed_mouse = 0;
// Mappings from the game folder that SDL has not been given yet, by device
// key (the bus, vendor and product of the GUID). SDL's list grows slower with
// every mapping added, so a pad's mappings are handed over only when a pad
// with that key is opened.
static std::unordered_map<std::string, std::vector<std::string>> __mappings;
// Recording and replaying passes (see _set_pass_hooks).
static void (*__pass_taken)(const pass_t&) = nullptr;
static void (*__pass_feed)(pass_t*) = nullptr;


static bool _test_input(const input_id& in, const _frame_t& f, const pad_t* pad, const pad_t* gpad, float* value);
static const controller* _player_controller(const player& p);
static const pad_t* _pad_of(const _frame_t& f, int id);
static std::vector<pad_t> _take_pads();
static void _main_window_at(int* x, int* y);
static void _note_frame(const _frame_t& f, int gx, int gy);
static void _apply_frame(const _frame_t& f);
static void _fed_pass();
static pass_t _taken_pass(const _frame_t& f, std::vector<std::string>&& text, std::vector<pass_t::resize_t>&& resizes,
                          const std::vector<pad_t>& pads);
static void _forget_presses();
static void _note_pad_press(const SDL_Event& e);
static void _update_controllers();
static void _open_controllers();
static void _hand_mappings(int index);
static void _close_controllers();
static input_id _bind_to_input(int id, const SDL_GameControllerButtonBind& bind);

// ---- lifecycle ------------------------------------------------------------

void init_input() {
    if (__init) return;
    // X11 drops a click that arrives with the focus; the click that brings an
    // engine window to the front is a click like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without the game-controller layer SDL knows no mappings, and every pad
    // would be a plain joystick.
    __gc_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!__gc_started) debug::r_log(std::string("Could not start game controller support: ") + SDL_GetError());
    _open_controllers();
    __init = true;
    new_player();
    debug::log("Input system initialized.");
}

void update_input() {
    _update_controllers();
    _forget_presses();
    if (__pass_feed) {
        _fed_pass();
        return;
    }
    std::vector<std::string> text;
    std::vector<pass_t::resize_t> resizes;

    _frame_t f = {};
    Uint32 press_window = 0;  // the window of the pass's last click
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
                gfx::_window_size_react(e.window.windowID, e.window.data1, e.window.data2);
                if (__pass_taken) resizes.push_back({e.window.windowID, e.window.data1, e.window.data2});
            }
            break;
        case SDL_TEXTINPUT:
            if (__pass_taken) text.push_back(e.text.text);
            if (__text_input) __text_input(e.text.text);
            break;
        case SDL_MOUSEWHEEL:
            f.wheel_x = (float)e.wheel.x;
            f.wheel_y = (float)e.wheel.y;
            break;
        case SDL_KEYDOWN:
            // Auto-repeat is not a new press.
            if (!e.key.repeat && (unsigned)e.key.keysym.scancode < SDL_NUM_SCANCODES)
                __pressed_keys.set(e.key.keysym.scancode);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button >= 1 && e.button.button <= 5) __pressed_mouse |= SDL_BUTTON(e.button.button);
            if (e.button.windowID) press_window = e.button.windowID;
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYHATMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
            _note_pad_press(e);
            break;
        default:
            break;
        }
    }

    f.keys = SDL_GetKeyboardState(&f.nkeys);
    // A click in an engine window is also a click on the desktop.
    f.mouse = SDL_GetMouseState(nullptr, nullptr) | __pressed_mouse;
    int gx = 0, gy = 0;
    f.global_mouse = SDL_GetGlobalMouseState(&gx, &gy) | __pressed_mouse;
    float sx = 1.0f, sy = 1.0f;
    gfx::scrmode(&sx, &sy);
    // A zero scale (a window smaller than its screen) keeps the last position.
    f.mx = sx > 0.0f ? (int)std::trunc(gx / sx) : __mouse_last_x;
    f.my = sy > 0.0f ? (int)std::trunc(gy / sy) : __mouse_last_y;
    const std::vector<pad_t> pads = _take_pads();
    f.pads = &pads;
    _note_frame(f, gx, gy);
    SDL_Window* focus = SDL_GetMouseFocus();
    __mouse_window = press_window ? press_window : focus ? SDL_GetWindowID(focus) : 0;
    if (__pass_taken) __pass_taken(_taken_pass(f, std::move(text), std::move(resizes), pads));
    _apply_frame(f);
}

// Recomputes every player's buttons from the frame's snapshot.
static void _apply_frame(const _frame_t& f) {
    for (size_t n = 0; n < __players.size(); n++) {
        player& p = __players[n];
        // Raw inputs read the player's controller; an id without an open
        // device reads nothing (and, live, gets an empty record the next
        // upkeep drops). Named pad inputs read the player's game controller,
        // else the one whose id is the player's number.
        if (!__pass_feed) _player_controller(p);
        const pad_t* pad = _pad_of(f, p.ctrlr);
        const pad_t* gpad = _pad_of(f, p.ctrlr >= 0 ? p.ctrlr : (int)n);
        if (gpad && !gpad->standard) gpad = nullptr;
        for (auto& [id, b] : p.buttons) {
            b.was_down = b.down;
            b.down = false;
            b.value = 0.0f;
            for (const input_id& in : b.inputs)
                if (_test_input(in, f, pad, gpad, &b.value)) b.down = true;
        }
    }
    __mouse_last_x = f.mx;
    __mouse_last_y = f.my;
}

void shutdown_input() {
    while (!__players.empty()) __players.pop_back();
    _close_controllers();
    _forget_ext();
    if (__gc_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    __gc_started = false;
    __init = false;
    __exit_required = false;  // a host may start the engine again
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
    return _register_btn(id, player, std::move(inputs), true, true);
}

int _register_btn(int id, unsigned int player, std::vector<input_id> inputs, bool warn_override, bool log_it) {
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
    if (it != buttons.end() && warn_override) debug::w_log("Button " + std::to_string(id) + " already exists, overriding.");
    const unsigned count = (unsigned)inputs.size();
    buttons[id].inputs = std::move(inputs);
    if (log_it)
        debug::log("Registered " + std::to_string(count) + " input for button " + std::to_string(id) + " on player " +
                   std::to_string(player));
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

void _set_pass_hooks(void (*taken)(const pass_t&), void (*feed)(pass_t*)) {
    __pass_taken = taken;
    __pass_feed = feed;
}

bool exit_required() { return __exit_required; }
void require_exit() { __exit_required = true; }

bool unregister_btn(int id, unsigned int player) {
    if (!_get_button(id, player)) return false;
    __players[player].buttons.erase(id);
    debug::log("Removed button " + std::to_string(id) + " of player " + std::to_string(player));
    return true;
}

// ---- controllers ------------------------------------------------------------------

std::vector<int> ctrlr_list() {
    std::vector<int> ids;
    ids.reserve(__controllers.size());
    for (const auto& [id, c] : __controllers) ids.push_back(id);
    return ids;
}

unsigned int ctrlr_count() { return (unsigned int)__controllers.size(); }

std::string ctrlr_name(int id) {
    auto it = __controllers.find(id);
    if (it == __controllers.end()) {
        debug::r_log("Attempting to get name of non-existant controller " + std::to_string(id));
        return "non-existant";
    }
    const char* name = it->second.joystick ? SDL_JoystickName(it->second.joystick) : nullptr;
    return name ? name : "no name";
}

bool ctrlr_has_default_bindings(int id) {
    auto it = __controllers.find(id);
    if (it == __controllers.end()) {
        debug::r_log("Attempting to check on bindings for non-existant controller " + std::to_string(id));
        return false;
    }
    const controller& c = it->second;
    if (!c.is_gamecontroller || !c.gamecontroller) return false;
    char* mapping = SDL_GameControllerMapping(c.gamecontroller);
    if (!mapping) return false;
    SDL_free(mapping);
    return true;
}

input_id ctrlr_button_id(int id, int button) {
    auto it = __controllers.find(id);
    if (it == __controllers.end()) {
        debug::r_log("Attempting to check on bindings for non-existant controller " + std::to_string(id));
        return {none, 0};
    }
    SDL_GameControllerButtonBind bind = {};
    // Numbers outside SDL's list of standard buttons have no binding.
    if (it->second.gamecontroller && button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX)
        bind = SDL_GameControllerGetBindForButton(it->second.gamecontroller, (SDL_GameControllerButton)button);
    return _bind_to_input(id, bind);
}

input_id ctrlr_axis_id(int id, int axis) {
    auto it = __controllers.find(id);
    if (it == __controllers.end()) {
        debug::r_log("Attempting to check on bindings for non-existant controller " + std::to_string(id));
        return {none, 0};
    }
    SDL_GameControllerButtonBind bind = {};
    if (it->second.gamecontroller && axis >= 0 && axis < SDL_CONTROLLER_AXIS_MAX)
        bind = SDL_GameControllerGetBindForAxis(it->second.gamecontroller, (SDL_GameControllerAxis)axis);
    return _bind_to_input(id, bind);
}

void player_assign_ctrlr(unsigned int player, int id) {
    if (player >= __players.size()) {
        debug::r_log("Attempting to assign controller to non-existant Player " + std::to_string(player));
        return;
    }
    if (id < 0) {
        __players[player].ctrlr = -1;
        return;
    }
    if (!__controllers.count(id))
        debug::w_log("Assigning non-existant controller (" + std::to_string(id) + ") to Player " +
                     std::to_string(player));
    __players[player].ctrlr = id;
}

// ---- internals --------------------------------------------------------------

// Tests one input against the frame's snapshot and the presses of its
// events; writes the button's value where the input kind carries one. True
// when the input is active.
static bool _test_input(const input_id& in, const _frame_t& f, const pad_t* pad, const pad_t* gpad, float* value) {
    switch (in.kind) {
    case key:
    case scancode: {
        int sc = in.kind == key ? (int)SDL_GetScancodeFromKey((SDL_Keycode)in.code) : in.code;
        bool on = sc > 0 && ((sc < f.nkeys && f.keys[sc]) || (sc < SDL_NUM_SCANCODES && __pressed_keys[sc]));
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
        bool on = pad && (unsigned)in.code < pad->buttons.size() && pad->buttons[in.code];
        if (on) *value = 1.0f;
        return on;
    }
    case ctrlr_axis: {
        if (!pad) return false;
        float v = _deflection((unsigned)in.code < pad->axes.size() ? pad->axes[in.code] : 0);
        if (v != 0.0f) *value = v;
        return v != 0.0f;
    }
    case ctrlr_hat: {
        const unsigned hat = (unsigned)(in.code / 16);
        bool on = pad && hat < pad->hats.size() && (pad->hats[hat] & (in.code % 16));
        if (on) *value = 1.0f;
        return on;
    }
    default:
        return _test_ext_input(in, f, gpad, value);
    }
}

// An axis's deflection -1..1 from its raw value: nothing within a tenth of
// the centre, full at nine tenths, linear in between.
float _deflection(Sint16 raw) {
    float t = ((float)raw + 0.5f) * (1.0f / 32768.0f);
    float u = (math::abs(t) - 0.1f) / 0.8f;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    return u * math::sgn(t);
}

// ---- controller internals ----------------------------------------------------------

// The player's controller record, or null. An id missing from the table gets
// an empty record, which the next upkeep drops (unassigning the player).
static const controller* _player_controller(const player& p) {
    if (p.ctrlr < 0) return nullptr;
    auto it = __controllers.find(p.ctrlr);
    if (it == __controllers.end()) {
        debug::r_log("Creating a constroller struct for an inexistant struct. (probably a map call?)");
        it = __controllers.emplace(p.ctrlr, controller{}).first;
    }
    return &it->second;
}

// Starts a frame's gathering of presses from events.
static void _forget_presses() {
    __pressed_keys.reset();
    __pressed_mouse = 0;
    for (auto& [id, c] : __controllers) {
        c.pressed.reset();
        std::memset(c.hats_taken, 0, sizeof c.hats_taken);
    }
}

// Notes a pad's button press or hat direction on the record of the device
// the event names. A game controller's standard button counts as the raw
// button its mapping binds it to.
static void _note_pad_press(const SDL_Event& e) {
    SDL_JoystickID which = e.type == SDL_JOYBUTTONDOWN ? e.jbutton.which
                         : e.type == SDL_JOYHATMOTION  ? e.jhat.which
                                                       : e.cbutton.which;
    controller* c = nullptr;
    for (auto& [id, rec] : __controllers)
        if (rec.joystick && rec.instance == which) c = &rec;
    if (!c) return;
    switch (e.type) {
    case SDL_JOYBUTTONDOWN:
        c->pressed.set(e.jbutton.button);
        break;
    case SDL_JOYHATMOTION:
        if (e.jhat.hat < 16) c->hats_taken[e.jhat.hat] |= e.jhat.value;
        break;
    default: {
        if (!c->gamecontroller || e.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) break;
        SDL_GameControllerButtonBind bind =
            SDL_GameControllerGetBindForButton(c->gamecontroller, (SDL_GameControllerButton)e.cbutton.button);
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON && (unsigned)bind.value.button < c->pressed.size())
            c->pressed.set(bind.value.button);
        break;
    }
    }
}

static void _close_device(controller& c) {
    if (c.is_gamecontroller) {
        if (c.gamecontroller) SDL_GameControllerClose(c.gamecontroller);
    } else if (c.joystick) {
        SDL_JoystickClose(c.joystick);
    }
    c = controller{};
}

// Opens the device at SDL's device index under the smallest free id. A
// failed opening still enters an empty record, so the device is tried again
// by the next upkeep.
static void _open_device(int index) {
    _hand_mappings(index);
    controller c;
    if (SDL_IsGameController(index)) {
        c.gamecontroller = SDL_GameControllerOpen(index);
        if (c.gamecontroller) {
            c.joystick = SDL_GameControllerGetJoystick(c.gamecontroller);
            c.is_gamecontroller = true;
            debug::log("New game controller!");
        }
    } else {
        c.joystick = SDL_JoystickOpen(index);
        if (c.joystick) debug::log("New controller!");
    }
    if (c.joystick) c.instance = SDL_JoystickInstanceID(c.joystick);
    else debug::r_log(std::string("Could not open controller: ") + SDL_GetError());
    int id = 0;
    while (__controllers.count(id)) id++;
    __controllers.emplace(id, c);
}

// The field that starts with name ("platform:"), up to its comma; empty
// when absent. *found tells an absent field from an empty one.
static std::string_view _field(std::string_view line, std::string_view name, bool* found) {
    size_t at = line.find(name);
    *found = at != std::string_view::npos;
    if (!*found) return {};
    size_t from = at + name.size(), comma = line.find(',', from);
    if (comma == std::string_view::npos) {
        *found = false;
        return {};
    }
    return line.substr(from, comma - from);
}

static bool _is_hex(std::string_view s) {
    for (char c : s)
        if (!std::isxdigit((unsigned char)c)) return false;
    return true;
}

// The device key of a 32-digit GUID: bus (digits 0..3), vendor and product
// (digits 8..23), lower case. SDL matches a mapping to a device also when the
// GUID's CRC or version differs, never when these do.
static std::string _device_key(std::string_view guid) {
    std::string key = std::string(guid.substr(0, 4)) + std::string(guid.substr(8, 16));
    for (char& c : key) c = (char)std::tolower((unsigned char)c);
    return key;
}

// Mappings for pads SDL does not know come from the game's folder. The lines
// for this platform are kept, by SDL's own rule: the first "platform:" field
// names it exactly, in any case; lines without one are for no platform. Of
// lines with the same GUID (and the same hint condition) only the last one is
// kept: in SDL a later mapping for a GUID replaces the earlier one. A GUID
// of another length is written out as SDL reads it; the forms SDL rewrites
// itself ("xinput", old style) go to SDL at once.
static void _load_mappings() {
    __mappings.clear();
    std::string text;
    // Anything but a regular file (a directory, a pipe) counts as absent and is
    // never waited on.
    switch (platform::read_file("gamecontrollerdb.txt", text, false)) {
    case platform::read_t::ok: break;
    case platform::read_t::not_regular: return;
    case platform::read_t::too_large:
        debug::r_log(std::string("Could not load controller mappings from gamecontrollerdb.txt: larger than ") +
                     platform::max_read_text + ", the most the engine reads");
        return;
    case platform::read_t::cannot_open:
        if (errno == ENOENT || errno == ENOTDIR) return;
        [[fallthrough]];
    case platform::read_t::failed:
        debug::r_log(std::string("Could not load controller mappings from gamecontrollerdb.txt: ") +
                     std::strerror(errno));
        return;
    }
    const std::string_view platform = SDL_GetPlatform();
    struct entry {
        std::string line;
        std::string key;  // empty: handed to SDL at once
        bool live;
    };
    std::vector<entry> entries;
    std::unordered_map<std::string, size_t> latest;  // GUID and hint -> entry
    size_t lines = (size_t)std::count(text.begin(), text.end(), '\n') + 1;
    entries.reserve(lines);
    latest.reserve(lines);
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        bool has_platform = false, has_hint = false;
        std::string_view p = _field(line, "platform:", &has_platform);
        if (!has_platform || p.size() != platform.size() ||
            SDL_strncasecmp(p.data(), platform.data(), platform.size()) != 0)
            continue;
        size_t comma = line.find(',');
        std::string_view guid = line.substr(0, comma);
        std::string_view hint = _field(line, "hint:", &has_hint);
        std::string written(line);
        bool keyed = true;
        if (guid.size() == 32 && _is_hex(guid)) {
            keyed = SDL_strncasecmp(guid.data() + 20, "504944564944", 12) != 0;
        } else if (comma == std::string_view::npos || (guid.size() == 6 && SDL_strncasecmp(guid.data(), "xinput", 6) == 0)) {
            keyed = false;
        } else {
            char canonical[33];
            SDL_JoystickGetGUIDString(SDL_JoystickGetGUIDFromString(std::string(guid).c_str()), canonical,
                                      sizeof canonical);
            written = canonical + written.substr(comma);
            guid = std::string_view(written).substr(0, 32);
        }
        // SDL takes GUIDs that differ only in their CRC (digits 4..7) for one.
        std::string id = keyed ? std::string(guid.substr(0, 4)) + std::string(guid.substr(8)) : std::string(guid);
        for (char& c : id) c = (char)std::tolower((unsigned char)c);
        auto [it, fresh] = latest.try_emplace(id + ',' + std::string(hint), entries.size());
        if (!fresh) {
            entries[it->second].live = false;
            it->second = entries.size();
        }
        std::string key = keyed ? _device_key(guid) : std::string();
        entries.push_back({std::move(written), std::move(key), true});
    }
    int n = 0;
    for (entry& e : entries) {
        if (!e.live) continue;
        if (e.key.empty()) {
            if (SDL_GameControllerAddMapping(e.line.c_str()) > 0) n++;
        } else {
            __mappings[e.key].push_back(std::move(e.line));
            n++;
        }
    }
    debug::log("Loaded " + std::to_string(n) + " controller mappings from gamecontrollerdb.txt.");
}

// Gives SDL the game folder's mappings that may fit the device at this index,
// in file order, before the device is opened.
static void _hand_mappings(int index) {
    if (__mappings.empty()) return;
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    auto it = __mappings.find(_device_key(guid));
    if (it == __mappings.end()) return;
    for (const std::string& line : it->second) SDL_GameControllerAddMapping(line.c_str());
    __mappings.erase(it);
}

// Drops unplugged devices (and empty records), then opens the devices that
// have no record yet. Records are matched to devices by SDL's instance id, so
// neither the order of plugging nor the order of SDL's device list matters.
static void _update_controllers() {
    for (auto it = __controllers.begin(); it != __controllers.end();) {
        controller& c = it->second;
        if (c.joystick && SDL_JoystickGetAttached(c.joystick)) {
            ++it;
            continue;
        }
        for (size_t p = 0; p < __players.size(); p++) {
            if (__players[p].ctrlr != it->first) continue;
            debug::w_log("Player " + std::to_string((int)p) + "'s controller was disconnected.");
            __players[p].ctrlr = -1;
        }
        _close_device(c);
        it = __controllers.erase(it);
    }
    // Every record left is a distinct attached device: equal counts mean
    // nothing new.
    int n = SDL_NumJoysticks();
    if ((int)__controllers.size() == n) return;
    for (int i = 0; i < n; i++) {
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        bool known = false;
        for (const auto& [id, c] : __controllers)
            if (c.instance == instance) known = true;
        if (!known) _open_device(i);
    }
}

static void _open_controllers() {
    _load_mappings();
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) _open_device(i);
}

static void _close_controllers() {
    for (auto& [id, c] : __controllers) _close_device(c);
    __controllers.clear();
    __mappings.clear();
}

static input_id _bind_to_input(int id, const SDL_GameControllerButtonBind& bind) {
    switch (bind.bindType) {
    case SDL_CONTROLLER_BINDTYPE_BUTTON: return {ctrlr_btn, bind.value.button};
    case SDL_CONTROLLER_BINDTYPE_AXIS: return {ctrlr_axis, bind.value.axis};
    case SDL_CONTROLLER_BINDTYPE_HAT: return {ctrlr_hat, bind.value.hat.hat * 16 + bind.value.hat.hat_mask};
    default:
        debug::w_log("Attempt to get input id for non-binded button on controller " + std::to_string(id));
        return {none, 0};
    }
}

// The pass's state of controller id, or null.
static const pad_t* _pad_of(const _frame_t& f, int id) {
    if (id < 0 || !f.pads) return nullptr;
    for (const pad_t& d : *f.pads)
        if (d.id == id) return &d;
    return nullptr;
}

// The state of every open controller, with the presses and hat directions
// its events brought during the pass. A game controller's standard button
// counts as pressed when the raw button or hat direction it is bound to was.
static std::vector<pad_t> _take_pads() {
    std::vector<pad_t> pads;
    for (const auto& [id, c] : __controllers) {
        SDL_Joystick* joy = c.joystick;
        if (!joy) continue;
        pad_t d;
        d.id = id;
        d.buttons.resize((size_t)std::max(SDL_JoystickNumButtons(joy), 0));
        for (size_t b = 0; b < d.buttons.size(); b++)
            d.buttons[b] = SDL_JoystickGetButton(joy, (int)b) || (b < c.pressed.size() && c.pressed[b]);
        d.axes.resize((size_t)std::max(SDL_JoystickNumAxes(joy), 0));
        for (size_t a = 0; a < d.axes.size(); a++) d.axes[a] = SDL_JoystickGetAxis(joy, (int)a);
        d.hats.resize((size_t)std::max(SDL_JoystickNumHats(joy), 0));
        for (size_t h = 0; h < d.hats.size(); h++)
            d.hats[h] = SDL_JoystickGetHat(joy, (int)h) | (h < 16 ? c.hats_taken[h] : 0);
        if (SDL_GameController* gc = c.gamecontroller) {
            d.standard = true;
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) {
                const auto button = (SDL_GameControllerButton)b;
                bool on = SDL_GameControllerGetButton(gc, button);
                const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(gc, button);
                if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON && (unsigned)bind.value.button < c.pressed.size())
                    on = on || c.pressed[bind.value.button];
                else if (bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT && (unsigned)bind.value.hat.hat < 16)
                    on = on || (c.hats_taken[bind.value.hat.hat] & bind.value.hat.hat_mask);
                if (on) d.std_buttons |= 1u << b;
            }
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++)
                d.std_axes[a] = SDL_GameControllerGetAxis(gc, (SDL_GameControllerAxis)a);
        }
        pads.push_back(std::move(d));
    }
    std::sort(pads.begin(), pads.end(), [](const pad_t& a, const pad_t& b) { return a.id < b.id; });
    return pads;
}

// The main window's position on the desktop; 0, 0 without one.
static void _main_window_at(int* x, int* y) {
    *x = *y = 0;
    auto it = gfx::__windows.find(main_window);
    if (it != gfx::__windows.end() && it->second->sdl_window) SDL_GetWindowPosition(it->second->sdl_window, x, y);
}

// Keeps what the key-name reads and mouse() see of this pass. Over an engine
// window the position comes from the window's own pointer events, which also
// follow a warped pointer; the desktop-wide state is read only outside them.
static void _note_frame(const _frame_t& f, int gx, int gy) {
    __keys_was_down = __keys_down;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) __keys_down[sc] = (sc < f.nkeys && f.keys[sc]) || __pressed_keys[sc];
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int wx = 0, wy = 0, mx = 0, my = 0;
        SDL_GetWindowPosition(focus, &wx, &wy);
        SDL_GetMouseState(&mx, &my);
        gx = wx + mx;
        gy = wy + my;
    }
    __mouse_gx = gx;
    __mouse_gy = gy;
    __mouse_buttons = f.mouse;
    __wheel_x = f.wheel_x;
    __wheel_y = f.wheel_y;
}

// A pass filled by the feed hook: live events end the game at most.
static void _fed_pass() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const bool close = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
        const bool escape = e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE;
        if (close || escape) {
            require_exit();
            debug::log("Exit required.");
        }
    }
    pass_t p;
    __pass_feed(&p);
    for (const pass_t::resize_t& r : p.resizes) gfx::_window_size_react(r.window, r.w, r.h);
    for (const std::string& t : p.text)
        if (__text_input) __text_input(t);
    // The pressed keys are part of the fed snapshot.
    static Uint8 keys[SDL_NUM_SCANCODES];
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) keys[sc] = p.keys[sc];
    _frame_t f = {keys, SDL_NUM_SCANCODES, p.mouse, p.global_mouse, p.mx, p.my, p.wheel_x, p.wheel_y, &p.pads};
    __keys_was_down = __keys_down;
    __keys_down = p.keys;
    _main_window_at(&__mouse_gx, &__mouse_gy);
    __mouse_gx += p.gx;
    __mouse_gy += p.gy;
    __mouse_buttons = p.mouse;
    __mouse_window = gfx::_window_at(__mouse_gx, __mouse_gy);  // where the recorded pointer is now
    __wheel_x = p.wheel_x;
    __wheel_y = p.wheel_y;
    _apply_frame(f);
}

// What a pass from the devices took, as the feed hook would give it back.
static pass_t _taken_pass(const _frame_t& f, std::vector<std::string>&& text, std::vector<pass_t::resize_t>&& resizes,
                          const std::vector<pad_t>& pads) {
    pass_t p;
    int wx = 0, wy = 0;
    _main_window_at(&wx, &wy);
    p.keys = __keys_down;
    p.mouse = f.mouse;
    p.global_mouse = f.global_mouse;
    p.mx = f.mx;
    p.my = f.my;
    p.gx = __mouse_gx - wx;
    p.gy = __mouse_gy - wy;
    p.wheel_x = f.wheel_x;
    p.wheel_y = f.wheel_y;
    p.text = std::move(text);
    p.resizes = std::move(resizes);
    p.pads = pads;
    return p;
}

bool _reads_key(SDL_Scancode key) {
    for (const player& p : __players) {
        for (const auto& [id, b] : p.buttons) {
            for (const input_id& in : b.inputs) {
                if ((in.kind == input::key && SDL_GetScancodeFromKey(in.code) == key) ||
                    (in.kind == scancode && in.code == (int)key)) {
                    return true;
                }
            }
        }
    }
    for (const auto& [name, code] : __key_names) {
        if (code != SDLK_UNKNOWN && SDL_GetScancodeFromKey(code) == key) return true;
    }
    return false;
}

} // namespace ember::input
