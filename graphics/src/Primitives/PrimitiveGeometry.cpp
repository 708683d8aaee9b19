/*
 * Generates the vertices and indices of cubes, planes, plane sets, disks, grids, line boxes and
 * spheres. The build functions check their input, create buffers in the given mesh, reset its
 * bounds, write the data while growing the bounds, and finish by filling the render op. The write
 * functions instead append single planes or cubes to buffers or byte streams the caller has
 * prepared, with a running vertexIndex that keeps later indices pointing at the right vertices.
 * Indices are 16 bits wide, so vertex counts are checked before indexed data is written.
 */
#include "ZylGraphics/Primitives/PrimitiveGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylGraphics/Render/BufferManager.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Color;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace {

constexpr int StaticUsage = 1;
constexpr int WriteOnlyUsage = 5;

// Corner data independent of where it goes, so the buffer and the stream overloads of writePlane
// can share computePlane.
struct PlaneVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

/// The four corners and six indices of one plane; extends the bounds.
void computePlane(PlaneVertex out[4], uint16_t indices[6], AABB& bounds, float sizeX, float sizeZ,
                  const Rectangle& uvRect, const Vector3& position, const Quaternion& rotation, int vertexIndex,
                  bool flip)
{
    // The plane takes four indices in a row, so the last start that fits is MaxVertexCount - 4.
    // The test comes first, so a refused plane has not yet touched the bounds or the output.
    if (vertexIndex < 0 || vertexIndex > PrimitiveGeometry::MaxVertexCount - 4)
        throw ZylEngine::Exception("Plane vertices " + std::to_string(vertexIndex) + " to " +
                                   std::to_string(vertexIndex + 3) + " do not fit 16-bit indices.");
    // flip turns both the normal and the winding over; changing one alone would make lighting and
    // culling disagree.
    const Vector3 normal = rotation.rotate(Vector3(0.0f, flip ? -1.0f : 1.0f, 0.0f));
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Corners are numbered 2i + j: 0 is (-x, -z), 1 is (-x, +z), 2 is (+x, -z) and 3 is
            // (+x, +z). The index tables below rely on this order.
            const int k = 2 * i + j;
            const Vector3 local(sizeX * float(i) - sizeX / 2.0f, 0.0f, sizeZ * float(j) - sizeZ / 2.0f);
            out[k].position = position + rotation.rotate(local);
            out[k].normal = normal;
            out[k].uv = Vector2(i == 0 ? uvRect.left : uvRect.right, j == 0 ? uvRect.top : uvRect.bottom);
            bounds.extend(out[k].position);
        }
    }
    const uint16_t base = uint16_t(vertexIndex);
    // In the plain order the cross product of a triangle's first two edges points along local +Y,
    // the side of the normal; the flipped order swaps two corners of each triangle and points
    // along -Y.
    const uint16_t plain[6] = {0, 1, 2, 2, 1, 3};
    const uint16_t flipped[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        indices[i] = uint16_t(base + (flip ? flipped[i] : plain[i]));
}

// A face is a plane lying in XZ that is turned by rotation and moved out by offset. planeX and
// planeZ are measured before the turn, so they name different box edges from face to face.
struct CubeFace {
    Vector3 offset;
    Quaternion rotation;
    float planeX;
    float planeZ;
    Rectangle atlasCell;
    bool invertFlip;
};

