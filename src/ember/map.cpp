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
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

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
static bool _read_map_file(const std::string& file, std::string& text, std::string& error);
static int _existing_file(const std::string& path, std::string& text, std::string& error);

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

bool mapinfo(const std::string& file, map_info_t& out) {
    out = {};
    std::string text, error;
    if (!_read_map_file(file, text, error) || !_tiled_info(text, out, error)) {
        r_log("Can't read map '" + file + "': " + error + ".");
        return false;
    }
    return true;
}

bool savemap(const std::string& file, const std::vector<map_layer_t>& layers, const map_options_t& options) {
    const std::string failed = "Can't save map '" + file + "': ";
    std::vector<tiled_cells_t> cells;
    const surface_t* first = nullptr;
    for (const map_layer_t& l : layers) {
        auto it = __surfaces.find(l.map);
        if (it == __surfaces.end()) {
            r_log(failed + "layer '" + l.name + "' names no surface ('" + l.map + "').");
            return false;
        }
        const surface_t* s = it->second;
        if (first && (s->w != first->w || s->h != first->h)) {
            r_log(failed + "surface '" + s->name + "' is " + std::to_string(s->w) + " x " + std::to_string(s->h) +
                  ", not " + std::to_string(first->w) + " x " + std::to_string(first->h) + " as '" + first->name +
                  "'.");
            return false;
        }
        if (!first) first = s;
        cells.push_back({l.name, *s->ptr});
    }

    // A relative file goes to the write folder; an existing map is looked for
    // there first, then where it was read from.
    const std::string path = debug::write_path(file);
    std::string old, error;
    int found = _existing_file(path, old, error);
    if (found == 0 && path != file) found = _existing_file(file, old, error);
    if (found < 0) {
        r_log(failed + error + "; it is left as it was.");
        return false;
    }
    map_options_t o = options;
    if (!o.tilew) o.tilew = __spsh_gw;
    if (!o.tileh) o.tileh = __spsh_gh;
    std::string text;
    if (!_write_tiled(found ? &old : nullptr, cells, first ? first->w : 0, first ? first->h : 0, o, text, error)) {
        r_log(failed + error + (found ? "; it is left as it was." : "."));
        return false;
    }
    old.clear();
    old.shrink_to_fit();
    // Written beside and renamed into place: a failed write keeps the old file.
    switch (platform::replace_file(path, text.data(), text.size(), false)) {
    case platform::write_t::ok: break;
    case platform::write_t::not_regular: r_log(failed + "not a regular file."); return false;
    case platform::write_t::failed: r_log(failed + std::strerror(errno) + "."); return false;
    }
    log("Saved map '" + file + "' (" + std::to_string(first->w) + " x " + std::to_string(first->h) + " cells, " +
        std::to_string(layers.size()) + (layers.size() == 1 ? " tile layer)." : " tile layers)."));
    return true;
}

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
// Given an outline to fill instead (mapinfo), it chooses no layer and keeps no
// tile ids: it checks every top-level tile layer's size and notes its name and
// place, and reads the map's size, cell size and first tileset.
class _tiled_reader final : public nlohmann::json_sax<json> {
public:
    _tiled_reader(const std::string& want_name, unsigned int want_index, map_info_t* info = nullptr)
        : want_name_(want_name), want_index_(want_index), info_(info) {}

