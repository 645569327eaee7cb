#include "ember/math_bridge.h"

#include <cmath>

namespace ember::math {

float __cos(float a) { return (float)std::cos((double)a); }
float __sin(float a) { return (float)std::sin((double)a); }
float __atan2(float y, float x) { return (float)std::atan2((double)y, (double)x); }
float __pow(float a, float p) { return (float)std::pow((double)a, (double)p); }
float __sqrt(float a) { return (float)std::sqrt((double)a); }
float __floor(float a) { return (float)std::floor((double)a); }
float __round(float a) { return (float)std::round((double)a); }
float __ceil(float a) { return (float)std::ceil((double)a); }
float __abs(float a) { return (float)std::fabs((double)a); }
float __fmod(float a, float b) { return (float)std::fmod((double)a, (double)b); }

// Fractional part of |phase|; phases of 2^24 and more are whole numbers.
static float _cosf7_reduce(float phase) {
    float a = std::fabs(phase);
    if (a < 16777216.0f) return a - std::trunc(a);
    if (std::isnan(a) || std::isinf(a)) return a - a;
    return 0.0f;
}

// cos(2*pi*f) for 0 <= f <= 1: a triangle wave p through the odd polynomial
// that approximates sin(pi*p/2), evaluated in double precision.
static float _cosf7_unsafe(float f) {
    const double C1 = 1.5707963705062866, C3 = 0.6458141207695007;
    const double C5 = 0.07923925668001175, C7 = 0.00422146450728178;
    double p = (float)(std::fabs(4.0 * f - 2.0) - 1.0);
    double r = ((C1 * p - C3 * p * p * p) + C5 * p * p * p * p * p) - C7 * p * p * p * p * p * p * p;
    return (float)r;
}

float __cosf7(float phase) { return _cosf7_unsafe(_cosf7_reduce(phase)); }

} // namespace ember::math
