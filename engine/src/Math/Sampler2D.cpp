// The sampler and the noise generators.
#include "ZylEngine/Math/Sampler2D.h"

#include "ZylEngine/Math/RandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace ZylEngine::Math {

// mData must already be null when the body runs, because setData goes through setSize, which
// deletes the old array.
Sampler2D::Sampler2D(const Sampler2D& o) : mWrap(o.mWrap) { setData(o.mWidth, o.mHeight, o.mData); }

Sampler2D& Sampler2D::operator=(const Sampler2D& o)
{
    if (this != &o) {
        mWrap = o.mWrap;
        setData(o.mWidth, o.mHeight, o.mData);
    }
    return *this;
}

Sampler2D::~Sampler2D() { delete[] mData; }

void Sampler2D::freeData()
{
    delete[] mData;
    mData = nullptr;
}

// Drops the old values even when the size stays the same. Negative sizes count as 0, and an empty
// grid has a null mData, which getPoint checks for.
void Sampler2D::setSize(int width, int height)
{
    freeData();
    mWidth = width > 0 ? width : 0;
    mHeight = height > 0 ? height : 0;
    const size_t count = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight);
    mData = count ? new float[count]() : nullptr;
}

void Sampler2D::setData(int width, int height, const float* values)
{
    if (values == mData && values != nullptr) {
        // Copying from our own array: take a copy first.
        const size_t count = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight);
        std::vector<float> copy(values, values + count);
        setSize(width, height);
        if (mData)
            std::memcpy(mData, copy.data(), sizeof(float) * std::min(count, copy.size()));
        return;
    }
    // values must hold width * height floats; null leaves the zeros from setSize.
    setSize(width, height);
    if (mData && values)
        std::memcpy(mData, values, sizeof(float) * static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
}

namespace {
// Folds v into 0 to size - 1 for a positive size. Just outside, one add or subtract is enough:
// with size 8, -1 gives 7. Further out, -20 becomes -12, then -4 by the modulo, then 4.
int wrapped(int v, int size)
{
    if (v < 0)
        v += size;
    if (v >= size)
        v -= size;
    if (v < 0 || v >= size) { // more than one grid size outside: a full modulo
        v %= size;
        if (v < 0)
            v += size;
    }
    return v;
}

int clamped(int v, int size)
{
    if (v < 0)
        v = 0;
    if (v >= size)
        v = size - 1;
    return v;
}

/// Truncation toward zero; false for values without an int result.
bool truncated(float v, int& out)
{
    // Phrased so that NaN fails too. The bound lies below the int limit, so sample can add 1 to
    // the result without overflow.
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return false;
    out = static_cast<int>(v);
    return true;
}
} // namespace

float Sampler2D::getPoint(int x, int y) const
{
    if (!mData || mWidth <= 0 || mHeight <= 0)
        return 0.0f;
    if (mWrap) {
        x = wrapped(x, mWidth);
        y = wrapped(y, mHeight);
    } else {
        x = clamped(x, mWidth);
        y = clamped(y, mHeight);
    }
    return mData[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
}

float Sampler2D::sample(float x, float y) const
{
    int x0, y0;
    if (!truncated(x, x0) || !truncated(y, y0))
        return 0.0f;
    // These neighbours may lie one past the grid; getPoint wraps or clamps them.
    const int x1 = x0 + 1, y1 = y0 + 1;
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float p00 = getPoint(x0, y0), p10 = getPoint(x1, y0);
    const float p01 = getPoint(x0, y1), p11 = getPoint(x1, y1);
    // Blends along x in both rows, then along y. At x = 2.25, fx is 0.25, so column 3 gets a
    // quarter of the weight.
    const float top = (p10 - p00) * fx + p00;
    const float bottom = (p11 - p01) * fx + p01;
    return (bottom - top) * fy + top;
}

// A u of 1 lands on mWidth, one past the last column, which reads column 0 when wrapping and the
// last column when clamping.
float Sampler2D::samplePercent(float u, float v) const
{
    return sample(static_cast<float>(mWidth) * u, static_cast<float>(mHeight) * v);
}

void NoiseGenerator::generate(int width, int height, int seed)
{
    setSize(width, height);
    RandomGenerator random(static_cast<unsigned int>(seed));
    // Goes column by column; swapping the loops would hand the random numbers to other cells and
    // change the pattern a seed gives.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < mHeight; ++y) {
            const uint32_t r = static_cast<uint32_t>(random.random());
            mData[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)] =
                static_cast<float>(r) * 2.3283064365386963e-10f;
        }
        std::this_thread::yield();
    }
}

void FractalNoiseGenerator::generate(int octaves, int width, int height, int seed)
{
    setSize(width, height);
    if (octaves < 1) {
        return; // no octaves: the grid stays zero
    }
    std::vector<std::unique_ptr<NoiseGenerator>> layers;
    for (int i = 0; i < octaves; ++i) {
        // Each octave is twice as fine as the one before: 3 octaves at width 64 divide by 8, 4 and
        // 2, giving layers 8, 16 and 32 wide. A layer that comes out 0 wide or high adds 0.
        const float d = static_cast<float>(std::pow(2.0, static_cast<double>(octaves - i)));
        int w = 0, h = 0;
        if (!truncated(static_cast<float>(width) / d, w))
            w = 0;
        if (!truncated(static_cast<float>(height) / d, h))
            h = 0;
        auto layer = std::make_unique<NoiseGenerator>(mWrap);
        // The unsigned sum wraps where a signed one could overflow, and it gives each layer its
        // own seed.
        layer->generate(w, h, static_cast<int>(static_cast<unsigned>(seed) + static_cast<unsigned>(i)));
        layers.push_back(std::move(layer));
    }
    const float count = static_cast<float>(octaves);
    for (int x = 0; x < width; ++x) {
        // Runs from 0 to 1 across the grid, so with wrapping the last column samples the same spot
        // as the first. A width of 1 gives 0/0, a NaN, for which sample returns 0.
        const float u = static_cast<float>(x) / static_cast<float>(width - 1);
        for (int y = 0; y < mHeight; ++y) {
            const float v = static_cast<float>(y) / static_cast<float>(height - 1);
            float sum = 0.0f;
            for (int i = 0; i < octaves; ++i) {
                const NoiseGenerator& layer = *layers[static_cast<size_t>(i)];
                const float value = layer.sample(static_cast<float>(layer.getWidth()) * u,
                                                 static_cast<float>(layer.getHeight()) * v);
                // The coarsest layer counts most: 4 octaves weigh 1, 0.775, 0.55 and 0.325. The
                // sum is later divided by the count and not by the total weight, so the peak there
                // is 2.65 / 4 = 0.6625.
                const float weight = (1.0f - static_cast<float>(i) / count) * 0.9f + 0.1f;
                sum = sum + value * weight;
            }
            mData[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)] = sum / count;
        }
        std::this_thread::yield();
    }
}

} // namespace ZylEngine::Math
