#include "ember/audio.h"
#include "ember/synth.h"
#include "disk_audio.h"
#include "support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ember;

// The mixed output goes to a raw file.
static const bool __disk_driver = test::use_disk_audio();

namespace {

const int RATE = 22050;

// Sign changes, zeros skipped.
int crossings(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    int n = 0, last = 0;
    for (size_t i = from; i < std::min(to, s.size()); i++) {
        const int sign = (s[i] > 0) - (s[i] < 0);
        if (sign && last && sign != last) n++;
        if (sign) last = sign;
    }
    return n;
}

// Largest magnitude within a few samples of i: a square's level there.
double level_at(const std::vector<int16_t>& s, size_t i) {
    int peak = 0;
    for (size_t k = i > 6 ? i - 6 : 0; k <= std::min(i + 6, s.size() - 1); k++) peak = std::max(peak, std::abs((int)s[k]));
    return peak / 32767.0;
}

synth::params_t tone(synth::wave_t wave, float hz, float seconds) {
    synth::params_t p;
    p.wave = wave;
    p.base_freq = hz;
    p.attack = 0, p.sustain = seconds, p.decay = 0;
    return p;
}

// Raw disk-driver output of one audio session.
class Sound : public test::DiskAudio {
protected:
    static void drain() {
        for (int i = 0; i < 5000 && Mix_Playing(-1); i++) SDL_Delay(1);
        SDL_Delay(30);
    }
    static size_t sounding(const std::vector<int16_t>& s) {
        size_t first = SIZE_MAX, last = 0;
        for (size_t i = 0; i < s.size(); i++)
            if (s[i]) first = std::min(first, i), last = i;
        return first == SIZE_MAX ? 0 : last - first + 1;
    }
};

} // namespace

// ---- waves and envelopes ---------------------------------------------------------------

TEST(Synth, EveryWaveCrossesZeroTwicePerPeriod) {
    for (auto wave : {synth::wave_t::square, synth::wave_t::sawtooth, synth::wave_t::sine, synth::wave_t::triangle}) {
        auto s = synth::render(tone(wave, 440, 1.0f), RATE);
        EXPECT_EQ(s.size(), (size_t)RATE) << synth::wave_name(wave);
        EXPECT_NEAR(crossings(s), 880, 8.8) << synth::wave_name(wave);
    }
    // The same at another mixer rate.
    EXPECT_NEAR(crossings(synth::render(tone(synth::wave_t::square, 440, 1.0f), 44100)), 880, 8.8);
}

TEST(Synth, LengthIsTheEnvelopesSum) {
    struct { float attack, sustain, decay; int rate; size_t frames; } cases[] = {
        {0.0f, 0.5f, 0.0f, 22050, 11025},
        {0.1f, 0.2f, 0.3f, 22050, 13230},
        {0.25f, 0.0f, 0.25f, 44100, 22050},
        {0.0f, 0.0f, 0.0f, 22050, 1},  // nothing to play still gives one sample
        {8.0f, 8.0f, 8.0f, 22050, 220500},  // cut at the cap
    };
    for (auto c : cases) {
        synth::params_t p;
        p.attack = c.attack, p.sustain = c.sustain, p.decay = c.decay;
        EXPECT_EQ(synth::render(p, c.rate).size(), c.frames) << c.attack << " " << c.sustain << " " << c.decay;
    }
}

