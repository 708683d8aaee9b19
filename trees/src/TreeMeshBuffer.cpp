/*
 * Collects tree geometry in memory, in one buffer per material, before it becomes GPU buffers.
 * Branch and leaf buffers append raw vertices and 16-bit indices to byte streams, and a marked
 * stretch of branch indices can be turned into collision triangles. Leaves take a longer path:
 * spawn points are gathered per leaf definition, then spawnLeaves() scatters billboards around
 * them, pushes overlapping ones apart and writes each as a quad. The spawn point sets must
 * therefore be filled before spawnLeaves() runs.
 */
#include "ZylTrees/TreeMeshBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylTrees/TreeBranchDef.h"

namespace ZylTrees {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace {

/// Passes of the leaf relaxation at most; overlapping leaves that cannot separate (two at one
/// point) would otherwise keep it going for ever.
constexpr int MaxRelaxationPasses = 64;
/// Tries of the quadrant choice at most; all-zero frequencies would otherwise never end it.
constexpr int MaxQuadrantTries = 10000;

} // namespace

// Exactly 65,536 vertices still pass, since the highest index is then 65,535. Adding 4 to 65,534
// throws.
void checkVertexRoom(long current, long added)
{
    if (current + added > MaxBufferVertices)
        throw ZylEngine::Exception("Tree geometry needs more than 65,536 vertices in one buffer (" +
                                   std::to_string(current + added) + ").");
}

void TreeGeometryBuffer::addVertex(const Vector3& position, const Vector3& normal, const Vector3& tangent,
                                   const Vector2& uv, const Color& color)
{
    // The tangent is stored last, although it is the third parameter. This order is the one that
    // the declaration in TreeGeometry reads, so both must change together.
    const float v[15] = {position.x, position.y, position.z, normal.x, normal.y,  normal.z,  color.r,  color.g,
                         color.b,    color.a,    uv.x,       uv.y,     tangent.x, tangent.y, tangent.z};
    vertices.writeData(v, sizeof(v));
}

void TreeGeometryBuffer::addIndex(uint16_t index) { indices.writeData(&index, 2); }

// Gives the index that the next added vertex will have. The cast wraps to 0 at 65,536, so room has
// to be checked before the result is used.
uint16_t TreeGeometryBuffer::getCurrentVertexIndex() const
{
    return static_cast<uint16_t>(vertices.getSize() / BranchVertexSize);
}

// Marks a position in indices, not bytes; endCollisionBuilding() converts whatever is added after
// it.
void TreeGeometryBuffer::beginCollisionBuilding() { collisionStart = uint32_t(indices.getSize() / 2); }

// Appends to the given list without clearing it. Indices are taken in threes from the mark
// onwards, and one or two left over at the end are ignored: 8 indices give 2 triangles.
void TreeGeometryBuffer::endCollisionBuilding(std::vector<ZylEngine::Math::Triangle>& triangles) const
{
    const long n = indices.getSize() / 2;
    const char* indexBytes = indices.getData();
    const char* vertexBytes = vertices.getData();
    const long vertexCount = getVertexCount();
    Vector3 corners[3];
    int corner = 0;
    for (long i = collisionStart; i < n; ++i) {
        uint16_t index;
        std::memcpy(&index, indexBytes + i * 2, 2);
        float p[3] = {0.0f, 0.0f, 0.0f};
        // Position is the first 12 bytes of a vertex, so three floats are enough. An index beyond
        // the stored vertices leaves the corner at the origin instead of reading past the data.
        if (index < vertexCount)
            std::memcpy(p, vertexBytes + long(index) * BranchVertexSize, sizeof(p));
        corners[corner++] = Vector3(p[0], p[1], p[2]);
        if (corner == 3) {
            triangles.emplace_back(corners[0], corners[1], corners[2], 0);
            corner = 0;
        }
    }
}

void TreeLeafGeometryBuffer::addVertex(const Vector3& position, const Vector3& normal, const Color& color,
                                       const Vector2& uv, const Vector2& corner, float leafScalar, Vector2 extra)
{
    // The leaf scalar must stay directly before the two extra values, because the leaf declaration
    // reads the three as one vector.
    const float v[17] = {position.x, position.y, position.z, normal.x, normal.y,   normal.z, color.r,  color.g, color.b,
                         color.a,    uv.x,       uv.y,       corner.x, corner.y, leafScalar, extra.x, extra.y};
    vertices.writeData(v, sizeof(v));
}

void TreeLeafGeometryBuffer::addIndex(uint16_t index) { indices.writeData(&index, 2); }

uint16_t TreeLeafGeometryBuffer::getCurrentVertexIndex() const
{
    return static_cast<uint16_t>(vertices.getSize() / LeafVertexSize);
}

// Materials are matched by pointer, so two equal but separate materials get separate buffers. The
// flags are used only when a buffer is made; a later call with the same material leaves them
// unchanged.
TreeGeometryBuffer& TreeMeshBuffer::getUniqueGeometry(ZylGraphics::Material* material, bool flag1, bool flag2)
{
    for (TreeGeometryBuffer& buffer : geometryBuffers)
        if (buffer.material.get() == material)
            return buffer;
    TreeGeometryBuffer& buffer = geometryBuffers.emplace_back();
    buffer.material = material;
    buffer.geometryFlag1 = flag1;
    buffer.geometryFlag2 = flag2;
    return buffer;
}

TreeLeafGeometryBuffer& TreeMeshBuffer::getUniqueLeafGeometry(ZylGraphics::Material* material)
{
    for (TreeLeafGeometryBuffer& buffer : leafGeometryBuffers)
        if (buffer.material.get() == material)
            return buffer;
    TreeLeafGeometryBuffer& buffer = leafGeometryBuffers.emplace_back();
    buffer.material = material;
    return buffer;
}

// One set per leaf definition, matched by pointer. spawnLeaves() reads the definition through this
// pointer, so it must still exist then.
LeafSpawnPointSet& TreeMeshBuffer::getUniqueLeafSpawnPointSet(TreeBranchDefLeaves* leaves)
{
    for (LeafSpawnPointSet& set : leafSpawnPointSets)
        if (set.leaves == leaves)
            return set;
    LeafSpawnPointSet& set = leafSpawnPointSets.emplace_back();
    set.leaves = leaves;
    return set;
}

void TreeMeshBuffer::spawnLeaves(AABB& bounds, int lod, float scale, ZylEngine::Math::RandomGenerator& random)
{
    if (lod < 0 || lod > 2)
        throw ZylEngine::Exception("Trees have levels of detail 0 and 1 only (asked for " + std::to_string(lod) + ").");
    // Level 1 uses a quarter of the leaves at twice the size. A density of 40 gives 10 leaves with
    // four times the area each, which keeps the total leaf area equal.
    const float sizeFactor = lod == 0 ? 1.0f : 2.0f;
    const float distanceFactor = lod == 0 ? 1.0f : 2.0f;

    std::vector<LeafBillboard> billboards;
    for (LeafSpawnPointSet& set : leafSpawnPointSets) {
        const TreeBranchDefLeaves& leaves = *set.leaves;
        int count = 0;
        if (lod == 0)
            count = leaves.density;
        else if (lod == 1)
            count = int(float(leaves.density) * 0.25f);
        // Without points there is nothing to pick from, and pointCount - 1 below would wrap round
        // to a huge value.
        if (set.points.empty())
            continue;
        const size_t pointCount = set.points.size();
        for (int i = 0; i < count; ++i) {
            // Mended: a draw of exactly 1.0 picked the point one past the end.
            size_t index = size_t(random.randomFloat() * float(pointCount));
            index = std::min(index, pointCount - 1);
            // Separate statements fix the order of the draws; as arguments of one call their order
            // would be up to the compiler, and the same seed could give different trees.
            const float a = random.randomFloatPlusMinus(0.1f);
            const float b = random.randomFloatPlusMinus(0.1f);
            const float c = random.randomFloatPlusMinus(0.1f);
            const Vector3 position = set.points[index] + Vector3(c, b, a);
            int k = 0;
            // Rejection sampling: a quadrant is drawn evenly and kept if a second random value
            // does not exceed its frequency. A quadrant with 0.8 is thus kept four times as often
            // as one with 0.2. If the tries run out, the last one drawn stands.
            for (int tries = 0; tries < MaxQuadrantTries; ++tries) {
                const float u = random.randomFloat();
                // Mended: a draw of exactly 1.0 picked a fifth quadrant.
                k = std::min(3, int(4.0f * random.randomFloat()));
                if (!(u > leaves.quadrant_frequency[k]))
                    break;
            }
            billboards.emplace_back(set.leaves, position, int8_t(k));
        }
    }

    const size_t n = billboards.size();
    if (n > 0) {
        // A pass may still move up to a fifth as many pairs as there are leaves before the loop
        // counts as done: with 50 leaves it stops at 10 or fewer.
        const float limit = float(n) * 0.2f;
        int moved = 0;
        int passes = 0;
        do {
            moved = 0;
            for (size_t i = 0; i < n; ++i) {
                LeafBillboard& a = billboards[i];
                for (size_t j = i + 1; j < n; ++j) {
                    LeafBillboard& b = billboards[j];
                    const float s = b.leaves->quadrant_size[b.quadrant] + a.leaves->quadrant_size[a.quadrant];
                    const Vector3 delta = a.position - b.position;
                    const float d = (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z) * distanceFactor;
                    // Both sides are squared distances. With two sizes of 0.5 and a spacing of 1,
                    // s and t are 1, so at level 0 leaves nearer than 1 unit are pushed 0.2 each,
                    // widening the gap by 0.4. Later pairs in the same pass already see the new
                    // positions.
                    const float t = ((a.leaves->spacing + b.leaves->spacing) * 0.5f) * (s * s);
                    if (t > d) {
                        const Vector3 dir = delta.normalizedCopy();
                        a.position = a.position + dir * s * 0.2f;
                        b.position = b.position - dir * s * 0.2f;
                        ++moved;
                    }
                }
            }
            ++passes;
        } while (float(moved) > limit && passes < MaxRelaxationPasses);
    }

    static const Vector2 quadrantStart[4] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}};
    const float leafScalar = lod == 0 ? 0.05f : 0.015f;
    for (const LeafBillboard& billboard : billboards) {
        const TreeBranchDefLeaves& leaves = *billboard.leaves;
        TreeLeafGeometryBuffer& buffer = getUniqueLeafGeometry(leaves.material.get());
        // This has to come before the base index is taken, which would otherwise wrap in 16 bits.
        checkVertexRoom(buffer.getVertexCount(), 4);
        const int k = billboard.quadrant;
        const float h = leaves.quadrant_size[k] * scale * sizeFactor;
        // All four vertices are stored at the leaf's centre; these offsets, carried as the corner
        // attribute, are what tells them apart in space.
        const Vector2 corners[4] = {{-h, -h}, {-h, h}, {h, -h}, {h, h}};
        const float a = random.randomFloatPlusMinus(0.2f);
        const float b = random.randomFloatPlusMinus(0.2f);
        const float c = random.randomFloatPlusMinus(0.2f);
        // Normals point away from a spot 10 units up the y axis, so the crown is shaded as one
        // round body, with a random tilt per leaf. This uses the unscaled position.
        const Vector3 normal = (billboard.position - Vector3(0.0f, 10.0f, 0.0f)).normalizedCopy() + Vector3(c, b, a);
        const Vector3 p = billboard.position * scale;
        Vector2 uvs[4];
        if (lod == 0) {
            // Level 0 shows one quarter of the picture: quadrant 3 covers 0.5 to 1 both ways.
            // Level 1 shows the whole picture on each larger leaf.
            const float s = quadrantStart[k].x;
            const float r = quadrantStart[k].y;
            uvs[0] = Vector2(s, r + 0.5f);
            uvs[1] = Vector2(s, r);
            uvs[2] = Vector2(s + 0.5f, r + 0.5f);
            uvs[3] = Vector2(s + 0.5f, r);
        } else {
            uvs[0] = Vector2(0.0f, 1.0f);
            uvs[1] = Vector2(0.0f, 0.0f);
            uvs[2] = Vector2(1.0f, 1.0f);
            uvs[3] = Vector2(1.0f, 0.0f);
        }
        const Color& color = leaves.quadrant_color[k];
        bounds.extend(p - Vector3(h, h, h));
        bounds.extend(p + Vector3(h, h, h));
        const uint16_t base = buffer.getCurrentVertexIndex();
        for (int v = 0; v < 4; ++v)
            buffer.addVertex(p, normal, color, uvs[v], corners[v], leafScalar, Vector2(0.0f, 0.0f));
        // Two triangles share the edge between the second and third vertex. A base of 8 gives 8,
        // 9, 10 and 9, 10, 11.
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                  uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
        buffer.indices.writeData(quad, sizeof(quad));
    }
}

} // namespace ZylTrees
