/*
 * Holds the drawing state, the palette and the named surfaces, and turns surfaces into and out of
 * strings and PNG images. A colour passes two swaps: _prepare() maps the current colours through
 * __pltswp_dw for a drawing call, and __pltswp_fp later picks the __plt entry that a stored byte
 * is shown as. Surface records live in __surfaces while their pixels belong to a memory chunk, so
 * deleting a surface has to release both, and a deleted chunk takes its records along. Both
 * target() forms end in _fit_clip(), which keeps the clip rectangle inside the new target.
 */
#include "ember/gfx.h"

#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/text.h"
#include "ember/window.h"
#include "ember/memory_internal.h"
#include "ember/platform.h"

#include <lodepng.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ember::gfx {

using debug::log;
using debug::r_log;
using debug::w_log;

static std::unordered_map<std::string, std::vector<uint32_t>> _make_presets();
static uint16_t _pngpalette(std::string file);
static bool _newsrf(unsigned int w, unsigned int h, std::string name, int* addr);
static bool _newsrf(std::string& data, std::string name, int* addr);
static bool _pngsrf(std::string file, std::string name, int* addr);
static std::string _sheet_data();
static void _fit_clip();
static void _forget_srf(surface_t* srf);
static void _on_chunk_deleted(const std::string& chunk);
static void _nearest_colours(const unsigned char* rgb, size_t pixels, uint8_t* out);
static bool _decode_rgb(const std::string& file, std::vector<unsigned char>& rgb, unsigned& w, unsigned& h,
                        std::string& reason);
static std::string _save_png8(const surface_t* srf, unsigned int scale, const std::string& path);

// ---- state -------------------------------------------------------------------------

// Stands in for the screen while the current window has none: drawing clipped
// to it writes nothing, reading it finds nothing.
static uint8_t __no_pixel = 0;
// A surface record holds the address of a pixel pointer, not the pixel pointer itself, so the
// placeholder needs this cell for *ptr to be readable. Its 0 x 0 size makes cls() fill no bytes
// and expsrf() loop over nothing.
static uint8_t* __no_pixel_cell = &__no_pixel;
static surface_t __no_surface = {"", 0, 0, &__no_pixel_cell, "", 0, false};

// Both start at the placeholder instead of null, so __target->w and *__target->ptr can be read
// before a window exists. _forget_srf() points them away from a record before freeing it.
surface_t* __target = &__no_surface;
surface_t* __screen = &__no_surface;
int32_t __cam_x = 0, __cam_y = 0;
// The edges are inclusive, so 0 to -1 is an empty rectangle and no pixel lies inside it until
// clip() is called.
int32_t __clip_xa = 0, __clip_ya = 0, __clip_xb = -1, __clip_yb = -1;
uint8_t __color_a = 0, __color_b = 0;
uint16_t __ptrn = 0;
bool __ptrn_opaq = false;
// Both swap tables start zeroed, which maps every index to colour 0, until pal() makes them the
// identity.
uint8_t __pltswp_dw[256];
uint8_t __pltswp_fp[256];
bool __trnspncy[256];
uint32_t __plt[256];
// Needs 16 bits because a full palette has 256 colours. 0 means that none was set yet, which
// _nearest_colours() and _save_png8() handle apart.
uint16_t __pltlen = 0;
bool __init = false;
std::unordered_map<std::string, std::vector<uint32_t>> __pltpresets = _make_presets();
// The map holds raw pointers, so erasing an entry does not free its record: delsrf() and
// _on_chunk_deleted() follow the erase with a call that reaches _forget_srf().
std::unordered_map<std::string, surface_t*> __surfaces;
surface_t* __spritesheet = nullptr;
raster_t __raster = {};  // filled by _prepare() for each drawing call

static _autoname_t __srf_names;  // automatic names of __surfaces

// The clip rectangle as last set; __clip_* is this rectangle cut to the target.
static int32_t __uclip_xa = 0, __uclip_ya = 0, __uclip_xb = -1, __uclip_yb = -1;

// With 17 colours the table repeats from index 17 on: 17 shows entry 0 again and 18 shows entry 1.
static const uint32_t __default_palette[17] = {
    0x000000, 0x1D2B53, 0x065AB5, 0x29ADFF, 0x742F29, 0xAB5236, 0xFF6E59, 0xFFCCAA, 0x125359,
    0x008751, 0x00E436, 0xA8E72E, 0xF3EF7D, 0xFFA300, 0xFF004D, 0x422136, 0x444444,
};

// Larger images are refused before decoding or encoding.
static const uint64_t __max_image_pixels = 1ull << 28;

// ---- palettes and colours ------------------------------------------------------------

static uint16_t _set_palette(const uint32_t* colours, size_t n) {
    // A refused palette leaves the current one in place. Success returns at least 1, so 0 tells
    // the caller of the failure.
    if (n == 0 || !colours) {
        r_log("Cannot use an empty palette.");
        return 0;
    }
    if (n > 256) n = 256;
    __pltlen = (uint16_t)n;
    // All 256 entries are filled by repeating the colours, so a lookup by any byte is in range:
    // with 4 colours, index 5 shows colour 1. The top byte is forced to opaque because palette
    // entries such as the presets are written without it.
    for (size_t i = 0; i < 256; i++) __plt[i] = colours[i % n] | 0xFF000000u;
    return __pltlen;
}

uint16_t palette(std::vector<uint32_t> colours) { return _set_palette(colours.data(), colours.size()); }

uint16_t palette(const uint32_t* colours, uint16_t count) { return _set_palette(colours, count); }

uint16_t palette(std::string name) {
    // The length test wants at least one character before the suffix; a bare ".png" is looked up
    // as a preset name instead.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return _pngpalette(name);
    auto it = __pltpresets.find(name);
    if (it == __pltpresets.end()) {
        r_log("'" + name + "' isn't a preset palette.");
        return 0;
    }
    return _set_palette(it->second.data(), it->second.size());
}

uint16_t palette() { return __pltlen; }

// Strips the opaque top byte that _set_palette() adds, so the result compares equal to a colour
// written as 0xRRGGBB.
uint32_t pltget(uint8_t i) { return __plt[i] & 0xFFFFFFu; }

// What the window shows for each screen byte: the palette through the
// presentation swap. Presentation, captures and recorders share it.
void presented_palette(uint32_t shown[256]) {
    for (int p = 0; p < 256; p++) shown[p] = __plt[__pltswp_fp[p]];
}

static uint16_t _pngpalette(std::string file) {
    std::vector<unsigned char> rgb;
    unsigned w = 0, h = 0;
    std::string reason;
    if (!_decode_rgb(file, rgb, w, h, reason)) {
        r_log("Can't load " + file + " for palette generation: " + reason);
        return 0;
    }
    std::vector<uint32_t> colours;
    size_t pixels = (size_t)w * h;
    // Distinct colours are collected in the order they first appear, row by row from the top left,
    // and reading stops at 256 of them. That cap also bounds the linear search for each pixel.
    for (size_t i = 0; i < pixels && colours.size() < 256; i++) {
        uint32_t c = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
        bool known = false;
        for (uint32_t k : colours)
            if (k == c) {
                known = true;
                break;
            }
        if (!known) colours.push_back(c);
    }
    return _set_palette(colours.data(), colours.size());
}

// With flip the swap acts at presentation: pal(8, 12, true) shows stored 8s as colour 12 and
// leaves the pixels alone. Without it the swap acts on drawing, so pixels drawn before the call
// keep their colour.
void pal(uint8_t c0, uint8_t c1, bool flip) { (flip ? __pltswp_fp : __pltswp_dw)[c0] = c1; }

void pal(std::unordered_map<uint8_t, uint8_t> swaps, bool flip) {
    uint8_t* table = flip ? __pltswp_fp : __pltswp_dw;
    for (const auto& [from, to] : swaps) table[from] = to;
}

void pal() {
    for (int i = 0; i < 256; i++) {
        __pltswp_dw[i] = (uint8_t)i;
        __pltswp_fp[i] = (uint8_t)i;
        // Resetting the swaps also resets transparency: colour 0 becomes transparent and the other
        // 255 opaque.
        __trnspncy[i] = i == 0;
    }
}

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b; }

// The hue circle has 256 steps cut into six sectors, and 3 * h >> 7 is h * 6 / 256 in whole
// numbers. c is the spread between the strongest and weakest channel, x the channel in between and
// m the amount added to all three. For h = 32, hh is 0.75 in sector 0, so red gets c, green 0.75 *
// c and blue nothing before m is added.
uint32_t hsv(uint8_t h, uint8_t s, uint8_t v) {
    const float k1 = (float)(1.0 / 65025.0), k2 = (float)(1.0 / 255.0);
    const double c_wide = ((double)s * k1) * v;
    const float c = (float)c_wide;
    const float m = (float)((double)v * k2 - c_wide);
    const float hh = h * 6.0f / 256.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(hh, 2.0f) - 1.0f));
    float rc = 0, gc = 0, bc = 0;
    switch ((3 * h) >> 7) {
    case 0: rc = c, gc = x; break;
    case 1: rc = x, gc = c; break;
    case 2: gc = c, bc = x; break;
    case 3: gc = x, bc = c; break;
    case 4: rc = x, bc = c; break;
    default: rc = c, bc = x; break;
    }
    // The cast drops the fraction instead of rounding, so a channel worth 127.9 becomes 127.
    auto channel = [m](float comp) { return (uint32_t)(int)((m + comp) * 255.0f) & 0xFF; };
    return 0xFF000000u | channel(rc) << 16 | channel(gc) << 8 | channel(bc);
}

// The low byte is colour a and the high byte colour b: 0x0C07 sets a = 7 and b = 12. A plain
// colour below 256 therefore also sets b to 0.
void color(uint16_t c) {
    __color_a = (uint8_t)(c & 0xFF);
    __color_b = (uint8_t)(c >> 8);
}

void color(uint8_t a, uint8_t b) {
    __color_a = a;
    __color_b = b;
}

// ---- surfaces ------------------------------------------------------------------------

std::string newsrf(unsigned int w, unsigned int h, std::string name, int addr) {
    if (__surfaces.count(name)) {
        r_log("Could not create surface '" + name + "': name is already taken.");
        return "";
    }
    // A negative addr asks for automatic placement. The address found is written to this
    // function's own copy, so the caller learns it from srfinfo() after targeting the surface. An
    // empty result means failure.
    return _newsrf(w, h, name, &addr) ? name : "";
}

std::string newsrf(unsigned int w, unsigned int h, int addr) {
    std::string name = _newsrfname();
    return _newsrf(w, h, name, &addr) ? name : "";
}

std::string newsrf(std::string data, std::string name, int addr) {
    if (__surfaces.count(name)) {
        r_log("Could not create surface '" + name + "': name is already taken.");
        return "";
    }
    return _newsrf(data, name, &addr) ? name : "";
}

std::string newsrf(std::string data, int addr) {
    std::string name = _newsrfname();
    return _newsrf(data, name, &addr) ? name : "";
}

std::string _newsrfname() {
    // The name is not reserved here; it counts as taken once _newsrf() has put it in __surfaces. A
    // creation that fails thus leaves its number to be offered again.
    return __srf_names.take([](const std::string& name) { return __surfaces.count(name) > 0; });
}

// Makes the record and requests its pixels but does not enter it in __surfaces; that is
// _newsrf()'s step. Whoever calls this directly has to keep the pointer and hand it to _delsrf_t()
// in the end. With a negative *addr, the address found is written back through the pointer.
surface_t* _newsrf_t(unsigned int w, unsigned int h, std::string name, int* addr) {
    if (name.empty()) {
        r_log("Cannot create a surface with an empty name.");
        return nullptr;
    }
    // The pixel count, and with an explicit address the end of the pixels,
    // must be addressable in a chunk; a wrapped size would hand a small
    // request to a huge surface.
    // Surfaces must hear of chunk deletions even when made before start-up.
    static const bool hooked = (memory::_on_delchk(_on_chunk_deleted), true);
    (void)hooked;
    // The product is taken in 64 bits: 65536 x 65536 is 2^32, which 32 bits would wrap to 0.
    const uint64_t size = (uint64_t)w * h;
    const bool explicit_addr = *addr >= 0;
    memory::handle_t handle = nullptr;
    if (size <= UINT32_MAX && (!explicit_addr || (uint64_t)*addr + size <= UINT32_MAX)) {
        if (explicit_addr) {
            handle = memory::reqchk((unsigned int)*addr, (unsigned int)size, name, true);
        } else {
            unsigned int at = 0;
            handle = memory::reqchk((unsigned int)size, name, &at, true);
            if (handle) *addr = (int)at;
        }
    }
    if (!handle) {
        r_log("Could not create surface '" + name + "': memory req failed.");
        return nullptr;
    }
    // The record remembers the chunk that was current at the request, because _delsrf_t() must
    // switch back to it to release the pixels.
    return new surface_t{name, w, h, handle, memory::chkinfo(nullptr, nullptr, nullptr), *addr, false};
}

static bool _newsrf(unsigned int w, unsigned int h, std::string name, int* addr) {
    surface_t* srf = _newsrf_t(w, h, name, addr);
    if (!srf) return false;
    __surfaces[name] = srf;
    log("Created the " + std::to_string(w) + " x " + std::to_string(h) + " surface '" + name + "'.");
    return true;
}

static bool _newsrf(std::string& data, std::string name, int* addr) {
    // A string ending in ".png" is a file name; anything else is pixel data of the form
    // "h<width>:<one digit per pixel>" or "<width>:<two digits per pixel>".
    if (data.size() > 4 && data.compare(data.size() - 4, 4, ".png") == 0) return _pngsrf(data, name, addr);

    const size_t colon = data.find(':');
    const bool nibbles = !data.empty() && data[0] == 'h';
    // The width is the decimal number at the start (after the form mark); it
    // must have digits and be positive and addressable.
    uint64_t width = 0;
    size_t i = nibbles ? 1 : 0, digits = 0;
    // Stopping once width passes UINT32_MAX keeps the 64-bit value from overflowing on a long run
    // of digits, and the test below then refuses it.
    for (; i < data.size() && data[i] >= '0' && data[i] <= '9' && width <= UINT32_MAX; i++, digits++)
        width = width * 10 + (uint64_t)(data[i] - '0');
    if (colon == std::string::npos || digits == 0 || width == 0 || width > UINT32_MAX || i > colon) {
        r_log("Couldn't make surface '" + name + "': data string is misformatted.");
        return false;
    }

    const char* text = data.c_str() + colon + 1;
    const size_t n = data.size() - colon - 1;
    // The height is the number of full rows, and leftover characters are ignored: "h4:0123456789"
    // has 10 digits and gives 2 rows of 4. In the byte form "2:0A0B0C0D" has 8 characters, 4 per
    // row, so also 2 rows.
    const uint64_t height = nibbles ? n / width : n / (2 * width);
    if (height > UINT32_MAX || !_newsrf((unsigned int)width, (unsigned int)height, name, addr)) return false;

    // Hex digits of either case; other characters decode by the same formula.
    auto value = [](unsigned char c) { return (uint8_t)(((c >> 3) & 8) | ((c & 15) + (c >> 6))); };
    uint8_t* px = *__surfaces[name]->ptr;
    const uint64_t count = width * height;
    // The formula in value() needs no branch per digit range: '9' is 0x39 and gives 0 | (9 + 0) =
    // 9, while 'F' (0x46) and 'f' (0x66) both give 8 | (6 + 1) = 15. In the byte form the first
    // digit is the high half, so "1F" becomes 31.
    if (nibbles)
        for (uint64_t k = 0; k < count; k++) px[k] = value((unsigned char)text[k]);
    else
        for (uint64_t k = 0; k < count; k++)
            px[k] = (uint8_t)(value((unsigned char)text[2 * k]) << 4 | value((unsigned char)text[2 * k + 1]));
    return true;
}

static bool _pngsrf(std::string file, std::string name, int* addr) {
    std::vector<unsigned char> rgb;
    unsigned w = 0, h = 0;
    std::string reason;
    if (!_decode_rgb(file, rgb, w, h, reason)) {
        r_log("Can't load " + file + ": " + reason);
        return false;
    }
    // The surface is made only after decoding has succeeded, so an unreadable file leaves no empty
    // surface behind.
    if (!_newsrf(w, h, name, addr)) return false;

    // Pixels are matched against the palette in force now. A later palette() call changes how they
    // look, not the stored indices.
    _nearest_colours(rgb.data(), (size_t)w * h, *__surfaces[name]->ptr);
    log("Correctly loaded '" + file + "' into '" + name + "' surface.");
    return true;
}

void delsrf(std::string name) {
    auto it = __surfaces.find(name);
    if (it == __surfaces.end()) {
        r_log("Could not delete inexistant surface '" + name + "'.");
        return;
    }
    if (it->second->protect) {
        r_log("Cannot delete protected surface '" + name + "'.");
        return;
    }
    // The pointer is saved before the erase ends the iterator's life, and the name leaves the
    // table before its number is offered for reuse.
    surface_t* srf = it->second;
    __surfaces.erase(it);
    __srf_names.released(name);
    _delsrf_t(srf);
    log("Deleted surface '" + name + "'.");
}