TEST(Synth, DutyIsTheShareOfHighSamples) {
    auto share_high = [](const std::vector<int16_t>& s, size_t from, size_t to) {
        size_t high = 0;
        for (size_t i = from; i < to; i++) high += s[i] > 0;
        return (double)high / (to - from);
    };
    for (float duty : {0.125f, 0.25f, 0.5f, 0.75f}) {
        auto p = tone(synth::wave_t::square, 441, 0.5f);
        p.duty = duty;
        auto s = synth::render(p, RATE);
        EXPECT_NEAR(share_high(s, 0, s.size()), duty, 0.02) << duty;
    }
    // A sweep of 0.5 a second takes duty 0.2 to 0.7 over one second.
    auto p = tone(synth::wave_t::square, 441, 1.0f);
    p.duty = 0.2f, p.duty_sweep = 0.5f;
    auto s = synth::render(p, RATE);
    EXPECT_NEAR(share_high(s, 0, RATE / 10), 0.225, 0.02);
    EXPECT_NEAR(share_high(s, RATE * 9 / 10, RATE), 0.675, 0.02);
}

TEST(Synth, EnvelopeRisesPunchesAndFalls) {
    synth::params_t p = tone(synth::wave_t::square, 441, 0);
    p.attack = 0.1f, p.sustain = 0.2f, p.punch = 0.5f, p.decay = 0.2f, p.volume = 0.5f;
    auto s = synth::render(p, RATE);
    ASSERT_EQ(s.size(), (size_t)(0.5 * RATE));
    struct { double t, level; } points[] = {
        {0.05, 0.5 * 0.5},   // half-way up the attack
        {0.102, 0.5 * 1.5},  // the sustain starts punched up
        {0.2, 0.5 * 1.25},   // and falls back to full level
        {0.298, 0.5 * 1.0},
        {0.4, 0.5 * 0.5},    // half-way down the decay
        {0.497, 0.0},
    };
    for (auto pt : points) EXPECT_NEAR(level_at(s, (size_t)(pt.t * RATE)), pt.level, 0.02) << pt.t;
    // Louder than full scale is clipped, never wrapped.
    p.volume = 1.0f, p.punch = 1.0f;
    s = synth::render(p, RATE);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32767);
}

TEST(Synth, SlidesVibratoArpeggioAndMinimumFrequency) {
    // One octave up per second: the last tenth crosses about twice as often
    // as the first.
    auto up = tone(synth::wave_t::square, 200, 1.0f);
    up.slide = 1.0f;
    auto s = synth::render(up, RATE);
    EXPECT_NEAR(crossings(s, RATE * 9 / 10, RATE) / (double)crossings(s, 0, RATE / 10), 1.87, 0.1);

    // An arpeggio of 12 semitones doubles the pitch after its delay.
    auto arp = tone(synth::wave_t::square, 300, 1.0f);
    arp.arp_change = 12, arp.arp_delay = 0.5f;
    s = synth::render(arp, RATE);
    EXPECT_NEAR(crossings(s, 0, RATE / 2), 300, 4);
    EXPECT_NEAR(crossings(s, RATE / 2, RATE), 600, 4);

    // A repeat restarts the pitch.
    auto rep = up;
    rep.slide = 4.0f, rep.repeat_time = 0.25f;
    s = synth::render(rep, RATE);
    EXPECT_NEAR(crossings(s, 0, RATE / 4), crossings(s, RATE / 2, RATE * 3 / 4), 2);

    // A falling slide ends the sound at the minimum frequency: 4 octaves a
    // second from 800 Hz reach 100 Hz after 0.75 s, silent from there.
    auto down = tone(synth::wave_t::square, 800, 1.0f);
    down.slide = -4.0f, down.min_freq = 100;
    s = synth::render(down, RATE);
    EXPECT_EQ(s.size(), (size_t)RATE);
    size_t last = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (s[i]) last = i;
    EXPECT_NEAR((double)last / RATE, 0.75, 0.01);

    // Vibrato keeps the mean pitch.
    auto vib = tone(synth::wave_t::sine, 440, 1.0f);
    vib.vibrato_depth = 0.3f, vib.vibrato_speed = 5;
    EXPECT_NEAR(crossings(synth::render(vib, RATE)), 880, 12);
}

