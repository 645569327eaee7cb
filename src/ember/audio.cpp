#include "ember/audio.h"

#include "ember/debug.h"
#include "ember/math.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace ember::audio {

static std::unordered_map<int, sfx_t> __sfx_map;
static std::unordered_map<int, mus_t> __music_map;
static float __sfx_volume = 1.0f;
static float __music_volume = 1.0f;
static mus_t __music_playing;

static float _clamp01(float v);
static int _mixer_volume(float v);
template <typename T> static int _free_id(const std::unordered_map<int, T>& map);
static void _load_folder(const char* folder, const char* first_ext, const char* second_ext, bool music);

// ---- start and stop ---------------------------------------------------------------

void init_audio(float sfx_volume, float music_volume) {
    Mix_Init(0);
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 2048) < 0)
        debug::r_log(std::string("Could not initialize SDL_Mixer: ") + SDL_GetError());
    for (auto& [id, s] : __sfx_map) __free_sfx(s);
    for (auto& [id, m] : __music_map) __free_music(m);
    __sfx_map.clear();
    __music_map.clear();
    __music_playing = mus_t{};
    __sfx_volume = sfx_volume;
    __music_volume = music_volume;
    debug::log("Audio system initialized.");
}

void shutdown_audio() {
    Mix_PauseMusic();
    // The mixer keeps its channel count after closing but not the channels:
    // touch them only while the device is open.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr)) Mix_ExpireChannel(-1, 0);
    for (auto& [id, s] : __sfx_map) __free_sfx(s);
    for (auto& [id, m] : __music_map) __free_music(m);
    __sfx_map.clear();
    __music_map.clear();
    __music_playing = mus_t{};
    Mix_CloseAudio();
    Mix_Quit();
    debug::log("Audio system shut down.");
}

// ---- loading ----------------------------------------------------------------------

int load_sfx(std::string path, int id, float volume) {
    SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
    Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    if (!chunk) {
        debug::r_log("Couldn't load sfx file \"" + path + "\"");
        return -1;
    }
    if (id < 0) {
        id = _free_id(__sfx_map);
    } else {
        auto old = __sfx_map.find(id);
        if (old != __sfx_map.end()) __free_sfx(old->second);
    }
    volume = _clamp01(volume);
    Mix_VolumeChunk(chunk, _mixer_volume(volume * __sfx_volume * 128.0f));
    __sfx_map[id] = sfx_t{chunk, volume};
    debug::log("Loaded sfx #" + std::to_string(id) + " from file '" + path + "'");
    return id;
}

int load_music(std::string path, int id, float volume) {
    Mix_Music* stream = Mix_LoadMUS(path.c_str());
    if (!stream) {
        debug::r_log("Couldn't load music file \"" + path + "\"");
        return -1;
    }
    if (id < 0) {
        id = _free_id(__music_map);
    } else {
        auto old = __music_map.find(id);
        if (old != __music_map.end()) __free_music(old->second);
    }
    __music_map[id] = mus_t{stream, _clamp01(volume)};
    debug::log("Loaded music #" + std::to_string(id) + " from file '" + path + "'");
    return id;
}

void unload_sfx(int id) {
    auto it = __sfx_map.find(id);
    if (it == __sfx_map.end()) {
        debug::w_log("Tried to unload inexistant sfx.");
        return;
    }
    __free_sfx(it->second);
    __sfx_map.erase(it);
}

void unload_music(int id) {
    auto it = __music_map.find(id);
    if (it == __music_map.end()) {
        debug::w_log("Tried to unload inexistant music.");
        return;
    }
    __free_music(it->second);
    __music_map.erase(it);
}

// ---- playing ----------------------------------------------------------------------

void sfx(int id) {
    auto it = __sfx_map.find(id);
    if (it == __sfx_map.end()) {
        debug::w_log("Tried to play inexistant sfx.");
        return;
    }
    Mix_PlayChannelTimed(-1, it->second.chunk, 0, -1);
}

