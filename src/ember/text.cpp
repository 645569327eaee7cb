#include "ember/text.h"

#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/memory_internal.h"
#include "ember/platform.h"

#include <lodepng.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ember::gfx {

// ---- module state -----------------------------------------------------------------
std::unordered_map<std::string, font_t*> __fonts;
font_t* __font = nullptr;
font_t* __default_font = nullptr;
static _autoname_t __fnt_names;  // automatic names of __fonts

// Image fonts larger than this are refused before decoding, as surface
// images are.
static const uint64_t __max_font_image_pixels = 1ull << 28;

#include "ember/text_fonts.inc"

// ---- internals used before their definition ---------------------------------------
static bool _hexfield(const std::string& s, size_t from, size_t to, uint32_t* out);
static memory::handle_t _fnt_request(const std::string& name, uint32_t size, int* addr);
static void _add_glyph(font_t* f, uint16_t code, glyph_t g);
static void _register_font(font_t* f);
static void _fonts_chunk_deleted(const std::string& chunk);
static font_t* _current_font_or_log();
static std::string _png_too_large(const std::string& png);
// Draws a glyph of the current font with its line box at target pixel (x, y),
// with the raster state prepared.
static void _draw_glyph(glyph_t g, int x, int y);

// ---- fonts ------------------------------------------------------------------------

std::string newfnt(std::string data, std::string name, int addr) {
    if (__fonts.count(name)) {
        debug::r_log("Could not create font '" + name + "': name is already taken.");
        return "";
    }
    size_t first = data.find('|');
    if (first == std::string::npos) {
        debug::r_log("data format is wrong.");
        return "";
    }
    size_t last = data.rfind('|');
    uint32_t n = (uint32_t)((data.size() - last - 1) / 2);

    font_t* f = new font_t();
    f->name = name;
    f->size = n;
    uint32_t adv = 0;
    if (!_hexfield(data, 0, first, &adv))
        debug::w_log("Font '" + name + "': malformed header, the default advance is 0.");
    f->default_adv = (uint8_t)adv;

    // Entries: "{code}={w:2}{h:2}{yoff:2}{offset}". An entry that cannot be
    // read, or whose bits would lie outside the bitmap, is left out.
    unsigned skipped = 0;
    for (size_t at = first + 1; first != last && at <= last;) {
        size_t end = data.find('|', at);
        // The "=" of this entry only: an entry without one reads no further.
        const void* mark = std::memchr(data.data() + at, '=', end - at);
        size_t eq = mark ? (size_t)((const char*)mark - data.data()) : end;
        uint32_t code = 0, w = 0, h = 0, yoff = 0, offset = 0;
        bool ok = eq < end && end - eq > 7 && _hexfield(data, at, eq, &code) &&
                  _hexfield(data, eq + 1, eq + 3, &w) && _hexfield(data, eq + 3, eq + 5, &h) &&
                  _hexfield(data, eq + 5, eq + 7, &yoff) && _hexfield(data, eq + 7, end, &offset);
        if (ok && (uint64_t)offset + (w * h + 7) / 8 > n) ok = false;
        if (ok)
            _add_glyph(f, (uint16_t)code, glyph_t{(uint8_t)w, (uint8_t)h, (uint8_t)yoff, offset});
        else
            skipped++;
        at = end + 1;
    }
    if (skipped)
        debug::w_log("Font '" + name + "': skipped " + std::to_string(skipped) + " malformed glyph entries.");

    f->ptr = _fnt_request(name, n, &addr);
    if (!f->ptr) {
        debug::r_log("Could not create font '" + name + "': memory req failed.");
        delete f;
        return "";
    }
    f->addr = addr;
    if (n) memory::write((unsigned)addr, data.substr(last + 1, 2 * (size_t)n), false);
    _register_font(f);
    debug::log("The " + std::to_string(f->wglyphs.size()) + " glyphs font '" + name + "' was created.");
    return name;
}

std::string newfnt(std::string data, int addr) { return newfnt(data, _newfntname(), addr); }

