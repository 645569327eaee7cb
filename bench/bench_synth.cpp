// Synthesis: one second of sound at the mixer's 22,050 Hz, per wave with
// every stage on (the heaviest voice), a plain square, and a second of notes;
// and a song's block: one frame's worth of a looping song, as the mixer's
// thread asks for it. The longest note text the reader takes, as an effect
// and as a song's voice, bounds what one newsfx or newsong call can cost;
// and songs made one after another under -1 must not slow down as ids fill.
#include "ember/audio.h"
#include "ember/synth.h"
#include "ember/synth_internal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace ember;

namespace {

synth::params_t one_second(synth::wave_t wave, bool everything) {
    synth::params_t p;
    p.wave = wave;
    p.attack = 0.1f, p.sustain = 0.5f, p.decay = 0.4f, p.punch = 0.3f;
    if (everything) {
        p.slide = 0.5f, p.delta_slide = -0.5f, p.duty_sweep = 0.2f;
        p.vibrato_depth = 0.1f, p.vibrato_speed = 6;
        p.arp_change = 7, p.arp_delay = 0.2f, p.repeat_time = 0.5f;
        p.phaser_offset = 0.004f, p.phaser_sweep = 0.002f;
        p.lowpass = 4000, p.lowpass_sweep = -1, p.highpass = 100, p.highpass_sweep = 1;
    }
    return p;
}

void BM_SynthOneSecond(benchmark::State& state) {
    const auto p = one_second((synth::wave_t)state.range(0), state.range(1) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(synth::render(p, 22050));
    state.SetLabel(std::string(synth::wave_name(p.wave)) + (state.range(1) ? ", every stage" : ", plain"));
}
BENCHMARK(BM_SynthOneSecond)
    ->Args({0, 0})->Args({0, 1})->Args({1, 1})->Args({2, 1})->Args({3, 1})->Args({4, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_SynthNotesOneSecond(benchmark::State& state) {
    const auto notes = synth::read_notes("t240 l8 c e g > c < b g e c");  // 8 notes, 1 s
    synth::params_t voice;
    for (auto _ : state) benchmark::DoNotOptimize(synth::render(voice, notes, 22050));
}
BENCHMARK(BM_SynthNotesOneSecond)->Unit(benchmark::kMicrosecond);

// One 20 ms frame of a looping song (441 samples at 22,050 Hz): four voices
// of a typical tune (lead, bass, drums, pad), or eight with every stage on.
void BM_SongFrame(benchmark::State& state) {
    const bool heavy = state.range(0) > 4;
    synth::song_t song;
    song.loop = 1;
    song.tempo = 140;
    synth::params_t lead, bass, drum, pad;
    lead.duty = 0.25f, lead.vibrato_depth = 0.02f, lead.vibrato_speed = 6, lead.volume = 0.25f;
    bass.wave = synth::wave_t::triangle, bass.volume = 0.3f;
    drum.wave = synth::wave_t::noise, drum.sustain = 0, drum.decay = 0.08f, drum.highpass = 1000, drum.volume = 0.15f;
    pad.wave = synth::wave_t::sawtooth, pad.attack = 0.2f, pad.decay = 0.5f, pad.lowpass = 2000, pad.volume = 0.15f;
    song.voices = {{lead, "[A: l16 c e g > c < g e c e] [B: l8 d f a f] [A]2 [B]2"},
                   {bass, "o2 [R: l8 c c g g] [R]4"},
                   {drum, "[D: l16 c r c c c r c r] [D]8"},
                   {pad, "o4 l1 [P: c e] [P]2"}};
    if (heavy) {
        synth::params_t every = one_second(synth::wave_t::square, true);
        every.volume = 0.1f;
        for (int i = 0; i < 4; i++) song.voices.push_back({every, "o4 [E: l8 c e g b] [E]4"});
    }
    std::vector<std::string> problems;
    std::string error;
    auto made = synth::_make_song(song, problems, error);
    auto player = synth::_play(made, 22050, true);
    std::vector<int16_t> frame(441);
    for (auto _ : state) {
        player->fill(frame.data(), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetLabel(heavy ? "8 voices, every stage" : "4 voices");
}
BENCHMARK(BM_SongFrame)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

// The longest text read: a tune of short notes and commands up to the limit.
std::string longest_notes() {
    std::string t = "t600 l64 ";
    while (t.size() + 8 <= synth::max_notes_bytes) t += "c d+ e8 ";
    return t;
}

// An effect reads its notes up to 10 s; items are bytes of text.
void BM_NotesLongestText(benchmark::State& state) {
    const std::string text = longest_notes();
    for (auto _ : state) benchmark::DoNotOptimize(synth::read_notes(text));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_NotesLongestText)->Unit(benchmark::kMillisecond);

// A song reads and walks every note of each voice once when it is made.
void BM_SongLongestVoice(benchmark::State& state) {
    synth::song_t song;
    song.voices = {{synth::params_t{}, longest_notes()}};
    for (auto _ : state) {
        std::vector<std::string> problems;
        std::string error;
        benchmark::DoNotOptimize(synth::_make_song(song, problems, error));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)song.voices[0].notes.size());
}
BENCHMARK(BM_SongLongestVoice)->Unit(benchmark::kMillisecond);

// newsong(-1) again and again on a silent device: each call should cost the
// same however many numbers are already taken.
void BM_NewsongFreeId(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio::init_audio(1.0f, 1.0f);
    synth::song_t song;
    song.voices = {{synth::params_t{}, "c"}};
    for (auto _ : state) benchmark::DoNotOptimize(synth::newsong(-1, song));
    state.SetItemsProcessed(state.iterations());
    audio::shutdown_audio();
}
BENCHMARK(BM_NewsongFreeId)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace
