#include "ember/drawing.h"

#include "ember/gfx_internal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ember::gfx {

// ---- state -------------------------------------------------------------------------

// Circles up to this radius run the midpoint loop (over the steps that can
// meet the clip); larger ones are drawn row by row from its closed form.
static const int64_t __walk_limit = 65536;
// Largest radius code used: from a radius this large on, every circle whose
// centre a 32-bit coordinate and camera can reach covers the whole clip
// rectangle with its fill and misses it with its outline.
static const int64_t __radius_code_cap = (int64_t)1 << 41;

__extension__ typedef unsigned __int128 u128;

// Building blocks. Coordinates are target pixels after the camera. They act
// on the raster state captured by _prepare(), which every primitive calls
// first and which tells it when there is nothing to draw into.
// The single-pixel writers take the state from the caller, who may hold a
// local copy that the pixel stores cannot alias.
static void _set_pixel(const raster_t& ras, int64_t x, int64_t y);       // pixel rule, no clip test
static void _safe_set_pixel(const raster_t& ras, int64_t x, int64_t y);  // clip test, then pixel rule
static void _fill_line_h(int64_t y, int64_t x0, int64_t x1);
static void _safe_fill_line_h(int64_t y, int64_t x0, int64_t x1);
static void _fill_line_v(int64_t x, int64_t y0, int64_t y1);
static void _safe_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// Orders each pair ascending, then cuts it to the clip rectangle; false when
// nothing is left.
static bool _make_safe(int64_t* x0, int64_t* x1, int64_t* y0, int64_t* y1);
// The midpoint rasterisers for radius h, 0 … 65536 (odd: diameter 2h + 1
// centred on (x, y); even: diameter 2h + 2 centred on the corner above-left of
// (x, y)). They run the loop only over the steps that can meet the clip;
// circ and circfill draw larger circles row by row from the loop's closed form.
static void _circ_odd(int64_t x, int64_t y, int64_t h);
static void _circ_even(int64_t x, int64_t y, int64_t h);
static void _circfill_odd(int64_t x, int64_t y, int64_t h);
static void _circfill_even(int64_t x, int64_t y, int64_t h);
static inline int64_t _trunc(double v);
static double _accumulate(double v, double step, int64_t k);
static int64_t _isqrt(u128 v);
static bool _radius_code(double r, int64_t* h, bool* odd);
static void _circ_rows(int64_t x, int64_t y, int64_t h, int m, bool fill);

// ---- fill pattern and primitives ---------------------------------------------------

void fillp(unsigned short pattern, bool transparent) {
    __ptrn = pattern;
    __ptrn_opaq = !transparent;
}

void pset(int x, int y) {
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    _safe_set_pixel(ras, (int64_t)x - ras.cam_x, (int64_t)y - ras.cam_y);
}

void pset(int x, int y, unsigned short c) {
    color((uint16_t)c);
    pset(x, y);
}

unsigned char pget(int x, int y) {
    if (!_prepare()) return 0;
    const raster_t& ras = __raster;
    const int64_t px = (int64_t)x - ras.cam_x, py = (int64_t)y - ras.cam_y;
    if (px < ras.xa || px > ras.xb || py < ras.ya || py > ras.yb) return 0;
    return ras.px[py * ras.pitch + px];
}

void line(int x0, int y0, int x1, int y1) {
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    const int64_t ax = (int64_t)x0 - ras.cam_x, ay = (int64_t)y0 - ras.cam_y;
    const int64_t bx = (int64_t)x1 - ras.cam_x, by = (int64_t)y1 - ras.cam_y;
    if (std::max(ax, bx) < ras.xa || std::min(ax, bx) > ras.xb || std::max(ay, by) < ras.ya ||
        std::min(ay, by) > ras.yb)
        return;
    _safe_line(ax, ay, bx, by);
}

void line(int x0, int y0, int x1, int y1, unsigned short c) {
    color((uint16_t)c);
    line(x0, y0, x1, y1);
}

