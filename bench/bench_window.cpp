// Presentation: the 128 x 128 screen through the palette into the streaming
// texture, scaled by the software renderer into the 512 x 512 main window.
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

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

} // namespace
