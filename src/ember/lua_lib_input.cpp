// Script bindings: buttons and the exit request.
#include "ember/input.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// The player defaults to 0 when fewer than two arguments are given; negative
// numbers become large unsigned ones, that is missing players.
unsigned int _player_arg(lua_State* L) { return arg_count(L) < 2 ? 0u : arg_uint(L, 2); }

int l_btn(lua_State* L) { return push_bool(L, input::btn(arg_int(L, 1), _player_arg(L))); }
int l_btnp(lua_State* L) { return push_bool(L, input::btnp(arg_int(L, 1), _player_arg(L))); }
int l_btnr(lua_State* L) { return push_bool(L, input::btnr(arg_int(L, 1), _player_arg(L))); }
int l_btnv(lua_State* L) { return push_num(L, input::btnv(arg_int(L, 1), _player_arg(L))); }
int l_require_exit(lua_State*) { input::require_exit(); return 0; }

const binding_t rows[] = {
    {"btn", l_btn, "id, player = 0", "True while the button is held."},
    {"btnp", l_btnp, "id, player = 0", "True in the frame the button was pressed."},
    {"btnr", l_btnr, "id, player = 0", "True in the frame the button was released."},
    {"btnv", l_btnv, "id, player = 0", "Analog value of the button (mouse position, axis, wheel)."},
    {"require_exit", l_require_exit, "", "End the game loop after this frame."},
};

} // namespace

EMBER_BINDING_GROUP(input_bindings, "input", rows, false);

} // namespace ember::lua