TEST(Synth, FiltersShapeTheSpectrum) {
    // A low-pass well below a square's pitch leaves a small wave; a high-pass
    // far above it keeps only the edges.
    auto rms = [](const std::vector<int16_t>& s) {
        double sum = 0;
        for (int16_t v : s) sum += (double)v * v;
        return std::sqrt(sum / s.size());
    };
    auto p = tone(synth::wave_t::square, 2000, 0.5f);
    const double plain = rms(synth::render(p, RATE));
    p.lowpass = 100;
    EXPECT_LT(rms(synth::render(p, RATE)), plain * 0.15);
    p.lowpass = 0, p.highpass = 8000;
    EXPECT_LT(rms(synth::render(p, RATE)), plain * 0.8);
    // A copy half a period late cancels the wave.
    p = tone(synth::wave_t::square, 2205, 0.5f);
    p.phaser_offset = 5.5f / RATE;
    EXPECT_LT(rms(synth::render(p, RATE)), plain * 0.2);
}

TEST(Synth, SameVoiceSameSamples) {
    size_t count = 0;
    const char* const* names = synth::preset_names(&count);
    ASSERT_EQ(count, 7u);
    for (size_t i = 0; i < count; i++) {
        synth::params_t a, b;
        ASSERT_TRUE(synth::preset(names[i], 42, a));
        ASSERT_TRUE(synth::preset(names[i], 42, b));
        EXPECT_EQ(synth::render(a, RATE), synth::render(b, RATE)) << names[i];
        // Presets stay inside every range and under a second and a half.
        synth::params_t c = a;
        EXPECT_TRUE(synth::clamp(c).empty()) << names[i];
        EXPECT_LT(a.attack + a.sustain + a.decay, 1.5f) << names[i];
        // Other seeds give other sounds.
        bool differs = false;
        for (uint32_t seed = 1; seed < 4 && !differs; seed++) {
            synth::params_t d;
            synth::preset(names[i], seed, d);
            differs = synth::render(d, RATE) != synth::render(a, RATE);
        }
        EXPECT_TRUE(differs) << names[i];
    }
    synth::params_t unused;
    EXPECT_FALSE(synth::preset("boing", 1, unused));
    // Noise is part of the voice, not of the moment it is made.
    auto n = tone(synth::wave_t::noise, 300, 0.3f);
    EXPECT_EQ(synth::render(n, RATE), synth::render(n, RATE));
    EXPECT_GT(crossings(synth::render(n, RATE)), 100);
}

TEST(Synth, ClampBringsEveryFieldIntoRange) {
    const float inf = std::numeric_limits<float>::infinity();
    synth::params_t p;
    p.duty = std::nanf("");
    p.base_freq = inf;
    p.slide = -inf;
    p.volume = 3;
    p.attack = 1e9f;
    auto problems = synth::clamp(p);
    EXPECT_EQ(p.duty, 0.5f);
    EXPECT_EQ(p.base_freq, 10000.0f);
    EXPECT_EQ(p.slide, -64.0f);
    EXPECT_EQ(p.volume, 1.0f);
    EXPECT_FLOAT_EQ(p.attack + p.sustain + p.decay, 10.0f);
    EXPECT_EQ(problems, (std::vector<std::string>{"duty is not a number, 0.5 used", "base_freq clamped to 10000",
                                                  "slide clamped to -64", "attack clamped to 10", "volume clamped to 1",
                                                  "envelope cut to 10 s"}));
    synth::params_t fine;
    EXPECT_TRUE(synth::clamp(fine).empty());
}

// ---- notes ------------------------------------------------------------------------

