// Palettes and colours, surfaces (palette-indexed images living in memory
// chunks), the global draw state every drawing operation reads, and the
// start-up and shutdown of the graphics system.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember {
// The window every game starts with.
inline constexpr const char* main_window = "__ember__";
} // namespace ember

namespace ember::gfx {

// ---- palettes and colours --------------------------------------------------------
// Every palette setter returns the new palette length, or 0 (palette unchanged).
uint16_t palette(std::vector<uint32_t> colours);         // 0xRRGGBB colours, at most 256 used
uint16_t palette(const uint32_t* colours, uint16_t count);  // the same from an array
uint16_t palette(std::string name);                     // "{file}.png" or a preset name
uint16_t palette();                                     // the current length
uint32_t pltget(uint8_t i);                             // colour i as 0xRRGGBB
void presented_palette(uint32_t shown[256]);            // the colour each byte shows as on screen
void pal(uint8_t c0, uint8_t c1, bool flip = false);     // swap c0 for c1 (flip: presentation table)
void pal(std::unordered_map<uint8_t, uint8_t> swaps, bool flip = false);  // several swaps at once
void pal();                                             // identity swaps, only colour 0 transparent
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b);          // 0xFFRRGGBB
uint32_t hsv(uint8_t h, uint8_t s, uint8_t v);          // 0xFFRRGGBB from hue, saturation, value
void color(uint16_t c);                                 // low byte: colour a, high byte: colour b
void color(uint8_t a, uint8_t b);                       // both drawing colours

// ---- surfaces --------------------------------------------------------------------
// Creation returns the new surface's name, or "" on failure. addr < 0 places
// the pixels first-fit in the current chunk, else at that offset.
std::string newsrf(unsigned int w, unsigned int h, std::string name, int addr);  // blank, named
std::string newsrf(unsigned int w, unsigned int h, int addr);                    // blank, named automatically
std::string newsrf(std::string data, std::string name, int addr);  // from a data string or PNG file
std::string newsrf(std::string data, int addr);                    // the same, named automatically
void delsrf(std::string name);                                     // refused for protected surfaces

// ---- draw state ------------------------------------------------------------------
// Global, not per surface or window.
void target();                    // draw into the current window's screen
void target(std::string name);    // draw into a surface
void camera(int x, int y);        // subtracted from every drawing coordinate
void camera();                    // camera at 0, 0
void tcamera(int dx, int dy);     // moves the camera
void clip(int x, int y, int w, int h);  // drawing limited to this rectangle of the target
void clip();                            // the whole target
std::string srfinfo(std::string* chunk, unsigned int* addr, unsigned int* size);  // the target's name and place
void srfsize(unsigned int* w, unsigned int* h);  // the target's size
std::string expsrf();                            // the target as a data string
void srfshot(unsigned int scale, std::string file);  // the target written as "{file}.png"
void cls();                                      // clears the whole target to colour 0
void cls(unsigned char c);                       // clears the whole target: no camera, clip, pattern or swap

// ---- system ----------------------------------------------------------------------
void init_gfx(unsigned int w, unsigned int h, unsigned int scale);  // the main window, fonts, sheet, palette
void shutdown_gfx();                                                 // frees windows, surfaces and fonts

} // namespace ember::gfx
