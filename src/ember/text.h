// Bitmap fonts whose glyph bits live in memory chunks, and text drawing and
// measuring with the current font.
#pragma once
#include "ember/memory.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace ember::gfx {

// One glyph. Its bitmap is w * h bits, row by row from the top, each row left
// to right, packed from the least significant bit of each byte upward with no
// row padding; it starts on a byte and takes (w * h + 7) / 8 bytes.
struct glyph_t {
    uint8_t w;        // width, also the advance before the 1-pixel gap
    uint8_t h;        // height
    uint8_t yoff;     // rows between the text position and the glyph's top row
    uint32_t offset;  // byte offset of the bits from the start of the font's bitmap
};

struct font_t {
    std::string name;
    uint8_t default_adv = 0;         // advance of a character without a glyph
    uint8_t max_w = 0;               // largest glyph width
    uint8_t line_h = 0;              // largest yoff + h, in 8 bits
    std::string chunk;               // chunk holding the bitmap
    int32_t addr = 0;                // offset of the bitmap in that chunk
    uint32_t size = 0;               // bitmap bytes; every glyph's bits lie inside them
    memory::handle_t ptr = nullptr;  // *ptr is the bitmap's first byte
    std::unordered_map<uint16_t, glyph_t> wglyphs;  // every glyph
    std::unordered_map<uint8_t, glyph_t> glyphs;    // the glyphs of codes 0-255
    const glyph_t* lut[256] = {};  // the entries of glyphs by byte, null where none; for drawing
};

// ---- fonts ----------------------------------------------------------------------
// The bitmap of font N is the memory request "{N}_font".
extern std::unordered_map<std::string, font_t*> __fonts;
extern font_t* __font;          // current font, used by all text drawing; may be null
extern font_t* __default_font;  // the font font() returns to; may be null

// The built-in fonts' font texts, created by init_gfx.
extern const char* const __fnt_default;
extern const char* const __fnt_smol;

// Creation returns the font's name, or "" on failure. addr < 0 places the
// bitmap first-fit in the current chunk, else at that offset.
std::string newfnt(std::string data, std::string name, int addr = -1);
std::string newfnt(std::string data, int addr = -1);
// An image font: glyphs are the ink bands of the PNG, separated by clear
// columns, showing the characters of chars in order.
std::string newfnt_png(std::string path, std::u16string chars, std::string name, int addr = -1);
std::string newfnt_png(std::string path, std::u16string chars, int addr = -1);
std::string _newfntname();
void font(std::string name);
void font();
std::string expfnt();  // the current font as font text
std::string fntinfo(int* count);
void delfnt(std::string name);
void freefonts();

// ---- text -------------------------------------------------------------------------
// Byte strings are looked up in the current font's glyphs, wide strings in
// its wglyphs. x, y is the top-left of the line box in world coordinates.
void print(const std::string& s, int x, int y);
void print(const std::string& s, int x, int y, unsigned short c);
void print(const std::u16string& s, int x, int y);
void print(const std::u16string& s, int x, int y, unsigned short c);
// One character; returns its advance (0 with no current font).
int print(char ch, int x, int y);
int print(char ch, int x, int y, unsigned short c);
int print(char16_t ch, int x, int y);
int print(char16_t ch, int x, int y, unsigned short c);
// The pen advance of print, gaps included; 0 with no current font.
int strwidth(const std::string& s);
int strwidth(const std::u16string& s);
// Draws a glyph of the current font with its line box at target pixel (x, y).
void _draw_glyph(glyph_t g, int x, int y);

} // namespace ember::gfx
