#include "ember/synth.h"

#include "ember/audio.h"
#include "ember/synth_internal.h"
#include "ember/debug.h"
#include "ember/platform.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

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
static const int __max_note = 123;    // D#9, 9956 Hz: the highest pitch under base_freq's limit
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

// One note being rendered (see run() at the end).
class _tone_t {
public:
    // Makes room for the voice's notes at rate, so that starting them never allocates.
    void prepare(const params_t& voice, int rate);
    void start(const params_t& voice, int rate, const step_t* steps, size_t step_count, double attack, double sustain,
               double decay, float level, _rng_t& noise);
    void run(int16_t* out, size_t frames);

private:
    const params_t* p = nullptr;
    int rate = 22050;
    const step_t* steps = nullptr;
    size_t step_count = 0;
    double attack = 0, sustain = 0, decay = 0;
    float level = 1;
    _rng_t* noise = nullptr;
    size_t i = 0;  // samples rendered
    bool stopped = false;
    double base = 0, freq = 0, slide = 0, duty = 0, phase = 0, vib_phase = 0, noise_value = 0;
    size_t step = 0;
    double step_end = 0;
    bool arp_done = false;
    double arp_ratio = 1;
    size_t arp_frames = 0, repeat_frames = 0, since_repeat = 0;
    double lp_cut = 0, hp_cut = 0, lp_y = 0, hp_y = 0, hp_x = 0;
    bool phaser = false;
    std::vector<double> ring;  // kept from note to note
    double phaser_offset = 0;
    size_t ring_pos = 0;
};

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

// A note string is read once into items, one per note, rest or command, with
// each pattern's body apart. A cursor walks them and gives the notes in order;
// a pattern repeats by walking its body again, so nothing is ever written out
// whole however long the music runs.
struct _item_t {
    enum kind_t : uint8_t { note, rest, tempo, octave, up, down, length, volume, tie, call, problem };
    kind_t kind;
    uint8_t has_len;  // note, rest, length: a length was written
    uint8_t len;      // 1 .. 64
    uint8_t dots;     // counted up to 255 (16 tell)
    int32_t value;    // note: semitones above the octave's c; tempo, octave, volume: the value; call: repeats
    uint32_t index;   // call: the pattern's body; problem: its text
};

struct _program_t {
    std::vector<_item_t> items;
    std::vector<uint32_t> starts;    // body b is items[starts[b] .. starts[b + 1]); body 0 is the string itself
    std::vector<std::string> texts;  // what reading found to report, each text once
    size_t depth = 1;                // the most bodies open at once
    std::string error;               // set: nothing can be played
};

// A note or rest as the cursor gives it.
struct _note_t {
    float freq = 0;  // 0 in a rest
    double seconds = 0;
    float level = 1;
    bool tied = false;  // an & came before it
};

// Where the walk through a program is, and the reader's state there. Copies
// of it (a loop's start) reuse their storage, so a walk never allocates.
struct _cursor_t {
    struct frame_t {
        uint32_t body, pos, left;  // pos: the next item; left: repeats after this one
    };
    const _program_t* prog = nullptr;
    std::vector<frame_t> stack;
    double tempo = 120;
    long octave = 4, length = 4, length_dots = 0;
    float level = 1.0f;
    bool tie = false, octave_warned = false, pitch_warned = false;

    void start(const _program_t& p, double start_tempo);
    // The next note or rest, false at the end; problems met on the way go to
    // problems when given.
    bool next(_note_t& out, std::vector<std::string>* problems);
    bool more() const;  // items are left to walk
};

static _program_t _compile(const std::string& text);

notes_t read_notes(const std::string& text) {
    notes_t out;
    const _program_t prog = _compile(text);
    if (!prog.error.empty()) {
        out.error = prog.error;
        return out;
    }
    _cursor_t cursor;
    cursor.start(prog, 120);
    _note_t nt;
    while (cursor.next(nt, &out.problems)) {
        // The note or rest, cut at the length cap.
        double secs = nt.seconds;
        bool last = false;
        if (out.seconds + secs >= max_seconds) {
            secs = max_seconds - out.seconds;
            last = true;
        }
        event_t* prev = out.events.empty() ? nullptr : &out.events.back();
        if (nt.tied && nt.freq > 0 && prev && prev->steps.back().freq > 0) {
            if (prev->steps.back().freq == nt.freq) prev->steps.back().seconds += secs;
            else prev->steps.push_back(step_t{nt.freq, secs});
        } else {
            out.events.push_back(event_t{{step_t{nt.freq, secs}}, nt.level});
        }
        out.seconds += secs;
        if (last) {
            if (cursor.more()) _note_problem(out.problems, "notes cut at " + _num(max_seconds) + " s");
            break;
        }
    }
    return out;
}

