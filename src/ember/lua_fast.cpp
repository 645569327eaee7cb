// The hot globals in a form LuaJIT compiles: thin Lua functions that read
// their arguments under the same conventions as the classic bindings and call
// the engine through the FFI. A loop of classic C-function calls cannot be
// compiled; FFI calls can, which makes a script's pset or spr several times
// cheaper. Scripts never see the FFI: it stays a local of the prelude.
//
// Every entry below mirrors one classic binding exactly: numbers arrive as the
// interpreter's number conversion made them (nil, tables and booleans as 0,
// numeric strings as numbers), integers are rounded here like arg_int, and the
// form (optional colour, player, flips) is decided by the argument count the
// Lua side passes on. No entry calls back into Lua and none can raise.
#include "ember/lua_fast.h"

#include "ember/drawing.h"
#include "ember/input.h"
#include "ember/lua_lib.h"
#include "ember/math.h"
#include "ember/memory.h"
#include "ember/sprite.h"

#include <lua.hpp>

namespace ember::lua {
namespace {

inline int32_t I(double v) { return _round_to_int(v); }
inline uint32_t U(double v) { return (uint32_t)_round_to_int(v); }
inline unsigned short C2(double v) { return (unsigned short)(_round_to_int(v) & 0xFFFF); }

// The table the prelude reaches through the FFI, one row per entry: result,
// name, parameters. The C++ struct and the prelude's C declaration are both
// made from this list, so they cannot drift apart.
#define EMBER_FAST_ENTRIES(E)                                                          \
    E(void, pset, (double, double, double, bool))                                    \
    E(int32_t, pget, (double, double))                                               \
    E(void, line, (double, double, double, double, double, bool))                    \
    E(void, rect, (double, double, double, double, double, bool))                    \
    E(void, rectfill, (double, double, double, double, double, bool))                \
    E(void, circ, (double, double, double, double, bool))                            \
    E(void, circfill, (double, double, double, double, bool))                        \
    E(void, tri, (double, double, double, double, double, double, double, bool))     \
    E(void, trifill, (double, double, double, double, double, double, double, bool)) \
    E(void, spr, (double, double, double, double, double, bool, bool, bool))         \
    E(void, sspr, (double, double, double, double, double, double, double, double, bool)) \
    E(int32_t, sget, (double, double))                                               \
    E(void, sset, (double, double, double))                                          \
    E(bool, btn, (double, double))                                                   \
    E(bool, btnp, (double, double))                                                  \
    E(bool, btnr, (double, double))                                                  \
    E(int32_t, peek, (double))                                                       \
    E(int32_t, peek2, (double))                                                      \
    E(int32_t, peek4, (double))                                                      \
    E(void, poke, (double, double))                                                  \
    E(void, poke2, (double, double))                                                 \
    E(void, poke4, (double, double))                                                 \
    E(int32_t, rnd0, ())                                                             \
    E(double, rnd, (double))                                                         \
    E(int32_t, irnd, (double))

#define EMBER_FAST_FIELD(result, name, params) result(*name) params;
struct fast_t {
    EMBER_FAST_ENTRIES(EMBER_FAST_FIELD)
};
#undef EMBER_FAST_FIELD

#define EMBER_FAST_DECLARATION(result, name, params) #result " (*" #name ")" #params ";\n"
const char* const __fast_cdef = "struct ember_fast {\n" EMBER_FAST_ENTRIES(EMBER_FAST_DECLARATION) "};";
#undef EMBER_FAST_DECLARATION

const fast_t __fast = {
    [](double x, double y, double c, bool has_c) {
        if (has_c) gfx::pset(I(x), I(y), C2(c));
        else gfx::pset(I(x), I(y));
    },
    [](double x, double y) -> int32_t { return gfx::pget(I(x), I(y)); },
    [](double x0, double y0, double x1, double y1, double c, bool has_c) {
        if (has_c) gfx::line(I(x0), I(y0), I(x1), I(y1), C2(c));
        else gfx::line(I(x0), I(y0), I(x1), I(y1));
    },
    [](double x0, double y0, double x1, double y1, double c, bool has_c) {
        if (has_c) gfx::rect(I(x0), I(y0), I(x1), I(y1), C2(c));
        else gfx::rect(I(x0), I(y0), I(x1), I(y1));
    },
    [](double x0, double y0, double x1, double y1, double c, bool has_c) {
        if (has_c) gfx::rectfill(I(x0), I(y0), I(x1), I(y1), C2(c));
        else gfx::rectfill(I(x0), I(y0), I(x1), I(y1));
    },
    [](double x, double y, double r, double c, bool has_c) {
        if (has_c) gfx::circ(I(x), I(y), r, C2(c));
        else gfx::circ(I(x), I(y), r);
    },
    [](double x, double y, double r, double c, bool has_c) {
        if (has_c) gfx::circfill(I(x), I(y), r, C2(c));
        else gfx::circfill(I(x), I(y), r);
    },
    [](double x0, double y0, double x1, double y1, double x2, double y2, double c, bool has_c) {
        if (has_c) gfx::tri(I(x0), I(y0), I(x1), I(y1), I(x2), I(y2), C2(c));
        else gfx::tri(I(x0), I(y0), I(x1), I(y1), I(x2), I(y2));
    },
    [](double x0, double y0, double x1, double y1, double x2, double y2, double c, bool has_c) {
        if (has_c) gfx::trifill(I(x0), I(y0), I(x1), I(y1), I(x2), I(y2), C2(c));
        else gfx::trifill(I(x0), I(y0), I(x1), I(y1), I(x2), I(y2));
    },
    [](double n, double x, double y, double w, double h, bool fx, bool fy, bool block) {
        if (block) gfx::spr(U(n), I(x), I(y), U(w), U(h), fx, fy);
        else gfx::spr(U(n), I(x), I(y));
    },
    [](double sx, double sy, double w, double h, double x, double y, double dw, double dh, bool stretch) {
        if (stretch) gfx::sspr(I(sx), I(sy), U(w), U(h), I(x), I(y), I(dw), I(dh));
        else gfx::sspr(I(sx), I(sy), U(w), U(h), I(x), I(y));
    },
    [](double x, double y) -> int32_t { return gfx::sget(U(x), U(y)); },
    [](double x, double y, double c) { gfx::sset(U(x), U(y), (unsigned char)(I(c) & 0xFF)); },
    [](double id, double player) { return input::btn(I(id), U(player)); },
    [](double id, double player) { return input::btnp(I(id), U(player)); },
    [](double id, double player) { return input::btnr(I(id), U(player)); },
    [](double a) -> int32_t { return memory::peek(U(a)); },
    [](double a) -> int32_t { return memory::peek2(U(a)); },
    [](double a) -> int32_t { return (int32_t)memory::peek4(U(a)); },
    [](double a, double v) { memory::poke(U(a), (uint8_t)I(v)); },
    [](double a, double v) { memory::poke2(U(a), (uint16_t)I(v)); },
    [](double a, double v) { memory::poke4(U(a), U(v)); },
    []() -> int32_t { return (int32_t)math::rnd(); },
    [](double n) -> double { return math::rnd((float)n); },
    [](double n) -> int32_t { return math::irnd((float)n); },
};

// Arguments: the ffi module, the C declaration of the table, the table, the
// classic rnd (lists go to it).
const char* const __prelude = R"LUA(
local ffi, cdef, table_address, classic_rnd = ...
ffi.cdef(cdef)
local F = ffi.cast("const struct ember_fast*", table_address)
local type, tonumber, select = type, tonumber, select

-- The interpreter's number conversion, as the classic bindings read numbers.
local function N(v)
  if type(v) == "number" then return v end
  return tonumber(v) or 0
end
-- Script truthiness.
local function B(v) return v ~= nil and v ~= false end

function pset(...)
  local x, y, c = ...
  F.pset(N(x), N(y), N(c), select("#", ...) >= 3)
end
function pget(x, y) return F.pget(N(x), N(y)) end
function line(...)
  local a, b, c, d, e = ...
  F.line(N(a), N(b), N(c), N(d), N(e), select("#", ...) >= 5)
end
function rect(...)
  local a, b, c, d, e = ...
  F.rect(N(a), N(b), N(c), N(d), N(e), select("#", ...) >= 5)
end
function rectfill(...)
  local a, b, c, d, e = ...
  F.rectfill(N(a), N(b), N(c), N(d), N(e), select("#", ...) >= 5)
end
function circ(...)
  local x, y, r, c = ...
  F.circ(N(x), N(y), N(r), N(c), select("#", ...) >= 4)
end
function circfill(...)
  local x, y, r, c = ...
  F.circfill(N(x), N(y), N(r), N(c), select("#", ...) >= 4)
end
function tri(...)
  local a, b, c, d, e, f, g = ...
  F.tri(N(a), N(b), N(c), N(d), N(e), N(f), N(g), select("#", ...) >= 7)
end
function trifill(...)
  local a, b, c, d, e, f, g = ...
  F.trifill(N(a), N(b), N(c), N(d), N(e), N(f), N(g), select("#", ...) >= 7)
end
function spr(...)
  local n, x, y, w, h, fx, fy = ...
  local count = select("#", ...)
  F.spr(N(n), N(x), N(y), N(w), N(h), count >= 6 and B(fx), count >= 6 and B(fy), count > 3)
end
function sspr(...)
  local a, b, c, d, e, f, g, h = ...
  F.sspr(N(a), N(b), N(c), N(d), N(e), N(f), N(g), N(h), select("#", ...) >= 7)
end
function sget(x, y) return F.sget(N(x), N(y)) end
function sset(x, y, c) F.sset(N(x), N(y), N(c)) end
function btn(...)
  local id, p = ...
  return F.btn(N(id), select("#", ...) < 2 and 0 or N(p))
end
function btnp(...)
  local id, p = ...
  return F.btnp(N(id), select("#", ...) < 2 and 0 or N(p))
end
function btnr(...)
  local id, p = ...
  return F.btnr(N(id), select("#", ...) < 2 and 0 or N(p))
end
function peek(a) return F.peek(N(a)) end
function peek2(a) return F.peek2(N(a)) end
function peek4(a) return F.peek4(N(a)) end
function poke(a, v) F.poke(N(a), N(v)) end
function poke2(a, v) F.poke2(N(a), N(v)) end
function poke4(a, v) F.poke4(N(a), N(v)) end
function rnd(...)
  local n = ...
  if select("#", ...) == 0 then return F.rnd0() end
  if type(n) == "table" then return classic_rnd(n) end
  return F.rnd(N(n))
end
function irnd(n) return F.irnd(N(n)) end
)LUA";

} // namespace

bool install_fast_globals(lua_State* L) {
    const int top = lua_gettop(L);
    lua_pushcfunction(L, luaopen_ffi);
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1) ||
        luaL_loadbuffer(L, __prelude, std::char_traits<char>::length(__prelude), "=fast globals") != 0) {
        lua_settop(L, top);
        return false;
    }
    lua_insert(L, -2);  // the chunk below the ffi table
    lua_pushstring(L, __fast_cdef);
    lua_pushlightuserdata(L, (void*)&__fast);
    lua_getglobal(L, "rnd");
    const bool ok = lua_pcall(L, 4, 0, 0) == 0;
    lua_settop(L, top);
    return ok;
}

} // namespace ember::lua
