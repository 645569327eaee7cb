// Script bindings: fonts and text.
#include "ember/gfx.h"
#include "ember/lua_lib.h"
#include "ember/text.h"

namespace ember::lua {
namespace {

// Gives Lua scripts the font and text functions of gfx. Each binding reads its arguments by
// position, picks a default or an overload from how many there are and, in newfnt, from their
// types, then returns the number of results it pushed. The current font lives behind gfx, so font
// decides what later expfnt, fntinfo, strwidth and print calls work with.
bool _ends_with_png(const std::string& s) { return s.size() > 4 && s.compare(s.size() - 4, 4, ".png") == 0; }

// Each byte of the character list is the code of the same value.
std::u16string _widen(const std::string& s) {
    std::u16string w(s.size(), u'\0');
    // Going through uint8_t stops a signed char from sign-extending: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (size_t i = 0; i < s.size(); i++) w[i] = (char16_t)(uint8_t)s[i];
    return w;
}

int l_newfnt(lua_State* L) {
    std::string source = arg_str(L, 1);
    int n = arg_count(L);
    // The suffix test is case-sensitive and wants something before the dot, so ".png" alone or
    // "A.PNG" is taken as font text.
    if (_ends_with_png(source)) {
        std::u16string chars = _widen(arg_str(L, 2));
        // A string in third place is the name and moves addr to fourth; a number there is addr
        // itself, so ("a.png", "AB", 5) passes 5 and no name.
        if (lua_type(L, 3) == LUA_TSTRING)
            return push_str(L, gfx::newfnt_png(source, chars, arg_str(L, 3), n > 3 ? arg_int(L, 4) : -1));
        return push_str(L, gfx::newfnt_png(source, chars, n > 2 ? arg_int(L, 3) : -1));
    }
    if (lua_type(L, 2) == LUA_TSTRING)
        return push_str(L, gfx::newfnt(source, arg_str(L, 2), n > 2 ? arg_int(L, 3) : -1));
    return push_str(L, gfx::newfnt(source, n > 1 ? arg_int(L, 2) : -1));
}

int l_delfnt(lua_State* L) {
    gfx::delfnt(arg_str(L, 1));
    return 0;
}

// An explicit nil is an argument: font(nil) looks up the empty name.
int l_font(lua_State* L) {
    if (arg_count(L) == 0) gfx::font();
    else gfx::font(arg_str(L, 1));
    return 0;
}

int l_expfnt(lua_State* L) { return push_str(L, gfx::expfnt()); }

int l_fntinfo(lua_State* L) {
    int count = 0;
    std::string name = gfx::fntinfo(&count);
    push_str(L, name);
    push_int(L, count);
    return 2;
}

int l_strwidth(lua_State* L) { return push_int(L, gfx::strwidth(arg_str(L, 1))); }

// The value as text: strings up to their first zero byte, numbers as
// tostring writes them, booleans by name, anything else as "[type]".
std::string _value_text(lua_State* L) {
    switch (lua_type(L, 1)) {
    // lua_typename would call a missing argument "no value"; this makes print() match print(nil).
    case LUA_TNONE:
        return "[nil]";
    case LUA_TSTRING:
    case LUA_TNUMBER:
        return arg_str(L, 1);
    case LUA_TBOOLEAN:
        return lua_toboolean(L, 1) ? "true" : "false";
    default:
        return std::string("[") + lua_typename(L, lua_type(L, 1)) + "]";
    }
}

int l_print(lua_State* L) {
    std::string text = _value_text(L);
    int x = arg_int(L, 2), y = arg_int(L, 3);
    // The count decides, so an explicit nil in fourth place still goes through arg_colours.
    if (arg_count(L) < 4) gfx::print(text, x, y);
    else gfx::print(text, x, y, arg_colours(L, 4));
    return 0;
}

const binding_t rows[] = {
    {"newfnt", l_newfnt, "text, [name], [addr = -1] | file.png, chars, [name], [addr = -1]",
     "Create a font from font text or from a PNG image of the characters chars; returns its name or \"\"."},
    {"delfnt", l_delfnt, "name", "Delete a font."},
    {"font", l_font, "[name]", "Make a font current; without an argument, the default font."},
    {"expfnt", l_expfnt, "", "The current font as font text."},
    {"fntinfo", l_fntinfo, "", "Name and glyph count of the current font."},
    {"strwidth", l_strwidth, "text", "Width of text in the current font, 1-pixel gaps included."},
    {"print", l_print, "value, x, y, [c]", "Draw a value as text at x, y with the current font; c sets the colours."},
};

} // namespace

EMBER_BINDING_GROUP(text_bindings, "fonts and text", rows, false);

} // namespace ember::lua
