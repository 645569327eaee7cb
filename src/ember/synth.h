// Sounds without files: a chip-sound synthesizer in the manner of the classic
// retro effect generators, and a note reader for melodies and jingles. An
// effect is rendered once, into 16-bit mono PCM at the mixer's rate, and kept
// as an ordinary sound effect (played with sfx, freed with unload_sfx). A song
// (several voices, each with its own notes) is kept as a music piece instead
// and rendered block by block while it plays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ember::synth {

enum class wave_t { square, sawtooth, sine, triangle, noise };

// One voice. Times are in seconds, frequencies in Hz; fields() lists each
// numeric field's name and range.
struct params_t {
    wave_t wave = wave_t::square;
    float duty = 0.5f;            // share of a square period spent high
    float duty_sweep = 0.0f;      // change of duty per second
    float base_freq = 440.0f;     // start frequency
    float min_freq = 0.0f;        // the sound ends when the frequency falls below it
    float slide = 0.0f;           // frequency change in octaves per second
    float delta_slide = 0.0f;     // change of slide per second
    float vibrato_depth = 0.0f;   // share of the frequency
    float vibrato_speed = 0.0f;   // Hz
    float arp_change = 0.0f;      // semitones, applied once after arp_delay
    float arp_delay = 0.0f;       // 0: never
    float repeat_time = 0.0f;     // pitch, duty and arpeggio restart this often; 0: never
    float phaser_offset = 0.0f;   // delay of the phaser's copy
    float phaser_sweep = 0.0f;    // change of that delay per second
    float lowpass = 0.0f;         // cutoff; 0: off
    float lowpass_sweep = 0.0f;   // octaves per second
    float highpass = 0.0f;        // cutoff; 0: off
    float highpass_sweep = 0.0f;  // octaves per second
    float attack = 0.0f;          // rise from silence to full level
    float sustain = 0.2f;         // full level, starting punch higher
    float punch = 0.0f;           // extra level at the start of the sustain
    float decay = 0.3f;           // fall to silence
    float volume = 0.5f;          // overall level
};

// A numeric field of params_t with its range.
struct field_t {
    const char* name;
    float params_t::*member;
    float min, max;
};

// The longest sound made, in seconds: envelopes and note strings are cut here.
constexpr double max_seconds = 10.0;

// Wave names: "square", "sawtooth", "sine", "triangle", "noise".
const char* wave_name(wave_t w);
bool wave_of(const std::string& name, wave_t& out);

// Every numeric field of params_t, in the order tables are written.
const field_t* fields(size_t* count);

// Brings every field into its range (not-a-number takes the default) and
// cuts the envelope at max_seconds; returns one text per field changed.
std::vector<std::string> clamp(params_t& p);

// The preset names: "coin", "laser", "explosion", "powerup", "hit", "jump",
// "blip". The same name and seed always give the same voice.
bool preset(const std::string& name, uint32_t seed, params_t& out);
const char* const* preset_names(size_t* count);

// ---- notes ---------------------------------------------------------------------
// A note string: t<bpm> tempo, o<n> octave, < and > octave down and up,
// l<n> default length, v<0..15> volume, c d e f g a b with + # (sharp) or -
// (flat), an optional length and dots, r or p for a rest, & to tie.
// Patterns: [name: notes] defines one (it plays nothing where it is written),
// [name] plays it in place, [name]n plays it n times. A pattern plays as if
// its text stood there; it may play other patterns but never itself.

// One pitch of a note; a tie to another pitch slides on without a new envelope.
struct step_t {
    float freq;      // Hz; 0 in a rest
    double seconds;
};

// A note (or rest) with one envelope over all its steps.
struct event_t {
    std::vector<step_t> steps;
    float level;  // 0..1, from the volume command
    double seconds() const;
};

struct notes_t {
    std::vector<event_t> events;
    double seconds = 0;                 // total length
    std::vector<std::string> problems;  // what was clamped, skipped or cut
    std::string error;                  // why nothing can be played (no events then)
};

// The most notes and commands a note string may play once its patterns are
// played out (beyond what its text holds itself): bounds the work between two
// notes, however the patterns nest.
constexpr uint64_t max_played = 1u << 20;

// The longest note string read, in bytes: a longer one, or one holding a zero
// byte, is refused whole (error set) before any of it is read.
constexpr size_t max_notes_bytes = 1u << 20;

notes_t read_notes(const std::string& text);

// ---- rendering -------------------------------------------------------------------

// The samples of one effect at the given rate (clamped first); at least one.
std::vector<int16_t> render(const params_t& p, int rate);
// The notes played by the voice, each shaped by its envelope: attack and
// decay are kept, the sustain fills the rest of the note, and where attack and
// decay are longer than the note both shrink to fit it.
std::vector<int16_t> render(const params_t& voice, const notes_t& notes, int rate);

// ---- sound effects -----------------------------------------------------------------
// Both render at the mixer's rate and store the sound as effect id (a negative
// id takes the smallest free one, a used id is replaced); they return the id,
// or -1 without an audio device (silently) or when there is nothing to play.
// problems (from reading the caller's table) and any clamping are reported
// in one warning line.
int newsfx(int id, const params_t& p, std::vector<std::string> problems = {});
int newsfx(int id, const std::string& notes, const params_t& voice, std::vector<std::string> problems = {});

// Logs problems as one warning line ("newsfx: ..."); quiet without a device.
void report(const std::vector<std::string>& problems, const char* who = "newsfx");
// Logs why nothing was made as one error line ("newsong: ..."); quiet without a device.
void refuse(const char* who, const std::string& why);

// Writes effect id, as the mixer holds it, to a WAV file (replaced whole or
// left alone). False when the id is not loaded or the file cannot be written.
bool savesfx(int id, const std::string& path);

// A 16-bit PCM WAV file of interleaved samples.
std::string wav_file(const int16_t* samples, size_t count, int rate, int channels);

// ---- songs ---------------------------------------------------------------------------
// Up to max_voices voices play at once, each its own note string, and add up.

constexpr size_t max_voices = 8;
// The longest song savesong writes, in seconds.
constexpr double max_saved_seconds = 600.0;

struct song_voice_t {
    params_t voice;
    std::string notes;
};

struct song_t {
    std::vector<song_voice_t> voices;
    double tempo = 120;   // every voice starts at this tempo (30..600)
    int loop = 0;         // 0: once; 1: loops whole; n: from bar n (4 beats of tempo a bar)
    float volume = 1.0f;  // scales the mix (0..1)
};

// Checks and reads the song and stores it as music piece id (a negative id
// takes the smallest free one; a used id, a file's or a song's, is replaced);
// music(id) plays it. Returns the id, or -1 without an audio device (silently)
// or when it cannot be played: one error line says why. problems (from reading
// the caller's tables) and any clamping make one warning line.
int newsong(int id, const song_t& song, std::vector<std::string> problems = {});

// Writes song id once through (a loop is not repeated) as a mono WAV at the
// mixer's rate (replaced whole or left alone). False when id holds no song,
// the song is longer than max_saved_seconds or the file cannot be written.
bool savesong(int id, const std::string& path);

// Song id as Lua text, "{ voices }, { options }", which newsong reads back
// into the same song; empty when id holds no song.
std::string songtext(int id);

} // namespace ember::synth
