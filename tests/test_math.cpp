/*
 * Checks the math helpers twice: by direct C++ calls, and through the Lua globals that wrap them,
 * evaluated as small expressions in a fresh Lua state for each test. Angles are measured in turns,
 * so 0.25 is a quarter circle, and sine has its sign flipped against the usual one. The random
 * generator is global state, so a test calls srand before it relies on a sequence.
 */
#include "ember/lua.h"
#include "ember/math.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>

using namespace ember;

TEST(Math, CosineAtQuarterTurnsIsExact) {
    // Both 16777216 and 1e30 are whole numbers as floats, so they are whole numbers of turns and
    // must give exactly 1 despite their size.
    struct { float a, cos; } cases[] = {{0, 1}, {0.25f, 0}, {0.5f, -1}, {1.25f, 0}, {-0.25f, 0}, {0.75f, 0},
                                         {16777216.0f, 1}, {1e30f, 1}};
    for (auto& c : cases) EXPECT_EQ(math::cos(c.a), c.cos) << c.a;
    EXPECT_EQ(math::sin(0.25f), -1.0f);
    EXPECT_EQ(math::sin(0.75f), 1.0f);
    EXPECT_TRUE(std::isnan(math::cos(NAN)));
    EXPECT_TRUE(std::isnan(math::cos(INFINITY)));
}

TEST(Math, CosineStaysCloseToTheTrueCosine) {
    for (int i = 0; i <= 1000; i++) {
        float a = i / 1000.0f;
        EXPECT_NEAR(math::cos(a), std::cos(2 * M_PI * a), 9e-6) << a;
    }
}

TEST(Math, Atan2TakesXFirst) {
    // With x first, (0, 1) points along positive y, a quarter turn. The result is signed: (0, -1)
    // gives -0.25 and not 0.75.
    EXPECT_FLOAT_EQ(math::atan2(0, 1), 0.25f);
    EXPECT_FLOAT_EQ(math::atan2(-1, 0), 0.5f);
    EXPECT_FLOAT_EQ(math::atan2(0, -1), -0.25f);
    EXPECT_FLOAT_EQ(math::atan2(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(math::atan2(1, 0), 0.0f);
}

TEST(Math, Helpers) {
    EXPECT_FLOAT_EQ(math::twv(-0.25f), 0);
    EXPECT_FLOAT_EQ(math::twv(1), 1);
    EXPECT_FLOAT_EQ(math::twv(0.5f), -1);
    // warp gives the shortest signed way round a cycle of length 1: from 0.9 to 0.1 the plain
    // difference is -0.8, and going forward through the wrap is 0.2.
    EXPECT_NEAR(math::warp(0.9f, 0.1f, 1), 0.2f, 1e-6);
    EXPECT_NEAR(math::warp(0.1f, 0.9f, 1), -0.2f, 1e-6);
    EXPECT_FLOAT_EQ(math::mod(-1.0f, 3.0f), 2);
    EXPECT_EQ(math::mod(-1, 3), 2);
    EXPECT_FLOAT_EQ(math::mod(7.5f, -2.0f), 1.5f);
    EXPECT_TRUE(std::isnan(math::mod(1.0f, 0.0f)));
    // The quotient of INT_MIN and -1 does not fit in an int, which makes a plain % undefined in
    // C++, so this input needs its own answer.
    EXPECT_EQ(math::mod(-2147483647 - 1, -1), 0);
    EXPECT_EQ(math::round(0.5f), 1);
    // Halves round away from zero, in contrast to flr, which goes down.
    EXPECT_EQ(math::round(-0.5f), -1);
    EXPECT_EQ(math::round(2.5f), 3);
    EXPECT_EQ(math::flr(-0.5f), -1);
    EXPECT_EQ(math::sgn(0.0f), 1);
    EXPECT_EQ(math::sgn(-0.0f), 1);
    EXPECT_EQ(math::sgn(-3), -1);
    EXPECT_FLOAT_EQ(math::dist(0, 0, 3, 4), 5);
    EXPECT_FLOAT_EQ(math::sqrdist(3, 4), 25);
    EXPECT_FLOAT_EQ(math::lerp(2, 4, 1.5f), 5);
    EXPECT_EQ(math::sqr(65536), 0);  // wraps at 32 bits
    EXPECT_EQ(math::abs(-5), 5);
    float a = 1, b = 2;
    math::swap(&a, &b);
    EXPECT_EQ(a, 2);
}

TEST(Math, GeneratorSequenceAfterSeed) {
    math::srand(42);
    EXPECT_EQ(math::rnd(), 37154373u);
    EXPECT_EQ(math::rnd(), 2682454759u);
    EXPECT_EQ(math::rnd(), 2035280481u);
}

TEST(Math, ScaledRandomRanges) {
    math::srand(7);
    for (int i = 0; i < 1000; i++) {
        int n = math::irnd(100);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 100);
        float r = math::rnd(2.0f);
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 2.0f);
    }
    EXPECT_EQ(math::irnd(0.0f), 0);
    // A NaN range must end up as 0, since converting NaN to an int is undefined.
    EXPECT_EQ(math::irnd(NAN), 0);
}

// The script side: the same values through the globals.
class ScriptMath : public testing::Test {
protected:
    void SetUp() override { lua::init_lua(true); }
    void TearDown() override { lua::shutdown_lua(); }
    double eval(const char* expr) {
        lua_State* L = lua::__l;
        std::string code = std::string("return ") + expr;
        // EXPECT is used because ASSERT cannot return from a function with a result. On success or
        // error one value is left on the stack, so the single pop below keeps it balanced.
        EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
};

TEST_F(ScriptMath, Values) {
    // Lua sees results in script form: min returns 0.1 rounded to single precision, and the second
    // random value, 2682454759, appears as the signed 32-bit number 2682454759 - 4294967296 =
    // -1612512537.
    struct { const char* expr; double value; } cases[] = {
        {"mid(3, 1, 2)", 2}, {"mid(5, 5, 1)", 5}, {"min(2, 1)", 1}, {"max(1, 1)", 1},
        {"min(0.1, 0.2)", (double)0.1f}, {"atan2(0, 1)", 0.25}, {"warp(0.5, 0.5)", 0},
        {"dist(3, 4)", 5}, {"dist(0, 0, 3, 4)", 5}, {"irnd(0)", 0}, {"sgn(0)", 1},
        {"(function() srand(42) return rnd() end)()", 37154373},
        {"(function() srand(42) rnd() return rnd() end)()", -1612512537},
        {"(function() srand(42) rnd() rnd() return rnd() end)()", 2035280481},
        {"rnd({}) == nil and 1 or 0", 1}, {"rnd({'a'}) == 'a' and 1 or 0", 1},
        {"cos('0.5')", -1}, {"cos()", 1}, {"cos({})", 1},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(eval(c.expr), c.value) << c.expr;
}
