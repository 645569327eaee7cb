// Drawing primitives: pixels, lines, rectangles, circles and triangles, outlined
// and filled, into the current target with the current draw state (camera,
// clip, colours, fill pattern, draw swap). Each primitive has a twin with a
// trailing colour that calls color(c) first; the colours it sets stay in effect.
// cls(c) is declared with the surfaces: it ignores camera, clip, pattern and swap.
#pragma once
#include "ember/gfx.h"

namespace ember::gfx {

// Bit (y & 3) * 4 + (x & 3) of pattern belongs to target pixel (x, y). Marked
// pixels take colour b (opaque) or are left alone (transparent); the others
// take colour a.
void fillp(unsigned short pattern, bool transparent);  // 4 x 4 fill pattern

void pset(int x, int y);                                // one pixel
void pset(int x, int y, unsigned short c);
unsigned char pget(int x, int y);                       // as stored; 0 outside the clip rectangle
void line(int x0, int y0, int x1, int y1);              // both ends included
void line(int x0, int y0, int x1, int y1, unsigned short c);
void rect(int x0, int y0, int x1, int y1);              // outline, corners in any order
void rect(int x0, int y0, int x1, int y1, unsigned short c);
void rectfill(int x0, int y0, int x1, int y1);          // filled, corners in any order
void rectfill(int x0, int y0, int x1, int y1, unsigned short c);
// The radius code n = trunc(2r): even n draws diameter n + 1 centred on pixel
// (x, y), odd n diameter n + 1 centred on the corner above-left of (x, y).
void circ(int x, int y, double r);                      // outline
void circ(int x, int y, double r, unsigned short c);
void circfill(int x, int y, double r);                  // filled
void circfill(int x, int y, double r, unsigned short c);
void tri(int x0, int y0, int x1, int y1, int x2, int y2);  // outline
void tri(int x0, int y0, int x1, int y1, int x2, int y2, unsigned short c);
void trifill(int x0, int y0, int x1, int y1, int x2, int y2);  // filled
void trifill(int x0, int y0, int x1, int y1, int x2, int y2, unsigned short c);

} // namespace ember::gfx
