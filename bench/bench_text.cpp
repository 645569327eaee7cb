// Text printing: a 20-character string 1,000 times per frame through the
// engine and through the script global, wholly visible and partly clipped,
// and measuring.
#include "ember/gfx_internal.h"
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "ember/math.h"
#include "ember/memory.h"
#include "ember/text.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

using namespace ember;

namespace {

constexpr int kPrints = 1000;
const std::string kText = "Score: 0123456 Lv 42";  // 20 characters

// The built-in fonts and a 128 x 128 target, made once in a chunk of their own.
void setup(const char* font) {
    static bool made = [] {
        memory::newchk(1 << 15, "bench_text");
        gfx::newfnt(gfx::__fnt_default, "bench_default", -1);
        gfx::newfnt(gfx::__fnt_smol, "bench_smol", -1);
        gfx::newsrf(128, 128, "bench_text_dst", -1);
        return true;
    }();
    (void)made;
    gfx::target("bench_text_dst");
    gfx::clip();
    gfx::camera();
    gfx::pal();
    gfx::color(7);
    gfx::font(font);
}

struct pos_t {
    int x, y;
};

// Positions where the whole string is visible (x 0 .. 8 for the default
// font's 120 pixels), or anywhere around the target, many partly clipped.
const std::vector<pos_t>& positions(bool inside) {
    static std::vector<pos_t> in, around;
    std::vector<pos_t>& v = inside ? in : around;
    if (v.empty()) {
        math::srand(inside ? 11 : 12);
        v.resize(kPrints);
        for (pos_t& p : v)
            p = inside ? pos_t{math::irnd(8), math::irnd(115)} : pos_t{math::irnd(248) - 120, math::irnd(140) - 12};
    }
    return v;
}

void print_frame(benchmark::State& state, const char* font, bool inside) {
    setup(font);
    const auto& pos = positions(inside);
    for (auto _ : state) {
        for (const pos_t& p : pos) gfx::print(kText, p.x, p.y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPrints);
}

void BM_print_visible(benchmark::State& state) { print_frame(state, "bench_default", true); }
BENCHMARK(BM_print_visible);

void BM_print_clipped(benchmark::State& state) { print_frame(state, "bench_default", false); }
BENCHMARK(BM_print_clipped);

void BM_print_smol(benchmark::State& state) { print_frame(state, "bench_smol", true); }
BENCHMARK(BM_print_smol);

void BM_strwidth(benchmark::State& state) {
    setup("bench_default");
    int sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPrints; i++) sum += gfx::strwidth(kText);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPrints);
}
BENCHMARK(BM_strwidth);

// The same 1,000 strings per frame from a game script: the binding's cost.
void BM_script_print(benchmark::State& state) {
    setup("bench_default");
    lua::init_lua(true);
    lua_State* L = lua::__l;
    lua_createtable(L, 2 * kPrints, 0);
    int t = lua_gettop(L), i = 1;
    for (const pos_t& p : positions(true)) {
        lua_pushinteger(L, p.x);
        lua_rawseti(L, t, i++);
        lua_pushinteger(L, p.y);
        lua_rawseti(L, t, i++);
    }
    lua_setglobal(L, "bench_pos");
    lua_pushstring(L, kText.c_str());
    lua_setglobal(L, "bench_text");
    luaL_loadstring(L,
                    "local print, p, s = print, bench_pos, bench_text\n"
                    "return function()\n"
                    "  for i = 1, #p, 2 do print(s, p[i], p[i + 1]) end\n"
                    "end");
    lua_call(L, 0, 1);
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kPrints);
    lua::shutdown_lua();
}
BENCHMARK(BM_script_print);

} // namespace
