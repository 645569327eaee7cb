// Single-precision wrappers over the platform's double-precision functions.
#pragma once

namespace ember::math {

float __cos(float a);
float __sin(float a);
float __atan2(float y, float x);
float __pow(float a, float p);
float __sqrt(float a);
float __floor(float a);
float __round(float a);
float __ceil(float a);
float __abs(float a);
float __fmod(float a, float b);
// Cosine of a phase in turns, on a seventh-order polynomial.
float __cosf7(float phase);

} // namespace ember::math
