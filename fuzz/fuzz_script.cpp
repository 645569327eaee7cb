// Script level: random engine globals with random arguments, called through
// the Lua C API in one engine instance. No call may crash, hang, touch memory
// it does not own or raise a script error.
//
// Input: a sequence of calls, each four bytes choosing the global, a byte
// giving the argument count (0-8) and the arguments, each a kind byte followed
// by its data (see push_arg). The four bytes name the global by a hash of its
// name (the first global at or after that hash), so a stored input keeps
// calling the same globals when the registry grows or changes order. Globals that end the process or reach the desktop are
// never called; sizes that would make a run slow or take gigabytes are
// skipped. Waits take no time: the engine's clock runs unpaced.
// After every input the engine is brought back to the state it started in
// (script_reset.h).
// With EMBER_FUZZ_TRACE set, every call is written to standard error as a
// line of script, which turns a failing input into a script to report.
#include "fuzz_common.h"
#include "script_reset.h"

#include "ember/audio.h"
#include "ember/drawing.h"
#include "ember/gfx_internal.h"
#include "ember/lua.h"
#include "ember/lua_lib.h"
#include "ember/math.h"
#include "ember/time.h"
#include "ember/window.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

using namespace ember;

// Ends the process, opens a URL, or reads and writes the desktop's clipboard.
const std::set<std::string> __excluded = {"abort", "abort_brutal", "url", "clipboard"};

// Largest chunk, surface or screen (in bytes or pixels) a call may ask for.
constexpr uint64_t __max_bytes = 2u << 20;
constexpr unsigned __max_calls = 64;
constexpr size_t __max_windows = 4;

std::vector<std::pair<uint32_t, std::string>> __names;  // callable globals by name hash

const double __specials[] = {
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300, -1e300, 1e-300, -0.0,
    0.5, -0.5, 1.5, 2.5, -2.5, 255.5, 0.49999999999999994, 127, 128, 255, 256, 65535, 65536, 2147483647.0,
    2147483648.0, -2147483648.0, -2147483649.0, 4294967295.0, 4294967296.0, 4294967296.5, 9007199254740993.0,
    -1, 16384, 16385, 0x4800, 163840, 1e10, -1e10, 3.4e38, 3.5e38, 1.2e-38,
};

const char* const __strings[] = {
    "", "sheet", "1", "2", "fz", "_ember_", "c1", "c2", "default", "smol", "__ember__", "w1", "w2",
    "a.png", "font.png", "missing.png", ".png", "pico8", "oxu_splendor128", "PICO8",
    "h4:0123456789ABCDEF", "4:0001020304050607", "h2:", "0:", "h:1", "h99999999999:1", "-4:00", "1:",
    "3|41=0303000|FFFF", "5|", "|", "2|20AC=0202000|F|41=FFFFFF0|", "A|41=0808FF0|00",
    "wmode", "smode", "screen", "title", "top", "trsp", "lay", "display", "focus",
    "resize", "fullscreen", "borderless", "fixed", "stretch", "intscale", "scale",
    "0x10", "  12  ", "1e400", "-7.5", "nan", "0x7FFFFFFF", "-0x80000000", "AbC", "\xff\xfe\x80",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 !?.,", "\t\n\r",
};

