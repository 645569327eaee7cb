#include "ember/map.h"

#include "ember/debug.h"
#include "ember/memory.h"
#include "ember/platform.h"
#include "ember/sprite.h"
#include "ember/gfx_internal.h"
#include "ember/memory_internal.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ember::gfx {

using debug::log;
using debug::r_log;
using debug::w_log;

// ---- module state ----------------------------------------------------------------------

// A surface this area refers to without owning it: its name, the handle of
// its pixels and its chunk. The release and chunk-deletion hooks drop the
// reference when the surface's request goes, so a later surface that happens
// to reuse the name (or the same heap cell) is never taken for it.
struct _srf_ref_t {
    std::string name;
    memory::handle_t cell = nullptr;
    std::string chunk;
};

// Eight flags per sprite number of one spritesheet.
struct _flags_t {
    _srf_ref_t sheet;
    std::array<uint8_t, 256> f{};
};

static _srf_ref_t __map;                                   // the current map
static std::unordered_map<std::string, _flags_t> __flags;  // by sheet name

static void _hook();
static surface_t* _resolve(const _srf_ref_t& ref);
static _srf_ref_t _ref(const surface_t* srf);
static uint8_t* _sheet_flags(bool create);
static void _draw(int64_t cx, int64_t cy, int64_t x, int64_t y, int64_t cw, int64_t ch, const uint8_t* flags,
                  uint8_t mask);
static std::string _newmap(const std::string& name, const std::string& file, const std::string& layer_name,
                           unsigned int layer_index);

// ---- tile maps ---------------------------------------------------------------------------

void tilemap(std::string name) {
    auto it = __surfaces.find(name);
    if (it == __surfaces.end()) {
        r_log("Cannot set inexistent surface '" + name + "' as tile map.");
        return;
    }
    _hook();
    __map = _ref(it->second);
}

std::string tilemap() { return _resolve(__map) ? __map.name : ""; }

void map(int cx, int cy, int x, int y, int cw, int ch) { _draw(cx, cy, x, y, cw, ch, nullptr, 0); }

void map(int cx, int cy, int x, int y, int cw, int ch, uint8_t mask) {
    // A sheet without flags has no sprite sharing a flag with any mask.
    static const uint8_t none[256] = {};
    const uint8_t* flags = _sheet_flags(false);
    _draw(cx, cy, x, y, cw, ch, flags ? flags : none, mask);
}

void map() {
    const surface_t* m = _resolve(__map);
    _draw(0, 0, 0, 0, m ? m->w : 0, m ? m->h : 0, nullptr, 0);
}

uint8_t mget(int cx, int cy) {
    const surface_t* m = _resolve(__map);
    if (!m) {
        w_log("Attempt to read from inexistent tile map.");
        return 0;
    }
    if (cx < 0 || cy < 0 || (uint32_t)cx >= m->w || (uint32_t)cy >= m->h) return 0;
    return (*m->ptr)[(size_t)cy * m->w + (size_t)cx];
}

void mset(int cx, int cy, uint8_t n) {
    const surface_t* m = _resolve(__map);
    if (!m) {
        w_log("Attempt to write to inexistent tile map.");
        return;
    }
    if (cx < 0 || cy < 0 || (uint32_t)cx >= m->w || (uint32_t)cy >= m->h) return;
    (*m->ptr)[(size_t)cy * m->w + (size_t)cx] = n;
}

std::string newmap(std::string name, std::string file, std::string layer) { return _newmap(name, file, layer, 1); }

std::string newmap(std::string name, std::string file, unsigned int layer) { return _newmap(name, file, "", layer); }

// ---- sprite flags ----------------------------------------------------------------------------

uint8_t fget(unsigned int n) {
    const uint8_t* f = n < 256 ? _sheet_flags(false) : nullptr;
    return f ? f[n] : 0;
}

bool fget(unsigned int n, unsigned int f) { return f < 8 && (fget(n) >> f & 1); }

void fset(unsigned int n, uint8_t v) {
    if (!__spritesheet) {
        w_log("Attempt to set flags of inexistent spritesheet.");
        return;
    }
    if (n < 256) _sheet_flags(true)[n] = v;
}

