#pragma once

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/IndexBuffer.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylGraphics {

/// The vertex layouts the simple renderables build. All components are floats.
enum class PrimitiveLayout {
    /// position, normal, texture coordinate, colour: 48 bytes
    PositionNormalTexcoordColor,
    /// position, normal, texture coordinate: 32 bytes
    PositionNormalTexcoord,
    /// position, colour: 28 bytes
    PositionColor,
    /// position, colour, texture coordinate: 36 bytes
    PositionColorTexcoord,
};

/// What a build produces: fresh buffers, the bounds of every position written and the draw
/// record. The caller seeds `renderOp` with its current record; fields a shape does not
/// concern are left as they were.
struct PrimitiveMesh {
    ZylEngine::Tools::RefPointer<VertexBuffer> vertexBuffer;
    ZylEngine::Tools::RefPointer<IndexBuffer> indexBuffer;
    ZylEngine::Math::AABB bounds;
    RenderOp renderOp;
};

/// Geometry of the simple renderables: the shared vertex layouts, the plane and box writers
/// and one mesh builder per primitive. Builders make their buffers through
/// `BufferManager::Get` and write every vertex once, straight into the locked memory.
/// Indices are 16-bit: a mesh or a write that would need a vertex number above 65535 is
/// refused with an exception instead of wrapping around.
class PrimitiveGeometry {
public:
    static constexpr int MaxVertexCount = 65536;

    static void buildLayout(VertexDeclaration& declaration, PrimitiveLayout layout);

    /// One plane (4 vertices, 6 indices) in the position-normal-texcoord-colour layout,
    /// into the locked streams of the two buffers.
    static void writePlane(VertexBuffer& vertices, IndexBuffer& indices, ZylEngine::Math::AABB& bounds,
                           float sizeX, float sizeZ, ZylEngine::Math::Rectangle uvRect,
                           const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& rotation,
                           int& vertexIndex, bool flip, const ZylEngine::Math::Color& colour);
    /// Six planes (24 vertices, 36 indices).
    static void writeCube(VertexBuffer& vertices, IndexBuffer& indices, ZylEngine::Math::AABB& bounds,
                          float sizeX, float sizeY, float sizeZ, bool atlas, const ZylEngine::Math::Vector3& position,
                          const ZylEngine::Math::Quaternion& rotation, int& vertexIndex, bool flip,
                          const ZylEngine::Math::Color& colour);
    /// The same plane written into two byte streams; indexCount grows by 6.
    static void writePlane(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                           int& vertexIndex, int& indexCount, ZylEngine::Math::AABB& bounds, float sizeX, float sizeZ,
                           ZylEngine::Math::Rectangle uvRect, const ZylEngine::Math::Vector3& position,
                           const ZylEngine::Math::Quaternion& rotation, bool flip,
                           const ZylEngine::Math::Color& colour);
    static void writeCube(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                          int& vertexIndex, int& indexCount, ZylEngine::Math::AABB& bounds, float sizeX, float sizeY,
                          float sizeZ, bool atlas, const ZylEngine::Math::Vector3& position,
                          const ZylEngine::Math::Quaternion& rotation, bool flip,
                          const ZylEngine::Math::Color& colour);

    // Mesh builders. vertexSize is the declaration's vertex size; the counts must be at least
    // 1 and the sizes not negative, else an exception is thrown before anything is made.

    static void buildCube(PrimitiveMesh& mesh, int vertexSize, float sizeX, float sizeY, float sizeZ, int n,
                          float uvScale, const ZylEngine::Math::Vector3& position,
                          const ZylEngine::Math::Quaternion& rotation, bool flip, const ZylEngine::Math::Color& colour);
    static void buildPlane(PrimitiveMesh& mesh, int vertexSize, float sizeX, float sizeZ, float uScale, float vScale,
                           int sx, int sz, const ZylEngine::Math::Vector3& position,
                           const ZylEngine::Math::Quaternion* rotation);
    /// corners: the rays through the view's top-left, bottom-left, top-right and bottom-right
    /// corners, in that order.
    static void buildPlaneSet(PrimitiveMesh& mesh, int vertexSize, const ZylEngine::Math::Ray corners[4], int count,
                              float nearDistance, float farDistance);
    static void buildDisk(PrimitiveMesh& mesh, int vertexSize, float radius, int segments, int rings, float height);
    static void buildGrid(PrimitiveMesh& mesh, int vertexSize, int hx, int hz, float spacing, int majorInterval,
                          const ZylEngine::Math::Color& minorColour, const ZylEngine::Math::Color& majorColour,
                          const ZylEngine::Math::Color& centreColour);
    static void buildLineBox(PrimitiveMesh& mesh, int vertexSize, const ZylEngine::Math::AABB& box,
                             const ZylEngine::Math::Color& colour);
    static void buildSphere(PrimitiveMesh& mesh, int vertexSize, float radius, int lon, int lat, int vRepeat,
                            int uRepeat, bool inward, float latitudeStart, float latitudeEnd, float longitudeStart,
                            float longitudeEnd, const ZylEngine::Math::Color& colour,
                            const ZylEngine::Math::Vector3& position, const ZylEngine::Math::Quaternion& rotation);
};

} // namespace ZylGraphics
