// Songs: several voices, each its own note string, mixed and rendered block by
// block while they play (music(id)), saved as WAV and written as Lua text.
#include "ember/audio.h"
#include "ember/synth.h"
#include "ember/synth_internal.h"
#include "disk_audio.h"
#include "support.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <vector>

using namespace ember;

// Every allocation of this program is counted, so a test can show that
// playing allocates nothing. Kept out of line, where the compiler would
// otherwise pair the inlined free with new and warn.
static std::atomic<size_t> __allocations{0};

[[gnu::noinline]] void* operator new(size_t n) {
    __allocations++;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

// The mixed output goes to a raw file.
static const bool __disk_driver = test::use_disk_audio();

namespace {

const int RATE = 22050;

synth::params_t voice(synth::wave_t wave, float volume = 0.3f) {
    synth::params_t p;
    p.wave = wave;
    p.attack = 0.0f, p.sustain = 0.1f, p.decay = 0.05f;
    p.volume = volume;
    return p;
}

std::shared_ptr<const synth::_song_t> make(const synth::song_t& song) {
    std::vector<std::string> problems;
    std::string error;
    auto made = synth::_make_song(song, problems, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(problems.empty()) << problems.front();
    return made;
}

size_t frames_of(double seconds) { return (size_t)std::llround(seconds * RATE); }

// Voices rendered alone as effects, added up and clipped, padded to frames.
std::vector<int16_t> mix(const std::vector<std::vector<int16_t>>& voices, size_t frames) {
    std::vector<int32_t> sum(frames, 0);
    for (const auto& v : voices)
        for (size_t i = 0; i < v.size() && i < frames; i++) sum[i] += v[i];
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; i++) out[i] = (int16_t)std::min(std::max(sum[i], -32767), 32767);
    return out;
}

std::vector<int16_t> alone(const synth::params_t& p, const std::string& notes, int tempo) {
    auto read = synth::read_notes("t" + std::to_string(tempo) + " " + notes);
    EXPECT_EQ(read.error, "") << notes;
    return synth::render(p, read, RATE);
}

std::vector<int16_t> slice(const std::vector<int16_t>& s, size_t from, size_t to) {
    return std::vector<int16_t>(s.begin() + (ptrdiff_t)from, s.begin() + (ptrdiff_t)to);
}

std::vector<int16_t> joined(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Raw disk-driver output of one audio session.
class Sound : public test::DiskAudio {};

// A short song of two voices, the first sample of each sounding.
synth::song_t duet() {
    synth::song_t s;
    s.voices = {{voice(synth::wave_t::square), "l8 c e g > c"}, {voice(synth::wave_t::triangle), "o3 c2"}};
    return s;
}

} // namespace

// ---- the mix -------------------------------------------------------------------------------

TEST(Songs, MixIsItsVoicesRenderedAloneAndAddedUp) {
    // Each voice alone is an effect made from the plain notes (patterns
    // written out by hand); the song, asked for in blocks of any size, is
    // their sum, then silence; looping, the sum over and over.
    struct voice_case {
        synth::params_t voice;
        std::string notes, plain;  // plain: "" when the same
    };
    auto vib = voice(synth::wave_t::sawtooth);
    vib.vibrato_depth = 0.05f, vib.vibrato_speed = 6, vib.lowpass = 3000, vib.lowpass_sweep = -1;
    auto slide = voice(synth::wave_t::square);
    slide.slide = -2, slide.duty_sweep = 0.3f, slide.phaser_offset = 0.003f, slide.phaser_sweep = 0.01f;
    auto hat = voice(synth::wave_t::noise, 0.2f);
    hat.base_freq = 4000, hat.highpass = 2000, hat.sustain = 0, hat.decay = 0.04f;
    auto pad = voice(synth::wave_t::sine, 0.4f);
    pad.attack = 0.3f, pad.decay = 0.5f, pad.arp_change = 7, pad.arp_delay = 0.2f, pad.repeat_time = 0.4f;
    struct {
        const char* name;
        int tempo;
        std::vector<voice_case> voices;
    } cases[] = {
        {"one voice", 120, {{voice(synth::wave_t::square), "l8 c e g > c < g e c4", ""}}},
        {"four voices",
         140,
         {{vib, "l8 c e g e c e g e", ""},
          {slide, "o3 l2 c g", ""},
          {hat, "l16 c r c r c r c r c r c r c r c r", ""},
          {pad, "o5 c1", ""}}},
        {"patterns",
         100,
         {{voice(synth::wave_t::square), "[A: c d e f] [B: g2 g2] [A]2 [B]", "c d e f c d e f g2 g2"},
          {voice(synth::wave_t::triangle), "o3 [R: c8 r8] [R]3 [S: [R] <] [S]2", "o3 c8 r8 c8 r8 c8 r8 c8 r8 < c8 r8 <"}}},
        {"tempo changes",
         90,
         {{voice(synth::wave_t::square), "c d t180 e f t60 g", ""}, {pad, "o3 c2 t150 c2 t45 c4", ""}}},
        {"ties and dots", 120, {{slide, "c4&c8 d4.&e8 r8&f16 f16 g&a&b c&r8", ""}, {vib, "l8. c d e f", ""}}},
        {"voices of different lengths",
         120,
         {{voice(synth::wave_t::square), "c", ""}, {voice(synth::wave_t::sine), "r2 e1", ""}, {hat, "l32 c c c", ""}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        synth::song_t song;
        song.tempo = c.tempo;
        std::vector<std::vector<int16_t>> parts;
        for (auto& v : c.voices) {
            song.voices.push_back({v.voice, v.notes});
            parts.push_back(alone(v.voice, v.plain.empty() ? v.notes : v.plain, c.tempo));
        }
        auto made = make(song);
        ASSERT_TRUE(made);
        size_t pass = 0;
        for (auto& p : parts) pass = std::max(pass, p.size());
        ASSERT_EQ(frames_of(synth::_seconds(*made)), pass);
        const auto once = mix(parts, pass);
        const auto with_silence = mix(parts, pass + 500);
        for (size_t block : {1, 7, 256, 5000})
            EXPECT_EQ(synth::_render(made, RATE, pass + 500, false, block), with_silence) << "block " << block;
        EXPECT_EQ(synth::_render(made, RATE, pass * 2 + pass / 2, true, 300),
                  joined({once, once, slice(once, 0, pass / 2)}));
    }
}

TEST(Songs, LoopFromABarGoesBackToItsFirstNote) {
    // At 120 a bar is 2 s: loop = 2 plays 0..6 s, then 2..6 s over and over.
    // The third voice holds a note across the bar line: when the song comes
    // back to the bar, that note is not played again, the voice comes in at
    // its next note.
    auto held = voice(synth::wave_t::triangle);
    synth::song_t song;
    song.loop = 2;
    song.voices = {{voice(synth::wave_t::square), "l1 c d e"},
                   {voice(synth::wave_t::sine), "o3 l2 c g c g c g"},
                   {held, "o5 c1. c2 c1"}};
    auto made = make(song);
    ASSERT_TRUE(made);
    EXPECT_DOUBLE_EQ(synth::_loop_from(*made), 2.0);
    const size_t bar = frames_of(2.0), end = frames_of(6.0), third = frames_of(3.0);
    const auto v1 = alone(song.voices[0].voice, song.voices[0].notes, 120);
    const auto v2 = alone(song.voices[1].voice, song.voices[1].notes, 120);
    auto v3 = alone(held, song.voices[2].notes, 120);
    const auto first = mix({v1, v2, v3}, end);
    std::fill(v3.begin(), v3.begin() + (ptrdiff_t)third, 0);  // the held note, not played again
    const auto again = slice(mix({v1, v2, v3}, end), bar, end);
    // Looping is the song's own: music(id) without loop plays it the same.
    EXPECT_EQ(synth::_render(made, RATE, end + 2 * (end - bar), false), joined({first, again, again}));
    EXPECT_NE(slice(first, bar, third), slice(again, 0, third - bar));
}

TEST(Songs, TenMinutesOfLoopingAllocateNothing) {
    // Ten minutes of a looping four-voice song through its player, in the
    // mixer's blocks: not one allocation once the player is made, and the
    // last pass is still the first one, sample for sample.
    synth::song_t song;
    song.loop = 1;
    song.tempo = 150;
    auto pad = voice(synth::wave_t::sine);
    pad.phaser_offset = 0.002f;  // the phaser keeps a delay line
    song.voices = {{voice(synth::wave_t::square), "[A: l8 c e g e] [B: [A] > [A] <] [B]4 c&d&e&f"},
                   {voice(synth::wave_t::triangle), "o3 [R: c4 g4] [R]8"},
                   {voice(synth::wave_t::noise, 0.1f), "[H: l16 c r c c] [H]16"},
                   {pad, "o5 l1 [P: c e g e] [P]2"}};
    auto made = make(song);
    ASSERT_TRUE(made);
    const size_t pass = frames_of(synth::_seconds(*made));
    const auto expected = synth::_render(made, RATE, pass, false);
    std::vector<int16_t> block(2048);
    const size_t total = (size_t)RATE * 600;
    auto player = synth::_play(made, RATE, false);
    const size_t before = __allocations;
    size_t wrong = 0, silent = 0;
    for (size_t at = 0; at < total; at += block.size()) {
        player->fill(block.data(), block.size());
        for (size_t k = 0; k < block.size(); k++) {
            wrong += block[k] != expected[(at + k) % pass];
            silent += block[k] == 0;
        }
    }
    EXPECT_EQ(__allocations - before, 0u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_LT(silent, total / 2);
}

TEST(Songs, OptionsAreCheckedAndClamped) {
    struct {
        double tempo;
        int loop;
        float volume;
        std::string error;
        std::vector<std::string> problems;
    } cases[] = {
        {std::nan(""), 0, 1.0f, "tempo must be a positive number", {}},
        {std::numeric_limits<double>::infinity(), 0, 1.0f, "tempo must be a positive number", {}},
        {-120, 0, 1.0f, "tempo must be a positive number", {}},
        {0, 0, 1.0f, "tempo must be a positive number", {}},
        {1000, 0, 1.0f, "", {"tempo clamped to 600"}},
        {10, 0, 2.0f, "", {"tempo clamped to 30", "volume clamped to 1"}},
        {120, 0, std::nanf(""), "", {"volume is not a number, 1 used"}},
        {120, -1, 1.0f, "loop must be true, false or a bar number from 1", {}},
        {120, 3, 1.0f, "", {}},  // the song lasts 2.5 bars
        {120, 4, 1.0f, "loop bar 4 starts after the song ends (2.5 bars)", {}},
    };
    for (auto& c : cases) {
        synth::song_t song;
        song.tempo = c.tempo, song.loop = c.loop, song.volume = c.volume;
        song.voices = {{synth::params_t{}, "l1 c d e2"}};
        std::vector<std::string> problems;
        std::string error;
        auto made = synth::_make_song(song, problems, error);
        EXPECT_EQ(error, c.error) << c.tempo << " " << c.loop;
        EXPECT_EQ(made == nullptr, !c.error.empty()) << c.tempo << " " << c.loop;
        EXPECT_EQ(problems, c.problems) << c.tempo << " " << c.loop;
    }
    // The volume scales the mix.
    synth::song_t song = duet();
    const auto full = synth::_render(make(song), RATE, 4000, false);
    song.volume = 0.5f;
    const auto half = synth::_render(make(song), RATE, 4000, false);
    for (size_t i = 0; i < full.size(); i++) ASSERT_EQ(half[i], (int16_t)std::lround(full[i] * 0.5)) << i;
}

// ---- through the mixer -----------------------------------------------------------------------

TEST_F(Sound, SongsPlayThroughTheMusicHookAsRendered) {
    open();
    test::LogCapture log;
    const auto song = duet();
    ASSERT_EQ(synth::newsong(-1, song), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"  . Loaded music #0 from song"}));
    audio::music_volume(0.5f);
    audio::music(0, false);
    ASSERT_NE(audio::_music_player(), nullptr);
    const auto expected = synth::_render(synth::_song(0), RATE, frames_of(1.0), false);
    SDL_Delay(600);
    auto out = close();
    // The song as rendered, at half the music volume, from its first sample.
    auto sounding = [](const std::vector<int16_t>& s) {
        return std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin();
    };
    const ptrdiff_t first = sounding(out) - sounding(expected);
    ASSERT_GE(first, 0);
    ASSERT_GE(out.size(), (size_t)first + expected.size());
    for (size_t i = 0; i < expected.size(); i++) ASSERT_NEAR(out[first + i], expected[i] / 2, 1) << i;
    EXPECT_TRUE(std::all_of(out.begin() + first + (ptrdiff_t)expected.size(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(Sound, SongsAndFilesShareOneIdSpace) {
    const std::string mod = std::string(EMBER_SOURCES) + "/../../examples/soundboard/music/0.mod";
    open();
    // The newer of the two under one id wins, whichever it is; a piece
    // replaced while it plays stops.
    ASSERT_EQ(synth::newsong(0, duet()), 0);
    ASSERT_EQ(audio::load_music(mod, 0, 1.0f), 0);
    EXPECT_EQ(synth::_song(0), nullptr);
    EXPECT_EQ(synth::songtext(0), "");
    ASSERT_EQ(synth::newsong(0, duet()), 0);
    EXPECT_EQ(audio::_music_path(0), "");
    EXPECT_NE(synth::_song(0), nullptr);
    audio::music(0, true);
    EXPECT_NE(audio::_music_player(), nullptr);
    ASSERT_EQ(synth::newsong(0, duet()), 0);
    EXPECT_EQ(audio::_music_player(), nullptr);
    // A negative id takes the smallest free one of both.
    ASSERT_EQ(audio::load_music(mod, 1, 1.0f), 1);
    EXPECT_EQ(synth::newsong(-1, duet()), 2);
    // A file started takes the song off the hook, and a song a file's place.
    audio::music(2, true);
    EXPECT_NE(audio::_music_player(), nullptr);
    if (Mix_HasMusicDecoder("MOD")) {
        audio::music(1, true);
        EXPECT_EQ(audio::_music_player(), nullptr);
        EXPECT_NE(audio::_music_stream(1), nullptr);
        audio::music(2, false);
        EXPECT_EQ(audio::_music_stream(1), nullptr);
        EXPECT_NE(audio::_music_player(), nullptr);
    }
    audio::unload_music(2);
    EXPECT_EQ(audio::_music_player(), nullptr);
    close();
}

TEST_F(Sound, ANegativeIdFindsTheSmallestFreeOneWhateverCameBefore) {
    // Songs made (under -1 or their own id, want: the id returned) and
    // unloaded in turn: a negative id must take the smallest free number
    // after holes below, at and above the last one taken, and after ids
    // taken out of order.
    open();
    enum { make, unload };
    struct { int op, id, want; } steps[] = {
        {make, -1, 0}, {make, -1, 1}, {make, -1, 2}, {make, -1, 3},
        {unload, 1, 0}, {make, -1, 1},                                 // a hole below is filled
        {unload, 0, 0}, {unload, 2, 0}, {make, -1, 0}, {make, -1, 2}, {make, -1, 4},
        {make, 6, 6}, {make, -1, 5}, {make, -1, 7},                    // an id taken ahead is stepped over
        {unload, 7, 0}, {unload, 3, 0}, {make, -1, 3}, {make, -1, 7}, {make, -1, 8},
        {make, 2, 2}, {make, -1, 9},                                   // a used id replaced stays taken
    };
    for (size_t i = 0; i < sizeof steps / sizeof *steps; i++) {
        if (steps[i].op == unload) audio::unload_music(steps[i].id);
        else EXPECT_EQ(synth::newsong(steps[i].id, duet()), steps[i].want) << "step " << i;
    }
    // A device opened again starts from nothing.
    close();
    open();
    EXPECT_EQ(synth::newsong(-1, duet()), 0);
    close();
}

TEST_F(Sound, BadSongsAreOneErrorLineAndNothingPlays) {
    open();
    auto sq = voice(synth::wave_t::square);
    auto one = [&](const std::string& notes) {
        synth::song_t s;
        s.voices = {{sq, "c"}, {sq, notes}};
        return s;
    };
    auto with = [&](double tempo, int loop) {
        synth::song_t s = one("d");
        s.tempo = tempo, s.loop = loop;
        return s;
    };
    synth::song_t nine;
    nine.voices.assign(9, {sq, "c"});
    struct {
        synth::song_t song;
        std::string line;
    } cases[] = {
        {one("[A]"), "voice 2: unknown pattern 'A'"},
        {one("[A: c [A]] [A]"), "voice 2: pattern 'A' plays itself"},
        {one("[A: [B]] [B: [A]] [A]"), "voice 2: pattern 'A' plays itself through 'B'"},
        {one("[A: c d] [A]1000000"),
         "voice 2: pattern 'A' repeated 1000000 times would play more than 1048576 notes and commands"},
        {one(std::string("c d\0e", 5)), "voice 2: a zero byte in the notes at byte 4"},
        {one(std::string(synth::max_notes_bytes + 1, 'c')), "voice 2: notes of 1048577 bytes, more than 1048576"},
        {with(std::nan(""), 0), "tempo must be a positive number"},
        {with(-std::numeric_limits<double>::infinity(), 0), "tempo must be a positive number"},
        {with(-60, 0), "tempo must be a positive number"},
        {with(120, 9), "loop bar 9 starts after the song ends (0.25 bars)"},
        {synth::song_t{}, "no voices"},
        {nine, "9 voices, more than 8"},
        {[&] { synth::song_t s; s.voices = {{sq, "r r"}, {sq, "[A: r] [A]"}}; return s; }(), "no notes to play"},
    };
    // A song playing before goes on playing.
    ASSERT_EQ(synth::newsong(4, duet()), 4);
    audio::music(4, true);
    audio::player_t* playing = audio::_music_player();
    for (auto& c : cases) {
        test::LogCapture log;
        EXPECT_EQ(synth::newsong(3, c.song), -1) << c.line;
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERR newsong: " + c.line}));
        EXPECT_EQ(audio::_music_source(3), nullptr) << c.line;
        EXPECT_EQ(synth::newsong(4, c.song), -1) << c.line;
        EXPECT_EQ(audio::_music_player(), playing) << c.line;
    }
    EXPECT_NE(synth::_song(4), nullptr);
    audio::music(3, false);
    EXPECT_EQ(audio::_music_player(), playing);
    close();
}

// ---- saving and writing out -------------------------------------------------------------------

TEST_F(Sound, SavedSongIsOnePassAsAMonoWav) {
    open();
    auto song = duet();
    song.loop = 1;
    song.volume = 0.8f;
    ASSERT_EQ(synth::newsong(0, song), 0);
    test::LogCapture log;
    ASSERT_TRUE(synth::savesong(0, "song.wav"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"  . Saved song #0 to file 'song.wav'"}));
    const auto made = synth::_song(0);
    const auto samples = synth::_render(made, RATE, frames_of(synth::_seconds(*made)), false);
    EXPECT_EQ(test::read_file("song.wav"), synth::wav_file(samples.data(), samples.size(), RATE, 1));

    // Eleven minutes are refused, and nothing is written.
    synth::song_t longer;
    longer.tempo = 30;  // 8 s a whole note
    longer.voices = {{synth::params_t{}, "[A: c1] [A]83"}};
    ASSERT_EQ(synth::newsong(1, longer), 1);
    const std::string mod = std::string(EMBER_SOURCES) + "/../../examples/soundboard/music/0.mod";
    ASSERT_EQ(audio::load_music(mod, 2, 1.0f), 2);
    test::LogCapture refused;
    EXPECT_FALSE(synth::savesong(1, "long.wav"));
    EXPECT_FALSE(synth::savesong(2, "file.wav"));  // a file's id holds no song
    EXPECT_FALSE(synth::savesong(0, "no/such/dir/x.wav"));
    EXPECT_EQ(refused.lines(), (std::vector<std::string>{
                                   "ERR Couldn't save song file \"long.wav\": 664 s, longer than the 600 s a saved song may last",
                                   " !! Tried to save inexistant song.",
                                   "ERR Couldn't save song file \"no/such/dir/x.wav\""}));
    EXPECT_FALSE(std::filesystem::exists("long.wav"));
    close();
}

TEST(SongsOff, WithoutADeviceNothingIsMadeAndNothingLogged) {
    test::set_env("SDL_DISKAUDIOFILE", "no/such/folder/out.raw");
    audio::init_audio(1.0f, 1.0f);
    test::LogCapture log;
    EXPECT_EQ(synth::newsong(0, duet()), -1);
    EXPECT_EQ(synth::newsong(0, synth::song_t{}), -1);
    EXPECT_FALSE(synth::savesong(0, "x.wav"));
    EXPECT_EQ(synth::songtext(0), "");
    EXPECT_TRUE(log.lines().empty());
    audio::shutdown_audio();
}