void rect(int x0, int y0, int x1, int y1) {
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    int64_t ax = (int64_t)x0 - ras.cam_x, ay = (int64_t)y0 - ras.cam_y;
    int64_t bx = (int64_t)x1 - ras.cam_x, by = (int64_t)y1 - ras.cam_y;
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    if (ax > ras.xb || ay > ras.yb || bx < ras.xa || by < ras.ya) return;
    if (ay >= ras.ya) _safe_fill_line_h(ay, ax, bx);
    if (by <= ras.yb) _safe_fill_line_h(by, ax, bx);
    const int64_t top = std::max(ay, ras.ya), bottom = std::min(by, ras.yb);
    if (ax >= ras.xa) _fill_line_v(ax, top, bottom);
    if (bx <= ras.xb) _fill_line_v(bx, top, bottom);
}

void rect(int x0, int y0, int x1, int y1, unsigned short c) {
    color((uint16_t)c);
    rect(x0, y0, x1, y1);
}

void rectfill(int x0, int y0, int x1, int y1) {
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    int64_t ax = (int64_t)x0 - ras.cam_x, ay = (int64_t)y0 - ras.cam_y;
    int64_t bx = (int64_t)x1 - ras.cam_x, by = (int64_t)y1 - ras.cam_y;
    if (!_make_safe(&ax, &bx, &ay, &by)) return;
    if (ax == 0 && bx == ras.pitch - 1 && (ras.pat == 0 || (ras.opaq && ras.ink_a == ras.ink_b))) {
        // Whole rows in one colour: one block.
        std::memset(ras.px + ay * ras.pitch, ras.ink_a, (size_t)((by - ay + 1) * ras.pitch));
        return;
    }
    for (int64_t y = ay; y <= by; y++) _fill_line_h(y, ax, bx);
}

void rectfill(int x0, int y0, int x1, int y1, unsigned short c) {
    color((uint16_t)c);
    rectfill(x0, y0, x1, y1);
}

void circ(int x, int y, double r) {
    int64_t h;
    bool odd;
    if (!_prepare() || !_radius_code(r, &h, &odd)) return;
    const raster_t& ras = __raster;
    const int64_t cx = (int64_t)x - ras.cam_x, cy = (int64_t)y - ras.cam_y;
    if (h > __walk_limit) _circ_rows(cx, cy, h, odd ? 0 : 1, false);
    else if (odd) _circ_odd(cx, cy, h);
    else _circ_even(cx, cy, h);
}

void circ(int x, int y, double r, unsigned short c) {
    color((uint16_t)c);
    circ(x, y, r);
}

void circfill(int x, int y, double r) {
    int64_t h;
    bool odd;
    if (!_prepare() || !_radius_code(r, &h, &odd)) return;
    const raster_t& ras = __raster;
    const int64_t cx = (int64_t)x - ras.cam_x, cy = (int64_t)y - ras.cam_y;
    if (h > __walk_limit) _circ_rows(cx, cy, h, odd ? 0 : 1, true);
    else if (odd) _circfill_odd(cx, cy, h);
    else _circfill_even(cx, cy, h);
}

void circfill(int x, int y, double r, unsigned short c) {
    color((uint16_t)c);
    circfill(x, y, r);
}

void tri(int x0, int y0, int x1, int y1, int x2, int y2) {
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    const int64_t ax = (int64_t)x0 - ras.cam_x, ay = (int64_t)y0 - ras.cam_y;
    const int64_t bx = (int64_t)x1 - ras.cam_x, by = (int64_t)y1 - ras.cam_y;
    const int64_t cx = (int64_t)x2 - ras.cam_x, cy = (int64_t)y2 - ras.cam_y;
    if (std::max({ax, bx, cx}) < ras.xa || std::min({ax, bx, cx}) > ras.xb || std::max({ay, by, cy}) < ras.ya ||
        std::min({ay, by, cy}) > ras.yb)
        return;
    _safe_line(ax, ay, bx, by);
    _safe_line(ax, ay, cx, cy);
    _safe_line(bx, by, cx, cy);
}

void tri(int x0, int y0, int x1, int y1, int x2, int y2, unsigned short c) {
    color((uint16_t)c);
    tri(x0, y0, x1, y1, x2, y2);
}