/// The six faces of a box: +Y, -Y, +Z, -Z, -X, +X. The atlas is a 3 x 2 grid of cells.
void cubeFaces(CubeFace faces[6], float sizeX, float sizeY, float sizeZ)
{
    using ZylEngine::Math::HalfPi;
    using ZylEngine::Math::Pi;
    Quaternion halfX, quarterX, quarterNegX, quarterNegZ, quarterZ;
    halfX.setRotationX(Pi);
    quarterX.setRotationX(HalfPi);
    quarterNegX.setRotationX(-HalfPi);
    quarterNegZ.setRotationZ(-HalfPi);
    quarterZ.setRotationZ(HalfPi);
    faces[0] = {Vector3(0, sizeY / 2.0f, 0), Quaternion(), sizeX, sizeZ, Rectangle(0.33333f, 0.0f, 0.66666f, 0.5f), false};
    faces[1] = {Vector3(0, -sizeY / 2.0f, 0), halfX, sizeX, sizeZ, Rectangle(0.33333f, 0.5f, 0.66666f, 1.0f), false};
    // Turning about X moves the plane's Z edge onto the box's Y, hence sizeX by sizeY here; on the
    // X faces the turn about Z moves the plane's X edge onto Y instead.
    faces[2] = {Vector3(0, 0, sizeZ / 2.0f), quarterX, sizeX, sizeY, Rectangle(0.0f, 0.0f, 0.33333f, 0.5f), false};
    faces[3] = {Vector3(0, 0, -sizeZ / 2.0f), quarterNegX, sizeX, sizeY, Rectangle(0.66666f, 0.0f, 1.0f, 0.5f), false};
    // For the two X faces the quarter turn sends +Y towards the middle of the box, so invertFlip
    // turns them over and all six normals point outwards while flip is false.
    faces[4] = {Vector3(-sizeX / 2.0f, 0, 0), quarterNegZ, sizeY, sizeZ, Rectangle(0.0f, 0.5f, 0.33333f, 1.0f), true};
    faces[5] = {Vector3(sizeX / 2.0f, 0, 0), quarterZ, sizeY, sizeZ, Rectangle(0.66666f, 0.5f, 1.0f, 1.0f), true};
}

void requireCount(int value, const char* what)
{
    if (value < 1)
        throw ZylEngine::Exception(std::string(what) + " must be at least 1, not " + std::to_string(value) + ".");
}

void requireSize(float value, const char* what)
{
    // The negated test also refuses NaN, which fails every ordered comparison; 0 passes and
    // collapses the shape.
    if (!(value >= 0.0f))
        throw ZylEngine::Exception(std::string(what) + " must be 0 or more.");
}

/// Vertex counts are computed in 64 bits so that huge counts are refused, not wrapped.
int requireIndexable(int64_t vertexCount)
{
    if (vertexCount > PrimitiveGeometry::MaxVertexCount)
        throw ZylEngine::Exception("A primitive of " + std::to_string(vertexCount) +
                                   " vertices does not fit 16-bit indices.");
    return int(vertexCount);
}

VertexBuffer* makeVertexBuffer(int vertexSize, int vertexCount, int usage)
{
    return BufferManager::Get().createVertexBuffer(vertexSize, vertexCount, usage);
}

// Index16 is fixed here, which is why the indexed builders send their vertex count through
// requireIndexable first.
IndexBuffer* makeIndexBuffer(int indexCount, int usage)
{
    return BufferManager::Get().createIndexBuffer(indexCount, Index16, usage);
}

// primitiveType is not set here, unlike in setLineOp, so the op keeps the type it came with.
void setIndexedOp(RenderOp& op, int vertexCount, int indexCount)
{
    op.vertexStart = 0;
    op.vertexCount = vertexCount;
    op.indexStart = 0;
    op.indexCount = indexCount;
    op.indexed = true;
}

void setLineOp(RenderOp& op, int vertexCount)
{
    op.vertexStart = 0;
    op.vertexCount = vertexCount;
    op.indexed = false;
    op.primitiveType = PrimitiveLineList;
}

/// A plane of sx x sz cells in the position-normal-texcoord-colour layout, vertex (i, j) at
/// base + i (sz + 1) + j.
void writeSegmentedPlane(VertexBuffer& vertices, IndexBuffer& indices, AABB& bounds, float sizeX, float sizeZ,
                         float uScale, float vScale, int sx, int sz, const Vector3& centre, const Quaternion& q,
                         int& vertexIndex, bool flip, const Color& colour)
{
    const Vector3 normal = q.rotate(Vector3(0.0f, flip ? -1.0f : 1.0f, 0.0f));
    for (int i = 0; i <= sx; ++i) {
        // sx and sz must be at least 1, as both are divided by; the callers check this through
        // requireCount. The last column lands exactly on 1, so u ends at uScale.
        const float fi = float(i) / float(sx);
        for (int j = 0; j <= sz; ++j) {
            const float fj = float(j) / float(sz);
            const Vector3 local(sizeX * fi - sizeX / 2.0f, 0.0f, sizeZ * fj - sizeZ / 2.0f);
            const Vector3 p = centre + q.rotate(local);
            vertices.writeVector3(p);
            vertices.writeVector3(normal);
            vertices.writeVector2(Vector2(uScale * fi, vScale * fj));
            vertices.writeColor(colour);
            bounds.extend(p);
        }
    }
    // base is the number of vertices written before this plane, which lets buildCube put six
    // planes into one buffer.
    const int base = vertexIndex;
    for (int i = 0; i < sx; ++i) {
        for (int j = 0; j < sz; ++j) {
            // a and b are neighbours along X, one column of sz + 1 vertices apart. With sz = 2 and
            // base 0, cell (1, 0) has a = 3 and b = 6 and gives 3, 4, 6, 6, 4, 7.
            const int a = base + i * (sz + 1) + j;
            const int b = a + sz + 1;
            const int order[6] = {a, a + 1, b, b, a + 1, b + 1};
            const int flipped[6] = {a, b, a + 1, a + 1, b, b + 1};
            for (int k = 0; k < 6; ++k)
                indices.writeInt16(flip ? flipped[k] : order[k]);
        }
    }
    vertexIndex += (sx + 1) * (sz + 1);
}

