#include "ember/audio.h"

#include "ember/debug.h"
#include "ember/math.h"
#include "ember/platform.h"
#include "ember/sound_files.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ember::audio {

static std::unordered_map<int, sfx_t> __sfx_map;
static std::unordered_map<int, mus_t> __music_map;
// Every id below these is taken, so the search for a free one starts there.
static int __sfx_free_from = 0, __music_free_from = 0;
static float __sfx_volume = 1.0f;
static float __music_volume = 1.0f;
static mus_t __music_playing;       // owns the one open music stream
static int __music_playing_id = -1;  // its id while it stays loaded
static bool __sound_on = false;     // the mixer has a device
static bool __silent_fallback = false;  // without one, open the silent driver

// The piece made in the engine that plays: its player runs on the mixer's
// thread through the music hook, which writes it at the mixer volume the
// music would have. The buffers are sized when it starts.
struct _hooked_t {
    std::unique_ptr<player_t> player;
    std::atomic<int> volume{MIX_MAX_VOLUME};
    std::atomic<bool> ended{false};
    int channels = 2;
    Uint16 format = AUDIO_S16SYS;  // the mixer's
    std::vector<int16_t> mono, wide;  // one block
};
static _hooked_t __hooked;
static const size_t __hook_block = 512;  // frames rendered at a time

// The mixer's decoder each music extension needs, in the order of
// music_extensions().
static const char* const __music_decoder[] = {"OGG", "WAVE", "MP3", "FLAC", "OPUS", "MOD", "MOD", "MOD", "MOD", "MIDI"};


static float _clamp01(float v);
static int _mixer_volume(float v);
template <typename T> static int _free_id(const std::unordered_map<int, T>& map, int& from);
static void _load_folder(const char* folder, const char* const* exts, size_t ext_count, bool music);
static void _report_missing_decoders();
static int _store_sfx(Mix_Chunk* chunk, int id, float volume);
static SDL_RWops* _open_sound(const std::string& path);
static Mix_Music* _open_music(const std::string& path, std::string& why);
static void _stop_music();
static int _claim_music_id(int id);
static void _release_finished_music();
static void _play_source(int id, const mus_t& piece, bool loop);
static void SDLCALL _mix_hooked(void* udata, Uint8* stream, int len);
static bool _open_silent();

// A decoded effect larger than this is refused: 64 MiB is about 12 minutes
// of 22,050 Hz stereo, far beyond any sound effect.
static const uint64_t _max_sfx_bytes = 64u << 20;

// ---- start and stop ---------------------------------------------------------------

void init_audio(float sfx_volume, float music_volume) {
    // The mixer's built-in TiMidity reads "timidity.cfg" and the instruments
    // it names from the working folder, which is the game's: MIDI plays
    // through FluidSynth and the system's sound fonts only.
    SDL_SetHintWithPriority("SDL_MIXER_DISABLE_TIMIDITY", "1", SDL_HINT_OVERRIDE);
    // Every decoder library is loaded up front, so the check below sees them.
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MOD | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID | MIX_INIT_OPUS);
    __sound_on = Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 2048) >= 0;
    if (!__sound_on) {
        debug::r_log(std::string("Could not initialize SDL_Mixer: ") + SDL_GetError());
        debug::w_log("No audio device: sound is off.");
        if (__silent_fallback) __sound_on = _open_silent();
    } else {
        _report_missing_decoders();
    }
    for (auto& [id, s] : __sfx_map) __free_sfx(s);
    __sfx_map.clear();
    _stop_music();
    __music_map.clear();
    __sfx_free_from = __music_free_from = 0;
    __music_playing = mus_t{};
    __sfx_volume = sfx_volume;
    __music_volume = music_volume;
    debug::log("Audio system initialized.");
}

void silent_without_device(bool on) { __silent_fallback = on; }

void shutdown_audio() {
    Mix_PauseMusic();
    // The mixer keeps its channel count after closing but not the channels:
    // touch them only while the device is open.
    if (Mix_QuerySpec(nullptr, nullptr, nullptr)) Mix_ExpireChannel(-1, 0);
    for (auto& [id, s] : __sfx_map) __free_sfx(s);
    __sfx_map.clear();
    _stop_music();
    __music_map.clear();
    __sfx_free_from = __music_free_from = 0;
    __music_playing = mus_t{};
    Mix_CloseAudio();
    Mix_Quit();
    __sound_on = false;
    debug::log("Audio system shut down.");
}

// ---- loading ----------------------------------------------------------------------

