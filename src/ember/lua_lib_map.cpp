// Script bindings: tile maps, sprite flags and maps from the Tiled editor.
#include "ember/debug.h"
#include "ember/lua_lib.h"
#include "ember/map.h"

#include <climits>
#include <vector>

namespace ember::lua {
namespace {

// Reading and selecting are separate: only the call without arguments returns a name, and
// selecting a surface returns nothing.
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
    // Width and height default independently: with five arguments cw is the script's value and ch
    // is still INT_MAX.
    const int cw = top >= 5 ? arg_int(L, 5) : INT_MAX, ch = top >= 6 ? arg_int(L, 6) : INT_MAX;
    // The mask is passed on whenever a seventh argument exists, even when it is 0; only its
    // absence picks the form without a mask.
    if (top >= 7) gfx::map(cx, cy, x, y, cw, ch, arg_colour(L, 7));
    else gfx::map(cx, cy, x, y, cw, ch);
    return 0;
}

int l_mget(lua_State* L) { return push_int(L, gfx::mget(arg_int(L, 1), arg_int(L, 2))); }

int l_mset(lua_State* L) {
    gfx::mset(arg_int(L, 1), arg_int(L, 2), arg_colour(L, 3));
    return 0;
}

// The argument count decides the result's type as well: text for all flags, a number for one
// sprite's byte, a boolean for a single flag.
int l_fget(lua_State* L) {
    switch (arg_count(L)) {
    case 0: return push_str(L, gfx::expflags());
    case 1: return push_int(L, gfx::fget(arg_uint(L, 1)));
    default: return push_bool(L, gfx::fget(arg_uint(L, 1), arg_uint(L, 2)));
    }
}

int l_fset(lua_State* L) {
    switch (arg_count(L)) {
    // Without arguments nothing is changed, unlike fget, where the empty call exports all flags.
    case 0: break;
    case 1: gfx::impflags(arg_str(L, 1)); break;
    // With two arguments the second is the whole flag byte, with three it is a flag number.
    // fset(1, 5) stores the byte 5, while fset(1, 5, true) touches flag 5 only.
    case 2: gfx::fset(arg_uint(L, 1), arg_colour(L, 2)); break;
    default: gfx::fset(arg_uint(L, 1), arg_uint(L, 2), arg_bool(L, 3)); break;
    }
    return 0;
}

// The layer is a name when given as a string, else a position from 1.
int l_newmap(lua_State* L) {
    const std::string name = arg_str(L, 1), file = arg_str(L, 2);
    // A number written as text still counts as a name: "2" looks for a layer called 2, while the
    // number 2 means the second layer.
    if (arg_count(L) >= 3 && lua_type(L, 3) != LUA_TSTRING) return push_str(L, gfx::newmap(name, file, arg_uint(L, 3)));
    return push_str(L, gfx::newmap(name, file, arg_count(L) >= 3 ? arg_str(L, 3) : ""));
}

// A table of the map's outline, or nil.
int l_mapinfo(lua_State* L) {
    gfx::map_info_t info;
    if (!gfx::mapinfo(arg_str(L, 1), info)) {
        lua_pushnil(L);
        return 1;
    }
    // Seven is the most fields this table can get: five numbers, layers and tileset. It only
    // reserves room, so a map without a tileset simply uses one less.
    lua_createtable(L, 0, 7);
    // Expects the outline table on top of the stack. After the push the table is at -2, and
    // lua_setfield pops the value, so the table is on top again for the next call.
    auto number = [&](const char* key, double v) {
        lua_pushnumber(L, v);
        lua_setfield(L, -2, key);
    };
    number("w", info.w);
    number("h", info.h);
    number("tilew", (double)info.tilew);
    number("tileh", (double)info.tileh);
    number("firstgid", (double)info.firstgid);
    // The list is built on top of the outline table. The size is only a hint for Lua, limited to
    // INT_MAX so that the cast to int cannot overflow.
    lua_createtable(L, (int)std::min<size_t>(info.layers.size(), INT_MAX), 0);
    for (size_t i = 0; i < info.layers.size(); i++) {
        lua_pushlstring(L, info.layers[i].data(), info.layers[i].size());
        lua_rawseti(L, -2, (int)(i + 1));
    }
    // With the finished list on top, -2 is the outline table again; this call stores the list
    // there and pops it.
    lua_setfield(L, -2, "layers");
    // Without a tileset the key is left out, so the script reads nil for it.
    if (info.has_tileset) {
        lua_pushlstring(L, info.tileset.data(), info.tileset.size());
        lua_setfield(L, -2, "tileset");
    }
    return 1;
}

// Field key of the table at idx, read raw (no metamethods), pushed.
int raw_field(lua_State* L, int idx, const char* key) {
    // idx must be an absolute index, since pushing the key shifts relative ones. The value stays
    // on the stack even when it is nil, and the caller has to pop it.
    lua_pushstring(L, key);
    lua_rawget(L, idx);
    return lua_type(L, -1);
}

// A string field: false when it is missing (unless optional) or not a string.
bool string_field(lua_State* L, int idx, const char* key, std::string& out, bool optional) {
    const int type = raw_field(L, idx, key);
    // The text is copied before the pop, as Lua may free a string that is no longer on the stack.
    // For any other type out keeps its earlier value, which is how optional fields retain their
    // defaults.
    if (type == LUA_TSTRING) out = arg_str(L, -1);
    lua_pop(L, 1);
    return type == LUA_TSTRING || (optional && type == LUA_TNIL);
}

// An optional size from 1 to 65536: false when present but anything else.
bool size_field(lua_State* L, int idx, const char* key, uint32_t& out) {
    const int type = raw_field(L, idx, key);
    // For a value that is not a number this gives 0 or a converted string, which does no harm
    // because the type is tested before v is used.
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (type == LUA_TNIL) return true;
    // The range is tested before the cast, since converting a double that does not fit uint32_t is
    // undefined. The negated form also refuses NaN, for which every comparison is false. 16.5
    // casts to 16, differs from it and is refused, as is the string "16".
    if (type != LUA_TNUMBER || !(v >= 1 && v <= 65536) || v != (double)(uint32_t)v) return false;
    out = (uint32_t)v;
    return true;
}

// savemap(file, {{name = ..., map = ...}, ...}, options): the tables are
// checked here, the surfaces and the file by the engine.
int l_savemap(lua_State* L) {
    const std::string file = arg_str(L, 1);
    // Logs the reason and pushes false, passing on the result count, so that each failed check can
    // leave with a single return.
    auto refuse = [&](const std::string& why) {
        debug::r_log("Can't save map '" + file + "': " + why + ".");
        return push_bool(L, false);
    };
    if (!lua_istable(L, 2)) return refuse("expects a list of layers");
    std::vector<gfx::map_layer_t> layers;
    const size_t count = lua_objlen(L, 2);
    if (count == 0) return refuse("no layers given");
    for (size_t k = 1; k <= count; k++) {
        lua_rawgeti(L, 2, (int)k);
        gfx::map_layer_t l;
        // The absolute index stays valid while the field readers push and pop above it.
        const int idx = lua_gettop(L);
        // The table test must come first: lua_rawget may only be used on a table, and the short
        // circuit keeps the field readers away from anything else.
        const bool ok = lua_istable(L, idx) && string_field(L, idx, "name", l.name, false) &&
                        string_field(L, idx, "map", l.map, false);
        // Popped before ok is tested, so that the entry is gone on the good and the bad path
        // alike.
        lua_pop(L, 1);
        if (!ok) return refuse("layer " + std::to_string(k) + " is not a table with a name and a map (strings)");
        layers.push_back(std::move(l));
    }
    gfx::map_options_t options;
    // Missing or nil options leave the defaults of map_options_t in place.
    if (!lua_isnoneornil(L, 3)) {
        if (!lua_istable(L, 3)) return refuse("the options are not a table");
        if (!string_field(L, 3, "tileset", options.tileset, true)) return refuse("the tileset is not a string");
        // The two arrays are parallel: entry i of sizes names the field that entry i of fields
        // points to, so both must be extended together and in the same order, along with the
        // loop's limit.
        const char* sizes[] = {"tilew", "tileh", "sheetw", "sheeth"};
        uint32_t* fields[] = {&options.tilew, &options.tileh, &options.sheetw, &options.sheeth};
        for (int i = 0; i < 4; i++)
            if (!size_field(L, 3, sizes[i], *fields[i]))
                return refuse(std::string(sizes[i]) + " is not a whole number from 1 to 65536");
    }
    // The engine is called only here, after every layer and option has passed, so a refused table
    // writes nothing.
    return push_bool(L, gfx::savemap(file, layers, options));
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
    {"mapinfo", l_mapinfo, "file",
     "Read a Tiled JSON map's outline: {w, h, tilew, tileh, layers = tile layer names, tileset, firstgid}, or nil."},
    {"savemap", l_savemap, "file, layers, options",
     "Save map surfaces {{name =, map =}, ...} as a Tiled JSON map's tile layers, keeping the rest of an existing "
     "file; options for a new file: tileset, tilew, tileh, sheetw, sheeth. Returns true when written."},
};

} // namespace

EMBER_BINDING_GROUP(map_bindings, "tile maps", rows, true);

} // namespace ember::lua