// Reads the text into items. Clamped values and skipped characters become
// problem items where they stand, so they are reported in order as the walk
// meets them (and not past the point where an effect is cut).
static _program_t _compile(const std::string& text) {
    _program_t prog;
    std::vector<std::vector<_item_t>> bodies(1);
    std::vector<std::string> names(1);  // in lower case, as they match; "" for the string itself
    std::vector<std::string> shown(1);  // as first written, for messages
    std::unordered_map<std::string, size_t> body_of;  // each name's body
    struct ref_t {
        size_t body, item;
        std::string name, shown;
    };
    std::vector<ref_t> refs;
    size_t body = 0;  // the body being read
    bool unexpected = false;
    std::unordered_map<std::string, uint32_t> text_of;  // each problem text kept once
    size_t i = 0;
    const size_t n = text.size();

    // Text past any song's reach, or holding a zero byte (where a C string
    // would end), is refused before anything is read.
    if (n > max_notes_bytes) {
        prog.error = "notes of " + std::to_string(n) + " bytes, more than " + std::to_string(max_notes_bytes);
        return prog;
    }
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        prog.error = "a zero byte in the notes at byte " + std::to_string(zero + 1);
        return prog;
    }

    auto fail = [&](const std::string& why) {
        if (prog.error.empty()) prog.error = why;
    };
    auto add = [&](_item_t::kind_t kind, int32_t value = 0, uint8_t has_len = 0, uint8_t len = 0, uint8_t dots = 0) {
        bodies[body].push_back(_item_t{kind, has_len, len, dots, value, 0});
    };
    auto problem = [&](const std::string& what) {
        const auto at = text_of.emplace(what, (uint32_t)prog.texts.size());
        if (at.second) prog.texts.push_back(what);
        bodies[body].push_back(_item_t{_item_t::problem, 0, 0, 0, 0, at.first->second});
    };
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
        return (uint8_t)std::min(d, 255L);
    };
    auto ranged = [&](const char* what, long v, long lo, long hi) {
        if (v >= lo && v <= hi) return v;
        v = std::min(std::max(v, lo), hi);
        problem(std::string(what) + " clamped to " + std::to_string(v));
        return v;
    };
    auto spaces = [&]() {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) i++;
    };

    while (i < n && prog.error.empty()) {
        const char c = (char)std::tolower((unsigned char)text[i++]);
        long v = 0;
        switch (c) {
        case 't':
            if (number(v)) add(_item_t::tempo, (int32_t)ranged("tempo", v, __min_tempo, __max_tempo));
            break;
        case 'o':
            if (number(v)) add(_item_t::octave, (int32_t)ranged("octave", v, 0, __max_octave));
            break;
        case 'l': {
            long len = 0;
            const bool has_len = number(v);
            if (has_len) len = ranged("length", v, 1, __max_length);
            add(_item_t::length, 0, has_len, (uint8_t)len, dots());
            break;
        }
        case 'v':
            if (number(v)) add(_item_t::volume, (int32_t)ranged("volume", v, 0, 15));
            break;
        case '<': case '>':
            add(c == '>' ? _item_t::up : _item_t::down);
            break;
        case '&':
            add(_item_t::tie);
            break;
        case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'r': case 'p': {
            int32_t note = 0;
            if (c != 'r' && c != 'p') {
                static const int semitone[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
                note = semitone[c - 'a'];
                for (; i < n && (text[i] == '+' || text[i] == '#' || text[i] == '-'); i++) note += text[i] == '-' ? -1 : 1;
            }
            long len = 0;
            const bool has_len = number(v);
            if (has_len) len = ranged("length", v, 1, __max_length);
            add(c == 'r' || c == 'p' ? _item_t::rest : _item_t::note, note, has_len, (uint8_t)len, dots());
            break;
        }
        case '[': {
            // [name: notes] defines a pattern, [name] or [name]n plays it.
            spaces();
            std::string name, as_written;
            for (; i < n && (std::isalnum((unsigned char)text[i]) || text[i] == '_'); i++) {
                as_written += text[i];
                name += (char)std::tolower((unsigned char)text[i]);
            }
            spaces();
            if (name.empty() || !std::isalpha((unsigned char)name[0])) {
                fail("'[' without a pattern name (a letter first, then letters, digits or _)");
            } else if (i < n && text[i] == ':') {
                i++;
                if (body != 0) fail("pattern '" + as_written + "' is defined inside pattern '" + shown[body] + "'");
                else if (body_of.count(name))
                    fail("pattern '" + as_written + "' is defined twice");
                else {
                    body_of[name] = names.size();
                    names.push_back(name);
                    shown.push_back(as_written);
                    bodies.emplace_back();
                    body = bodies.size() - 1;
                }
            } else if (i < n && text[i] == ']') {
                i++;
                long repeats = 1;
                if (number(v)) repeats = v;
                refs.push_back(ref_t{body, bodies[body].size(), name, as_written});
                add(_item_t::call, (int32_t)repeats);
            } else {
                fail("'[" + as_written + "' without ']'");
            }
            break;
        }
        case ']':
            if (body == 0) fail("']' without '['");
            body = 0;
            break;
        case ' ': case '\t': case '\n': case '\r': case '|':
            break;
        default:
            if (!unexpected) {
                const bool printable = std::isprint((unsigned char)c);
                problem(printable ? std::string("unexpected '") + c + "' skipped" : std::string("unexpected characters skipped"));
                unexpected = true;
            }
            break;
        }
    }
    if (body != 0) fail("pattern '" + shown[body] + "' without ']'");

    // Each reference to the body it names.
    for (const ref_t& r : refs) {
        if (!prog.error.empty()) break;
        const auto at = body_of.find(r.name);
        if (at == body_of.end()) fail("unknown pattern '" + r.shown + "'");
        else bodies[r.body][r.item].index = (uint32_t)at->second;
    }
    if (!prog.error.empty()) return prog;

    // Depth first through the references, one explicit stack, however deep
    // they go: a body met again while still open plays itself. On the way
    // back each body's size (items walked, one per pass of a pattern
    // included) and depth are known; sizes saturate far above the limit.
    const size_t count = bodies.size();
    const uint64_t saturated = 1ull << 32;
    std::vector<uint8_t> state(count, 0);  // 0: not met, 1: open, 2: done
    std::vector<uint64_t> size(count, 0);
    std::vector<size_t> depth(count, 1);
    std::string blame;  // the first repeat that alone passes the limit
    struct open_t {
        size_t body, item;
    };
    std::vector<open_t> open;
    for (size_t root = 0; root < count && prog.error.empty(); root++) {
        if (state[root]) continue;
        state[root] = 1;
        open.push_back(open_t{root, 0});
        while (!open.empty() && prog.error.empty()) {
            open_t& o = open.back();
            const std::vector<_item_t>& items = bodies[o.body];
            if (o.item == items.size()) {
                uint64_t s = 0;
                for (const _item_t& it : items) {
                    uint64_t add_size = 1;
                    if (it.kind == _item_t::call) {
                        add_size += std::min<uint64_t>((uint64_t)it.value * (1 + size[it.index]), saturated);
                        if (add_size > max_played && blame.empty())
                            blame = "pattern '" + shown[it.index] + "' repeated " + std::to_string(it.value) + " times";
                        depth[o.body] = std::max(depth[o.body], 1 + depth[it.index]);
                    }
                    s = std::min(s + add_size, saturated);
                }
                size[o.body] = s;
                state[o.body] = 2;
                open.pop_back();
                continue;
            }
            const _item_t& it = items[o.item++];
            if (it.kind != _item_t::call) continue;
            const size_t q = it.index;
            if (state[q] == 1) {
                fail(q == o.body ? "pattern '" + shown[q] + "' plays itself"
                                 : "pattern '" + shown[q] + "' plays itself through '" + shown[o.body] + "'");
            } else if (state[q] == 0) {
                state[q] = 1;
                open.push_back(open_t{q, 0});
            }
        }
    }
    if (!prog.error.empty()) return prog;
    if (size[0] > std::max<uint64_t>(max_played, bodies[0].size())) {
        fail((blame.empty() ? std::string("the patterns") : blame) + " would play more than " +
             std::to_string(max_played) + " notes and commands");
        return prog;
    }

    size_t total = 0;
    for (const std::vector<_item_t>& b : bodies) total += b.size();
    prog.items.reserve(total);
    for (const std::vector<_item_t>& b : bodies) {
        prog.starts.push_back((uint32_t)prog.items.size());
        prog.items.insert(prog.items.end(), b.begin(), b.end());
    }
    prog.starts.push_back((uint32_t)prog.items.size());
    prog.depth = depth[0];
    return prog;
}