void _delsrf_t(surface_t* srf) {
    if (!srf || srf == &__no_surface) return;
    // The release is made with the surface's own chunk current, and the caller's chunk is restored
    // afterwards. Without the restore, deleting a surface would silently redirect the caller's
    // next memory requests.
    const std::string current = memory::chkinfo(nullptr, nullptr, nullptr);
    if (current != srf->chunk) memory::chunk(srf->chunk);
    memory::_unreq(srf->ptr);
    if (current != srf->chunk) memory::chunk(current);
    if (srf == __spritesheet) w_log("Deleting spritesheet surface.");
    _forget_srf(srf);
}

// Protection is checked by delsrf(); deleting the chunk still removes a protected surface. An
// unknown name is ignored without a message.
void _protect_srf(std::string name, bool on) {
    auto it = __surfaces.find(name);
    if (it != __surfaces.end()) it->second->protect = on;
}

void target() {
    __target = __screen ? __screen : &__no_surface;
    // The new target may be smaller or larger than the last one, so the edges are cut again from
    // the rectangle as set, not from the already cut one.
    _fit_clip();
}

void target(std::string name) {
    auto it = __surfaces.find(name);
    if (it == __surfaces.end()) {
        r_log("Cannot target inexistant surface '" + name + "'.");
        return;
    }
    __target = it->second;
    _fit_clip();
}

void camera(int x, int y) {
    __cam_x = x;
    __cam_y = y;
}

void camera() { camera(0, 0); }

void tcamera(int dx, int dy) {
    // Adding as unsigned makes a camera pushed past the 32-bit range wrap around; signed overflow
    // would be undefined.
    __cam_x = (int32_t)((uint32_t)__cam_x + (uint32_t)dx);
    __cam_y = (int32_t)((uint32_t)__cam_y + (uint32_t)dy);
}

void clip(int x, int y, int w, int h) {
    // Bottom-right edges below -1 all mean "empty"; -1 keeps them in range.
    auto edge = [](int64_t end, int64_t size) { return (int32_t)std::max<int64_t>(std::min(end, size) - 1, -1); };
    __uclip_xa = std::max(x, 0);
    __uclip_ya = std::max(y, 0);
    // The right edge is inclusive and cut to the target current now: x = 10, w = 20 on a 128 wide
    // target gives min(30, 128) - 1 = 29. Targeting a larger surface later does not widen the
    // rectangle; that takes another clip(). The sum is 64-bit so that x + w cannot overflow.
    __uclip_xb = edge((int64_t)x + w, __target->w);
    __uclip_yb = edge((int64_t)y + h, __target->h);
    _fit_clip();
}

void clip() { clip(0, 0, (int)std::min<uint32_t>(__target->w, INT32_MAX), (int)std::min<uint32_t>(__target->h, INT32_MAX)); }

std::string srfinfo(std::string* chunk, unsigned int* addr, unsigned int* size) {
    if (chunk) *chunk = __target->chunk;
    if (addr) *addr = (unsigned int)__target->addr;
    // Cannot wrap for a surface made by _newsrf_t(), which refuses more than UINT32_MAX pixels.
    if (size) *size = __target->w * __target->h;
    return __target->name;
}

void srfsize(unsigned int* w, unsigned int* h) {
    if (w) *w = __target->w;
    if (h) *h = __target->h;
}

// Writes the form that newsrf() reads from a string. The one-digit form is chosen when every pixel
// is at most 15: a 2 x 1 surface holding 10 and 3 gives "h2:A3", one holding 16 and 3 gives
// "2:1003".
std::string expsrf() {
    const uint8_t* px = *__target->ptr;
    const size_t count = (size_t)__target->w * __target->h;
    bool nibbles = true;
    for (size_t i = 0; i < count && nibbles; i++) nibbles = px[i] <= 15;

    static const char hex[] = "0123456789ABCDEF";
    std::string head = (nibbles ? "h" : "") + std::to_string(__target->w) + ":";
    std::string out(head.size() + (nibbles ? count : 2 * count), '\0');
    std::memcpy(&out[0], head.data(), head.size());
    char* d = &out[head.size()];
    if (nibbles)
        for (size_t i = 0; i < count; i++) *d++ = hex[px[i] & 15];
    else
        for (size_t i = 0; i < count; i++) {
            *d++ = hex[px[i] >> 4];
            *d++ = hex[px[i] & 15];
        }
    return out;
}

void srfshot(unsigned int scale, std::string file) {
    if (scale == 0) return;
    std::string reason = _save_png8(__target, scale, debug::write_path(file + ".png"));
    if (!reason.empty()) {
        w_log("Couldn't save srfshot: " + reason);
        return;
    }
    log("Saved srfshot at " + file + ".png");
}

void cls() { cls(0); }

void cls(unsigned char c) {
    uint8_t* px = *__target->ptr;
    if (px) std::memset(px, c, (size_t)__target->w * __target->h);
}

void init_gfx(unsigned int w, unsigned int h, unsigned int scale) {
    // A second call does nothing until shutdown_gfx() has cleared the flag.
    if (__init) return;
    __windows.clear();
    __surfaces.clear();
    __srf_names.reset();
    freefonts();
    newfnt(__fnt_default, "default", -1);
    newfnt(__fnt_smol, "smol", -1);
    palette(std::vector<uint32_t>(__default_palette, __default_palette + 17));
    newsrf(_sheet_data(), "sheet", -1);
    newwin(main_window, w, h, scale, "borderless", "intscale", 0x4800);
    // clip() takes its size from __target and cls() fills it, so both follow the creation of the
    // window.
    clip();
    cls(0);
    pal();
    __init = true;
    log("GFX system initialized.");
}

void shutdown_gfx() {
    while (!__windows.empty()) delwin(__windows.begin()->first);
    while (!__surfaces.empty()) {
        const std::string name = __surfaces.begin()->first;
        // delsrf() refuses protected surfaces, and a refused one would stay first in the table and
        // keep this loop running forever. The name is copied because the erase destroys the map's
        // key.
        _protect_srf(name, false);
        delsrf(name);
    }
    freefonts();
    __init = false;
    log("GFX system shut down.");
}

