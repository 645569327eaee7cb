// Inside the graphics family (gfx, drawing, sprites, text, windows): the
// records, the module state and the building blocks that its files, the host,
// tests and tools share. Games and bindings need only the public headers.
#pragma once
#include "ember/drawing.h"
#include "ember/gfx.h"
#include "ember/memory.h"
#include "ember/sprite.h"
#include "ember/text.h"
#include "ember/window.h"

#include <SDL.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::gfx {

// ---- surfaces ----------------------------------------------------------------------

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

extern std::unordered_map<std::string, surface_t*> __surfaces;  // registered surfaces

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

std::string _newsrfname();
// A record and its request in the current chunk, not registered (window
// screens); null on failure.
surface_t* _newsrf_t(unsigned int w, unsigned int h, std::string name, int* addr);
void _delsrf_t(surface_t* srf);  // releases the request and frees the record
void _protect_srf(std::string name, bool on);
// The empty 0 x 0 surface that stands in for a missing screen.
surface_t* _no_surface();
// The main window's screen as presented (palette and presentation swap
// applied), each pixel a scale x scale block, written as a PNG file at path.
// False on failure.
bool _screenshot(std::string path, unsigned scale = 1);
// Writes w x h pixels (rows of w bytes) as an 8-bit palette PNG at path, each
// pixel a scale x scale block of colour colours[index[byte]] (0xRRGGBB); the
// file is replaced only once whole. The image must have at least one pixel and
// fit in memory. Returns the reason of a failure, else "".
std::string _write_png8(const uint8_t* pixels, uint32_t w, uint32_t h, unsigned scale, const uint8_t index[256],
                        const uint32_t* colours, unsigned ncolours, const std::string& path);

// ---- draw state --------------------------------------------------------------------
// After init_gfx __target is never null: a window without a usable screen
// targets an empty 0 x 0 surface, so drawing clipped to the clip rectangle
// writes nothing.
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
// The selected spritesheet (chosen by the sprite module's spritesheet()).
// Defined here so that deleting a surface can clear it.
extern surface_t* __spritesheet;

// ---- raster state ------------------------------------------------------------------
// The draw state as one drawing call sees it, captured by _prepare() at the
// start of every call that writes pixels (chunks may move between calls, so
// nothing is kept from one call to the next). Coordinates are target pixels
// after the camera, 64-bit so that a 32-bit coordinate minus the camera never
// overflows. Hot loops copy the fields they use into locals: their byte
// stores could otherwise alias this record.
struct raster_t {
    uint8_t* px;                // pixel (0, 0) of the target
    int64_t pitch;              // bytes from one row to the next
    int64_t w, h;               // the target's size
    int64_t xa, ya, xb, yb;     // inclusive clip rectangle, cut to the target
    int64_t cam_x, cam_y;       // the camera
    uint8_t ink_a, ink_b;       // the drawing colours through the draw swap
    uint16_t pat;               // fill pattern
    bool opaq;                  // marked pattern pixels take ink_b (else are left alone)
    const uint8_t* swap;        // draw swap, 256 entries
    const bool* trsp;           // sheet colours sprites skip, 256 entries
    const uint8_t* sheet;       // the spritesheet's pixel (0, 0); null without one
    int64_t sheet_w, sheet_h;   // its size; 0 without one
};
extern raster_t __raster;

// Fills __raster from the draw state; false when there is nothing to draw
// into (no target pixels or an empty clip), and then no pixel may be written.
bool _prepare();

// The same for the sheet blits, which read neither the inks nor the fill
// pattern: those fields keep whatever they held. Inline, so that a sprite
// call reads the fields it has just written straight from registers.
inline bool _prepare_sheet() {
    const surface_t* t = __target;
    if (!t || !t->ptr || !*t->ptr || t->w == 0 || t->h == 0) return false;
    raster_t& r = __raster;
    r.px = *t->ptr;
    r.pitch = r.w = t->w;
    r.h = t->h;
    r.xa = __clip_xa > 0 ? __clip_xa : 0;
    r.ya = __clip_ya > 0 ? __clip_ya : 0;
    r.xb = __clip_xb < r.w - 1 ? __clip_xb : r.w - 1;
    r.yb = __clip_yb < r.h - 1 ? __clip_yb : r.h - 1;
    r.cam_x = __cam_x;
    r.cam_y = __cam_y;
    r.swap = __pltswp_dw;
    r.trsp = __trnspncy;
    const surface_t* s = __spritesheet;
    r.sheet = s && s->ptr ? *s->ptr : nullptr;
    r.sheet_w = r.sheet ? s->w : 0;
    r.sheet_h = r.sheet ? s->h : 0;
    return r.xa <= r.xb && r.ya <= r.yb;
}

// ---- sprites -----------------------------------------------------------------------
// Grid cell size and the cell counts of the selected sheet. A cell size of 0
// is kept as given and leaves the sheet with no sprites.
extern uint32_t __spsh_gw, __spsh_gh;
extern uint32_t __spsh_nx, __spsh_ny, __spsh_ns;

// Chooses the 64-pixel blits where the CPU has them (the default) or the
// portable loops; returns whether the 64-pixel ones are now in use.
bool _spr_wide(bool on);

// ---- fonts -------------------------------------------------------------------------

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

// The bitmap of font N is the memory request "{N}_font".
extern std::unordered_map<std::string, font_t*> __fonts;
extern font_t* __font;          // current font, used by all text drawing; may be null
extern font_t* __default_font;  // the font font() returns to; may be null

// The built-in fonts' font texts, created by init_gfx.
extern const char* const __fnt_default;
extern const char* const __fnt_smol;

std::string _newfntname();

// ---- windows -----------------------------------------------------------------------

struct window_t {
    SDL_Window* sdl_window;
    SDL_Renderer* renderer;  // always software
    SDL_Texture* texture;    // ARGB8888, streaming, the screen's size
    int wmode;               // 0 "resize", 1 "fullscreen", 2 "borderless", 3 "fixed"
    surface_t* screen;       // "{name}_screen"; null while the window has no usable screen
    int smode;               // 0 "stretch", 1 "intscale", 2 "scale", 3 "fixed", 4 "resize"
    float scale_x;           // renderer scale of the "fixed" and "resize" screen modes
    float scale_y;
    int trsp;                // palette index shown as transparent, negative for none
};

extern std::unordered_map<std::string, window_t*> __windows;
extern window_t* __win;  // the current window; null only when no window exists
// Called by _flip once the screen is on the window and before it is shown, so
// the host can draw over the presented picture without touching the screen.
extern void (*__after_copy)(window_t* win);

void _flip(window_t* win);  // presents a window
void _window_size_react(unsigned int id, int w, int h);  // SDL window id
void _window_size_react(window_t* win, int w, int h);

// Where a window's screen texture lands, in window pixels, and the window's
// own size.
struct placement_t {
    SDL_Rect dst;
    int out_w, out_h;
};
// The parts of a window that show when the screen pixels whose index is keyed
// are cut out: row bands of rectangles in window pixels, rows of equal bands
// merged. Outside the placed screen the window shows the renderer's clear
// colour, which is kept when outside_shown is set.
void _trsp_region(const uint8_t* pixels, uint32_t w, uint32_t h, const bool keyed[256],
                  const placement_t& place, bool outside_shown, std::vector<SDL_Rect>& rects);

} // namespace ember::gfx