void _cursor_t::start(const _program_t& p, double start_tempo) {
    prog = &p;
    stack.reserve(p.depth);
    stack.assign(1, frame_t{0, p.starts[0], 0});
    tempo = start_tempo;
    octave = 4, length = 4, length_dots = 0;
    level = 1.0f;
    tie = false, octave_warned = false, pitch_warned = false;
}

bool _cursor_t::more() const {
    for (const frame_t& f : stack)
        if (f.left || f.pos < prog->starts[f.body + 1]) return true;
    return false;
}

bool _cursor_t::next(_note_t& out, std::vector<std::string>* problems) {
    while (!stack.empty()) {
        frame_t& f = stack.back();
        if (f.pos == prog->starts[f.body + 1]) {
            if (f.left) {
                f.left--;
                f.pos = prog->starts[f.body];
            } else {
                stack.pop_back();
            }
            continue;
        }
        const _item_t& it = prog->items[f.pos++];
        switch (it.kind) {
        case _item_t::call:
            if (it.value > 0) stack.push_back(frame_t{it.index, prog->starts[it.index], (uint32_t)it.value - 1});
            continue;
        case _item_t::tempo: tempo = it.value; continue;
        case _item_t::octave: octave = it.value; continue;
        case _item_t::up: case _item_t::down: {
            const long to = octave + (it.kind == _item_t::up ? 1 : -1);
            if ((to < 0 || to > __max_octave) && !octave_warned) {
                if (problems) _note_problem(*problems, "octave kept within 0..8");
                octave_warned = true;
            }
            octave = std::min(std::max(to, 0L), __max_octave);
            continue;
        }
        case _item_t::length:
            if (it.has_len) length = it.len;
            length_dots = it.dots;
            continue;
        case _item_t::volume: level = (float)it.value / 15.0f; continue;
        case _item_t::tie: tie = true; continue;
        case _item_t::problem:
            if (problems) _note_problem(*problems, prog->texts[it.index]);
            continue;
        case _item_t::note: case _item_t::rest: {
            out.freq = 0;
            if (it.kind == _item_t::note) {
                // Sharps may climb past any octave: the pitch stops at the highest a voice has.
                int note = (int)(12 * (octave + 1)) + it.value;
                if (note > __max_note) {
                    if (problems && !pitch_warned) _note_problem(*problems, "pitch kept under 10000 Hz");
                    pitch_warned = true;
                    note = __max_note;
                }
                out.freq = (float)(440.0 * std::exp2((note - 69) / 12.0));
            }
            // A note's length: 4 beats divided by its length number, and each
            // dot adds half of what the last added.
            long len = length, dot_count = length_dots;
            if (it.has_len) len = it.len, dot_count = 0;
            dot_count += it.dots;
            double add = 240.0 / tempo / (double)len, s = add;
            for (long d = 0; d < std::min(dot_count, 16L); d++) s += (add /= 2);
            out.seconds = s;
            out.level = level;
            out.tied = tie;
            tie = false;
            return true;
        }
        }
    }
    return false;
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
    _tone_t tone;
    tone.start(p, rate, &step, 1, p.attack, p.sustain, p.decay, 1.0f, noise);
    tone.run(out.data(), frames);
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
    _tone_t tone;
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
        tone.start(voice, rate, ev.steps.data(), ev.steps.size(), attack, std::max(0.0, len - attack - decay), decay,
                   ev.level, noise);
        tone.run(out.data() + from, to - from);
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
    if (!notes.error.empty()) {
        refuse("newsfx", notes.error);
        return -1;
    }
    for (const std::string& s : notes.problems) problems.push_back(s);
    bool sounding = false;
    for (const event_t& ev : notes.events) sounding = sounding || ev.steps[0].freq > 0;
    if (!sounding) problems.push_back("no notes to play");
    report(problems);
    if (!sounding) return -1;
    return _store(render(voice, notes, rate), rate, id, "notes");
}