void fset(unsigned int n, unsigned int f, bool v) {
    if (!__spritesheet) {
        w_log("Attempt to set flags of inexistent spritesheet.");
        return;
    }
    if (n >= 256 || f >= 8) return;
    uint8_t& b = _sheet_flags(true)[n];
    b = (uint8_t)(v ? b | 1u << f : b & ~(1u << f));
}

std::string expflags() {
    if (!__spritesheet) return "";
    static const char hex[] = "0123456789ABCDEF";
    const uint8_t* f = _sheet_flags(false);
    std::string text(512, '0');
    for (size_t i = 0; f && i < 256; i++) {
        text[2 * i] = hex[f[i] >> 4];
        text[2 * i + 1] = hex[f[i] & 15];
    }
    return text;
}

bool impflags(std::string text) {
    if (!__spritesheet) {
        w_log("Attempt to set flags of inexistent spritesheet.");
        return false;
    }
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    bool ok = text.size() % 2 == 0 && text.size() <= 512;
    for (size_t i = 0; ok && i < text.size(); i++) ok = digit(text[i]) >= 0;
    if (!ok) {
        r_log("Cannot read sprite flags: expected up to 512 hex digits in pairs.");
        return false;
    }
    uint8_t* f = _sheet_flags(true);
    for (size_t i = 0; i < 256; i++)
        f[i] = 2 * i < text.size() ? (uint8_t)(digit(text[2 * i]) << 4 | digit(text[2 * i + 1])) : 0;
    return true;
}

// ---- Tiled reader ------------------------------------------------------------------------------
namespace {

using json = nlohmann::json;

constexpr size_t __max_depth = 64;  // deeper JSON is no Tiled map

// Makes room for `need` elements without ever reserving more than `cap`, so
// that a vector grows with the data that really arrives and never past the
// size the map claims.
template <class T>
void _grow(std::vector<T>& v, uint64_t need, uint64_t cap) {
    if (need <= v.capacity()) return;
    v.reserve((size_t)std::min<uint64_t>(cap, std::max<uint64_t>({need, 2 * (uint64_t)v.capacity(), 1024})));
}

// Standard base64; whitespace is skipped and '=' may only pad the end. The
// output is never longer than three quarters of the input.
bool _base64(const std::string& in, std::vector<uint8_t>& out) {
    static const std::array<int8_t, 256> value = [] {
        std::array<int8_t, 256> t;
        t.fill(-1);
        const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; i++) t[(unsigned char)abc[i]] = (int8_t)i;
        return t;
    }();
    out.clear();
    out.reserve(in.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t digits = 0, pad = 0;
    for (unsigned char c : in) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            pad++;
            continue;
        }
        if (pad || value[c] < 0) return false;
        acc = (acc << 6 | (uint32_t)value[c]) & 0xFFFFFF;
        bits += 6;
        digits++;
        if (bits >= 8) {
            bits -= 8;
            out.push_back((uint8_t)(acc >> bits));
        }
    }
    return digits % 4 != 1 && pad <= 2 && (pad == 0 || (digits + pad) % 4 == 0);
}

// Unpacks a zlib (bits 15) or gzip (bits 31) stream of at most `limit` bytes.
bool _inflate(const std::vector<uint8_t>& in, int bits, uint64_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (in.size() > UINT32_MAX) return false;
    z_stream z{};
    if (inflateInit2(&z, bits) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = (uInt)in.size();
    std::vector<uint8_t> buf(1 << 16);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = buf.data();
        z.avail_out = (uInt)buf.size();
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = buf.size() - z.avail_out;
        // A stream that ends early, breaks, or unpacks past the limit is refused.
        if ((rc != Z_OK && rc != Z_STREAM_END) || out.size() + got > limit) {
            inflateEnd(&z);
            return false;
        }
        _grow(out, out.size() + got, limit);
        out.insert(out.end(), buf.begin(), buf.begin() + (ptrdiff_t)got);
    }
    inflateEnd(&z);
    return true;
}