bool _screenshot(std::string path, unsigned scale) {
    path = debug::write_path(path);
    // Captures the main window's screen whatever the current target is, unlike srfshot(). The path
    // is used as given, with no ".png" added.
    auto it = __windows.find(main_window);
    if (it == __windows.end() || !it->second->screen) {
        r_log("Couldn't save screenshot at " + path + ": no screen.");
        return false;
    }
    std::string reason = _save_png8(it->second->screen, scale, path);
    if (!reason.empty()) {
        r_log("Couldn't save screenshot at " + path + ": " + reason);
        return false;
    }
    log("Saved screenshot at " + path);
    return true;
}

// ---- internals -----------------------------------------------------------------------

surface_t* _no_surface() { return &__no_surface; }

bool _prepare() {
    const bool ok = _prepare_sheet();
    raster_t& r = __raster;
    // The draw swap is applied here once per drawing call, so a drawing loop can store ink_a and
    // ink_b without a lookup for each pixel.
    r.ink_a = __pltswp_dw[__color_a];
    r.ink_b = __pltswp_dw[__color_b];
    r.pat = __ptrn;
    r.opaq = __ptrn_opaq;
    return ok;
}

std::string _autoname_t::take(bool (*held)(const std::string& name)) {
    // Numbers let go below `next` first, dropping those taken again since.
    while (!freed.empty()) {
        std::string name = std::to_string(*freed.begin());
        // The number stays in freed until a later call finds it held, because the caller may still
        // fail to use the name.
        if (!held(name)) return name;
        freed.erase(freed.begin());
    }
    while (held(std::to_string(next))) next++;
    // next is not advanced past the number handed out; the loop above does that on a later call,
    // once the name is held. With "1" to "3" in use, next settles on 4 and "4" is returned.
    return std::to_string(next);
}

void _autoname_t::released(const std::string& name) {
    // Only a number's own decimal text is that number's name: "07" is not 7.
    if (name.empty() || name.size() > 19 || name[0] == '0') return;
    // At most 19 digits get here, and the largest such number, just under 10^19, still fits in 64
    // bits.
    uint64_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return;
        n = n * 10 + (uint64_t)(c - '0');
    }
    // A number equal to next need not be recorded, since take() tries next itself. Larger ones
    // were chosen by hand and are reached in their turn.
    if (n < next) freed.insert(n);
}

void _autoname_t::reset() {
    next = 1;
    freed.clear();
}

// Each RGB pixel becomes the palette index i < __pltlen of the least squared
// distance, the lowest index on a tie. The colour cube is cut into 32 x 32 x 32
// cells; a colour is only compared with the palette colours that can be the
// nearest one somewhere in its cell (a colour farther from the whole cell than
// some other colour's farthest corner never is), and recent answers are kept
// by colour, so an image costs little more than one pass whatever its size.
static void _nearest_colours(const unsigned char* rgb, size_t pixels, uint8_t* out) {
    const unsigned n = __pltlen;
    if (n == 0) {
        std::memset(out, 0, pixels);
        return;
    }
    int pc[256][3];
    for (unsigned k = 0; k < n; k++)
        for (int ch = 0; ch < 3; ch++) pc[k][ch] = (int)(__plt[k] >> (16 - 8 * ch) & 0xFF);

    const unsigned cells = 1 << 15;
    // A cell's list is built when the first uncached pixel falls into it; UINT32_MAX marks a cell
    // not yet built.
    std::vector<uint32_t> first(cells, UINT32_MAX);  // start of each cell's list in candidates
    std::vector<uint16_t> count(cells, 0);
    std::vector<uint8_t> candidates;
    const unsigned slot_bits = 14;
    std::vector<uint32_t> keys((size_t)1 << slot_bits, UINT32_MAX);  // no colour has a bit above 23
    std::vector<uint8_t> answers((size_t)1 << slot_bits);

    for (size_t i = 0; i < pixels; i++) {
        const unsigned char* p = rgb + 3 * i;
        const uint32_t key = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        // The multiplication spreads similar colours over 16384 slots, and the top 14 bits pick
        // one. Two colours sharing a slot simply replace each other, which costs a new search but
        // never a wrong answer, as the whole key is compared.
        const uint32_t slot = (key * 2654435761u) >> (32 - slot_bits);
        if (keys[slot] == key) {
            out[i] = answers[slot];
            continue;
        }
        const unsigned cell = (unsigned)(p[0] >> 3) << 10 | (unsigned)(p[1] >> 3) << 5 | (unsigned)(p[2] >> 3);
        if (first[cell] == UINT32_MAX) {
            const int lo[3] = {p[0] & ~7, p[1] & ~7, p[2] & ~7};
            long near_d[256], far_least = -1;
            for (unsigned k = 0; k < n; k++) {
                long dn = 0, df = 0;
                for (int ch = 0; ch < 3; ch++) {
                    // Per channel, below is the distance from the palette value to the cell's
                    // nearest edge and beyond to its farthest. In the cell 0 to 7 on all channels,
                    // black has near 0 and far 3 * 49 = 147, while white has near 3 * 248 * 248 =
                    // 184512. White is dropped, since black is at most 147 away from any colour
                    // there.
                    const int v = pc[k][ch], a = lo[ch], b = lo[ch] + 7;
                    const long below = v < a ? a - v : v > b ? v - b : 0;
                    const long beyond = std::max(std::abs(v - a), std::abs(v - b));
                    dn += below * below;
                    df += beyond * beyond;
                }
                near_d[k] = dn;
                if (far_least < 0 || df < far_least) far_least = df;
            }
            first[cell] = (uint32_t)candidates.size();
            // Equality stays in, so a colour that can tie is kept. The list is never empty,
            // because the colour that set far_least has a near distance no greater than that.
            // Going up in k keeps the list in palette order, on which the tie rule below depends.
            for (unsigned k = 0; k < n; k++)
                if (near_d[k] <= far_least) candidates.push_back((uint8_t)k);
            count[cell] = (uint16_t)(candidates.size() - first[cell]);
        }
        // Taken only after the list is built, because push_back may move the vector's storage.
        const uint8_t* c = candidates.data() + first[cell];
        uint8_t best = c[0];
        long best_d = -1;
        for (unsigned j = 0; j < count[cell]; j++) {
            const int* q = pc[c[j]];
            const long dr = p[0] - q[0], dg = p[1] - q[1], db = p[2] - q[2];
            const long d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the first of equally distant colours, which is the
            // lowest index. For the same reason an exact match can end the search at once.
            if (best_d < 0 || d < best_d) {
                best = c[j];
                best_d = d;
                if (d == 0) break;
            }
        }
        keys[slot] = key;
        answers[slot] = best;
        out[i] = best;
    }
}