std::string newfnt_png(std::string path, std::u16string chars, std::string name, int addr) {
    if (__fonts.count(name)) {
        debug::r_log("Could not create font '" + name + "': name is already taken.");
        return "";
    }
    unsigned char* image = nullptr;
    unsigned iw = 0, ih = 0;
    // Only a regular file is read, never a pipe; a failure to read it is
    // lodepng's own "failed to open file for reading" (error 78).
    std::string bytes;
    const platform::read_t got = platform::read_file(path, bytes, false);
    if (got == platform::read_t::too_large) {
        debug::r_log("Can't load " + path + ": the file is larger than " + platform::max_read_text +
                     ", the most the engine reads");
        return "";
    }
    unsigned err = got == platform::read_t::ok ? 0 : 78;
    if (!err) {
        const std::string too_large = _png_too_large(bytes);
        if (!too_large.empty()) {
            debug::r_log("Can't load " + path + ": " + too_large);
            return "";
        }
        err = lodepng_decode32(&image, &iw, &ih, (const unsigned char*)bytes.data(), bytes.size());
    }
    bytes = std::string();
    if (err) {
        std::free(image);
        debug::r_log("Can't load " + path + ": " + lodepng_error_text(err));
        return "";
    }
    auto px = [image, iw](uint32_t x, uint32_t y) {  // one RGBA pixel as a word
        uint32_t v;
        std::memcpy(&v, image + ((size_t)y * iw + x) * 4, 4);
        return v;
    };
    uint32_t bg = iw && ih ? px(0, 0) : 0;

    // Scan columns for ink bands; a band ends at the first clear column after it.
    struct band_t { uint32_t b, top, w, h, offset; };
    std::vector<band_t> bands;
    font_t* f = new font_t();
    f->name = name;
    f->wglyphs.reserve(chars.size());
    f->glyphs.reserve(chars.size());
    uint32_t total = 0, b = 0, top = ih ? ih - 1 : 0, bottom = 0;
    for (uint32_t c = 0; c < iw && bands.size() < chars.size(); c++) {
        uint32_t t = UINT32_MAX, l = 0;
        for (uint32_t r = 0; r < ih; r++)
            if (px(c, r) != bg) {
                if (t == UINT32_MAX) t = r;
                l = r;
            }
        if (t != UINT32_MAX) {
            if (t < top) top = t;
            if (l + 1 > bottom) bottom = l + 1;
            continue;
        }
        if (b == c) {
            b = c + 1;
            continue;
        }
        // Oversized glyphs are cropped to what the 8-bit fields hold.
        uint32_t gw = c - b < 255 ? c - b : 255, gh = bottom - top < 255 ? bottom - top : 255;
        if ((uint64_t)total + (gw * gh + 7) / 8 > INT32_MAX) break;  // beyond any chunk
        glyph_t g{(uint8_t)gw, (uint8_t)gh, (uint8_t)(top < 255 ? top : 255), total};
        if (bands.empty()) f->default_adv = g.w;
        _add_glyph(f, chars[bands.size()], g);
        bands.push_back({b, top, gw, gh, total});
        total += (gw * gh + 7) / 8;
        b = c + 1;
        top = ih - 1;
        bottom = 0;
    }

    f->size = total;
    f->ptr = _fnt_request(name, total, &addr);
    if (!f->ptr) {
        std::free(image);
        debug::r_log("Could not create font '" + name + "': memory req failed.");
        delete f;
        return "";
    }
    f->addr = addr;
    if (total) {
        uint8_t* bits = *f->ptr;
        std::memset(bits, 0, total);
        for (const band_t& g : bands) {
            uint32_t k = 0;
            for (uint32_t r = 0; r < g.h; r++) {
                for (uint32_t c = 0; c < g.w; c++, k++)
                    if (px(g.b + c, g.top + r) != bg) bits[g.offset + k / 8] |= (uint8_t)(1u << (k % 8));
            }
        }
    }
    std::free(image);
    _register_font(f);
    debug::log("The " + std::to_string(f->wglyphs.size()) + " glyphs font '" + name + "' was loaded from " + path);
    return name;
}