int load_sfx(std::string path, int id, float volume) {
    if (!__sound_on) return -1;
    const std::string failed = "Couldn't load sfx file \"" + path + "\"";
    _sound_info_t info;
    std::string why;
    if (!_check_sound(path, info, why)) {
        debug::r_log(failed + why);
        return -1;
    }
    // The mixer converts the whole effect to its own rate and channels at
    // once: refuse what would not fit, before it allocates anything.
    if (info.checked) {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&rate, &format, &channels);
        double bytes = info.seconds * rate * channels * (SDL_AUDIO_BITSIZE(format) / 8);
        if (bytes > (double)_max_sfx_bytes) {
            debug::r_log(failed + ": " + std::to_string((uint64_t)(bytes / (1 << 20))) +
                         " MiB once converted, more than the " + std::to_string(_max_sfx_bytes >> 20) +
                         " MiB an effect may take");
            return -1;
        }
    }
    SDL_RWops* stream = _open_sound(path);
    Mix_Chunk* chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    if (!chunk) {
        debug::r_log(failed);
        return -1;
    }
    id = _store_sfx(chunk, id, volume);
    debug::log("Loaded sfx #" + std::to_string(id) + " from file '" + path + "'");
    return id;
}

int add_sfx(Mix_Chunk* chunk, int id, float volume, const std::string& what) {
    if (!chunk) return -1;
    if (!__sound_on) {
        Mix_FreeChunk(chunk);
        return -1;
    }
    id = _store_sfx(chunk, id, volume);
    debug::log("Loaded sfx #" + std::to_string(id) + " from " + what);
    return id;
}

int add_music(std::shared_ptr<const source_t> source, int id, const std::string& what) {
    if (!__sound_on || !source) return -1;
    _release_finished_music();
    id = _claim_music_id(id);
    __music_map[id] = mus_t{nullptr, 1.0f, std::string(), std::move(source)};
    debug::log("Loaded music #" + std::to_string(id) + " from " + what);
    return id;
}

// A piece is only tried here (opened and closed again); it is opened for
// good when it starts playing, so loaded pieces hold no open files.
int load_music(std::string path, int id, float volume) {
    if (!__sound_on) return -1;
    _release_finished_music();
    std::string why;
    Mix_Music* trial = _open_music(path, why);
    if (!trial) {
        debug::r_log("Couldn't load music file \"" + path + "\"" + why);
        return -1;
    }
    Mix_FreeMusic(trial);
    id = _claim_music_id(id);
    __music_map[id] = mus_t{nullptr, _clamp01(volume), path, nullptr};
    debug::log("Loaded music #" + std::to_string(id) + " from file '" + path + "'");
    return id;
}

void unload_sfx(int id) {
    if (!__sound_on) return;
    auto it = __sfx_map.find(id);
    if (it == __sfx_map.end()) {
        debug::w_log("Tried to unload inexistant sfx.");
        return;
    }
    __free_sfx(it->second);
    __sfx_map.erase(it);
    __sfx_free_from = std::min(__sfx_free_from, id);
}

void unload_music(int id) {
    if (!__sound_on) return;
    auto it = __music_map.find(id);
    if (it == __music_map.end()) {
        debug::w_log("Tried to unload inexistant music.");
        return;
    }
    __free_music(it->second);
    if (id == __music_playing_id) _stop_music();
    __music_map.erase(it);
    __music_free_from = std::min(__music_free_from, id);
}

// ---- playing ----------------------------------------------------------------------

void sfx(int id) {
    if (!__sound_on) return;
    auto it = __sfx_map.find(id);
    if (it == __sfx_map.end()) {
        debug::w_log("Tried to play inexistant sfx.");
        return;
    }
    Mix_PlayChannelTimed(-1, it->second.chunk, 0, -1);
}

void stop_sfx(int id) {
    if (!__sound_on) return;
    if (id < 0) {
        Mix_HaltChannel(-1);
        return;
    }
    auto it = __sfx_map.find(id);
    if (it == __sfx_map.end()) {
        debug::w_log("Tried to stop inexistant sfx.");
        return;
    }
    const int channels = Mix_AllocateChannels(-1);
    for (int c = 0; c < channels; c++)
        if (Mix_Playing(c) && Mix_GetChunk(c) == it->second.chunk) Mix_HaltChannel(c);
}

void sfx(int id, float distance, float angle) {
    if (!__sound_on) return;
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
    if (!__sound_on) return;
    auto it = __music_map.find(id);
    if (it == __music_map.end()) {
        debug::w_log("Tried to play inexistant music.");
        return;
    }
    if (it->second.source) {
        _play_source(id, it->second, loop);
        return;
    }
    // The file may have changed since it was loaded: it is checked again, and
    // a piece that cannot be opened leaves the one playing alone.
    std::string why;
    Mix_Music* stream = _open_music(it->second.path, why);
    if (!stream) {
        debug::r_log("Couldn't load music file \"" + it->second.path + "\"" + why);
        return;
    }
    _stop_music();
    // The volume goes first: the mixer starts a piece at the current music
    // volume, so the piece never sounds at the previous one's level.
    Mix_VolumeMusic(_mixer_volume(it->second.volume * __music_volume * 128.0f));
    Mix_PlayMusic(stream, loop ? -1 : 0);
    __music_playing = mus_t{stream, it->second.volume, it->second.path, nullptr};
    __music_playing_id = id;
}