// All of one call's problems in one warning line.
void report(const std::vector<std::string>& problems, const char* who) {
    if (problems.empty() || !Mix_QuerySpec(nullptr, nullptr, nullptr)) return;
    std::string line = std::string(who) + ": ";
    for (size_t i = 0; i < problems.size() && i < __max_problems; i++) line += (i ? "; " : "") + problems[i];
    if (problems.size() > __max_problems) line += "; ...";
    debug::w_log(line);
}

void refuse(const char* who, const std::string& why) {
    if (Mix_QuerySpec(nullptr, nullptr, nullptr)) debug::r_log(std::string(who) + ": " + why);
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

// ---- songs ------------------------------------------------------------------------------

// The most steps a note may have: ties join notes of at least a 64th at the
// fastest tempo, up to max_seconds.
static const size_t __max_steps = (size_t)(max_seconds * __max_tempo * __max_length / 240) + 2;

// A song read and checked: what music id holds. It never changes once made,
// so any number of players may run it at once.
class _song_t : public audio::source_t, public std::enable_shared_from_this<_song_t> {
public:
    song_t def;                        // voices clamped, options in range
    std::vector<_program_t> programs;  // each voice's notes, read
    double seconds = 0;                // one pass, to the end of the longest voice
    double loop_from = 0;              // where a loop starts again
    std::unique_ptr<audio::player_t> start(int rate, bool loop) const override;
};

// Where a voice is in its notes: the cursor, the note read ahead (to see
// whether it is tied on) and the time its next note starts.
struct _place_t {
    _cursor_t cursor;
    _note_t ahead;
    bool has_ahead = false;
    double at = 0;
};

// The next note of a voice with the notes tied to it (as read_notes joins
// them, up to max_seconds a note); false at the end.
static bool _next_note(_place_t& place, std::vector<step_t>& steps, float& level, std::vector<std::string>* problems) {
    if (!place.has_ahead && !place.cursor.next(place.ahead, problems)) return false;
    place.has_ahead = false;
    steps.clear();
    steps.push_back(step_t{place.ahead.freq, place.ahead.seconds});
    level = place.ahead.level;
    double seconds = place.ahead.seconds;
    while (place.cursor.next(place.ahead, problems)) {
        const _note_t& nt = place.ahead;
        if (!nt.tied || nt.freq <= 0 || steps.back().freq <= 0 || seconds + nt.seconds > max_seconds) {
            place.has_ahead = true;
            break;
        }
        if (steps.back().freq == nt.freq) steps.back().seconds += nt.seconds;
        else steps.push_back(step_t{nt.freq, nt.seconds});
        seconds += nt.seconds;
    }
    return true;
}

static double _length(const std::vector<step_t>& steps) {
    double s = 0;
    for (const step_t& st : steps) s += st.seconds;
    return s;
}

// Plays a song: every voice reads its notes as they come and renders each
// while it sounds, into one mix. Everything it needs is allocated here.
class _song_player_t : public audio::player_t {
public:
    _song_player_t(std::shared_ptr<const _song_t> song, int rate, bool loop);
    bool fill(int16_t* out, size_t frames) override;

private:
    struct voice_t {
        const params_t* params = nullptr;
        _place_t now, loop;  // where it is, and where a loop takes it
        std::vector<step_t> steps;  // the note sounding
        float level = 1;
        int64_t from = 0, to = 0;  // the note's frames
        bool in_note = false, sounding = false, done = false;
        _tone_t tone;
        _rng_t noise{0x5EED};
    };
    void run(voice_t& v, size_t frames);
    void restart();

    static constexpr size_t __block = 256;
    std::shared_ptr<const _song_t> song_;
    int rate_;
    bool loop_;
    int64_t pos_ = 0, end_ = 1, loop_pos_ = 0;  // frames of one pass
    std::vector<voice_t> voices_;
    std::vector<int32_t> mix_;
    std::vector<int16_t> part_;
};

_song_player_t::_song_player_t(std::shared_ptr<const _song_t> song, int rate, bool loop)
    : song_(std::move(song)), rate_(std::min(std::max(rate, 1000), 384000)), loop_(loop) {
    end_ = std::max<int64_t>(1, std::llround(song_->seconds * rate_));
    loop_pos_ = std::llround(song_->loop_from * rate_);
    if (loop_pos_ >= end_) loop_pos_ = 0;
    voices_.resize(song_->def.voices.size());
    for (size_t k = 0; k < voices_.size(); k++) {
        voice_t& v = voices_[k];
        v.params = &song_->def.voices[k].voice;
        v.now.cursor.start(song_->programs[k], song_->def.tempo);
        v.steps.reserve(__max_steps);
        v.tone.prepare(*v.params, rate_);
        v.loop = v.now;
        if (!loop_ || loop_pos_ == 0) continue;
        // A loop from a bar goes back to the first note starting there; a
        // note held across the bar is not played again.
        _place_t p = v.now;
        float level = 1;
        for (;;) {
            v.loop = p;
            if (!_next_note(p, v.steps, level, nullptr) || std::llround(v.loop.at * rate_) >= loop_pos_) break;
            p.at += _length(v.steps);
        }
    }
    mix_.assign(__block, 0);
    part_.assign(__block, 0);
}

bool _song_player_t::fill(int16_t* out, size_t frames) {
    const double volume = song_->def.volume;
    size_t done = 0;
    while (done < frames) {
        if (pos_ >= end_) {
            if (!loop_) {
                std::fill(out + done, out + frames, (int16_t)0);
                return false;
            }
            restart();
        }
        const size_t n = (size_t)std::min<int64_t>(std::min(frames - done, __block), end_ - pos_);
        std::fill(mix_.begin(), mix_.begin() + n, 0);
        for (voice_t& v : voices_) run(v, n);
        for (size_t k = 0; k < n; k++) {
            const int32_t m = volume == 1.0 ? mix_[k] : (int32_t)std::lround(mix_[k] * volume);
            out[done + k] = (int16_t)std::min(std::max(m, -32767), 32767);
        }
        pos_ += (int64_t)n;
        done += n;
    }
    return loop_ || pos_ < end_;
}

// Adds the voice's next frames to the mix, note by note.
void _song_player_t::run(voice_t& v, size_t frames) {
    size_t k = 0;
    while (k < frames) {
        if (!v.in_note) {
            if (v.done || !_next_note(v.now, v.steps, v.level, nullptr)) {
                v.done = true;
                return;
            }
            // The same frames and envelope as the voice rendered alone.
            const double len = _length(v.steps);
            v.from = std::llround(v.now.at * rate_);
            v.now.at += len;
            v.to = std::llround(v.now.at * rate_);
            v.sounding = v.steps[0].freq > 0 && v.to > v.from;
            if (v.sounding) {
                double attack = v.params->attack, decay = v.params->decay;
                if (attack + decay > len) {
                    const double shrink = len / (attack + decay);
                    attack *= shrink, decay *= shrink;
                }
                v.tone.start(*v.params, rate_, v.steps.data(), v.steps.size(), attack,
                             std::max(0.0, len - attack - decay), decay, v.level, v.noise);
            }
            v.in_note = true;
        }
        const int64_t t = pos_ + (int64_t)k;
        if (t >= v.to) {
            v.in_note = false;
            continue;
        }
        if (t < v.from) {  // silence before the first note after a loop
            k += (size_t)std::min<int64_t>((int64_t)(frames - k), v.from - t);
            continue;
        }
        const size_t m = (size_t)std::min<int64_t>((int64_t)(frames - k), v.to - t);
        if (v.sounding) {
            v.tone.run(part_.data(), m);
            for (size_t j = 0; j < m; j++) mix_[k + j] += part_[j];
        }
        k += m;
    }
}

void _song_player_t::restart() {
    for (voice_t& v : voices_) {
        v.now = v.loop;
        v.in_note = false;
        v.done = false;
        v.noise = _rng_t(0x5EED);
    }
    pos_ = loop_pos_;
}

std::unique_ptr<audio::player_t> _song_t::start(int rate, bool loop) const {
    return std::make_unique<_song_player_t>(shared_from_this(), rate, loop || def.loop > 0);
}

std::shared_ptr<const _song_t> _make_song(const song_t& song, std::vector<std::string>& problems, std::string& error) {
    error.clear();
    if (song.voices.empty()) error = "no voices";
    else if (song.voices.size() > max_voices)
        error = std::to_string(song.voices.size()) + " voices, more than " + std::to_string(max_voices);
    else if (!std::isfinite(song.tempo) || song.tempo <= 0) error = "tempo must be a positive number";
    else if (song.loop < 0) error = "loop must be true, false or a bar number from 1";
    if (!error.empty()) return nullptr;

    auto made = std::make_shared<_song_t>();
    song_t& def = made->def;
    def = song;
    if (def.tempo < __min_tempo || def.tempo > __max_tempo) {
        def.tempo = std::min(std::max(def.tempo, (double)__min_tempo), (double)__max_tempo);
        problems.push_back("tempo clamped to " + _num(def.tempo));
    }
    if (std::isnan(def.volume)) {
        def.volume = 1.0f;
        problems.push_back("volume is not a number, 1 used");
    } else if (def.volume < 0 || def.volume > 1) {
        def.volume = std::min(std::max(def.volume, 0.0f), 1.0f);
        problems.push_back("volume clamped to " + _num(def.volume));
    }
    for (size_t k = 0; k < def.voices.size(); k++) {
        const std::string voice = "voice " + std::to_string(k + 1) + ": ";
        for (const std::string& s : clamp(def.voices[k].voice)) problems.push_back(voice + s);
        made->programs.push_back(_compile(def.voices[k].notes));
        if (!made->programs.back().error.empty()) {
            error = voice + made->programs.back().error;
            return nullptr;
        }
    }
    // One pass through every voice: its length and what it reports.
    bool sounding = false;
    std::vector<step_t> steps;
    for (size_t k = 0; k < def.voices.size(); k++) {
        _place_t p;
        p.cursor.start(made->programs[k], def.tempo);
        std::vector<std::string> found;
        float level = 1;
        while (_next_note(p, steps, level, &found)) {
            sounding = sounding || steps[0].freq > 0;
            p.at += _length(steps);
        }
        made->seconds = std::max(made->seconds, p.at);
        for (const std::string& s : found) problems.push_back("voice " + std::to_string(k + 1) + ": " + s);
    }
    if (!sounding) {
        error = "no notes to play";
        return nullptr;
    }
    if (def.loop > 1) {
        made->loop_from = (def.loop - 1) * 240.0 / def.tempo;
        if (made->loop_from >= made->seconds) {
            error = "loop bar " + std::to_string(def.loop) + " starts after the song ends (" +
                    _num(made->seconds * def.tempo / 240.0) + " bars)";
            return nullptr;
        }
    }
    return made;
}

std::unique_ptr<audio::player_t> _play(const std::shared_ptr<const _song_t>& song, int rate, bool loop) {
    return song->start(rate, loop);
}

std::vector<int16_t> _render(const std::shared_ptr<const _song_t>& song, int rate, size_t frames, bool loop,
                             size_t block) {
    std::vector<int16_t> out(frames, 0);
    std::unique_ptr<audio::player_t> player = _play(song, rate, loop);
    block = std::max<size_t>(block, 1);
    for (size_t at = 0; at < frames; at += block) player->fill(out.data() + at, std::min(block, frames - at));
    return out;
}

double _seconds(const _song_t& song) { return song.seconds; }
double _loop_from(const _song_t& song) { return song.loop_from; }

std::shared_ptr<const _song_t> _song(int id) {
    return std::dynamic_pointer_cast<const _song_t>(audio::_music_source(id));
}

int newsong(int id, const song_t& song, std::vector<std::string> problems) {
    if (!Mix_QuerySpec(nullptr, nullptr, nullptr)) return -1;  // quiet without a device
    std::string error;
    std::shared_ptr<const _song_t> made = _make_song(song, problems, error);
    if (!made) {
        refuse("newsong", error);
        return -1;
    }
    report(problems, "newsong");
    return audio::add_music(made, id, "song");
}

bool savesong(int id, const std::string& path) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) return false;
    const std::shared_ptr<const _song_t> song = _song(id);
    if (!song) {
        debug::w_log("Tried to save inexistant song.");
        return false;
    }
    const std::string failed = "Couldn't save song file \"" + path + "\"";
    if (song->seconds > max_saved_seconds) {
        debug::r_log(failed + ": " + _num(song->seconds) + " s, longer than the " + _num(max_saved_seconds) +
                     " s a saved song may last");
        return false;
    }
    // Once through, rendered block by block straight into the file's bytes.
    _song_player_t player(song, rate, false);
    const size_t frames = (size_t)std::max<int64_t>(1, std::llround(song->seconds * rate));
    std::string wav = wav_file(nullptr, 0, rate, 1);
    const uint32_t bytes = (uint32_t)(frames * 2);
    for (int i = 0; i < 4; i++) {
        wav[4 + i] = (char)((36 + bytes) >> (8 * i));
        wav[40 + i] = (char)(bytes >> (8 * i));
    }
    wav.reserve(wav.size() + bytes);
    int16_t block[1024];
    for (size_t at = 0; at < frames; at += 1024) {
        const size_t n = std::min<size_t>(1024, frames - at);
        player.fill(block, n);
        for (size_t i = 0; i < n; i++) {
            wav += (char)((uint16_t)block[i] & 0xFF);
            wav += (char)((uint16_t)block[i] >> 8);
        }
    }
    if (platform::replace_file(debug::write_path(path), wav.data(), wav.size(), false) != platform::write_t::ok) {
        debug::r_log(failed);
        return false;
    }
    debug::log("Saved song #" + std::to_string(id) + " to file '" + path + "'");
    return true;
}

