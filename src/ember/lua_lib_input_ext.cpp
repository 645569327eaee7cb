// Script bindings beyond the core set: any key by name, buttons bound from
// the script, and the mouse over the current window.
#include "ember/input.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

int l_key(lua_State* L) { return push_bool(L, input::key_held(arg_str(L, 1))); }
int l_keyp(lua_State* L) { return push_bool(L, input::key_pressed(arg_str(L, 1))); }
int l_keyr(lua_State* L) { return push_bool(L, input::key_released(arg_str(L, 1))); }

// The inputs follow the player, one text each, or as one list of texts.
int l_bind(lua_State* L) {
    const int n = arg_count(L);
    std::vector<std::string> texts;
    if (n >= 3 && lua_istable(L, 3)) {
        const size_t len = lua_objlen(L, 3);
        for (size_t i = 1; i <= len; i++) {
            lua_rawgeti(L, 3, (int)i);
            texts.push_back(arg_str(L, -1));
            lua_pop(L, 1);
        }
        // An empty list would remove the button: refuse it as a bad input.
        if (texts.empty()) texts.push_back("");
    } else {
        for (int i = 3; i <= n; i++) texts.push_back(arg_str(L, i));
    }
    return push_int(L, input::bind(arg_int(L, 1), arg_uint(L, 2), texts));
}

int l_mouse(lua_State* L) {
    const input::mouse_t m = input::mouse();
    push_int(L, m.x);
    push_int(L, m.y);
    push_bool(L, m.left);
    push_bool(L, m.middle);
    push_bool(L, m.right);
    push_num(L, m.wheel_x);
    push_num(L, m.wheel_y);
    return 7;
}

const binding_t rows[] = {
    {"key", l_key, "name", "True while the key named as SDL names it (\"space\", \"w\", \"left shift\") is held."},
    {"keyp", l_keyp, "name", "True in the frame the named key was pressed."},
    {"keyr", l_keyr, "name", "True in the frame the named key was released."},
    {"bind", l_bind, "id, player, [input, ...]",
     "Bind button id of player to inputs such as \"key:w\", \"mouse:left\", \"pad:a\", \"pad:leftx-\"; "
     "none removes it. Gives the id, or -1."},
    {"mouse", l_mouse, "",
     "Mouse x, y in screen pixels of the current window, left, middle, right buttons over the window, wheel x, y."},
};

} // namespace

EMBER_BINDING_GROUP(input_extension_bindings, "input", rows, true);

} // namespace ember::lua
