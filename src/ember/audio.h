// Sound effects and music through SDL2_mixer: items kept by integer id, each
// with its own volume, scaled by a master volume for effects and one for music.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <SDL_mixer.h>

namespace ember::audio {

struct sfx_t {
    Mix_Chunk* chunk = nullptr;
    float volume = 1.0f;  // 0..1
};

// A piece made in the engine (a song) rather than read from a file. Each
// start makes a player, which the mixer's thread asks for samples while the
// piece plays; a player never allocates once made.
class player_t {
public:
    virtual ~player_t() = default;
    // Writes the next frames mono samples; false once the piece has ended
    // (what is left of out is silent).
    virtual bool fill(int16_t* out, size_t frames) = 0;
};

class source_t {
public:
    virtual ~source_t() = default;
    // A player from the start at the mixer's rate; loop: for ever, as
    // music(id, true) asks.
    virtual std::unique_ptr<player_t> start(int rate, bool loop) const = 0;
};

// A loaded piece is its path: its file is opened when it starts playing and
// closed when another piece replaces it, so loaded pieces hold no files. A
// piece made in the engine has a source instead of a path.
struct mus_t {
    Mix_Music* music = nullptr;  // the open stream, only while it plays
    float volume = 1.0f;         // 0..1
    std::string path;
    std::shared_ptr<const source_t> source;
};

void init_audio(float sfx_volume, float music_volume);
// Asked before init_audio (the editors ask): without a sound device, the mixer
// opens on SDL's silent driver instead, as --headless does, so sounds are
// still made and saved; nothing is heard. Unasked, no mixer opens then.
void silent_without_device(bool on);
void shutdown_audio();

// A negative id takes the smallest free one; a used id is replaced. Both
// return the id, or -1 when the file cannot be loaded: an effect must be a
// WAV, AIFF, 8SVX, VOC or Ogg file by its content, whatever its name; a music
// piece must have one of music_extensions and the signature of that format.
// WAV, AIFF and VOC headers must be sane (1 to 8 channels, 1,000 to 384,000
// Hz, a known coding), and an effect may take at most 64 MiB once converted
// to the mixer's format. Without an audio device both return -1 silently.
int load_sfx(std::string path, int id, float volume);
int load_music(std::string path, int id, float volume);
// Stores a chunk made in the mixer's format (for example from synthesized
// samples) as effect id, exactly as a loaded file; the effect owns it from
// here on. Logs "Loaded sfx #{id} from {what}". Without an audio device the
// chunk is freed and the result is -1.
int add_sfx(Mix_Chunk* chunk, int id, float volume, const std::string& what);
// Stores a piece made in the engine as music id, in the one id space files
// share: a negative id takes the smallest free one, a used id is replaced
// (and stops if it plays). Logs "Loaded music #{id} from {what}". Without an
// audio device the result is -1.
int add_music(std::shared_ptr<const source_t> source, int id, const std::string& what);
void unload_sfx(int id);
void unload_music(int id);

void sfx(int id);
// distance 0 (closest) .. 1 (farthest); angle in turns, 0 ahead, 0.25 right.
void sfx(int id, float distance, float angle);
// A piece made in the engine plays through the mixer's music hook, at the
// music volume like a file; loop or its own loop makes it play for ever.
void music(int id, bool loop);
// Stops every channel playing effect id; a negative id stops every effect
// (music plays on). A missing id warns "Tried to stop inexistant sfx.".
void stop_sfx(int id);

void sfx_volume(float v);
float sfx_volume();
void music_volume(float v);
float music_volume();

// Loads what a game ships in its folder: "sfx/<n>.wav" (or .ogg) as sound
// effect n and "music/<n>.<ext>" as music piece n, in id order, for every
// extension of music_extensions (the first one found wins).
void load_game_sounds();

// The music file extensions, in order of preference: ogg wav mp3 flac opus
// mod xm it s3m mid. Start-up warns about those the mixer cannot decode.
const char* const* music_extensions(size_t* count);

void __free_sfx(sfx_t s);
void __free_music(mus_t m);

// The mixer objects behind an id (null when not loaded, or for music when the
// piece is not the one started last), for tests and tools.
Mix_Chunk* _sfx_chunk(int id);
Mix_Music* _music_stream(int id);
std::string _music_path(int id);  // empty when not loaded
std::shared_ptr<const source_t> _music_source(int id);  // null for a file or nothing
player_t* _music_player();  // the player of the piece playing, null when none is made in the engine

} // namespace ember::audio
