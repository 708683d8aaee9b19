/*
 * Turns a short list of control points into a smooth curve, and reads such lists from an XML
 * description. tessellate fills curvePoints from controlPoints; sampling, neighbour search and
 * orientation then read only curvePoints, so they need a new tessellate after the control points
 * change. A closed curve stores its start again at the end, and the neighbour search steps across
 * that seam. The XML callbacks nest as list, spline and point, each popping itself on its closing
 * tag.
 */
#include "Serkala/Client/MagicSpline.h"

#include <cmath>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Tools/StringTools.h"

namespace Serkala {

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;

MagicSplinePoint MagicSplinePoint::operator+(const MagicSplinePoint& o) const
{
    return MagicSplinePoint(position + o.position, offset + o.offset, rotation + o.rotation, thickness + o.thickness,
                            colour + o.colour);
}

MagicSplinePoint MagicSplinePoint::operator-(const MagicSplinePoint& o) const
{
    return MagicSplinePoint(position - o.position, offset - o.offset, rotation - o.rotation, thickness - o.thickness,
                            colour - o.colour);
}

MagicSplinePoint MagicSplinePoint::operator*(float s) const
{
    return MagicSplinePoint(position * s, offset * s, rotation * s, thickness * s, colour * s);
}

MagicSplineParticlePoint MagicSplineParticlePoint::operator+(const MagicSplineParticlePoint& o) const
{
    return MagicSplineParticlePoint(true, position + o.position, colour + o.colour);
}

MagicSplineParticlePoint MagicSplineParticlePoint::operator*(float s) const
{
    return MagicSplineParticlePoint(true, position * s, colour * s);
}

MagicSpline::MagicSpline(const MagicSpline& other)
    : ZylEngine::Base::RefCounted(other), controlPoints(other.controlPoints), curvePoints(other.curvePoints),
      mClosed(other.mClosed)
{
}

MagicSpline& MagicSpline::operator=(const MagicSpline& other)
{
    controlPoints = other.controlPoints;
    curvePoints = other.curvePoints;
    mClosed = other.mClosed;
    return *this;
}

// Returns the number of curve points: each segment between control points yields 2^levels steps,
// plus one final point. Four control points at level 3 give 3 * 8 + 1 = 25 points when open and 4
// * 8 + 1 = 33 when closed, the extra segment leading back to the start.
size_t MagicSpline::checkTessellation(size_t controlPointCount, bool closed, int levels)
{
    if (controlPointCount < 2)
        throw ZylEngine::Exception("MagicSpline::tessellate - a spline needs at least two control points.");
    if (levels < 0 || levels > MaxLevels)
        throw ZylEngine::Exception("MagicSpline::tessellate - levels must lie in 0.." + std::to_string(MaxLevels) +
                                   ", got " + std::to_string(levels) + ".");
    const size_t f = size_t(1) << levels;
    const size_t segments = closed ? controlPointCount : controlPointCount - 1;
    // Compared by division, so that an enormous segment count cannot overflow the product before
    // it is tested.
    if (segments > (MaxCurvePoints - 1) / f)
        throw ZylEngine::Exception("MagicSpline::tessellate - the curve would exceed " +
                                   std::to_string(MaxCurvePoints) + " points.");
    return segments * f + 1;
}

void MagicSpline::tessellate(int levels)
{
    const size_t c = controlPoints.size();
    const size_t n = checkTessellation(c, mClosed, levels);
    const size_t f = size_t(1) << levels;

    curvePoints.resize(n);
    for (size_t i = 0; i < c; ++i)
        curvePoints[i * f] = controlPoints[i];
    if (mClosed) {
        const float turns = std::trunc(curvePoints[n - 2].rotation / 360.0f);
        // The closing slot repeats the first control point, which gives the closed curve its last
        // segment and is why roll counts n - 1 distinct points.
        curvePoints[n - 1] = controlPoints[0];
        curvePoints[n - 1].rotation = controlPoints[0].rotation + 360.0f * turns;
    }

    // Each pass halves the spacing: it first puts midpoints between known points, then pulls the
    // inner known points towards those midpoints. Heights 0, 8, 0 get midpoints 4 and 4, and the
    // middle becomes 8 * 0.5 + (4 + 4) * 0.25 = 6. The two end points are never moved.
    for (int level = levels; level >= 1; --level) {
        const size_t step = size_t(1) << level;
        const size_t half = step / 2;
        for (size_t j = half; j + half < n; j += step)
            curvePoints[j] = curvePoints[j - half] * 0.5f + curvePoints[j + half] * 0.5f;
        for (size_t j = step; j + half < n; j += step)
            curvePoints[j] = curvePoints[j] * 0.5f + (curvePoints[j - half] + curvePoints[j + half]) * 0.25f;
    }
}

MagicSplinePoint MagicSpline::sample(float t) const
{
    const size_t n = curvePoints.size();
    if (n < 2)
        return MagicSplinePoint();
    if (t <= 0.0f)
        return curvePoints[0];
    if (t >= 1.0f)
        return curvePoints[n - 1];
    const float s = float(n - 1);
    // With 9 points and t = 0.3, s * t is 2.4, so i = 2 and local = (0.3 - 0.25) / 0.125 = 0.4 of
    // the way to point 3.
    size_t i = size_t(std::trunc(s * t));
    if (i >= n - 1)
        i = n - 2;
    const float local = (t - float(i) / s) / (1.0f / s);
    return curvePoints[i] * (1.0f - local) + curvePoints[i + 1] * local;
}

// Wraps an index onto the distinct points of a closed curve. With 9 points the period is 8: -1
// becomes 7, 8 becomes 0 and 9 becomes 1.
int MagicSpline::roll(int index) const
{
    const int n = int(curvePoints.size());
    if (n < 2)
        throw ZylEngine::Exception("MagicSpline::roll - the curve has fewer than two points.");
    // Mended: wrapping by repeated subtraction ran for as many rounds as the index was far from
    // the range; the remainder gives the same index at once.
    const int m = n - 1;
    int r = index % m;
    if (r < 0)
        r += m;
    return r;
}

// On a closed curve both copies of the seam point get the same neighbours: of 9 points, indices 0
// and 8 both yield 7 and 1. On an open curve an end stands in for its own missing neighbour. The
// pointers lead into curvePoints and last only until it is rebuilt.
void MagicSpline::getNeighbours(int index, const MagicSplinePoint*& a, const MagicSplinePoint*& b) const
{
    const int n = int(curvePoints.size());
    if (index < 0 || index >= n)
        throw ZylEngine::Exception("MagicSpline - curve point index " + std::to_string(index) + " is out of range.");
    if (mClosed && n >= 2) {
        a = &curvePoints[size_t(roll(index - 1))];
        b = &curvePoints[size_t(roll(index + 1))];
    } else {
        a = &curvePoints[size_t(index > 0 ? index - 1 : index)];
        b = &curvePoints[size_t(index < n - 1 ? index + 1 : index)];
    }
}

Vector3 MagicSpline::getDirection(int index) const
{
    const MagicSplinePoint* a = nullptr;
    const MagicSplinePoint* b = nullptr;
    getNeighbours(index, a, b);
    const Vector3 d = b->position - a->position;
    // A vertical tangent is parallel to Y and their cross product would vanish, so Z takes over as
    // the up axis.
    const Vector3 up = (d.x == 0.0f && d.z == 0.0f) ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
    return d.crossProduct(up);
}

namespace {

/// Vector3::normalize, here where a tube asks for it thrice on each of its rings.
inline void normalizeInPlace(Vector3& v)
{
    const float length = static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
    if (length > ZylEngine::Math::NormalizeThreshold) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
}

} // namespace

// Builds rows side, up and tangent with no translation, so a caller adds the point's position
// itself. A tangent of (0, 0, 1) gives side (-1, 0, 0) and up (0, 1, 0).
void MagicSpline::getOrientationMatrix(int index, Matrix& out) const
{
    const MagicSplinePoint* a = nullptr;
    const MagicSplinePoint* b = nullptr;
    getNeighbours(index, a, b);
    Vector3 t(b->position.x - a->position.x, b->position.y - a->position.y, b->position.z - a->position.z);
    normalizeInPlace(t);
    Vector3 up = (t.x == 0.0f && t.z == 0.0f) ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
    Vector3 side = t.crossProduct(up);
    normalizeInPlace(side);
    // The first up was only a guide and need not be square to the tangent; this one is.
    up = side.crossProduct(t);
    normalizeInPlace(up);
    out.set(side.x, side.y, side.z, 0.0f, up.x, up.y, up.z, 0.0f, t.x, t.y, t.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Spline description file

void MagicSplineListXMLCallback::onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "spline")
        parser.pushCallback(new MagicSplineXMLCallback(mTarget));
}

void MagicSplineListXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    parser.popCallback();
}

MagicSplineXMLCallback::MagicSplineXMLCallback(RawMagicSplineList& target)
    : mTarget(target), mSpline(new RawMagicSpline())
{
}

void MagicSplineXMLCallback::onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "point")
        parser.pushCallback(new MagicSplinePointXMLCallback(*mSpline));
}

void MagicSplineXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    // The spline joins the target list only here, once its points and properties have been read.
    mTarget.push_back(mSpline);
    parser.popCallback();
}

void MagicSplineXMLCallback::onProperty(ZylEngine::IO::XMLParser&, const std::string& name, const std::string& value)
{
    if (name == "loop")
        mSpline->loop = ZylEngine::Tools::LowerString(value) == "true";
    else if (name == "effect")
        mSpline->effect = value;
}

void MagicSplinePointXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    mSpline.points.push_back(mPosition);
    parser.popCallback();
}

void MagicSplinePointXMLCallback::onProperty(ZylEngine::IO::XMLParser&, const std::string& name,
                                             const std::string& value)
{
    if (name == "position")
        mPosition = ZylEngine::Tools::StringToVector3(value);
}

} // namespace Serkala
