#pragma once

// What clutter and static geometry share: a square grid of cells over a box, each cell shown
// when its bounds are in view and within reach, and the cell records of their streams.

#include <cstdint>
#include <string>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylGraphics::CellGrid {

inline Mesh* loadMesh(const std::string& id)
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        return nullptr;
    return dynamic_cast<Mesh*>(manager->getFileResource("Mesh", id, false, ZylEngine::Base::TaskPriorityAverage));
}

/// Calls made(box) for each of the divisions × divisions cells of bounds, x outer, z inner;
/// every cell spans the full height.
template <class Made>
void forEachCell(const ZylEngine::Math::AABB& bounds, int divisions, Made made)
{
    using ZylEngine::Math::Vector3;
    const Vector3 min = bounds.getMin();
    const Vector3 max = bounds.getMax();
    const Vector3 cell = (max - min) * (1.0f / float(divisions));
    for (int i = 0; i < divisions; ++i)
        for (int j = 0; j < divisions; ++j)
            made(ZylEngine::Math::AABB(Vector3(min.x + float(i) * cell.x, min.y, min.z + float(j) * cell.z),
                                       Vector3(min.x + float(i + 1) * cell.x, max.y, min.z + float(j + 1) * cell.z)));
}

/// The part of a cell drawing this mesh with an equal material, made by make() and kept
/// when there is none yet.
template <class Parts, class Make>
auto* partFor(Parts& parts, Mesh* mesh, Material* material, Make make)
{
    for (const auto& part : parts) {
        Material* own = part->getMaterial();
        if (part->getMesh() == mesh && (own == material || (own && material && *own == *material)))
            return part.get();
    }
    parts.emplace_back(make());
    return parts.back().get();
}

/// bounds becomes the union of the valid bounds of the items.
template <class Items>
void gatherBounds(const Items& items, ZylEngine::Math::AABB& bounds)
{
    bounds.reset();
    for (const auto& item : items)
        if (item->getBounds().isValid())
            bounds.extend(item->getBounds());
}

/// Bakes each part by bake(part), bounds growing to the valid bounds of those baked.
template <class Parts, class Bake>
void bakeParts(const Parts& parts, ZylEngine::Math::AABB& bounds, Bake bake)
{
    bounds.reset();
    for (const auto& part : parts) {
        bake(*part);
        if (part->getBounds().isValid())
            bounds.extend(part->getBounds());
    }
}

/// Whether a cell with these bounds is seen: in the frustum once placed by matrix, and its
/// centre within distance plus its radius of the view. The radius is worked out on first use.
inline bool cellVisible(const ZylEngine::Math::AABB& bounds, float& radius, const Frustum& frustum,
                        const ZylEngine::Math::Matrix& matrix, float distance)
{
    using ZylEngine::Math::Vector3;
    if (radius == 0.0f) {
        const Vector3 centre = bounds.getCenter();
        const Vector3 corner(bounds.getMax().x, 0.0f, bounds.getMax().z);
        radius = (corner - centre).length();
    }
    ZylEngine::Math::AABB box(bounds);
    box.transform(matrix);
    if (!frustum.isVisible(box))
        return false;
    const Vector3 c = matrix * bounds.getCenter();
    const Vector3 away = frustum.getViewPos() - c;
    const float reach = distance + radius;
    return reach * reach > away.dotProduct(away);
}

/// The matrix a grid is drawn with: its owner's, or none.
inline void placementMatrix(const Renderable& grid, const Camera& camera, ZylEngine::Math::Matrix& out)
{
    if (SceneNode* owner = grid.getOwner())
        owner->getRenderMatrix(camera, out);
    else
        out.ident();
}

/// Shows the grid and flags each cell when the whole box is in view.
template <class Cells>
void flagVisible(Renderable& grid, const ZylEngine::Math::AABB& bounds, const Cells& cells, const Frustum& frustum,
                 const ZylEngine::Math::Matrix& matrix, float distance)
{
    grid.setVisible(true);
    ZylEngine::Math::AABB box(bounds);
    box.transform(matrix);
    if (!frustum.isVisible(box))
        return;
    for (const auto& cell : cells)
        cell->flagVisible(frustum, matrix, distance);
}

template <class Cells>
void render(const Renderable& grid, const Cells& cells, Renderer& renderer, Camera& camera,
            const ZylEngine::Math::Matrix& matrix)
{
    if (!grid.getVisible())
        return;
    for (const auto& cell : cells)
        if (cell->getVisible())
            cell->render(renderer, camera, matrix);
}

/// The grid's box and size; the caller writes the cells after it.
inline void writeHeader(ZylEngine::Base::Stream& stream, const ZylEngine::Math::AABB& bounds, int divisions)
{
    ZylEngine::Base::WriteStream(stream, bounds);
    ZylEngine::Base::WriteStream<int>(stream, divisions);
}

/// Reads the grid's box and size. A size beyond maxDivisions, or one whose cell records (at
/// least recordMinimum bytes each) cannot fit in the bytes left, is damage, told by damage.
inline int readHeader(const ZylEngine::Base::Stream& stream, ZylEngine::Math::AABB& bounds, const char* boundsName,
                      int maxDivisions, uint64_t recordMinimum, const char* damage)
{
    using ZylEngine::Math::AABB;
    uint8_t raw[AABB::StreamSize];
    stream.readExact(raw, AABB::StreamSize, boundsName);
    int divisions = 0;
    ZylEngine::Base::ReadStream<int>(stream, divisions);
    // Mended: the grid size came unchecked from the stream, so a damaged one asked for an
    // n × n allocation; it must be sane and its cell records must fit in the bytes left.
    if (divisions > maxDivisions ||
        (divisions > 0 && uint64_t(divisions) * uint64_t(divisions) * recordMinimum > uint64_t(stream.getBytesLeft())))
        throw ZylEngine::Exception(damage);
    bounds.readRaw(raw);
    return divisions;
}

/// A cell record's box, bounds and radius; the caller writes its contents after them.
inline void writeCell(ZylEngine::Base::Stream& stream, const ZylEngine::Math::AABB& box,
                      const ZylEngine::Math::AABB& bounds, float radius)
{
    ZylEngine::Base::WriteStream(stream, box);
    ZylEngine::Base::WriteStream(stream, bounds);
    stream.write(radius);
}

/// Reads what writeCell wrote; name begins each part's name in an error about missing bytes.
inline void readCell(const ZylEngine::Base::Stream& stream, ZylEngine::Math::AABB& box, ZylEngine::Math::AABB& bounds,
                     float& radius, const std::string& name)
{
    using ZylEngine::Math::AABB;
    uint8_t raw[AABB::StreamSize];
    stream.readExact(raw, AABB::StreamSize, (name + " box").c_str());
    box.readRaw(raw);
    stream.readExact(raw, AABB::StreamSize, (name + " bounds").c_str());
    bounds.readRaw(raw);
    stream.readExact(&radius, 4, (name + " radius").c_str());
}

/// A count of records of at least recordSize bytes each; a count that cannot fit in the bytes
/// left is damage, told by damage.
inline uint32_t readCount(const ZylEngine::Base::Stream& stream, uint64_t recordSize, const char* what,
                          const std::string& damage)
{
    uint32_t count = 0;
    stream.readExact(&count, 4, what);
    // Mended: counts were trusted (and a huge one read as negative skipped its records, so the
    // rest of the stream was misread); a count that cannot fit in the bytes left is damage.
    if (uint64_t(count) * recordSize > uint64_t(stream.getBytesLeft()))
        throw ZylEngine::Exception(damage);
    return count;
}

} // namespace ZylGraphics::CellGrid
