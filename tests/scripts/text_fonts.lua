-- frames: 2
-- fixture: text_png
-- log: The 190 glyphs font 'default' was created.
-- log: The 100 glyphs font 'smol' was created.
-- log: Cannot use inexistant font ''.
-- log: The 1 glyphs font '1' was created.
-- log: data format is wrong.
-- log: Could not create font 'default': name is already taken.
-- log: The 2 glyphs font '4' was loaded from glyphs.png
-- log: Can't load missing.png: 
-- log: Could not delete inexistant font 'nope'.
-- log: Deleted font 'default'.
-- log: Attempt to draw text but no font is set.
-- log: No font is set.
-- log: text fonts done
-- nolog: ABORT
-- A game creates, selects, exports and deletes fonts through every form of
-- the font globals.
local name, count = fntinfo()
assert(name == "default" and count == 190, "default is current at start")
font("smol")
name, count = fntinfo()
assert(name == "smol" and count == 100, "font(name)")
font()
assert(fntinfo() == "default", "font() returns to the default")
font(nil)  -- one argument: the empty name
assert(fntinfo() == "default", "an unknown name keeps the current font")

-- font text: automatic names, a name, an address, both
assert(newfnt("3|41=0303000|FFFF") == "1", "first automatic name")
assert(newfnt("3|41=0303000|FFFF") == "2", "second automatic name")
assert(newfnt("3|41=0303000|a5c3", "named") == "named", "named")
assert(newfnt("3|41=0303000|a5c3", "at", 40000) == "at", "named at an address")
assert(peek(40000) == 0xA5 and peek(40001) == 0xC3, "bitmap bytes at the address")
assert(newfnt("3|41=0303000|1234", 40010) == "3", "automatic name at an address")
assert(peek(40010) == 0x12 and peek(40011) == 0x34, "bitmap bytes at the second address")
assert(newfnt("abc") == "", "no '|'")
assert(newfnt(".png") == "", "four characters are no image path")
assert(newfnt("3|41=0303000|FFFF", "default") == "", "name in use")

-- image fonts: automatic name, name, name and address, address
assert(newfnt("glyphs.png", "AB") == "4", "image font, automatic name")
assert(newfnt("glyphs.png", "AB", "img") == "img", "image font, named")
assert(newfnt("glyphs.png", "AB", "img2", 40100) == "img2", "image font at an address")
assert(peek(40100) == 0xEA and peek(40101) == 0x0B and peek(40102) == 0xBF, "image glyph bits")
assert(newfnt("glyphs.png", "AB", 40200) == "5", "image font, automatic name at an address")
assert(peek(40202) == 0xBF, "second glyph's bits")
assert(newfnt("missing.png", "A") == "", "unreadable image")
font("img")
assert(strwidth("AB") == 7 and strwidth("ABC") == 11, "image glyph widths, default advance of the first")

-- export and re-import
font("named")
local text = expfnt()
assert(text == "3|41=0303000|A5C3", "expfnt: " .. text)
assert(newfnt(text, "copy") == "copy", "re-import")
font("copy")
assert(expfnt() == text, "the copy exports the same text")

delfnt("nope")
delfnt("copy")
assert(fntinfo() == "default", "deleting the current font returns to the default")

-- without the default font nothing is current until a font is chosen
delfnt("default")
print("x", 0, 0)
name, count = fntinfo()
assert(name == "" and count == 0, "no font")
font()
assert(expfnt() == "", "still no font")
font("smol")
assert(fntinfo() == "smol", "a font by name")
log("text fonts done")