// Streams a Tiled JSON map and keeps only what one tile layer needs: the
// map's orientation and infinite flag, the first tileset's firstgid, and the
// tile ids of the layer being read and of the chosen one. Nothing else is
// stored, so memory follows the chosen layer, not the document.
class _tiled_reader final : public nlohmann::json_sax<json> {
public:
    _tiled_reader(const std::string& want_name, unsigned int want_index) : want_name_(want_name), want_index_(want_index) {}

    std::string error;
    std::string orientation = "orthogonal";
    bool infinite = false;
    uint64_t firstgid = 1;
    bool found = false;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> gids;  // the chosen layer's, row by row

    bool null() override { return value(kind_t::other, 0, false, nullptr); }
    bool boolean(bool b) override { return value(kind_t::boolean, 0, b, nullptr); }
    bool number_integer(number_integer_t v) override {
        return v >= 0 ? value(kind_t::whole, (uint64_t)v, false, nullptr) : value(kind_t::other, 0, false, nullptr);
    }
    bool number_unsigned(number_unsigned_t v) override { return value(kind_t::whole, v, false, nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(kind_t::other, 0, false, nullptr); }
    bool string(string_t& s) override { return value(kind_t::text, 0, false, &s); }
    bool binary(binary_t&) override { return value(kind_t::other, 0, false, nullptr); }

    bool start_object(std::size_t) override {
        if (stack_.empty()) {
            stack_.push_back({false, ""});
            return true;
        }
        const where_t at = where();
        if (at == where_t::layer_data) return fail("layer data holds something other than tile ids");
        if (!container(at, false)) return false;
        if (stack_.size() == 2 && stack_[1].array && stack_[0].key == "layers") layer_ = {};
        if (stack_.size() == 2 && stack_[1].array && stack_[0].key == "tilesets") tilesets_++;
        return push(false);
    }
    bool end_object() override {
        const bool layer = stack_.size() == 3 && stack_[1].array && stack_[0].key == "layers";
        stack_.pop_back();
        return !layer || end_layer();
    }
    bool start_array(std::size_t) override {
        if (stack_.empty()) return fail("not a Tiled map");
        const where_t at = where();
        if (at == where_t::layer_data) return fail("layer data holds something other than tile ids");
        if (!container(at, true)) return false;
        return push(true);
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool key(string_t& k) override {
        stack_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
        return fail("not valid JSON (byte " + std::to_string(at) + ")");
    }

    // Checks what the whole document said, once it is read.
    bool finish() {
        if (orientation != "orthogonal") return fail("only orthogonal maps are read, not " + orientation + " ones");
        if (infinite) return fail("infinite maps are not read");
        if (!found) {
            if (!want_name_.empty()) return fail("no tile layer named '" + want_name_ + "'");
            return fail(want_index_ == 1 ? "no tile layer" : "no tile layer " + std::to_string(want_index_));
        }
        return true;
    }

private:
    enum class kind_t { boolean, whole, text, other };
    enum class where_t { root_field, layer_field, layer_data, tileset_field, other };
    struct frame_t {
        bool array;
        std::string key;  // the last key read, in an object
    };
    struct layer_t {
        std::string type, name, encoding, compression, text;
        std::vector<uint32_t> gids;
        uint64_t w = 0, h = 0;
        bool array = false, has_text = false, chunks = false;
    };

    const std::string& want_name_;
    unsigned int want_index_;
    std::vector<frame_t> stack_;
    layer_t layer_;
    unsigned int tile_layers_ = 0;
    size_t tilesets_ = 0;

    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    bool push(bool array) {
        if (stack_.size() >= __max_depth) return fail("nested too deeply");
        stack_.push_back({array, ""});
        return true;
    }

    // Where the next value lands, by the path to it.
    where_t where() const {
        const size_t n = stack_.size();
        if (n == 1 && !stack_[0].array) return where_t::root_field;
        if (n < 3 || stack_[0].array || !stack_[1].array || stack_[2].array) return where_t::other;
        const std::string& list = stack_[0].key;
        if (n == 3 && list == "layers") return where_t::layer_field;
        if (n == 4 && stack_[3].array && list == "layers" && stack_[2].key == "data") return where_t::layer_data;
        if (n == 3 && list == "tilesets" && tilesets_ == 1) return where_t::tileset_field;
        return where_t::other;
    }

    // An object or array starting at `at`: only the layer and tileset lists,
    // layer data and chunks may be containers among the fields that matter.
    bool container(where_t at, bool array) {
        const std::string& k = stack_.back().key;
        if (at == where_t::root_field) {
            if ((k == "layers" || k == "tilesets") && !array) return fail("'" + k + "' is not a list");
            if (k == "orientation" || k == "infinite") return fail("'" + k + "' has the wrong type");
        } else if (at == where_t::layer_field) {
            if (k == "chunks") layer_.chunks = true;
            else if (k == "data" && array) {
                layer_.array = true;
                layer_.gids.clear();
            } else if (k == "data" || k == "type" || k == "name" || k == "width" || k == "height" ||
                     k == "encoding" || k == "compression")
                return fail("layer field '" + k + "' has the wrong type");
        } else if (at == where_t::tileset_field && k == "firstgid") {
            return fail("'firstgid' is not a whole number");
        }
        return true;
    }

    bool value(kind_t kind, uint64_t whole, bool flag, string_t* text) {
        if (stack_.empty()) return fail("not a Tiled map");
        const where_t at = where();
        const std::string& k = stack_.back().key;
        switch (at) {
        case where_t::root_field:
            if (k == "orientation") {
                if (kind != kind_t::text) return fail("'orientation' has the wrong type");
                orientation = *text;
            } else if (k == "infinite") {
                if (kind != kind_t::boolean) return fail("'infinite' has the wrong type");
                infinite = flag;
            } else if (k == "layers" || k == "tilesets") {
                return fail("'" + k + "' is not a list");
            }
            return true;
        case where_t::layer_field:
            if (k == "type" || k == "name" || k == "encoding" || k == "compression") {
                if (kind != kind_t::text) return fail("layer field '" + k + "' has the wrong type");
                (k == "type" ? layer_.type : k == "name" ? layer_.name : k == "encoding" ? layer_.encoding
                                                                                      : layer_.compression) = *text;
            } else if (k == "width" || k == "height") {
                if (kind != kind_t::whole) return fail("layer " + k + " is not a whole number");
                (k == "width" ? layer_.w : layer_.h) = whole;
            } else if (k == "data") {
                if (kind != kind_t::text) return fail("layer field 'data' has the wrong type");
                layer_.text = std::move(*text);
                layer_.has_text = true;
            } else if (k == "chunks") {
                layer_.chunks = true;
            }
            return true;
        case where_t::layer_data:
            if (kind != kind_t::whole || whole > UINT32_MAX) return fail("layer data holds something other than tile ids");
            if (layer_.gids.size() >= __max_map_cells) return fail("layer data is too large");
            _grow(layer_.gids, layer_.gids.size() + 1, __max_map_cells);
            layer_.gids.push_back((uint32_t)whole);
            return true;
        case where_t::tileset_field:
            if (k == "firstgid") {
                if (kind != kind_t::whole || whole > UINT32_MAX) return fail("'firstgid' is not a whole number");
                firstgid = whole;
            }
            return true;
        case where_t::other:
            return true;
        }
        return true;
    }

    // A layer object ended: keep its tile ids when it is the chosen tile layer.
    bool end_layer() {
        layer_t l = std::move(layer_);
        layer_ = {};
        if (l.type != "tilelayer") return true;
        tile_layers_++;
        if (l.chunks || infinite) return fail("infinite maps are not read");
        const bool chosen = !found && (want_name_.empty() ? tile_layers_ == want_index_ : l.name == want_name_);
        if (!chosen) return true;
        found = true;

        if (l.w == 0 || l.h == 0) return fail("tile layer '" + l.name + "' has no size");
        const std::string size = std::to_string(l.w) + " x " + std::to_string(l.h);
        if (l.w > UINT32_MAX || l.h > UINT32_MAX || l.w * l.h > __max_map_cells)
            return fail("a tile layer of " + size + " cells is too large");
        const uint64_t cells = l.w * l.h;
        w = (uint32_t)l.w;
        h = (uint32_t)l.h;

        if (l.array) {
            if (!l.encoding.empty() && l.encoding != "csv") return fail("layer data does not match its encoding");
            if (l.gids.size() != cells)
                return fail("tile layer holds " + std::to_string(l.gids.size()) + " tile ids for " + size + " cells");
            gids = std::move(l.gids);
            return true;
        }
        if (!l.has_text) return fail("tile layer has no data");
        if (l.encoding != "base64") return fail("layer data does not match its encoding");
        std::vector<uint8_t> bytes;
        if (!_base64(l.text, bytes)) return fail("layer data is not valid base64");
        l.text.clear();
        l.text.shrink_to_fit();
        if (!l.compression.empty()) {
            const int bits = l.compression == "zlib" ? 15 : l.compression == "gzip" ? 31 : 0;
            if (!bits) return fail("'" + l.compression + "' compression is not read");
            std::vector<uint8_t> raw;
            if (!_inflate(bytes, bits, 4 * cells, raw)) return fail("layer data is not a valid " + l.compression +
                                                                     " stream of at most " + size + " tile ids");
            bytes.swap(raw);
        }
        if (bytes.size() != 4 * cells)
            return fail("tile layer holds " + std::to_string(bytes.size() / 4) + " tile ids for " + size + " cells");
        gids.resize((size_t)cells);
        for (size_t i = 0; i < gids.size(); i++)
            gids[i] = (uint32_t)bytes[4 * i] | (uint32_t)bytes[4 * i + 1] << 8 | (uint32_t)bytes[4 * i + 2] << 16 |
                      (uint32_t)bytes[4 * i + 3] << 24;
        return true;
    }
};

} // namespace

bool _read_tiled(const std::string& text, const std::string& layer_name, unsigned int layer_index,
                 tiled_layer_t& out, std::string& error) {
    out = {};
    _tiled_reader reader(layer_name, layer_index);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &reader) && reader.finish();
    } catch (const std::exception&) {
        reader.error = "out of memory";
        ok = false;
    }
    if (!ok) {
        error = reader.error.empty() ? "not a Tiled map" : reader.error;
        return false;
    }
    // Global tile ids of the first tileset become sprite numbers; the top
    // four bits are the flip and rotation flags, which are dropped.
    out.cells.resize(reader.gids.size());
    for (size_t i = 0; i < reader.gids.size(); i++) {
        const uint32_t g = reader.gids[i], id = g & 0x0FFFFFFFu;
        out.flipped |= (g & 0xF0000000u) != 0;
        if (id == 0) continue;
        if (id < reader.firstgid || id - reader.firstgid > 255) {
            error = "tile id " + std::to_string(id) + " is not one of sprites 0 to 255 (firstgid " +
                    std::to_string(reader.firstgid) + ")";
            out = {};
            return false;
        }
        out.cells[i] = (uint8_t)(id - reader.firstgid);
    }
    out.w = reader.w;
    out.h = reader.h;
    return true;
}

