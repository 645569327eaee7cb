// Presentation: a screen through the palette onto its window, scaled: the
// main window's 128 x 128 screen in 512 x 512, and 480 x 270 in 1920 x 1080.
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace ember;

namespace {

// The graphics system as the engine starts it, once per program.
gfx::window_t* main_window() {
    static gfx::window_t* win = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (!memory::newchk(163840, "_ember_")) memory::chunk("_ember_");
        gfx::init_gfx(128, 128, 4);
        gfx::window_t* w = gfx::__windows.at("__ember__");
        uint8_t* px = *w->screen->ptr;
        for (int i = 0; i < 128 * 128; i++) px[i] = (uint8_t)(i * 7 + i / 128);
        return w;
    }();
    return win;
}

void BM_flip_main_window(benchmark::State& state) {
    gfx::window_t* win = main_window();
    gfx::pal(3, 9, true);
    for (auto _ : state) gfx::_flip(win);
    state.SetItemsProcessed(state.iterations() * 128 * 128);
    gfx::pal();
}
BENCHMARK(BM_flip_main_window);

// An empty frame's presentation at each size, the screen a single colour.
void flip_empty(benchmark::State& state, const char* name, unsigned w, unsigned h, unsigned scale) {
    main_window();
    gfx::window_t* win = nullptr;
    if (!gfx::__windows.count(name)) {
        const std::string chunk = std::string(name) + "_chunk";
        memory::newchk(w * h, chunk);
        memory::chunk(chunk);
        gfx::newwin(name, w, h, scale, "fixed", "intscale", -1);
        memory::chunk("_ember_");
    }
    win = gfx::__windows.at(name);
    gfx::window("__ember__");
    std::fill(*win->screen->ptr, *win->screen->ptr + (size_t)w * h, 1);
    for (auto _ : state) gfx::_flip(win);
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_flip_128x128_in_512x512(benchmark::State& state) {
    flip_empty(state, "bench_small", 128, 128, 4);
}
BENCHMARK(BM_flip_128x128_in_512x512);

void BM_flip_480x270_in_1920x1080(benchmark::State& state) {
    flip_empty(state, "bench_large", 480, 270, 4);
}
BENCHMARK(BM_flip_480x270_in_1920x1080);

} // namespace