TEST(Notes, LengthsFollowTempoLengthsAndDots) {
    struct { const char* text; double seconds; size_t events; } cases[] = {
        {"t120 l4 c", 0.5, 1},
        {"t120 l4 c d e f", 2.0, 4},
        {"t120 c8", 0.25, 1},
        {"t120 l8 c4.", 0.75, 1},
        {"t120 c4..", 0.875, 1},
        {"t120 l8. c", 0.375, 1},
        {"t60 c", 1.0, 1},
        {"T240 L2 C r C", 1.5, 3},
        {"t120 c&c", 1.0, 1},
        {"t120 c4 & d4", 1.0, 1},  // a tie to another pitch slides on
        {"t120 c&r", 1.0, 2},       // a rest cannot be tied
        {"", 0.0, 0},
        {"t120 o5 l16 v8 < >", 0.0, 0},
    };
    for (auto c : cases) {
        auto n = synth::read_notes(c.text);
        EXPECT_NEAR(n.seconds, c.seconds, 1e-9) << c.text;
        EXPECT_EQ(n.events.size(), c.events) << c.text;
        EXPECT_TRUE(n.problems.empty()) << c.text;
    }
}

TEST(Notes, PitchesOctavesAndAccidentals) {
    struct { const char* text; double hz; } cases[] = {
        {"a", 440.0},   {"o4 a", 440.0},   {"o4 c", 261.626}, {"c+", 277.183}, {"c#", 277.183},
        {"b-", 466.164}, {"> a", 880.0},   {"< a", 220.0},   {"o0 c", 16.352}, {"o8 b", 7902.13},
        {"c++", 293.665}, {"e+", 349.228},
    };
    for (auto c : cases) {
        auto n = synth::read_notes(c.text);
        ASSERT_EQ(n.events.size(), 1u) << c.text;
        EXPECT_NEAR(n.events[0].steps[0].freq, c.hz, 0.01) << c.text;
    }
    auto rest = synth::read_notes("r");
    EXPECT_EQ(rest.events[0].steps[0].freq, 0.0f);
    auto volume = synth::read_notes("v5 c v15 c v0 c");
    EXPECT_NEAR(volume.events[0].level, 1.0 / 3, 1e-6);
    EXPECT_EQ(volume.events[1].level, 1.0f);
    EXPECT_EQ(volume.events[2].level, 0.0f);
}

TEST(Notes, AbsurdInputIsClampedOrCut) {
    struct { std::string text; double seconds; std::vector<std::string> problems; } cases[] = {
        {"t0 c", 2.0, {"tempo clamped to 30"}},
        {"t99999999999999 c", 0.1, {"tempo clamped to 600"}},
        {"t120 l0 c", 2.0, {"length clamped to 1"}},
        {"t120 c999", 0.5 / 16, {"length clamped to 64"}},
        {"o9 a", 0.5, {"octave clamped to 8"}},
        {"o8 > > a", 0.5, {"octave kept within 0..8"}},
        {"o8 b++++++ c" + std::string(100, '#'), 1.0, {"pitch kept under 10000 Hz"}},
        {"v99 c", 0.5, {"volume clamped to 15"}},
        {"c x c \x01", 1.0, {"unexpected 'x' skipped"}},
        {"t30 c1 c1 c1", 10.0, {"notes cut at 10 s"}},
        {std::string(1000000, 'c'), 10.0, {"notes cut at 10 s"}},
        {std::string(100000, '.') + std::string(100000, '<'), 0.0, {"unexpected '.' skipped", "octave kept within 0..8"}},
    };
    for (auto& c : cases) {
        auto n = synth::read_notes(c.text);
        EXPECT_NEAR(n.seconds, c.seconds, 1e-9) << c.text.substr(0, 20);
        EXPECT_EQ(n.problems, c.problems) << c.text.substr(0, 20);
    }
    // The cut lands inside the last note.
    auto cut = synth::read_notes("t30 c1 c1 c1");
    ASSERT_EQ(cut.events.size(), 2u);
    EXPECT_DOUBLE_EQ(cut.events[1].seconds(), 2.0);
}