// Cuts the clip rectangle as set to the current target, so that no drawing
// reaches past a target smaller than the rectangle.
static void _fit_clip() {
    __clip_xa = __uclip_xa;
    __clip_ya = __uclip_ya;
    // Widened to 64 bits because a target's width is unsigned and may exceed INT32_MAX; a width of
    // 0 gives -1, an empty rectangle.
    __clip_xb = (int32_t)std::min<int64_t>(__uclip_xb, (int64_t)__target->w - 1);
    __clip_yb = (int32_t)std::min<int64_t>(__uclip_yb, (int64_t)__target->h - 1);
}

// Drops every reference to a surface record and frees it; its request is the
// caller's business.
static void _forget_srf(surface_t* srf) {
    if (srf == __spritesheet) __spritesheet = nullptr;
    // __screen is cleared before target() runs, since target() falls back to __screen and would
    // otherwise pick the record about to be freed. The delete comes last for the same reason.
    if (srf == __screen) __screen = &__no_surface;
    if (srf == __target) target();
    delete srf;
}

// A deleted chunk took the pixels of its surfaces with it: their records go
// too, without touching the freed handles.
static void _on_chunk_deleted(const std::string& chunk) {
    for (auto it = __surfaces.begin(); it != __surfaces.end();) {
        if (it->second->chunk != chunk) {
            ++it;
            continue;
        }
        surface_t* srf = it->second;
        w_log("Surface '" + srf->name + "' went away with chunk '" + chunk + "'.");
        // erase() returns the next valid iterator. The map's key is gone after it, so the name is
        // read from the record, which lives until _forget_srf().
        it = __surfaces.erase(it);
        __srf_names.released(srf->name);
        _forget_srf(srf);
    }
    // Window screens are looked up through their windows as well, because a record made by
    // _newsrf_t() alone has no entry in __surfaces.
    for (auto& [name, win] : __windows) {
        if (!win->screen || win->screen->chunk != chunk) continue;
        w_log("Window '" + name + "' lost its screen with chunk '" + chunk + "'.");
        surface_t* srf = win->screen;
        win->screen = nullptr;
        _forget_srf(srf);
    }
}

static bool _decode_rgb(const std::string& file, std::vector<unsigned char>& rgb, unsigned& w, unsigned& h,
                        std::string& reason) {
    // Only a regular file is read, never a pipe; any other failure to read it
    // is lodepng's own "failed to open file for reading" (error 78).
    std::string bytes;
    const platform::read_t got = platform::read_file(file, bytes, false);
    if (got == platform::read_t::too_large) {
        reason = std::string("the file is larger than ") + platform::max_read_text + ", the most the engine reads";
        return false;
    }
    unsigned error = got == platform::read_t::ok ? 0 : 78;
    const unsigned char* png = (const unsigned char*)bytes.data();
    if (!error) {
        // Refuse absurd dimensions before the decoder allocates for them.
        lodepng::State state;
        // Reads just the header for the size, so a small file that declares a huge image is
        // refused before memory is set aside for its pixels.
        error = lodepng_inspect(&w, &h, &state, png, bytes.size());
        if (!error && (uint64_t)w * h > __max_image_pixels) {
            reason = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
            return false;
        }
    }
    try {
        // Any PNG colour type is converted to three bytes per pixel, which drops alpha. The pixels
        // are added to the end of rgb, so it must arrive empty, as it does from both callers.
        if (!error) error = lodepng::decode(rgb, w, h, png, bytes.size(), LCT_RGB, 8);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return false;
    }
    if (error) {
        reason = lodepng_error_text(error);
        return false;
    }
    return true;
}

// Writes srf as an 8-bit palette PNG, each pixel a scale x scale block shown
// through the presentation swap. Returns the reason of a failure, else "".
static std::string _save_png8(const surface_t* srf, unsigned int scale, const std::string& path) {
    const uint64_t w = (uint64_t)srf->w * scale, h = (uint64_t)srf->h * scale;
    // The sides are tested before the product, so w * h is computed from values below 2^31 and
    // cannot overflow 64 bits.
    if (w > INT32_MAX || h > INT32_MAX || w * h > __max_image_pixels)
        return "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    // A PNG image has at least one pixel on each side.
    if (w == 0 || h == 0) return "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is empty";
    // With no palette set, one entry is still written, and the remainder below never divides by 0.
    const unsigned n = __pltlen ? __pltlen : 1;
    uint8_t shown[256];
    // __plt repeats with period n, so reducing the index keeps the colour while the file needs
    // just n entries: with 17 colours, byte 20 becomes 3.
    for (int p = 0; p < 256; p++) shown[p] = (uint8_t)(__pltswp_fp[p] % n);
    return _write_png8(*srf->ptr, srf->w, srf->h, scale, shown, __plt, n, path);
}

