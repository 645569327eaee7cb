// Script bindings: sound effects made without files, an extension.
#include "ember/lua_lib.h"
#include "ember/synth.h"

#include <cstdio>
#include <cstdlib>

namespace ember::lua {
namespace {

// Reads the voice table at idx into p, with raw reads so that no metamethod
// runs; each entry that cannot be used becomes one problem text.
void read_voice(lua_State* L, int idx, synth::params_t& p, std::vector<std::string>& problems) {
    if (lua_isnoneornil(L, idx)) return;
    if (!lua_istable(L, idx)) {
        problems.push_back("the voice is not a table, defaults used");
        return;
    }
    lua_pushstring(L, "wave");
    lua_rawget(L, idx);
    if (!lua_isnil(L, -1)) {
        if (lua_type(L, -1) != LUA_TSTRING) problems.push_back("wave is not a name, square used");
        else if (!synth::wave_of(lua_tostring(L, -1), p.wave))
            problems.push_back(std::string("wave '") + lua_tostring(L, -1) + "' unknown, square used");
    }
    lua_pop(L, 1);

    size_t count = 0;
    const synth::field_t* fields = synth::fields(&count);
    for (size_t i = 0; i < count; i++) {
        lua_pushstring(L, fields[i].name);
        lua_rawget(L, idx);
        if (lua_isnumber(L, -1)) p.*fields[i].member = (float)lua_tonumber(L, -1);
        else if (!lua_isnil(L, -1)) problems.push_back(std::string(fields[i].name) + " is not a number");
        lua_pop(L, 1);
    }

    // Names no field has are most likely misspelt.
    lua_pushnil(L);
    while (lua_next(L, idx)) {  // key at -2, value at -1
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key = lua_tostring(L, -2);
            bool known = key == "wave";
            for (size_t i = 0; i < count && !known; i++) known = key == fields[i].name;
            if (!known) problems.push_back("unknown field '" + key + "'");
        }
        lua_pop(L, 1);
    }
}

// Numbers as short as they were meant: 0.3, not 0.30000001192093.
double tidy(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::strtod(buf, nullptr);
}

void push_voice(lua_State* L, const synth::params_t& p) {
    size_t count = 0;
    const synth::field_t* fields = synth::fields(&count);
    lua_createtable(L, 0, (int)count + 1);
    lua_pushstring(L, synth::wave_name(p.wave));
    lua_setfield(L, -2, "wave");
    for (size_t i = 0; i < count; i++) {
        lua_pushnumber(L, tidy(p.*fields[i].member));
        lua_setfield(L, -2, fields[i].name);
    }
}

// newsfx(id, voice), newsfx(id, preset, seed), newsfx(id, notes, voice):
// returns the voice used (ranges applied) and the effect's id, or -1.
int l_newsfx(lua_State* L) {
    const int id = arg_int(L, 1);
    synth::params_t p;
    std::vector<std::string> problems;
    int made = -1;
    switch (lua_type(L, 2)) {
    case LUA_TSTRING: {
        const std::string text = arg_str(L, 2);
        if (synth::preset(text, (uint32_t)arg_int(L, 3), p)) {
            made = synth::newsfx(id, p);
        } else {
            read_voice(L, 3, p, problems);
            made = synth::newsfx(id, text, p, problems);
        }
        break;
    }
    case LUA_TTABLE: case LUA_TNIL: case LUA_TNONE:
        read_voice(L, 2, p, problems);
        made = synth::newsfx(id, p, problems);
        break;
    default:
        synth::report({"expects a voice table, a preset name or notes; nothing made"});
        lua_pushnil(L);
        return 1 + push_int(L, -1);
    }
    synth::clamp(p);
    push_voice(L, p);
    return 1 + push_int(L, made);
}

int l_savesfx(lua_State* L) { return push_bool(L, synth::savesfx(arg_int(L, 1), arg_str(L, 2))); }

const binding_t rows[] = {
    {"newsfx", l_newsfx, "id, voice | preset, seed = 0 | notes, voice",
     "Make sound effect id (-1: the smallest free) from a voice table, a preset or a note string; returns the "
     "voice used and the id (-1 when none was made)."},
    {"savesfx", l_savesfx, "id, file", "Write sound effect id to a WAV file; true when written."},
};

} // namespace

EMBER_BINDING_GROUP(synth_bindings, "audio", rows, true);

} // namespace ember::lua
