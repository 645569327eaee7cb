// Surface data string reader: any text given to newsrf must be refused or
// give a surface whose pixels export and re-import unchanged, and which the
// drawing and sprite operations can use as target and spritesheet.
#include "fuzz_common.h"

#include "ember/drawing.h"
#include "ember/gfx_internal.h"

#include <algorithm>

namespace {

const ember::gfx::surface_t* surface(const std::string& name) {
    auto it = ember::gfx::__surfaces.find(name);
    return it == ember::gfx::__surfaces.end() ? nullptr : it->second;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    std::string text(reinterpret_cast<const char*>(data), size);
    // Texts ending in ".png" are file paths: the PNG targets cover those.
    if (text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0) return 0;

    // The pixels go into an empty chunk that grows to exactly their size.
    fuzz::scratch_chunk("fuzz_srf", 0);
    if (gfx::newsrf(text, "fz", -1) == "fz") {
        const gfx::surface_t* s = surface("fz");
        FUZZ_CHECK(s && s->w > 0);
        const uint64_t pixels = (uint64_t)s->w * s->h;
        FUZZ_CHECK(pixels <= text.size());

        // Export and import again: same size, same pixels.
        gfx::target("fz");
        const std::string exported = gfx::expsrf();
        FUZZ_CHECK(gfx::newsrf(exported, "fz~", -1) == "fz~");
        const gfx::surface_t* c = surface("fz~");
        FUZZ_CHECK(c && c->w == s->w && c->h == s->h);
        for (uint64_t i = 0; i < pixels; i++) FUZZ_CHECK((*s->ptr)[i] == (*c->ptr)[i]);
        gfx::delsrf("fz~");

        // Draw into it and with it: a target and a spritesheet of any shape.
        gfx::clip();
        gfx::circfill(3, 2, 4.5, 9);
        gfx::line(-4, -4, (int)std::min<uint32_t>(s->w, 1u << 20) + 3, (int)std::min<uint32_t>(s->h, 1u << 20) + 3, 1);
        gfx::print("Ab!", -2, -3);
        gfx::pget(0, 0);
        gfx::target();
        gfx::spritesheet("fz");
        gfx::sprgrid(3, 2);
        gfx::spr(0, 10, 10, 3, 3, true, false);
        gfx::spr(0xFFFFFFFFu, -1, -1);
        gfx::sspr(-2, -2, s->w + 4, s->h + 4, 0, 0, 37, 19);
        gfx::aspr(1, 60, 60, 0.3f, 2, 2, 1.5f, 0.75f);
        gfx::sset(s->w - 1, s->h, 5);
        gfx::sget(s->w, 0);
        gfx::sprgrid(8, 8);
        gfx::delsrf("fz");
    }
    gfx::target();
    fuzz::drop_chunk("fuzz_srf");
    return 0;
}