std::string _write_png8(const uint8_t* pixels, uint32_t w, uint32_t h, unsigned scale, const uint8_t index[256],
                        const uint32_t* colours, unsigned ncolours, const std::string& path) {
    const uint64_t sw = (uint64_t)w * scale, sh = (uint64_t)h * scale;
    // Nothing is checked here: _save_png8() has already refused zero sides and oversized images,
    // and another caller has to do the same. The index table must map to values below ncolours.
    std::vector<unsigned char> image((size_t)(sw * sh));
    for (uint32_t y = 0; y < h; y++) {
        unsigned char* row = &image[(size_t)y * scale * sw];
        const uint8_t* src = &pixels[(size_t)y * w];
        // Each source row is widened once into its first output row, which is then copied for the
        // other scale - 1 rows. At scale 3, a row of 2 pixels becomes 6 bytes, written once and
        // copied twice.
        for (uint32_t x = 0; x < w; x++) std::memset(row + (size_t)x * scale, index[src[x]], scale);
        for (unsigned k = 1; k < scale; k++) std::memcpy(row + k * sw, row, (size_t)sw);
    }

    lodepng::State state;
    // Otherwise the encoder may choose a different colour type for the file. With conversion off,
    // the raw and the file format are both described as 8-bit palette and get the same entries in
    // the same order, so the indices go through unchanged.
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = LCT_PALETTE;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_PALETTE;
    state.info_png.color.bitdepth = 8;
    for (unsigned i = 0; i < ncolours; i++) {
        const uint32_t c = colours[i];
        const unsigned char r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        lodepng_palette_add(&state.info_raw, r, g, b, 255);
        lodepng_palette_add(&state.info_png.color, r, g, b, 255);
    }
    std::vector<unsigned char> png;
    unsigned error = lodepng::encode(png, image, (unsigned)sw, (unsigned)sh, state);
    if (error) return lodepng_error_text(error);
    // Written beside and renamed into place: a failed write keeps the old file.
    switch (platform::replace_file(path, png.data(), png.size(), false)) {
    case platform::write_t::ok: return "";
    case platform::write_t::not_regular: return "not a regular file";
    case platform::write_t::failed: break;
    }
    return std::strerror(errno);
}

