/*
 * Three layers that shape terrain from a drawn outline: a plateau with sloping surroundings, a
 * mountain rising inward from its edge, and a colour fading outward. Each holds a TerrainShape,
 * which tells whether a point is inside by its triangles and how far it is from the outline. That
 * distance, limited to the falloff, picks a place on a profile curve that scales the height or the
 * alpha. isConfigured must hold before profileAt is called, and the layers test it first.
 */
#include "ZylPagedTerrain/ShapeLayers.h"

#include <cfloat>
#include <cmath>

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylPagedTerrain {

using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;

TerrainShape::TerrainShape(const std::vector<ZylEngine::Math::Triangle>& triangles, const std::vector<Vector2>& outline,
                           float falloff, const ZylEngine::Math::Spline2& profile)
    : mTriangles(triangles), mOutline(outline), mFalloff(falloff), mProfile(profile)
{
    // Done once here; isConfigured looks at the point list this produces.
    mProfile.tessellate(2);
}

bool TerrainShape::isConfigured() const
{
    // A falloff above 0 is what makes the division in profileAt valid, and a NaN falloff fails
    // this comparison too.
    return !mOutline.empty() && mFalloff > 0.0f && !mProfile.getTessellatePointList().empty();
}

bool TerrainShape::isInside(double x, double z) const
{
    if (mTriangles.empty())
        return false;
    // The shape lies in a plane where x is the negated world x and y is the world z. World (30,
    // 40) is tested by a ray going straight down from (-30, 40, 100), so triangles must lie below
    // height 100 to be found.
    const ZylEngine::Math::Ray ray(Vector3(static_cast<float>(-x), static_cast<float>(z), 100.0f), Vector3(0, 0, -1));
    Vector3 hit, normal;
    ZylEngine::Math::Matrix identity(true);
    return ZylEngine::Math::Triangle::rayIntersectTriangleList(mTriangles, ray, hit, normal, identity, false, true);
}

float TerrainShape::getNearestPointDelta(const Vector2& point) const
{
    // Mended: only the two segments beside the nearest outline point were measured, which is
    // wrong wherever a long edge passes closer than its end points; every segment counts now.
    float best = FLT_MAX;
    const size_t count = mOutline.size();
    // A single point would otherwise form a segment from itself to itself, so its distance is
    // measured directly.
    if (count == 1) {
        const Vector2 d = point - mOutline[0];
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    for (size_t i = 0; i < count; ++i) {
        const Vector2& a = mOutline[i];
        // The modulo joins the last point to the first, which closes the outline. With no points
        // the loop never runs and the result stays FLT_MAX.
        const Vector2& b = mOutline[(i + 1) % count];
        best = std::min(best, point.getDistanceToLine(a, b));
    }
    return best;
}

float TerrainShape::profileAt(double x, double z, bool outside) const
{
    // Uses the same mirrored x as isInside; the two must agree, or the slope would not meet the
    // shape's edge.
    const Vector2 point(static_cast<float>(-x), static_cast<float>(z));
    const float d = ZylEngine::Math::clamp(getNearestPointDelta(point), 0.0f, mFalloff);
    const float t = d / mFalloff;
    // With a falloff of 50, a point 10 away has t = 0.2. Outside, the profile is read at 0.8 and
    // runs from 1 at the edge to 0 at the falloff; inside, it is read at 0.2 and runs from 0 at
    // the edge to 1.
    return mProfile.sampleY(outside ? 1.0f - t : t);
}

ShapeHeightsLayer::ShapeHeightsLayer(const std::vector<ZylEngine::Math::Triangle>& triangles,
                                     const std::vector<Vector2>& outline, float falloff,
                                     const ZylEngine::Math::Spline2& profile, ZylEngine::Math::UnitOfDistance* height,
                                     TerrainBlendMode mode)
    : mHeight(height), mShape(triangles, outline, falloff, profile)
{
    mBlendMode = mode;
}

Variant ShapeHeightsLayer::getValue(const std::string&) const { return Variant(); }

bool ShapeHeightsLayer::sample(double x, double z, float& height) const
{
    // Mended: an unconfigured shape (no height, outline or falloff) crashed or gave NaN; it now
    // has nothing to say.
    if (!mHeight)
        return false;
    const float full = mHeight->toMeters();
    // Inside needs only the triangles, so full height is given even when the outline or falloff is
    // missing.
    if (mShape.isInside(x, z)) {
        height = full;
        return true;
    }
    if (!mShape.isConfigured())
        return false;
    // Points past the falloff are not turned away: they return true with the height scaled by the
    // profile at 0, and so still take part in blending.
    height = full * mShape.profileAt(x, z, true);
    return true;
}

ShapeMountainLayer::ShapeMountainLayer(const std::vector<ZylEngine::Math::Triangle>& triangles,
                                       const std::vector<Vector2>& outline, float falloff,
                                       const ZylEngine::Math::Spline2& profile,
                                       ZylEngine::Math::UnitOfDistance* height, TerrainBlendMode mode)
    : mHeight(height), mShape(triangles, outline, falloff, profile)
{
    mBlendMode = mode;
}

Variant ShapeMountainLayer::getValue(const std::string&) const { return Variant(); }

bool ShapeMountainLayer::sample(double x, double z, float& height) const
{
    // Unlike the plateau, the mountain has no say outside its triangles and leaves the height
    // untouched. Inside it needs the outline and falloff too, as every height comes from the
    // profile.
    if (!mHeight || !mShape.isConfigured() || !mShape.isInside(x, z))
        return false;
    height = mHeight->toMeters() * mShape.profileAt(x, z, false);
    return true;
}

ShapeColorLayer::ShapeColorLayer(const std::vector<ZylEngine::Math::Triangle>& triangles,
                                 const std::vector<Vector2>& outline, float falloff,
                                 const ZylEngine::Math::Spline2& profile, const ZylEngine::Math::Color& colour,
                                 TerrainBlendMode mode)
    : mColor(colour), mShape(triangles, outline, falloff, profile)
{
    mBlendMode = mode;
}

Variant ShapeColorLayer::getValue(const std::string&) const { return Variant(); }

bool ShapeColorLayer::sample(float, const Vector3&, double x, double z, ZylEngine::Math::Color& colour) const
{
    // Inside the shape the colour is used as given, with no profile involved.
    if (mShape.isInside(x, z)) {
        colour = mColor;
        return true;
    }
    if (!mShape.isConfigured())
        return false;
    // Only alpha is scaled; red, green and blue are multiplied by 1. An alpha of 0.8 at a profile
    // value of 0.5 becomes 0.4.
    colour = mColor * ZylEngine::Math::Color(1.0f, 1.0f, 1.0f, mShape.profileAt(x, z, true));
    return true;
}

} // namespace ZylPagedTerrain
