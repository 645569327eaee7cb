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

} // namespace ember::input
