// The hot drawing, sprite, input, memory and random globals as Lua functions
// that LuaJIT compiles, calling the engine through the FFI.
#pragma once

struct lua_State;

namespace ember::lua {

// Replaces the classic bindings of the hot globals in L (which must have the
// base library) with their compiled forms; the same results under the same
// argument conventions. False, with the classic bindings left, if the FFI is
// not available.
bool install_fast_globals(lua_State* L);

} // namespace ember::lua
