#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace Serkala {

/// A control or curve point of a magic spline with the tube parameters at that point.
class MagicSplinePoint {
public:
    MagicSplinePoint() = default;
    MagicSplinePoint(const ZylEngine::Math::Vector3& position, float offset, float rotation, float thickness,
                     const ZylEngine::Math::Color& colour)
        : position(position), offset(offset), rotation(rotation), thickness(thickness), colour(colour)
    {
    }

    MagicSplinePoint operator+(const MagicSplinePoint& o) const;
    MagicSplinePoint operator-(const MagicSplinePoint& o) const;
    MagicSplinePoint operator*(float s) const;

    ZylEngine::Math::Vector3 position;
    /// Distance of the tube's centre line from the curve.
    float offset = 0.0f;
    /// Degrees at which the centre line is displaced around the curve.
    float rotation = 0.0f;
    /// Radius of the tube's cross-section.
    float thickness = 0.0f;
    ZylEngine::Math::Color colour;
};

/// A position and colour handed to the particle side.
class MagicSplineParticlePoint {
public:
    MagicSplineParticlePoint() = default;
    MagicSplineParticlePoint(bool valid, const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Color& colour)
        : valid(valid), position(position), colour(colour)
    {
    }

    /// Both results are valid whatever the operands' flags.
    MagicSplineParticlePoint operator+(const MagicSplineParticlePoint& o) const;
    MagicSplineParticlePoint operator*(float s) const;

    bool valid = false;
    ZylEngine::Math::Vector3 position;
    ZylEngine::Math::Color colour;
};

/// A control polygon subdivided into a smooth curve (cubic B-spline subdivision), open or closed.
class MagicSpline : public ZylEngine::Base::RefCounted {
public:
    /// Subdivision deeper than this is refused.
    static constexpr int MaxLevels = 16;
    /// Curves of more points than this are refused.
    static constexpr size_t MaxCurvePoints = size_t(1) << 20;

    MagicSpline() = default;
    MagicSpline(const MagicSpline& other);
    MagicSpline& operator=(const MagicSpline& other);
    ~MagicSpline() override = default;

    void setClosed(bool closed) { mClosed = closed; }
    bool getClosed() const { return mClosed; }

    /// Rebuilds the curve points from the control points. Throws a ZylEngine::Exception for
    /// fewer than two control points, negative levels or levels above MaxLevels, and for a curve
    /// that would exceed MaxCurvePoints; the curve is left as it was then.
    void tessellate(int levels);
    /// The number of curve points that tessellate makes of so many control points; throws the
    /// same ZylEngine::Exception as tessellate for what it refuses.
    static size_t checkTessellation(size_t controlPointCount, bool closed, int levels);
    /// The curve at t in [0, 1] (linear between curve points); a default point below two points.
    MagicSplinePoint sample(float t) const;
    /// Wraps a curve-point index into 0 .. n - 2 (the last point duplicates the first on a
    /// closed curve). Throws a ZylEngine::Exception for curves of fewer than two points.
    int roll(int index) const;
    /// The sideways vector at a curve point (not normalised).
    ZylEngine::Math::Vector3 getDirection(int index) const;
    /// The local frame at a curve point: rows side, up, tangent, then (0, 0, 0, 1).
    void getOrientationMatrix(int index, ZylEngine::Math::Matrix& out) const;

    std::vector<MagicSplinePoint> controlPoints;
    std::vector<MagicSplinePoint> curvePoints;

private:
    void getNeighbours(int index, const MagicSplinePoint*& a, const MagicSplinePoint*& b) const;

    bool mClosed = false;
};

/// One spline element of a spline description file.
class RawMagicSpline : public ZylEngine::Base::RefCounted {
public:
    std::string effect;
    std::vector<ZylEngine::Math::Vector3> points;
    bool loop = false;
};

using RawMagicSplineList = std::vector<ZylEngine::Tools::RefPointer<RawMagicSpline>>;

/// Root receiver of a spline description file: fills the list with its "spline" elements.
class MagicSplineListXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplineListXMLCallback(RawMagicSplineList& target) : mTarget(target) {}
    MagicSplineListXMLCallback(const MagicSplineListXMLCallback& other) = default;

    void onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;

private:
    RawMagicSplineList& mTarget;
};

/// One "spline" element: attributes "loop" and "effect", "point" children.
class MagicSplineXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplineXMLCallback(RawMagicSplineList& target);
    MagicSplineXMLCallback(const MagicSplineXMLCallback& other) = default;

    void onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(ZylEngine::IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    RawMagicSplineList& mTarget;
    ZylEngine::Tools::RefPointer<RawMagicSpline> mSpline;
};

/// One "point" element: attribute "position".
class MagicSplinePointXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplinePointXMLCallback(RawMagicSpline& spline) : mSpline(spline) {}
    MagicSplinePointXMLCallback(const MagicSplinePointXMLCallback& other) = default;

    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(ZylEngine::IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    RawMagicSpline& mSpline;
    ZylEngine::Math::Vector3 mPosition;
};

} // namespace Serkala
