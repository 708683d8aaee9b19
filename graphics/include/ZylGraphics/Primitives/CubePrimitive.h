#pragma once

#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// A box of six faces, each split into n x n cells.
class CubePrimitive : public SimpleRenderable {
public:
    CubePrimitive();
    CubePrimitive(const CubePrimitive& other) = default;
    CubePrimitive& operator=(const CubePrimitive& other) = default;
    ~CubePrimitive() override;

    /// Replaces the mesh: 6 (n+1)² vertices and 36 n² indices; with flip the faces turn inward. Every face is
    /// textured 0..uvScale both ways.
    void build(float sizeX, float sizeY, float sizeZ, int n, float uvScale, const ZylEngine::Math::Vector3& position,
               const ZylEngine::Math::Quaternion& rotation, bool flip, const ZylEngine::Math::Color& colour);
};

} // namespace ZylGraphics
