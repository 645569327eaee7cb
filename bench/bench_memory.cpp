// Byte access on the current chunk: the per-call cost of peek and poke, and
// the same through the script bindings as a game calls them.
#include "ember/lua_lib.h"
#include "ember/memory.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

using namespace ember;

namespace {

constexpr unsigned kChunk = 1 << 16;

void ensure_chunk() {
    static bool made = memory::newchk(kChunk, "bench");
    (void)made;
    memory::chunk("bench");
}

void BM_peek(benchmark::State& state) {
    ensure_chunk();
    unsigned addr = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += memory::peek(addr);
        addr = (addr + 97) & (kChunk - 1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_peek);

void BM_poke(benchmark::State& state) {
    ensure_chunk();
    unsigned addr = 0;
    for (auto _ : state) {
        memory::poke(addr, (uint8_t)addr);
        addr = (addr + 97) & (kChunk - 1);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(BM_poke);

void BM_peek4(benchmark::State& state) {
    ensure_chunk();
    unsigned addr = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += memory::peek4(addr);
        addr = (addr + 97) & (kChunk - 1);  // unaligned, and now and then past the end
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_peek4);

void BM_poke4(benchmark::State& state) {
    ensure_chunk();
    unsigned addr = 0;
    for (auto _ : state) {
        memory::poke4(addr, addr);
        addr = (addr + 97) & (kChunk - 1);
    }
    benchmark::ClobberMemory();
}
BENCHMARK(BM_poke4);

// A script loop of poke then peek over the whole chunk, per byte.
void BM_script_poke_peek(benchmark::State& state) {
    ensure_chunk();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua::llibs(L);
    luaL_loadstring(L,
                    "local poke, peek = poke, peek\n"
                    "return function(n) local s = 0\n"
                    "  for i = 0, n - 1 do poke(i, i) s = s + peek(i) end\n"
                    "  return s end");
    lua_call(L, 0, 1);
    const int n = 4096;
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * n);
    lua_close(L);
}
BENCHMARK(BM_script_poke_peek);

} // namespace
