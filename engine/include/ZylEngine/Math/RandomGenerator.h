#pragma once

#include <cstdint>

namespace ZylEngine::Math {

/// The MT19937 state and twist with two departures from the reference
/// generator: outputs are the raw state words (no tempering), and seeding ends by setting
/// the first state word to 0x80000000. Seed 5489 gives 3674929703, 3919438689, 2270374771.
/// A plain value (copying copies the whole state); not safe for two threads at once.
class RandomGenerator {
public:
    static constexpr int N = 624;
    static constexpr int M = 397;

    /// Seeds with the low 32 bits of the high-resolution clock.
    RandomGenerator();
    explicit RandomGenerator(unsigned int seed);
    RandomGenerator(const RandomGenerator&) = default;
    RandomGenerator& operator=(const RandomGenerator&) = default;
    ~RandomGenerator() = default;

    void seed(unsigned int s);
    /// The next 32-bit output (below 2^32).
    unsigned long random();
    /// u · 2^-32 with u rounded to a float first: [0, 1], 1 reachable.
    float randomFloat();
    /// randomFloat-value · (max - min) + min.
    float randomRange(float min, float max);
    /// (randomFloat-value · 2 - 1) · range.
    float randomFloatPlusMinus(float range);
    /// randomFloat-value > 0.5.
    bool randomBool();

private:
    void regenerate();

    uint32_t mState[N];
    int mNext = N;
};

} // namespace ZylEngine::Math