std::string newfnt_png(std::string path, std::u16string chars, int addr) {
    return newfnt_png(path, chars, _newfntname(), addr);
}

std::string _newfntname() {
    return __fnt_names.take([](const std::string& name) { return __fonts.count(name) > 0; });
}

void font(std::string name) {
    auto it = __fonts.find(name);
    if (it == __fonts.end()) {
        debug::r_log("Cannot use inexistant font '" + name + "'.");
        return;
    }
    __font = it->second;
}

void font() { __font = __default_font; }

std::string expfnt() {
    font_t* f = _current_font_or_log();
    if (!f) return "";
    std::string text = debug::hex(f->default_adv, false, false) + "|";
    uint32_t m = 0;
    for (const auto& [code, g] : f->wglyphs) {
        text += debug::hex(code, false, false) + "=" + debug::hex(g.w, true, false) + debug::hex(g.h, true, false) +
                debug::hex(g.yoff, true, false) + debug::hex((int)g.offset, false, false) + "|";
        uint32_t end = g.offset + ((uint32_t)g.w * g.h + 7) / 8;
        if (end > m) m = end;
    }
    if (m) {
        std::string previous = memory::chkinfo(nullptr, nullptr, nullptr);
        memory::chunk(f->chunk);
        text += memory::read((unsigned)f->addr, m, false);
        memory::chunk(previous);
    }
    return text;
}

std::string fntinfo(int* count) {
    font_t* f = _current_font_or_log();
    if (count) *count = f ? (int)f->wglyphs.size() : 0;
    return f ? f->name : "";
}

void delfnt(std::string name) {
    auto it = __fonts.find(name);
    if (it == __fonts.end()) {
        debug::r_log("Could not delete inexistant font '" + name + "'.");
        return;
    }
    font_t* f = it->second;
    std::string previous = memory::chkinfo(nullptr, nullptr, nullptr);
    memory::chunk(f->chunk);
    memory::_unreq(f->ptr);
    memory::chunk(previous);
    if (f == __default_font) __default_font = nullptr;
    if (f == __font) __font = __default_font;
    delete f;
    __fonts.erase(it);
    __fnt_names.released(name);
    debug::log("Deleted font '" + name + "'.");
}

void freefonts() {
    while (!__fonts.empty()) {
        std::string name = __fonts.begin()->first;
        delfnt(name);
    }
}

// ---- text -------------------------------------------------------------------------

// Lookup of a character in the current font, per string kind.
static inline const glyph_t* _glyph(const font_t* f, char ch) { return f->lut[(uint8_t)ch]; }
static inline const glyph_t* _glyph(const font_t* f, char16_t ch) {
    auto it = f->wglyphs.find((uint16_t)ch);
    return it == f->wglyphs.end() ? nullptr : &it->second;
}

template <typename S>
static void _print(const S& s, int x, int y) {
    const font_t* f = __font;
    if (!f) {
        debug::r_log("Attempt to draw text but no font is set.");
        return;
    }
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    const int64_t xa = ras.xa, xb = ras.xb;
    int64_t dx = (int64_t)x - ras.cam_x, dy = (int64_t)y - ras.cam_y;
    if (dy > ras.yb || dy + f->line_h < ras.ya || dx > xb || s.empty()) return;
    // Characters wholly left of the clip are only measured, so a string that
    // lies entirely left of it draws nothing; the loop ends right of the clip.
    int64_t pen = dx;
    for (auto ch : s) {
        const glyph_t* g = _glyph(f, ch);
        if (g) {
            if (pen + g->w > xa) _draw_glyph(*g, (int)pen, (int)dy);
            pen += g->w;
        } else {
            pen += f->default_adv;
        }
        if (++pen > xb) break;
    }
}

