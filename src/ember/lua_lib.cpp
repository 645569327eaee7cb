#include "ember/lua_lib.h"

#include <cmath>

namespace ember::lua {

// Every area's bindings, in registration order. Areas add their line here.
static const binding_group_t* const __registry[] = {
    &math_bindings,
    &time_bindings,
    &debug_bindings,
    &memory_bindings,
    &gfx_bindings,
    &input_bindings,
    &core_bindings,
    &audio_bindings,
    &audio_extension_bindings,
};

int32_t _round_to_int(double v) {
    if (!std::isfinite(v)) return 0;
    double r = std::nearbyint(v);                 // halves to even
    double low = std::fmod(r, 4294967296.0);      // exact; keeps the low 32 bits
    return (int32_t)(uint32_t)(int64_t)low;
}

int32_t arg_int(lua_State* L, int i) { return _round_to_int(lua_tonumber(L, i)); }

std::string _safestring(lua_State* L, int i) {
    switch (lua_type(L, i)) {
    case LUA_TSTRING:
        return lua_tostring(L, i);
    case LUA_TNUMBER: {
        lua_pushvalue(L, i);  // tostring on a copy, so the argument stays a number
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    default:
        return "";
    }
}

const binding_group_t* const* registry(size_t* count) {
    *count = sizeof(__registry) / sizeof(__registry[0]);
    return __registry;
}

void llibs(lua_State* L) {
    for (const binding_group_t* group : __registry)
        for (size_t i = 0; i < group->count; i++) {
            lua_pushcfunction(L, group->rows[i].fn);
            lua_setglobal(L, group->rows[i].name);
        }
}

} // namespace ember::lua