// The shortest text that reads back as the same float (or double).
static std::string _exact(double v, bool single) {
    char buf[40];
    for (int digits = 6; digits <= 17; digits++) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        const double back = std::strtod(buf, nullptr);
        if (single ? (float)back == (float)v : back == v) break;
    }
    return buf;
}

// A Lua string literal that both Lua 5.1 and LuaJIT read back byte for byte.
static std::string _lua_quoted(const std::string& s) {
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') q += '\\', q += (char)c;
        else if (c == '\n') q += "\\n";
        else if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03u", (unsigned)c);
            q += buf;
        } else {
            q += (char)c;
        }
    }
    return q + "\"";
}

std::string songtext(int id) {
    const std::shared_ptr<const _song_t> song = _song(id);
    if (!song) return "";
    const song_t& def = song->def;
    const params_t defaults;
    size_t count = 0;
    const field_t* fs = fields(&count);
    std::string t = "{\n";
    for (const song_voice_t& v : def.voices) {
        t += "  { wave = \"" + std::string(wave_name(v.voice.wave)) + "\", notes = " + _lua_quoted(v.notes);
        for (size_t i = 0; i < count; i++)
            if (v.voice.*fs[i].member != defaults.*fs[i].member)
                t += std::string(", ") + fs[i].name + " = " + _exact(v.voice.*fs[i].member, true);
        t += " },\n";
    }
    t += "}, { tempo = " + _exact(def.tempo, false);
    if (def.loop == 1) t += ", loop = true";
    else if (def.loop > 1) t += ", loop = " + std::to_string(def.loop);
    if (def.volume != 1.0f) t += ", volume = " + _exact(def.volume, true);
    return t + " }";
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

// Renders one note (or the whole of an effect): the oscillator follows the
// steps' pitches, slides, vibrato, arpeggio and repeats; then the filters and
// the phaser; then the envelope and the level. run() goes on where the last
// call stopped, so a note may be rendered in any number of pieces.
void _tone_t::start(const params_t& voice, int sample_rate, const step_t* note_steps, size_t count, double a,
                    double s, double d, float lvl, _rng_t& rng) {
    p = &voice;
    rate = sample_rate;
    steps = note_steps, step_count = count;
    attack = a, sustain = s, decay = d;
    level = lvl;
    noise = &rng;
    i = 0;
    stopped = false;
    base = steps[0].freq, freq = base;
    slide = p->slide;
    duty = p->duty;
    phase = 0, vib_phase = 0;
    noise_value = 0;
    step = 0;
    step_end = steps[0].seconds;
    arp_done = false;
    arp_ratio = std::exp2(p->arp_change / 12.0);
    arp_frames = p->arp_delay > 0 && p->arp_change != 0 ? (size_t)std::llround(p->arp_delay * rate) : 0;
    repeat_frames = p->repeat_time > 0 ? std::max<size_t>(1, (size_t)std::llround(p->repeat_time * rate)) : 0;
    since_repeat = 0;
    lp_cut = p->lowpass, hp_cut = p->highpass;
    lp_y = 0, hp_y = 0, hp_x = 0;
    phaser_offset = p->phaser_offset;
    ring_pos = 0;
    phaser = p->phaser_offset > 0 || p->phaser_sweep != 0;
    if (phaser) {
        prepare(voice, rate);
        std::fill(ring.begin(), ring.end(), 0.0);
    }
}

// The phaser adds a copy delayed by up to phaser_offset's maximum.
void _tone_t::prepare(const params_t& voice, int sample_rate) {
    if (voice.phaser_offset <= 0 && voice.phaser_sweep == 0) return;
    size_t ring_size = 1;
    while (ring_size < (size_t)(0.02 * sample_rate) + 2) ring_size <<= 1;
    if (ring.size() != ring_size) ring.assign(ring_size, 0.0);
}

void _tone_t::run(int16_t* out, size_t frames) {
    if (stopped) {
        std::fill(out, out + frames, (int16_t)0);
        return;
    }
    const params_t& v = *p;
    const double dt = 1.0 / rate;
    const double nyquist = rate * 0.5;
    const double two_pi = 6.283185307179586;

    // One-pole filters; their coefficients change only while they sweep.
    const double lp_mul = std::exp2(v.lowpass_sweep * dt), hp_mul = std::exp2(v.highpass_sweep * dt);
    double lp_cut_ = lp_cut, hp_cut_ = hp_cut;
    auto lp_coef = [&] { return 1.0 - std::exp(-two_pi * std::min(std::max(lp_cut_, 10.0), nyquist) * dt); };
    auto hp_coef = [&] { return std::exp(-two_pi * std::min(std::max(hp_cut_, 10.0), nyquist) * dt); };
    double lp_a = lp_coef(), hp_b = hp_coef();

    // The state in locals while the loop runs.
    double base_ = base, freq_ = freq, slide_ = slide, duty_ = duty, phase_ = phase, vib_phase_ = vib_phase;
    double noise_value_ = noise_value, step_end_ = step_end, phaser_offset_ = phaser_offset;
    double lp_y_ = lp_y, hp_y_ = hp_y, hp_x_ = hp_x;
    size_t step_ = step, since_repeat_ = since_repeat, ring_pos_ = ring_pos, i_ = i;
    bool arp_done_ = arp_done;
    const size_t ring_mask = ring.size() - 1;
    double* const ring_ = ring.data();
    const bool phaser_ = phaser;
    const step_t* const steps_ = steps;
    const size_t step_count_ = step_count, repeat_frames_ = repeat_frames, arp_frames_ = arp_frames;
    const double arp_ratio_ = arp_ratio, attack_ = attack, sustain_ = sustain, decay_ = decay, level_ = level;
    const double env_decay_start = attack_ + sustain_;
    const int rate_ = rate;
    _rng_t* const noise_ = noise;

    size_t k = 0;
    for (; k < frames; k++, i_++) {
        const double t = i_ * dt;
        // Pitch: the next step of a tie keeps slides going from the new pitch.
        while (step_ + 1 < step_count_ && t >= step_end_) {
            step_++;
            freq_ *= steps_[step_].freq / base_;
            base_ = steps_[step_].freq;
            step_end_ += steps_[step_].seconds;
        }
        if (repeat_frames_ && since_repeat_ == repeat_frames_) {
            since_repeat_ = 0;
            freq_ = base_, slide_ = v.slide, duty_ = v.duty, arp_done_ = false;
        }
        if (arp_frames_ && !arp_done_ && since_repeat_ >= arp_frames_) {
            freq_ *= arp_ratio_;
            arp_done_ = true;
        }
        since_repeat_++;
        if (slide_ != 0) freq_ *= std::exp2(slide_ * dt);
        slide_ += v.delta_slide * dt;
        if (freq_ < v.min_freq) {  // the rest stays silent
            stopped = true;
            std::fill(out + k, out + frames, (int16_t)0);
            break;
        }
        freq_ = std::min(std::max(freq_, 1.0), nyquist);

        double f = freq_;
        if (v.vibrato_depth > 0) {
            f *= 1.0 + v.vibrato_depth * std::sin(two_pi * vib_phase_);
            vib_phase_ += v.vibrato_speed * dt;
            if (vib_phase_ >= 1.0) vib_phase_ -= std::floor(vib_phase_);
            f = std::min(f, nyquist);
        }
        duty_ = std::min(std::max(duty_ + v.duty_sweep * dt, 0.01), 0.99);

        // The oscillator: square and sawtooth jump, so they are averaged over
        // four sub-samples to soften aliasing; the others are taken once.
        // The frequency stays below half the rate, so a step is under half a
        // period and the phase wraps at most once.
        const double inc = f * dt, quarter = inc * 0.25;
        double s = 0;
        switch (v.wave) {
        case wave_t::square:
            for (int q = 0; q < 4; q++) {
                s += phase_ < duty_ ? 0.25 : -0.25;
                phase_ += quarter;
                if (phase_ >= 1.0) phase_ -= 1.0;
            }
            break;
        case wave_t::sawtooth:
            for (int q = 0; q < 4; q++) {
                s += 0.25 * (1.0 - 2.0 * phase_);
                phase_ += quarter;
                if (phase_ >= 1.0) phase_ -= 1.0;
            }
            break;
        case wave_t::sine:
            s = std::sin(two_pi * phase_);
            phase_ += inc;
            if (phase_ >= 1.0) phase_ -= 1.0;
            break;
        case wave_t::triangle:
            s = phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_;
            phase_ += inc;
            if (phase_ >= 1.0) phase_ -= 1.0;
            break;
        case wave_t::noise: {
            // A new random level sixteen times per period.
            const double before = std::floor(phase_ * 16.0);
            phase_ += inc;
            if (std::floor(phase_ * 16.0) != before || i_ == 0)
                noise_value_ = (double)(int64_t)(noise_->next() >> 32 & 0xFFFF) / 32768.0 - 1.0;
            phase_ -= std::floor(phase_);
            s = noise_value_;
            break;
        }
        }

        if (v.lowpass > 0) {
            if (v.lowpass_sweep != 0) lp_cut_ *= lp_mul, lp_a = lp_coef();
            lp_y_ += lp_a * (s - lp_y_);
            s = lp_y_;
        }
        if (v.highpass > 0) {
            if (v.highpass_sweep != 0) hp_cut_ *= hp_mul, hp_b = hp_coef();
            hp_y_ = hp_b * (hp_y_ + s - hp_x_);
            hp_x_ = s;
            s = hp_y_;
        }
        if (phaser_) {
            ring_[ring_pos_ & ring_mask] = s;
            phaser_offset_ = std::min(std::max(phaser_offset_ + v.phaser_sweep * dt, 0.0), 0.02);
            const size_t delay = (size_t)(phaser_offset_ * rate_);
            s += ring_[(ring_pos_ - delay) & ring_mask];
            ring_pos_++;
        }

        double env;
        if (t < attack_) env = t / attack_;
        else if (t < env_decay_start) env = 1.0 + v.punch * (1.0 - (t - attack_) / sustain_);
        else env = decay_ > 0 ? std::max(0.0, 1.0 - (t - env_decay_start) / decay_) : 0.0;

        const double o = std::min(std::max(s * env * v.volume * level_, -1.0), 1.0);
        out[k] = (int16_t)(o * 32767.0 + (o < 0 ? -0.5 : 0.5));
    }

    base = base_, freq = freq_, slide = slide_, duty = duty_, phase = phase_, vib_phase = vib_phase_;
    noise_value = noise_value_, step_end = step_end_, phaser_offset = phaser_offset_;
    lp_y = lp_y_, hp_y = hp_y_, hp_x = hp_x_;
    lp_cut = lp_cut_, hp_cut = hp_cut_;
    step = step_, since_repeat = since_repeat_, ring_pos = ring_pos_, i = i_;
    arp_done = arp_done_;
}

} // namespace ember::synth