template <typename C>
static int _print_char(C ch, int x, int y) {
    const font_t* f = __font;
    if (!f) {
        debug::r_log("Attempt to draw text but no font is set.");
        return 0;
    }
    const glyph_t* g = _glyph(f, ch);
    if (!g) return f->default_adv + 1;
    if (!_prepare()) return g->w + 1;
    int64_t dx = (int64_t)x - __raster.cam_x, dy = (int64_t)y - __raster.cam_y;
    // Positions this far out are never visible and would not fit an int.
    if (dx > INT_MIN / 2 && dx < INT_MAX / 2 && dy > INT_MIN / 2 && dy < INT_MAX / 2)
        _draw_glyph(*g, (int)dx, (int)dy);
    return g->w + 1;
}

template <typename S>
static int _strwidth(const S& s) {
    const font_t* f = __font;
    if (!f) return 0;
    int64_t width = 0;
    for (auto ch : s) {
        const glyph_t* g = _glyph(f, ch);
        width += (g ? g->w : f->default_adv) + 1;
    }
    return (int)std::min<int64_t>(width, INT_MAX);  // saturated: a string can be wider than an int holds
}

void print(const std::string& s, int x, int y) { _print(s, x, y); }

void print(const std::string& s, int x, int y, unsigned short c) {
    color(c);
    _print(s, x, y);
}

void print(const std::u16string& s, int x, int y) { _print(s, x, y); }

void print(const std::u16string& s, int x, int y, unsigned short c) {
    color(c);
    _print(s, x, y);
}

int print(char ch, int x, int y) { return _print_char(ch, x, y); }

int print(char ch, int x, int y, unsigned short c) {
    color(c);
    return _print_char(ch, x, y);
}

int print(char16_t ch, int x, int y) { return _print_char(ch, x, y); }

int print(char16_t ch, int x, int y, unsigned short c) {
    color(c);
    return _print_char(ch, x, y);
}

int strwidth(const std::string& s) { return _strwidth(s); }
int strwidth(const std::u16string& s) { return _strwidth(s); }

static void _draw_glyph(glyph_t g, int x, int y) {
    const font_t* f = __font;
    if (!f || g.w == 0 || g.h == 0) return;
    const raster_t& ras = __raster;
    const int64_t xa = ras.xa, ya = ras.ya, xb = ras.xb, yb = ras.yb;
    int64_t left = x, top = (int64_t)y + g.yoff;
    if (left > xb || top > yb || left + g.w < xa || top + g.h < ya) return;

    const uint8_t* bits = *f->ptr + g.offset;
    const int64_t tw = ras.pitch;
    const uint8_t ink = ras.ink_a;
    uint8_t* px = ras.px;

    if (left >= xa && left + g.w <= xb && top >= ya && top + g.h <= yb) {
        // Wholly inside the clip: no per-pixel tests.
        uint8_t* row = px + (size_t)top * tw + (size_t)left;
        const unsigned nbits = (unsigned)g.w * g.h;
        if (nbits <= 64 && g.w < 64) {
            // Small glyphs (all built-in ones) as one word: only ink pixels cost.
            uint64_t word = 0;
            for (unsigned i = 0; i < (nbits + 7) / 8; i++) word |= (uint64_t)bits[i] << (8 * i);
            const uint64_t mask = ((uint64_t)1 << g.w) - 1;
            for (unsigned r = 0; r < g.h; r++, row += tw, word >>= g.w)
                for (uint64_t ink_bits = word & mask; ink_bits; ink_bits &= ink_bits - 1)
                    row[__builtin_ctzll(ink_bits)] = ink;
            return;
        }
        uint32_t k = 0;
        for (unsigned r = 0; r < g.h; r++, row += tw)
            for (unsigned c = 0; c < g.w; c++, k++)
                if ((bits[k >> 3] >> (k & 7)) & 1) row[c] = ink;
        return;
    }
    // Partly visible: only the rows and columns inside the clip, with the
    // bits of the skipped ones passed over so the visible part is unchanged.
    int64_t r0 = ya - top > 0 ? ya - top : 0;
    int64_t r1 = yb - top + 1 < g.h ? yb - top + 1 : g.h;
    int64_t c0 = xa - left > 0 ? xa - left : 0;
    int64_t c1 = xb - left + 1 < g.w ? xb - left + 1 : g.w;
    if (r1 <= r0 || c1 <= c0) return;
    for (int64_t r = r0; r < r1; r++) {
        // From the first visible pixel: left of the target, left is negative.
        uint8_t* row = px + (size_t)((top + r) * (int64_t)tw + left + c0);
        uint32_t k = (uint32_t)(r * g.w + c0);
        for (int64_t c = c0; c < c1; c++, k++)
            if ((bits[k >> 3] >> (k & 7)) & 1) row[c - c0] = ink;
    }
}