TEST(Notes, RenderedNotesKeepTheirTime) {
    // t120 l4: half a second a note; the rest is silent, the notes sound at
    // their pitch from their first sample.
    synth::params_t voice;
    voice.attack = 0, voice.decay = 0.1f;
    auto s = synth::render(voice, synth::read_notes("t120 l4 a r > a"), RATE);
    ASSERT_EQ(s.size(), (size_t)(1.5 * RATE));
    EXPECT_NEAR(crossings(s, 0, RATE / 2), 440, 5);
    EXPECT_TRUE(std::all_of(s.begin() + RATE / 2, s.begin() + RATE, [](int16_t v) { return v == 0; }));
    EXPECT_NEAR(crossings(s, RATE, RATE * 3 / 2), 880, 5);
    EXPECT_NE(s[RATE], 0);
    // The sustain fills the note, the decay ends it.
    EXPECT_NEAR(level_at(s, RATE / 4), 0.5, 0.02);
    EXPECT_NEAR(level_at(s, RATE / 2 - 7), 0.0, 0.02);

    // Attack and decay longer than the note shrink to fit it.
    voice.attack = 2, voice.decay = 2;
    s = synth::render(voice, synth::read_notes("t120 a"), RATE);
    ASSERT_EQ(s.size(), (size_t)(0.5 * RATE));
    EXPECT_NEAR(level_at(s, RATE / 4), 0.5, 0.02);

    // A tie slides on to the next pitch under one envelope.
    voice.attack = 0, voice.decay = 0;
    s = synth::render(voice, synth::read_notes("t120 a&>a"), RATE);
    EXPECT_NEAR(crossings(s, 0, RATE / 2), 440, 5);
    EXPECT_NEAR(crossings(s, RATE / 2, RATE), 880, 5);
}

TEST(Notes, PatternsPlayAsIfTheirTextStoodThere) {
    // Each pattern string gives the same notes (pitch, length, level, ties)
    // as the plain string written out by hand.
    struct { std::string patterned, plain; } cases[] = {
        {"[A: c d] [A] e [A]2", "c d e c d c d"},
        {"[A]3 [A: c8 e8]", "c8 e8 c8 e8 c8 e8"},               // defined after its use
        {"[ riff_2 : c ] [RIFF_2] [riff_2]", "c c"},             // spaces, and names in any case
        {"[A: c > ] [A]3", "c > c > c >"},                       // octaves carry on from one pass to the next
        {"[A: t60 c] t120 c [A] c", "t120 c t60 c c"},           // and so do tempo changes
        {"[A: l8 v5] [A] c d", "l8 v5 c d"},
        {"[A: c &] [A] d", "c & d"},                             // a tie across the pattern's end
        {"[A: c] [B: [A] d [A]] [B]2", "c d c c d c"},           // patterns inside patterns
        {"[A: c d] [A]0 e", "e"},
        {"[A: c] [B: [A]2 r] [C: [B]3 e] [C]2", "c c r c c r c c r e c c r c c r c c r e"},
    };
    for (auto& c : cases) {
        auto a = synth::read_notes(c.patterned), b = synth::read_notes(c.plain);
        EXPECT_EQ(a.error, "") << c.patterned;
        ASSERT_EQ(a.events.size(), b.events.size()) << c.patterned;
        for (size_t i = 0; i < a.events.size(); i++) {
            ASSERT_EQ(a.events[i].steps.size(), b.events[i].steps.size()) << c.patterned << " @" << i;
            for (size_t k = 0; k < a.events[i].steps.size(); k++) {
                EXPECT_EQ(a.events[i].steps[k].freq, b.events[i].steps[k].freq) << c.patterned << " @" << i;
                EXPECT_DOUBLE_EQ(a.events[i].steps[k].seconds, b.events[i].steps[k].seconds) << c.patterned << " @" << i;
            }
            EXPECT_EQ(a.events[i].level, b.events[i].level) << c.patterned << " @" << i;
        }
        EXPECT_EQ(a.problems, b.problems) << c.patterned;
    }
    // A clamp inside a pattern is reported where the walk meets it.
    EXPECT_EQ(synth::read_notes("[A: c99] [A]2").problems,
              (std::vector<std::string>{"length clamped to 64", "length clamped to 64"}));
}

