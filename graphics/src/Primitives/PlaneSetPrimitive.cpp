/*
 * Builds a stack of textured quads across a camera's view: four rays through the screen corners
 * are cast from the camera's projection, and buildPlaneSet places quads along them between the two
 * distances.
 */
#include "ZylGraphics/Primitives/PlaneSetPrimitive.h"

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"

namespace ZylGraphics {

PlaneSetPrimitive::PlaneSetPrimitive()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoord);
}

PlaneSetPrimitive::~PlaneSetPrimitive() = default;

void PlaneSetPrimitive::build(Camera& camera, int count, float nearDistance, float farDistance)
{
    const Frustum& frustum = camera.getFrustum();
    Projection* projection = frustum.getProjection();
    if (!projection)
        throw ZylEngine::Exception("A plane set needs a camera with a projection");
    // Top-left, bottom-left, top-right, bottom-right.
    const float cornerX[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float cornerY[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ZylEngine::Math::Ray corners[4];
    // The screen is given as 1 x 1, so the corner values are fractions of it; their order must
    // match cornerUV in buildPlaneSet.
    for (int c = 0; c < 4; ++c)
        corners[c] = projection->castScreenRay(1.0f, 1.0f, cornerX[c], cornerY[c], frustum.getMatrix());
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildPlaneSet(mesh, getLayoutVertexSize(), corners, count, nearDistance, farDistance);
    applyMesh(mesh);
}

} // namespace ZylGraphics
