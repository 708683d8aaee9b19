// The sampler and the noise generators.
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Sampler2D.h"

#include <gtest/gtest.h>

#include <vector>

using ZylEngine::Math::FractalNoiseGenerator;
using ZylEngine::Math::NoiseGenerator;
using ZylEngine::Math::RandomGenerator;
using ZylEngine::Math::Sampler2D;

namespace {
// Fills the grid row by row with x running fastest, so a sample sits at index 4·y + x. Each value
// spells out its own coordinates (23 is x = 3, y = 2), so a failed lookup shows which sample was
// read. The source vector dies on return, so the sampler has to own its numbers.
Sampler2D grid4x3(bool wrap)
{
    // Sample (x, y) holds 10·y + x.
    std::vector<float> values;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            values.push_back(static_cast<float>(10 * y + x));
    Sampler2D s(wrap);
    s.setData(4, 3, values.data());
    return s;
}
// Replays a fresh generator and returns its output number index, counted from 0, as a float. The
// loop runs index + 1 times, so index 0 gives the first output.
float randomValue(int seed, int index)
{
    RandomGenerator g(static_cast<unsigned>(seed));
    unsigned long r = 0;
    for (int i = 0; i <= index; ++i)
        r = g.random();
    // The conversion to float comes before the multiplication by about 2^-32. The tests compare
    // with EXPECT_EQ, so another order of rounding could miss the last bit.
    return static_cast<float>(static_cast<uint32_t>(r)) * 2.3283064365386963e-10f;
}
} // namespace

TEST(MathNoise, EdgeRulesTable)
{
    struct Case { bool wrap; int x, y; float expected; };
    const Case cases[] = {
        {false, -5, 7, 20},  // clamp: (0, 2)
        {true, -1, 5, 23},   // wrap: (3, 2)
        {true, 4, -3, 0},    // wrap: (0, 0)
        {false, 2, 1, 12},
        {true, 9, 1, 11},    // beyond one grid size: a full modulo, not a read outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid4x3(c.wrap).getPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
    // A sampler without data answers 0 for a point instead of reading an array.
    Sampler2D none;
    EXPECT_EQ(none.getWidth(), 0);
    EXPECT_EQ(none.getPoint(0, 0), 0.0f);
}

TEST(MathNoise, BilinearTable)
{
    const float row[3] = {0, 10, 20};
    Sampler2D clamp(false), wrap(true);
    clamp.setData(3, 1, row);
    wrap.setData(3, 1, row);
    EXPECT_EQ(clamp.sample(1.5f, 0), 15.0f);
    // The fraction is scaled by the width: 0.5 · 3 = 1.5, the same place as above. Scaling by the
    // last index would give 1 and the value 10.
    EXPECT_EQ(clamp.samplePercent(0.5f, 0), 15.0f);
    // The right neighbour, index 3, clamps to 2, so 20 is mixed with 20. With wrapping it becomes
    // index 0, and 20 mixed with 0 gives 10.
    EXPECT_EQ(clamp.sample(2.5f, 0), 20.0f);
    EXPECT_EQ(wrap.sample(2.5f, 0), 10.0f);
    // Between -1 and 0: truncation toward zero uses the sample at 0 and extrapolates.
    EXPECT_EQ(clamp.sample(-0.5f, 0), -5.0f);
    const Sampler2D g = grid4x3(false);
    // The four neighbours are 1, 2, 11 and 12. The rows mix to 1.5 and 11.5, and those to 6.5.
    EXPECT_EQ(g.sample(1.5f, 0.5f), 6.5f);
}

TEST(MathNoise, CopiesDoNotShareTheArray)
{
    Sampler2D a = grid4x3(false);
    Sampler2D b(a);
    Sampler2D c;
    c = a;
    EXPECT_NE(a.getData(), b.getData());
    EXPECT_NE(a.getData(), c.getData());
    a.getData()[0] = 99;
    EXPECT_EQ(b.getPoint(0, 0), 0.0f);
    EXPECT_EQ(c.getPoint(0, 0), 0.0f);
    // Self-assignment must not release the array before copying from it.
    c = c;
    EXPECT_EQ(c.getPoint(3, 2), 23.0f);
}

TEST(MathNoise, WhiteNoise)
{
    NoiseGenerator a, b;
    a.generate(2, 3, 7);
    b.generate(2, 3, 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.getData()[i], b.getData()[i]);
    // The outputs fill the grid column by column: with height 3, (x, y) takes output 3·x + y.
    EXPECT_EQ(a.getPoint(1, 0), randomValue(7, 3)); // the fourth value
    EXPECT_EQ(a.getPoint(0, 1), randomValue(7, 1)); // the second value
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(a.getData()[i], 0.0f);
        EXPECT_LE(a.getData()[i], 1.0f);
    }
}

TEST(MathNoise, FractalNoise)
{
    const int seed = 11;
    FractalNoiseGenerator f;
    f.generate(3, 64, 64, seed);
    ASSERT_EQ(f.getWidth(), 64);
    ASSERT_EQ(f.getHeight(), 64);
    for (int i = 0; i < 64 * 64; ++i) {
        EXPECT_GE(f.getData()[i], 0.0f);
        EXPECT_LE(f.getData()[i], (1.0f + 0.7f + 0.4f) / 3.0f + 1e-6f);
    }
    // The corner (0, 0): the weighted first value of each octave over the octave count.
    const float weights[3] = {1.0f, (1.0f - 1.0f / 3.0f) * 0.9f + 0.1f, (1.0f - 2.0f / 3.0f) * 0.9f + 0.1f};
    // Octave i uses seed + i, with weights 1, 0.7 and 0.4. The sum runs in octave order because
    // float addition depends on order and the comparison is exact.
    float sum = 0;
    for (int i = 0; i < 3; ++i)
        sum = sum + randomValue(seed + i, 0) * weights[i];
    EXPECT_EQ(f.getPoint(0, 0), sum / 3.0f);
    // Octave sizes 8, 16, 32: octave 0's value at (1, 0) is its random value number 8.
    NoiseGenerator o0;
    o0.generate(8, 8, seed);
    EXPECT_EQ(o0.getPoint(1, 0), randomValue(seed, 8));

    FractalNoiseGenerator again;
    again.generate(3, 64, 64, seed);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(again.getData()[i], f.getData()[i]);
    FractalNoiseGenerator wrapped(true);
    wrapped.generate(2, 16, 16, seed);
    EXPECT_EQ(wrapped.getWidth(), 16);
}