TEST(Notes, BadPatternsAreRefusedWholeAndQuickly) {
    // Nothing is read from a string with one of these: the error says why.
    // The repeat counts multiply to far more than any song could play; the
    // check looks at each pattern once and never walks them.
    std::string chain;  // fifty thousand patterns, each playing the next (as many as the text's limit holds)
    for (int i = 0; i < 50000; i++) chain += "[p" + std::to_string(i) + ": [p" + std::to_string(i + 1) + "]]";
    chain += "[p50000: c] [p0]";
    struct { std::string text, error; } cases[] = {
        {"c [A] d", "unknown pattern 'A'"},
        {"[A: c [A]] [A]", "pattern 'A' plays itself"},
        {"[A: c [B]] [B: d [C]] [C: [A]] [A]", "pattern 'A' plays itself through 'C'"},
        {"[A: [A]] c", "pattern 'A' plays itself"},  // even when nothing plays it
        {"[A: c] [A]1000000", "pattern 'A' repeated 1000000 times would play more than 1048576 notes and commands"},
        {"[A: c] [B: [A]999] [C: [B]999] [D: [C]999] [D]999999",
         "pattern 'B' repeated 999 times would play more than 1048576 notes and commands"},
        {"[A: ] [A]99999999", "pattern 'A' repeated 99999999 times would play more than 1048576 notes and commands"},
        {"[A: c] [B: [A]500] [B]500 [B]500 [B]500", "the patterns would play more than 1048576 notes and commands"},
        {"[A: c [B: d]]", "pattern 'B' is defined inside pattern 'A'"},
        {"[A: c] [a: d]", "pattern 'a' is defined twice"},
        {"[A: c d", "pattern 'A' without ']'"},
        {"[A c]", "'[A' without ']'"},
        {"c ] d", "']' without '['"},
        {"[] c", "'[' without a pattern name (a letter first, then letters, digits or _)"},
        {"[2x] c", "'[' without a pattern name (a letter first, then letters, digits or _)"},
        // A zero byte would end the string in C: nothing after it is lost unsaid.
        {std::string("c d\0e", 5), "a zero byte in the notes at byte 4"},
        {std::string("\0", 1), "a zero byte in the notes at byte 1"},
        {"[A: c] [A]" + std::string(1, '\0'), "a zero byte in the notes at byte 11"},
        // Past what any song could play, refused before reading, so its
        // memory is never spent.
        {std::string(synth::max_notes_bytes + 1, 'c'), "notes of 1048577 bytes, more than 1048576"},
        {std::string(32 << 20, ' '), "notes of 33554432 bytes, more than 1048576"},
    };
    for (auto& c : cases) {
        auto n = synth::read_notes(c.text);
        EXPECT_EQ(n.error, c.error) << c.text;
        EXPECT_TRUE(n.events.empty()) << c.text;
    }
    // A long chain is followed without deep recursion.
    auto deep = synth::read_notes(chain);
    EXPECT_EQ(deep.error, "");
    EXPECT_EQ(deep.events.size(), 1u);
    // A plain string up to the limit is read (and cut at the effect's length).
    auto longest = synth::read_notes(std::string(synth::max_notes_bytes, 'c'));
    EXPECT_EQ(longest.error, "");
    EXPECT_EQ(longest.seconds, 10.0);
}

// ---- sound effects through the mixer ------------------------------------------------------

