#include "ember/synth.h"

#include "ember/audio.h"
#include "ember/debug.h"
#include "ember/platform.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ember::synth {

static const char* const __wave_names[] = {"square", "sawtooth", "sine", "triangle", "noise"};

// The numeric fields in the order tables are written, with their ranges.
static const field_t __fields[] = {
    {"duty", &params_t::duty, 0.0f, 1.0f},
    {"duty_sweep", &params_t::duty_sweep, -4.0f, 4.0f},
    {"base_freq", &params_t::base_freq, 10.0f, 10000.0f},
    {"min_freq", &params_t::min_freq, 0.0f, 10000.0f},
    {"slide", &params_t::slide, -64.0f, 64.0f},
    {"delta_slide", &params_t::delta_slide, -1000.0f, 1000.0f},
    {"vibrato_depth", &params_t::vibrato_depth, 0.0f, 1.0f},
    {"vibrato_speed", &params_t::vibrato_speed, 0.0f, 100.0f},
    {"arp_change", &params_t::arp_change, -48.0f, 48.0f},
    {"arp_delay", &params_t::arp_delay, 0.0f, 10.0f},
    {"repeat_time", &params_t::repeat_time, 0.0f, 10.0f},
    {"phaser_offset", &params_t::phaser_offset, 0.0f, 0.02f},
    {"phaser_sweep", &params_t::phaser_sweep, -0.1f, 0.1f},
    {"lowpass", &params_t::lowpass, 0.0f, 20000.0f},
    {"lowpass_sweep", &params_t::lowpass_sweep, -20.0f, 20.0f},
    {"highpass", &params_t::highpass, 0.0f, 20000.0f},
    {"highpass_sweep", &params_t::highpass_sweep, -20.0f, 20.0f},
    {"attack", &params_t::attack, 0.0f, 10.0f},
    {"sustain", &params_t::sustain, 0.0f, 10.0f},
    {"punch", &params_t::punch, 0.0f, 1.0f},
    {"decay", &params_t::decay, 0.0f, 10.0f},
    {"volume", &params_t::volume, 0.0f, 1.0f},
};

static const char* const __presets[] = {"coin", "laser", "explosion", "powerup", "hit", "jump", "blip"};

// The note reader's ranges.
static const long __min_tempo = 30, __max_tempo = 600;  // quarter notes per minute
static const long __max_octave = 8;
static const long __max_length = 64;  // a 64th note
static const size_t __max_problems = 6;  // texts kept for one warning line

// A small generator of its own (xorshift64*), so presets and noise never touch
// the game's random state.
struct _rng_t {
    uint64_t s;
    explicit _rng_t(uint64_t seed);
    uint64_t next();
    double unit();                      // 0 <= u < 1
    float range(double lo, double hi);  // rounded to 3 significant decimals
    bool chance(double p) { return unit() < p; }
};

static std::string _num(double v);
static void _note_problem(std::vector<std::string>& problems, const std::string& text);
static int _store(const std::vector<int16_t>& pcm, int rate, int id, const std::string& what);
static void _render_event(const params_t& p, int rate, const step_t* steps, size_t step_count, double attack,
                          double sustain, double decay, float level, _rng_t& noise, int16_t* out, size_t frames);

// ---- names and ranges ------------------------------------------------------------------

const char* wave_name(wave_t w) {
    size_t i = (size_t)w;
    return i < 5 ? __wave_names[i] : __wave_names[0];
}

bool wave_of(const std::string& name, wave_t& out) {
    for (size_t i = 0; i < 5; i++)
        if (name == __wave_names[i]) {
            out = (wave_t)i;
            return true;
        }
    if (name == "saw") {
        out = wave_t::sawtooth;
        return true;
    }
    return false;
}

const field_t* fields(size_t* count) {
    *count = sizeof __fields / sizeof *__fields;
    return __fields;
}

