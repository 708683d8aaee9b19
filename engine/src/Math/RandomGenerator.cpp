// The random generator.
#include "ZylEngine/Math/RandomGenerator.h"

#include <chrono>

namespace ZylEngine::Math {

namespace {
constexpr uint32_t MatrixA = 0x9908B0DFu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7FFFFFFFu;
constexpr float TwoPowMinus32 = 2.3283064365386963e-10f; // 2^-32, exact as a float
} // namespace

RandomGenerator::RandomGenerator()
{
    // In place of the Windows performance counter: the steady high-resolution clock.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    seed(static_cast<unsigned int>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu));
}

RandomGenerator::RandomGenerator(unsigned int s) { seed(s); }

void RandomGenerator::seed(unsigned int s)
{
    mState[0] = static_cast<uint32_t>(s);
    for (int i = 1; i < N; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the state as used up, so the first random() call runs regenerate before it returns
    // anything.
    mNext = N;
    // Set last, because the loop above needs the real first word. regenerate reads only the top
    // bit of this word before replacing it, so the seed acts through the words after it.
    mState[0] = 0x80000000u;
}

void RandomGenerator::regenerate()
{
    // Works in place: for late i the wrapped index (i + M) % N lands on words already renewed in
    // this pass, so the loop order matters.
    for (int i = 0; i < N; ++i) {
        const uint32_t y = (mState[i] & UpperMask) | (mState[(i + 1) % N] & LowerMask);
        mState[i] = mState[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? MatrixA : 0u);
    }
    mNext = 0;
}

unsigned long RandomGenerator::random()
{
    if (mNext >= N)
        regenerate();
    return mState[mNext++];
}

// The result runs from 0 to 1 with both ends possible: 0xFFFFFFFF rounds up to 2^32 as a float,
// and times 2^-32 that is exactly 1.
float RandomGenerator::randomFloat()
{
    const uint32_t u = static_cast<uint32_t>(random());
    const float f = static_cast<float>(static_cast<double>(u));
    return f * TwoPowMinus32;
}

float RandomGenerator::randomRange(float min, float max) { return randomFloat() * (max - min) + min; }

float RandomGenerator::randomFloatPlusMinus(float range) { return (randomFloat() * 2.0f - 1.0f) * range; }

bool RandomGenerator::randomBool() { return randomFloat() > 0.5f; }

} // namespace ZylEngine::Math
