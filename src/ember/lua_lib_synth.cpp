// Script bindings: sound effects made without files, an extension.
#include "ember/lua_lib.h"
#include "ember/synth.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ember::lua {
namespace {

// Reads the voice table at idx into p, with raw reads so that no metamethod
// runs; each entry that cannot be used becomes one problem text. extra names
// one more field the caller reads itself.
void read_voice(lua_State* L, int idx, synth::params_t& p, std::vector<std::string>& problems,
                const char* extra = nullptr) {
    // No voice at all is not a problem: p keeps the values its caller set up.
    if (lua_isnoneornil(L, idx)) return;
    if (!lua_istable(L, idx)) {
        problems.push_back("the voice is not a table, defaults used");
        return;
    }
    // idx has to be an absolute index, here and in the loops below, because every push shifts
    // relative ones.
    lua_pushstring(L, "wave");
    lua_rawget(L, idx);
    if (!lua_isnil(L, -1)) {
        // Only a real string is accepted as a name. In both failing cases the problem is noted and
        // reading goes on, so one bad entry does not cost the others.
        if (lua_type(L, -1) != LUA_TSTRING) problems.push_back("wave is not a name, square used");
        else if (!synth::wave_of(lua_tostring(L, -1), p.wave))
            problems.push_back(std::string("wave '") + lua_tostring(L, -1) + "' unknown, square used");
    }
    lua_pop(L, 1);

    size_t count = 0;
    // This list pairs each field's name with a pointer to its member in params_t. It drives the
    // reading here, the spelling check below and push_voice, so a new entry in it is handled in
    // all three places.
    const synth::field_t* fields = synth::fields(&count);
    for (size_t i = 0; i < count; i++) {
        lua_pushstring(L, fields[i].name);
        lua_rawget(L, idx);
        // lua_isnumber also accepts strings that look like numbers, so "0.5" is read as 0.5. A
        // missing field keeps the value p already has.
        if (lua_isnumber(L, -1)) p.*fields[i].member = (float)lua_tonumber(L, -1);
        else if (!lua_isnil(L, -1)) problems.push_back(std::string(fields[i].name) + " is not a number");
        lua_pop(L, 1);
    }

    // Names no field has are most likely misspelt.
    lua_pushnil(L);
    while (lua_next(L, idx)) {  // key at -2, value at -1
        // The type is tested before lua_tostring, which would change a number key in place and
        // break the walk. Keys that are not strings are passed over without a problem text.
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string key = lua_tostring(L, -2);
            bool known = key == "wave" || (extra && key == extra);
            for (size_t i = 0; i < count && !known; i++) known = key == fields[i].name;
            if (!known) problems.push_back("unknown field '" + key + "'");
        }
        lua_pop(L, 1);
    }
}

// The string at idx whole, zero bytes included, so that the note reader sees
// all of it.
std::string whole_str(lua_State* L, int idx) {
    // The value must be a string or number, since lua_tolstring gives null for anything else and
    // the copy would fail. Both callers test for a string first.
    size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    return std::string(s, len);
}

// Numbers as short as they were meant: 0.3, not 0.30000001192093.
double tidy(float v) {
    // Six significant digits drop the noise of the float: 0.3 is printed as "0.3" and read back as
    // the double nearest to it. The longest such text, with sign and exponent, is well below 32
    // characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return std::strtod(buf, nullptr);
}

void push_voice(lua_State* L, const synth::params_t& p) {
    size_t count = 0;
    const synth::field_t* fields = synth::fields(&count);
    // Room for every listed field plus wave, which is not in the list because it is stored as a
    // name, not a number.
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
        const std::string text = whole_str(L, 2);
        // A string is tried as a preset first, and only text that names none is read as notes. The
        // third argument therefore has two meanings: the seed for a preset, the voice table for
        // notes.
        if (synth::preset(text, (uint32_t)arg_int(L, 3), p)) {
            made = synth::newsfx(id, p);
        } else {
            read_voice(L, 3, p, problems);
            made = synth::newsfx(id, text, p, problems);
        }
        break;
    }
    // A nil or missing voice shares the table's path: read_voice returns at once and the effect is
    // made from the defaults in p.
    case LUA_TTABLE: case LUA_TNIL: case LUA_TNONE:
        read_voice(L, 2, p, problems);
        made = synth::newsfx(id, p, problems);
        break;
    default:
        synth::report({"expects a voice table, a preset name or notes; nothing made"});
        lua_pushnil(L);
        // Counts the nil pushed before the id, so the script gets two results in the same order as
        // on success.
        return 1 + push_int(L, -1);
    }
    // p is brought into range before it is pushed, so the table the script gets back holds usable
    // values, not the ones it passed. The voice is returned even when made is -1.
    synth::clamp(p);
    push_voice(L, p);
    return 1 + push_int(L, made);
}

int l_savesfx(lua_State* L) { return push_bool(L, synth::savesfx(arg_int(L, 1), arg_str(L, 2))); }

