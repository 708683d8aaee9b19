#pragma once

#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// A flat disc facing +Y, rings crowding towards the rim.
class DiskPrimitive : public SimpleRenderable {
public:
    DiskPrimitive();
    DiskPrimitive(const DiskPrimitive& other) = default;
    DiskPrimitive& operator=(const DiskPrimitive& other) = default;
    ~DiskPrimitive() override;

    /// Replaces the mesh: (segments+1)(rings+1) vertices in the plane y = height; the texture spans -0.5..1.5.
    void build(float radius, int segments, int rings, float height);
};

} // namespace ZylGraphics
