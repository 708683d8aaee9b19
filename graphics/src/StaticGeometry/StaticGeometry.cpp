/*
 * Sorts placed mesh instances into a square grid of leaves, so that an area can be culled, baked
 * and drawn as a unit. StaticGeometry finds the leaf by position, the leaf finds or makes the
 * renderable for the mesh and material, and the factory given at construction decides what kind of
 * renderable that is. Density, baking and drawing pass down the same path. Plain streams store
 * box, bounds and radius with a leaf, while compressed ones keep just its renderables and rely on
 * the grid rebuilt from the header.
 */
#include "ZylGraphics/Scene/StaticGeometry.h"

#include <algorithm>
#include <cmath>

#include "CellGrid.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Transform;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// The largest grid a stream may ask for: far beyond any scene's needs, small enough that a
/// damaged count cannot make the reader allocate without bound.
constexpr int MaxSubdivisions = 1024;

} // namespace

// StaticGeometryLeaf

StaticGeometryLeaf::StaticGeometryLeaf(const AABB& box, StaticGeometryRenderableFactory factory)
    : mBox(box), mFactory(factory)
{
    // Starts empty and grows with the content, unlike mBox, which is the cell the leaf was given.
    mBounds.reset();
}

// The factory takes its arguments as a value map. The casts fix the base type under which each
// pointer is stored, and the factory has to fetch it the same way: the mesh as RefCounted, the
// material as Object. The result comes back untyped, so whatever the factory makes has to be a
// StaticGeometryRenderable.
StaticGeometryRenderable* StaticGeometryLeaf::createRenderable(Mesh* mesh, Material* material)
{
    ZylEngine::Tools::ValueMap values;
    values["mesh"] = ZylEngine::Tools::Variant(static_cast<ZylEngine::Base::RefCounted*>(mesh));
    values["material"] = ZylEngine::Tools::Variant(static_cast<ZylEngine::Base::Object*>(material));
    return static_cast<StaticGeometryRenderable*>(mFactory(values));
}

// Instances with the same mesh and material gather in one renderable; the lambda calls the factory
// for a pair that has none yet. The bounds grow by the position alone here, without the size of
// the mesh.
void StaticGeometryLeaf::addInstance(const Transform& transform, Mesh* mesh, Material* material)
{
    StaticGeometryRenderable* target = CellGrid::partFor(mRenderables, mesh, material, [&] {
        return RefPointer<StaticGeometryRenderable>(createRenderable(mesh, material));
    });
    target->addInstance(transform);
    mBounds.extend(transform.getPosition());
}

// The renderables get the same two streams one after the other, so what they append follows on.
// Either pointer may be null if the renderables accept that.
void StaticGeometryLeaf::bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices)
{
    CellGrid::bakeParts(mRenderables, mBounds, [&](StaticGeometryRenderable& renderable) { renderable.bakeInstances(positions, indices); });
}

void StaticGeometryLeaf::setRenderDensity(float density)
{
    for (const auto& renderable : mRenderables)
        renderable->setRenderDensity(density);
}

void StaticGeometryLeaf::flagVisible(const Frustum& frustum, const Matrix& matrix, float distance)
{
    mVisible = CellGrid::cellVisible(mBounds, mRadius, frustum, matrix, distance);
}

void StaticGeometryLeaf::render(Renderer& renderer, Camera& camera, const Matrix& matrix)
{
    for (const auto& renderable : mRenderables)
        renderable->render(renderer, camera, matrix);
}

// A record is the mesh id, the material and then the instances, and readRenderables depends on
// that order. The range min to max matters for the compressed form alone.
void StaticGeometryLeaf::writeRenderables(ZylEngine::Base::Stream& stream, bool compressed, float min, float max) const
{
    const uint32_t count = uint32_t(mRenderables.size());
    stream.write(count);
    for (const auto& renderable : mRenderables) {
        ZylEngine::Base::WriteStream<std::string>(stream, renderable->getMesh()->getResourceID());
        renderable->getMaterial()->writeStream(stream);
        if (compressed)
            renderable->writeStreamCompressed(stream, min, max);
        else
            renderable->writeStream(stream);
    }
}

