// The per-frame input pass with the host's default buttons.
#include "ember/core.h"
#include "ember/input.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

static void BM_update_input_default_buttons(benchmark::State& state) {
    ember::init_ember("EMBER", 128, 128, 4);
    using ember::input::input_id;
    const input_id inputs[] = {
        {1, SDLK_ESCAPE}, {1, SDLK_r}, {1, SDLK_LEFT}, {1, SDLK_RIGHT}, {1, SDLK_UP}, {1, SDLK_DOWN},
        {1, SDLK_z},      {1, SDLK_x}, {3, 0},         {3, 1},          {4, 8},      {4, 10}, {4, 9},
    };
    const int ids[] = {123, 666, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 13; i++) ember::input::register_btn(ids[i], 0, inputs[i]);
    for (auto _ : state) ember::input::update_input();
    ember::shutdown_ember();
}
BENCHMARK(BM_update_input_default_buttons);