TEST_F(Sound, SynthesizedEffectsPlayLikeLoadedOnes) {
    open();
    test::LogCapture log;
    auto p = tone(synth::wave_t::square, 440, 0.25f);
    p.volume = 0.5f;
    EXPECT_EQ(synth::newsfx(-1, p), 0);
    EXPECT_EQ(synth::newsfx(-1, "t120 l8 c e", p), 1);
    EXPECT_EQ(synth::newsfx(1, p), 1);  // replaces
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"  . Loaded sfx #0 from synthesis", "  . Loaded sfx #1 from notes",
                                                     "  . Loaded sfx #1 from synthesis"}));
    // The mixer holds it in its own format: stereo 16-bit at its rate.
    Mix_Chunk* chunk = audio::_sfx_chunk(0);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->alen, (Uint32)std::lround(0.25 * RATE) * 4);
    audio::sfx(0);
    drain();
    audio::sfx_volume(0.5f);
    EXPECT_EQ(Mix_VolumeChunk(chunk, -1), 64);
    audio::unload_sfx(1);
    EXPECT_EQ(audio::_sfx_chunk(1), nullptr);
    auto out = close();
    EXPECT_NEAR((double)sounding(out), RATE / 4, 60);
    EXPECT_NEAR(crossings(out), 220, 4);
}

TEST_F(Sound, ProblemsMakeOneWarningAndNothingEmptyIsStored) {
    open();
    test::LogCapture log;
    synth::params_t p;
    p.attack = 1e9f, p.volume = std::nanf("");
    EXPECT_EQ(synth::newsfx(3, p, {"unknown field 'sustian'"}), 3);
    EXPECT_EQ(synth::newsfx(4, "t120 r r", p), -1);
    EXPECT_EQ(synth::newsfx(4, "q", synth::params_t{}), -1);
    EXPECT_EQ(synth::newsfx(4, "t0 [A]", p), -1);  // an error says why, alone
    EXPECT_EQ(audio::_sfx_chunk(4), nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  " !! newsfx: unknown field 'sustian'; attack clamped to 10; volume is not a number, 0.5 used; "
                  "envelope cut to 10 s",
                  "  . Loaded sfx #3 from synthesis",
                  " !! newsfx: attack clamped to 10; volume is not a number, 0.5 used; envelope cut to 10 s; no notes to "
                  "play",
                  " !! newsfx: unexpected 'q' skipped; no notes to play",
                  "ERR newsfx: unknown pattern 'A'",
              }));
    close();
}

TEST_F(Sound, SavedEffectsLoadBackUnchanged) {
    open();
    std::string made_chunk, loaded_chunk;
    synth::params_t coin;
    synth::preset("coin", 7, coin);
    ASSERT_EQ(synth::newsfx(0, coin), 0);
    test::LogCapture log;
    ASSERT_TRUE(synth::savesfx(0, "coin.wav"));
    EXPECT_TRUE(log.has("  . Saved sfx #0 to file 'coin.wav'"));
    ASSERT_EQ(audio::load_sfx("coin.wav", 1, 1.0f), 1);
    Mix_Chunk* a = audio::_sfx_chunk(0);
    Mix_Chunk* b = audio::_sfx_chunk(1);
    ASSERT_EQ(a->alen, b->alen);
    EXPECT_EQ(std::string((char*)a->abuf, a->alen), std::string((char*)b->abuf, b->alen));
    // A loaded file saves too, and so does the copy: same bytes again.
    ASSERT_TRUE(synth::savesfx(1, "again.wav"));
    EXPECT_EQ(test::read_file("again.wav"), test::read_file("coin.wav"));

    EXPECT_FALSE(synth::savesfx(9, "none.wav"));
    EXPECT_FALSE(synth::savesfx(0, "no/such/dir/x.wav"));
    EXPECT_TRUE(log.has(" !! Tried to save inexistant sfx."));
    EXPECT_TRUE(log.has("ERR Couldn't save sfx file \"no/such/dir/x.wav\""));
    close();
}

