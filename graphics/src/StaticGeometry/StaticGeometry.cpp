#include "ZylGraphics/Scene/StaticGeometry.h"

#include <algorithm>
#include <cmath>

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

Mesh* loadMesh(const std::string& id)
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!manager)
        return nullptr;
    return dynamic_cast<Mesh*>(manager->getFileResource("Mesh", id, false, ZylEngine::Base::TaskPriorityAverage));
}

} // namespace

// StaticGeometryLeaf

StaticGeometryLeaf::StaticGeometryLeaf(const AABB& box, StaticGeometryRenderableFactory factory)
    : mBox(box), mFactory(factory)
{
    mBounds.reset();
}

StaticGeometryRenderable* StaticGeometryLeaf::createRenderable(Mesh* mesh, Material* material)
{
    ZylEngine::Tools::ValueMap values;
    values["mesh"] = ZylEngine::Tools::Variant(static_cast<ZylEngine::Base::RefCounted*>(mesh));
    values["material"] = ZylEngine::Tools::Variant(static_cast<ZylEngine::Base::Object*>(material));
    return static_cast<StaticGeometryRenderable*>(mFactory(values));
}

void StaticGeometryLeaf::addInstance(const Transform& transform, Mesh* mesh, Material* material)
{
    StaticGeometryRenderable* target = nullptr;
    for (const auto& renderable : mRenderables) {
        Material* own = renderable->getMaterial();
        if (renderable->getMesh() == mesh &&
            (own == material || (own && material && *own == *material))) {
            target = renderable.get();
            break;
        }
    }
    if (!target) {
        RefPointer<StaticGeometryRenderable> made(createRenderable(mesh, material));
        mRenderables.push_back(made);
        target = made.get();
    }
    target->addInstance(transform);
    mBounds.extend(transform.getPosition());
}

void StaticGeometryLeaf::bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices)
{
    mBounds.reset();
    for (const auto& renderable : mRenderables) {
        renderable->bakeInstances(positions, indices);
        if (renderable->getBounds().isValid())
            mBounds.extend(renderable->getBounds());
    }
}

void StaticGeometryLeaf::setRenderDensity(float density)
{
    for (const auto& renderable : mRenderables)
        renderable->setRenderDensity(density);
}

void StaticGeometryLeaf::flagVisible(const Frustum& frustum, const Matrix& matrix, float distance)
{
    if (mRadius == 0.0f) {
        const Vector3 centre = mBounds.getCenter();
        const Vector3 corner(mBounds.getMax().x, 0.0f, mBounds.getMax().z);
        mRadius = (corner - centre).length();
    }
    mVisible = false;
    AABB box(mBounds);
    box.transform(matrix);
    if (!frustum.isVisible(box))
        return;
    const Vector3 c = matrix * mBounds.getCenter();
    const float reach = distance + mRadius;
    if (reach * reach > (frustum.getViewPos() - c).dotProduct(frustum.getViewPos() - c))
        mVisible = true;
}

void StaticGeometryLeaf::render(Renderer& renderer, Camera& camera, const Matrix& matrix)
{
    for (const auto& renderable : mRenderables)
        renderable->render(renderer, camera, matrix);
}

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

void StaticGeometryLeaf::readRenderables(const ZylEngine::Base::Stream& stream, bool compressed, float min, float max)
{
    uint32_t count = 0;
    stream.readExact(&count, 4, "static geometry renderable count");
    // Mended: every renderable record takes at least its id length, a material and its
    // instance count, so a count beyond the bytes left is damage, not a reason to loop.
    if (uint64_t(count) * 8u > uint64_t(stream.getBytesLeft()))
        throw ZylEngine::Exception("The renderable count of a static geometry stream exceeds its bytes.");
    for (uint32_t i = 0; i < count; ++i) {
        std::string id;
        ZylEngine::Base::ReadStream<std::string>(stream, id);
        RefPointer<Mesh> mesh(loadMesh(id));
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
    ZylEngine::Base::WriteStream(stream, mBox);
    ZylEngine::Base::WriteStream(stream, mBounds);
    stream.write(mRadius);
    writeRenderables(stream, false, 0.0f, 0.0f);
}

void StaticGeometryLeaf::readStream(const ZylEngine::Base::Stream& stream)
{
    uint8_t raw[AABB::StreamSize];
    stream.readExact(raw, AABB::StreamSize, "static geometry leaf box");
    mBox.readRaw(raw);
    stream.readExact(raw, AABB::StreamSize, "static geometry leaf bounds");
    mBounds.readRaw(raw);
    stream.readExact(&mRadius, 4, "static geometry leaf radius");
    readRenderables(stream, false, 0.0f, 0.0f);
}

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
    mTotalBounds.reset();
    if (!hasRenderFlag("geometry"))
        addRenderFlag("geometry");
    createLeaves(subdivisions);
}

