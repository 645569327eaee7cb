#include "ember/sprite.h"

#include "ember/debug.h"
#include "ember/gfx_internal.h"
#include "ember/math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Byte-permute blits where the compiler can target them; the CPU is asked at
// start-up, and everything else takes the portable loops.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define EMBER_SPRITE_WIDE 1
#include <immintrin.h>
#else
#define EMBER_SPRITE_WIDE 0
#endif

namespace ember::gfx {

using debug::w_log;

// ---- module state --------------------------------------------------------------------
uint32_t __spsh_gw = 8, __spsh_gh = 8;                // grid cell size in pixels
uint32_t __spsh_nx = 0, __spsh_ny = 0, __spsh_ns = 0;  // cells per row, per column, in all

#if EMBER_SPRITE_WIDE
static bool _wide_ok();
static bool __wide = _wide_ok();  // 64-pixel blits in use
#endif

static void _grid();
static void _blit(int64_t dx, int64_t dy, int64_t w, int64_t h, int64_t ox, int64_t oy, bool flip_x,
                  bool flip_y);
static int32_t _trunc(float f);

// ---- sprites -------------------------------------------------------------------------
void spritesheet(std::string name) {
    auto it = __surfaces.find(name);
    if (it == __surfaces.end()) {
        debug::r_log("Cannot set inexistent surface '" + name + "' as spritesheet.");
        return;
    }
    __spritesheet = it->second;
    _grid();
}

void sprgrid(unsigned int gw, unsigned int gh) {
    __spsh_gw = gw;
    __spsh_gh = gh;
    _grid();
}

void palt(unsigned char c, bool transparent) { __trnspncy[c] = transparent; }

void spr(unsigned int n, int x, int y) {
    if (!__spritesheet) {
        w_log("Attempt to draw from inexistent spritesheet.");
        return;
    }
    if (n >= __spsh_ns || !_prepare_sheet()) return;
    const raster_t& ras = __raster;
    int64_t dx = (int64_t)x - ras.cam_x, dy = (int64_t)y - ras.cam_y;
    int64_t gw = __spsh_gw, gh = __spsh_gh;
    if (dx > ras.xb || dy > ras.yb || dx + gw <= ras.xa || dy + gh <= ras.ya) return;
    _blit(dx, dy, gw, gh, (n % __spsh_nx) * gw, (n / __spsh_nx) * gh, false, false);
}

void spr(unsigned int n, int x, int y, unsigned int w, unsigned int h, bool flip_x, bool flip_y) {
    if (!__spritesheet) {
        w_log("Attempting to draw from inexistant spritesheet.");
        return;
    }
    if (n >= __spsh_ns || !_prepare_sheet()) return;
    const raster_t& ras = __raster;
    int64_t dx = (int64_t)x - ras.cam_x, dy = (int64_t)y - ras.cam_y;
    if (dx > ras.xb || dy > ras.yb) return;
    uint64_t col = n % __spsh_nx, row = n / __spsh_nx;
    uint64_t cw = std::min<uint64_t>(w, __spsh_nx - col), ch = std::min<uint64_t>(h, __spsh_ny - row);
    int64_t pw = (int64_t)(cw * __spsh_gw), ph = (int64_t)(ch * __spsh_gh);
    if (pw == 0 || ph == 0 || dx + pw <= ras.xa || dy + ph <= ras.ya) return;
    _blit(dx, dy, pw, ph, col * __spsh_gw, row * __spsh_gh, flip_x, flip_y);
}

void sspr(int sx, int sy, unsigned int w, unsigned int h, int x, int y) {
    if (!__spritesheet) {
        w_log("Attempt to draw from inexistent spritesheet.");
        return;
    }
    if (!_prepare_sheet()) return;
    const raster_t& ras = __raster;
    int64_t sw = (int32_t)w, sh = (int32_t)h;
    int64_t dx = (int64_t)x - ras.cam_x, dy = (int64_t)y - ras.cam_y;
    if (dx > ras.xb || dy > ras.yb || dx + sw <= ras.xa || dy + sh <= ras.ya) return;
    // Keep the offsets whose source lies on the sheet; the rest keeps its place.
    int64_t i0 = std::max<int64_t>(0, -(int64_t)sx), i1 = std::min<int64_t>(sw, (int64_t)__spritesheet->w - sx);
    int64_t j0 = std::max<int64_t>(0, -(int64_t)sy), j1 = std::min<int64_t>(sh, (int64_t)__spritesheet->h - sy);
    if (i1 <= i0 || j1 <= j0) return;
    _blit(dx + i0, dy + j0, i1 - i0, j1 - j0, sx + i0, sy + j0, false, false);
}

void sspr(int sx, int sy, unsigned int sw, unsigned int sh, int x, int y, int dw, int dh) {
    if (!__spritesheet) {
        w_log("Attempt to draw from inexistent spritesheet.");
        return;
    }
    if (!_prepare_sheet()) return;
    const raster_t& ras = __raster;
    // Source sizes of 2^31 or more are negative in signed arithmetic: nothing.
    int64_t srcx = sx, srcy = sy, srcw = (int32_t)sw, srch = (int32_t)sh, dstw = dw, dsth = dh;
    int64_t W = __spritesheet->w, H = __spritesheet->h;
    if (srcw <= 0 || srch <= 0 || dstw == 0 || dsth == 0) return;
    if (srcx > W || srcy > H || srcx + srcw <= 0 || srcy + srch <= 0) return;

    // Trim the source to the sheet and shrink the destination in proportion.
    int64_t bx = (int64_t)x - ras.cam_x, by = (int64_t)y - ras.cam_y;
    if (srcx < 0) {
        int64_t k = dstw * srcx / srcw;
        bx -= k; dstw += k; srcw += srcx; srcx = 0;
    }
    if (srcy < 0) {
        int64_t k = dsth * srcy / srch;
        by -= k; dsth += k; srch += srcy; srcy = 0;
    }
    if (srcx + srcw > W) {
        int64_t t = srcx + srcw - W;
        dstw -= dstw * t / srcw; srcw -= t;
    }
    if (srcy + srch > H) {
        int64_t t = srcy + srch - H;
        dsth -= dsth * t / srch; srch -= t;
    }
    if (srcw <= 0 || srch <= 0 || dstw == 0 || dsth == 0) return;

    float fx = std::fabs((float)srcw / (float)dstw), fy = std::fabs((float)srch / (float)dsth);

    // Visible index runs; index i covers bx + i, or bx - i when mirrored.
    int64_t adw = std::llabs(dstw), adh = std::llabs(dsth);
    int64_t i0, i1, j0, j1;
    if (dstw > 0) {
        i0 = std::max<int64_t>(0, ras.xa - bx);
        i1 = std::min<int64_t>(adw, ras.xb - bx + 1);
    } else {
        i0 = std::max<int64_t>(0, bx - ras.xb);
        i1 = std::min<int64_t>(adw, bx - ras.xa + 1);
    }
    if (dsth > 0) {
        j0 = std::max<int64_t>(0, ras.ya - by);
        j1 = std::min<int64_t>(adh, ras.yb - by + 1);
    } else {
        j0 = std::max<int64_t>(0, by - ras.yb);
        j1 = std::min<int64_t>(adh, by - ras.ya + 1);
    }
    if (i1 <= i0 || j1 <= j0 || !ras.sheet) return;

    // Accumulated float steps can creep past the source's last column or row
    // on long runs; the clamps keep every read on the trimmed source.
    const int32_t lastc = (int32_t)(srcx + srcw - 1), lastr = (int32_t)(srcy + srch - 1);
    const int64_t xstep = dstw > 0 ? 1 : -1, ystep = dsth > 0 ? 1 : -1;
    const float u0 = (float)srcx + (float)i0 * fx;
    uint8_t* const dst = ras.px;
    const uint8_t* const src = ras.sheet;
    const int64_t dpitch = ras.pitch, spitch = ras.sheet_w;
    const uint8_t* const swap = ras.swap;
    const bool* const trsp = ras.trsp;
    float v = (float)srcy + (float)j0 * fy;
    for (int64_t j = j0; j < j1; j++, v += fy) {
        int32_t r = std::min((int32_t)v, lastr);
        const uint8_t* s = src + r * spitch;
        uint8_t* d = dst + (by + ystep * j) * dpitch + bx + xstep * i0;
        float u = u0;
        for (int64_t i = i0; i < i1; i++, u += fx, d += xstep) {
            uint8_t c = s[std::min((int32_t)u, lastc)];
            if (!trsp[c]) *d = swap[c];
        }
    }
}

void sset(unsigned int x, unsigned int y, unsigned char c) {
    if (!__spritesheet || x >= __spritesheet->w || y >= __spritesheet->h) return;
    uint8_t* p = __spritesheet->ptr ? *__spritesheet->ptr : nullptr;
    if (p) p[(size_t)y * __spritesheet->w + x] = c;
}

unsigned char sget(unsigned int x, unsigned int y) {
    if (!__spritesheet || x >= __spritesheet->w || y >= __spritesheet->h) return 0;
    const uint8_t* p = __spritesheet->ptr ? *__spritesheet->ptr : nullptr;
    return p ? p[(size_t)y * __spritesheet->w + x] : 0;
}

// ---- rotated and scaled sprites -------------------------------------------------------
namespace {

struct _pt {
    float x, y;
};

// Everything the per-pixel inverse mapping needs, set up once per call.
struct _amap {
    double x0, y0, c, s, sx, sy, ax, ay;
    double pw, ph;
    int64_t ox, oy;
};

// x of the edge a -> b at row r; not finite for a horizontal edge.
inline float _edge(const _pt& a, const _pt& b, float r) { return a.x + (b.x - a.x) * (r - a.y) / (b.y - a.y); }

// Scans rows r0..r1 (clamped to the clip) between the left edge la -> lb and
// the right edge ra -> rb, mapping every covered pixel back into the block.
void _aband(int64_t r0, int64_t r1, const _pt& la, const _pt& lb, const _pt& ra, const _pt& rb, const _amap& m) {
    const raster_t& ras = __raster;
    uint8_t* const dst = ras.px;
    const uint8_t* const src = ras.sheet;
    const int64_t dpitch = ras.pitch, spitch = ras.sheet_w, xa = ras.xa, xb = ras.xb;
    const uint8_t* const swap = ras.swap;
    const bool* const trsp = ras.trsp;
    r0 = std::max<int64_t>(r0, ras.ya);
    r1 = std::min<int64_t>(r1, ras.yb);
    for (int64_t r = r0; r <= r1; r++) {
        float fr = (float)r;
        int64_t p0 = std::max<int64_t>(_trunc(_edge(la, lb, fr) + 0.5f), xa);
        int64_t p1 = std::min<int64_t>(_trunc(_edge(ra, rb, fr) + 0.25f), xb);
        if (p1 < p0) continue;
        uint8_t* d = dst + r * dpitch;
        double dv = (double)r - m.y0;
        double sdv = m.s * dv, cdv = m.c * dv;
        for (int64_t p = p0; p <= p1; p++) {
            double du = (double)p - m.x0;
            double fi = (m.c * du + sdv) / m.sx + m.ax + 0.25;
            double fj = (cdv - m.s * du) / m.sy + m.ay + 0.25;
            // trunc(f) lies in 0 .. size - 1 exactly when -1 < f < size.
            if (!(fi > -1.0 && fi < m.pw && fj > -1.0 && fj < m.ph)) continue;
            uint8_t c = src[(m.oy + (int64_t)fj) * spitch + m.ox + (int64_t)fi];
            if (!trsp[c]) d[p] = swap[c];
        }
    }
}

} // namespace

void aspr(unsigned int n, int x, int y, float a, unsigned int w, unsigned int h, float sx, float sy, float ax,
          float ay) {
    if (!__spritesheet || n >= __spsh_ns || sx == 0 || sy == 0) return;
    uint64_t col = n % __spsh_nx, row = n / __spsh_nx;
    uint64_t cw = std::min<uint64_t>(w, __spsh_nx - col), ch = std::min<uint64_t>(h, __spsh_ny - row);
    float pw = (float)(cw * __spsh_gw), ph = (float)(ch * __spsh_gh);
    if (pw == 0 || ph == 0 || !_prepare_sheet() || !__raster.sheet) return;

    const raster_t& ras = __raster;
    float x0 = (float)((int64_t)x - ras.cam_x) - 0.5f, y0 = (float)((int64_t)y - ras.cam_y) - 0.5f;
    float c = math::cos(a), s = math::sin(a);

    // The bounding quad, its corners sorted by y with a fixed network.
    const float l = -ax * sx, r = (pw - 0.5f - ax) * sx, b = (ph - ay) * sy, t = (0.5f - ay) * sy;
    const _pt local[4] = {{l, b}, {r, b}, {r, t}, {l, t}};
    _pt v[4];
    for (int i = 0; i < 4; i++) v[i] = {x0 + c * local[i].x - s * local[i].y, y0 + s * local[i].x + c * local[i].y};
    auto order = [&v](int i, int j) {
        if (v[j].y < v[i].y) std::swap(v[i], v[j]);
    };
    order(0, 1);
    order(2, 3);
    if (v[2].y < v[1].y) {
        order(1, 2);
        order(0, 1);
        order(2, 3);
        order(1, 2);
    }
    if (v[0].y == v[1].y && v[1].x == v[2].x) std::swap(v[2], v[3]);

    const _amap m = {x0, y0, c, s, sx, sy, ax, ay, pw, ph, (int64_t)(col * __spsh_gw), (int64_t)(row * __spsh_gh)};
    const bool left1 = v[2].x > v[1].x;  // the edges through corner 1 bound the rows on the left
    auto band = [&](int64_t r0, int64_t r1, const _pt& a1, const _pt& b1, const _pt& a2, const _pt& b2) {
        if (left1) _aband(r0, r1, a1, b1, a2, b2, m);
        else _aband(r0, r1, a2, b2, a1, b1, m);
    };
    band(_trunc(v[0].y + 0.5f), _trunc(v[1].y - 0.5f), v[0], v[1], v[0], v[2]);
    band(_trunc(v[1].y + 0.5f), _trunc(v[2].y), v[1], v[3], v[0], v[2]);
    band(_trunc(v[2].y), _trunc(v[3].y), v[1], v[3], v[2], v[3]);
}

void aspr(unsigned int n, int x, int y, float a, unsigned int w, unsigned int h, float sx, float sy) {
    aspr(n, x, y, a, w, h, sx, sy, (float)((double)w * __spsh_gw * 0.5), (float)((double)h * __spsh_gh * 0.5));
}

// ---- internals ---------------------------------------------------------------------------
bool _spr_wide(bool on) {
#if EMBER_SPRITE_WIDE
    __wide = on && _wide_ok();
    return __wide;
#else
    (void)on;
    return false;
#endif
}

// Cell counts of the selected sheet; a zero cell size gives no sprites.
static void _grid() {
    if (!__spritesheet) {
        __spsh_nx = __spsh_ny = __spsh_ns = 0;
        return;
    }
    __spsh_nx = __spsh_gw ? __spritesheet->w / __spsh_gw : 0;
    __spsh_ny = __spsh_gh ? __spritesheet->h / __spsh_gh : 0;
    __spsh_ns = __spsh_nx * __spsh_ny;
}

// Pixels of a run under the sprite pixel rule: transparency is decided on the
// sheet colour, then the draw swap applies. STEP -1 walks the source backwards.
// Branch-free, since sprite colours are as unpredictable as the art.
template <int STEP>
static inline void _run(uint8_t* d, const uint8_t* s, int64_t n, const uint8_t* swap, const bool* trsp) {
    for (int64_t i = 0; i < n; i++) {
        uint8_t c = s[i * STEP];
        uint8_t keep = (uint8_t)-(int)trsp[c];
        d[i] = (uint8_t)((d[i] & keep) | (swap[c] & ~keep));
    }
}

#if EMBER_SPRITE_WIDE
// The same rule up to 64 pixels at a time: both 256-entry tables sit in
// registers for the whole call and every pixel is looked up with byte
// permutes; the transparency test becomes the mask of the store. Loads and
// stores are as narrow as the run allows (16, 32 or 64 bytes): narrow rows
// are the common case and wide masked stores cost more.
#define EMBER_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

struct _wide_t {
    __m512i s0, s1, s2, s3;  // draw swap
    __m512i t0, t1, t2, t3;  // transparency
};

// The low part of a register (the compiler's own casts this way trip its
// uninitialised-use warnings); compiles to nothing. Widening keeps whatever
// the upper lanes hold: they are looked up but never stored.
EMBER_WIDE_TARGET inline __m128i _lo16(__m512i v) {
    __m128i r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
EMBER_WIDE_TARGET inline __m256i _lo32(__m512i v) {
    __m256i r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

// Pixels i of mask m (a run of up to W): source byte src + i feeds pixel i,
// or for FLIP the byte src + W - 1 - i, loaded through mask mf.
template <int W, bool FLIP>
EMBER_WIDE_TARGET inline __attribute__((always_inline)) void _wide_px(uint8_t* dst, uintptr_t src, __mmask64 m,
                                                                      __mmask64 mf, const _wide_t& t) {
    const __mmask64 ml = FLIP ? mf : m;
    __m512i c;
    if constexpr (W == 16) {
        __m128i r = _mm_maskz_loadu_epi8((__mmask16)ml, (const void*)src);
        if (FLIP) r = _mm_shuffle_epi8(r, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        c = _mm512_castsi128_si512(r);
    } else if constexpr (W == 32) {
        __m256i r = _mm256_maskz_loadu_epi8((__mmask32)ml, (const void*)src);
        if (FLIP)
            r = _mm256_maskz_permutexvar_epi8(~0u,
                                              _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
                                              r);
        c = _mm512_castsi256_si512(r);
    } else {
        c = _mm512_maskz_loadu_epi8(ml, (const void*)src);
        if (FLIP)
            c = _mm512_maskz_permutexvar_epi8(
                ~0ull,
                _mm512_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                                46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63),
                c);
    }
    __mmask64 hi = _mm512_movepi8_mask(c);
    __m512i v = _mm512_mask_blend_epi8(hi, _mm512_permutex2var_epi8(t.s0, c, t.s1),
                                       _mm512_permutex2var_epi8(t.s2, c, t.s3));
    __m512i tr = _mm512_mask_blend_epi8(hi, _mm512_permutex2var_epi8(t.t0, c, t.t1),
                                        _mm512_permutex2var_epi8(t.t2, c, t.t3));
    __mmask64 keep = _mm512_mask_testn_epi8_mask(m, tr, tr);
    if constexpr (W == 16) _mm_mask_storeu_epi8(dst, (__mmask16)keep, _lo16(v));
    else if constexpr (W == 32) _mm256_mask_storeu_epi8(dst, (__mmask32)keep, _lo32(v));
    else _mm512_mask_storeu_epi8(dst, keep, v);
}

// Copies rows of n pixels in runs of up to W; row y has its first destination
// pixel at ras.px + doff + y * dstep and its first source pixel at ras.sheet +
// soff + y * sstep, the source walking backwards for FLIP. Masked-off bytes
// are never touched, so the loads may start before a row's first source pixel.
template <int W, bool FLIP>
EMBER_WIDE_TARGET static void _wide_rows(const raster_t& ras, int64_t rows, int64_t n, int64_t doff, int64_t dstep,
                                         int64_t soff, int64_t sstep) {
    uint8_t* const dst = ras.px;
    const uint8_t* const src = ras.sheet;
    _wide_t t;
    t.s0 = _mm512_loadu_si512(ras.swap);
    t.s1 = _mm512_loadu_si512(ras.swap + 64);
    t.s2 = _mm512_loadu_si512(ras.swap + 128);
    t.s3 = _mm512_loadu_si512(ras.swap + 192);
    t.t0 = _mm512_loadu_si512(ras.trsp);
    t.t1 = _mm512_loadu_si512(ras.trsp + 64);
    t.t2 = _mm512_loadu_si512(ras.trsp + 128);
    t.t3 = _mm512_loadu_si512(ras.trsp + 192);
    const int64_t full = (n - 1) / W, k = n - W * full;  // whole runs, then one of 1 ... W
    const __mmask64 all = W == 64 ? ~0ull : (1ull << W) - 1;
    const __mmask64 m = k == 64 ? ~0ull : (1ull << k) - 1, mf = (all << (W - k)) & all;
    for (int64_t y = 0; y < rows; y++, doff += dstep, soff += sstep) {
        uint8_t* d = dst + doff;
        uintptr_t s = (uintptr_t)(src + soff);
        for (int64_t q = 0; q < full; q++, d += W) {
            if (FLIP) _wide_px<W, true>(d, s - W * q - (W - 1), all, all, t);
            else _wide_px<W, false>(d, s + W * q, all, all, t);
        }
        if (FLIP) _wide_px<W, true>(d, s - W * full - (W - 1), m, mf, t);
        else _wide_px<W, false>(d, s + W * full, m, mf, t);
    }
}

template <bool FLIP>
static void _wide_rows(const raster_t& ras, int64_t rows, int64_t n, int64_t doff, int64_t dstep, int64_t soff,
                       int64_t sstep) {
    if (n <= 16) _wide_rows<16, FLIP>(ras, rows, n, doff, dstep, soff, sstep);
    else if (n <= 32) _wide_rows<32, FLIP>(ras, rows, n, doff, dstep, soff, sstep);
    else _wide_rows<64, FLIP>(ras, rows, n, doff, dstep, soff, sstep);
}

static bool _wide_ok() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}
#endif

// Draws a w x h block at (dx, dy) in the target showing the sheet block whose
// top-left is (ox, oy), mirrored as asked, with the raster state prepared.
// The block lies on the sheet; the clip intersection is resolved here once.
static void _blit(int64_t dx, int64_t dy, int64_t w, int64_t h, int64_t ox, int64_t oy, bool flip_x,
                  bool flip_y) {
    const raster_t& ras = __raster;
    int64_t xa = std::max<int64_t>(dx, ras.xa), xb = std::min<int64_t>(dx + w - 1, ras.xb);
    int64_t ya = std::max<int64_t>(dy, ras.ya), yb = std::min<int64_t>(dy + h - 1, ras.yb);
    if (xb < xa || yb < ya || !ras.sheet) return;
    const int64_t n = xb - xa + 1;
    const int64_t dpitch = ras.pitch, spitch = ras.sheet_w;
    // Source column of the first visible pixel and source row of the first visible row.
    const int64_t sc = ox + (flip_x ? w - 1 - (xa - dx) : xa - dx);
    const int64_t sr = oy + (flip_y ? h - 1 - (ya - dy) : ya - dy);
    const int64_t rstep = flip_y ? -spitch : spitch;
    int64_t soff = sr * spitch + sc, doff = ya * dpitch + xa;
#if EMBER_SPRITE_WIDE
    if (__wide) {
        if (flip_x) _wide_rows<true>(ras, yb - ya + 1, n, doff, dpitch, soff, rstep);
        else _wide_rows<false>(ras, yb - ya + 1, n, doff, dpitch, soff, rstep);
        return;
    }
#endif
    uint8_t* const dst = ras.px;
    const uint8_t* const src = ras.sheet;
    const uint8_t* const swap = ras.swap;
    const bool* const trsp = ras.trsp;
    for (int64_t y = ya; y <= yb; y++, soff += rstep, doff += dpitch) {
        if (flip_x) _run<-1>(dst + doff, src + soff, n, swap, trsp);
        else _run<1>(dst + doff, src + soff, n, swap, trsp);
    }
}

// Conversion toward zero to 32 bits; values without a 32-bit integer value
// (not finite, out of range) give the most negative one.
static int32_t _trunc(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return (int32_t)f;
}

} // namespace ember::gfx
