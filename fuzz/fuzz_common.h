// Shared pieces of the fuzz targets: one engine per process under SDL's dummy
// drivers, scratch chunks sized so that AddressSanitizer sees every byte past
// an object, files for the loaders that only take paths, and the checks that
// turn a broken invariant into a crash libFuzzer reports.
#pragma once
#include "ember/core.h"
#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/memory.h"
#include "ember/sprite.h"
#include "ember/text.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// Ends the process with a message when an invariant does not hold; libFuzzer
// (and the replay program) report that as a crash.
#define FUZZ_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

// Starts the engine once, as the host does, headless.
inline void start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ember::init_ember("EMBER", 128, 128, 4);
    // Millions of inputs would fill the disk with log.txt: from here on the
    // log goes to standard output only (which libFuzzer runs can close).
    ember::debug::end_log();
}

// A fresh chunk of exactly `size` bytes, made current. Objects placed first-fit
// in it grow it to their exact end, so a read or write past an object's last
// byte leaves the chunk's storage and AddressSanitizer reports it.
inline void scratch_chunk(const std::string& name, unsigned int size) {
    ember::memory::delchk(name);
    FUZZ_CHECK(ember::memory::newchk(size, name));
}

inline void drop_chunk(const std::string& name) {
    ember::memory::chunk("_ember_");
    ember::memory::delchk(name);
    ember::memory::chunk("_ember_");
}

// The loaders of PNG images take paths: each input goes into this file (in
// memory under /dev/shm where possible), which is removed again afterwards.
inline std::string input_file(const char* tag) {
    static std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    return dir + "/ember-fuzz-" + std::to_string(getpid()) + "-" + tag + ".png";
}

inline bool write_input(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Uses a font the way games do and checks that it exports and re-imports to
// the same glyphs and bits. The font must be current-chunk independent: it
// is found by name, drawn into the screen, measured and exported.
inline void exercise_font(const std::string& name) {
    using namespace ember;
    auto it = gfx::__fonts.find(name);
    FUZZ_CHECK(it != gfx::__fonts.end());
    const gfx::font_t* f = it->second;
    for (const auto& [code, g] : f->wglyphs) {
        FUZZ_CHECK((uint64_t)g.offset + (g.w * g.h + 7u) / 8u <= f->size);
        if (code < 256) FUZZ_CHECK(f->glyphs.count((uint8_t)code));
    }

    gfx::font(name);
    gfx::target();
    gfx::clip();
    std::string bytes;
    for (int c = 1; c < 256; c++) bytes += (char)c;
    std::u16string wide;
    for (const auto& entry : f->wglyphs) wide += (char16_t)entry.first;
    // Inside, across every edge and far outside the screen.
    const int places[][2] = {{0, 0}, {-3, -5}, {100, 120}, {-2000000000, 7}, {5, 2000000000}};
    for (const auto& p : places) {
        gfx::print(bytes, p[0], p[1]);
        gfx::print(wide, p[0], p[1], 0x0307);
    }
    gfx::strwidth(bytes);
    gfx::strwidth(wide);

    // Export and import again: the same glyphs with the same bits.
    const std::string text = gfx::expfnt();
    const std::string copy = name + "~";
    FUZZ_CHECK(gfx::newfnt(text, copy, -1) == copy);
    const gfx::font_t* g2 = gfx::__fonts.at(copy);
    FUZZ_CHECK(g2->wglyphs.size() == f->wglyphs.size());
    FUZZ_CHECK(g2->default_adv == f->default_adv);
    for (const auto& [code, g] : f->wglyphs) {
        auto other = g2->wglyphs.find(code);
        FUZZ_CHECK(other != g2->wglyphs.end());
        const gfx::glyph_t& h = other->second;
        FUZZ_CHECK(g.w == h.w && g.h == h.h && g.yoff == h.yoff);
        const unsigned n = (g.w * g.h + 7u) / 8u;
        for (unsigned i = 0; i < n; i++) FUZZ_CHECK((*f->ptr)[g.offset + i] == (*g2->ptr)[h.offset + i]);
    }
    gfx::delfnt(copy);
    gfx::font();
}

} // namespace fuzz