// Adds to the renderables already in the leaf, so it is meant for one that createLeaves has just
// made. The flag and the range must be those used for writing, as the stream does not record them
// here.
void StaticGeometryLeaf::readRenderables(const ZylEngine::Base::Stream& stream, bool compressed, float min, float max)
{
    // Every renderable record takes at least its id length, a material and its instance count.
    const uint32_t count =
        CellGrid::readCount(stream, 8u, "static geometry renderable count",
                            "The renderable count of a static geometry stream exceeds its bytes.");
    for (uint32_t i = 0; i < count; ++i) {
        std::string id;
        ZylEngine::Base::ReadStream<std::string>(stream, id);
        // Mesh and material are complete before the renderable is made, because its constructor
        // takes both. The material is new for each record, so one that was shared when written
        // comes back as separate objects.
        RefPointer<Mesh> mesh(CellGrid::loadMesh(id));
        RefPointer<Material> material(new Material());
        material->readStream(stream);
        RefPointer<StaticGeometryRenderable> renderable(createRenderable(mesh.get(), material.get()));
        if (compressed)
            renderable->readStreamCompressed(stream, min, max);
        else
            renderable->readStream(stream);
        mRenderables.push_back(renderable);
    }
}

void StaticGeometryLeaf::writeStream(ZylEngine::Base::Stream& stream) const
{
    CellGrid::writeCell(stream, mBox, mBounds, mRadius);
    writeRenderables(stream, false, 0.0f, 0.0f);
}

void StaticGeometryLeaf::readStream(const ZylEngine::Base::Stream& stream)
{
    CellGrid::readCell(stream, mBox, mBounds, mRadius, "static geometry leaf");
    readRenderables(stream, false, 0.0f, 0.0f);
}

// Leaves out the box, the bounds and the radius that writeStream stores. The box comes back
// through the grid, so leaves must be read in the order they were written.
void StaticGeometryLeaf::writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const
{
    writeRenderables(stream, true, min, max);
}

void StaticGeometryLeaf::readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max)
{
    readRenderables(stream, true, min, max);
}

// StaticGeometry

StaticGeometry::StaticGeometry(const AABB& bounds, int subdivisions, StaticGeometryRenderableFactory factory,
                               const std::string& activeTechniqueName)
    : Renderable(std::string()), mFactory(factory), mActiveTechniqueName(activeTechniqueName), mBounds(bounds)
{
    // mTotalBounds covers the content and starts empty, while mBounds is the area the grid
    // divides.
    mTotalBounds.reset();
    if (!hasRenderFlag("geometry"))
        addRenderFlag("geometry");
    createLeaves(subdivisions);
}

// Drops the old leaves with their instances before building the new grid. A count below 1 leaves
// no leaves, and addInstance then stores nothing; a count of 4 reserves room for 16. The factory
// is handed to every leaf, which uses it when a new mesh and material pair arrives.
void StaticGeometry::createLeaves(int subdivisions)
{
    clearLeaves();
    mSubdivisions = subdivisions;
    if (subdivisions < 1)
        return;
    mLeaves.reserve(size_t(subdivisions) * size_t(subdivisions));
    CellGrid::forEachCell(mBounds, subdivisions,
                          [&](const AABB& box) { mLeaves.emplace_back(new StaticGeometryLeaf(box, mFactory)); });
}

// The technique is set on the material passed in, so other users of that material see the change
// too. The first leaf whose box contains the position takes the instance and ends the search; an
// instance that lies in no leaf is not stored.
void StaticGeometry::addInstance(const Transform& transform, Mesh* mesh, Material* material)
{
    if (!mActiveTechniqueName.empty() && material)
        material->setActiveTechnique(mActiveTechniqueName);
    for (const auto& leaf : mLeaves)
        if (leaf->getBox().pointInside(transform.getPosition())) {
            leaf->addInstance(transform, mesh, material);
            return;
        }
}

