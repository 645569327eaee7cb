// Capture's cost on the game thread per frame at 128 x 128: copying the
// screen and the presented palette into the last-seconds buffer and a running
// recording. The encoding runs on its own thread and is not counted.
#include "host/capture.h"
#include "ember/core.h"
#include "ember/gfx.h"
#include "ember/window.h"
#include "ember/gfx_internal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace ember;

namespace {

uint8_t* started_screen() {
    static uint8_t* px = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        init_ember("EMBER", 128, 128, 4);
        uint8_t* p = *gfx::__windows.at("__ember__")->screen->ptr;
        for (int i = 0; i < 128 * 128; i++) p[i] = (uint8_t)(i * 7 + i / 128);
        return p;
    }();
    return px;
}

// Every frame differs (a moving row), as in a game with motion everywhere.
void BM_capture_frame_recording(benchmark::State& state) {
    uint8_t* px = started_screen();
    capture::init(1);
    capture::record("bench_capture.gif", 1);
    uint32_t n = 0;
    for (auto _ : state) {
        px[(n++ * 131) % (128 * 128)] ^= 0x0F;
        capture::frame();
    }
    capture::stop();
    capture::shutdown();
    std::remove("bench_capture.gif");
}
BENCHMARK(BM_capture_frame_recording);

// Nothing changed on screen: one comparison, no copy.
void BM_capture_frame_still(benchmark::State& state) {
    started_screen();
    capture::init(1);
    for (auto _ : state) capture::frame();
    capture::shutdown();
}
BENCHMARK(BM_capture_frame_still);

} // namespace
