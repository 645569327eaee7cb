// Script bindings: drawing primitives.
#include "ember/drawing.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// Draws shapes and single pixels by passing rounded integer coordinates to gfx. The shape calls
// and pset end in an optional colour pair: when the argument count reaches it, the overload taking
// colours runs, otherwise the one without, which leaves the colour to gfx. The fill pattern is
// handed to gfx too; nothing is kept here between calls.
int l_fillp(lua_State* L) {
    // No arguments reset to pattern 0, not transparent. Otherwise the low 16 bits count, one for
    // each pixel of the 4 x 4 cell, so fillp(65537) sets pattern 1.
    if (arg_count(L) == 0) gfx::fillp(0, false);
    else gfx::fillp((uint16_t)(arg_int(L, 1) & 0xFFFF), arg_bool(L, 2));
    return 0;
}

int l_cls(lua_State* L) {
    // Only the low 8 bits are used, so the pair 0x0801 clears to colour 1, and cls() clears to 0.
    gfx::cls(arg_colour(L, 1));
    return 0;
}

int l_rectfill(lua_State* L) {
    const int x0 = arg_int(L, 1), y0 = arg_int(L, 2), x1 = arg_int(L, 3), y1 = arg_int(L, 4);
    // An explicit nil counts: rectfill(0, 0, 9, 9, nil) passes five arguments and draws with
    // colour pair 0. In the pair 0x0801, colour a is 1 and colour b is 8.
    if (arg_count(L) >= 5) gfx::rectfill(x0, y0, x1, y1, arg_colours(L, 5));
    else gfx::rectfill(x0, y0, x1, y1);
    return 0;
}

int l_rect(lua_State* L) {
    const int x0 = arg_int(L, 1), y0 = arg_int(L, 2), x1 = arg_int(L, 3), y1 = arg_int(L, 4);
    if (arg_count(L) >= 5) gfx::rect(x0, y0, x1, y1, arg_colours(L, 5));
    else gfx::rect(x0, y0, x1, y1);
    return 0;
}

int l_circfill(lua_State* L) {
    const int x = arg_int(L, 1), y = arg_int(L, 2);
    // The radius stays a double, unlike the centre, because rounding would lose the half steps
    // that give even diameters: 2.5 would become 2.
    const double r = arg_num(L, 3);
    if (arg_count(L) >= 4) gfx::circfill(x, y, r, arg_colours(L, 4));
    else gfx::circfill(x, y, r);
    return 0;
}

int l_circ(lua_State* L) {
    const int x = arg_int(L, 1), y = arg_int(L, 2);
    const double r = arg_num(L, 3);
    if (arg_count(L) >= 4) gfx::circ(x, y, r, arg_colours(L, 4));
    else gfx::circ(x, y, r);
    return 0;
}

int l_trifill(lua_State* L) {
    const int x0 = arg_int(L, 1), y0 = arg_int(L, 2), x1 = arg_int(L, 3), y1 = arg_int(L, 4);
    const int x2 = arg_int(L, 5), y2 = arg_int(L, 6);
    if (arg_count(L) >= 7) gfx::trifill(x0, y0, x1, y1, x2, y2, arg_colours(L, 7));
    else gfx::trifill(x0, y0, x1, y1, x2, y2);
    return 0;
}

int l_tri(lua_State* L) {
    const int x0 = arg_int(L, 1), y0 = arg_int(L, 2), x1 = arg_int(L, 3), y1 = arg_int(L, 4);
    const int x2 = arg_int(L, 5), y2 = arg_int(L, 6);
    if (arg_count(L) >= 7) gfx::tri(x0, y0, x1, y1, x2, y2, arg_colours(L, 7));
    else gfx::tri(x0, y0, x1, y1, x2, y2);
    return 0;
}

int l_line(lua_State* L) {
    const int x0 = arg_int(L, 1), y0 = arg_int(L, 2), x1 = arg_int(L, 3), y1 = arg_int(L, 4);
    if (arg_count(L) >= 5) gfx::line(x0, y0, x1, y1, arg_colours(L, 5));
    else gfx::line(x0, y0, x1, y1);
    return 0;
}

int l_pset(lua_State* L) {
    const int x = arg_int(L, 1), y = arg_int(L, 2);
    if (arg_count(L) >= 3) gfx::pset(x, y, arg_colours(L, 3));
    else gfx::pset(x, y);
    return 0;
}

// Coordinates round halves to even, so pget(2.5, 3.5) reads pixel (2, 4).
int l_pget(lua_State* L) { return push_int(L, gfx::pget(arg_int(L, 1), arg_int(L, 2))); }

const binding_t rows[] = {
    {"fillp", l_fillp, "[pattern = 0, transparent = false]",
     "Set the 4 x 4 fill pattern; marked pixels take colour b, or are skipped when transparent."},
    {"cls", l_cls, "c = 0", "Fill the whole target with c (no camera, clip, pattern or swap)."},
    {"rectfill", l_rectfill, "x0, y0, x1, y1 [, c]", "Filled rectangle, corners included."},
    {"rect", l_rect, "x0, y0, x1, y1 [, c]", "Rectangle outline, corners included."},
    {"circfill", l_circfill, "x, y, r [, c]", "Filled circle; r = 0.5 steps give even diameters."},
    {"circ", l_circ, "x, y, r [, c]", "Circle outline; r = 0.5 steps give even diameters."},
    {"trifill", l_trifill, "x0, y0, x1, y1, x2, y2 [, c]", "Filled triangle."},
    {"tri", l_tri, "x0, y0, x1, y1, x2, y2 [, c]", "Triangle outline."},
    {"line", l_line, "x0, y0, x1, y1 [, c]", "Line segment, both ends included."},
    {"pset", l_pset, "x, y [, c]", "Set one pixel."},
    {"pget", l_pget, "x, y", "A target pixel as stored; 0 outside the clip rectangle."},
};

} // namespace

EMBER_BINDING_GROUP(drawing_bindings, "drawing", rows, false);

} // namespace ember::lua
