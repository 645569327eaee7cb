// Drawing primitives on a 128 x 128 target: clearing and filling the whole
// target (against a plain memset of the same bytes), a disc, half-screen
// triangles, many short lines, and shapes reaching a billion pixels beyond
// the target, whose cost must depend only on the visible part.
#include "ember/drawing.h"
#include "ember/gfx_internal.h"
#include "ember/memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace ember;

namespace {

constexpr int kW = 128, kH = 128;

// A 128 x 128 target in a chunk of its own; default draw state.
void setup() {
    static bool made = [] {
        memory::newchk(1 << 16, "bench_drawing");
        return !gfx::newsrf(kW, kH, "bench_drawing", -1).empty();
    }();
    (void)made;
    gfx::target("bench_drawing");
    gfx::clip();
    gfx::camera();
    gfx::pal();
    gfx::color(7, 8);
    gfx::fillp(0, false);
}

void BM_cls(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::cls(3);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_cls);

void BM_rectfill_full(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::rectfill(0, 0, kW - 1, kH - 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_rectfill_full);

// The floor for the two above: one memset of the target's bytes.
void BM_memset_full(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        std::memset(*gfx::__target->ptr, 7, kW * kH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_memset_full);

// Full screen through a fill pattern: opaque (0) and transparent (1).
void BM_rectfill_full_pattern(benchmark::State& state) {
    setup();
    gfx::fillp(0x5A5A, state.range(0) != 0);
    for (auto _ : state) {
        gfx::rectfill(0, 0, kW - 1, kH - 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
    gfx::fillp(0, false);
}
BENCHMARK(BM_rectfill_full_pattern)->Arg(0)->Arg(1);

void BM_circfill_r40(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circfill(64, 64, 40);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circfill_r40);

void BM_circ_r40(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circ(64, 64, 40);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circ_r40);

// The lower-left half of the screen.
void BM_trifill_half(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::trifill(0, 0, kW - 1, kH - 1, 0, kH - 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_trifill_half);

// 1000 lines between random points of the screen; items are lines.
void BM_line_random_1000(benchmark::State& state) {
    setup();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> coord(0, kW - 1);
    std::vector<int> c(4000);
    for (int& v : c) v = coord(rng);
    for (auto _ : state) {
        for (size_t i = 0; i < c.size(); i += 4) gfx::line(c[i], c[i + 1], c[i + 2], c[i + 3]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_line_random_1000);

// ---- shapes far beyond the target ------------------------------------------------------

void BM_line_huge(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::line(-1000000000, 0, 1000000000, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_line_huge);

void BM_line_huge_slanted(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::line(-1000000000, -300000000, 1000000000, 700000000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_line_huge_slanted);

void BM_circfill_huge(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circfill(64, 64, 1e9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circfill_huge);

void BM_circ_huge(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circ(64, 64, 1e9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circ_huge);

// A circle of radius 10^9 whose top runs across the screen.
void BM_circ_huge_visible_arc(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circ(64, 1000000064, 1e9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circ_huge_visible_arc);

void BM_trifill_huge(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::trifill(-1000000000, -1000000000, 1000000000, 1000000000, -1000000000, 1000000000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_trifill_huge);

void BM_tri_huge(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::tri(-1000000000, -1000000000, 1000000000, 1000000000, -1000000000, 1000000000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tri_huge);

// The largest shapes still walked step by step: the worst case below the
// limit, mostly outside the screen.
void BM_line_longest_walked(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::line(-32768, 10, 32768, 90);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_line_longest_walked);

void BM_circ_largest_walked(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circ(64, 65600, 65536);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circ_largest_walked);

void BM_circfill_largest_walked(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        gfx::circfill(64, 65600, 65536);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_circfill_largest_walked);

} // namespace