// Writes 48 bytes a vertex in the same field order as the buffer version, so both results suit
// PositionNormalTexcoordColor.
void writeStreamPlane(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                      const PlaneVertex corners[4], const uint16_t indices[6], const Color& colour)
{
    for (int k = 0; k < 4; ++k) {
        const float values[12] = {corners[k].position.x, corners[k].position.y, corners[k].position.z,
                                  corners[k].normal.x,   corners[k].normal.y,   corners[k].normal.z,
                                  corners[k].uv.x,       corners[k].uv.y,       colour.r,
                                  colour.g,              colour.b,              colour.a};
        vertexStream.writeData(values, long(sizeof(values)));
    }
    for (int i = 0; i < 6; ++i) {
        // Indices go out low byte first whatever the machine's byte order; the floats above are
        // copied in the machine's own order.
        const uint8_t bytes[2] = {uint8_t(indices[i] & 0xFF), uint8_t(indices[i] >> 8)};
        indexStream.writeData(bytes, 2);
    }
}

} // namespace

// Offsets are sums of the fields before: a Float3 takes 12 bytes, a Float2 8 and a Float4 16, so
// colour after position, normal and texcoord sits at 12 + 12 + 8 = 32. The writers put out fields
// in this order, so a change here needs the same change there.
void PrimitiveGeometry::buildLayout(VertexDeclaration& declaration, PrimitiveLayout layout)
{
    switch (layout) {
    case PrimitiveLayout::PositionNormalTexcoordColor:
        declaration.addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
        declaration.addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
        declaration.addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 24, 0);
        declaration.addComponent(0, SemanticColor, ComponentFloat4, 32, 0);
        break;
    case PrimitiveLayout::PositionNormalTexcoord:
        declaration.addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
        declaration.addComponent(0, SemanticNormal, ComponentFloat3, 12, 0);
        declaration.addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 24, 0);
        break;
    case PrimitiveLayout::PositionColor:
        declaration.addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
        declaration.addComponent(0, SemanticColor, ComponentFloat4, 12, 0);
        break;
    case PrimitiveLayout::PositionColorTexcoord:
        declaration.addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
        declaration.addComponent(0, SemanticColor, ComponentFloat4, 12, 0);
        declaration.addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 28, 0);
        break;
    }
}

// Both streams must be locked by the caller, and vertexIndex must equal the number of vertices
// already in the buffer; it is moved on by 4 here.
void PrimitiveGeometry::writePlane(VertexBuffer& vertices, IndexBuffer& indices, AABB& bounds, float sizeX,
                                   float sizeZ, Rectangle uvRect, const Vector3& position, const Quaternion& rotation,
                                   int& vertexIndex, bool flip, const Color& colour)
{
    PlaneVertex corners[4];
    uint16_t planeIndices[6];
    computePlane(corners, planeIndices, bounds, sizeX, sizeZ, uvRect, position, rotation, vertexIndex, flip);
    for (const PlaneVertex& corner : corners) {
        vertices.writeVector3(corner.position);
        vertices.writeVector3(corner.normal);
        vertices.writeVector2(corner.uv);
        vertices.writeColor(colour);
    }
    for (uint16_t index : planeIndices)
        indices.writeInt16(index);
    vertexIndex += 4;
}

