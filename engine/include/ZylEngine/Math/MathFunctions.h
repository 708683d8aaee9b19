#pragma once

// The scalar functions of ZylEngine::Math. Every function works on 32-bit floats;
// the C runtime functions are taken on the value widened to 64 bits and narrowed back.
// Angles of the trigonometric functions are radians; the angle helpers (modAngle,
// gravitateAngle, shortestRotationDistance, shortestRotationIsInverted) work in degrees.

namespace ZylEngine::Math {

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 6.2831855f;
constexpr float HalfPi = 1.57079632679489661923f;

/// Vectors, normals and directions are normalised only when their length exceeds this.
constexpr float NormalizeThreshold = 1e-7f;

/// The degree factor 180/π as a 32-bit float.
constexpr float DegreeFactor = 57.29578f;

float sin(float v);
float cos(float v);
float tan(float v);
float sqrt(float v);
float abs(float v);
float floor(float v);
float ceil(float v);
/// acos of v clamped to [-1, 1].
float acos(float v);

/// -1 when v < 0, else 1 (also for 0 and NaN).
float fsign(float v);

/// min <= v <= max.
bool checkRange(int v, int min, int max);
/// v >= min and max >= v.
bool checkRange(float v, float min, float max);

/// v < min gives min; v < max (or v not comparable) gives v; otherwise max - margin.
float clamp(float v, float min, float max, float margin = 0.0f);
/// v clamped to [0, 1].
float saturate(float v);
/// a when b > a, else b.
float min(float a, float b);
/// a when a > b, else b.
float max(float a, float b);
/// The integer part, truncated toward zero, of v + 0.5 (-1.5 gives -1, -0.7 gives 0).
float fround(float v);

float radToDeg(float r);
float degToRad(float d);

/// v wrapped into the tile [0, range]; an exact negative multiple gives range, not 0.
float tileFloat(float v, float range);

/// abs(a - b) <= epsilon.
bool fuzzyCompare(float a, float b, float epsilon);

/// fmod(degrees, 360) in 64 bits, plus 360 when negative.
float modAngle(float degrees);
/// The shorter of the direct way and the way through 0/360, degrees.
float shortestRotationDistance(float a, float b);
/// True when the way through 0/360 is not longer than abs(a - b).
bool shortestRotationIsInverted(float a, float b);

/// Eases an angle (degrees) toward a target over elapsed time, in steps of 0.1.
float gravitateAngle(float current, float target, float time, float rate);
/// Eases a value toward a target over elapsed time, in steps of 0.01.
float gravitateValue(float current, float target, float time, float rate);

} // namespace ZylEngine::Math
