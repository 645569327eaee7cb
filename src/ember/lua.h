// The script host: one LuaJIT state, code run from text and files, callbacks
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

} // namespace ember::lua