// ---- internals ----------------------------------------------------------------------

// The hexadecimal number in s[from, to): at least one digit and nothing else.
// Longer numbers keep their low 32 bits; callers cut them to their field.
static bool _hexfield(const std::string& s, size_t from, size_t to, uint32_t* out) {
    if (to > s.size() || from >= to) return false;
    uint32_t v = 0;
    for (size_t i = from; i < to; i++) {
        char c = s[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = (uint32_t)(c - '0');
        else if (c >= 'A' && c <= 'F') d = (uint32_t)(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = (uint32_t)(c - 'a' + 10);
        else return false;
        v = (v << 4) | d;
    }
    *out = v;
    return true;
}

// Requests the bitmap "{name}_font" in the current chunk, first-fit when
// *addr < 0 (storing the chosen address).
static memory::handle_t _fnt_request(const std::string& name, uint32_t size, int* addr) {
    if (*addr >= 0) return memory::reqchk((unsigned)*addr, size, name + "_font", true);
    unsigned chosen = 0;
    memory::handle_t h = memory::reqchk(size, name + "_font", &chosen, true);
    *addr = (int)chosen;
    return h;
}

// The first glyph of a code wins.
static void _add_glyph(font_t* f, uint16_t code, glyph_t g) {
    if (!f->wglyphs.emplace(code, g).second) return;
    if (code < 256) f->glyphs.emplace((uint8_t)code, g);
    if (g.w > f->max_w) f->max_w = g.w;
    uint8_t bottom = (uint8_t)(g.yoff + g.h);
    if (bottom > f->line_h) f->line_h = bottom;
}

static void _register_font(font_t* f) {
    memory::_on_delchk(_fonts_chunk_deleted);
    f->chunk = memory::chkinfo(nullptr, nullptr, nullptr);
    for (const auto& [code, g] : f->glyphs) f->lut[code] = &g;
    __fonts[f->name] = f;
    if (!__default_font) __default_font = f;
    if (!__font) font(f->name);
}

// A deleted chunk took the bitmaps of the fonts inside it along: drop those
// fonts without touching their handles.
static void _fonts_chunk_deleted(const std::string& chunk) {
    for (auto it = __fonts.begin(); it != __fonts.end();) {
        font_t* f = it->second;
        if (f->chunk != chunk) {
            ++it;
            continue;
        }
        if (f == __default_font) __default_font = nullptr;
        if (f == __font) __font = __default_font;
        std::string name = f->name;
        delete f;
        it = __fonts.erase(it);
        __fnt_names.released(name);
        debug::log("Deleted font '" + name + "'.");
    }
}

static font_t* _current_font_or_log() {
    if (!__font) debug::r_log("No font is set.");
    return __font;
}

// The reason to refuse a PNG whose header announces more pixels than the
// limit, read from the header alone; "" otherwise (decoding then reports any
// other fault).
static std::string _png_too_large(const std::string& png) {
    unsigned w = 0, h = 0;
    lodepng::State state;
    if (lodepng_inspect(&w, &h, &state, (const unsigned char*)png.data(), png.size()) != 0) return "";
    if ((uint64_t)w * h <= __max_font_image_pixels) return "";
    return "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
}

} // namespace ember::gfx
