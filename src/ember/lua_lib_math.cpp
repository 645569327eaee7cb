// Script bindings: math.
#include "ember/lua_lib.h"
#include "ember/math.h"

namespace ember::lua {
namespace {

// From here on the bindings are thin: each reads its arguments as floats, calls its namesake in
// the math namespace and pushes one number.
int l_cos(lua_State* L) { return push_num(L, math::cos(arg_float(L, 1))); }
int l_sin(lua_State* L) { return push_num(L, math::sin(arg_float(L, 1))); }
int l_atan2(lua_State* L) { return push_num(L, math::atan2(arg_float(L, 1), arg_float(L, 2))); }
int l_twv(lua_State* L) { return push_num(L, math::twv(arg_float(L, 1))); }

int l_warp(lua_State* L) {
    // The default size of 1 fits angles in turns: warp(0.9, 0.1) goes forward through 0 and gives
    // about 0.2, not -0.8.
    float n = arg_count(L) < 3 ? 1.0f : arg_float(L, 3);
    return push_num(L, math::warp(arg_float(L, 1), arg_float(L, 2), n));
}

int l_dist(lua_State* L) {
    // Only four or more arguments mean two points. With three, the call falls through to the
    // vector form and the third is ignored; dist(3, 4) is 5.
    if (arg_count(L) > 3)
        return push_num(L, math::dist(arg_float(L, 1), arg_float(L, 2), arg_float(L, 3), arg_float(L, 4)));
    return push_num(L, math::dist(arg_float(L, 1), arg_float(L, 2)));
}

// Same choice of form as dist, without the root: sqrdist(3, 4) is 25, enough for comparing
// distances.
int l_sqrdist(lua_State* L) {
    if (arg_count(L) > 3)
        return push_num(L, math::sqrdist(arg_float(L, 1), arg_float(L, 2), arg_float(L, 3), arg_float(L, 4)));
    return push_num(L, math::sqrdist(arg_float(L, 1), arg_float(L, 2)));
}

int l_lerp(lua_State* L) { return push_num(L, math::lerp(arg_float(L, 1), arg_float(L, 2), arg_float(L, 3))); }
int l_sqr(lua_State* L) { return push_num(L, math::sqr(arg_float(L, 1))); }
int l_cub(lua_State* L) { return push_num(L, math::cub(arg_float(L, 1))); }
int l_pow(lua_State* L) { return push_num(L, math::pow(arg_float(L, 1), arg_float(L, 2))); }
int l_sqrt(lua_State* L) { return push_num(L, math::sqrt(arg_float(L, 1))); }
int l_flr(lua_State* L) { return push_num(L, math::flr(arg_float(L, 1))); }
int l_round(lua_State* L) { return push_num(L, math::round(arg_float(L, 1))); }
int l_ceil(lua_State* L) { return push_num(L, math::ceil(arg_float(L, 1))); }
int l_abs(lua_State* L) { return push_num(L, math::abs(arg_float(L, 1))); }
int l_sgn(lua_State* L) { return push_num(L, math::sgn(arg_float(L, 1))); }

int l_min(lua_State* L) {
    // The values pass through float, so whole numbers above 16777216 may lose their last digit:
    // 16777217 comes back as 16777216.
    float a = arg_float(L, 1), b = arg_float(L, 2);
    // A comparison with NaN is false, so b is returned when either value is NaN: the result
    // depends on the argument order. l_max behaves the same way.
    return push_num(L, b > a ? a : b);
}

int l_max(lua_State* L) {
    float a = arg_float(L, 1), b = arg_float(L, 2);
    return push_num(L, a > b ? a : b);
}

int l_mid(lua_State* L) {
    float a = arg_float(L, 1), b = arg_float(L, 2), c = arg_float(L, 3);
    // First a and b are put in order, then b is lowered to c if c is smaller, and the larger of
    // the two left is the middle one. For 5, 1, 3: the swap gives a = 1, b = 5, then b becomes 3,
    // and 3 is returned. For 2, 3, 1: b becomes 1 and a = 2 wins.
    if (a > b) math::swap(&a, &b);
    if (b > c) b = c;
    return push_num(L, a > b ? a : b);
}

int l_srand(lua_State* L) { math::srand(arg_int(L, 1)); return 0; }

int l_rnd(lua_State* L) {
    // The result is pushed as a signed number, so a raw value with bit 31 set reaches the script
    // as a negative one.
    if (arg_count(L) == 0) return push_int(L, (int32_t)math::rnd());
    if (lua_istable(L, 1)) {
        int n = (int)lua_objlen(L, 1);
        // An empty list gives nil. The early return also keeps irnd from being asked for a number
        // out of none.
        if (n <= 0) { lua_pushnil(L); return 1; }
        // irnd counts from 0 and Lua lists from 1: with three elements the draws 0, 1, 2 pick
        // entries 1, 2, 3. The element is returned as it is, whatever its type.
        lua_rawgeti(L, 1, math::irnd(n) + 1);
        return 1;
    }
    return push_num(L, math::rnd(arg_float(L, 1)));
}

int l_irnd(lua_State* L) { return push_int(L, math::irnd(arg_float(L, 1))); }

const binding_t rows[] = {
    {"cos", l_cos, "a", "Cosine of an angle in turns."},
    {"sin", l_sin, "a", "Sine of an angle in turns, negated: sin(0.25) is -1."},
    {"atan2", l_atan2, "x, y", "Angle of the vector (x, y) in turns, -0.5..0.5."},
    {"twv", l_twv, "a", "Triangle wave of period 1: 1 at 0, -1 at 0.5."},
    {"warp", l_warp, "a, b, n = 1", "Signed shortest way from a to b on a circle of size n."},
    {"dist", l_dist, "xa, ya, xb, yb | x, y", "Distance between two points, or length of a vector."},
    {"sqrdist", l_sqrdist, "xa, ya, xb, yb | x, y", "Squared distance, or squared length."},
    {"lerp", l_lerp, "a, b, i", "Linear interpolation (1 - i) * a + i * b."},
    {"sqr", l_sqr, "a", "a * a."},
    {"cub", l_cub, "a", "a * a * a."},
    {"pow", l_pow, "a, p", "a to the power p."},
    {"sqrt", l_sqrt, "a", "Square root."},
    {"flr", l_flr, "a", "Round down."},
    {"round", l_round, "a", "Round to nearest, halves away from zero."},
    {"ceil", l_ceil, "a", "Round up."},
    {"abs", l_abs, "a", "Absolute value."},
    {"sgn", l_sgn, "a", "-1 for negative numbers, else 1."},
    {"min", l_min, "a, b", "The smaller of two numbers."},
    {"max", l_max, "a, b", "The larger of two numbers."},
    {"mid", l_mid, "a, b, c", "The middle one of three numbers."},
    {"srand", l_srand, "seed", "Seed the random generator."},
    {"rnd", l_rnd, "[n | table]", "Raw random integer, a random real 0..n, or a random element of a list."},
    {"irnd", l_irnd, "n", "Random integer 0..n-1."},
};

} // namespace

EMBER_BINDING_GROUP(math_bindings, "math", rows, false);

} // namespace ember::lua