// Adds six separate planes, 24 vertices and 36 indices, because neighbouring faces need their own
// normals at shared corners. Without atlas every face shows the full texture; with it each shows
// one cell of the 3 x 2 grid.
void PrimitiveGeometry::writeCube(VertexBuffer& vertices, IndexBuffer& indices, AABB& bounds, float sizeX,
                                  float sizeY, float sizeZ, bool atlas, const Vector3& position,
                                  const Quaternion& rotation, int& vertexIndex, bool flip, const Color& colour)
{
    CubeFace faces[6];
    cubeFaces(faces, sizeX, sizeY, sizeZ);
    for (const CubeFace& face : faces)
        writePlane(vertices, indices, bounds, face.planeX, face.planeZ,
                   atlas ? face.atlasCell : Rectangle(0.0f, 0.0f, 1.0f, 1.0f), position + face.offset,
                   face.rotation * rotation, vertexIndex, face.invertFlip ? !flip : flip, colour);
}

// Appends to the streams and moves both totals on, by 4 vertices and 6 indices, so calls can be
// chained and the caller ends up with the counts for drawing.
void PrimitiveGeometry::writePlane(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                                   int& vertexIndex, int& indexCount, AABB& bounds, float sizeX, float sizeZ,
                                   Rectangle uvRect, const Vector3& position, const Quaternion& rotation, bool flip,
                                   const Color& colour)
{
    PlaneVertex corners[4];
    uint16_t planeIndices[6];
    computePlane(corners, planeIndices, bounds, sizeX, sizeZ, uvRect, position, rotation, vertexIndex, flip);
    writeStreamPlane(vertexStream, indexStream, corners, planeIndices, colour);
    vertexIndex += 4;
    indexCount += 6;
}

void PrimitiveGeometry::writeCube(ZylEngine::Base::Stream& vertexStream, ZylEngine::Base::Stream& indexStream,
                                  int& vertexIndex, int& indexCount, AABB& bounds, float sizeX, float sizeY,
                                  float sizeZ, bool atlas, const Vector3& position, const Quaternion& rotation,
                                  bool flip, const Color& colour)
{
    CubeFace faces[6];
    cubeFaces(faces, sizeX, sizeY, sizeZ);
    for (const CubeFace& face : faces)
        writePlane(vertexStream, indexStream, vertexIndex, indexCount, bounds, face.planeX, face.planeZ,
                   atlas ? face.atlasCell : Rectangle(0.0f, 0.0f, 1.0f, 1.0f), position + face.offset,
                   face.rotation * rotation, face.invertFlip ? !flip : flip, colour);
}

void PrimitiveGeometry::buildCube(PrimitiveMesh& mesh, int vertexSize, float sizeX, float sizeY, float sizeZ, int n,
                                  float uvScale, const Vector3& position, const Quaternion& rotation, bool flip,
                                  const Color& colour)
{
    // All checks run before the buffers are created, so refused values leave the mesh as it was.
    requireCount(n, "Cube segments");
    requireSize(sizeX, "Cube size");
    requireSize(sizeY, "Cube size");
    requireSize(sizeZ, "Cube size");
    // Each face has (n + 1) x (n + 1) vertices and n x n cells of 6 indices: n = 2 gives 6 x 9 =
    // 54 vertices and 36 x 4 = 144 indices.
    const int vertexCount = requireIndexable(6 * int64_t(n + 1) * (n + 1));
    const int indexCount = 36 * n * n;
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, vertexCount, StaticUsage);
    mesh.indexBuffer = makeIndexBuffer(indexCount, StaticUsage);
    // The bounds only grow while writing, so they must be emptied first or an old extent would
    // remain.
    mesh.bounds.reset();
    mesh.vertexBuffer->lockStream(LockDiscard);
    mesh.indexBuffer->lockStream(LockDiscard);
    CubeFace faces[6];
    cubeFaces(faces, sizeX, sizeY, sizeZ);
    int vertexIndex = 0;
    for (const CubeFace& face : faces)
        writeSegmentedPlane(*mesh.vertexBuffer, *mesh.indexBuffer, mesh.bounds, face.planeX, face.planeZ, uvScale,
                            uvScale, n, n, position + face.offset, face.rotation * rotation, vertexIndex,
                            face.invertFlip ? !flip : flip, colour);
    mesh.vertexBuffer->unlockStream();
    mesh.indexBuffer->unlockStream();
    setIndexedOp(mesh.renderOp, vertexCount, indexCount);
}