// Scan-line fill by edge walking. Only rows inside the clip are visited; an
// edge entering the clip from above starts at its value on the first clip row.
void trifill(int x0, int y0, int x1, int y1, int x2, int y2) {
    if (!_prepare()) return;
    const raster_t& ras = __raster;
    int64_t px[3] = {(int64_t)x0 - ras.cam_x, (int64_t)x1 - ras.cam_x, (int64_t)x2 - ras.cam_x};
    int64_t py[3] = {(int64_t)y0 - ras.cam_y, (int64_t)y1 - ras.cam_y, (int64_t)y2 - ras.cam_y};
    if (std::max({px[0], px[1], px[2]}) < ras.xa || std::min({px[0], px[1], px[2]}) > ras.xb ||
        std::max({py[0], py[1], py[2]}) < ras.ya || std::min({py[0], py[1], py[2]}) > ras.yb)
        return;
    // Sort by y; equal rows keep their argument order.
    auto order = [&](int a, int b) {
        if (py[a] > py[b]) {
            std::swap(px[a], px[b]);
            std::swap(py[a], py[b]);
        }
    };
    order(0, 1);
    order(0, 2);
    order(1, 2);
    const int64_t ax = px[0], ay = py[0], bx = px[1], by = py[1], cx = px[2], cy = py[2];
    auto span = [](int64_t row, double l, double r) { _safe_fill_line_h(row, _trunc(l), _trunc(r)); };

    if (ay == cy) {  // one row
        _safe_fill_line_h(ay, std::min({ax, bx, cx}), std::max({ax, bx, cx}));
        return;
    }
    if (ay == by) {  // flat top
        const int64_t lx = ax < bx ? ax : bx, rx = ax < bx ? bx : ax;
        const double ls = (double)(cx - lx) / (double)(cy - ay), rs = (double)(cx - rx) / (double)(cy - ay);
        const int64_t start = std::max(ay, ras.ya), end = std::min(cy, ras.yb);
        double l = (double)lx + (double)(start - ay) * ls, r = (double)rx + (double)(start - ay) * rs;
        for (int64_t row = start; row <= end; row++, l += ls, r += rs) span(row, l, r);
        return;
    }

    // Upper part, from the top vertex down to the row above the middle one.
    const double s_long = (double)(cx - ax) / (double)(cy - ay);
    const double s_short = (double)(bx - ax) / (double)(by - ay);
    const bool long_right = s_long > s_short;
    const double ls = (float)std::min(s_long, s_short), rs = (float)std::max(s_long, s_short);
    int64_t row = ay;
    double l = (double)ax, r = (double)ax;
    if (ras.ya > ay) {
        row = ras.ya;
        l = (double)ax + (double)(ras.ya - ay) * ls;
        r = (double)ax + (double)(ras.ya - ay) * rs;
    }
    for (const int64_t end = std::min(by - 1, ras.yb); row <= end; row++, l += ls, r += rs) span(row, l, r);
    if (by > ras.yb) return;
    if (by == cy) {  // flat bottom: the middle row closes the triangle
        span(by, l, r);
        return;
    }

    // Lower part: the short edge turns towards the bottom vertex.
    const double s_lower = (double)(cx - bx) / (double)(cy - by);
    const double lsl = long_right ? s_lower : s_long, rsl = long_right ? s_long : s_lower;
    row = by;
    if (ras.ya > by) {
        row = ras.ya;
        const double on_long = (double)ax + (double)(ras.ya - ay) * s_long;
        const double on_short = (double)bx + (double)(ras.ya - by) * s_lower;
        l = long_right ? on_short : on_long;
        r = long_right ? on_long : on_short;
    }
    for (const int64_t end = std::min(cy, ras.yb); row <= end; row++, l += lsl, r += rsl) span(row, l, r);
}

void trifill(int x0, int y0, int x1, int y1, int x2, int y2, unsigned short c) {
    color((uint16_t)c);
    trifill(x0, y0, x1, y1, x2, y2);
}

// ---- building blocks ---------------------------------------------------------------

static void _set_pixel(const raster_t& ras, int64_t x, int64_t y) {
    const bool marked = (ras.pat >> (((y & 3) << 2) | (x & 3))) & 1;
    if (marked && !ras.opaq) return;
    ras.px[y * ras.pitch + x] = marked ? ras.ink_b : ras.ink_a;
}

