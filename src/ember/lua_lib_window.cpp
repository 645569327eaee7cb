// Script bindings: windows and their screens, and window properties through
// winspec(key, ...).
#include "ember/debug.h"
#include "ember/lua_lib.h"
#include "ember/window.h"

namespace ember::lua {
namespace {

// ---- windows and screens ------------------------------------------------------------

int l_newwin(lua_State* L) {
    // Defaults depend on the count alone, so optional arguments can only be left out from the end:
    // giving addr in seventh place means passing wmode and smode too.
    const int n = arg_count(L);
    return push_bool(L, gfx::newwin(arg_str(L, 1), arg_uint(L, 2), arg_uint(L, 3), arg_uint(L, 4),
                                    n >= 5 ? arg_str(L, 5) : "resize", n >= 6 ? arg_str(L, 6) : "intscale",
                                    n >= 7 ? arg_int(L, 7) : -1));
}

int l_delwin(lua_State* L) {
    gfx::delwin(arg_str(L, 1));
    return 0;
}

int l_window(lua_State* L) {
    gfx::window(arg_str(L, 1));
    return 0;
}

int l_flip(lua_State* L) {
    if (arg_count(L) >= 1) gfx::flip(arg_str(L, 1));
    else gfx::flip();
    return 0;
}

// ---- window properties ----------------------------------------------------------------

// winspec(key) reads a property of the current window; winspec(key, ...)
// writes it. One row per key; a key without a reader or writer cannot be read
// or written.
struct winspec_key_t {
    const char* key;
    // Pushes the property's values and returns how many, which l_winspec hands to Lua as its own
    // result count.
    int (*read)(lua_State* L);
    // n counts the key as well, so the values start at index 2 and there are n - 1 of them.
    void (*write)(lua_State* L, int n);
};

// The search stops at the first row with a matching key, so a second row for the same key would
// never be reached.
const winspec_key_t __winspec_keys[] = {
    {"wmode", [](lua_State* L) { return push_str(L, gfx::winmode()); },
     [](lua_State* L, int) { gfx::winmode(arg_str(L, 2)); }},
    {"smode",
     [](lua_State* L) {
         // scrmode fills both scales while push_str's argument is evaluated, so they are set
         // before being pushed after the mode.
         float sx = 0, sy = 0;
         push_str(L, gfx::scrmode(&sx, &sy));
         push_num(L, sx);
         push_num(L, sy);
         return 3;
     },
     [](lua_State* L, int n) {
         // With the mode alone (n == 2) both scales become 3. Once a third argument is there, both
         // are read from the arguments, so a lone sx is not reused for sy.
         const bool mode_only = n == 2;
         gfx::scrmode(arg_str(L, 2), mode_only ? 3.0f : arg_float(L, 3), mode_only ? 3.0f : arg_float(L, 4));
     }},
    {"screen",
     [](lua_State* L) {
         unsigned int w = 0, h = 0;
         gfx::scrsize(&w, &h);
         push_int(L, (int32_t)w);
         push_int(L, (int32_t)h);
         return 2;
     },
     [](lua_State* L, int) { gfx::scrsize(arg_uint(L, 2), arg_uint(L, 3)); }},
    {"title", [](lua_State* L) { return push_str(L, gfx::wintitle()); },
     [](lua_State* L, int) {
         // Only text or a number makes a title; anything else leaves it be.
         const int type = lua_type(L, 2);
         // A refused value is dropped silently: l_winspec has found a writer by then and logs
         // nothing.
         if (type == LUA_TSTRING || type == LUA_TNUMBER) gfx::wintitle(arg_str(L, 2));
     }},
    {"top", [](lua_State* L) { return push_bool(L, gfx::wintop()); },
     [](lua_State* L, int) { gfx::wintop(arg_bool(L, 2)); }},
    {"trsp", [](lua_State* L) { return push_int(L, gfx::wintrsp()); },
     [](lua_State* L, int) { gfx::wintrsp(arg_int(L, 2), arg_bool(L, 3)); }},
    {"lay",
     [](lua_State* L) {
         // The results come in the order the writer takes them, so a script can pass them straight
         // back: winspec("lay", winspec("lay")).
         int x = 0, y = 0, w = 0, h = 0;
         gfx::winlay(&x, &y, &w, &h);
         push_int(L, x);
         push_int(L, y);
         push_int(L, w);
         push_int(L, h);
         return 4;
     },
     [](lua_State* L, int) { gfx::winlay(arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5)); }},
    {"display",
     [](lua_State* L) {
         int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
         gfx::windisp(&x1, &y1, &x2, &y2);
         push_int(L, x1);
         push_int(L, y1);
         push_int(L, x2);
         push_int(L, y2);
         return 4;
     },
     nullptr},
    {"focus", [](lua_State*) { gfx::winfocus(); return 0; }, nullptr},
};

int l_winspec(lua_State* L) {
    const int n = arg_count(L);
    const std::string key = arg_str(L, 1);
    // No row has an empty key, so the loop would find nothing either; the early return gives this
    // case its own message.
    if (key.empty()) {
        debug::r_log("Please use a valid specification for winspec() call.");
        return 0;
    }
    // The count picks the direction, not the values: winspec("title") has n == 1 and reads, while
    // winspec("title", nil) has n == 2 and goes to the writer, which ignores the nil.
    const bool read = n == 1;
    for (const winspec_key_t& k : __winspec_keys) {
        if (key != k.key) continue;
        if (read && k.read) return k.read(L);
        if (!read && k.write) {
            k.write(L, n);
            return 0;
        }
        // The key exists but lacks this direction, as with winspec("display", 1), so it ends in
        // the same log message as an unknown key.
        break;
    }
    debug::r_log("'" + key + "' is not a valid specification to get.");
    return 0;
}

const binding_t screen_rows[] = {
    {"newwin", l_newwin, "name, w, h, scale, wmode = \"resize\", smode = \"intscale\", addr = -1",
     "Open a window with a w x h screen and make it current; returns true on success."},
    {"delwin", l_delwin, "name", "Close a window."},
    {"window", l_window, "name", "Make a window current: drawing goes to its screen."},
    {"flip", l_flip, "[name]", "Show a window's screen now (default: the current window)."},
};

const binding_t rows[] = {
    {"winspec", l_winspec, "key [, values...]",
     "Read (key alone) or set a property of the current window: \"wmode\", \"smode\", \"screen\", \"title\", "
     "\"top\", \"trsp\", \"lay\"; read only: \"display\"; \"focus\" raises the window."},
};

} // namespace

EMBER_BINDING_GROUP(screen_bindings, "windows", screen_rows, false);
EMBER_BINDING_GROUP(window_bindings, "windows", rows, false);

} // namespace ember::lua