const char* const* preset_names(size_t* count) {
    *count = sizeof __presets / sizeof *__presets;
    return __presets;
}

std::vector<std::string> clamp(params_t& p) {
    std::vector<std::string> problems;
    const params_t defaults;
    if ((size_t)p.wave >= 5) p.wave = wave_t::square;
    for (const field_t& f : __fields) {
        float& v = p.*f.member;
        if (std::isnan(v)) {
            v = defaults.*f.member;
            problems.push_back(std::string(f.name) + " is not a number, " + _num(v) + " used");
        } else if (v < f.min || v > f.max) {
            v = std::min(std::max(v, f.min), f.max);
            problems.push_back(std::string(f.name) + " clamped to " + _num(v));
        }
    }
    // The envelope ends at the length cap: decay goes first, then sustain.
    double over = (double)p.attack + p.sustain + p.decay - max_seconds;
    if (over > 0) {
        for (float* part : {&p.decay, &p.sustain, &p.attack}) {
            const double cut = std::min<double>(over, *part);
            *part = (float)(*part - cut);
            over -= cut;
        }
        problems.push_back("envelope cut to " + _num(max_seconds) + " s");
    }
    return problems;
}

// ---- presets ------------------------------------------------------------------------

bool preset(const std::string& name, uint32_t seed, params_t& out) {
    size_t which = 0;
    while (which < 7 && name != __presets[which]) which++;
    if (which == 7) return false;
    // Each preset draws from its own sequence, so seed 1 of "coin" and of
    // "laser" are unrelated.
    _rng_t r(((uint64_t)which << 32) | seed);
    params_t p;
    switch (which) {
    case 0:  // coin: a bright blip, often with a jump up
        p.wave = r.chance(0.5) ? wave_t::square : wave_t::sawtooth;
        p.base_freq = std::round(r.range(700, 1800));
        p.sustain = r.range(0.02, 0.08);
        p.decay = r.range(0.1, 0.3);
        p.punch = r.range(0.3, 0.6);
        if (r.chance(0.5)) {
            static const float steps[] = {3, 4, 5, 7, 12};
            p.arp_change = steps[r.next() % 5];
            p.arp_delay = r.range(0.03, 0.08);
        }
        break;
    case 1:  // laser: a fast fall in pitch
        p.wave = (wave_t)(r.next() % 3);
        p.base_freq = std::round(r.range(500, 2500));
        p.slide = -r.range(5, 20);
        if (r.chance(0.5)) p.min_freq = std::round(r.range(50, 200));
        if (r.chance(0.3)) {
            p.duty = r.range(0.2, 0.8);
            p.duty_sweep = r.range(-1, 1);
        }
        p.sustain = r.range(0.05, 0.15);
        p.decay = r.range(0.05, 0.25);
        if (r.chance(0.5)) p.punch = r.range(0, 0.3);
        if (r.chance(0.3)) {
            p.phaser_offset = r.range(0.002, 0.01);
            p.phaser_sweep = -r.range(0, 0.02);
        }
        if (r.chance(0.3)) p.highpass = std::round(r.range(100, 600));
        break;
    case 2:  // explosion: low noise with a long tail
        p.wave = wave_t::noise;
        p.base_freq = std::round(r.range(60, 400));
        p.slide = r.chance(0.5) ? -r.range(0, 2) : r.range(0, 0.5);
        if (r.chance(0.2)) {
            p.vibrato_depth = r.range(0.1, 0.4);
            p.vibrato_speed = r.range(5, 15);
        }
        p.sustain = r.range(0.1, 0.3);
        p.decay = r.range(0.3, 0.8);
        p.punch = r.range(0.2, 0.8);
        if (r.chance(0.5)) {
            p.phaser_offset = r.range(0.002, 0.01);
            p.phaser_sweep = r.range(-0.01, 0.01);
        }
        if (r.chance(0.3)) p.repeat_time = r.range(0.1, 0.3);
        break;
    case 3:  // powerup: a rising sweep that wobbles or repeats
        if (r.chance(0.5)) p.wave = wave_t::sawtooth;
        else p.duty = r.range(0.3, 0.6);
        p.base_freq = std::round(r.range(200, 600));
        p.slide = r.range(2, 6);
        if (r.chance(0.5)) {
            p.vibrato_depth = r.range(0.05, 0.2);
            p.vibrato_speed = r.range(8, 20);
        } else {
            p.repeat_time = r.range(0.06, 0.15);
        }
        p.sustain = r.range(0.1, 0.3);
        p.decay = r.range(0.1, 0.4);
        break;
    case 4:  // hit: a short thud falling fast
        p.wave = r.chance(1.0 / 3) ? wave_t::noise : r.chance(0.5) ? wave_t::square : wave_t::sawtooth;
        p.base_freq = std::round(r.range(100, 800));
        p.slide = -r.range(2, 8);
        p.sustain = r.range(0.02, 0.08);
        p.decay = r.range(0.05, 0.2);
        if (r.chance(0.5)) p.highpass = std::round(r.range(100, 800));
        break;
    case 5:  // jump: a square rising in pitch
        p.duty = r.range(0.3, 0.6);
        p.base_freq = std::round(r.range(200, 500));
        p.slide = r.range(1, 4);
        p.sustain = r.range(0.05, 0.15);
        p.decay = r.range(0.05, 0.25);
        if (r.chance(0.5)) p.highpass = std::round(r.range(50, 300));
        if (r.chance(0.5)) p.lowpass = std::round(r.range(2000, 8000));
        break;
    default:  // blip: a menu click
        if (r.chance(0.5)) p.wave = wave_t::sawtooth;
        else p.duty = r.range(0.3, 0.6);
        p.base_freq = std::round(r.range(400, 1500));
        p.sustain = r.range(0.02, 0.06);
        p.decay = r.range(0.02, 0.08);
        p.highpass = 100;
        break;
    }
    out = p;
    return true;
}

