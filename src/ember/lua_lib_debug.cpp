// Script bindings: log, fatal stops, clipboard and files.
#include "ember/debug.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// Gives scripts the log, program stops, clipboard and files by forwarding to the debug functions.
// Text passes both ways under the script-string convention, so it is cut at its first zero byte,
// and a nil message reads as empty. The clipboard and file calls pick reading or writing by
// argument count.
int l_log(lua_State* L) { debug::log(arg_str(L, 1)); return 0; }
int l_w_log(lua_State* L) { debug::w_log(arg_str(L, 1)); return 0; }
int l_r_log(lua_State* L) { debug::r_log(arg_str(L, 1)); return 0; }
int l_hex(lua_State* L) { return push_str(L, debug::hex(arg_int(L, 1), false, true)); }
// The parentheses keep the C library's function-like assert macro from expanding here.
int l_assert(lua_State* L) { (debug::assert)(arg_bool(L, 1), arg_str(L, 2)); return 0; }

int l_abort(lua_State* L) {
    if (arg_count(L) == 0) debug::abort();
    // Reached only with an argument, as abort does not return; no result follows for the same
    // reason.
    debug::abort(arg_str(L, 1));
}

int l_abort_brutal(lua_State*) { debug::abort_brutal(); }

int l_clipboard(lua_State* L) {
    if (arg_count(L) == 0) return push_str(L, debug::clipboard());
    debug::clipboard(arg_str(L, 1));
    return 0;
}

int l_file(lua_State* L) {
    // The count decides, not the value: file(p, nil) passes two arguments, so it writes empty data
    // instead of reading.
    if (arg_count(L) < 2) return push_str(L, debug::file(arg_str(L, 1)));
    std::string why;
    if (debug::file(arg_str(L, 1), arg_str(L, 2), &why)) return push_bool(L, true);
    push_bool(L, false);
    push_str(L, why);
    return 2;
}

const binding_t rows[] = {
    {"log", l_log, "message", "Log an info line."},
    {"w_log", l_w_log, "message", "Log a warning line."},
    {"r_log", l_r_log, "message", "Log an error line."},
    {"hex", l_hex, "n", "Hexadecimal text of an integer: hex(255) is \"0xFF\"."},
    {"assert", l_assert, "condition, message", "End the program with \"ABORT Assert Failed: message\" unless condition holds."},
    {"abort", l_abort, "[message]", "End the program after an orderly shutdown (exit status 1)."},
    {"abort_brutal", l_abort_brutal, "", "End the program at once."},
    {"clipboard", l_clipboard, "[text]", "Set the clipboard text, or get it with no argument."},
    {"file", l_file, "path, [data]", "Read a whole file, or write data to it (then true, or false and the reason: an extension)."},
};

} // namespace

EMBER_BINDING_GROUP(debug_bindings, "log and files", rows, false);

} // namespace ember::lua