static void _safe_set_pixel(const raster_t& ras, int64_t x, int64_t y) {
    if (x < ras.xa || x > ras.xb || y < ras.ya || y > ras.yb) return;
    _set_pixel(ras, x, y);
}

static void _fill_line_h(int64_t y, int64_t x0, int64_t x1) {
    const raster_t& ras = __raster;
    if (x0 > x1) return;
    uint8_t* const row = ras.px + y * ras.pitch;
    const unsigned marks = (ras.pat >> ((y & 3) << 2)) & 0xF;
    const uint8_t a = ras.ink_a, b = ras.ink_b;
    const bool opaq = ras.opaq;
    const size_t len = (size_t)(x1 - x0 + 1);
    if (marks == 0 || (opaq && a == b)) {
        std::memset(row + x0, a, len);
    } else if (marks == 0xF) {
        if (opaq) std::memset(row + x0, b, len);
    } else {
        // Eight pixels at a time: the row's pattern repeated from x0, and a
        // mask of the bytes to keep (the marks in transparent mode). Built and
        // applied bytewise, so the byte order of the machine does not matter.
        uint8_t ink[8], keep[8];
        for (int q = 0; q < 8; q++) {
            const bool marked = (marks >> ((x0 + q) & 3)) & 1;
            ink[q] = marked ? b : a;
            keep[q] = marked && !opaq ? 0xFF : 0;
        }
        uint64_t ink8, keep8;
        std::memcpy(&ink8, ink, 8);
        std::memcpy(&keep8, keep, 8);
        uint8_t* p = row + x0;
        size_t n = len;
        if (opaq) {
            for (; n >= 8; n -= 8, p += 8) std::memcpy(p, &ink8, 8);
        } else {
            for (; n >= 8; n -= 8, p += 8) {
                uint64_t old;
                std::memcpy(&old, p, 8);
                old = (old & keep8) | (ink8 & ~keep8);
                std::memcpy(p, &old, 8);
            }
        }
        for (size_t q = 0; q < n; q++)
            if (!keep[q]) p[q] = ink[q];
    }
}

static void _safe_fill_line_h(int64_t y, int64_t x0, int64_t x1) {
    const raster_t& ras = __raster;
    if (y < ras.ya || y > ras.yb) return;
    _fill_line_h(y, std::max(x0, ras.xa), std::min(x1, ras.xb));
}

static void _fill_line_v(int64_t x, int64_t y0, int64_t y1) {
    const raster_t& ras = __raster;
    if (y0 > y1) return;
    int ink[4];  // per row class y & 3: the colour, or -1 to leave the pixel
    for (int q = 0; q < 4; q++) {
        const bool marked = (ras.pat >> ((q << 2) | (x & 3))) & 1;
        ink[q] = !marked ? ras.ink_a : ras.opaq ? ras.ink_b : -1;
    }
    const int64_t w = ras.pitch;
    uint8_t* p = ras.px + y0 * w + x;
    for (int64_t y = y0; y <= y1; y++, p += w)
        if (ink[y & 3] >= 0) *p = (uint8_t)ink[y & 3];
}