    std::string error;
    std::string orientation = "orthogonal";
    bool infinite = false;
    uint64_t firstgid = 1;
    bool found = false;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> gids;  // the chosen layer's, row by row
    // With an outline: each top-level layer's place in the list, and for the
    // tile layers, how many of its fields came before its data.
    std::vector<size_t> tile_places, data_places;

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
        if (stack_.size() == 2 && stack_[1].array && stack_[0].key == "layers") {
            layer_ = {};
            layer_place_ = layers_++;
        }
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
        if (info_ && in_layer_list()) return fail("a layer is not an object");
        return push(true);
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool key(string_t& k) override {
        // The outline and the document must agree on which list is meant.
        if (info_ && stack_.size() == 1 && (k == "layers" || k == "tilesets") && !root_lists_.insert(k).second)
            return fail("'" + k + "' appears twice");
        if (info_ && stack_.size() == 3 && stack_[1].array && stack_[0].key == "layers") {
            if (k == "data" && layer_.data_place == SIZE_MAX) layer_.data_place = layer_.fields;
            layer_.fields++;
        }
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
        if (info_) return finish_info();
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
        size_t fields = 0, data_place = SIZE_MAX;
    };
    // The map's width, height, tilewidth and tileheight, as the outline reads
    // them: unset, or not a whole number.
    static constexpr uint64_t unset_ = UINT64_MAX, wrong_ = UINT64_MAX - 1;
    static constexpr const char* root_sizes_[4] = {"width", "height", "tilewidth", "tileheight"};

    const std::string& want_name_;
    unsigned int want_index_;
    map_info_t* info_;
    std::vector<frame_t> stack_;
    layer_t layer_;
    unsigned int tile_layers_ = 0;
    size_t tilesets_ = 0, layers_ = 0, layer_place_ = 0;
    bool external_tileset_ = false;
    uint64_t sizes_[4] = {unset_, unset_, unset_, unset_};
    std::set<std::string> root_lists_;

    // Whether the next value is an element of the top-level layer list.
    bool in_layer_list() const { return stack_.size() == 2 && stack_[1].array && stack_[0].key == "layers"; }

    uint64_t* root_size(const std::string& k) {
        for (int i = 0; i < 4; i++)
            if (k == root_sizes_[i]) return &sizes_[i];
        return nullptr;
    }