void StaticGeometry::createLeaves(int subdivisions)
{
    clearLeaves();
    mSubdivisions = subdivisions;
    if (subdivisions < 1)
        return;
    const Vector3 min = mBounds.getMin();
    const Vector3 max = mBounds.getMax();
    const Vector3 cell = (max - min) * (1.0f / float(subdivisions));
    mLeaves.reserve(size_t(subdivisions) * size_t(subdivisions));
    for (int i = 0; i < subdivisions; ++i)
        for (int j = 0; j < subdivisions; ++j) {
            const AABB box(Vector3(min.x + float(i) * cell.x, min.y, min.z + float(j) * cell.z),
                           Vector3(min.x + float(i + 1) * cell.x, max.y, min.z + float(j + 1) * cell.z));
            mLeaves.emplace_back(new StaticGeometryLeaf(box, mFactory));
        }
}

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
    const float clamped = std::clamp(std::isnan(density) ? 0.0f : density, 0.0f, 1.0f);
    if (clamped == mRenderingDensity)
        return;
    mRenderingDensity = clamped;
    for (const auto& leaf : mLeaves)
        leaf->setRenderDensity(clamped);
}

bool StaticGeometry::bakeInstances(ZylEngine::IO::MemoryStream* positions, ZylEngine::IO::MemoryStream* indices)
{
    for (const auto& leaf : mLeaves)
        leaf->bakeInstances(positions, indices);
    return false;
}

const AABB& StaticGeometry::getBounds() const
{
    mTotalBounds.reset();
    for (const auto& leaf : mLeaves)
        if (leaf->getBounds().isValid())
            mTotalBounds.extend(leaf->getBounds());
    return mTotalBounds;
}

void StaticGeometry::placementMatrix(const Camera& camera, Matrix& out) const
{
    if (SceneNode* owner = getOwner())
        owner->getRenderMatrix(camera, out);
    else
        out.ident();
}

void StaticGeometry::render(Renderer& renderer, Camera& camera)
{
    Matrix m;
    placementMatrix(camera, m);
    flagVisible(camera.getFrustum(), m);
    render(renderer, camera, m);
}

void StaticGeometry::updateLOD(const Frustum& frustum, Camera& camera, int)
{
    Matrix m;
    placementMatrix(camera, m);
    flagVisible(frustum, m);
}

void StaticGeometry::render(Renderer& renderer, Camera& camera, const Matrix& matrix)
{
    if (!getVisible())
        return;
    for (const auto& leaf : mLeaves)
        if (leaf->getVisible())
            leaf->render(renderer, camera, matrix);
}

void StaticGeometry::flagVisible(const Frustum& frustum, const Matrix& matrix)
{
    setVisible(true);
    AABB box(mBounds);
    box.transform(matrix);
    if (!frustum.isVisible(box))
        return;
    for (const auto& leaf : mLeaves)
        leaf->flagVisible(frustum, matrix, mRenderingDistance);
}

void StaticGeometry::writeStream(ZylEngine::Base::Stream& stream) const
{
    ZylEngine::Base::WriteStream(stream, mBounds);
    ZylEngine::Base::WriteStream<int>(stream, mSubdivisions);
    for (const auto& leaf : mLeaves)
        leaf->writeStream(stream);
}

void StaticGeometry::writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const
{
    ZylEngine::Base::WriteStream(stream, mBounds);
    ZylEngine::Base::WriteStream<int>(stream, mSubdivisions);
    for (const auto& leaf : mLeaves)
        leaf->writeStreamCompressed(stream, min, max);
}

void StaticGeometry::readHeader(const ZylEngine::Base::Stream& stream, long leafRecordMinimum)
{
    uint8_t raw[AABB::StreamSize];
    stream.readExact(raw, AABB::StreamSize, "static geometry bounds");
    int subdivisions = 0;
    ZylEngine::Base::ReadStream<int>(stream, subdivisions);
    // Mended: the grid size came unchecked from the stream, so a damaged one asked for an
    // n × n allocation; it must be sane and its leaf records must fit in the bytes left.
    if (subdivisions > MaxSubdivisions ||
        (subdivisions > 0 &&
         uint64_t(subdivisions) * uint64_t(subdivisions) * uint64_t(leafRecordMinimum) > uint64_t(stream.getBytesLeft())))
        throw ZylEngine::Exception("The grid of a static geometry stream does not fit in its bytes.");
    mBounds.readRaw(raw);
    createLeaves(subdivisions);
}

void StaticGeometry::readStream(const ZylEngine::Base::Stream& stream)
{
    readHeader(stream, 2 * AABB::StreamSize + 8);
    for (const auto& leaf : mLeaves)
        leaf->readStream(stream);
}

void StaticGeometry::readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max)
{
    readHeader(stream, 4);
    for (const auto& leaf : mLeaves)
        leaf->readStreamCompressed(stream, min, max);
}

} // namespace ZylGraphics