void PrimitiveGeometry::buildPlane(PrimitiveMesh& mesh, int vertexSize, float sizeX, float sizeZ, float uScale,
                                   float vScale, int sx, int sz, const Vector3& position, const Quaternion* rotation)
{
    requireCount(sx, "Plane segments");
    requireCount(sz, "Plane segments");
    requireSize(sizeX, "Plane size");
    requireSize(sizeZ, "Plane size");
    const int vertexCount = requireIndexable(int64_t(sx + 1) * (sz + 1));
    const int indexCount = 6 * sx * sz;
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, vertexCount, StaticUsage);
    mesh.indexBuffer = makeIndexBuffer(indexCount, StaticUsage);
    mesh.bounds.reset();
    mesh.vertexBuffer->lockStream(LockDiscard);
    mesh.indexBuffer->lockStream(LockDiscard);
    int vertexIndex = 0;
    writeSegmentedPlane(*mesh.vertexBuffer, *mesh.indexBuffer, mesh.bounds, sizeX, sizeZ, uScale, vScale, sx, sz,
                        position, rotation ? *rotation : Quaternion(), vertexIndex, false, Color::White);
    mesh.vertexBuffer->unlockStream();
    mesh.indexBuffer->unlockStream();
    setIndexedOp(mesh.renderOp, vertexCount, indexCount);
}

void PrimitiveGeometry::buildPlaneSet(PrimitiveMesh& mesh, int vertexSize, const Ray corners[4], int count,
                                      float nearDistance, float farDistance)
{
    requireCount(count, "Plane count");
    const int vertexCount = requireIndexable(4 * int64_t(count));
    const int indexCount = 6 * count;
    // Same corner order as the rays: top-left, bottom-left, top-right, bottom-right.
    static const Vector2 cornerUV[4] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 0), Vector2(1, 1)};
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, vertexCount, StaticUsage);
    mesh.indexBuffer = makeIndexBuffer(indexCount, StaticUsage);
    mesh.bounds.reset();
    mesh.vertexBuffer->lockStream(LockDiscard);
    mesh.indexBuffer->lockStream(LockDiscard);
    for (int k = 0; k < count; ++k) {
        // The quads go from near towards far in equal steps, and k / count stays below 1: from 0
        // to 100 with 4 quads they lie at 0, 25, 50 and 75.
        const float d = nearDistance + (farDistance - nearDistance) * (float(k) / float(count));
        for (int c = 0; c < 4; ++c) {
            const Vector3 p = corners[c].origin + corners[c].direction * d;
            mesh.vertexBuffer->writeVector3(p);
            mesh.vertexBuffer->writeVector3(corners[c].direction);
            mesh.vertexBuffer->writeVector2(cornerUV[c]);
            mesh.bounds.extend(p);
        }
        const int b = 4 * k;
        const int order[6] = {b, b + 2, b + 1, b + 2, b + 1, b + 3};
        for (int index : order)
            mesh.indexBuffer->writeInt16(index);
    }
    mesh.vertexBuffer->unlockStream();
    mesh.indexBuffer->unlockStream();
    setIndexedOp(mesh.renderOp, vertexCount, indexCount);
}

