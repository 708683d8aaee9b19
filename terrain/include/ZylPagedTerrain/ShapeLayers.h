#pragma once

#include <vector>

#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylPagedTerrain/TerrainGeneratorLayer.h"

namespace ZylPagedTerrain {

/// A polygon given by triangles covering its inside and by its closed outline, with a border
/// band of `falloff` world units whose profile is a curve. World (x, z) is shape point (-x, z).
class TerrainShape {
public:
    TerrainShape() = default;
    TerrainShape(const std::vector<ZylEngine::Math::Triangle>& triangles,
                 const std::vector<ZylEngine::Math::Vector2>& outline, float falloff,
                 const ZylEngine::Math::Spline2& profile);

    bool isInside(double x, double z) const;
    /// The distance from the shape point to the nearest outline segment.
    float getNearestPointDelta(const ZylEngine::Math::Vector2& point) const;
    /// The profile at the border fraction for a point outside (`outside`: 1 - d/falloff) or
    /// inside (d/falloff), d being the distance to the outline clamped to [0, falloff].
    float profileAt(double x, double z, bool outside) const;
    /// Whether the shape can be sampled at all: an outline, a positive falloff and a profile.
    bool isConfigured() const;

private:
    std::vector<ZylEngine::Math::Triangle> mTriangles;
    std::vector<ZylEngine::Math::Vector2> mOutline;
    float mFalloff = 0.0f;
    ZylEngine::Math::Spline2 mProfile;
};

/// A plateau of one height inside the shape, falling off outside it along the profile.
class ShapeHeightsLayer : public TerrainGeneratorHeightLayer {
public:
    ShapeHeightsLayer() = default;
    ShapeHeightsLayer(const std::vector<ZylEngine::Math::Triangle>& triangles,
                      const std::vector<ZylEngine::Math::Vector2>& outline, float falloff,
                      const ZylEngine::Math::Spline2& profile, ZylEngine::Math::UnitOfDistance* height,
                      TerrainBlendMode mode);
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new ShapeHeightsLayer(); }
    std::string getClassName() const override { return "ShapeHeightsLayer"; }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override;
    bool sample(double x, double z, float& height) const override;

private:
    ZylEngine::Tools::RefPointer<ZylEngine::Math::UnitOfDistance> mHeight;
    TerrainShape mShape;
};

/// A height rising from the shape's edge inward along the profile; nothing outside.
class ShapeMountainLayer : public TerrainGeneratorHeightLayer {
public:
    ShapeMountainLayer() = default;
    ShapeMountainLayer(const std::vector<ZylEngine::Math::Triangle>& triangles,
                       const std::vector<ZylEngine::Math::Vector2>& outline, float falloff,
                       const ZylEngine::Math::Spline2& profile, ZylEngine::Math::UnitOfDistance* height,
                       TerrainBlendMode mode);
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new ShapeMountainLayer(); }
    std::string getClassName() const override { return "ShapeMountainLayer"; }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override;
    bool sample(double x, double z, float& height) const override;

private:
    ZylEngine::Tools::RefPointer<ZylEngine::Math::UnitOfDistance> mHeight;
    TerrainShape mShape;
};

/// A colour inside the shape whose weight fades out along the profile outside it.
class ShapeColorLayer : public TerrainGeneratorColorLayer {
public:
    ShapeColorLayer() = default;
    ShapeColorLayer(const std::vector<ZylEngine::Math::Triangle>& triangles,
                    const std::vector<ZylEngine::Math::Vector2>& outline, float falloff,
                    const ZylEngine::Math::Spline2& profile, const ZylEngine::Math::Color& colour,
                    TerrainBlendMode mode);
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new ShapeColorLayer(); }
    std::string getClassName() const override { return "ShapeColorLayer"; }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override;
    bool sample(float height, const ZylEngine::Math::Vector3& normal, double x, double z,
                ZylEngine::Math::Color& colour) const override;

private:
    ZylEngine::Math::Color mColor;
    TerrainShape mShape;
};

} // namespace ZylPagedTerrain