// ---- notes ------------------------------------------------------------------------

double event_t::seconds() const {
    double s = 0;
    for (const step_t& st : steps) s += st.seconds;
    return s;
}

notes_t read_notes(const std::string& text) {
    notes_t out;
    long tempo = 120, octave = 4, length = 4, length_dots = 0;
    float level = 1.0f;
    bool tie = false, unexpected = false, octave_warned = false;
    size_t i = 0;
    const size_t n = text.size();

    // A decimal number at i, saturating far above any range; false when none.
    auto number = [&](long& v) {
        if (i >= n || !std::isdigit((unsigned char)text[i])) return false;
        v = 0;
        for (; i < n && std::isdigit((unsigned char)text[i]); i++) v = std::min(v * 10 + (text[i] - '0'), 99999999L);
        return true;
    };
    auto dots = [&]() {
        long d = 0;
        for (; i < n && text[i] == '.'; i++) d++;
        return d;
    };
    auto ranged = [&](const char* what, long v, long lo, long hi) {
        if (v >= lo && v <= hi) return v;
        v = std::min(std::max(v, lo), hi);
        _note_problem(out.problems, std::string(what) + " clamped to " + std::to_string(v));
        return v;
    };
    // A note's length: 4 beats divided by its length number, and each dot adds
    // half of what the last added.
    auto seconds_of = [&](long len, long dot_count) {
        double add = 240.0 / (double)tempo / (double)len, s = add;
        for (long d = 0; d < std::min(dot_count, 16L); d++) s += (add /= 2);
        return s;
    };

    while (i < n) {
        const char c = (char)std::tolower((unsigned char)text[i++]);
        long v = 0;
        double secs = 0;
        float freq = 0;
        switch (c) {
        case 't':
            if (number(v)) tempo = ranged("tempo", v, __min_tempo, __max_tempo);
            continue;
        case 'o':
            if (number(v)) octave = ranged("octave", v, 0, __max_octave);
            continue;
        case 'l':
            if (number(v)) length = ranged("length", v, 1, __max_length);
            length_dots = dots();
            continue;
        case 'v':
            if (number(v)) level = (float)ranged("volume", v, 0, 15) / 15.0f;
            continue;
        case '<': case '>': {
            const long to = octave + (c == '>' ? 1 : -1);
            if ((to < 0 || to > __max_octave) && !octave_warned) {
                _note_problem(out.problems, "octave kept within 0..8");
                octave_warned = true;
            }
            octave = std::min(std::max(to, 0L), __max_octave);
            continue;
        }
        case '&':
            tie = true;
            continue;
        case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'r': case 'p': {
            if (c != 'r' && c != 'p') {
                static const int semitone[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
                int note = (int)(12 * (octave + 1)) + semitone[c - 'a'];
                for (; i < n && (text[i] == '+' || text[i] == '#' || text[i] == '-'); i++) note += text[i] == '-' ? -1 : 1;
                freq = (float)(440.0 * std::exp2((note - 69) / 12.0));
            }
            long len = length, dot_count = length_dots;
            if (number(v)) len = ranged("length", v, 1, __max_length), dot_count = 0;
            dot_count += dots();
            secs = seconds_of(len, dot_count);
            break;
        }
        case ' ': case '\t': case '\n': case '\r': case '|':
            continue;
        default:
            if (!unexpected) {
                const bool printable = std::isprint((unsigned char)c);
                _note_problem(out.problems, printable ? std::string("unexpected '") + c + "' skipped"
                                                      : std::string("unexpected characters skipped"));
                unexpected = true;
            }
            continue;
        }

        // The note or rest of secs seconds, cut at the length cap.
        bool last = false;
        if (out.seconds + secs >= max_seconds) {
            secs = max_seconds - out.seconds;
            last = true;
        }
        event_t* prev = out.events.empty() ? nullptr : &out.events.back();
        if (tie && freq > 0 && prev && prev->steps.back().freq > 0) {
            if (prev->steps.back().freq == freq) prev->steps.back().seconds += secs;
            else prev->steps.push_back(step_t{freq, secs});
        } else {
            out.events.push_back(event_t{{step_t{freq, secs}}, level});
        }
        tie = false;
        out.seconds += secs;
        if (last) {
            if (i < n) _note_problem(out.problems, "notes cut at " + _num(max_seconds) + " s");
            break;
        }
    }
    return out;
}

// ---- rendering ------------------------------------------------------------------------

std::vector<int16_t> render(const params_t& in, int rate) {
    params_t p = in;
    clamp(p);
    rate = std::min(std::max(rate, 1000), 384000);
    const double seconds = (double)p.attack + p.sustain + p.decay;
    const size_t frames = std::max<size_t>(1, (size_t)std::llround(seconds * rate));
    std::vector<int16_t> out(frames, 0);
    const step_t step{p.base_freq, seconds};
    _rng_t noise(0x5EED);
    _render_event(p, rate, &step, 1, p.attack, p.sustain, p.decay, 1.0f, noise, out.data(), frames);
    return out;
}

std::vector<int16_t> render(const params_t& voice_in, const notes_t& notes, int rate) {
    params_t voice = voice_in;
    clamp(voice);
    rate = std::min(std::max(rate, 1000), 384000);
    const double total = std::min(notes.seconds, max_seconds);
    const size_t frames = std::max<size_t>(1, (size_t)std::llround(total * rate));
    std::vector<int16_t> out(frames, 0);
    _rng_t noise(0x5EED);
    double at = 0;
    for (const event_t& ev : notes.events) {
        const double len = ev.seconds();
        const size_t from = std::min(frames, (size_t)std::llround(at * rate));
        at += len;
        const size_t to = std::min(frames, (size_t)std::llround(at * rate));
        if (ev.steps.empty() || ev.steps[0].freq <= 0 || to <= from) continue;
        double attack = voice.attack, decay = voice.decay;
        if (attack + decay > len) {
            const double k = len / (attack + decay);
            attack *= k, decay *= k;
        }
        _render_event(voice, rate, ev.steps.data(), ev.steps.size(), attack, std::max(0.0, len - attack - decay),
                      decay, ev.level, noise, out.data() + from, to - from);
    }
    return out;
}

// ---- sound effects ------------------------------------------------------------------------

int newsfx(int id, const params_t& in, std::vector<std::string> problems) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) return -1;  // quiet without a device
    params_t p = in;
    for (std::string& s : clamp(p)) problems.push_back(std::move(s));
    report(problems);
    return _store(render(p, rate), rate, id, "synthesis");
}

