// Tile maps: a full 128 x 128 screen of 8 x 8 cells drawn with one map call,
// the same scrolled by the camera over a larger map, and a huge cell range,
// whose cost must stay that of the visible cells. Items are map calls.
// Saving over a Tiled file with many keys (what savemap does between reading
// the file and writing it) must stay linear in the file: items are its keys.
#include "ember/gfx.h"
#include "ember/map.h"
#include "ember/memory.h"
#include "ember/sprite.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <vector>

using namespace ember;

namespace {

// A 128 x 128 sheet of mixed colours (about one pixel in eight transparent),
// a 128 x 128 target and a 64 x 64 map of non-empty cells, made once in a
// chunk of their own.
void setup() {
    static bool made = [] {
        memory::newchk(1 << 16, "bench_map");
        std::string data = "h128:";
        uint32_t r = 4321;
        for (int i = 0; i < 128 * 128; i++) {
            r = r * 1103515245u + 12345u;
            data += "0123456789ABCDEF"[(r >> 16) & 15];
            if (((r >> 24) & 7) == 0) data.back() = '0';
        }
        gfx::newsrf(data, "bench_map_sheet", -1);
        gfx::newsrf(128, 128, "bench_map_dst", -1);
        gfx::newsrf(64, 64, "bench_map_cells", -1);
        gfx::tilemap("bench_map_cells");
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) gfx::mset(x, y, (uint8_t)(1 + (x * 7 + y * 13) % 255));
        memory::chunk("_ember_");
        return true;
    }();
    (void)made;
    gfx::target("bench_map_dst");
    gfx::clip();
    gfx::camera();
    gfx::pal();
    gfx::sprgrid(8, 8);
    gfx::spritesheet("bench_map_sheet");
    gfx::tilemap("bench_map_cells");
}

void BM_map_full_screen(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::map(0, 0, 0, 0, 16, 16);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_map_full_screen);

// A game's scrolling view: the whole map, the camera at uneven offsets, so
// 17 x 17 cells are partly visible.
void BM_map_scrolled(benchmark::State& state) {
    setup();
    int k = 0;
    for (auto _ : state) {
        gfx::camera(37 + (k & 255), 11 + (k >> 3 & 255));
        gfx::map(0, 0, 0, 0, 64, 64);
        k++;
        benchmark::ClobberMemory();
    }
    gfx::camera();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_map_scrolled);

// A cell range of 2^31 x 2^31 costs only the screen's cells.
void BM_map_huge_range(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::map(0, 0, 0, 0, INT_MAX, INT_MAX);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_map_huge_range);

// A 64 x 64 map whose file holds n keys of its own beside the map's fields
// (100,000 make about 1.7 MB), written over with one tile layer.
void BM_savemap_over_many_keys(benchmark::State& state) {
    const int64_t keys = state.range(0);
    std::string text = R"({"tilesets":[{"firstgid":1}],"tilewidth":8,"tileheight":8,"width":64,"height":64,)"
                       R"("layers":[{"type":"tilelayer","name":"g","width":64,"height":64,"data":[)";
    for (int i = 0; i < 64 * 64; i++) text += i ? ",0" : "0";
    text += "]}]";
    for (int64_t i = 0; i < keys; i++) text += ",\"key" + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    std::vector<uint8_t> cells(64 * 64, 1);
    gfx::map_options_t options;
    for (auto _ : state) {
        std::string out, error;
        benchmark::DoNotOptimize(gfx::_write_tiled(&text, {{"g", cells.data()}}, 64, 64, options, out, error));
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.SetLabel(std::to_string(text.size() / 1024) + " KB");
}
BENCHMARK(BM_savemap_over_many_keys)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
