// Script bindings: sound effects, and music as an extension.
#include "ember/audio.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// Turns script calls into calls on the audio engine, reading arguments through the shared
// conventions and keeping no playback state here. The two volume calls choose by argument count:
// none returns the current value, otherwise the first is set.
int l_sfx_volume(lua_State* L) {
    if (arg_count(L) == 0) return push_num(L, audio::sfx_volume());
    audio::sfx_volume(arg_float(L, 1));
    return 0;
}

int l_sfx(lua_State* L) { audio::sfx(arg_int(L, 1)); return 0; }

// Script truthiness decides the loop: music(3, 0) loops, since only nil, false or a missing
// argument is false.
int l_music(lua_State* L) { audio::music(arg_int(L, 1), arg_bool(L, 2)); return 0; }

int l_stop_sfx(lua_State* L) {
    // A missing id becomes -1, meaning every effect; an explicit nil counts as an argument and
    // reads as 0, so stop_sfx(nil) stops only effect 0.
    audio::stop_sfx(arg_count(L) == 0 ? -1 : arg_int(L, 1));
    return 0;
}

int l_unload_sfx(lua_State* L) {
    audio::unload_sfx(arg_int(L, 1));
    return 0;
}

int l_music_volume(lua_State* L) {
    if (arg_count(L) == 0) return push_num(L, audio::music_volume());
    audio::music_volume(arg_float(L, 1));
    return 0;
}

const binding_t rows[] = {
    {"sfx_volume", l_sfx_volume, "[v]", "Set the master volume of sound effects (0..1), or get it."},
    {"sfx", l_sfx, "id", "Play sound effect id once."},
};

const binding_t extension_rows[] = {
    {"music", l_music, "id, loop = false", "Start music piece id, once or looping; it replaces the music playing."},
    {"music_volume", l_music_volume, "[v]", "Set the master volume of music (0..1), or get it."},
    {"stop_sfx", l_stop_sfx, "[id]", "Stop every channel playing sound effect id; without id, every sound effect."},
    {"unload_sfx", l_unload_sfx, "id", "Free sound effect id (a channel playing it stops)."},
};

} // namespace

EMBER_BINDING_GROUP(audio_bindings, "audio", rows, false);
EMBER_BINDING_GROUP(audio_extension_bindings, "audio", extension_rows, true);

} // namespace ember::lua
