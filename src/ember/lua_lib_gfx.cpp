// Script bindings: palettes and colours, surfaces and draw state.
#include "ember/gfx.h"
#include "ember/lua_lib.h"

namespace ember::lua {
namespace {

// The forms are told apart by argument count alone: an empty call resets the offset, and one
// argument or more takes the two-number form. The returned 0 tells Lua that the function leaves no
// results.
int l_camera(lua_State* L) {
    if (arg_count(L) == 0) gfx::camera();
    else gfx::camera(arg_int(L, 1), arg_int(L, 2));
    return 0;
}

int l_tcamera(lua_State* L) {
    gfx::tcamera(arg_int(L, 1), arg_int(L, 2));
    return 0;
}

int l_clip(lua_State* L) {
    if (arg_count(L) == 0) gfx::clip();
    else gfx::clip(arg_int(L, 1), arg_int(L, 2), arg_int(L, 3), arg_int(L, 4));
    return 0;
}

// One argument is a packed pair, read by arg_colours, while two or more are read one by one with
// arg_colour and a third is ignored. By the packing in the help text, color(0x0302) sets the same
// pair as color(2, 3).
int l_color(lua_State* L) {
    switch (arg_count(L)) {
    // The cast hands over a packed pair of zeros; a bare 0 would be an int and leave the choice of
    // overload to conversion.
    case 0: gfx::color((uint16_t)0); break;
    case 1: gfx::color(arg_colours(L, 1)); break;
    default: gfx::color(arg_colour(L, 1), arg_colour(L, 2)); break;
    }
    return 0;
}

// Three forms: no argument resets, a table gives many swaps with the flip flag in second place,
// and otherwise two colours are followed by an optional flip flag.
int l_pal(lua_State* L) {
    const int n = arg_count(L);
    if (n == 0) {
        gfx::pal();
    } else if (lua_istable(L, 1)) {
        std::unordered_map<uint8_t, uint8_t> swaps;
        // lua_next takes the previous key from the stack and starts from nil. Each pass pops only
        // the value, because the key must stay for the next step.
        lua_pushnil(L);
        while (lua_next(L, 1)) {  // key at -2, value at -1
            // lua_tonumber leaves the key as it is, whereas lua_tolstring would turn a number key
            // into a string and upset lua_next. The byte casts wrap, so keys 1 and 257 share slot
            // 1 and the one visited last wins; Lua does not define that order.
            swaps[(uint8_t)_round_to_int(lua_tonumber(L, -2))] = (uint8_t)_round_to_int(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        gfx::pal(swaps, arg_bool(L, 2));
    } else {
        gfx::pal(arg_colour(L, 1), arg_colour(L, 2), n >= 3 && arg_bool(L, 3));
    }
    return 0;
}

int l_palette(lua_State* L) {
    if (arg_count(L) == 0) return push_int(L, gfx::palette());
    // The strict type test matters: lua_isstring would accept plain numbers too. An argument that
    // is neither string nor table leaves the palette alone and returns 0.
    if (lua_type(L, 1) == LUA_TSTRING) return push_int(L, gfx::palette(arg_str(L, 1)));
    if (lua_istable(L, 1)) {
        // Only the first 256 entries can reach the palette.
        size_t n = lua_objlen(L, 1);
        // This limit also keeps the loop inside the fixed array below: a list of 300 colours is
        // read from entry 1 to entry 256.
        if (n > 256) n = 256;
        uint32_t colours[256];
        for (size_t i = 0; i < n; i++) {
            // Lua lists start at 1 and the array at 0, so i = 0 reads entry 1. Each value is
            // popped again to keep the stack level however long the list is.
            lua_rawgeti(L, 1, (int)i + 1);
            colours[i] = (uint32_t)_round_to_int(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        return push_int(L, gfx::palette(colours, (uint16_t)n));
    }
    return push_int(L, 0);
}

// Entries past 255 do not exist: nil, so a loop over them ends.
int l_pltget(lua_State* L) {
    // The range is tested on the full signed number, before the byte cast. Casting first would
    // turn 256 into 0 and -1 into 255, and a loop waiting for nil would not end.
    const int32_t i = arg_int(L, 1);
    if (i < 0 || i > 255) {
        lua_pushnil(L);
        return 1;
    }
    return push_int(L, (int32_t)gfx::pltget((uint8_t)i));
}

int l_rgb(lua_State* L) {
    // The byte casts wrap instead of clamping: 256 becomes 0 and -1 becomes 255. Scripts that
    // compute channels have to limit them themselves.
    return push_int(L, (int32_t)gfx::rgb((uint8_t)arg_int(L, 1), (uint8_t)arg_int(L, 2), (uint8_t)arg_int(L, 3)));
}

int l_hsv(lua_State* L) {
    return push_int(L, (int32_t)gfx::hsv((uint8_t)arg_int(L, 1), (uint8_t)arg_int(L, 2), (uint8_t)arg_int(L, 3)));
}

// Data forms when the first argument is a string, blank forms otherwise; a
// string in the name position selects the named form.
int l_newsrf(lua_State* L) {
    const int n = arg_count(L);
    if (lua_type(L, 1) == LUA_TSTRING) {
        const std::string data = arg_str(L, 1);
        // In every form -1 is passed as the address when the script gives none.
        if (n <= 1) return push_str(L, gfx::newsrf(data, -1));
        // A lone second argument is a name only if it really is a string: newsrf(data, "12") names
        // the surface, newsrf(data, 12) gives an address.
        if (n == 2)
            return push_str(L, lua_type(L, 2) == LUA_TSTRING ? gfx::newsrf(data, arg_str(L, 2), -1)
                                                             : gfx::newsrf(data, arg_int(L, 2)));
        return push_str(L, gfx::newsrf(data, arg_str(L, 2), arg_int(L, 3)));
    }
    const unsigned int w = arg_uint(L, 1), h = arg_uint(L, 2);
    if (n <= 2) return push_str(L, gfx::newsrf(w, h, -1));
    // The same rule as for the data forms, one position later because width and height come first.
    if (n == 3)
        return push_str(L, lua_type(L, 3) == LUA_TSTRING ? gfx::newsrf(w, h, arg_str(L, 3), -1)
                                                         : gfx::newsrf(w, h, arg_int(L, 3)));
    return push_str(L, gfx::newsrf(w, h, arg_str(L, 3), arg_int(L, 4)));
}

int l_delsrf(lua_State* L) {
    gfx::delsrf(arg_str(L, 1));
    return 0;
}

int l_expsrf(lua_State* L) {
    // Every pixel takes at least one character: a surface with more pixels
    // than the longest script string is refused before its text is built.
    unsigned int w = 0, h = 0;
    gfx::srfsize(&w, &h);
    // Widening w before the multiplication keeps the product in 64 bits. In 32 bits a size of
    // 65536 x 65536 would wrap to 0 and pass the test.
    if (!_result_fits(L, (uint64_t)w * h)) return push_str(L, "");
    return push_str(L, gfx::expsrf());
}

int l_target(lua_State* L) {
    if (arg_count(L) == 0) gfx::target();
    else gfx::target(arg_str(L, 1));
    return 0;
}

int l_srfinfo(lua_State* L) {
    std::string chunk;
    unsigned int addr = 0, size = 0;
    // The call fills chunk, addr and size while the name is being fetched, so the pushes that read
    // them must come after it. The push order is the order in which the script receives the four
    // results.
    push_str(L, gfx::srfinfo(&chunk, &addr, &size));
    push_str(L, chunk);
    push_num(L, addr);
    push_num(L, size);
    return 4;
}

int l_srfsize(lua_State* L) {
    // Both start at 0, so the pushes read defined values even if the call leaves them untouched.
    unsigned int w = 0, h = 0;
    gfx::srfsize(&w, &h);
    push_num(L, w);
    push_num(L, h);
    return 2;
}

int l_srfshot(lua_State* L) {
    gfx::srfshot(arg_uint(L, 1), arg_str(L, 2));
    return 0;
}

// Grouped by area for the reference; registered in this order.
const binding_t draw_state_rows[] = {
    {"camera", l_camera, "[x, y]", "Set the camera offset subtracted from drawing coordinates; none: 0, 0."},
    {"tcamera", l_tcamera, "dx, dy", "Move the camera by dx, dy."},
    {"clip", l_clip, "[x, y, w, h]", "Set the clip rectangle in target pixels; none: the whole target."},
};

const binding_t palette_rows[] = {
    {"color", l_color, "[c | a, b]", "Set the drawing colours: a and b, or c's low and high byte; none: 0, 0."},
    {"pal", l_pal, "[c0, c1, flip = false | table, flip = false]",
     "Swap colour c0 for c1 when drawing (flip: when presenting); none: reset swaps and transparency."},
    {"palette", l_palette, "[name | file.png | colours]",
     "Set the palette from a preset, a PNG image or a list of 0xRRGGBB; returns the number of colours."},
    {"rgb", l_rgb, "r, g, b", "Colour value from red, green and blue 0..255."},
    {"hsv", l_hsv, "h, s, v", "Colour value from hue, saturation and value 0..255."},
};

// Kept apart from palette_rows because the flag in EMBER_BINDING_GROUP covers a whole table: this
// one is registered with true, palette_rows with false, both under the same title.
const binding_t palette_extension_rows[] = {
    {"pltget", l_pltget, "i",
     "The colour value 0xRRGGBB of palette entry i (0..255); palette() gives the number of colours."},
};

const binding_t surface_rows[] = {
    {"newsrf", l_newsrf, "w, h [, name] [, addr] | data [, name] [, addr]",
     "Create a surface, blank or from a data string or PNG file; returns its name or \"\"."},
    {"delsrf", l_delsrf, "name", "Delete a surface."},
    {"expsrf", l_expsrf, "", "The target surface as a data string."},
    {"target", l_target, "[name]", "Draw into the named surface; none: the screen."},
    {"srfinfo", l_srfinfo, "", "The target's name, chunk, address and size in bytes."},
    {"srfsize", l_srfsize, "", "The target's width and height."},
    {"srfshot", l_srfshot, "scale, file", "Save the target, enlarged by scale, as \"{file}.png\"."},
};

} // namespace

EMBER_BINDING_GROUP(draw_state_bindings, "surfaces and draw state", draw_state_rows, false);
EMBER_BINDING_GROUP(palette_bindings, "palette and colour", palette_rows, false);
EMBER_BINDING_GROUP(palette_extension_bindings, "palette and colour", palette_extension_rows, true);
EMBER_BINDING_GROUP(surface_bindings, "surfaces and draw state", surface_rows, false);

} // namespace ember::lua
