// Surfaces from PNG files: any file must be refused, or give a surface of the
// image's size whose every pixel is the nearest palette colour (lowest index
// on ties), usable as target and spritesheet.
#include "fuzz_png.h"

#include "ember/drawing.h"
#include "ember/gfx_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    fuzz::png_file file("surface", data, size);
    if (!file.ok) return 0;

    // The pixels go into an empty chunk that grows to exactly their size.
    fuzz::scratch_chunk("fuzz_pngsrf", 0);
    const bool made = gfx::newsrf(file.path, "fz", -1) == "fz";

    unsigned char* img = nullptr;
    unsigned w = 0, h = 0;
    const unsigned err = lodepng_decode24_file(&img, &w, &h, file.path.c_str());
    FUZZ_CHECK(made == !err);
    if (made) {
        const gfx::surface_t* s = gfx::__surfaces.at("fz");
        FUZZ_CHECK(s->w == w && s->h == h);
        for (size_t i = 0; i < (size_t)w * h; i++) {
            const int r = img[3 * i], g = img[3 * i + 1], b = img[3 * i + 2];
            unsigned best = 0;
            int64_t best_d = INT64_MAX;
            for (unsigned k = 0; k < gfx::__pltlen; k++) {
                const uint32_t c = gfx::__plt[k];
                const int dr = r - (int)(c >> 16 & 255), dg = g - (int)(c >> 8 & 255), db = b - (int)(c & 255);
                const int64_t d = (int64_t)dr * dr + dg * dg + db * db;
                if (d < best_d) {
                    best_d = d;
                    best = k;
                }
            }
            FUZZ_CHECK((*s->ptr)[i] == best);
        }

        gfx::target("fz");
        gfx::clip();
        gfx::expsrf();
        gfx::rectfill(-1, -1, 2, 2, 3);
        gfx::print("fuzz", 1, 1);
        gfx::target();
        gfx::spritesheet("fz");
        gfx::spr(1, 3, 3, 2, 2, false, true);
        gfx::sspr(0, 0, w, h, -5, -5, 140, 9);
        gfx::delsrf("fz");
    }
    std::free(img);
    gfx::target();
    fuzz::drop_chunk("fuzz_pngsrf");
    return 0;
}
