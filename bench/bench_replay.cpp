// What recording a play session adds to a frame: the same frame's clock
// readings and input pass, with a recording running and without. The pass
// hands its snapshot to the recorder, which encodes the changes, checksums
// the presented screen and writes the frame out. The difference of the two
// CPU times is the recording's cost per frame.
#include "host/replay.h"
#include "ember/core.h"
#include "ember/gfx_internal.h"
#include "ember/input.h"
#include "ember/time.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ember;

namespace {

const char* const rec_path = "bench_replay.rec";

// One frame as the loop ends it: a row of the screen moves (a game's screen
// changes every frame), then the clock is read and the input pass runs.
void run_frames(benchmark::State& state, bool record) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string why;
    if (record && !replay::record(rec_path, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    init_ember("EMBER", 128, 128, 4);
    uint8_t* px = *gfx::__windows.at("__ember__")->screen->ptr;
    uint32_t n = 0;
    for (auto _ : state) {
        std::memset(px + (n % 128) * 128, (int)(n & 0xFF), 128);
        n++;
        time::update_time();
        benchmark::DoNotOptimize(time::t());
        input::update_input();
    }
    shutdown_ember();
    replay::stop();
    std::remove(rec_path);
}

void BM_frame_input_pass(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_frame_input_pass);

void BM_frame_input_pass_recording(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_frame_input_pass_recording);

} // namespace
