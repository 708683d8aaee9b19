/*
 * Builds a sphere mesh on top of the shared renderable state. The constructor fixes the vertex
 * layout, which build relies on for the vertex size it passes to the geometry builder.
 */
#include "ZylGraphics/Primitives/SpherePrimitive.h"

namespace ZylGraphics {

SpherePrimitive::SpherePrimitive()
{
    buildLayout(PrimitiveLayout::PositionNormalTexcoordColor);
}

SpherePrimitive::~SpherePrimitive() = default;

void SpherePrimitive::build(float radius, int lon, int lat, int vRepeat, int uRepeat, bool inward,
                            float latitudeStart, float latitudeEnd, float longitudeStart, float longitudeEnd,
                            const ZylEngine::Math::Color& colour, const ZylEngine::Math::Vector3& position,
                            const ZylEngine::Math::Quaternion& rotation)
{
    PrimitiveMesh mesh = startMesh();
    PrimitiveGeometry::buildSphere(mesh, getLayoutVertexSize(), radius, lon, lat, vRepeat, uRepeat, inward,
                                   latitudeStart, latitudeEnd, longitudeStart, longitudeEnd, colour, position,
                                   rotation);
    // Reached only if the builder did not throw, so a failed build leaves the held mesh in place.
    applyMesh(mesh);
}

} // namespace ZylGraphics