TEST(SoundOff, WithoutADeviceNothingIsMadeAndNothingLogged) {
    test::set_env("SDL_DISKAUDIOFILE", "no/such/folder/out.raw");
    audio::init_audio(1.0f, 1.0f);
    test::LogCapture log;
    synth::params_t p;
    p.attack = 1e9f;
    EXPECT_EQ(synth::newsfx(0, p, {"unknown field 'x'"}), -1);
    EXPECT_EQ(synth::newsfx(0, "t0 c", p), -1);
    EXPECT_FALSE(synth::savesfx(0, "x.wav"));
    synth::report({"anything"});
    EXPECT_TRUE(log.lines().empty());
    audio::shutdown_audio();
}

TEST(SoundOff, AskedForASilentDeviceSoundsAreMadeAndSaved) {
    test::set_env("SDL_DISKAUDIOFILE", "no/such/folder/out.raw");
    audio::silent_without_device(true);
    test::LogCapture log;
    audio::init_audio(1.0f, 1.0f);
    EXPECT_TRUE(log.has(" !! No audio device: sound is off."));
    EXPECT_TRUE(log.has("  . Sounds are made and saved on a silent device, not played."));
    synth::params_t p;
    EXPECT_EQ(synth::newsfx(3, p), 3);
    EXPECT_TRUE(synth::savesfx(3, "silent.wav"));
    EXPECT_EQ(test::read_file("silent.wav").substr(0, 4), "RIFF");
    audio::shutdown_audio();
    audio::silent_without_device(false);
}

// ---- music formats ------------------------------------------------------------------------

TEST_F(Sound, ModuleAndMidiMusicPlay) {
    const std::string dir = std::string(EMBER_SOURCES) + "/../../examples/soundboard/music/";
    test::LogCapture log;
    open();
    struct { const char* file; const char* decoder; const char* ext; } pieces[] = {
        {"0.mod", "MOD", "mod"},
        {"1.mid", "MIDI", "mid"},
    };
    for (auto piece : pieces) {
        if (!Mix_HasMusicDecoder(piece.decoder)) {
            // Start-up named it among the missing.
            bool reported = false;
            for (const auto& l : log.lines())
                reported = reported || (l.find("No music decoder for:") != std::string::npos &&
                                        l.find(piece.ext) != std::string::npos);
            EXPECT_TRUE(reported) << piece.file;
            continue;
        }
        ASSERT_EQ(audio::load_music(dir + piece.file, 0, 1.0f), 0) << piece.file;
        audio::music(0, false);
        SDL_Delay(400);
        audio::unload_music(0);
        auto out = close();
        EXPECT_GT(sounding(out), (size_t)RATE / 10) << piece.file;
        EXPECT_GT(*std::max_element(out.begin(), out.end()), 1000) << piece.file;
        open();
    }
    close();
}

TEST_F(Sound, MusicFolderTakesEveryFormat) {
    namespace fs = std::filesystem;
    const std::string src = std::string(EMBER_SOURCES) + "/../../examples/soundboard/music/";
    fs::remove_all("tracker");
    fs::create_directories("tracker/music");
    fs::copy_file(src + "0.mod", "tracker/music/3.mod");
    fs::copy_file(src + "0.mod", "tracker/music/2.XM");  // content and name must agree
    fs::copy_file(src + "0.mod", "tracker/music/2.it");  // xm comes first
    fs::copy_file(src + "1.mid", "tracker/music/5.mid");
    fs::copy_file(src + "1.mid", "tracker/music/5.mp3x");
    ASSERT_EQ(chdir("tracker"), 0);
    open();
    test::LogCapture log;
    audio::load_game_sounds();
    auto lines = log.lines();
    const bool midi = Mix_HasMusicDecoder("MIDI");
    close();
    ASSERT_EQ(chdir(".."), 0);
    std::vector<std::string> expected = {"ERR Couldn't load music file \"music/2.XM\": MOD content in a .xm file",
                                         "  . Loaded music #3 from file 'music/3.mod'"};
    if (midi) expected.push_back("  . Loaded music #5 from file 'music/5.mid'");
    EXPECT_EQ(lines, expected);
}