static void _safe_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const raster_t& ras = __raster;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) {
        _safe_set_pixel(ras, x0, y0);
        return;
    }
    // Along its major axis the walk moves exactly one pixel per step, so only
    // the steps whose major coordinate lies in the clip are visited; the minor
    // coordinate starts there with the sum the walk would have reached.
    const bool along_x = std::llabs(dx) == n;
    const double step = along_x ? (double)dy / (double)n : (double)dx / (double)n;
    const int64_t m0 = along_x ? x0 : y0;
    const int64_t dir = (along_x ? dx : dy) > 0 ? 1 : -1;
    const int64_t lo = along_x ? ras.xa : ras.ya, hi = along_x ? ras.xb : ras.yb;
    const int64_t first = std::max<int64_t>(dir > 0 ? lo - m0 : m0 - hi, 0);
    const int64_t last = std::min<int64_t>(dir > 0 ? hi - m0 : m0 - lo, n);
    if (first > last) return;
    double q = _accumulate((double)(along_x ? y0 : x0), step, first);
    // The walk with the state held in locals and no calls inside, so the sum
    // stays in a register.
    uint8_t* const px = ras.px;
    const int64_t w = ras.pitch, qlo = along_x ? ras.ya : ras.xa, qhi = along_x ? ras.yb : ras.xb;
    const uint8_t ink = ras.ink_a;
    if (ras.pat == 0) {
        // Without a pattern every pixel takes colour a.
        const int64_t mstride = along_x ? 1 : w, qstride = along_x ? w : 1;
        for (int64_t k = first; k <= last; k++, q += step) {
            const int64_t qi = (int64_t)q;
            if (qi >= qlo && qi <= qhi) px[(m0 + dir * k) * mstride + qi * qstride] = ink;
        }
        return;
    }
    // The pixel rule of _set_pixel; the major coordinate is inside the clip
    // for every step walked.
    const uint16_t pat = ras.pat;
    const bool opaq = ras.opaq;
    const uint8_t ink_b = ras.ink_b;
    for (int64_t k = first; k <= last; k++, q += step) {
        const int64_t qi = (int64_t)q;
        if (qi < qlo || qi > qhi) continue;
        const int64_t m = m0 + dir * k;
        const int64_t x = along_x ? m : qi, y = along_x ? qi : m;
        const bool marked = (pat >> (((y & 3) << 2) | (x & 3))) & 1;
        if (marked && !opaq) continue;
        px[y * w + x] = marked ? ink_b : ink;
    }
}

static bool _make_safe(int64_t* x0, int64_t* x1, int64_t* y0, int64_t* y1) {
    const raster_t& ras = __raster;
    if (*x0 > *x1) std::swap(*x0, *x1);
    if (*y0 > *y1) std::swap(*y0, *y1);
    *x0 = std::max(*x0, ras.xa);
    *x1 = std::min(*x1, ras.xb);
    *y0 = std::max(*y0, ras.ya);
    *y1 = std::min(*y1, ras.yb);
    return *x0 <= *x1 && *y0 <= *y1;
}

// The midpoint loop shared by the four rasterisers: step(i, j) for every step
// of the first octant, turn(i, j) just before j moves one row inwards. Only
// the steps from … to are run; a walk resumed past step 0 starts from the
// state the loop holds there, where j = g(i), the largest j with
// i² + j² <= h² + 2h − 2 (so err = −2h − 1 + i² + j² − h², k = 2(h − j) + 1).
template <class Step, class Turn>
static void _midpoint(int64_t h, int64_t from, int64_t to, Step step, Turn turn) {
    int64_t i = 0, j = h, err = -2 * h - 1, k = 1;
    const int64_t d = 2 * h + 2;
    if (from > 0) {
        const int64_t reach = h * h + 2 * h - 2;
        if (from * from > reach) return;
        i = from;
        j = _isqrt((u128)(reach - from * from));
        err = -2 * h - 1 + i * i + j * j - h * h;
        k = 2 * (h - j) + 1;
    }
    while (i <= j && i <= to) {
        step(i, j);
        err += 2 * i + 1;
        if (err >= -2) {
            turn(i, j);
            k += 2;
            j -= 1;
            err += k - d;
        }
        i += 1;
    }
}

