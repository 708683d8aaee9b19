// The random generator.
#include "ZylEngine/Math/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>

using ZylEngine::Math::RandomGenerator;

TEST(MathRandom, ReferenceSequencesTable)
{
    struct Case { unsigned int seed; unsigned long values[3]; };
    // Fixed outputs pin the exact algorithm. Any change to seeding or mixing shows here, even if
    // the numbers still look random.
    const Case cases[] = {
        {5489u, {3674929703ul, 3919438689ul, 2270374771ul}},
        {0u, {3516992786ul, 1093594115ul, 1878467924ul}},
    };
    for (const Case& c : cases) {
        RandomGenerator g(c.seed);
        for (unsigned long expected : c.values)
            EXPECT_EQ(g.random(), expected) << "seed " << c.seed;
        // Seeding an existing generator must replace its whole state, so it matches one
        // constructed with that seed.
        RandomGenerator h;
        h.seed(c.seed);
        for (unsigned long expected : c.values)
            EXPECT_EQ(h.random(), expected) << "re-seeded " << c.seed;
    }
}

TEST(MathRandom, SameSeedSameSequenceAcrossRegenerations)
{
    RandomGenerator a(77), b(77);
    for (int i = 0; i < 2000; ++i) { // crosses the 625th call and beyond
        const unsigned long va = a.random();
        ASSERT_EQ(va, b.random()) << i;
        // unsigned long may be 64 bits wide, so this checks that outputs stay below 2^32.
        ASSERT_LT(va, 4294967296ul);
    }
    RandomGenerator c(77);
    // The copy carries its own state: drawing from it must not advance c, or c would return its
    // second output.
    RandomGenerator copy = c;
    EXPECT_EQ(copy.random(), c.random());
}

TEST(MathRandom, FloatsAndRanges)
{
    RandomGenerator g(5489);
    RandomGenerator r(5489);
    const float f = g.randomFloat();
    EXPECT_EQ(f, static_cast<float>(3674929703.0) * 2.3283064365386963e-10f);
    // Equal bounds give exactly that bound, whatever the generator draws.
    EXPECT_EQ(r.randomRange(2, 2), 2.0f);
    RandomGenerator s(1);
    for (int i = 0; i < 1000; ++i) {
        // The bounds may come in either order; the result still lies between 1 and 5.
        const float v = s.randomRange(5, 1);
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 5.0f);
        const float pm = s.randomFloatPlusMinus(3);
        EXPECT_GE(pm, -3.0f);
        EXPECT_LE(pm, 3.0f);
        const float u = s.randomFloat();
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
    // Each float and bool operation consumes exactly one output.
    RandomGenerator a(9), b(9);
    // Three different operations are matched by three plain draws. An operation that drew twice
    // would shift every later value of a seeded sequence.
    a.randomBool();
    a.randomFloatPlusMinus(1);
    a.randomRange(0, 1);
    b.random();
    b.random();
    b.random();
    EXPECT_EQ(a.random(), b.random());
}

TEST(MathRandom, FloatUpperEndAndBoolThreshold)
{
    // The conversion rounds to a float first: 2^32 - 128 and above give exactly 1.
    EXPECT_EQ(static_cast<float>(static_cast<double>(4294967168u)) * 2.3283064365386963e-10f, 1.0f);
    // 0.5 exactly (output 2^31) is not greater than 0.5: randomBool is false there.
    EXPECT_EQ(static_cast<float>(2147483648.0) * 2.3283064365386963e-10f, 0.5f);
    RandomGenerator g(5489);
    // The first output scales to about 0.856, so true is expected.
    const bool expected = static_cast<float>(3674929703.0) * 2.3283064365386963e-10f > 0.5f;
    EXPECT_EQ(g.randomBool(), expected);
}
