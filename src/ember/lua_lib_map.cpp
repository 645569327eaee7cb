// Script bindings: tile maps, sprite flags and maps from the Tiled editor.
#include "ember/lua_lib.h"
#include "ember/map.h"

#include <climits>

namespace ember::lua {
namespace {

int l_tilemap(lua_State* L) {
    if (arg_count(L) == 0) return push_str(L, gfx::tilemap());
    gfx::tilemap(arg_str(L, 1));
    return 0;
}

// Without a size the cells run to the map's edge: cells past it are empty and
// only the visible ones cost anything.
int l_map(lua_State* L) {
    const int top = arg_count(L);
    if (top == 0) {
        gfx::map();
        return 0;
    }
    const int cx = arg_int(L, 1), cy = arg_int(L, 2), x = arg_int(L, 3), y = arg_int(L, 4);
    const int cw = top >= 5 ? arg_int(L, 5) : INT_MAX, ch = top >= 6 ? arg_int(L, 6) : INT_MAX;
    if (top >= 7) gfx::map(cx, cy, x, y, cw, ch, arg_colour(L, 7));
    else gfx::map(cx, cy, x, y, cw, ch);
    return 0;
}

int l_mget(lua_State* L) { return push_int(L, gfx::mget(arg_int(L, 1), arg_int(L, 2))); }

int l_mset(lua_State* L) {
    gfx::mset(arg_int(L, 1), arg_int(L, 2), arg_colour(L, 3));
    return 0;
}

int l_fget(lua_State* L) {
    switch (arg_count(L)) {
    case 0: return push_str(L, gfx::expflags());
    case 1: return push_int(L, gfx::fget(arg_uint(L, 1)));
    default: return push_bool(L, gfx::fget(arg_uint(L, 1), arg_uint(L, 2)));
    }
}

int l_fset(lua_State* L) {
    switch (arg_count(L)) {
    case 0: break;
    case 1: gfx::impflags(arg_str(L, 1)); break;
    case 2: gfx::fset(arg_uint(L, 1), arg_colour(L, 2)); break;
    default: gfx::fset(arg_uint(L, 1), arg_uint(L, 2), arg_bool(L, 3)); break;
    }
    return 0;
}

// The layer is a name when given as a string, else a position from 1.
int l_newmap(lua_State* L) {
    const std::string name = arg_str(L, 1), file = arg_str(L, 2);
    if (arg_count(L) >= 3 && lua_type(L, 3) != LUA_TSTRING) return push_str(L, gfx::newmap(name, file, arg_uint(L, 3)));
    return push_str(L, gfx::newmap(name, file, arg_count(L) >= 3 ? arg_str(L, 3) : ""));
}

const binding_t rows[] = {
    {"tilemap", l_tilemap, "name", "Select a surface as the tile map; without a name, return the current one's."},
    {"map", l_map, "cx = 0, cy = 0, x = 0, y = 0, cw = all, ch = all, mask",
     "Draw cw x ch map cells from cell (cx, cy) at (x, y) as sprites; with a mask, only sprites sharing a flag."},
    {"mget", l_mget, "cx, cy", "Read a map cell's sprite number; 0 outside the map."},
    {"mset", l_mset, "cx, cy, n", "Write a map cell's sprite number."},
    {"fget", l_fget, "n, f",
     "Read sprite n's flag byte, or flag f (0-7) as a boolean; with no argument, all flags as hex text."},
    {"fset", l_fset, "n, f, v",
     "Set sprite n's flag byte to v, or flag f to the boolean v; with one text argument, load all flags."},
    {"newmap", l_newmap, "name, file, layer = 1",
     "Make a map surface from a Tiled JSON map's tile layer (by name or position); returns its name."},
};

} // namespace

EMBER_BINDING_GROUP(map_bindings, "tile maps", rows, true);

} // namespace ember::lua