// ---- volumes ------------------------------------------------------------------------

void sfx_volume(float v) {
    __sfx_volume = _clamp01(v);
    for (auto& [id, s] : __sfx_map) Mix_VolumeChunk(s.chunk, _mixer_volume(__sfx_volume * s.volume * 128.0f));
}

float sfx_volume() { return __sfx_volume; }

void music_volume(float v) {
    __music_volume = _clamp01(v);
    if (!__sound_on) return;
    const int volume = _mixer_volume(__music_volume * __music_playing.volume * 128.0f);
    Mix_VolumeMusic(volume);
    __hooked.volume = volume;
}

float music_volume() { return __music_volume; }

// ---- freeing ------------------------------------------------------------------------

void __free_sfx(sfx_t s) { Mix_FreeChunk(s.chunk); }

void __free_music(mus_t m) { Mix_FreeMusic(m.music); }

// ---- the game's own sounds ------------------------------------------------------------

void load_game_sounds() {
    static const char* const sfx_ext[] = {"wav", "ogg"};
    _load_folder("sfx", sfx_ext, 2, false);
    size_t n = 0;
    const char* const* music = music_extensions(&n);
    _load_folder("music", music, n, true);
}

// ---- internals ----------------------------------------------------------------------

// The id a new piece takes: the smallest free one for a negative id, else id
// itself, its old piece freed (and stopped when playing).
static int _claim_music_id(int id) {
    if (id < 0) return _free_id(__music_map, __music_free_from);
    auto old = __music_map.find(id);
    if (old != __music_map.end()) __free_music(old->second);
    if (id == __music_playing_id) _stop_music();
    return id;
}

Mix_Chunk* _sfx_chunk(int id) {
    auto it = __sfx_map.find(id);
    return it == __sfx_map.end() ? nullptr : it->second.chunk;
}

Mix_Music* _music_stream(int id) {
    return id >= 0 && id == __music_playing_id ? __music_playing.music : nullptr;
}

std::string _music_path(int id) {
    auto it = __music_map.find(id);
    return it == __music_map.end() ? std::string() : it->second.path;
}

std::shared_ptr<const source_t> _music_source(int id) {
    auto it = __music_map.find(id);
    return it == __music_map.end() ? nullptr : it->second.source;
}

player_t* _music_player() { return __hooked.player.get(); }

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

// Stores a decoded chunk under id (a negative id takes the smallest free one;
// a used id has its old chunk freed first) at the given item volume.
static int _store_sfx(Mix_Chunk* chunk, int id, float volume) {
    if (id < 0) {
        id = _free_id(__sfx_map, __sfx_free_from);
    } else {
        auto old = __sfx_map.find(id);
        if (old != __sfx_map.end()) __free_sfx(old->second);
    }
    volume = _clamp01(volume);
    Mix_VolumeChunk(chunk, _mixer_volume(volume * __sfx_volume * 128.0f));
    __sfx_map[id] = sfx_t{chunk, volume};
    return id;
}

// One warning naming the music extensions whose decoder this mixer lacks.
static void _report_missing_decoders() {
    std::string missing;
    size_t n = 0;
    const char* const* music = music_extensions(&n);
    for (size_t i = 0; i < n; i++)
        if (!Mix_HasMusicDecoder(__music_decoder[i])) missing += std::string(missing.empty() ? "" : " ") + music[i];
    if (!missing.empty()) debug::w_log("No music decoder for: " + missing + " (such pieces will not load)");
}

// The smallest id not in map; from (below which every id is taken) moves up
// to it, so that making many with -1 never searches from 0 again.
template <typename T> static int _free_id(const std::unordered_map<int, T>& map, int& from) {
    while (map.count(from)) from++;
    return from;
}

// The id a file name stands for: a plain decimal number (no sign, no leading
// zeros), a dot and the extension in any case; -1 for any other name.
static int _id_of(const std::string& name, const char* ext) {
    size_t ext_len = std::char_traits<char>::length(ext) + 1;
    if (name.size() <= ext_len || name.size() - ext_len > 9) return -1;
    if (name[name.size() - ext_len] != '.') return -1;
    for (size_t i = 1; i < ext_len; i++)
        if (std::tolower((unsigned char)name[name.size() - ext_len + i]) != ext[i - 1]) return -1;
    std::string digits = name.substr(0, name.size() - ext_len);
    if (digits.size() > 1 && digits[0] == '0') return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    return std::stoi(digits);
}