// Runs the midpoint loop of radius h (0 … __walk_limit) around (x, y) over
// the steps that can touch the clip rectangle: those with y + i or y − m − i
// on a clip row, for outlines also x + i or x − m − i on a clip column, for
// fills also those whose j (the rows of the turn spans) is on a clip row.
// m = 1 for even diameters.
template <class Step, class Turn>
static void _walk(int64_t x, int64_t y, int64_t h, int m, bool fill, Step step, Turn turn) {
    const raster_t& ras = __raster;
    if (h == 0) {
        _midpoint(h, 0, 0, step, turn);
        return;
    }
    const int64_t reach = h * h + 2 * h - 2;
    auto g = [reach](int64_t d) { return d * d > reach ? -1 : _isqrt((u128)(reach - d * d)); };
    std::pair<int64_t, int64_t> runs[6];
    int n = 0;
    auto add = [&](int64_t a, int64_t b) {
        a = std::max<int64_t>(a, 0);
        b = std::min(b, h);
        if (a <= b) runs[n++] = {a, b};
    };
    const int64_t offsets[2][2] = {{ras.ya - y, ras.yb - y}, {y - m - ras.yb, y - m - ras.ya}};
    for (const auto& o : offsets) {
        add(o[0], o[1]);
        if (fill && o[0] <= h && o[1] >= 0) add(g(std::min(o[1], h) + 1) + 1, g(std::max<int64_t>(o[0], 0)));
    }
    if (!fill) {
        add(ras.xa - x, ras.xb - x);
        add(x - m - ras.xb, x - m - ras.xa);
    }
    for (int r = 1; r < n; r++)  // by start
        for (int q = r; q > 0 && runs[q].first < runs[q - 1].first; q--) std::swap(runs[q], runs[q - 1]);
    for (int r = 0; r < n;) {
        const int64_t from = runs[r].first;
        int64_t to = runs[r].second;
        for (r++; r < n && runs[r].first <= to + 1; r++) to = std::max(to, runs[r].second);
        _midpoint(h, from, to, step, turn);
    }
}

static void _circ_odd(int64_t x, int64_t y, int64_t h) {
    if (h < 0) return;
    _walk(
        x, y, h, 0, false,
        [=](int64_t i, int64_t j) {
            _safe_set_pixel(__raster, x + j, y + i);
            _safe_set_pixel(__raster, x - j, y + i);
            _safe_set_pixel(__raster, x + j, y - i);
            _safe_set_pixel(__raster, x - j, y - i);
            _safe_set_pixel(__raster, x + i, y + j);
            _safe_set_pixel(__raster, x - i, y + j);
            _safe_set_pixel(__raster, x + i, y - j);
            _safe_set_pixel(__raster, x - i, y - j);
        },
        [](int64_t, int64_t) {});
}

static void _circ_even(int64_t x, int64_t y, int64_t h) {
    if (h < 0) return;
    _walk(
        x, y, h, 1, false,
        [=](int64_t i, int64_t j) {
            _safe_set_pixel(__raster, x + j, y + i);
            _safe_set_pixel(__raster, x - 1 - j, y + i);
            _safe_set_pixel(__raster, x + j, y - 1 - i);
            _safe_set_pixel(__raster, x - 1 - j, y - 1 - i);
            _safe_set_pixel(__raster, x + i, y + j);
            _safe_set_pixel(__raster, x - 1 - i, y + j);
            _safe_set_pixel(__raster, x + i, y - 1 - j);
            _safe_set_pixel(__raster, x - 1 - i, y - 1 - j);
        },
        [](int64_t, int64_t) {});
}

static void _circfill_odd(int64_t x, int64_t y, int64_t h) {
    if (h < 0) return;
    _walk(
        x, y, h, 0, true,
        [=](int64_t i, int64_t j) {
            _safe_fill_line_h(y + i, x - j, x + j);
            _safe_fill_line_h(y - i, x - j, x + j);
        },
        [=](int64_t i, int64_t j) {
            _safe_fill_line_h(y + j, x - i, x + i);
            _safe_fill_line_h(y - j, x - i, x + i);
        });
}

static void _circfill_even(int64_t x, int64_t y, int64_t h) {
    if (h < 0) return;
    _walk(
        x, y, h, 1, true,
        [=](int64_t i, int64_t j) {
            _safe_fill_line_h(y + i, x - 1 - j, x + j);
            _safe_fill_line_h(y - 1 - i, x - 1 - j, x + j);
        },
        [=](int64_t i, int64_t j) {
            _safe_fill_line_h(y + j, x - 1 - i, x + i);
            _safe_fill_line_h(y - 1 - j, x - 1 - i, x + i);
        });
}

// Truncation toward zero, held inside the 64-bit range.
static inline int64_t _trunc(double v) {
    const double cap = 4611686018427387904.0;  // 2^62
    if (!(v > -cap)) return v != v ? 0 : -((int64_t)1 << 62);
    if (v >= cap) return (int64_t)1 << 62;
    return (int64_t)v;
}

