#pragma once

#include "ZylGraphics/Primitives/SimpleRenderable.h"

namespace ZylGraphics {

/// Quads spanning a camera's view at increasing distances, built in world space from the
/// camera as it is at `build`.
class PlaneSetPrimitive : public SimpleRenderable {
public:
    PlaneSetPrimitive();
    PlaneSetPrimitive(const PlaneSetPrimitive& other) = default;
    PlaneSetPrimitive& operator=(const PlaneSetPrimitive& other) = default;
    ~PlaneSetPrimitive() override;

    /// count quads at nearDistance + (farDistance - nearDistance) · k / count, k = 0 .. count-1,
    /// along the rays through the view's corners. Throws when the camera has no projection.
    void build(Camera& camera, int count, float nearDistance, float farDistance);
};

} // namespace ZylGraphics
