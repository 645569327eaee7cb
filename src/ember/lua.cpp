/*
 * Runs script code in one shared Lua state and turns script failures into log lines. Text, files
 * and named globals meet in _pcall; a failure leaves its error value on the stack for
 * _report_error, which logs it, keeps the text for take_error and pops it. init_lua has to come
 * first, since the run functions use __l unchecked, while compile_error works in a throwaway
 * state.
 */
#include "ember/lua.h"

#include "ember/console_internal.h"
#include "ember/debug.h"
#include "ember/lua_lib.h"
#ifdef EMBER_LUAJIT
#include "ember/lua_fast.h"
#endif
#include "ember/platform.h"

#include <lua.hpp>

#include <cerrno>
#include <cstring>

namespace ember::lua {

lua_State* __l = nullptr;
static bool __tracebacks = false;
static std::string __last_error;

static int _pcall(lua_State* L, int nargs);

// Error values that are not text (tables, booleans raised with error()) are
// described by their type.
static void _report_error(lua_State* L) {
    // lua_isstring also accepts numbers, so a numeric error value is logged as text. The
    // characters belong to the Lua value and are copied before the pop.
    const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
    __last_error = text ? text : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    debug::r_log(__last_error);
    lua_pop(L, 1);
}

static int test_foo(lua_State* L) {
    // Compares the exact type, so a numeric string such as "5" is refused too.
    if (lua_type(L, 1) != LUA_TNUMBER) {
        lua_pushstring(L, "Wrong type: \n");
        push_traceback(L, nullptr, 0);
        lua_concat(L, 2);
        return lua_error(L);
    }
    debug::console_print(std::to_string(arg_int(L, 1)));
    return 0;
}

void init_lua(bool std_libs) {
    __l = luaL_newstate();
    if (std_libs) {
        const lua_CFunction openers[] = {luaopen_base, luaopen_table, luaopen_io, luaopen_string, luaopen_math};
        for (lua_CFunction open : openers) {
            // Lua 5.1 library openers expect to be called like any other C function. They register
            // their own globals, so the results are dropped.
            lua_pushcfunction(__l, open);
            lua_call(__l, 0, 0);
        }
    }
    llibs(__l);
    lua_register(__l, "test_foo", test_foo);
#ifdef EMBER_LUAJIT
    if (std_libs) {
        // The JIT compiler starts with its library; scripts get no `jit` global.
        lua_pushcfunction(__l, luaopen_jit);
        lua_call(__l, 0, 0);
        lua_pushnil(__l);
        lua_setglobal(__l, "jit");
        // Has to follow llibs: the prelude takes the classic rnd as its fallback for lists before
        // replacing the global. It also needs type, tonumber and select from the base library.
        install_fast_globals(__l);
    }
#endif
    // Commands typed in the console run as script code.
    debug::__default_command = [](const std::string& command) { do_lua(command); };
}

void shutdown_lua() {
    // The handler runs code on __l, so it is unhooked before the state closes.
    debug::__default_command = nullptr;
    lua_close(__l);
}

void do_lua(std::string code) {
    // The || skips the run after a failed compile, when the top of the stack is a message and not
    // a function.
    if (luaL_loadstring(__l, code.c_str()) != 0 || _pcall(__l, 0) != 0) _report_error(__l);
}

void load_lua(std::string path) {
    // Read by the engine rather than the interpreter, so that a pipe in the
    // script's place is refused instead of waited on. Failures read like the
    // interpreter's own messages.
    std::string code;
    switch (platform::read_file(path, code, false)) {
    case platform::read_t::ok: break;
    case platform::read_t::cannot_open: debug::r_log("cannot open " + path + ": " + std::strerror(errno)); return;
    case platform::read_t::not_regular: debug::r_log("cannot read " + path + ": not a regular file"); return;
    case platform::read_t::too_large:
        debug::r_log("cannot read " + path + ": larger than " + platform::max_read_text + ", the most the engine reads");
        return;
    case platform::read_t::failed: debug::r_log("cannot read " + path + ": " + std::strerror(errno)); return;
    }
    // The @ marks a file name, so messages begin like "main.lua:3:" and not with [string "..."].
    const std::string chunk_name = "@" + path;
    if (luaL_loadbuffer(__l, code.data(), code.size(), chunk_name.c_str()) != 0 || _pcall(__l, 0) != 0)
        _report_error(__l);
}

std::string compile_error(const std::string& code, const std::string& name) {
    lua_State* L = luaL_newstate();
    if (!L) return "";
    const std::string chunk_name = "@" + name;
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), chunk_name.c_str()) != 0) {
        const char* text = lua_tostring(L, -1);
        // Copied because the message's memory goes with lua_close.
        error = text ? text : "the code does not compile";
    }
    lua_close(L);
    return error;
}