// The value of v after k additions of step, each rounded to double precision
// as the walk does it, without doing every addition: while the sum stays in
// one binade (same sign and exponent) every addition adds the same multiple
// of the binade's spacing, so such stretches are jumped over at once.
static double _accumulate(double v, double step, int64_t k) {
    const int64_t one = (int64_t)1 << 52;  // significand of the binade's lower bound
    while (k > 0) {
        const double a = v + step, b = a + step;
        if (a == v) return v;  // the additions no longer change the sum
        int ev, ea, eb;
        std::frexp(v, &ev);
        std::frexp(a, &ea);
        std::frexp(b, &eb);
        // Two equal steps inside the binade: the rounding has settled (a tie
        // settles on the even neighbour after at most one step).
        int64_t m = 0;
        if (k >= 2 && std::fabs(v) >= DBL_MIN && ev == ea && ea == eb && (v < 0) == (a < 0) && (a < 0) == (b < 0) &&
            b - a == a - v) {
            const double spacing = std::ldexp(1.0, ev - 53);
            int64_t at = (int64_t)(v / spacing), inc = (int64_t)((a - v) / spacing);
            if (at < 0) at = -at, inc = -inc;
            // Stay one spacing clear of both ends, where rounding would cross.
            m = std::min(k, inc > 0 ? (2 * one - 2 - at) / inc : (at - one - 1) / -inc);
        }
        if (m > 0) {
            v += (double)m * (a - v);
            k -= m;
        } else {
            v = a;
            k--;
        }
    }
    return v;
}

// The radius code n = trunc(2r) as half-size h = n >> 1 and the diameter's
// parity (odd for even n); false when h < 0 or r is not a number.
static bool _radius_code(double r, int64_t* h, bool* odd) {
    const double twice = 2.0 * r;
    if (!(twice > -1.0)) return false;
    const int64_t n = twice >= (double)__radius_code_cap ? __radius_code_cap : (int64_t)twice;
    *h = n >> 1;
    *odd = (n & 1) == 0;
    return true;
}

// Largest e >= 0 with e * e <= v.
static int64_t _isqrt(u128 v) {
    int64_t e = (int64_t)std::sqrt((double)v);
    while (e > 0 && (u128)e * (u128)e > v) e--;
    while ((u128)(e + 1) * (u128)(e + 1) <= v) e++;
    return e;
}

// Circles too large to walk, row by row over the clip only. The midpoint loop
// visits, for i = 0 … last, exactly j = g(i), the largest j with
// i² + j² <= h² + 2h − 2, and stops at the last i with 2i² <= h² + 2h − 2.
// So row d (counted from the centre) of the fill spans −g(d) … g(d), and the
// outline holds g(d) when d <= last plus every i <= last with g(i) = d,
// which is the run g(d + 1) + 1 … g(d). m = 1 shifts the left and upper
// halves by one pixel for the even diameters. Needs h >= 1.
static void _circ_rows(int64_t x, int64_t y, int64_t h, int m, bool fill) {
    const raster_t& ras = __raster;
    const u128 k = (u128)h * (u128)h + (u128)(2 * h - 2);
    const int64_t last = _isqrt(k / 2);
    auto g = [k](int64_t d) -> int64_t {
        const u128 dd = (u128)d * (u128)d;
        return dd > k ? -1 : _isqrt(k - dd);
    };
    const int64_t top = std::max(ras.ya, y - m - h), bottom = std::min(ras.yb, y + h);
    for (int64_t row = top; row <= bottom; row++) {
        const int64_t d = row >= y ? row - y : y - m - row;
        const int64_t half = g(d);
        if (fill) {
            _safe_fill_line_h(row, x - m - half, x + half);
            continue;
        }
        if (d <= last) {
            _safe_set_pixel(ras, x + half, row);
            _safe_set_pixel(ras, x - m - half, row);
        }
        const int64_t lo = g(d + 1) + 1, hi = std::min(half, last);
        if (lo <= hi) {
            _safe_fill_line_h(row, x + lo, x + hi);
            _safe_fill_line_h(row, x - m - hi, x - m - lo);
        }
    }
}

} // namespace ember::gfx
