// The script API: the registry of engine globals and the argument and result
// conventions every binding shares. No binding ever raises a script error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <lua.hpp>

namespace ember::lua {

// ---- argument conventions ------------------------------------------------------
// Arguments are counted from 1; a missing argument reads like nil.

// The interpreter's number conversion: numbers and numeric strings, else 0.
inline double arg_num(lua_State* L, int i) { return lua_tonumber(L, i); }
inline float arg_float(lua_State* L, int i) { return (float)lua_tonumber(L, i); }
// Rounded to nearest, halves to even, low 32 bits kept as a signed integer.
int32_t arg_int(lua_State* L, int i);
inline uint32_t arg_uint(lua_State* L, int i) { return (uint32_t)arg_int(L, i); }
// Script truthiness: only nil, false and a missing argument are false.
inline bool arg_bool(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
// The script-string convention: strings up to their first zero byte, numbers
// as tostring writes them (the argument itself stays a number), else "".
std::string _safestring(lua_State* L, int i);
inline std::string arg_str(lua_State* L, int i) { return _safestring(L, i); }
// Colours: one palette index (the low 8 bits) or a colour pair (the low 16
// bits: colour a in the low byte, colour b in the high byte).
inline uint8_t arg_colour(lua_State* L, int i) { return (uint8_t)(arg_int(L, i) & 0xFF); }
inline uint16_t arg_colours(lua_State* L, int i) { return (uint16_t)(arg_int(L, i) & 0xFFFF); }
// Number of arguments actually passed (an explicit nil counts).
inline int arg_count(lua_State* L) { return lua_gettop(L); }

// Rounding used by arg_int, exposed for tests.
int32_t _round_to_int(double v);

// ---- result conventions ---------------------------------------------------------
inline int push_int(lua_State* L, int32_t v) { lua_pushinteger(L, v); return 1; }
inline int push_num(lua_State* L, double v) { lua_pushnumber(L, v); return 1; }
inline int push_bool(lua_State* L, bool v) { lua_pushboolean(L, v); return 1; }
// Texts reach the script up to their first zero byte. One longer than the
// interpreter's longest string would raise out of the binding: it is refused
// with an error line naming the call, and the script receives "".
int push_str(lua_State* L, const std::string& s);
// The longest string the interpreter makes (LuaJIT: 2^31 - 257 bytes).
constexpr uint64_t __max_script_string = 0x7FFFFEFF;
// True when a result of len bytes can reach the script; otherwise logs the
// refusal as push_str does. Lets a binding refuse before building the text.
bool _result_fits(lua_State* L, uint64_t len);

// ---- registry -------------------------------------------------------------------
// One row per script global: its name, function, argument list with defaults
// and a one-line description.
struct binding_t {
    const char* name;
    lua_CFunction fn;
    const char* args;
    const char* help;
};

// The bindings of one area, in registration order. Each area's table lives in
// its lua_lib_<area>.cpp and is listed once in lua_lib.cpp's list of groups,
// which gives both its declaration and its place in the registration order.
struct binding_group_t {
    const char* id;     // the group's variable name, as listed
    const char* area;   // the section of the API reference it belongs to
    const binding_t* rows;
    size_t count;
    bool extension;     // globals beyond the engine's core set
};

// Every group, in registration order.
const binding_group_t* const* registry(size_t* count);
// The API reference's sections, in the order they are printed; every group's
// area is one of them.
const char* const* api_sections(size_t* count);

// Registers every global of the registry.
void llibs(lua_State* L);
// Pushes the function a script calls for row: row.fn behind a guard that ends
// the call with one error line and no results if it throws (an allocation
// failed), so that nothing is raised into the script.
void push_binding(lua_State* L, const binding_t& row);

// The script API reference in markdown, from the registry: every global with
// its arguments and description, grouped by area.
std::string api_reference();

} // namespace ember::lua

// Defines a group from a static array of rows (declared extern first, so the
// constant is visible to lua_lib.cpp's list).
#define EMBER_BINDING_GROUP(var, area, rows, ext)   \
    extern const ::ember::lua::binding_group_t var; \
    const ::ember::lua::binding_group_t var = {#var, area, rows, sizeof(rows) / sizeof(rows[0]), ext}