void sfx(int id, float distance, float angle) {
    auto it = __sfx_map.find(id);
    if (it == __sfx_map.end()) {
        debug::w_log("Tried to play inexistant sfx.");
        return;
    }
    // The channel is chosen and positioned before it starts, so the mixer
    // thread never mixes its first samples unpositioned.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) return;

    Uint8 distance_byte = 0;
    if (distance > 1.0f) distance_byte = 255;
    else if (distance > 0.0f) distance_byte = (Uint8)(distance * 255.0f);

    float turns = math::mod(angle, 1.0f);
    if (!std::isfinite(turns)) turns = 0.0f;
    Sint16 degrees = (Sint16)(int)(turns * 360.0f);

    Mix_SetPosition(channel, degrees, distance_byte);
    if (Mix_PlayChannelTimed(channel, it->second.chunk, 0, -1) < 0) Mix_UnregisterAllEffects(channel);
}

void music(int id, bool loop) {
    auto it = __music_map.find(id);
    if (it == __music_map.end()) {
        debug::w_log("Tried to play inexistant music.");
        return;
    }
    // The volume goes first: the mixer starts a piece at the current music
    // volume, so the piece never sounds at the previous one's level.
    Mix_VolumeMusic(_mixer_volume(it->second.volume * __music_volume * 128.0f));
    Mix_PlayMusic(it->second.music, loop ? -1 : 0);
    __music_playing = it->second;
}

// ---- volumes ------------------------------------------------------------------------

void sfx_volume(float v) {
    __sfx_volume = _clamp01(v);
    for (auto& [id, s] : __sfx_map) Mix_VolumeChunk(s.chunk, _mixer_volume(__sfx_volume * s.volume * 128.0f));
}

float sfx_volume() { return __sfx_volume; }

void music_volume(float v) {
    __music_volume = _clamp01(v);
    Mix_VolumeMusic(_mixer_volume(__music_volume * __music_playing.volume * 128.0f));
}

float music_volume() { return __music_volume; }

// ---- freeing ------------------------------------------------------------------------

void __free_sfx(sfx_t s) { Mix_FreeChunk(s.chunk); }

void __free_music(mus_t m) {
    if (m.music && m.music == __music_playing.music) __music_playing.music = nullptr;
    Mix_FreeMusic(m.music);
}

// ---- the game's own sounds ------------------------------------------------------------

void load_game_sounds() {
    _load_folder("sfx", ".wav", ".ogg", false);
    _load_folder("music", ".ogg", ".wav", true);
}

// ---- internals ----------------------------------------------------------------------

Mix_Chunk* _sfx_chunk(int id) {
    auto it = __sfx_map.find(id);
    return it == __sfx_map.end() ? nullptr : it->second.chunk;
}

Mix_Music* _music_stream(int id) {
    auto it = __music_map.find(id);
    return it == __music_map.end() ? nullptr : it->second.music;
}

// Not-a-number counts as 0.
static float _clamp01(float v) {
    if (v > 1.0f) return 1.0f;
    if (v > 0.0f) return v;
    return 0.0f;
}

// A product of volumes x 128 as a mixer volume, truncated toward zero. The
// mixer ignores negative volumes (it reads them as a query), so anything
// outside 0..128 is brought into range.
static int _mixer_volume(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= (float)MIX_MAX_VOLUME) return MIX_MAX_VOLUME;
    return (int)v;
}

template <typename T> static int _free_id(const std::unordered_map<int, T>& map) {
    int id = 0;
    while (map.count(id)) id++;
    return id;
}

// The id a file name stands for: a plain decimal number (no sign, no leading
// zeros) followed by the extension; -1 for any other name.
static int _id_of(const std::string& name, const char* ext) {
    size_t ext_len = std::char_traits<char>::length(ext);
    if (name.size() <= ext_len || name.size() - ext_len > 9) return -1;
    for (size_t i = 0; i < ext_len; i++)
        if (std::tolower((unsigned char)name[name.size() - ext_len + i]) != ext[i]) return -1;
    std::string digits = name.substr(0, name.size() - ext_len);
    if (digits.size() > 1 && digits[0] == '0') return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    return std::stoi(digits);
}

// Loads folder/<n><ext> for every n found, preferring first_ext where both
// files exist, in ascending id order.
static void _load_folder(const char* folder, const char* first_ext, const char* second_ext, bool music) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::map<int, std::string> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        int id = _id_of(name, first_ext);
        if (id >= 0) {
            files[id] = name;
            continue;
        }
        id = _id_of(name, second_ext);
        if (id >= 0 && !files.count(id)) files[id] = name;
    }
    for (const auto& [id, name] : files) {
        std::string path = std::string(folder) + "/" + name;
        if (music) load_music(path, id, 1.0f);
        else load_sfx(path, id, 1.0f);
    }
}

} // namespace ember::audio