void StaticGeometry::clear()
{
    for (const auto& leaf : mLeaves)
        leaf->clear();
}

void StaticGeometry::setRenderDensity(float density)
{
    // NaN is turned into 0 first, because std::clamp would hand it back unchanged and it would
    // then differ from every stored density. A density of 1.7 becomes 1 and -0.2 becomes 0.
    const float clamped = std::clamp(std::isnan(density) ? 0.0f : density, 0.0f, 1.0f);
    if (clamped == mRenderingDensity)
        return;
    mRenderingDensity = clamped;
    for (const auto& leaf : mLeaves)
        leaf->setRenderDensity(clamped);
}

// Passes the same streams through all leaves, so positions and indices from the whole grid gather
// in them. The result is false in every case.
bool StaticGeometry::bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices)
{
    for (const auto& leaf : mLeaves)
        leaf->bakeInstances(positions, indices);
    return false;
}

// The reference is to a member that is written again by a later call, so copy the box if it has to
// keep its values.
const AABB& StaticGeometry::getBounds() const
{
    CellGrid::gatherBounds(mLeaves, mTotalBounds);
    return mTotalBounds;
}

void StaticGeometry::placementMatrix(const Camera& camera, Matrix& out) const
{
    CellGrid::placementMatrix(*this, camera, out);
}

// Flags the leaves against this camera's own frustum before drawing, so a call to updateLOD is not
// needed first. The flags stay set afterwards and replace those of an earlier updateLOD.
void StaticGeometry::render(Renderer& renderer, Camera& camera)
{
    Matrix m;
    placementMatrix(camera, m);
    flagVisible(camera.getFrustum(), m);
    render(renderer, camera, m);
}

// Flags visibility for the given frustum, which may differ from the camera's; the camera serves
// just for the placement matrix. The level argument is not used.
void StaticGeometry::updateLOD(const Frustum& frustum, Camera& camera, int)
{
    Matrix m;
    placementMatrix(camera, m);
    flagVisible(frustum, m);
}

void StaticGeometry::render(Renderer& renderer, Camera& camera, const Matrix& matrix)
{
    CellGrid::render(*this, mLeaves, renderer, camera, matrix);
}

void StaticGeometry::flagVisible(const Frustum& frustum, const Matrix& matrix)
{
    CellGrid::flagVisible(*this, mBounds, mLeaves, frustum, matrix, mRenderingDistance);
}

void StaticGeometry::writeStream(ZylEngine::Base::Stream& stream) const
{
    CellGrid::writeHeader(stream, mBounds, mSubdivisions);
    for (const auto& leaf : mLeaves)
        leaf->writeStream(stream);
}

void StaticGeometry::writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const
{
    CellGrid::writeHeader(stream, mBounds, mSubdivisions);
    for (const auto& leaf : mLeaves)
        leaf->writeStreamCompressed(stream, min, max);
}

// The header is read before createLeaves starts and fills mBounds, from which the new leaves are
// cut. The minimum record size lets a grid be refused if its leaves could not fit in the stream,
// before they are allocated.
void StaticGeometry::readHeader(const ZylEngine::Base::Stream& stream, long leafRecordMinimum)
{
    createLeaves(CellGrid::readHeader(stream, mBounds, "static geometry bounds", MaxSubdivisions,
                                      uint64_t(leafRecordMinimum),
                                      "The grid of a static geometry stream does not fit in its bytes."));
}

void StaticGeometry::readStream(const ZylEngine::Base::Stream& stream)
{
    // A plain leaf record holds at least two boxes and eight more bytes, which include the
    // renderable count.
    readHeader(stream, 2 * AABB::StreamSize + 8);
    for (const auto& leaf : mLeaves)
        leaf->readStream(stream);
}

void StaticGeometry::readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max)
{
    // A compressed leaf with no renderables is just its 32-bit count, so 4 bytes is the least a
    // record can take.
    readHeader(stream, 4);
    for (const auto& leaf : mLeaves)
        leaf->readStreamCompressed(stream, min, max);
}

} // namespace ZylGraphics