int newsfx(int id, const std::string& text, const params_t& voice_in, std::vector<std::string> problems) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) return -1;
    params_t voice = voice_in;
    for (std::string& s : clamp(voice)) problems.push_back(std::move(s));
    const notes_t notes = read_notes(text);
    for (const std::string& s : notes.problems) problems.push_back(s);
    bool sounding = false;
    for (const event_t& ev : notes.events) sounding = sounding || ev.steps[0].freq > 0;
    if (!sounding) problems.push_back("no notes to play");
    report(problems);
    if (!sounding) return -1;
    return _store(render(voice, notes, rate), rate, id, "notes");
}

// All of one call's problems in one warning line.
void report(const std::vector<std::string>& problems) {
    if (problems.empty() || !Mix_QuerySpec(nullptr, nullptr, nullptr)) return;
    std::string line = "newsfx: ";
    for (size_t i = 0; i < problems.size() && i < __max_problems; i++) line += (i ? "; " : "") + problems[i];
    if (problems.size() > __max_problems) line += "; ...";
    debug::w_log(line);
}

bool savesfx(int id, const std::string& path) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) return false;
    Mix_Chunk* chunk = audio::_sfx_chunk(id);
    if (!chunk) {
        debug::w_log("Tried to save inexistant sfx.");
        return false;
    }
    const std::string failed = "Couldn't save sfx file \"" + path + "\"";
    if (format != AUDIO_S16LSB && format != AUDIO_S16MSB) {
        debug::r_log(failed + ": the mixer's samples are not 16-bit");
        return false;
    }
    std::vector<int16_t> samples(chunk->alen / 2);
    std::memcpy(samples.data(), chunk->abuf, samples.size() * 2);
    if (format != AUDIO_S16SYS)
        for (int16_t& s : samples) s = (int16_t)SDL_Swap16((Uint16)s);
    const size_t count = samples.size() - samples.size() % (size_t)channels;
    const std::string wav = wav_file(samples.data(), count, rate, channels);
    if (platform::replace_file(debug::write_path(path), wav.data(), wav.size(), false) != platform::write_t::ok) {
        debug::r_log(failed);
        return false;
    }
    debug::log("Saved sfx #" + std::to_string(id) + " to file '" + path + "'");
    return true;
}