// Runs while __pltpresets is being initialised, before main(), so it should not rely on objects
// set up elsewhere at that stage. A preset needs 1 to 256 colours, the rest being cut, and a name
// not ending in ".png", which palette() would take for a file.
static std::unordered_map<std::string, std::vector<uint32_t>> _make_presets() {
    return {
        {"velmoran_gb", {0x332C50, 0x46878F, 0x94E344, 0xE2F3E4}},
        {"gb_chocolate", {0xFFE4C2, 0xDCA456, 0xA9604C, 0x422936}},
        {"black_zero_gb", {0x2E463D, 0x385D49, 0x577B46, 0x7E8416}},
        {"pokemon_gb", {0x181010, 0x84739C, 0xF7B58C, 0xFFEFFF}},
        {"blessing", {0x74569B, 0x96FBC7, 0xF7FFAE, 0xFFB3CB, 0xD8BFD8}},
        {"oil6", {0xFBF5EF, 0xF2D3AB, 0xC69FA5, 0x8B6D9C, 0x494D7E, 0x272744}},
        {"nyx8", {0x08141E, 0x0F2A3F, 0x20394F, 0x4E495F, 0x816271, 0x997577, 0xC3A38A, 0xF6D6BD}},
        {"equpix15", {0x101024, 0x2A2A3A, 0x523C4E, 0x3E5442, 0x38607C, 0x84545C, 0x5C7A56, 0xB27E56, 0xD44E52,
                      0x55A894, 0x80AC40, 0xEC8A4B, 0x8BD0BA, 0xFFCC68, 0xFFF8C0}},
        {"pico8", {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8, 0xFF004D,
                   0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA}},
        {"sweetie16", {0x1A1C2C, 0x572956, 0xB14156, 0xEE7B58, 0xFFD079, 0xA0F072, 0x38B86E, 0x276E7B, 0x29366F,
                       0x405BD0, 0x4FA4F7, 0x86ECF8, 0xF4F4F4, 0x93B6C1, 0x557185, 0x324056}},
        {"grunge_shift", {0x000000, 0x242424, 0x240024, 0x482400, 0x6C2424, 0xB42400, 0xD8B490, 0xB49000,
                          0x6C6C00, 0x484800, 0x00FCD8, 0x4890FC, 0x486C90, 0x244890, 0x9048B4, 0xD86CB4}},
        {"bubblegum16", {0x16171A, 0x7F0622, 0xD62411, 0xFF8426, 0xFFD100, 0xFAFDFF, 0xFF80A4, 0xFF2674,
                         0x94216A, 0x430067, 0x234975, 0x68AED4, 0xBFFF3C, 0x10D275, 0x007899, 0x002859}},
        {"mail24", {0x17111A, 0x372538, 0x7A213A, 0xE14141, 0xFFA070, 0xC44D29, 0xFFBF36, 0xFFF275,
                    0x753939, 0xCF7957, 0xFFD1AB, 0x39855A, 0x83E04C, 0xDCFF70, 0x243B61, 0x3898FF,
                    0x6EEEFF, 0x682B82, 0xBF3FB3, 0xFF80AA, 0x3E375C, 0x7884AB, 0xB2BCC2, 0xFFFFFF}},
        {"arcade29", {0xFF4D4D, 0x9F1E31, 0xFFC438, 0xF06C00, 0xF1C284, 0xC97E4F, 0x973F3F, 0x57142E,
                      0x72CB25, 0x238531, 0x0A4B4D, 0x30C5AD, 0x2F7E83, 0x69DEFF, 0x33A5FF, 0x3259E2,
                      0x28237B, 0xC95CD1, 0x6C349D, 0xFFAABC, 0xE55DAC, 0xF1F0EE, 0x96A5AB, 0x586C79,
                      0x2A3747, 0x17191B, 0xB9A588, 0x7E6352, 0x412F2F}},
        {"pico8+", {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
                    0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA,
                    0x291814, 0x111D35, 0x422136, 0x125359, 0x742F29, 0x49333B, 0xA28879, 0xF3EF7D,
                    0xBE1250, 0xFF6C24, 0xA8E72E, 0x00B543, 0x065AB5, 0x754665, 0xFF6E59, 0xFF9D81}},
        {"ufo50", {0xFFFFFF, 0xA48080, 0xFEB854, 0xE8EA4A, 0x58F5B1, 0x64A4A4, 0xCC68E4, 0xFE626E,
                   0xC8C8C8, 0xE03C32, 0xFE7000, 0x63B31D, 0xA4F022, 0x27BADB, 0xFE48DE, 0xD10F4C,
                   0x707070, 0x991515, 0xCA4A00, 0xA3A324, 0x008456, 0x006AB4, 0x9600DC, 0x861650,
                   0x000000, 0x4C0000, 0x783450, 0x8A6042, 0x003D10, 0x202040, 0x340058, 0x4430BA}},
        {"famicube", {0x000000, 0x00177D, 0x024ACA, 0x0084FF, 0x5BA8FF, 0x98DCFF, 0x9BA0EF, 0x6264DC,
                      0x3D34A5, 0x211640, 0x5A1991, 0x6A31CA, 0xA675FE, 0xE2C9FF, 0xFEC9ED, 0xD59CFC,
                      0xCC69E4, 0xA328B3, 0x871646, 0xCF3C71, 0xFF82CE, 0xFFE9C5, 0xF5B784, 0xE18289,
                      0xDA655E, 0x823C3D, 0x4F1507, 0xE03C28, 0xE2D7B5, 0xC59782, 0xAE6C37, 0x5C3C0D,
                      0x231712, 0xAD4E1A, 0xF68F37, 0xFFE737, 0xFFBB31, 0xCC8F15, 0x939717, 0xB6C121,
                      0xEEFFA9, 0xBEEB71, 0x8CD612, 0x6AB417, 0x376D03, 0x172808, 0x004E00, 0x139D08,
                      0x58D332, 0x20B562, 0x00604B, 0x005280, 0x0A98AC, 0x25E2CD, 0xBDFFCA, 0x71A6A1,
                      0x415D66, 0x0D2030, 0x151515, 0x343434, 0x7B7B7B, 0xA8A8A8, 0xD7D7D7, 0xFFFFFF}},
        {"oxu_splendor128",
         {0x050403, 0x0E0C0C, 0x2D1B1E, 0x612721, 0xB9451D, 0xF1641F, 0xFCA570, 0xFFE0B7, 0xFFFFFF, 0xFFF089,
          0xF8C53A, 0xE88A36, 0xB05B2C, 0x673931, 0x271F1B, 0x4C3D2E, 0x855F39, 0xD39741, 0xF8F644, 0xD5DC1D,
          0xADB834, 0x7F8E44, 0x586335, 0x333C24, 0x181C19, 0x293F21, 0x477238, 0x61A53F, 0x8FD032, 0xC4F129,
          0xD0FFEA, 0x97EDCA, 0x59CF93, 0x42A459, 0x3D6F43, 0x27412D, 0x14121D, 0x1B2447, 0x2B4E95, 0x2789CD,
          0x42BFE8, 0x73EFE8, 0xF1F2FF, 0xC9D4FD, 0x8AA1F6, 0x4572E3, 0x494182, 0x7864C6, 0x9C8BDB, 0xCEAAED,
          0xFAD6FF, 0xEEB59C, 0xD480BB, 0x9052BC, 0x171516, 0x373334, 0x695B59, 0xB28B78, 0xE2B27E, 0xF6D896,
          0xFCF7BE, 0xECEBE7, 0xCBC6C1, 0xA69E9A, 0x807B7A, 0x595757, 0x323232, 0x4F342F, 0x8C5B3E, 0xC68556,
          0xD6A851, 0xB47538, 0x724B2C, 0x452A1B, 0x61683A, 0x939446, 0xC6B858, 0xEFDD91, 0xB5E7CB, 0x86C69A,
          0x5D9B79, 0x486859, 0x2C3B39, 0x171819, 0x2C3438, 0x465456, 0x64878C, 0x8AC4C3, 0xAFE9DF, 0xDCEAEE,
          0xB8CCD8, 0x88A3BC, 0x5E718E, 0x485262, 0x282C3C, 0x464762, 0x696682, 0x9A97B9, 0xC5C7DD, 0xE6E7F0,
          0xEEE6EA, 0xE3CDDF, 0xBFA5C9, 0x87738F, 0x564F5B, 0x322F35, 0x36282B, 0x654956, 0x966888, 0xC090A9,
          0xD4B8B8, 0xEAE0DD, 0xF1EBDB, 0xDDCEBF, 0xBDA499, 0x886E6A, 0x594D4D, 0x33272A, 0xB29476, 0xE1BF89,
          0xF8E398, 0xFFE9E3, 0xFDC9C9, 0xF6A2A8, 0xE27285, 0xB25266, 0x64364B, 0x2A1E23}},
    };
}

// The built-in spritesheet, 128 x 96, one hex digit (colour 0-15) per pixel
// and "." for colour 0, laid out as it looks: sixteen 8 x 8 cells per row.
#include "ember/gfx_sheet.inc"

// Builds the "h<width>:" string that newsrf() parses. The height follows from the digits: 128 * 96
// = 12288 of them give 96 rows. A sheet row that is not 128 characters long would shift all pixels
// after it.
static std::string _sheet_data() {
    std::string data = "h128:";
    data.reserve(5 + 128 * 96);
    for (const char* row : __sheet_rows)
        for (const char* c = row; *c; c++) data += *c == '.' ? '0' : *c;
    return data;
}

} // namespace ember::gfx