void PrimitiveGeometry::buildDisk(PrimitiveMesh& mesh, int vertexSize, float radius, int segments, int rings,
                                  float height)
{
    requireCount(segments, "Disk segments");
    requireCount(rings, "Disk rings");
    // Texture coordinates divide by the radius, so 0 is refused here, where cubes, planes and
    // spheres accept a size of 0. NaN fails the test too.
    if (!(radius > 0.0f))
        throw ZylEngine::Exception("Disk radius must be greater than 0.");
    const int vertexCount = requireIndexable(int64_t(segments + 1) * (rings + 1));
    const int indexCount = 6 * segments * rings;
    // Vertices are written 32 bytes apart below, so a smaller size would make the buffer too short
    // for them.
    if (vertexSize < 32)
        throw ZylEngine::Exception("The disk needs vertices of at least 32 bytes.");
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, vertexCount, WriteOnlyUsage);
    mesh.indexBuffer = makeIndexBuffer(indexCount, WriteOnlyUsage);
    mesh.bounds.reset();

    // Written straight into the mapped memory, 32 bytes apart.
    auto* vertexBytes = static_cast<uint8_t*>(mesh.vertexBuffer->lock(LockDiscard));
    if (!vertexBytes)
        throw ZylEngine::Exception("Could not lock the disk's vertex buffer.");
    auto* indexBytes = static_cast<uint8_t*>(mesh.indexBuffer->lock(LockDiscard));
    if (!indexBytes) {
        mesh.vertexBuffer->unlock();
        throw ZylEngine::Exception("Could not lock the disk's index buffer.");
    }
    for (int i = 0; i <= segments; ++i) {
        // The column i = segments repeats the angle of column 0, so no index has to wrap round.
        const float a = ZylEngine::Math::TwoPi * (float(i) / float(segments));
        for (int j = 0; j <= rings; ++j) {
            // The sine packs rings closer towards the rim: with radius 10 and 2 rings, j = 0, 1, 2
            // gives 0, 7.07 and 10. Ring 0 puts all its vertices on the centre.
            const float r = radius * std::sin(ZylEngine::Math::HalfPi * (float(j) / float(rings)));
            const float x = r * std::sin(a);
            const float z = r * std::cos(a);
            const float values[8] = {x, height, z, 0.0f, 1.0f, 0.0f, x / radius + 0.5f, z / radius + 0.5f};
            std::memcpy(vertexBytes + size_t(i * (rings + 1) + j) * 32, values, sizeof(values));
            mesh.bounds.extend(Vector3(x, height, z));
        }
    }
    auto* out = reinterpret_cast<uint8_t*>(indexBytes);
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < segments; ++i) {
            // Vertices are stored column by column, rings + 1 to a column, so b is the same ring
            // one segment on. For j = 0 both a and b are the centre and the first triangle has no
            // area.
            const int a = i * (rings + 1) + j;
            const int b = a + rings + 1;
            const uint16_t order[6] = {uint16_t(a), uint16_t(a + 1), uint16_t(b),
                                       uint16_t(b), uint16_t(a + 1), uint16_t(b + 1)};
            std::memcpy(out, order, sizeof(order));
            out += sizeof(order);
        }
    }
    mesh.vertexBuffer->unlock();
    mesh.indexBuffer->unlock();
    setIndexedOp(mesh.renderOp, vertexCount, indexCount);
}

void PrimitiveGeometry::buildGrid(PrimitiveMesh& mesh, int vertexSize, int hx, int hz, float spacing,
                                  int majorInterval, const Color& minorColour, const Color& majorColour,
                                  const Color& centreColour)
{
    if (hx < 0 || hz < 0)
        throw ZylEngine::Exception("Grid line counts must be 0 or more.");
    requireCount(majorInterval, "Grid major interval");
    // 2 hx + 1 lines one way and 2 hz + 1 the other, two vertices each: hx = 2 and hz = 1 give 5 +
    // 3 = 8 lines and 16 vertices.
    const int64_t wanted = 4 * (int64_t(hx) + hz) + 4;
    // There are no indices, so the limit is the buffer's byte size, which must fit an int; the
    // product is formed in 64 bits.
    if (wanted * vertexSize > INT32_MAX)
        throw ZylEngine::Exception("A grid of " + std::to_string(wanted) + " vertices is too large.");
    const int vertexCount = int(wanted);
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, vertexCount, WriteOnlyUsage);
    mesh.bounds.reset();
    VertexBuffer& vertices = *mesh.vertexBuffer;
    vertices.lockStream(LockDiscard);
    auto lineColour = [&](int k) -> const Color& {
        if (k == 0)
            return centreColour;
        return k % majorInterval == 0 ? majorColour : minorColour;
    };
    auto writeLine = [&](const Vector3& a, const Vector3& b, const Color& colour) {
        vertices.writeVector3(a);
        vertices.writeColor(colour);
        vertices.writeVector3(b);
        vertices.writeColor(colour);
        mesh.bounds.extend(a);
        mesh.bounds.extend(b);
    };
    const float xExtent = float(hx) * spacing;
    for (int k = -hx; k <= hx; ++k)
        writeLine(Vector3(float(k) * spacing, 0.0f, -xExtent), Vector3(float(k) * spacing, 0.0f, xExtent),
                  lineColour(k));
    const float zExtent = float(hz) * spacing;
    for (int k = -hz; k <= hz; ++k)
        writeLine(Vector3(-zExtent, 0.0f, float(k) * spacing), Vector3(zExtent, 0.0f, float(k) * spacing),
                  lineColour(k));
    vertices.unlockStream();
    setLineOp(mesh.renderOp, vertexCount);
}