void call_lua(std::string name) {
    lua_getglobal(__l, name.c_str());
    // A name that holds no function is skipped silently; the pop keeps the stack level.
    if (!lua_isfunction(__l, -1)) {
        lua_pop(__l, 1);
        return;
    }
    if (_pcall(__l, 0) != 0) _report_error(__l);
}

void keep_tracebacks(bool on) { __tracebacks = on; }

std::string take_error() {
    std::string text;
    // The swap empties the stored text, so each error is handed out once.
    text.swap(__last_error);
    return text;
}

// Adds the traceback to a text error while the raising stack still exists.
static int _add_traceback(lua_State* L) {
    // Other values pass unchanged, so _report_error can still name their type.
    if (!lua_isstring(L, 1)) return 1;
    // Level 1 leaves out this handler, which is level 0.
    push_traceback(L, lua_tostring(L, 1), 1);
    return 1;
}

#ifdef EMBER_LUAJIT
void push_traceback(lua_State* L, const char* message, int level) { luaL_traceback(L, L, message, level); }
#else
// PUC Lua 5.1 has no luaL_traceback: the same text built from the debug
// interface. A deep stack shows its first 12 and last 10 levels around "...".
void push_traceback(lua_State* L, const char* message, int level) {
    constexpr int first = 12, last = 10;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (message) {
        luaL_addstring(&b, message);
        luaL_addchar(&b, '\n');
    }
    luaL_addstring(&b, "stack traceback:");
    lua_Debug ar;
    for (int shown = 0; lua_getstack(L, level, &ar); level++, shown++) {
        // With levels 1 to 30, 1 to 12 are printed, then level moves from 13 to 21 and 21 to 30
        // follow. With 22 levels the probe for 23 fails and all are printed.
        if (shown == first && lua_getstack(L, level + last, &ar)) {
            luaL_addstring(&b, "\n\t...");
            while (lua_getstack(L, level + last, &ar)) level++;
            // The probes overwrote ar with deeper levels, so it is fetched again.
            lua_getstack(L, level, &ar);
        }
        lua_getinfo(L, "Snl", &ar);
        std::string line = std::string("\n\t") + ar.short_src + ":";
        // C functions report -1 here and get no line number.
        if (ar.currentline > 0) line += std::to_string(ar.currentline) + ":";
        if (*ar.namewhat) line += std::string(" in function '") + ar.name + "'";
        else if (*ar.what == 'm') line += " in main chunk";
        else if (*ar.what == 'C' || *ar.what == 't') line += " ?";
        else line += " in function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
        luaL_addlstring(&b, line.data(), line.size());
    }
    luaL_pushresult(&b);
}
#endif

static int _pcall(lua_State* L, int nargs) {
    if (!__tracebacks) return lua_pcall(L, nargs, 0, 0);
    // The function's own index: the handler is inserted there, below function and arguments. The
    // index is absolute, so it still finds the handler after the call, whether or not an error
    // value lies above it.
    const int base = lua_gettop(L) - nargs;
    lua_pushcfunction(L, _add_traceback);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, 0, base);
    lua_remove(L, base);
    return status;
}

} // namespace ember::lua
