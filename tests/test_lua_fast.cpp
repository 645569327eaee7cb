// The compiled forms of the hot globals give exactly what the classic
// bindings give: the same results and the same engine state, for every row of
// the argument-convention table, and they never raise.
#include "ember/core.h"
#include "ember/input.h"
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "ember/memory.h"
#include "support.h"
#include "ember/memory_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ember;

namespace {

const char* const __fast_globals[] = {
    "pset", "pget", "line", "rect", "rectfill", "circ", "circfill", "tri", "trifill", "spr", "sspr", "sget",
    "sset", "btn", "btnp", "btnr", "peek", "poke", "peek2", "poke2", "peek4", "poke4", "rnd", "irnd",
};

// FNV-1a of the current chunk's bytes: screen, sheet and everything else.
int l_chunk_hash(lua_State* L) {
    int64_t size = 0;
    memory::_chkinfo(&size, nullptr, nullptr);
    const uint8_t* p = memory::chkptr(0u);
    uint64_t h = 1469598103934665603ull;
    for (int64_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    lua_pushstring(L, std::to_string(h).c_str());
    return 1;
}

class Fast : public testing::Test {
protected:
    void SetUp() override {
        ember::init_ember("EMBER", 128, 128, 4);
        lua::init_lua(true);
        lua_register(lua::__l, "chunk_hash", l_chunk_hash);
        // The classic binding of every fast global, by name.
        lua_newtable(lua::__l);
        size_t ngroups = 0;
        auto groups = lua::registry(&ngroups);
        for (size_t g = 0; g < ngroups; g++)
            for (size_t i = 0; i < groups[g]->count; i++) {
                lua_pushcfunction(lua::__l, groups[g]->rows[i].fn);
                lua_setfield(lua::__l, -2, groups[g]->rows[i].name);
            }
        lua_setglobal(lua::__l, "classic");
    }
    void TearDown() override {
        lua::shutdown_lua();
        ember::shutdown_ember();
    }
    std::string run(const std::string& code) {
        if (luaL_loadstring(lua::__l, code.c_str()) != 0 || lua_pcall(lua::__l, 0, 1, 0) != 0) {
            std::string e = lua_tostring(lua::__l, -1);
            lua_pop(lua::__l, 1);
            return "error: " + e;
        }
        std::string r = lua_isstring(lua::__l, -1) ? lua_tostring(lua::__l, -1) : "";
        lua_pop(lua::__l, 1);
        return r;
    }
};

TEST_F(Fast, HotGlobalsAreCompiledFormsAndScriptsSeeNoFfi) {
    for (const char* name : __fast_globals)
        EXPECT_EQ(run(std::string("return tostring(classic.") + name + " ~= " + name + ")"), "true") << name;
    EXPECT_EQ(run("return tostring(ffi) .. tostring(jit) .. tostring(bit) .. tostring(package)"), "nilnilnilnil");
}

TEST_F(Fast, SameResultsAndStateAsTheClassicBindingsForEveryConventionRow) {
    // Same start for both: a drawn screen, a colour, a camera, a clip, a seed.
    // Argument lists: halves, negative halves, numeric strings, text, nil in
    // every place (explicit nils count as arguments), tables, booleans,
    // functions, huge and non-finite values, the 32-bit edges, and every
    // count from none to nine (forms chosen by the count).
    const char* const rows[] = {
        "",
        "nil",
        "nil, nil",
        "nil, nil, nil",
        "2.5, 3.5, 7",
        "-1.5, -0.5, 0.49",
        "'12', '0x10', ' 3 ', '1e1'",
        "'abc', '', 'x1'",
        "{}, true, false, print",
        "10, 20, nil",
        "10, 20, nil, nil, nil, nil, nil, nil",
        "1e300, -1e300, 0/0, 1/0, -1/0",
        "2147483647.5, 2147483648, -2147483649, 4294967296.5",
        "255.9, 65535.5, 65536, 16384",
        "0x4800, 200, 3",
        "1, 2, 3, 4, 5, 6, 7, 8, 9",
        "5, 5, 60, 60, 9, true, 1",
        "5, 5, 60, 60, 9, false, nil",
        "0, 0, 2, 2, 8, 8, -16, 24",
        "{1, 2, 3}",
        "{}",
        "123, 0", "123, 1", "4, '0'",
        "1, 20, 20, 1", "3, 30, 30, 2, 2, true", "2, 16, 16, 4, 4, 1, 2, 3",
    };
    const std::string reset =
        "classic.cls(1) classic.rectfill(10, 10, 40, 40, 2) classic.color(0x0706) "
        "classic.camera(3, -2) classic.clip(2, 2, 120, 100) classic.srand(42) classic.spritesheet('sheet') ";
    run(reset);  // the first drawing settles state the engine sets up lazily
    for (const char* name : __fast_globals)
        for (const char* args : rows) {
            const std::string call = std::string("(") + args + ")";
            const std::string probe = "local function pack(...) local n, s = select('#', ...), '' "
                                      "for i = 1, n do s = s .. '|' .. tostring((select(i, ...))) end return n .. s end ";
            const std::string classic_result =
                run(reset + probe + "local ok, r = pcall(function() return pack(classic." + name + call +
                    ") end) return tostring(ok) .. ' ' .. tostring(r) .. ' ' .. chunk_hash() .. ' ' .. classic.rnd()");
            const std::string fast_result =
                run(reset + probe + "local ok, r = pcall(function() return pack(" + name + call +
                    ") end) return tostring(ok) .. ' ' .. tostring(r) .. ' ' .. chunk_hash() .. ' ' .. classic.rnd()");
            EXPECT_EQ(fast_result, classic_result) << name << call;
            EXPECT_EQ(fast_result.rfind("true ", 0), 0u) << name << call << " raised: " << fast_result;
        }
}

} // namespace
