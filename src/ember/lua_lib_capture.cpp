// Script bindings: screenshots and GIF recordings of the main window, as an
// extension. The host's capture feature does the work; these reach it through
// the calls it sets when it starts.
#include "ember/debug.h"
#include "ember/host_api.h"
#include "ember/lua_lib.h"

namespace ember::capture {
script_calls_t __script_calls = {};
} // namespace ember::capture

namespace ember::lua {
namespace {

using capture::__script_calls;

// A missing or nil scale takes the default (0); one below 1 is passed on as
// out of range, so the capture refuses it with its own error line.
unsigned _scale_arg(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return 0;
    const int32_t s = arg_int(L, i);
    return s >= 1 ? (unsigned)s : capture::max_scale + 1;
}

std::string _file_arg(lua_State* L, int i) { return lua_isnoneornil(L, i) ? "" : arg_str(L, i); }

bool _available(const char* name, bool set) {
    if (!set) debug::r_log(std::string(name) + ": capture is not available in this program.");
    return set;
}

int l_screenshot(lua_State* L) {
    if (!_available("screenshot", __script_calls.screenshot)) return push_bool(L, false);
    return push_bool(L, __script_calls.screenshot(_file_arg(L, 1), _scale_arg(L, 2)));
}

int l_recgif(lua_State* L) {
    if (!_available("recgif", __script_calls.record)) return push_bool(L, false);
    if (arg_count(L) == 0) return push_bool(L, __script_calls.stop());
    return push_bool(L, __script_calls.record(_file_arg(L, 1), _scale_arg(L, 2)));
}

const binding_t rows[] = {
    {"screenshot", l_screenshot, "[file [, scale]]",
     "Save the main window's screen as shown as a PNG (default: a new file in captures/, the window's scale); true when saved."},
    {"recgif", l_recgif, "[file [, scale]]",
     "Start recording the main window as a GIF (file nil: a new file in captures/); without arguments stop it. True on success."},
};

} // namespace

EMBER_BINDING_GROUP(capture_bindings, "system", rows, true);

} // namespace ember::lua
