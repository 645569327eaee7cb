// Script bindings: system.
#include "ember/core.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// Two system calls that hand straight over to the engine: a frame step run at once inside the
// calling script, and a text for the desktop to open.
int l_ember_step(lua_State*) { ember::ember_step(); return 0; }
int l_url(lua_State* L) { ember::url(arg_str(L, 1)); return 0; }

const binding_t rows[] = {
    {"ember_step", l_ember_step, "", "Run one frame step now: present, wait out the frame budget, poll input."},
    {"url", l_url, "url", "Open a URL or document with the desktop's default handler."},
};

} // namespace

EMBER_BINDING_GROUP(core_bindings, "system", rows, false);

} // namespace ember::lua
