// Script bindings: what the editors need from the host that runs them, as an
// extension. Only `ember --edit` sets anything here.
#include "ember/host_api.h"
#include "ember/lua_lib.h"

namespace ember::edit {
std::string __edited_game;
} // namespace ember::edit

namespace ember::lua {
namespace {

int l_editgame(lua_State* L) {
    if (edit::__edited_game.empty()) {
        lua_pushnil(L);
        return 1;
    }
    return push_str(L, edit::__edited_game);
}

const binding_t rows[] = {
    {"editgame", l_editgame, "",
     "The folder of the game the editors were opened on (ember --edit GAME_DIR), or nil in any other run."},
};

} // namespace

EMBER_BINDING_GROUP(edit_bindings, "system", rows, true);

} // namespace ember::lua
