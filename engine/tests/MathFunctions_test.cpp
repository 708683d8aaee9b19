// The scalar functions of ZylEngine::Math.
#include "ZylEngine/Math/MathFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace M = ZylEngine::Math;

// Pins the edge behaviour of the scalar helpers: clamping, rounding, wrapping into a range, angles
// in degrees and stepwise easing toward a target. Most tests run a table of inputs and compare
// floats exactly, so a change in the order of operations inside a helper can fail them. NaN,
// inputs outside a function's domain and values that sit right on a limit are covered on purpose.
TEST(MathFunctions, ClampTable)
{
    // The margin counts when the value reaches the upper limit: 5 becomes 4.99, while 4.999 stays
    // although it lies above 4.99. The lower limit has no margin.
    struct Case { float v, lo, hi, margin, expected; };
    const Case cases[] = {
        {5.0f, 0.0f, 5.0f, 0.01f, 5.0f - 0.01f},
        {4.999f, 0.0f, 5.0f, 0.01f, 4.999f},
        {-1.0f, 0.0f, 5.0f, 0.01f, 0.0f},
        {7.0f, 0.0f, 5.0f, 0.0f, 5.0f},
        {2.0f, 0.0f, 5.0f, 0.5f, 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::clamp(c.v, c.lo, c.hi, c.margin), c.expected) << c.v;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN passes through clamp; it is not turned into a limit.
    EXPECT_TRUE(std::isnan(M::clamp(nan, 0.0f, 1.0f, 0.0f)));
}

TEST(MathFunctions, ScalarTable)
{
    EXPECT_EQ(M::fsign(-2.0f), -1.0f);
    // Zero and NaN count as positive, so the result can be used as a factor without becoming 0.
    EXPECT_EQ(M::fsign(0.0f), 1.0f);
    EXPECT_EQ(M::fsign(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ(M::saturate(-0.5f), 0.0f);
    EXPECT_EQ(M::saturate(1.5f), 1.0f);
    EXPECT_EQ(M::saturate(0.25f), 0.25f);
    EXPECT_EQ(M::min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(M::max(1.0f, 2.0f), 2.0f);
    // Both ends of the range belong to it.
    EXPECT_TRUE(M::checkRange(3, 3, 5));
    EXPECT_FALSE(M::checkRange(6, 3, 5));
    EXPECT_TRUE(M::checkRange(5.0f, 3.0f, 5.0f));
    EXPECT_FALSE(M::checkRange(2.9f, 3.0f, 5.0f));
    // Arguments outside -1 to 1 are treated as the nearest end, which gives 0 or Pi instead of
    // NaN.
    EXPECT_EQ(M::acos(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(M::acos(-2.0f), M::Pi);
    EXPECT_EQ(M::sqrt(16.0f), 4.0f);
    EXPECT_EQ(M::abs(-3.5f), 3.5f);
    EXPECT_EQ(M::floor(-1.5f), -2.0f);
    EXPECT_EQ(M::ceil(-1.5f), -1.0f);
    EXPECT_EQ(M::radToDeg(1.0f), 57.29578f);
    EXPECT_EQ(M::degToRad(57.29578f), 1.0f);
    EXPECT_TRUE(M::fuzzyCompare(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(M::fuzzyCompare(1.0f, 1.2f, 0.1f));
}

TEST(MathFunctions, FroundTable)
{
    // The results match adding 0.5 and cutting toward zero: -1.5 gives -1, and -0.7 becomes -0.2
    // and so 0, not -1.
    struct Case { float v, expected; };
    const Case cases[] = {{-1.5f, -1.0f}, {-0.7f, 0.0f}, {0.4f, 0.0f}, {0.5f, 1.0f}, {2.49f, 2.0f}, {2.5f, 3.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(M::fround(c.v), c.expected) << c.v;
        // EXPECT_EQ takes -0 and 0 as equal, so the sign bit is tested separately.
        EXPECT_FALSE(std::signbit(M::fround(-0.7f)));
    }
}

TEST(MathFunctions, TileFloatTable)
{
    // Negative values wrap up from the top: -30 in 360 is 330. Exact multiples differ by sign: 1
    // in 1 gives 0, but -1 in 1 gives the range itself, 1.
    struct Case { float v, range, expected; };
    const Case cases[] = {
        {2.5f, 1.0f, 0.5f}, {-0.5f, 1.0f, 0.5f}, {-1.0f, 1.0f, 1.0f}, {0.25f, 1.0f, 0.25f},
        {1.0f, 1.0f, 0.0f}, {725.0f, 360.0f, 5.0f}, {-30.0f, 360.0f, 330.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::tileFloat(c.v, c.range), c.expected) << c.v << " in " << c.range;
}

TEST(MathFunctions, AnglesTable)
{
    EXPECT_EQ(M::modAngle(-30.0f), 330.0f);
    EXPECT_EQ(M::modAngle(720.0f), 0.0f);
    EXPECT_EQ(M::modAngle(45.0f), 45.0f);
    // The plain difference is 340, more than half a turn, so the short way is 20 across 0 and
    // counts as inverted.
    EXPECT_EQ(M::shortestRotationDistance(350.0f, 10.0f), 20.0f);
    EXPECT_TRUE(M::shortestRotationIsInverted(350.0f, 10.0f));
    EXPECT_EQ(M::shortestRotationDistance(10.0f, 20.0f), 10.0f);
    EXPECT_FALSE(M::shortestRotationIsInverted(10.0f, 20.0f));
}

TEST(MathFunctions, Gravitate)
{
    // The time is spent in whole steps, each closing half of the gap here: 0 to 5, then 5 to 7.5.
    // A time of 0 makes no step.
    EXPECT_EQ(M::gravitateValue(0.0f, 10.0f, 0.015f, 0.5f), 7.5f);
    EXPECT_EQ(M::gravitateValue(0.0f, 10.0f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ(M::gravitateValue(0.0f, 10.0f, 0.005f, 0.5f), 5.0f); // at least one step
    EXPECT_EQ(M::gravitateAngle(0.0f, 90.0f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ(M::gravitateAngle(0.0f, 90.0f, 0.05f, 0.5f), 45.0f);
    // Through 0/360: from 350 toward 10 goes up across 360 (target becomes 370).
    EXPECT_EQ(M::gravitateAngle(350.0f, 10.0f, 0.05f, 0.5f), 360.0f);
    // 10 toward 350 goes down across 0 (target becomes -10); the last step is not wrapped.
    EXPECT_EQ(M::gravitateAngle(10.0f, 350.0f, 0.05f, 0.5f), 0.0f);
    EXPECT_EQ(M::gravitateAngle(10.0f, 350.0f, 0.05f, 1.0f), -10.0f);
    // A time the float step counter cannot reach still ends.
    EXPECT_EQ(M::gravitateValue(0.0f, 10.0f, 1e9f, 1.0f), 10.0f);
}