void PrimitiveGeometry::buildLineBox(PrimitiveMesh& mesh, int vertexSize, const AABB& box, const Color& colour)
{
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, 24, WriteOnlyUsage);
    // box must not be mesh.bounds itself, because the reset comes before its corners are read.
    mesh.bounds.reset();
    VertexBuffer& vertices = *mesh.vertexBuffer;
    vertices.lockStream(LockDiscard);
    const Vector3& lo = box.getMin();
    const Vector3& hi = box.getMax();
    // Each edge as its two ends, written as x y z with 0 = minimum and 1 = maximum.
    static const char* const edges[12] = {"000100", "000010", "010110", "100110", "001101", "001011",
                                          "011111", "101111", "000001", "010011", "100101", "110111"};
    for (const char* edge : edges) {
        for (int end = 0; end < 2; ++end) {
            // The second end starts three digits on: "000100" runs from the minimum corner to
            // (hi.x, lo.y, lo.z).
            const char* c = edge + 3 * end;
            const Vector3 p(c[0] == '1' ? hi.x : lo.x, c[1] == '1' ? hi.y : lo.y, c[2] == '1' ? hi.z : lo.z);
            vertices.writeVector3(p);
            vertices.writeColor(colour);
            mesh.bounds.extend(p);
        }
    }
    vertices.unlockStream();
    setLineOp(mesh.renderOp, 24);
}

// Latitude and longitude limits are fractions: longitude of a full turn, latitude of the half turn
// down from the +Y pole. latitudeStart 0 and latitudeEnd 0.5 give the upper half. vRepeat comes
// before uRepeat in the list.
void PrimitiveGeometry::buildSphere(PrimitiveMesh& mesh, int vertexSize, float radius, int lon, int lat, int vRepeat,
                                    int uRepeat, bool inward, float latitudeStart, float latitudeEnd,
                                    float longitudeStart, float longitudeEnd, const Color& colour,
                                    const Vector3& position, const Quaternion& rotation)
{
    requireCount(lon, "Sphere longitude segments");
    requireCount(lat, "Sphere latitude rings");
    requireSize(radius, "Sphere radius");
    const int vertexCount = requireIndexable(int64_t(lon + 1) * (lat + 1));
    const int indexCount = 6 * lon * lat;
    mesh.vertexBuffer = makeVertexBuffer(vertexSize, vertexCount, WriteOnlyUsage);
    mesh.indexBuffer = makeIndexBuffer(indexCount, WriteOnlyUsage);
    mesh.bounds.reset();
    VertexBuffer& vertices = *mesh.vertexBuffer;
    IndexBuffer& indices = *mesh.indexBuffer;
    vertices.lockStream(LockDiscard);
    indices.lockStream(LockDiscard);
    for (int i = 0; i <= lon; ++i) {
        // Column lon repeats the positions of column 0 on a full turn but keeps its own u, so the
        // texture can run from 0 to uRepeat without jumping back.
        const float fi = float(i) / float(lon);
        const float phi = ZylEngine::Math::TwoPi * (longitudeStart + (longitudeEnd - longitudeStart) * fi);
        for (int j = 0; j <= lat; ++j) {
            const float fj = float(j) / float(lat);
            const float theta = ZylEngine::Math::Pi * (latitudeStart + (latitudeEnd - latitudeStart) * fj);
            // A unit direction from phi and theta; the normal comes from it rather than from p, so
            // it holds even for radius 0.
            const Vector3 u(std::sin(phi) * std::sin(theta), std::cos(theta), std::cos(phi) * std::sin(theta));
            const Vector3 p = position + rotation.rotate(u * radius);
            const Vector3 normal = rotation.rotate(u);
            vertices.writeVector3(p);
            vertices.writeVector3(inward ? -normal : normal);
            vertices.writeVector2(Vector2(float(uRepeat) * fi, float(vRepeat) * fj));
            vertices.writeColor(colour);
            mesh.bounds.extend(p);
        }
    }
    for (int r = 0; r < lat; ++r) {
        for (int c = 0; c < lon; ++c) {
            const int a = c * (lat + 1) + r;
            const int b = a + lat + 1;
            // With rising limits, outward gives triangles whose edge cross product points away
            // from the centre; toCentre swaps two corners of each, to agree with the negated
            // normals.
            const int outward[6] = {a, a + 1, b, b, a + 1, b + 1};
            const int toCentre[6] = {a, b, a + 1, b, b + 1, a + 1};
            for (int k = 0; k < 6; ++k)
                indices.writeInt16(inward ? toCentre[k] : outward[k]);
        }
    }
    vertices.unlockStream();
    indices.unlockStream();
    setIndexedOp(mesh.renderOp, vertexCount, indexCount);
}

} // namespace ZylGraphics
