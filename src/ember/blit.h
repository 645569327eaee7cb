// Drawing a whole surface, or a rectangle of it, onto the draw target by the
// sprite rules (camera, clip, transparency on the source colour, draw swap),
// without changing the selected spritesheet.
#pragma once
#include <string>

namespace ember::gfx {

// The whole surface `name` with its top-left at (x, y).
void blit(std::string name, int x, int y);
// The rectangle (sx, sy, w, h) of `name` copied 1:1 to (x, y), as sspr does.
void blit(std::string name, int sx, int sy, unsigned int w, unsigned int h, int x, int y);
// The rectangle stretched to dw x dh; a negative size mirrors, as sspr does.
void blit(std::string name, int sx, int sy, unsigned int sw, unsigned int sh, int x, int y, int dw, int dh);

} // namespace ember::gfx
