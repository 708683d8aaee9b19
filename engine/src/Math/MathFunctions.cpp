/*
 * Scalar float helpers for rounding, limiting, wrapping angles and easing a value towards a
 * target. The wrappers of standard functions work in double and round the result back to float.
 * Angle wrapping and easing are in degrees, while the trigonometric functions take or return
 * radians.
 */
#include "ZylEngine/Math/MathFunctions.h"

#include <cmath>

namespace ZylEngine::Math {

float sin(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
float cos(float v) { return static_cast<float>(std::cos(static_cast<double>(v))); }
float tan(float v) { return static_cast<float>(std::tan(static_cast<double>(v))); }
float sqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
float abs(float v) { return static_cast<float>(std::fabs(static_cast<double>(v))); }
float floor(float v) { return static_cast<float>(std::floor(static_cast<double>(v))); }
float ceil(float v) { return static_cast<float>(std::ceil(static_cast<double>(v))); }

// Rounding can push the dot product of two unit vectors slightly past 1, where std::acos returns
// NaN; Triangle::pointInside() relies on this clamp.
float acos(float v)
{
    if (v < -1.0f)
        v = -1.0f;
    else if (v > 1.0f)
        v = 1.0f;
    return static_cast<float>(std::acos(static_cast<double>(v)));
}

// Zero counts as positive, so the result is never 0.
float fsign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

bool checkRange(int v, int min, int max) { return min <= v && v <= max; }
bool checkRange(float v, float min, float max) { return v >= min && max >= v; }

// The upper end is exclusive by margin: with 0, 10 and 0.5, a v of 10 gives 9.5, yet 9.8 passes
// unchanged.
float clamp(float v, float min, float max, float margin)
{
    if (v < min)
        return min;
    if (v >= max)
        return max - margin;
    return v; // v < max, or v not comparable (NaN)
}

float saturate(float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

float min(float a, float b) { return b > a ? a : b; }
float max(float a, float b) { return a > b ? a : b; }

float fround(float v)
{
    // Truncation toward zero as an integer conversion does, without its undefined range;
    // + 0.0f turns the -0 of a truncated small negative value into +0.
    return std::trunc(v + 0.5f) + 0.0f;
}

float radToDeg(float r) { return r * DegreeFactor; }
float degToRad(float d) { return d / DegreeFactor; }

// Wraps v by a positive range: with range 3, 7 gives 1 and -1 gives 2. An exact negative multiple
// such as -3 gives 3, not 0.
float tileFloat(float v, float range)
{
    if (v >= range)
        v = v - std::trunc(v / range) * range;
    if (v < 0.0f)
        return (1.0f - std::trunc(v / range)) * range + v;
    return v;
}

bool fuzzyCompare(float a, float b, float epsilon) { return abs(a - b) <= epsilon; }

float modAngle(float degrees)
{
    // fmod keeps the sign of its input, so -90 stays -90 and needs a turn added to become 270.
    double r = std::fmod(static_cast<double>(degrees), 360.0);
    if (r < 0.0)
        r += 360.0;
    return static_cast<float>(r);
}

float shortestRotationDistance(float a, float b)
{
    const float direct = abs(a - b);
    // The way across 0, for angles already within 0 to 360: from 350 to 10 it is 10 + 10 = 20,
    // against 340 directly.
    const float through = min(abs(a - 360.0f) + abs(b), abs(b - 360.0f) + abs(a));
    return min(direct, through);
}

bool shortestRotationIsInverted(float a, float b)
{
    const float direct = abs(a - b);
    const float through = min(abs(a - 360.0f) + abs(b), abs(b - 360.0f) + abs(a));
    // A tie counts as inverted, so 0 and 180 give true.
    return through <= direct;
}

float gravitateAngle(float current, float target, float time, float rate)
{
    if (time <= 0.0f)
        return current;
    float counter = 0.0f;
    do {
        current = modAngle(current);
        target = modAngle(target);
        // Moves the target by a turn so that the step takes the short way: from 350 to 10 the
        // target becomes 370. The last step is not wrapped again, so the result can lie outside 0
        // to 360.
        if (abs(current - target) > 180.0f) {
            if (target > current)
                target -= 360.0f;
            else
                target += 360.0f;
        }
        const float next = counter + 0.1f;
        // Each step covers the share rate of the remaining distance, once per started 0.1 of time:
        // a time of 0.25 takes three steps, and a rate of 0.5 then leaves an eighth.
        current = current + (target - current) * rate;
        if (next == counter)
            break; // the float counter no longer grows: end instead of looping forever
        counter = next;
    } while (time > counter);
    return current;
}

float gravitateValue(float current, float target, float time, float rate)
{
    if (time <= 0.0f)
        return current;
    float counter = 0.0f;
    do {
        // Steps are a tenth as long as in gravitateAngle(), so the same time and rate pull much
        // harder here.
        const float next = counter + 0.01f;
        current = current + (target - current) * rate;
        if (next == counter)
            break; // the float counter no longer grows: end instead of looping forever
        counter = next;
    } while (time > counter);
    return current;
}

} // namespace ZylEngine::Math
