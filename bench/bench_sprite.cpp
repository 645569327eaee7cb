// Sprite drawing: 8 x 8 sprites at random positions through the engine and
// through the script global, stretched copies, and turned, scaled blocks.
#include "ember/gfx.h"
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "ember/math.h"
#include "ember/memory.h"
#include "ember/sprite.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

using namespace ember;

namespace {

constexpr int kCalls = 10000;

// A 128 x 128 sheet of mixed colours (about one pixel in eight transparent)
// and a 128 x 128 target, made once in a chunk of their own.
void setup() {
    static bool made = [] {
        memory::newchk(1 << 16, "bench_sprite");
        std::string data = "h128:";
        uint32_t r = 12345;
        for (int i = 0; i < 128 * 128; i++) {
            r = r * 1103515245u + 12345u;
            data += "0123456789ABCDEF"[(r >> 16) & 15];
            if (((r >> 24) & 7) == 0) data.back() = '0';
        }
        gfx::newsrf(data, "bench_sheet", -1);
        gfx::newsrf(128, 128, "bench_dst", -1);
        return true;
    }();
    (void)made;
    gfx::target("bench_dst");
    gfx::clip();
    gfx::camera();
    gfx::pal();
    gfx::sprgrid(8, 8);
    gfx::spritesheet("bench_sheet");
}

struct call_t {
    unsigned n;
    int x, y;
};

// Random sprites and positions, some of them partly off the target.
const std::vector<call_t>& calls() {
    static std::vector<call_t> c = [] {
        std::vector<call_t> v(kCalls);
        math::srand(7);
        for (auto& k : v) k = {(unsigned)math::irnd(256), math::irnd(132) - 4, math::irnd(132) - 4};
        return v;
    }();
    return c;
}

void BM_spr(benchmark::State& state) {
    setup();
    const auto& c = calls();
    for (auto _ : state) {
        for (const call_t& k : c) gfx::spr(k.n, k.x, k.y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_spr);

void BM_spr_flipped(benchmark::State& state) {
    setup();
    const auto& c = calls();
    for (auto _ : state) {
        for (const call_t& k : c) gfx::spr(k.n, k.x, k.y, 1, 1, true, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_spr_flipped);

// The same 10,000 sprites per frame from a game script: the binding's cost.
void BM_script_spr(benchmark::State& state) {
    setup();
    lua::init_lua(true);
    lua_State* L = lua::__l;
    lua_createtable(L, kCalls, 0);
    int t = lua_gettop(L);
    int i = 1;
    for (const call_t& k : calls()) {
        lua_pushinteger(L, k.n);
        lua_rawseti(L, t, i++);
        lua_pushinteger(L, k.x);
        lua_rawseti(L, t, i++);
        lua_pushinteger(L, k.y);
        lua_rawseti(L, t, i++);
    }
    lua_setglobal(L, "bench_calls");
    luaL_loadstring(L,
                    "local spr, c = spr, bench_calls\n"
                    "return function()\n"
                    "  for i = 1, #c, 3 do spr(c[i], c[i + 1], c[i + 2]) end\n"
                    "end");
    lua_call(L, 0, 1);
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    lua::shutdown_lua();
}
BENCHMARK(BM_script_spr);

// 8 x 8 stretched to 64 x 64; items are destination pixels.
void BM_sspr_stretch(benchmark::State& state) {
    setup();
    int k = 0;
    for (auto _ : state) {
        gfx::sspr((k & 15) * 8, (k >> 4 & 15) * 8, 8, 8, 32, 32, 64, 64);
        k++;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_sspr_stretch);

// A 16 x 16 block at a random angle, scale 2, in the middle of the target.
void BM_aspr(benchmark::State& state) {
    setup();
    math::srand(9);
    std::vector<float> angles(1024);
    for (float& a : angles) a = math::rnd(1.0f);
    size_t k = 0;
    for (auto _ : state) {
        gfx::aspr(0, 64, 64, angles[k++ & 1023], 2, 2, 2, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_aspr);

} // namespace