// ---- internals --------------------------------------------------------------------------------

// Hears of released requests and deleted chunks, so that references to
// surfaces that went away are dropped before anything reuses their memory.
static void _hook() {
    static const bool hooked = [] {
        memory::_on_unreq([](memory::handle_t cell) {
            if (__map.cell == cell) __map = {};
            for (auto it = __flags.begin(); it != __flags.end();)
                it = it->second.sheet.cell == cell ? __flags.erase(it) : std::next(it);
        });
        memory::_on_delchk([](const std::string& chunk) {
            if (__map.cell && __map.chunk == chunk) __map = {};
            for (auto it = __flags.begin(); it != __flags.end();)
                it = it->second.sheet.chunk == chunk ? __flags.erase(it) : std::next(it);
        });
        return true;
    }();
    (void)hooked;
}

// The registered surface a reference stands for, or null once it went away.
static surface_t* _resolve(const _srf_ref_t& ref) {
    if (!ref.cell) return nullptr;
    auto it = __surfaces.find(ref.name);
    if (it == __surfaces.end() || it->second->ptr != ref.cell || !*ref.cell) return nullptr;
    return it->second;
}

static _srf_ref_t _ref(const surface_t* srf) { return {srf->name, srf->ptr, srf->chunk}; }

// The selected sheet's 256 flag bytes; made (all clear) on demand when create
// is set, else null when the sheet has none or there is no sheet.
static uint8_t* _sheet_flags(bool create) {
    if (!__spritesheet) return nullptr;
    auto it = __flags.find(__spritesheet->name);
    if (it != __flags.end() && it->second.sheet.cell == __spritesheet->ptr) return it->second.f.data();
    if (!create) return nullptr;
    _hook();
    _flags_t& entry = __flags[__spritesheet->name];
    entry = {_ref(__spritesheet), {}};
    return entry.f.data();
}

