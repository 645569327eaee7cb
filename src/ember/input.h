// Players and their numbered buttons, bound to keys, mouse and controllers,
// recomputed once per frame from SDL's events and state snapshots.
#pragma once
#include <SDL.h>

#include <bitset>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::input {

// A physical input; kind: 0 none, 1 key (SDL keycode), 2 scancode, 3 mouse_pos
// (0 x, 1 y, 2 x motion, 3 y motion), 4 mouse_btn (1..5 over the windows,
// 6/7 wheel x/y, 8..12 anywhere on the desktop), 5 ctrlr_btn, 6 ctrlr_axis,
// 7 ctrlr_hat (hat index * 16 + direction mask).
// Button ids from here up belong to the engine and the host program (the
// console's keys, the host's keys); games use the ids below.
constexpr int reserved_buttons = 0xF000;

struct input_id {
    int kind;
    int code;
};

enum input_kind : int {
    none = 0,
    key = 1,
    scancode = 2,
    mouse_pos = 3,
    mouse_btn = 4,
    ctrlr_btn = 5,
    ctrlr_axis = 6,
    ctrlr_hat = 7,
};

struct button {
    bool down = false;
    bool was_down = false;
    float value = 0.0f;
    std::vector<input_id> inputs;
};

struct player {
    std::unordered_map<int, button> buttons;
    int ctrlr = -1;
};

// One open joystick. Inputs of kinds 5..7 always read the joystick, also under
// a game controller. A record with null handles is empty: it yields no input
// and is dropped by the next upkeep.
struct controller {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* gamecontroller = nullptr;
    bool is_gamecontroller = false;
    SDL_JoystickID instance = -1;  // SDL's identity of the open device, -1 when empty
    // Raw buttons pressed and hat directions taken during the frame's events,
    // so a tap released before the frame's snapshot still counts.
    std::bitset<256> pressed;
    Uint8 hats_taken[16] = {};
};

void init_input();
void update_input();
void shutdown_input();
int new_player();
int register_btn(int id, unsigned int player, std::vector<input_id> inputs);
int register_btn(int id, unsigned int player, input_id input);
bool btn(int id, unsigned int player);
bool btnp(int id, unsigned int player);
bool btnr(int id, unsigned int player);
float btnv(int id, unsigned int player);
void read_text_input(void (*callback)(std::string text));
bool exit_required();
void require_exit();

// Controllers are opened at start and whenever one is plugged in; ids are the
// smallest free numbers 0, 1, ... and stay with their device until it is
// unplugged. Players get a controller only through player_assign_ctrlr.
std::vector<int> ctrlr_list();
unsigned int ctrlr_count();
std::string ctrlr_name(int id);
bool ctrlr_has_default_bindings(int id);
input_id ctrlr_button_id(int id, int button);  // button: an SDL_GameControllerButton
input_id ctrlr_axis_id(int id, int axis);      // axis: an SDL_GameControllerAxis
void player_assign_ctrlr(unsigned int player, int id);

// ---- extensions: any key, inputs by text, the mouse over the window ------------------
// Input kinds beyond the core ones; they read a player's game controller by
// SDL's standard names (its assigned one, else controller id = player number)
// and the wheel by direction.
enum input_ext_kind : int {
    pad_button = 8,   // code: an SDL_GameControllerButton
    pad_axis = 9,     // code: SDL_GameControllerAxis * 4 + 0 both ways, 1 positive, 2 negative
    mouse_wheel = 10, // code: 0 up, 1 down, 2 left, 3 right; the value is the amount that way
};

// Any key by its SDL key name ("space", "return", "w", "left shift", "f1"),
// case-insensitive: held this frame (a tap between frames holds it for one
// frame), pressed, released. An unknown name warns once and reads false.
bool key_held(const std::string& name);
bool key_pressed(const std::string& name);
bool key_released(const std::string& name);

// One input from its text "kind:name": "key:space", "scancode:w",
// "mouse:left|middle|right|x1|x2|wheel up|wheel down|wheel left|wheel right",
// "pad:a", "pad:dpup", "pad:leftx", "pad:leftx-", "pad:lefty+". False, with
// the reason in *why, for an unknown kind or name.
bool parse_input(const std::string& text, input_id* out, std::string* why);
// Binds button id of player to the inputs given as texts, replacing its
// inputs as register_btn does; no texts removes the button. Refuses reserved
// ids and any bad text (nothing bound). Returns the id, or -1.
int bind(int id, unsigned int player, const std::vector<std::string>& texts);
// Removes a button; false (and a warning) when it does not exist.
bool unregister_btn(int id, unsigned int player);

// The mouse as of the last input pass: position in pixels of the current
// window's screen (below 0 or past the size outside it), the buttons pressed
// over the engine's windows and the wheel's movement in that frame.
struct mouse_t {
    int x, y;
    bool left, middle, right;
    float wheel_x, wheel_y;
};
mouse_t mouse();

} // namespace ember::input
