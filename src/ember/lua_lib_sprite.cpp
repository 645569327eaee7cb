// Script bindings: sprites and rotated sprites.
#include "ember/lua_lib.h"
#include "ember/sprite.h"

namespace ember::lua {
namespace {

int l_spritesheet(lua_State* L) {
    gfx::spritesheet(arg_str(L, 1));
    return 0;
}

int l_sprgrid(lua_State* L) {
    // The empty call restores the 8 x 8 grid, so a script can undo its own setting without knowing
    // the default.
    if (arg_count(L) == 0) gfx::sprgrid(8, 8);
    else gfx::sprgrid(arg_uint(L, 1), arg_uint(L, 2));
    return 0;
}

int l_palt(lua_State* L) {
    // A missing second argument means false: palt(3) makes colour 3 opaque, palt(3, true) makes it
    // transparent.
    gfx::palt(arg_colour(L, 1), arg_count(L) >= 2 && arg_bool(L, 2));
    return 0;
}

int l_spr(lua_State* L) {
    int top = arg_count(L);
    // Up to three arguments use the short form, which leaves block size and mirroring to the
    // engine's defaults.
    if (top <= 3) {
        gfx::spr(arg_uint(L, 1), arg_int(L, 2), arg_int(L, 3));
        return 0;
    }
    // Both flips depend on the sixth argument being there: with four or five arguments neither is
    // read and both stay false.
    bool fx = top >= 6 && arg_bool(L, 6), fy = top >= 6 && arg_bool(L, 7);
    gfx::spr(arg_uint(L, 1), arg_int(L, 2), arg_int(L, 3), arg_uint(L, 4), arg_uint(L, 5), fx, fy);
    return 0;
}

int l_aspr(lua_State* L) {
    int top = arg_count(L);
    unsigned int n = arg_uint(L, 1);
    int x = arg_int(L, 2), y = arg_int(L, 3);
    float a = arg_float(L, 4);
    // The optional values come in pairs, and the first of a pair decides for both. aspr(1, 20, 30,
    // 0.25) turns a single sprite with w = h = 1 and sx = sy = 1.
    unsigned int w = top <= 4 ? 1 : arg_uint(L, 5), h = top <= 4 ? 1 : arg_uint(L, 6);
    float sx = top <= 6 ? 1.0f : arg_float(L, 7), sy = top <= 6 ? 1.0f : arg_float(L, 8);
    // The anchor is passed only when given. Otherwise the shorter call leaves the engine to use
    // the centre, which depends on the block's size.
    if (top >= 9) gfx::aspr(n, x, y, a, w, h, sx, sy, arg_float(L, 9), arg_float(L, 10));
    else gfx::aspr(n, x, y, a, w, h, sx, sy);
    return 0;
}

int l_sspr(lua_State* L) {
    // The stack positions follow the script's order, in which the source rectangle's size at 3 and
    // 4 comes before the target position at 5 and 6.
    int sx = arg_int(L, 1), sy = arg_int(L, 2), x = arg_int(L, 5), y = arg_int(L, 6);
    unsigned int w = arg_uint(L, 3), h = arg_uint(L, 4);
    // Fewer than seven arguments copy 1:1. The stretched size is read as signed, since a negative
    // dw or dh mirrors the picture, while w and h are unsigned.
    if (arg_count(L) < 7) gfx::sspr(sx, sy, w, h, x, y);
    else gfx::sspr(sx, sy, w, h, x, y, arg_int(L, 7), arg_int(L, 8));
    return 0;
}

int l_sset(lua_State* L) {
    gfx::sset(arg_uint(L, 1), arg_uint(L, 2), arg_colour(L, 3));
    return 0;
}

int l_sget(lua_State* L) { return push_int(L, gfx::sget(arg_uint(L, 1), arg_uint(L, 2))); }

const binding_t rows[] = {
    {"spritesheet", l_spritesheet, "name", "Select a surface as the spritesheet."},
    {"sprgrid", l_sprgrid, "gw = 8, gh = 8", "Set the sprite grid's cell size in pixels."},
    {"palt", l_palt, "c = 0, t = false", "Make a sheet colour transparent or opaque for sprites."},
    {"spr", l_spr, "n, x, y, w = 1, h = 1, flip_x = false, flip_y = false",
     "Draw sprite n, or a block of w x h sprites, optionally mirrored."},
    {"aspr", l_aspr, "n, x, y, a, w = 1, h = 1, sx = 1, sy = 1, ax = centre, ay = centre",
     "Draw a block of sprites turned by a (turns) and scaled around an anchor."},
    {"sspr", l_sspr, "sx, sy, w, h, x, y, dw, dh",
     "Copy a sheet rectangle 1:1, or stretched to dw x dh (negative sizes mirror)."},
    {"sset", l_sset, "x, y, c", "Write a sheet pixel."},
    {"sget", l_sget, "x, y", "Read a sheet pixel; 0 outside the sheet."},
};

} // namespace

EMBER_BINDING_GROUP(sprite_bindings, "sprites", rows, false);

} // namespace ember::lua
