// The script fuzzer's promise that every input starts from the same engine:
// the state recorded once after start-up, and the reset that restores it
// after each input. In a header of its own so a unit test can reach it.
#pragma once
#include "fuzz_common.h"

#include "ember/audio.h"
#include "ember/drawing.h"
#include "ember/gfx_internal.h"
#include "ember/input_internal.h"
#include "ember/map.h"
#include "ember/math.h"
#include "ember/memory.h"
#include "ember/sprite.h"
#include "ember/text.h"
#include "ember/time.h"
#include "ember/window.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

using namespace ember;

inline std::set<std::string> __new_chunks;  // names given to newchk since the last reset

// The state the engine started in, restored after every input.
inline struct start_state {
    std::vector<uint32_t> palette;
    std::vector<std::string> req_names;
    std::vector<int> req_addrs, req_sizes;
    std::vector<uint8_t> bytes;  // the reserved chunk
    std::string sheet;           // the built-in sheet as a data string
    int sheet_addr = 0;
    struct font_place {
        int addr;
        uint32_t size;
        size_t glyphs;
    } fonts[2];
    std::string flags;                   // the built-in sheet's sprite flags
    std::vector<input::player> players;  // with their buttons
} __start;

inline const char* const __builtin_fonts[2] = {"default", "smol"};

inline void record_start() {
    __start.palette.assign(gfx::__plt, gfx::__plt + gfx::__pltlen);
    memory::chunk("_ember_");
    memory::lsreqs(__start.req_names, __start.req_addrs, __start.req_sizes);
    int size = 0;
    memory::chkinfo(&size, nullptr, nullptr);
    __start.bytes.assign(memory::chkptr(0u), memory::chkptr(0u) + size);
    gfx::target("sheet");
    __start.sheet = gfx::expsrf();
    gfx::target();
    __start.sheet_addr = gfx::__surfaces.at("sheet")->addr;
    for (int i = 0; i < 2; i++) {
        const gfx::font_t* f = gfx::__fonts.at(__builtin_fonts[i]);
        __start.fonts[i] = {f->addr, f->size, f->wglyphs.size()};
    }
    gfx::surface_t* const sheet = gfx::__spritesheet;
    gfx::spritesheet("sheet");
    __start.flags = gfx::expflags();
    gfx::__spritesheet = sheet;
    __start.players = input::__players;
}

// True when the named font is the built-in one in its place.
inline bool builtin_font_intact(int i) {
    auto it = gfx::__fonts.find(__builtin_fonts[i]);
    if (it == gfx::__fonts.end()) return false;
    const gfx::font_t* f = it->second;
    return f->chunk == "_ember_" && f->addr == __start.fonts[i].addr && f->size == __start.fonts[i].size &&
           f->wglyphs.size() == __start.fonts[i].glyphs;
}

inline bool sheet_intact() {
    auto it = gfx::__surfaces.find("sheet");
    if (it == gfx::__surfaces.end()) return false;
    const gfx::surface_t* s = it->second;
    return s->chunk == "_ember_" && s->addr == __start.sheet_addr && s->w == 128 && s->h == 96;
}

inline bool main_window_intact() {
    auto it = gfx::__windows.find("__ember__");
    if (it == gfx::__windows.end()) return false;
    const gfx::surface_t* s = it->second->screen;
    return s && s->chunk == "_ember_" && s->addr == 0x4800;
}

// Brings the engine back to its start: only the main window, the built-in
// sheet and fonts in their places, the reserved chunk's bytes and size, the
// draw state as the engine starts it, the sheet's sprite flags and the
// players' buttons.
inline void reset() {
    memory::chunk("_ember_");
    std::vector<std::string> doomed;
    for (const auto& [n, w] : gfx::__windows)
        if (n != "__ember__") doomed.push_back(n);
    for (const auto& n : doomed) gfx::delwin(n);
    doomed.clear();
    for (const auto& [n, s] : gfx::__surfaces)
        if (n != "sheet") doomed.push_back(n);
    for (const auto& n : doomed) {
        gfx::_protect_srf(n, false);
        gfx::delsrf(n);
    }
    doomed.clear();
    for (const auto& [n, f] : gfx::__fonts)
        if (n != "default" && n != "smol") doomed.push_back(n);
    for (const auto& n : doomed) gfx::delfnt(n);
    for (int i = 0; i < 2; i++)
        if (!builtin_font_intact(i)) gfx::delfnt(__builtin_fonts[i]);
    if (!sheet_intact()) {
        gfx::_protect_srf("sheet", false);
        gfx::delsrf("sheet");
    }
    if (!main_window_intact()) gfx::delwin("__ember__");
    for (const auto& n : __new_chunks)
        if (n != "_ember_") memory::delchk(n);
    __new_chunks.clear();

    memory::chunk("_ember_");
    int size = 0;
    memory::chkinfo(&size, nullptr, nullptr);
    if ((size_t)size != __start.bytes.size()) FUZZ_CHECK(memory::modchk((unsigned int)__start.bytes.size()));
    const char* const texts[2] = {gfx::__fnt_default, gfx::__fnt_smol};
    for (int i = 0; i < 2; i++)
        if (!gfx::__fonts.count(__builtin_fonts[i]))
            FUZZ_CHECK(gfx::newfnt(texts[i], __builtin_fonts[i], __start.fonts[i].addr) == __builtin_fonts[i]);
    gfx::__default_font = gfx::__fonts.at("default");
    if (!gfx::__surfaces.count("sheet"))
        FUZZ_CHECK(gfx::newsrf(__start.sheet, "sheet", __start.sheet_addr) == "sheet");
    gfx::_protect_srf("sheet", false);
    if (!gfx::__windows.count("__ember__"))
        FUZZ_CHECK(gfx::newwin("__ember__", 128, 128, 4, "borderless", "intscale", 0x4800));
    gfx::window("__ember__");
    gfx::scrsize(128, 128);
    gfx::scrmode("intscale", 1, 1);

    // Every request is back where it was: nothing created by the input stayed.
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    FUZZ_CHECK(names == __start.req_names && addrs == __start.req_addrs && sizes == __start.req_sizes);
    std::memcpy(memory::chkptr(0u), __start.bytes.data(), __start.bytes.size());

    gfx::font();
    gfx::target();
    gfx::camera();
    gfx::clip();
    gfx::color(0);
    gfx::pal();
    gfx::fillp(0, false);
    gfx::palette(__start.palette);
    // The built-in sheet's sprite flags (other sheets took theirs with them),
    // and every player's buttons as bound at start.
    gfx::spritesheet("sheet");
    FUZZ_CHECK(gfx::impflags(__start.flags));
    gfx::__spritesheet = nullptr;
    input::__players = __start.players;
    gfx::sprgrid(8, 8);
    audio::sfx_volume(1.0f);
    audio::music_volume(1.0f);
    time::fpslimit(50);
    math::srand(1);
}

} // namespace fuzz
