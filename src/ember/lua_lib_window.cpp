// Script bindings: window properties, all through winspec(key, ...).
#include "ember/debug.h"
#include "ember/lua_lib.h"
#include "ember/window.h"

namespace ember::lua {
namespace {

// winspec(key) reads a property of the current window; winspec(key, ...)
// writes it.
int l_winspec(lua_State* L) {
    const int n = arg_count(L);
    const std::string key = arg_str(L, 1);
    if (key.empty()) {
        debug::r_log("Please use a valid specification for winspec() call.");
        return 0;
    }
    const bool read = n == 1;

    if (key == "wmode") {
        if (read) return push_str(L, gfx::winmode());
        gfx::winmode(arg_str(L, 2));
    } else if (key == "smode") {
        if (read) {
            float sx = 0, sy = 0;
            push_str(L, gfx::scrmode(&sx, &sy));
            push_num(L, sx);
            push_num(L, sy);
            return 3;
        }
        const bool mode_only = n == 2;
        gfx::scrmode(arg_str(L, 2), mode_only ? 3.0f : arg_float(L, 3), mode_only ? 3.0f : arg_float(L, 4));
    } else if (key == "screen") {
        if (read) {
            unsigned int w = 0, h = 0;
            gfx::scrsize(&w, &h);
            push_int(L, (int32_t)w);
            push_int(L, (int32_t)h);
            return 2;
        }
        gfx::scrsize(arg_uint(L, 2), arg_uint(L, 3));
    } else if (key == "title") {
        if (read) return push_str(L, gfx::wintitle());
        // Only text or a number makes a title; anything else leaves it be.
        const int type = lua_type(L, 2);
        if (type == LUA_TSTRING || type == LUA_TNUMBER) gfx::wintitle(arg_str(L, 2));
    } else if (key == "top") {
        if (read) return push_bool(L, gfx::wintop());
        gfx::wintop(arg_bool(L, 2));
    } else if (key == "trsp") {
        if (read) return push_int(L, gfx::wintrsp());
        gfx::wintrsp(arg_int(L, 2), arg_bool(L, 3));
    } else if (key == "lay") {
        if (read) {
            int x = 0, y = 0, w = 0, h = 0;
            gfx::winlay(&x, &y, &w, &h);
            push_int(L, x);
            push_int(L, y);
            push_int(L, w);
            push_int(L, h);
            return 4;
        }
        gfx::winlay(arg_int(L, 2), arg_int(L, 3), arg_int(L, 4), arg_int(L, 5));
    } else if (key == "display" && read) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        gfx::windisp(&x1, &y1, &x2, &y2);
        push_int(L, x1);
        push_int(L, y1);
        push_int(L, x2);
        push_int(L, y2);
        return 4;
    } else if (key == "focus" && read) {
        gfx::winfocus();
    } else {
        debug::r_log("'" + key + "' is not a valid specification to get.");
    }
    return 0;
}

const binding_t rows[] = {
    {"winspec", l_winspec, "key [, values...]",
     "Read (key alone) or set a property of the current window: \"wmode\", \"smode\", \"screen\", \"title\", "
     "\"top\", \"trsp\", \"lay\"; read only: \"display\"; \"focus\" raises the window."},
};

} // namespace

EMBER_BINDING_GROUP(window_bindings, "windows", rows, false);

} // namespace ember::lua
