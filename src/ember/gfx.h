// Palettes and colours, surfaces (palette-indexed images living in memory
// chunks), the global draw state every drawing operation reads, and the
// start-up and shutdown of the graphics system.
#pragma once
#include "ember/memory.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::gfx {

// An 8-bit palette-indexed image. Pixel (x, y) is the byte at offset
// x + y * w of the request reached through ptr; always go through the handle.
struct surface_t {
    std::string name;      // also the name of its memory request
    uint32_t w;
    uint32_t h;
    memory::handle_t ptr;  // *ptr is the address of pixel (0, 0)
    std::string chunk;     // chunk holding the pixels
    int32_t addr;          // offset of the pixels in that chunk
    bool protect;          // refused by delsrf while set
};

// ---- draw state ------------------------------------------------------------------
// Global, not per surface or window. After init_gfx __target is never null: a
// window without a usable screen targets an empty 0 x 0 surface, so drawing
// clipped to the clip rectangle writes nothing.
extern surface_t* __target;  // where all drawing goes
extern surface_t* __screen;  // screen surface of the current window
extern int32_t __cam_x, __cam_y;  // subtracted from every drawing coordinate
// Inclusive clip rectangle in target pixels (after the camera). Always inside
// the current target: targeting a smaller surface narrows it, and the clip set
// by the script comes back when a large enough target is selected again.
extern int32_t __clip_xa, __clip_ya, __clip_xb, __clip_yb;
extern uint8_t __color_a, __color_b;  // drawing colours
extern uint16_t __ptrn;               // 4 x 4 fill pattern, set by fillp
extern bool __ptrn_opaq;              // pattern-1 pixels take __color_b when set
extern uint8_t __pltswp_dw[256];      // draw swap: applied to every index written
extern uint8_t __pltswp_fp[256];      // presentation swap: applied when shown or shot
extern bool __trnspncy[256];          // sheet colours that sprite drawing skips
extern uint32_t __plt[256];           // 0xFFRRGGBB, repeated cyclically past __pltlen
extern uint16_t __pltlen;             // number of palette colours, 1 ... 256
extern bool __init;                   // graphics system started

extern std::unordered_map<std::string, std::vector<uint32_t>> __pltpresets;
extern std::unordered_map<std::string, surface_t*> __surfaces;  // registered surfaces
// The selected spritesheet (chosen by the sprite module's spritesheet()).
// Defined here so that deleting a surface can clear it.
extern surface_t* __spritesheet;

// ---- palettes and colours --------------------------------------------------------
// Every palette setter returns the new __pltlen, or 0 (palette unchanged).
uint16_t palette(std::vector<uint32_t> colours);
uint16_t palette(const uint32_t* colours, uint16_t count);
uint16_t palette(std::string name);  // "{file}.png" or a preset name
uint16_t palette();
uint16_t _pngpalette(std::string file);
void pal(uint8_t c0, uint8_t c1, bool flip = false);  // flip: presentation table
void pal(std::unordered_map<uint8_t, uint8_t> swaps, bool flip = false);
void pal();  // identity swaps, only colour 0 transparent
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b);
uint32_t hsv(uint8_t h, uint8_t s, uint8_t v);
void color(uint16_t c);  // low byte: colour a, high byte: colour b
void color(uint8_t a, uint8_t b);

// ---- surfaces --------------------------------------------------------------------
// Creation returns the new surface's name, or "" on failure. addr < 0 places
// the pixels first-fit in the current chunk, else at that offset.
std::string newsrf(unsigned int w, unsigned int h, std::string name, int addr);
std::string newsrf(unsigned int w, unsigned int h, int addr);
std::string newsrf(std::string data, std::string name, int addr);  // data string or PNG file
std::string newsrf(std::string data, int addr);
std::string _newsrfname();

// Automatic names of a registry: the smallest decimal number n >= 1 that the
// registry does not hold, in amortised logarithmic time. Every number below
// `next` is held, except those in `freed`; the registry reports each name it
// lets go with released(), and reset() when it is emptied at once.
struct _autoname_t {
    uint64_t next = 1;
    std::set<uint64_t> freed;
    std::string take(bool (*held)(const std::string& name));
    void released(const std::string& name);
    void reset();
};
// A record and its request in the current chunk, not registered (window
// screens); null on failure.
surface_t* _newsrf_t(unsigned int w, unsigned int h, std::string name, int* addr);
bool _newsrf(unsigned int w, unsigned int h, std::string name, int* addr);
bool _newsrf(std::string& data, std::string name, int* addr);
bool _pngsrf(std::string file, std::string name, int* addr);

void delsrf(std::string name);
void _delsrf_t(surface_t* srf);  // releases the request and frees the record
void _protect_srf(std::string name, bool on);

void target();  // the current window's screen
void target(std::string name);
void camera(int x, int y);
void camera();
void tcamera(int dx, int dy);
void clip(int x, int y, int w, int h);
void clip();
std::string srfinfo(std::string* chunk, unsigned int* addr, unsigned int* size);
void srfsize(unsigned int* w, unsigned int* h);
std::string expsrf();
void srfshot(unsigned int scale, std::string file);  // writes "{file}.png"

// Clears the whole target: no camera, clip, pattern or swap.
void cls();
void cls(unsigned char c);

void init_gfx(unsigned int w, unsigned int h, unsigned int scale);
void shutdown_gfx();

// The empty 0 x 0 surface that stands in for a missing screen.
surface_t* _no_surface();

// The main window's screen as presented (palette and presentation swap
// applied), scale 1, written as a PNG file at path. False on failure.
bool _screenshot(std::string path);

} // namespace ember::gfx
