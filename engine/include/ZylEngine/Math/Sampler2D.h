#pragma once

namespace ZylEngine::Math {

/// A rectangular grid of float samples, read at integer points, bilinearly at
/// fractional points, or at fractions of its size; coordinates outside the grid wrap
/// (repeat it) or are clamped to its edges.
///
/// Sample (x, y) is element y × width + x. The sampler owns its array; copies duplicate it.
/// Width and height are 0 until a grid is set. Outside the sampler's limits (no grid, wrap
/// coordinates more than one grid size outside, non-finite coordinates) the result is 0 or
/// the sample a full modulo gives, never a read outside the array.
class Sampler2D {
public:
    explicit Sampler2D(bool wrap = false) : mWrap(wrap) {}
    Sampler2D(const Sampler2D& o);
    Sampler2D& operator=(const Sampler2D& o);
    virtual ~Sampler2D();

    void setWrap(bool wrap) { mWrap = wrap; }
    bool getWrap() const { return mWrap; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    const float* getData() const { return mData; }
    float* getData() { return mData; }

    /// Replaces the array by one of width × height floats (zero-filled, so nothing
    /// reads undefined values). Negative sizes count as 0.
    void setSize(int width, int height);
    /// Replaces the array by a copy of width × height floats from values.
    void setData(int width, int height, const float* values);

    /// The sample at (x, y) after the edge rule.
    float getPoint(int x, int y) const;
    /// Bilinear interpolation at (x, y) in sample units (truncation toward zero).
    float sample(float x, float y) const;
    /// sample (width × u, height × v).
    float samplePercent(float u, float v) const;

protected:
    /// Frees the array and sets the size (the allocation happens in setSize).
    void freeData();

    int mWidth = 0;
    int mHeight = 0;
    float* mData = nullptr;
    bool mWrap = false;
};

/// White noise from the engine's random generator, values in [0, 1].
class NoiseGenerator : public Sampler2D {
public:
    explicit NoiseGenerator(bool wrap = false) : Sampler2D(wrap) {}
    /// Fills the grid column by column: the value at (x, y) is random value number
    /// x × height + y of a generator seeded with seed, times 2^-32.
    void generate(int width, int height, int seed);
};

/// Smooth value noise: a weighted sum of coarser white-noise octaves.
class FractalNoiseGenerator : public Sampler2D {
public:
    explicit FractalNoiseGenerator(bool wrap = false) : Sampler2D(wrap) {}
    /// Octave i (0 the coarsest) has size trunc(width / 2^(octaves - i)) × the same for the
    /// height, seed seed + i and weight (1 - i / octaves) × 0.9 + 0.1; the grid holds the
    /// weighted sum divided by the octave count.
    void generate(int octaves, int width, int height, int seed);
};

} // namespace ZylEngine::Math