std::string wav_file(const int16_t* samples, size_t count, int rate, int channels) {
    std::string w;
    w.reserve(44 + count * 2);
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) w += (char)(v >> (8 * i)); };
    auto u16 = [&](uint32_t v) { w += (char)v; w += (char)(v >> 8); };
    const uint32_t bytes = (uint32_t)(count * 2);
    w += "RIFF";
    u32(36 + bytes);
    w += "WAVEfmt ";
    u32(16);
    u16(1);  // integer PCM
    u16((uint32_t)channels);
    u32((uint32_t)rate);
    u32((uint32_t)rate * channels * 2);
    u16((uint32_t)channels * 2);
    u16(16);
    w += "data";
    u32(bytes);
    for (size_t i = 0; i < count; i++) u16((uint16_t)samples[i]);
    return w;
}

// ---- internals ------------------------------------------------------------------------

_rng_t::_rng_t(uint64_t seed) {
    // splitmix64 spreads any seed (0 included) over the whole state.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    s = (z ^ (z >> 31)) | 1;
}

uint64_t _rng_t::next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
}

double _rng_t::unit() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }

float _rng_t::range(double lo, double hi) {
    const double v = lo + (hi - lo) * unit();
    return (float)(std::round(v * 1000.0) / 1000.0);
}