static int64_t _floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Draws the cells of the current map that can reach the clip rectangle, each
// through spr; with flags, only cells whose sprite shares a flag with mask.
static void _draw(int64_t cx, int64_t cy, int64_t x, int64_t y, int64_t cw, int64_t ch, const uint8_t* flags,
                  uint8_t mask) {
    const surface_t* m = _resolve(__map);
    if (!m) {
        w_log("Attempt to draw from inexistent tile map.");
        return;
    }
    if (!__spritesheet) {
        w_log("Attempt to draw from inexistent spritesheet.");
        return;
    }
    const int64_t gw = __spsh_gw, gh = __spsh_gh;
    if (gw == 0 || gh == 0 || cw <= 0 || ch <= 0 || __clip_xb < __clip_xa || __clip_yb < __clip_ya) return;
    // Cell (cx + i, cy + j) lands at (bx + i * gw, by + j * gh) in the target;
    // keep the i and j whose cell overlaps the clip and lies on the map.
    const int64_t bx = x - __cam_x, by = y - __cam_y;
    const int64_t i0 = std::max({_floor_div(__clip_xa - bx, gw), (int64_t)0, -cx});
    const int64_t i1 = std::min({_floor_div(__clip_xb - bx, gw), cw - 1, (int64_t)m->w - 1 - cx});
    const int64_t j0 = std::max({_floor_div(__clip_ya - by, gh), (int64_t)0, -cy});
    const int64_t j1 = std::min({_floor_div(__clip_yb - by, gh), ch - 1, (int64_t)m->h - 1 - cy});
    for (int64_t j = j0; j <= j1; j++) {
        const int64_t py = y + j * gh;
        if (py < INT32_MIN || py > INT32_MAX) continue;  // beyond what spr can place
        const uint8_t* row = *m->ptr + (size_t)(cy + j) * m->w;
        for (int64_t i = i0; i <= i1; i++) {
            const uint8_t n = row[cx + i];
            if (n == 0 || (flags && !(flags[n] & mask))) continue;
            const int64_t px = x + i * gw;
            if (px >= INT32_MIN && px <= INT32_MAX) spr(n, (int)px, (int)py);
        }
    }
}

static std::string _newmap(const std::string& name, const std::string& file, const std::string& layer_name,
                           unsigned int layer_index) {
    tiled_layer_t layer;
    {
        std::string text, error;
        const platform::read_t got = platform::read_file(file, text, false);
        if (got == platform::read_t::too_large) {
            r_log("Can't load map '" + file + "': the file is larger than " + platform::max_read_text +
                  ", the most the engine reads.");
            return "";
        }
        if (got != platform::read_t::ok) {
            r_log("Can't load map '" + file + "': the file cannot be read.");
            return "";
        }
        if (!_read_tiled(text, layer_name, layer_index, layer, error)) {
            r_log("Can't load map '" + file + "': " + error + ".");
            return "";
        }
    }
    if (newsrf(layer.w, layer.h, name, -1).empty()) return "";
    std::memcpy(*__surfaces[name]->ptr, layer.cells.data(), layer.cells.size());
    if (layer.flipped) w_log("Map '" + file + "' has flipped tiles; they are drawn unflipped.");
    log("Loaded map '" + file + "' into the " + std::to_string(layer.w) + " x " + std::to_string(layer.h) +
        " surface '" + name + "'.");
    return name;
}

} // namespace ember::gfx
