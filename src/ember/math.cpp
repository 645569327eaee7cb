/*
 * Angles go through one polynomial cosine, and wrapping helpers build on mod, whose remainder is
 * never negative. Random numbers all come from the integer rnd(), which advances five static words
 * shared by every caller, so each draw shifts the sequence for the rest. srand restarts it.
 */
#include "ember/math.h"

#include "ember/math_bridge.h"

namespace ember::math {

// Generator state: Marsaglia's five-word xorshift.
static uint32_t x = 123456789, y = 362436069, z = 521288629, w = 88675123, v = 886756453;

float cos(float a) { return __cosf7(a); }
// A quarter turn ahead, cosine equals the negated sine: sin(0.25) is cos(0.5), or -1.
float sin(float a) { return __cosf7(a + 0.25f); }
float atan2(float x, float y) { return (float)(__atan2(y, x) / PI2); }
float twv(float a) { return __abs(mod(a, 1.0f) - 0.5f) * 4.0f - 1.0f; }
// Signed shortest step from a to b on a circle of length n: warp(0.9, 0.1, 1) gives 0.2, not -0.8.
float warp(float a, float b, float n) { return mod(b - a + n * 0.5f, n) - n * 0.5f; }

float dist(float xa, float ya, float xb, float yb) { return __sqrt(sqrdist(xa - xb, ya - yb)); }
float dist(float x, float y) { return __sqrt(sqrdist(x, y)); }
float sqrdist(float xa, float ya, float xb, float yb) { return sqrdist(xa - xb, ya - yb); }
float sqrdist(float x, float y) { return sqr(x) + sqr(y); }
float lerp(float a, float b, float i) { return (1.0f - i) * a + i * b; }

float sqr(float a) { return a * a; }
// Multiplying as unsigned makes overflow wrap instead of being undefined.
int sqr(int a) { return (int)((uint32_t)a * (uint32_t)a); }
float cub(float a) { return a * a * a; }
int cub(int a) { return (int)((uint32_t)a * (uint32_t)a * (uint32_t)a); }

float pow(float a, float p) { return __pow(a, p); }
float sqrt(float a) { return __sqrt(a); }
float flr(float a) { return __floor(a); }
float round(float a) { return __round(a); }
float ceil(float a) { return __ceil(a); }
float abs(float a) { return __abs(a); }
int abs(int a) { return a < 0 ? (int)(0u - (uint32_t)a) : a; }
float sgn(float a) { return a < 0 ? -1.0f : 1.0f; }
float sgn(int a) { return a < 0 ? -1.0f : 1.0f; }

float mod(float a, float b) {
    float r = __fmod(a, b);
    // fmod keeps the sign of a, so mod(-1, 3) turns -1 into 2.
    if (r < 0) r += __abs(b);
    return r;
}

int mod(int a, int b) {
    if (b == -1) return 0;  // INT_MIN % -1 would trap; the remainder is 0 anyway
    int r = a % b;
    if (r < 0) r += abs(b);
    return r;
}

void swap(float* a, float* b) { float t = *a; *a = *b; *b = t; }
void swap(int* a, int* b) { int t = *a; *a = *b; *b = t; }

void srand(int seed) {
    // Only this word takes the seed; resetting the others makes equal seeds replay equal
    // sequences.
    x = (uint32_t)seed;
    y = 362436069;
    z = 521288629;
    w = 88675123;
    v = 886756453;
}

uint32_t rnd() {
    uint32_t t = x ^ (x >> 7);
    x = y; y = z; z = w; w = v;
    v = (v ^ (v << 6)) ^ (t ^ (t << 13));
    return (2 * y + 1) * v;
}

static float _unit() { return (float)rnd() / 4294967296.0f; }

float rnd(int n) { return _unit() * (float)n; }
float rnd(float n) { return _unit() * n; }
int irnd(int n) { return (int)(rnd() % (uint32_t)n); }

int irnd(float n) {
    // Flooring first matters for negative n: -0.5 becomes -1, where the cast alone gives 0.
    float f = flr(_unit() * n);
    // Out-of-range products (huge or not-a-number n) have no int value.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
    return (int)f;
}

} // namespace ember::math
