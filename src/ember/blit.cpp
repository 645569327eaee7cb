#include "ember/blit.h"

#include "ember/debug.h"
#include "ember/gfx.h"
#include "ember/sprite.h"
#include "ember/gfx_internal.h"

namespace ember::gfx {

static surface_t* _source(const std::string& name);

// ---- drawing surfaces ------------------------------------------------------------------
// Each call lends the surface to the sprite code as its sheet for the one
// copy: the same clipping, blits and pixel rule, and the selected sheet (with
// its grid counts) is back in place before returning.

void blit(std::string name, int x, int y) {
    if (surface_t* s = _source(name)) blit(name, 0, 0, s->w, s->h, x, y);
}

void blit(std::string name, int sx, int sy, unsigned int w, unsigned int h, int x, int y) {
    surface_t* s = _source(name);
    if (!s) return;
    surface_t* sheet = __spritesheet;
    __spritesheet = s;
    sspr(sx, sy, w, h, x, y);
    __spritesheet = sheet;
}

void blit(std::string name, int sx, int sy, unsigned int sw, unsigned int sh, int x, int y, int dw, int dh) {
    surface_t* s = _source(name);
    if (!s) return;
    surface_t* sheet = __spritesheet;
    __spritesheet = s;
    sspr(sx, sy, sw, sh, x, y, dw, dh);
    __spritesheet = sheet;
}

// ---- internals -------------------------------------------------------------------------

static surface_t* _source(const std::string& name) {
    auto it = __surfaces.find(name);
    if (it == __surfaces.end()) {
        debug::r_log("Cannot draw inexistent surface '" + name + "'.");
        return nullptr;
    }
    return it->second;
}

} // namespace ember::gfx
