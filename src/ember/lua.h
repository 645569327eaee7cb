// The script host: one Lua state (LuaJIT, or PUC Lua 5.1 with EMBER_LUA=puc), code run from text and files, callbacks
// called by name; every script error is caught here and logged.
#pragma once
#include <string>

struct lua_State;

namespace ember::lua {

extern lua_State* __l;

void init_lua(bool std_libs);
void shutdown_lua();
void do_lua(std::string code);
void load_lua(std::string path);
void call_lua(std::string name);

// The interpreter's message when code does not compile ("name:line: why"),
// else "". Compiled in a state of its own: nothing runs, the game's is untouched.
std::string compile_error(const std::string& code, const std::string& name);

// With tracebacks on, a caught error also keeps the stack where it was raised.
// The text of the last caught error (with its traceback when on) stays until
// taken; "" when none.
void keep_tracebacks(bool on);
std::string take_error();

// Pushes message (when not null), a newline and the stack traceback of L from
// level on, in the interpreter library's text shape, under either interpreter.
void push_traceback(lua_State* L, const char* message, int level);

} // namespace ember::lua
