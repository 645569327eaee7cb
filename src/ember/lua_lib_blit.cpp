// Script bindings beyond the core set: drawing any surface by name.
#include "ember/blit.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// Up to 3 arguments: the whole surface; fewer than 8: a rectangle 1:1; 8 or
// more: stretched (with 8, dh is 0 and nothing is drawn), as sspr reads them.
int l_blit(lua_State* L) {
    const std::string name = arg_str(L, 1);
    const int n = arg_count(L);
    if (n <= 3) gfx::blit(name, arg_int(L, 2), arg_int(L, 3));
    else if (n < 8)
        gfx::blit(name, arg_int(L, 2), arg_int(L, 3), arg_uint(L, 4), arg_uint(L, 5), arg_int(L, 6), arg_int(L, 7));
    else
        gfx::blit(name, arg_int(L, 2), arg_int(L, 3), arg_uint(L, 4), arg_uint(L, 5), arg_int(L, 6), arg_int(L, 7),
                  arg_int(L, 8), arg_int(L, 9));
    return 0;
}

const binding_t rows[] = {
    {"blit", l_blit, "name, x, y | name, sx, sy, w, h, x, y, [dw, dh]",
     "Draw surface name whole at (x, y), or its rectangle like sspr, without changing the spritesheet."},
};

} // namespace

EMBER_BINDING_GROUP(blit_extension_bindings, "sprites", rows, true);

} // namespace ember::lua