// Short, readable numbers for messages.
static std::string _num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

static void _note_problem(std::vector<std::string>& problems, const std::string& text) {
    if (problems.size() < __max_problems) problems.push_back(text);
}


// Hands mono samples to the mixer as a WAV image, which it converts to its
// own channels and format, and stores the chunk as effect id.
static int _store(const std::vector<int16_t>& pcm, int rate, int id, const std::string& what) {
    const std::string wav = wav_file(pcm.data(), pcm.size(), rate, 1);
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), (int)wav.size());
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        debug::r_log(std::string("Couldn't make sfx from ") + what + ": " + SDL_GetError());
        return -1;
    }
    return audio::add_sfx(chunk, id, 1.0f, what);
}

// Renders one note (or the whole of an effect) into out[0 .. frames): the
// oscillator follows the steps' pitches, slides, vibrato, arpeggio and
// repeats; then the filters and the phaser; then the envelope and the level.
static void _render_event(const params_t& p, int rate, const step_t* steps, size_t step_count, double attack,
                          double sustain, double decay, float level, _rng_t& noise, int16_t* out, size_t frames) {
    const double dt = 1.0 / rate;
    const double nyquist = rate * 0.5;
    const double two_pi = 6.283185307179586;

    double base = steps[0].freq, freq = base;
    double slide = p.slide;
    double duty = p.duty;
    double phase = 0, vib_phase = 0;
    double noise_value = 0;
    size_t step = 0;
    double step_end = steps[0].seconds;
    bool arp_done = false;
    const double arp_ratio = std::exp2(p.arp_change / 12.0);
    const size_t arp_frames = p.arp_delay > 0 && p.arp_change != 0 ? (size_t)std::llround(p.arp_delay * rate) : 0;
    const size_t repeat_frames = p.repeat_time > 0 ? std::max<size_t>(1, (size_t)std::llround(p.repeat_time * rate)) : 0;
    size_t since_repeat = 0;

    // One-pole filters; their coefficients change only while they sweep.
    double lp_cut = p.lowpass, hp_cut = p.highpass;
    const double lp_mul = std::exp2(p.lowpass_sweep * dt), hp_mul = std::exp2(p.highpass_sweep * dt);
    auto lp_coef = [&] { return 1.0 - std::exp(-two_pi * std::min(std::max(lp_cut, 10.0), nyquist) * dt); };
    auto hp_coef = [&] { return std::exp(-two_pi * std::min(std::max(hp_cut, 10.0), nyquist) * dt); };
    double lp_a = lp_coef(), hp_b = hp_coef(), lp_y = 0, hp_y = 0, hp_x = 0;

    // The phaser adds a copy delayed by up to phaser_offset's maximum.
    const bool phaser = p.phaser_offset > 0 || p.phaser_sweep != 0;
    size_t ring_size = 1;
    while (ring_size < (size_t)(0.02 * rate) + 2) ring_size <<= 1;
    std::vector<double> ring(phaser ? ring_size : 0, 0.0);
    double phaser_offset = p.phaser_offset;
    size_t ring_pos = 0;

    const double env_decay_start = attack + sustain;
    for (size_t i = 0; i < frames; i++) {
        const double t = i * dt;
        // Pitch: the next step of a tie keeps slides going from the new pitch.
        while (step + 1 < step_count && t >= step_end) {
            step++;
            freq *= steps[step].freq / base;
            base = steps[step].freq;
            step_end += steps[step].seconds;
        }
        if (repeat_frames && since_repeat == repeat_frames) {
            since_repeat = 0;
            freq = base, slide = p.slide, duty = p.duty, arp_done = false;
        }
        if (arp_frames && !arp_done && since_repeat >= arp_frames) {
            freq *= arp_ratio;
            arp_done = true;
        }
        since_repeat++;
        if (slide != 0) freq *= std::exp2(slide * dt);
        slide += p.delta_slide * dt;
        if (freq < p.min_freq) break;  // the rest stays silent
        freq = std::min(std::max(freq, 1.0), nyquist);

        double f = freq;
        if (p.vibrato_depth > 0) {
            f *= 1.0 + p.vibrato_depth * std::sin(two_pi * vib_phase);
            vib_phase += p.vibrato_speed * dt;
            if (vib_phase >= 1.0) vib_phase -= std::floor(vib_phase);
            f = std::min(f, nyquist);
        }
        duty = std::min(std::max(duty + p.duty_sweep * dt, 0.01), 0.99);

        // The oscillator: square and sawtooth jump, so they are averaged over
        // four sub-samples to soften aliasing; the others are taken once.
        // The frequency stays below half the rate, so a step is under half a
        // period and the phase wraps at most once.
        const double inc = f * dt, quarter = inc * 0.25;
        double s = 0;
        switch (p.wave) {
        case wave_t::square:
            for (int k = 0; k < 4; k++) {
                s += phase < duty ? 0.25 : -0.25;
                phase += quarter;
                if (phase >= 1.0) phase -= 1.0;
            }
            break;
        case wave_t::sawtooth:
            for (int k = 0; k < 4; k++) {
                s += 0.25 * (1.0 - 2.0 * phase);
                phase += quarter;
                if (phase >= 1.0) phase -= 1.0;
            }
            break;
        case wave_t::sine:
            s = std::sin(two_pi * phase);
            phase += inc;
            if (phase >= 1.0) phase -= 1.0;
            break;
        case wave_t::triangle:
            s = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
            phase += inc;
            if (phase >= 1.0) phase -= 1.0;
            break;
        case wave_t::noise: {
            // A new random level sixteen times per period.
            const double before = std::floor(phase * 16.0);
            phase += inc;
            if (std::floor(phase * 16.0) != before || i == 0)
                noise_value = (double)(int64_t)(noise.next() >> 32 & 0xFFFF) / 32768.0 - 1.0;
            phase -= std::floor(phase);
            s = noise_value;
            break;
        }
        }

        if (p.lowpass > 0) {
            if (p.lowpass_sweep != 0) lp_cut *= lp_mul, lp_a = lp_coef();
            lp_y += lp_a * (s - lp_y);
            s = lp_y;
        }
        if (p.highpass > 0) {
            if (p.highpass_sweep != 0) hp_cut *= hp_mul, hp_b = hp_coef();
            hp_y = hp_b * (hp_y + s - hp_x);
            hp_x = s;
            s = hp_y;
        }
        if (phaser) {
            ring[ring_pos & (ring_size - 1)] = s;
            phaser_offset = std::min(std::max(phaser_offset + p.phaser_sweep * dt, 0.0), 0.02);
            const size_t delay = (size_t)(phaser_offset * rate);
            s += ring[(ring_pos - delay) & (ring_size - 1)];
            ring_pos++;
        }

        double env;
        if (t < attack) env = t / attack;
        else if (t < env_decay_start) env = 1.0 + p.punch * (1.0 - (t - attack) / sustain);
        else env = decay > 0 ? std::max(0.0, 1.0 - (t - env_decay_start) / decay) : 0.0;

        const double v = std::min(std::max(s * env * p.volume * level, -1.0), 1.0);
        out[i] = (int16_t)(v * 32767.0 + (v < 0 ? -0.5 : 0.5));
    }
}

} // namespace ember::synth