    bool finish_info() {
        for (int i = 0; i < 4; i++) {
            if (sizes_[i] == unset_) return fail(std::string("the map has no '") + root_sizes_[i] + "'");
            if (sizes_[i] == wrong_ || sizes_[i] == 0)
                return fail(std::string("'") + root_sizes_[i] + "' is not a whole number above 0");
        }
        const uint64_t w = sizes_[0], h = sizes_[1];
        if (w > UINT32_MAX || h > UINT32_MAX || w * h > __max_map_cells)
            return fail("a map of " + std::to_string(w) + " x " + std::to_string(h) + " cells is too large");
        info_->w = (uint32_t)w;
        info_->h = (uint32_t)h;
        info_->tilew = sizes_[2];
        info_->tileh = sizes_[3];
        info_->firstgid = firstgid;
        if (external_tileset_) {
            info_->has_tileset = false;
            info_->tileset.clear();
        }
        return true;
    }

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
            if (info_ && root_size(k)) *root_size(k) = wrong_;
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
        if (info_ && in_layer_list()) return fail("a layer is not an object");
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
            } else if (info_ && root_size(k)) {
                *root_size(k) = kind == kind_t::whole ? whole : wrong_;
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
                if (!info_) layer_.text = std::move(*text);
                layer_.has_text = true;
            } else if (k == "chunks") {
                layer_.chunks = true;
            }
            return true;
        case where_t::layer_data:
            if (kind != kind_t::whole || whole > UINT32_MAX) return fail("layer data holds something other than tile ids");
            if (info_) return true;
            if (layer_.gids.size() >= __max_map_cells) return fail("layer data is too large");
            _grow(layer_.gids, layer_.gids.size() + 1, __max_map_cells);
            layer_.gids.push_back((uint32_t)whole);
            return true;
        case where_t::tileset_field:
            if (k == "firstgid") {
                if (kind != kind_t::whole || whole > UINT32_MAX) return fail("'firstgid' is not a whole number");
                firstgid = whole;
            } else if (info_ && k == "image" && kind == kind_t::text) {
                info_->tileset = *text;
                info_->has_tileset = true;
            } else if (info_ && k == "source") {
                external_tileset_ = true;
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
        if (info_) {
            if (l.w == 0 || l.h == 0) return fail("tile layer '" + l.name + "' has no size");
            if (l.w > UINT32_MAX || l.h > UINT32_MAX || l.w * l.h > __max_map_cells)
                return fail("a tile layer of " + std::to_string(l.w) + " x " + std::to_string(l.h) +
                            " cells is too large");
            if (!l.array && !l.has_text) return fail("tile layer '" + l.name + "' has no data");
            info_->layers.push_back(l.name);
            tile_places.push_back(layer_place_);
            data_places.push_back(l.data_place);
            return true;
        }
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

// Runs the reader over the whole text; false with why when it is no map
// the reader takes.
static bool _run_reader(const std::string& text, _tiled_reader& reader, std::string& error) {
    bool ok = false;
    try {
        ok = json::sax_parse(text, &reader) && reader.finish();
    } catch (const std::exception&) {
        reader.error = "out of memory";
        ok = false;
    }
    if (!ok) error = reader.error.empty() ? "not a Tiled map" : reader.error;
    return ok;
}

bool _read_tiled(const std::string& text, const std::string& layer_name, unsigned int layer_index,
                 tiled_layer_t& out, std::string& error) {
    out = {};
    _tiled_reader reader(layer_name, layer_index);
    if (!_run_reader(text, reader, error)) return false;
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

bool _tiled_info(const std::string& text, map_info_t& out, std::string& error) {
    out = {};
    _tiled_reader reader("", 0, &out);
    if (_run_reader(text, reader, error)) return true;
    out = {};
    return false;
}

namespace {

using ojson = nlohmann::ordered_json;

// Stands for a layer's data while the document is printed; the tile ids go in
// its place afterwards, on one line, without a JSON value per cell.
const std::string __data_mark = "\\u0001ember-data-";  // as printed

ojson _tile_layer(uint64_t id, const std::string& name, uint32_t w, uint32_t h) {
    ojson l = ojson::object();
    l["data"] = nullptr;
    l["height"] = h;
    l["id"] = id;
    l["name"] = name;
    l["opacity"] = 1;
    l["type"] = "tilelayer";
    l["visible"] = true;
    l["width"] = w;
    l["x"] = 0;
    l["y"] = 0;
    return l;
}

ojson _new_map(uint32_t w, uint32_t h, const map_options_t& o) {
    const size_t slash = o.tileset.find_last_of("/\\");
    std::string base = slash == std::string::npos ? o.tileset : o.tileset.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    const uint32_t columns = o.sheetw / o.tilew;
    ojson ts = ojson::object();
    ts["columns"] = columns;
    ts["firstgid"] = 1;
    ts["image"] = o.tileset;
    ts["imageheight"] = o.sheeth;
    ts["imagewidth"] = o.sheetw;
    ts["margin"] = 0;
    ts["name"] = base;
    ts["spacing"] = 0;
    ts["tilecount"] = (uint64_t)columns * (o.sheeth / o.tileh);
    ts["tileheight"] = o.tileh;
    ts["tilewidth"] = o.tilew;

    ojson m = ojson::object();
    m["compressionlevel"] = -1;
    m["height"] = h;
    m["infinite"] = false;
    m["layers"] = ojson::array();
    m["nextlayerid"] = 1;
    m["nextobjectid"] = 1;
    m["orientation"] = "orthogonal";
    m["renderorder"] = "right-down";
    m["tiledversion"] = "1.10.2";
    m["tileheight"] = o.tileh;
    m["tilesets"] = ojson::array({ts});
    m["tilewidth"] = o.tilew;
    m["type"] = "map";
    m["version"] = "1.10";
    m["width"] = w;
    return m;
}

// The pairs of an object in their order. ordered_json's own insertion looks
// through every key for a duplicate, which makes a large object quadratic;
// the code below keeps its own index and appends to the pairs directly.
using _pairs_t = ojson::object_t::Container;

_pairs_t& _pairs(ojson& object) { return object.get_ref<ojson::object_t&>(); }

// Builds the document of an existing map as ojson::parse would, a duplicate
// key keeping its first place and its last value, but leaves out the data
// (and chunks) of the top-level tile layers: those at places tiles (sorted)
// of the root's layer list. Each object holds an index of its keys once it
// has more than a few, so that reading stays linear in the text.
class _dom_reader {
public:
    _dom_reader(ojson& root, const std::vector<size_t>& tiles) : root_(root), tiles_(tiles) {}

    bool null() { return put(ojson(nullptr)); }
    bool boolean(bool v) { return put(ojson(v)); }
    bool number_integer(ojson::number_integer_t v) { return put(ojson(v)); }
    bool number_unsigned(ojson::number_unsigned_t v) { return put(ojson(v)); }
    bool number_float(ojson::number_float_t v, const std::string&) { return put(ojson(v)); }
    bool string(std::string& v) { return put(ojson(std::move(v))); }
    bool binary(ojson::binary_t& v) { return put(ojson(std::move(v))); }
    bool start_object(size_t) {
        if (stack_.size() == 2 && root_key_ == "layers") tile_ = std::binary_search(tiles_.begin(), tiles_.end(), ++place_);
        return open(ojson::value_t::object);
    }
    bool start_array(size_t) { return open(ojson::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        if (stack_.size() == 1) root_key_ = k;
        frame_t& f = stack_.back();
        const bool keep = !(stack_.size() == 3 && root_key_ == "layers" && tile_ && (k == "data" || k == "chunks"));
        slot_ = nullptr;
        if (!keep || !f.value) return true;
        _pairs_t& pairs = _pairs(*f.value);
        if (f.index.empty() && pairs.size() >= __indexed_from)
            for (size_t i = 0; i < pairs.size(); i++) f.index.emplace(pairs[i].first, i);
        size_t at = pairs.size();
        if (f.index.empty()) {
            for (size_t i = 0; i < pairs.size() && at == pairs.size(); i++)
                if (pairs[i].first == k) at = i;
        } else {
            at = f.index.emplace(k, pairs.size()).first->second;
        }
        if (at == pairs.size()) pairs.emplace_back(std::move(k), nullptr);
        slot_ = &pairs[at].second;
        return true;
    }

    template <class Exception> bool parse_error(size_t, const std::string&, const Exception& ex) { throw ex; }

private:
    static constexpr size_t __indexed_from = 8;
    struct frame_t {
        ojson* value;  // null: left out, with everything inside it
        std::unordered_map<std::string, size_t> index;
    };

    // Places v where the parser is: the root, the end of an array, or the
    // slot of the last key read. Null when it is left out.
    ojson* place(ojson&& v) {
        if (stack_.empty()) return &(root_ = std::move(v));
        ojson* parent = stack_.back().value;
        if (!parent) return nullptr;
        if (parent->is_array()) {
            parent->get_ref<ojson::array_t&>().push_back(std::move(v));
            return &parent->get_ref<ojson::array_t&>().back();
        }
        ojson* slot = slot_;
        slot_ = nullptr;
        if (slot) *slot = std::move(v);
        return slot;
    }
    bool put(ojson&& v) {
        place(std::move(v));
        return true;
    }
    bool open(ojson::value_t type) {
        stack_.push_back(frame_t{place(ojson(type)), {}});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    ojson& root_;
    const std::vector<size_t>& tiles_;
    std::vector<frame_t> stack_;
    ojson* slot_ = nullptr;  // where the value of the last key goes; null: left out
    std::string root_key_;
    size_t place_ = SIZE_MAX;  // of the layer object last opened in the root's list
    bool tile_ = false;
};

// The largest layer id anywhere among these layers and the groups inside them.
uint64_t _max_layer_id(const ojson& layers) {
    uint64_t most = 0;
    for (const ojson& l : layers) {
        if (!l.is_object()) continue;
        auto id = l.find("id");
        if (id != l.end() && id->is_number_unsigned()) most = std::max<uint64_t>(most, id->get<uint64_t>());
        auto inner = l.find("layers");
        if (inner != l.end() && inner->is_array()) most = std::max(most, _max_layer_id(*inner));
    }
    return most;
}

// The tile ids of w * h cells as one JSON array: sprite n > 0 is n + firstgid.
std::string _data_text(const uint8_t* cells, size_t count, uint64_t firstgid) {
    std::string t;
    t.reserve(count * 5 + 2);
    t += '[';
    for (size_t i = 0; i < count; i++) {
        if (i) t += ", ";
        t += std::to_string(cells[i] ? cells[i] + firstgid : 0);
    }
    t += ']';
    return t;
}

} // namespace

bool _write_tiled(const std::string* existing, const std::vector<tiled_cells_t>& layers, uint32_t w, uint32_t h,
                  const map_options_t& options, std::string& out, std::string& error) {
    out.clear();
    if (layers.empty()) {
        error = "no layers given";
        return false;
    }
    if (w == 0 || h == 0 || (uint64_t)w * h > __max_map_cells) {
        error = "a map of " + std::to_string(w) + " x " + std::to_string(h) + " cells cannot be written";
        return false;
    }
    const size_t cells = (size_t)w * h;
    try {
        ojson doc;
        uint64_t firstgid = 1;
        if (!existing) {
            if (!options.tilew || !options.tileh || !options.sheetw || !options.sheeth) {
                error = "the tile and sheet sizes must be above 0";
                return false;
            }
            doc = _new_map(w, h, options);
            uint64_t id = 1;
            for (const tiled_cells_t& l : layers) doc["layers"].push_back(_tile_layer(id++, l.name, w, h));
            doc["nextlayerid"] = id;
        } else {
            map_info_t info;
            _tiled_reader reader("", 0, &info);
            if (!json::sax_parse(*existing, &reader) || !reader.finish()) {
                error = reader.error.empty() ? "not a Tiled map" : reader.error;
                return false;
            }
            firstgid = info.firstgid;
            // Read whole, but for the data of its top-level tile layers, which
            // is replaced anyway and can be the bulk of the file.
            const std::vector<size_t>& tiles = reader.tile_places;
            _dom_reader dom(doc, tiles);
            ojson::sax_parse(*existing, &dom);

            ojson& old = doc["layers"];  // made empty when the map has none
            if (old.is_null()) old = ojson::array();
            uint64_t next = _max_layer_id(old) + 1;
            auto nl = doc.find("nextlayerid");
            if (nl != doc.end() && nl->is_number_unsigned()) next = std::max(next, nl->get<uint64_t>());
            if (next == 0 || next > INT32_MAX - layers.size()) {  // Tiled's ids are ints
                error = "the map's layer ids run out";
                return false;
            }

            // The given layers, each taking the fields of the first unused old
            // tile layer of its name.
            ojson given = ojson::array();
            std::vector<bool> used(tiles.size(), false);
            for (const tiled_cells_t& l : layers) {
                size_t k = 0;
                while (k < tiles.size() && (used[k] || info.layers[k] != l.name)) k++;
                if (k == tiles.size()) {
                    given.push_back(_tile_layer(next++, l.name, w, h));
                    continue;
                }
                used[k] = true;
                // The old fields in their order, with data back where it was.
                const ojson& was = old.at(tiles[k]);
                ojson now = ojson::object();
                size_t at = 0;
                const size_t data_at = std::min(reader.data_places[k], was.size());
                // The old keys are unique and hold no data: they are appended as they are.
                for (auto it = was.begin(); it != was.end(); ++it, at++) {
                    if (at == data_at) _pairs(now).emplace_back("data", nullptr);
                    if (it.key() != "encoding" && it.key() != "compression") _pairs(now).emplace_back(it.key(), it.value());
                }
                now["data"] = nullptr;  // at the end when it was
                now["width"] = w;
                now["height"] = h;
                given.push_back(std::move(now));
            }
            // In the place of the first old tile layer, or last without one.
            ojson list = ojson::array();
            for (size_t i = 0; i < old.size(); i++) {
                const bool is_tile = std::binary_search(tiles.begin(), tiles.end(), i);
                if (is_tile && i == tiles.front())
                    for (ojson& l : given) list.push_back(std::move(l));
                if (!is_tile) list.push_back(std::move(old[i]));
            }
            if (tiles.empty())
                for (ojson& l : given) list.push_back(std::move(l));
            old = std::move(list);
            doc["width"] = w;
            doc["height"] = h;
            doc["nextlayerid"] = next;
        }

        // Sprite numbers become ids of the first tileset, clear of the flip bits.
        uint8_t most = 0;
        for (const tiled_cells_t& l : layers) most = std::max(most, *std::max_element(l.cells, l.cells + cells));
        if (most && firstgid + most > 0x0FFFFFFFu) {
            error = "sprite " + std::to_string(most) + " would be tile id " + std::to_string(firstgid + most) +
                    ", past the largest (firstgid " + std::to_string(firstgid) + ")";
            return false;
        }

        // Every given layer's data is marked with its position, the document
        // printed, and the marks replaced by the tile ids.
        size_t n = 0;
        for (ojson& l : doc["layers"])
            if (n < layers.size() && l.is_object() && l.contains("data") && l["data"].is_null() &&
                l.value("type", "") == "tilelayer")
                l["data"] = "\001ember-data-" + std::to_string(n++);
        std::string text;
        try {
            text = doc.dump(1, ' ', false, nlohmann::detail::error_handler_t::strict);
        } catch (const nlohmann::json::type_error&) {
            error = "a name is not UTF-8 text";
            return false;
        }
        size_t marks = 0;
        for (size_t at = text.find(__data_mark); at != std::string::npos; at = text.find(__data_mark, at + 1)) marks++;
        if (n != layers.size() || marks != n) {
            error = "the map holds text the engine uses to mark layer data";
            return false;
        }
        out.reserve(text.size() + n * (cells * 5 + 2));
        size_t from = 0;
        for (size_t i = 0; i < n; i++) {
            const std::string mark = "\"" + __data_mark + std::to_string(i) + "\"";
            const size_t at = text.find(mark, from);
            if (at == std::string::npos) {
                error = "the map holds text the engine uses to mark layer data";
                out.clear();
                return false;
            }
            out.append(text, from, at - from);
            out += _data_text(layers[i].cells, cells, firstgid);
            from = at + mark.size();
        }
        out.append(text, from, std::string::npos);
        out += '\n';
    } catch (const nlohmann::json::exception&) {
        error = "not a Tiled map";
        out.clear();
        return false;
    } catch (const std::exception&) {
        error = "out of memory";
        out.clear();
        return false;
    }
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

// Reads a map file whole, as newmap does. False with the reason.
static bool _read_map_file(const std::string& file, std::string& text, std::string& error) {
    const platform::read_t got = platform::read_file(file, text, false);
    if (got == platform::read_t::too_large) {
        error = std::string("the file is larger than ") + platform::max_read_text + ", the most the engine reads";
        return false;
    }
    if (got != platform::read_t::ok) {
        error = "the file cannot be read";
        return false;
    }
    return true;
}

// The file savemap would replace: 1 with its text, 0 when nothing is there,
// -1 with the reason when something is there that cannot be read.
static int _existing_file(const std::string& path, std::string& text, std::string& error) {
    if (_read_map_file(path, text, error)) return 1;
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return 0;
    if (std::filesystem::is_directory(status)) error = "it is a folder";
    else if (error == "the file cannot be read") error = "the file exists but cannot be read";
    return -1;
}

static std::string _newmap(const std::string& name, const std::string& file, const std::string& layer_name,
                           unsigned int layer_index) {
    tiled_layer_t layer;
    {
        std::string text, error;
        if (!_read_map_file(file, text, error)) {
            r_log("Can't load map '" + file + "': " + error + ".");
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