// The voices at 2 and the options at 3 of newsong into song; returns why the
// song cannot be made, or "".
std::string read_song(lua_State* L, synth::song_t& song, std::vector<std::string>& problems) {
    if (!lua_istable(L, 2)) return "expects a table of voices";
    const size_t count = lua_objlen(L, 2);
    // The count is checked at both ends before any voice is read, so a list that is too long is
    // refused as a whole, not cut short.
    if (count == 0) return "no voices";
    if (count > synth::max_voices)
        return std::to_string(count) + " voices, more than " + std::to_string(synth::max_voices);
    for (size_t k = 1; k <= count; k++) {
        const std::string name = "voice " + std::to_string(k);
        lua_rawgeti(L, 2, (int)k);
        // An absolute index, as read_voice needs; the voice stays there until the end of the pass.
        // Each early return below pops it first.
        const int idx = lua_gettop(L);
        if (!lua_istable(L, idx)) {
            lua_pop(L, 1);
            return name + " is not a table";
        }
        lua_pushstring(L, "notes");
        lua_rawget(L, idx);
        const bool has_notes = lua_type(L, -1) == LUA_TSTRING;
        synth::song_voice_t v;
        // The notes are copied before the pop, while Lua still holds the string.
        if (has_notes) v.notes = whole_str(L, -1);
        lua_pop(L, 1);
        if (!has_notes) {
            lua_pop(L, 1);
            return name + " has no notes (a string)";
        }
        // Problems are collected per voice so that each can be given its number, as in "voice 2:
        // unknown field 'x'". Passing "notes" as the extra name keeps that key from being reported
        // as unknown.
        std::vector<std::string> found;
        read_voice(L, idx, v.voice, found, "notes");
        for (const std::string& f : found) problems.push_back(name + ": " + f);
        song.voices.push_back(std::move(v));
        lua_pop(L, 1);
    }

    if (lua_isnoneornil(L, 3)) return "";
    if (!lua_istable(L, 3)) return "the options are not a table";
    lua_pushnil(L);
    while (lua_next(L, 3)) {  // key at -2, value at -1
        const std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
        const int type = lua_type(L, -1);
        // Only tempo and loop can set this and stop the song. A bad volume or an unknown option is
        // added to problems, and the song is still made.
        std::string error;
        if (key == "tempo") {
            if (type != LUA_TNUMBER) error = "tempo must be a positive number";
            else song.tempo = lua_tonumber(L, -1);
        } else if (key == "loop") {
            // A number must be whole and from 1 to 1e6, which keeps the cast to int in range; 2.5
            // differs from its floor and is refused. true is stored as 1, the same as bar 1, and
            // false as 0.
            const double bar = type == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
            if (type == LUA_TBOOLEAN) song.loop = lua_toboolean(L, -1) ? 1 : 0;
            else if (type == LUA_TNUMBER && bar >= 1 && bar <= 1e6 && bar == std::floor(bar)) song.loop = (int)bar;
            else error = "loop must be true, false or a bar number from 1";
        } else if (key == "volume") {
            if (type == LUA_TNUMBER) song.volume = (float)lua_tonumber(L, -1);
            else problems.push_back("volume is not a number");
        } else if (lua_type(L, -2) == LUA_TSTRING) {
            problems.push_back("unknown option '" + key + "'");
        }
        // The value goes first. On an error the key has to be popped too, as lua_next will not run
        // again to take it.
        lua_pop(L, 1);
        if (!error.empty()) {
            lua_pop(L, 1);
            return error;
        }
    }
    return "";
}

// newsong(id, voices [, options]): the id, or -1 when nothing was made.
int l_newsong(lua_State* L) {
    const int id = arg_int(L, 1);
    synth::song_t song;
    std::vector<std::string> problems;
    const std::string error = read_song(L, song, problems);
    // An error means no song is built, and the script gets -1. Mere problems travel on to
    // synth::newsong together with the song.
    if (!error.empty()) {
        synth::refuse("newsong", error);
        return push_int(L, -1);
    }
    return push_int(L, synth::newsong(id, song, problems));
}

int l_savesong(lua_State* L) { return push_bool(L, synth::savesong(arg_int(L, 1), arg_str(L, 2))); }

int l_songtext(lua_State* L) {
    const std::string text = synth::songtext(arg_int(L, 1));
    // Empty text becomes nil because an empty string counts as true in Lua; with nil the script
    // can test the result with a plain if.
    if (text.empty()) {
        lua_pushnil(L);
        return 1;
    }
    return push_str(L, text);
}

const binding_t rows[] = {
    {"newsfx", l_newsfx, "id, voice | preset, seed = 0 | notes, voice",
     "Make sound effect id (-1: the smallest free) from a voice table, a preset or a note string; returns the "
     "voice used and the id (-1 when none was made)."},
    {"savesfx", l_savesfx, "id, file", "Write sound effect id to a WAV file; true when written."},
    {"newsong", l_newsong, "id, voices, options = {}",
     "Make music piece id (-1: the smallest free) from up to 8 voice tables, each with its notes; options: tempo, "
     "loop (true or a bar), volume. music(id) plays it; returns the id (-1 when none was made)."},
    {"savesong", l_savesong, "id, file", "Write song id once through to a WAV file (10 minutes at most); true when written."},
    {"songtext", l_songtext, "id", "The definition of song id as Lua text for newsong, or nil."},
};

} // namespace

EMBER_BINDING_GROUP(synth_bindings, "audio", rows, true);

} // namespace ember::lua