// Loads folder/<n>.<ext> for every n found, in ascending id order; where
// files of several extensions share an id, the earliest in exts wins.
static void _load_folder(const char* folder, const char* const* exts, size_t ext_count, bool music) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::map<int, std::pair<size_t, std::string>> files;  // id -> rank of its extension, name
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        for (size_t rank = 0; rank < ext_count; rank++) {
            int id = _id_of(name, exts[rank]);
            if (id < 0) continue;
            auto old = files.find(id);
            if (old == files.end() || old->second.first > rank) files[id] = {rank, name};
            break;
        }
    }
    for (const auto& [id, file] : files) {
        const std::string& name = file.second;
        std::string path = std::string(folder) + "/" + name;
        if (music) load_music(path, id, 1.0f);
        else load_sfx(path, id, 1.0f);
    }
}

// ---- music streams ------------------------------------------------------------------

static Mix_Music* _open_music(const std::string& path, std::string& why) {
    if (!_check_music(path, why)) return nullptr;
    SDL_RWops* stream = _open_sound(path);
    return stream ? Mix_LoadMUS_RW(stream, 1) : nullptr;
}

// Closes the stream of the piece started last (which stops it), or takes its
// player off the hook: once the hook is cleared the mixer's thread no longer
// runs it, and it is freed here.
static void _stop_music() {
    if (__hooked.player) {
        Mix_HookMusic(nullptr, nullptr);
        __hooked.player.reset();
    }
    if (__music_playing.music) Mix_FreeMusic(__music_playing.music);
    __music_playing.music = nullptr;
    __music_playing_id = -1;
}

// A piece that has played to its end gives its file (or its player) back.
static void _release_finished_music() {
    if ((__music_playing.music && !Mix_PlayingMusic()) || (__hooked.player && __hooked.ended)) _stop_music();
}

// Starts a piece made in the engine in place of the music playing. Its
// player renders mono 16-bit samples; the hook spreads them over the mixer's
// channels.
static void _play_source(int id, const mus_t& piece, bool loop) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    if ((format != AUDIO_S16LSB && format != AUDIO_S16MSB) || channels < 1) {
        debug::r_log("Couldn't play music #" + std::to_string(id) + ": the mixer's samples are not 16-bit");
        return;
    }
    std::unique_ptr<player_t> player = piece.source->start(rate, loop);
    if (!player) return;
    _stop_music();
    __hooked.player = std::move(player);
    __hooked.channels = channels;
    __hooked.format = format;
    __hooked.mono.assign(__hook_block, 0);
    __hooked.wide.assign(__hook_block * (size_t)channels, 0);
    __hooked.volume = _mixer_volume(piece.volume * __music_volume * 128.0f);
    __hooked.ended = false;
    Mix_HookMusic(_mix_hooked, &__hooked);
    __music_playing = mus_t{nullptr, piece.volume, piece.path, piece.source};
    __music_playing_id = id;
}

// The music hook, on the mixer's thread: the stream is silent on entry.
static void SDLCALL _mix_hooked(void* udata, Uint8* stream, int len) {
    _hooked_t& h = *(_hooked_t*)udata;
    const size_t frame_bytes = 2 * (size_t)h.channels;
    const int volume = h.volume;
    const bool swap = h.format != AUDIO_S16SYS;
    size_t frames = (size_t)std::max(len, 0) / frame_bytes;
    while (frames) {
        const size_t n = std::min(frames, __hook_block);
        if (!h.player->fill(h.mono.data(), n)) h.ended = true;
        for (size_t i = 0; i < n; i++) {
            const int16_t v = swap ? (int16_t)SDL_Swap16((Uint16)h.mono[i]) : h.mono[i];
            for (int c = 0; c < h.channels; c++) h.wide[i * h.channels + c] = v;
        }
        SDL_MixAudioFormat(stream, (const Uint8*)h.wide.data(), h.format, (Uint32)(n * frame_bytes), volume);
        stream += n * frame_bytes;
        frames -= n;
    }
}

// A sound file as a stream the mixer reads and closes; null for anything
// but a regular file, so a pipe never stops the engine.
static SDL_RWops* _open_sound(const std::string& path) {
    FILE* f = platform::open_regular(path);
    SDL_RWops* stream = f ? SDL_RWFromFP(f, SDL_TRUE) : nullptr;
    if (f && !stream) std::fclose(f);
    return stream;
}

// The mixer on SDL's dummy driver (whatever SDL_AUDIODRIVER names), which
// takes the sound and plays it nowhere.
static bool _open_silent() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool open = Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 2048) >= 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (open) debug::log("Sounds are made and saved on a silent device, not played.");
    return open;
}

} // namespace ember::audio
