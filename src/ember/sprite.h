// Sprites: pieces of the selected spritesheet surface drawn onto the draw
// target, cut by a grid of equal cells, copied 1:1, flipped, stretched, or
// rotated and scaled around an anchor; plus single-pixel sheet access.
// Sprite pixels obey the camera, the clip rectangle, the transparency table
// (decided on the sheet colour) and then the draw swap; never the fill pattern.
#pragma once
#include "ember/gfx.h"

#include <string>

namespace ember::gfx {

void spritesheet(std::string name);              // the surface sprites are cut from
void sprgrid(unsigned int gw, unsigned int gh);  // cell size; 0 leaves the sheet with no sprites
void palt(unsigned char c, bool transparent);    // whether sprites skip sheet colour c

void spr(unsigned int n, int x, int y);  // sprite n with its top-left at (x, y)
// A block of w x h cells from sprite n, limited to the sheet's cells (it never
// wraps to the next row of cells), optionally mirrored as a whole.
void spr(unsigned int n, int x, int y, unsigned int w, unsigned int h, bool flip_x, bool flip_y);

// Copies the sheet rectangle (sx, sy, w, h) 1:1 to (x, y); parts of the
// rectangle off the sheet are skipped and the rest keeps its place. Sizes
// of 2^31 or more count as negative and draw nothing.
void sspr(int sx, int sy, unsigned int w, unsigned int h, int x, int y);
// Stretches the sheet rectangle to dw x dh destination pixels; a negative dw
// or dh mirrors that axis (the rectangle then extends left of x / above y).
void sspr(int sx, int sy, unsigned int sw, unsigned int sh, int x, int y, int dw, int dh);

// Single sheet pixels, no camera, clip, swap or transparency. Outside the
// sheet, or with no sheet, sset does nothing and sget gives 0.
void sset(unsigned int x, unsigned int y, unsigned char c);  // writes one sheet pixel
unsigned char sget(unsigned int x, unsigned int y);          // reads one sheet pixel

// Block of w x h cells from sprite n, turned by a (turns, counter-clockwise on
// screen) and scaled by (sx, sy) around the anchor (ax, ay), given in pixels
// from the block's top-left corner and placed at (x, y). Logs nothing.
void aspr(unsigned int n, int x, int y, float a, unsigned int w, unsigned int h, float sx, float sy,
          float ax, float ay);
// The same anchored at the centre of the block as requested.
void aspr(unsigned int n, int x, int y, float a, unsigned int w = 1, unsigned int h = 1, float sx = 1.0f,
          float sy = 1.0f);

} // namespace ember::gfx
