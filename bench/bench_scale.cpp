// Costs that must not grow with the square of the input: many unnamed
// surfaces and fonts, many first-fit requests in one chunk, a long font text
// of empty entries, and a large many-coloured PNG mapped onto a 256-colour
// palette. Each iteration is the whole batch, cleaned up afterwards.
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/text.h"

#include <benchmark/benchmark.h>
#include <lodepng.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ember;

namespace {

// A chunk of its own per batch, current while the batch runs.
void fresh_chunk(const char* name) {
    memory::newchk(64, name);
    memory::chunk(name);
}

void BM_newsrf_unnamed_12000(benchmark::State& state) {
    std::vector<std::string> names(12000);
    for (auto _ : state) {
        fresh_chunk("bench_scale_srf");
        for (std::string& n : names) n = gfx::newsrf(1, 1, -1);
        for (const std::string& n : names) gfx::delsrf(n);
        memory::delchk("bench_scale_srf");
    }
}
BENCHMARK(BM_newsrf_unnamed_12000)->Unit(benchmark::kMillisecond);

void BM_newfnt_unnamed_10000(benchmark::State& state) {
    std::vector<std::string> names(10000);
    for (auto _ : state) {
        fresh_chunk("bench_scale_fnt");
        for (std::string& n : names) n = gfx::newfnt("3|41=0303000|FFFF", -1);
        for (const std::string& n : names) gfx::delfnt(n);
        memory::delchk("bench_scale_fnt");
    }
}
BENCHMARK(BM_newfnt_unnamed_10000)->Unit(benchmark::kMillisecond);

// Every request lands after the last one: no gap is ever big enough.
void BM_reqchk_first_fit_35000(benchmark::State& state) {
    for (auto _ : state) {
        fresh_chunk("bench_scale_req");
        for (int i = 0; i < 35000; i++) memory::reqchk(64, "r", nullptr, true);
        memory::delchk("bench_scale_req");
    }
}
BENCHMARK(BM_reqchk_first_fit_35000)->Unit(benchmark::kMillisecond);

// One megabyte of "|": a header, a million empty entries, an empty bitmap.
void BM_newfnt_empty_entries_1mb(benchmark::State& state) {
    const std::string text = "3" + std::string(1 << 20, '|');
    for (auto _ : state) {
        fresh_chunk("bench_scale_empty");
        gfx::delfnt(gfx::newfnt(text, "bench_scale_empty", -1));
        memory::delchk("bench_scale_empty");
    }
}
BENCHMARK(BM_newfnt_empty_entries_1mb)->Unit(benchmark::kMillisecond);

// An 8192 x 8192 PNG of several hundred thousand distinct colours (smooth
// enough to stay small) onto a palette of 256 colours.
void BM_newsrf_png_8192_256_colours(benchmark::State& state) {
    const unsigned side = 8192;
    const char* path = "bench_scale_8192.png";
    {
        std::vector<unsigned char> rgb((size_t)side * side * 3);
        for (unsigned y = 0; y < side; y++)
            for (unsigned x = 0; x < side; x++) {
                unsigned char* p = &rgb[((size_t)y * side + x) * 3];
                p[0] = (unsigned char)(x >> 5);
                p[1] = (unsigned char)(y >> 5);
                p[2] = (unsigned char)((x + y) >> 3);
            }
        // One filter for every row keeps the encoding quick; the file stays small.
        lodepng::State png_state;
        png_state.info_raw.colortype = png_state.info_png.color.colortype = LCT_RGB;
        png_state.info_raw.bitdepth = png_state.info_png.color.bitdepth = 8;
        png_state.encoder.auto_convert = 0;
        png_state.encoder.filter_strategy = LFS_ONE;
        std::vector<unsigned char> png;
        lodepng::encode(png, rgb, side, side, png_state);
        lodepng::save_file(png, path);
    }
    std::vector<uint32_t> colours(256);
    for (unsigned i = 0; i < 256; i++) colours[i] = (i * 0x9E3779B1u) & 0xFFFFFF;
    const std::vector<uint32_t> saved(gfx::__plt, gfx::__plt + (gfx::__pltlen ? gfx::__pltlen : 1));
    gfx::palette(colours);
    for (auto _ : state) {
        fresh_chunk("bench_scale_png");
        gfx::delsrf(gfx::newsrf(path, "bench_scale_png", -1));
        memory::delchk("bench_scale_png");
    }
    gfx::palette(saved);
    std::remove(path);
}
BENCHMARK(BM_newsrf_png_8192_256_colours)->Unit(benchmark::kMillisecond);

} // namespace
