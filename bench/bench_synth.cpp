// Synthesis: one second of sound at the mixer's 22,050 Hz, per wave with
// every stage on (the heaviest voice), a plain square, and a second of notes.
#include "ember/synth.h"

#include <benchmark/benchmark.h>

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

} // namespace
