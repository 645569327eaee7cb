// Drawing primitives: pixels, lines, rectangles, circles and triangles, outlined
// and filled, into the current target with the current draw state (camera,
// clip, colours, fill pattern, draw swap). Each primitive has a twin with a
// trailing colour that calls color(c) first; the colours it sets stay in effect.
#pragma once
#include "ember/gfx.h"

#include <cstdint>

namespace ember::gfx {

// ---- fill pattern and primitives --------------------------------------------------
// Bit (y & 3) * 4 + (x & 3) of pattern belongs to target pixel (x, y). Marked
// pixels take colour b (opaque) or are left alone (transparent); the others
// take colour a.
void fillp(unsigned short pattern, bool transparent);

// cls(c) is declared with the surfaces: it ignores camera, clip, pattern and swap.

void pset(int x, int y);
void pset(int x, int y, unsigned short c);
unsigned char pget(int x, int y);  // as stored; 0 outside the clip rectangle
void line(int x0, int y0, int x1, int y1);  // both ends included
void line(int x0, int y0, int x1, int y1, unsigned short c);
void rect(int x0, int y0, int x1, int y1);  // corners in any order
void rect(int x0, int y0, int x1, int y1, unsigned short c);
void rectfill(int x0, int y0, int x1, int y1);
void rectfill(int x0, int y0, int x1, int y1, unsigned short c);
// The radius code n = trunc(2r): even n draws diameter n + 1 centred on pixel
// (x, y), odd n diameter n + 1 centred on the corner above-left of (x, y).
void circ(int x, int y, double r);
void circ(int x, int y, double r, unsigned short c);
void circfill(int x, int y, double r);
void circfill(int x, int y, double r, unsigned short c);
void tri(int x0, int y0, int x1, int y1, int x2, int y2);
void tri(int x0, int y0, int x1, int y1, int x2, int y2, unsigned short c);
void trifill(int x0, int y0, int x1, int y1, int x2, int y2);
void trifill(int x0, int y0, int x1, int y1, int x2, int y2, unsigned short c);

// ---- building blocks ---------------------------------------------------------------
// Coordinates are target pixels after the camera, 64-bit so that a 32-bit
// coordinate minus the camera never overflows. They act on the state captured
// by _prepare(), which every primitive calls first; false when there is
// nothing to draw into (no pixels or an empty clip).
bool _prepare();
void _set_pixel(int64_t x, int64_t y);       // pixel rule, no clip test
void _safe_set_pixel(int64_t x, int64_t y);  // clip test, then pixel rule
void _fill_line_h(int64_t y, int64_t x0, int64_t x1);
void _safe_fill_line_h(int64_t y, int64_t x0, int64_t x1);
void _fill_line_v(int64_t x, int64_t y0, int64_t y1);
void _safe_fill_line_v(int64_t x, int64_t y0, int64_t y1);
void _safe_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// Orders each pair ascending, then cuts it to the clip rectangle; false when
// nothing is left.
bool _make_safe(int64_t* x0, int64_t* x1, int64_t* y0, int64_t* y1);
// The midpoint rasterisers for radius h, 0 … 65536 (odd: diameter 2h + 1
// centred on (x, y); even: diameter 2h + 2 centred on the corner above-left of
// (x, y)). They run the loop only over the steps that can meet the clip;
// circ and circfill draw larger circles row by row from the loop's closed form.
void _circ_odd(int64_t x, int64_t y, int64_t h);
void _circ_even(int64_t x, int64_t y, int64_t h);
void _circfill_odd(int64_t x, int64_t y, int64_t h);
void _circfill_even(int64_t x, int64_t y, int64_t h);

} // namespace ember::gfx
