// Sounds without files: a chip-sound synthesizer in the manner of the classic
// retro effect generators, and a note reader for melodies and jingles. Every
// sound is rendered once, into 16-bit mono PCM at the mixer's rate, and kept
// as an ordinary sound effect (played with sfx, freed with unload_sfx).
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
};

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
void report(const std::vector<std::string>& problems);

// Writes effect id, as the mixer holds it, to a WAV file (replaced whole or
// left alone). False when the id is not loaded or the file cannot be written.
bool savesfx(int id, const std::string& path);

// A 16-bit PCM WAV file of interleaved samples.
std::string wav_file(const int16_t* samples, size_t count, int rate, int channels);

} // namespace ember::synth
