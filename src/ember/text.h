// Bitmap fonts whose glyph bits live in memory chunks, and text drawing and
// measuring with the current font.
#pragma once
#include <string>

namespace ember::gfx {

// ---- fonts ----------------------------------------------------------------------
// Creation returns the font's name, or "" on failure. addr < 0 places the
// bitmap first-fit in the current chunk, else at that offset.
std::string newfnt(std::string data, std::string name, int addr = -1);  // from font text
std::string newfnt(std::string data, int addr = -1);                    // the same, named automatically
// An image font: glyphs are the ink bands of the PNG, separated by clear
// columns, showing the characters of chars in order.
std::string newfnt_png(std::string path, std::u16string chars, std::string name, int addr = -1);
std::string newfnt_png(std::string path, std::u16string chars, int addr = -1);
void font(std::string name);       // the font text is drawn with
void font();                       // back to the default font
std::string expfnt();              // the current font as font text
std::string fntinfo(int* count);   // the current font's name and glyph count
void delfnt(std::string name);     // frees a font and its bitmap
void freefonts();                  // frees every font

// ---- text -------------------------------------------------------------------------
// Byte strings are looked up in the current font's glyphs, wide strings in
// its wglyphs. x, y is the top-left of the line box in world coordinates.
void print(const std::string& s, int x, int y);  // in colour a
void print(const std::string& s, int x, int y, unsigned short c);
void print(const std::u16string& s, int x, int y);
void print(const std::u16string& s, int x, int y, unsigned short c);
// One character; returns its advance (0 with no current font).
int print(char ch, int x, int y);
int print(char ch, int x, int y, unsigned short c);
int print(char16_t ch, int x, int y);
int print(char16_t ch, int x, int y, unsigned short c);
int strwidth(const std::string& s);     // the pen advance of print, gaps included; 0 with no font
int strwidth(const std::u16string& s);

} // namespace ember::gfx
