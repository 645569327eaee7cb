#include "ember/lua_lib.h"

#include "ember/debug.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>

namespace ember::lua {

#ifdef EMBER_LUAJIT
// The name of every binding pushed, for the guard's error line.
static std::unordered_map<lua_CFunction, const char*> __names;
static int _wrapper(lua_State* L, lua_CFunction fn);
#else
static int _guarded(lua_State* L);
#endif

// Every group of bindings, in registration order: the one list a new area
// adds its line to (every line ends in a backslash). It declares the groups
// and orders the registry.
#define EMBER_BINDING_GROUPS(X) \
    X(math_bindings)            \
    X(time_bindings)            \
    X(debug_bindings)           \
    X(memory_bindings)          \
    X(draw_state_bindings)      \
    X(palette_bindings)         \
    X(surface_bindings)         \
    X(screen_bindings)          \
    X(window_bindings)          \
    X(drawing_bindings)         \
    X(sprite_bindings)          \
    X(text_bindings)            \
    X(input_bindings)           \
    X(core_bindings)            \
    X(audio_bindings)           \
    X(audio_extension_bindings) \
    X(synth_bindings)           \
    X(input_extension_bindings) \
    X(blit_extension_bindings)  \
    X(map_bindings)             \
    X(capture_bindings)         \
    X(edit_bindings)            \
    X(palette_extension_bindings) \
    /* a new group goes above this line, with its own backslash */

#define EMBER_DECLARE_GROUP(var) extern const binding_group_t var;
EMBER_BINDING_GROUPS(EMBER_DECLARE_GROUP)
#undef EMBER_DECLARE_GROUP

#define EMBER_LIST_GROUP(var) &var,
static const binding_group_t* const __registry[] = {EMBER_BINDING_GROUPS(EMBER_LIST_GROUP)};
#undef EMBER_LIST_GROUP

// The reference's sections, in print order.
static const char* const __sections[] = {
    "math", "time", "log and files", "memory", "palette and colour", "surfaces and draw state",
    "windows", "drawing", "sprites", "tile maps", "fonts and text", "input", "audio", "system",
};

int32_t _round_to_int(double v) {
    // Adding 1.5 * 2^52 rounds to an integer (halves to even) and leaves it in
    // the low bits of the double; exact for |v| < 2^51, which covers every
    // ordinary argument.
    if (v > -2251799813685248.0 && v < 2251799813685248.0) {
        double shifted = v + 6755399441055744.0;
        int64_t bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        return (int32_t)(uint32_t)bits;
    }
    if (!std::isfinite(v)) return 0;
    double r = std::nearbyint(v);                 // halves to even
    double low = std::fmod(r, 4294967296.0);      // exact; keeps the low 32 bits
    return (int32_t)(uint32_t)(int64_t)low;
}

int32_t arg_int(lua_State* L, int i) { return _round_to_int(lua_tonumber(L, i)); }

int push_str(lua_State* L, const std::string& s) {
    const size_t n = std::strlen(s.c_str());
    lua_pushlstring(L, s.c_str(), _result_fits(L, n) ? n : 0);
    return 1;
}

bool _result_fits(lua_State* L, uint64_t len) {
    if (len <= __max_script_string) return true;
    // The running binding's name, as the calling script spelt it.
    lua_Debug ar;
    const char* name = lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar) && ar.name ? ar.name : "script call";
    debug::r_log(std::string(name) + ": a result of " + std::to_string(len) +
                 " bytes is longer than the longest script string.");
    return false;
}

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

const char* const* api_sections(size_t* count) {
    *count = sizeof(__sections) / sizeof(__sections[0]);
    return __sections;
}

std::string api_reference() {
    std::string doc =
        "# Ember script API\n\n"
        "Every engine global, by area. Arguments in brackets are optional; `a = 1` gives a default.\n"
        "Globals marked *(extension)* are additions beyond the engine's core set.\n";
    auto rows = [&doc](const binding_group_t* g) {
        for (size_t i = 0; i < g->count; i++) {
            const binding_t& r = g->rows[i];
            std::string args = r.args;
            for (size_t p = 0; (p = args.find('|', p)) != std::string::npos; p += 2) args.replace(p, 1, "\\|");
            doc += std::string("| `") + r.name + "` | " + (args.empty() ? "" : "`" + args + "`") + " | " + r.help +
                   (g->extension ? " *(extension)*" : "") + " |\n";
        }
    };
    for (const char* section : __sections) {
        bool any = false;
        for (const binding_group_t* g : __registry) {
            if (std::strcmp(section, g->area) != 0) continue;
            if (!any) {
                const std::string title = section;
                doc += "\n## " + std::string(1, (char)std::toupper((unsigned char)title[0])) + title.substr(1) + "\n\n";
                doc += "| Global | Arguments | Description |\n|---|---|---|\n";
            }
            any = true;
            rows(g);
        }
    }
    return doc;
}

void push_binding(lua_State* L, const binding_t& row) {
#ifdef EMBER_LUAJIT
    // LuaJIT runs every C function of the state through one wrapper, which
    // costs a binding no more than a call: a closure's upvalue would cost more
    // on every call of a hot global.
    __names[row.fn] = row.name;
    lua_pushlightuserdata(L, (void*)_wrapper);
    luaJIT_setmode(L, -1, LUAJIT_MODE_WRAPCFUNC | LUAJIT_MODE_ON);
    lua_pop(L, 1);
    lua_pushcfunction(L, row.fn);
#else
    lua_pushlightuserdata(L, (void*)&row);
    lua_pushcclosure(L, _guarded, 1);
#endif
}

void llibs(lua_State* L) {
    for (const binding_group_t* group : __registry)
        for (size_t i = 0; i < group->count; i++) {
            push_binding(L, group->rows[i]);
            lua_setglobal(L, group->rows[i].name);
        }
}

// ---- internals --------------------------------------------------------------------

// Runs fn, a binding named name. An exception never crosses into the
// interpreter (it would reach the script as an error): an allocation that
// fails inside the engine, say for a file or image too large for memory, ends
// the call with one error line and no results. The interpreter's own errors
// are no std::exception and pass through.
template <class Name>
static int _run_guarded(lua_State* L, lua_CFunction fn, Name name) {
    try {
        return fn(L);
    } catch (const std::bad_alloc&) {
        debug::r_log(std::string(name()) + ": out of memory.");
    } catch (const std::exception& e) {
        debug::r_log(std::string(name()) + ": " + e.what() + ".");
    }
    lua_settop(L, 0);
    return 0;
}

#ifdef EMBER_LUAJIT
static int _wrapper(lua_State* L, lua_CFunction fn) {
    return _run_guarded(L, fn, [fn] {
        const auto it = __names.find(fn);
        return it == __names.end() ? "a C function" : it->second;
    });
}
#else
// The row is the closure's upvalue.
static int _guarded(lua_State* L) {
    const binding_t* row = (const binding_t*)lua_touserdata(L, lua_upvalueindex(1));
    return _run_guarded(L, row->fn, [row] { return row->name; });
}
#endif

} // namespace ember::lua
