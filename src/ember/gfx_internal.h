// Inside the graphics family (gfx, drawing, sprites, text, windows): the
// module state and the building blocks that its files, tests and tools share
// (the records hosts read too are in host_api.h). Games and bindings need only the public headers.
#pragma once
#include "ember/gfx.h"
#include "ember/host_api.h"
#include "ember/memory.h"

#include <SDL.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::gfx {

// ---- surfaces ----------------------------------------------------------------------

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
extern bool __trnspncy[256];          // sheet colours that sprite drawing skips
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

// The bitmap of font N is the memory request "{N}_font".
extern std::unordered_map<std::string, font_t*> __fonts;
extern font_t* __font;          // current font, used by all text drawing; may be null

// The built-in fonts' font texts, created by init_gfx.
extern const char* const __fnt_default;
extern const char* const __fnt_smol;

std::string _newfntname();

// ---- windows -----------------------------------------------------------------------

extern window_t* __win;  // the current window; null only when no window exists
void _flip(window_t* win);  // presents a window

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
