// The script's hot globals through their compiled forms, beside the floor
// they are measured against: the same loop calling an empty C function with
// three numbers through LuaJIT's FFI, in a plain state.
#include "ember/core.h"
#include "ember/drawing.h"
#include "ember/lua.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

using namespace ember;

namespace {

constexpr int kCalls = 100000;

extern "C" void ember_bench_noop(double, double, double) {}

int run_loop(lua_State* L, const char* body) {
    if (luaL_loadstring(L, body) != 0) return LUA_NOREF;
    lua_call(L, 0, 1);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void time_loop(benchmark::State& state, lua_State* L, int fn) {
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void engine_once() {
    static bool started = [] {
        ember::init_ember("EMBER", 128, 128, 4);
        return true;
    }();
    (void)started;
}

// pset from a game script: 100,000 calls per iteration.
void BM_script_pset(benchmark::State& state) {
    engine_once();
    lua::init_lua(true);
    int fn = run_loop(lua::__l,
                      "local pset = pset\n"
                      "return function() for i = 1, 100000 do pset(i % 128, i % 127, 5) end end");
    time_loop(state, lua::__l, fn);
    lua::shutdown_lua();
}
BENCHMARK(BM_script_pset);

// The same 100,000 pset calls made by the engine directly: what a script's
// pset can at best approach.
void BM_engine_pset(benchmark::State& state) {
    engine_once();
    for (auto _ : state) {
        for (int i = 1; i <= kCalls; i++) gfx::pset(i % 128, i % 127, 5);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_engine_pset);

// The floor: an empty C function with three numbers, called through the FFI.
void BM_ffi_floor(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);  // the JIT compiler with its library, and the FFI
    lua_pushlightuserdata(L, (void*)&ember_bench_noop);
    lua_setglobal(L, "noop_address");
    int fn = run_loop(L,
                      "local ffi = require('ffi')\n"
                      "local noop = ffi.cast('void (*)(double, double, double)', noop_address)\n"
                      "return function() for i = 1, 100000 do noop(i % 128, i % 127, 5) end end");
    time_loop(state, L, fn);
    lua_close(L);
}
BENCHMARK(BM_ffi_floor);

} // namespace