struct reader {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t u8() {
        if (!n) return 0;
        n--;
        return *p++;
    }
    uint16_t u16() { return (uint16_t)(u8() | u8() << 8); }
    uint32_t u32() { return (uint32_t)u16() | (uint32_t)u16() << 16; }
    double f64() {
        uint64_t v = (uint64_t)u32() | (uint64_t)u32() << 32;
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    std::string bytes(size_t len) {
        len = std::min(len, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

int noop(lua_State*) { return 0; }

template <size_t N, typename T>
const T& pick(const T (&table)[N], uint8_t b) { return table[b % N]; }

// Pushes one argument value; tables nest at most two deep.
void push_arg(lua_State* L, reader& r, int depth = 0) {
    switch (r.u8() % 16) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, r.u8() & 1); break;
    case 2: lua_pushinteger(L, (int8_t)r.u8()); break;
    case 3: lua_pushinteger(L, (int16_t)r.u16()); break;
    case 4: lua_pushnumber(L, (double)(int32_t)r.u32()); break;
    case 5: lua_pushnumber(L, r.f64()); break;
    case 6: lua_pushnumber(L, pick(__specials, r.u8())); break;
    case 7: lua_pushnumber(L, (int8_t)r.u8() + 0.5); break;
    case 8:
    case 9: lua_pushstring(L, pick(__strings, r.u8())); break;
    case 10: {
        const std::string s = r.bytes(r.u8() % 48);
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case 11: {  // long text of a repeated piece
        const size_t len = r.u16() % 8192;
        const std::string piece = r.bytes(1 + r.u8() % 4);
        std::string s;
        s.reserve(len);
        while (!piece.empty() && s.size() < len) s += piece;
        lua_pushlstring(L, s.data(), std::min(s.size(), len));
        break;
    }
    case 12: {  // a special number as text
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", pick(__specials, r.u8()));
        lua_pushstring(L, text);
        break;
    }
    case 13: {  // list
        lua_newtable(L);
        const int n = depth < 2 ? r.u8() % 10 : 0;
        for (int i = 1; i <= n; i++) {
            push_arg(L, r, depth + 1);
            lua_rawseti(L, -2, i);
        }
        break;
    }
    case 14: {  // map with integer keys (swap tables)
        lua_newtable(L);
        const int n = depth < 2 ? r.u8() % 10 : 0;
        for (int i = 0; i < n; i++) {
            lua_pushinteger(L, (int16_t)r.u16());
            push_arg(L, r, depth + 1);
            lua_rawset(L, -3);
        }
        break;
    }
    default:
        if (r.u8() & 1) lua_pushcfunction(L, noop);
        else lua_pushlightuserdata(L, &fuzz::__start);
        break;
    }
}

// A value as script text, for the trace.
std::string literal(lua_State* L, int index, int depth = 0) {
    char text[64];
    switch (lua_type(L, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER: {
        const double v = lua_tonumber(L, index);
        if (std::isnan(v)) return "0/0";
        if (std::isinf(v)) return v > 0 ? "1/0" : "-1/0";
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        std::string out = "\"";
        for (size_t i = 0; i < len; i++) {
            const unsigned char c = (unsigned char)s[i];
            if (c >= 32 && c < 127 && c != '"' && c != '\\') out += (char)c;
            else {
                std::snprintf(text, sizeof text, "\\%03u", c);
                out += text;
            }
        }
        return out + "\"";
    }
    case LUA_TTABLE: {
        if (depth > 2) return "{}";
        std::string out = "{";
        const int t = index > 0 ? index : lua_gettop(L) + index + 1;
        lua_pushnil(L);
        while (lua_next(L, t)) {
            out += "[" + literal(L, -2, depth + 1) + "] = " + literal(L, -1, depth + 1) + ", ";
            lua_pop(L, 1);
        }
        return out + "}";
    }
    case LUA_TFUNCTION: return "function() end";
    default: return "nil --[[userdata]]";
    }
}

void trace(lua_State* L, const std::string& name, int nargs) {
    static const bool on = std::getenv("EMBER_FUZZ_TRACE") != nullptr;
    if (!on) return;
    std::string line = name + "(";
    for (int i = 1; i <= nargs; i++) line += (i > 1 ? ", " : "") + literal(L, i + 1);
    std::fprintf(stderr, "%s)\n", line.c_str());
}

// Argument i of the call being prepared, read by the bindings' conventions.
// The function sits at stack index 1, so argument i is at i + 1.
uint32_t arg_u(lua_State* L, int i) { return (uint32_t)lua::arg_int(L, i + 1); }
int32_t arg_i(lua_State* L, int i) { return lua::arg_int(L, i + 1); }
bool is_string(lua_State* L, int i) { return lua_type(L, i + 1) == LUA_TSTRING; }

void set_arg(lua_State* L, int i, const char* text) {
    lua_pushstring(L, text);
    lua_replace(L, i + 1);
}

// A non-negative address beyond the limit would grow a chunk to gigabytes.
bool far_address(lua_State* L, int i, uint64_t size = 0) {
    const int32_t a = arg_i(L, i);
    return a >= 0 && (uint64_t)a + size > __max_bytes;
}

// Decides whether the call is made, and adjusts the arguments that must not
// reach the desktop or the file system outside the working directory.
bool allowed(lua_State* L, const std::string& name, int& nargs) {
    if (name == "assert") {  // only with a true condition
        lua_pushboolean(L, 1);
        if (nargs == 0) nargs = 1;
        else lua_replace(L, 2);
        return true;
    }
    if (name == "file") {  // only two files of its own
        if (nargs >= 1) set_arg(L, 1, arg_u(L, 1) & 1 ? "fuzz_file1.txt" : "fuzz_file0.txt");
        return true;
    }
    if (name == "srfshot") {
        unsigned int w = 0, h = 0;
        gfx::srfsize(&w, &h);
        const uint64_t s = arg_u(L, 1);
        if ((uint64_t)w * h * s * s > __max_bytes) return false;
        if (nargs >= 2) set_arg(L, 2, "fuzz_shot");
        return true;
    }
    if (name == "newchk") {
        if (arg_u(L, 1) > __max_bytes) return false;
        fuzz::__new_chunks.insert(lua::_safestring(L, 3));
        return true;
    }
    if (name == "modchk") return arg_u(L, 1) <= __max_bytes;
    if (name == "newsrf") {
        if (is_string(L, 1)) {
            for (int i = 2; i <= nargs; i++)
                if (!is_string(L, i) && far_address(L, i)) return false;
            return true;
        }
        const uint64_t size = (uint64_t)arg_u(L, 1) * arg_u(L, 2);
        if (size > UINT32_MAX) return true;  // refused by the engine: worth calling
        if (size > __max_bytes) return false;
        for (int i = 3; i <= nargs; i++)
            if (!is_string(L, i) && far_address(L, i, size)) return false;
        return true;
    }
    if (name == "newfnt") {
        for (int i = 2; i <= nargs; i++)
            if (!is_string(L, i) && far_address(L, i)) return false;
        return true;
    }
    if (name == "newwin") {
        if (gfx::__windows.size() >= __max_windows) return false;
        const uint64_t w = arg_u(L, 2), h = arg_u(L, 3), s = arg_u(L, 4);
        if (w * s > 2048 || h * s > 2048 || w * h > __max_bytes) return false;
        return nargs < 7 || !far_address(L, 7, w * h);
    }
    if (name == "winspec" && nargs >= 2) {
        const std::string key = lua::_safestring(L, 2);
        if (key == "screen") {
            const uint64_t w = arg_u(L, 2), h = arg_u(L, 3);
            return w <= 4096 && h <= 4096 && w * h <= __max_bytes;
        }
        if (key == "lay") return arg_i(L, 4) <= 2048 && arg_i(L, 5) <= 2048;
        if (key == "smode" && nargs >= 3) {
            // A window resized in "resize" mode gets a screen of its size
            // divided by the scale.
            const float sx = lua::arg_float(L, 4), sy = lua::arg_float(L, 5);
            return !(sx > 0 && sx < 1) && !(sy > 0 && sy < 1);
        }
    }
    return true;
}

void write_png_files() {
    // An 8 x 8 image in five colours, and a font image: a background row
    // above three ink shapes separated by clear columns.
    std::vector<uint8_t> img(8 * 8 * 4);
    const uint32_t colours[] = {0xFF000000, 0xFF5352AB, 0xFFFFFFFF, 0xFF00FF00, 0xFF4D00FF};
    for (int i = 0; i < 64; i++) std::memcpy(&img[i * 4], &colours[(i * 7 / 3) % 5], 4);
    lodepng_encode32_file("a.png", img.data(), 8, 8);
    const int fw = 12, fh = 7;
    std::vector<uint8_t> font(fw * fh * 4, 0);
    for (int i = 0; i < fw * fh; i++) font[i * 4 + 3] = 255;
    for (int y = 1; y < fh; y++)
        for (int x = 0; x < fw; x++)
            if (x % 4 != 3 && (x + y) % 3 != 0) std::memset(&font[(y * fw + x) * 4], 255, 4);
    lodepng_encode32_file("font.png", font.data(), fw, fh);
}


// FNV-1a; fuzz/script_corpus.py computes the same.
uint32_t name_hash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

const std::string& pick_global(uint32_t v) {
    auto it = std::lower_bound(__names.begin(), __names.end(), std::make_pair(v, std::string()));
    return (it == __names.end() ? __names.front() : *it).second;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_engine();
    // Waits return at once: a script asking to sleep for a day is fine, the
    // fuzzer just does not wait for it.
    time::set_unpaced(true);
    lua::init_lua(true);
    write_png_files();
    size_t groups = 0;
    const lua::binding_group_t* const* reg = lua::registry(&groups);
    for (size_t g = 0; g < groups; g++)
        for (size_t i = 0; i < reg[g]->count; i++)
            if (!__excluded.count(reg[g]->rows[i].name))
                __names.emplace_back(name_hash(reg[g]->rows[i].name), reg[g]->rows[i].name);
    std::sort(__names.begin(), __names.end());
    for (size_t i = 1; i < __names.size(); i++)
        if (__names[i].first == __names[i - 1].first) {
            std::fprintf(stderr, "globals %s and %s share a name hash\n", __names[i - 1].second.c_str(),
                         __names[i].second.c_str());
            std::abort();
        }
    fuzz::record_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = lua::__l;
    reader r{data, size};
    for (unsigned calls = 0; calls < __max_calls && !r.empty(); calls++) {
        const std::string& name = pick_global(r.u32());
        int nargs = r.u8() % 9;
        lua_settop(L, 0);
        lua_getglobal(L, name.c_str());
        FUZZ_CHECK(lua_isfunction(L, 1));
        for (int i = 0; i < nargs; i++) push_arg(L, r);
        if (!allowed(L, name, nargs)) continue;
        lua_settop(L, nargs + 1);
        trace(L, name, nargs);
        if (lua_pcall(L, nargs, LUA_MULTRET, 0) != 0) {
            std::fprintf(stderr, "%s raised a script error: %s\n", name.c_str(), lua_tostring(L, -1));
            std::abort();
        }
    }
    lua_settop(L, 0);
    fuzz::reset();
    return 0;
}
