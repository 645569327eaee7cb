// The per-frame input pass with the host's default buttons, and loading a
// large controller mapping file at start-up.
#include "ember/core.h"
#include "ember/input.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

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

// 40,000 lines of distinct pads for five platforms, one in five for this one.
static void _write_mapping_file(const char* path) {
    static const char* platforms[] = {"Linux", "Windows", "Mac OS X", "Android", "iOS"};
    std::ofstream out(path);
    for (int i = 0; i < 40000; i++) {
        char guid[33];
        std::snprintf(guid, sizeof guid, "03000000%04x0000%04x000011010000", 0xe000 + (i >> 8) % 0x1000,
                      (unsigned)(i * 2654435761u) >> 16);
        out << guid << ",Pad " << i << ",a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,"
            << "leftshoulder:b4,leftx:a0,lefty:a1,rightshoulder:b5,start:b7,x:b2,y:b3,platform:"
            << platforms[i % 5] << ",\n";
    }
}

// Engine start-up and shutdown with the file in the game folder (argument 1)
// or without it (0). SDL keeps mappings until its joystick layer stops, so
// only a whole start measures a first load.
static void BM_start_with_40000_line_mapping_file(benchmark::State& state) {
    if (state.range(0)) _write_mapping_file("gamecontrollerdb.txt");
    for (auto _ : state) {
        ember::init_ember("EMBER", 128, 128, 4);
        ember::shutdown_ember();
    }
    std::remove("gamecontrollerdb.txt");
}
BENCHMARK(BM_start_with_40000_line_mapping_file)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
