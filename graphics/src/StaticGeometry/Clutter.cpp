/*
 * Spreads many placed copies of meshes over a grid of quadrants and draws those that share a mesh
 * and material within a quadrant from one merged buffer. Clutter picks the quadrant by position,
 * the quadrant picks the geometry for the pair, and the geometry stores the matrix and marks
 * itself for baking. The merged buffers are built by bakeCopies, either through bakeInstances or
 * on a draw that follows a change. Visibility has to be flagged before drawing, since a quadrant
 * draws nothing while its flag is off. A stream rebuilds the same tree from a header followed by
 * the quadrants in order.
 */
#include "ZylGraphics/Scene/Clutter.h"

#include <algorithm>
#include <cmath>

#include "CellGrid.h"
#include "CopyBaker.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// A grid no building needs to exceed, which a damaged stream cannot make the reader allocate.
constexpr int MaxDivisions = 1024;

// Does not return, and checkMesh depends on that: its later tests use pointers that the earlier
// ones found to be present. The caller passes the middle of the sentence, including its full stop.
void fail(const std::string& what)
{
    throw ZylEngine::Exception("A mesh provided for clutter geometry " + what + "  This is not permissible.");
}

// Accepts just the layout that bakeCopies can merge. That function reads the first submesh of
// level 0 from the start of both buffers and does not add indexStart or vertexStart, so a start
// other than 0 would merge the wrong data.
void checkMesh(Mesh* mesh)
{
    // Mended: a missing mesh or one without levels was used as it came.
    if (!mesh)
        fail("is missing.");
    MeshLOD* level = mesh->getLODCount() > 0 ? mesh->getLOD(0) : nullptr;
    if (!level)
        fail("has no levels of detail.");
    if (level->getSubmeshCount() != 1)
        fail("has more than 1 submesh.");
    const RenderOp& op = level->getSubmesh(0);
    if (!op.indexed)
        fail("is not using indexes.");
    if (op.primitiveType != PrimitiveTriangleList)
        fail("is not a Triangle list.");
    if (op.indexStart != 0)
        fail("does not start at index 0.");
    if (op.vertexStart != 0)
        fail("does not start at vertex 0.");
    if (!level->getIndexBuffer() || level->getIndexBuffer()->getIndexType() != Index16)
        fail("is not using 16-bit indexes.");
}

uint32_t readCount(const ZylEngine::Base::Stream& stream, uint64_t recordSize, const char* what)
{
    return CellGrid::readCount(stream, recordSize, what,
                               std::string("The ") + what + " of a clutter stream exceeds its bytes.");
}

// A limit that is not finite counts as no limit on that side, so a box may be open in a direction.
// Both ends are inclusive: with limits 0 and 10, the values 0 and 10 are inside and 10.5 is not.
bool within(float value, float low, float high)
{
    const bool lowLimits = std::isfinite(low);
    const bool highLimits = std::isfinite(high);
    return (!lowLimits || value >= low) && (!highLimits || value <= high);
}

} // namespace

// ClutterGeometry

ClutterGeometry::ClutterGeometry(Mesh* mesh, Material* newMaterial) : mMesh(mesh)
{
    material = newMaterial;
    // Throwing from the constructor means no geometry exists with an unfit mesh, which lets
    // bakeInstances take level 0 and submesh 0 without testing them again.
    checkMesh(mesh);
}

void ClutterGeometry::addClutter(const Matrix& matrix)
{
    mInstances.push_back(matrix);
    mNeedsBaking = true;
}

// Changes how many of the stored instances are baked, not the list itself, so raising the density
// later brings the left-out ones back.
void ClutterGeometry::setDensity(float density)
{
    if (density == mDensity)
        return;
    mDensity = density;
    mNeedsBaking = true;
}

void ClutterGeometry::clear()
{
    if (vertexBuffer) {
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
    }
}

// Merges the first instances of the list into new buffers and appends their transformed positions
// and indices to the two streams. An engine exception is logged and ends in an empty draw instead
// of reaching the caller.
void ClutterGeometry::bakeInstances(ZylEngine::IO::MemoryStream& positions, ZylEngine::IO::MemoryStream& indices)
{
    try {
        MeshLOD* level = mMesh->getLOD(0);
        const int V = level->getSubmesh(0).vertexCount;
        // The share is rounded down and held between 0 and the number of instances, so the loop
        // below cannot run past the end of the list. Ten instances at density 0.25 give 2.5 and so
        // 2 copies; a negative density gives 0.
        const double wanted = std::floor(double(mInstances.size()) * double(mDensity));
        int n = wanted > 0.0 ? int(std::min(wanted, double(mInstances.size()))) : 0;
        // The merged indices are 16 bits wide, so the copies together must stay below 65535
        // vertices. With 24 vertices per mesh, 3000 copies would need 72000, and the count drops
        // to 65535 / 24 - 1 = 2729, which needs 65496. The product is formed in 64 bits so that it
        // cannot overflow.
        if (V > 0 && int64_t(n) * V >= 65535)
            n = std::max(0, 65535 / V - 1);
        if (n == 0) {
            // An index count of 0 is what makes render skip the draw.
            renderOp.indexCount = 0;
            return;
        }
        // bakeCopies asks for matrices by number, so the first n are gathered as pointers. They
        // point into mInstances, which must not change until the bake is done.
        std::vector<const Matrix*> matrices;
        matrices.reserve(size_t(n));
        for (auto it = mInstances.begin(); int(matrices.size()) < n; ++it)
            matrices.push_back(&*it);
        Baking::bakeCopies(
            *level, n, [&](int i) -> const Matrix& { return *matrices[size_t(i)]; }, &positions, &indices,
            Baking::Target{vertexDeclaration, vertexBuffer, indexBuffer, bounds, renderOp});
        mNeedsBaking = false;
    } catch (const ZylEngine::Exception& e) {
        // Mended: the failure used to leave the buffers it had locked locked; they are
        // unlocked on the way out and the line is a warning now.
        if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
            core->log("Could not create Clutter.", ZylEngine::Services::Warning);
        // bakeCopies may already have replaced the buffers when it throws, so the draw is emptied
        // to keep unfinished data off the screen.
        renderOp.indexed = true;
        renderOp.vertexStart = renderOp.vertexCount = renderOp.indexStart = renderOp.indexCount = 0;
        mNeedsBaking = false;
    }
    notifyBoundsChanged();
}

// Baking waits for the draw, so adding a thousand instances in a row costs one bake and not a
// thousand. The streams are there because bakeInstances asks for them; their content is dropped.
void ClutterGeometry::render(Renderer& renderer, Camera& camera, const Matrix&)
{
    if (mNeedsBaking) {
        ZylEngine::IO::MemoryStream positions, indices;
        bakeInstances(positions, indices);
    }
    if (renderOp.indexCount != 0)
        SimpleRenderable::render(renderer, camera);
}

// Writes a 32-bit count and then 64 raw bytes per matrix, so 10 instances take 644 bytes. The
// quadrant writes the mesh id and the material ahead of this record; the density is not stored.
void ClutterGeometry::writeStream(ZylEngine::Base::Stream& stream) const
{
    const uint32_t count = uint32_t(mInstances.size());
    stream.write(count);
    for (const Matrix& m : mInstances)
        stream.writeData(m.m, 64);
}

// Appends to the instances already held, so it expects a freshly made geometry, which is what the
// quadrant's readStream gives it.
void ClutterGeometry::readStream(const ZylEngine::Base::Stream& stream)
{
    const uint32_t count = readCount(stream, 64, "instance count");
    for (uint32_t i = 0; i < count; ++i) {
        Matrix m;
        stream.readExact(m.m, 64, "clutter instance");
        mInstances.push_back(m);
    }
    mNeedsBaking = true;
}

// ClutterQuadrant

ClutterQuadrant::ClutterQuadrant(const AABB& box) : mBox(box) { mBounds.reset(); }

ClutterQuadrant::~ClutterQuadrant()
{
    for (const auto& geometry : mGeometries)
        geometry->clear();
}

// Tests against the cell's own box and not against mBounds, which covers what has been added so
// far.
bool ClutterQuadrant::holds(const Vector3& p) const
{
    const Vector3& lo = mBox.getMin();
    const Vector3& hi = mBox.getMax();
    return within(p.x, lo.x, hi.x) && within(p.y, lo.y, hi.y) && within(p.z, lo.z, hi.z);
}

// Instances with the same mesh and material share one geometry, because a geometry is drawn as a
// unit. The lambda makes one for a pair that has none yet.
void ClutterQuadrant::addClutter(const Matrix& matrix, Mesh* mesh, Material* material, bool)
{
    ClutterGeometry* target = CellGrid::partFor(
        mGeometries, mesh, material, [&] { return RefPointer<ClutterGeometry>(new ClutterGeometry(mesh, material)); });
    mBounds.extend(matrix.getPosition());
    target->addClutter(matrix);
}

void ClutterQuadrant::flagVisible(const Frustum& frustum, const Matrix& matrix, float distance)
{
    mVisible = CellGrid::cellVisible(mBounds, mRadius, frustum, matrix, distance);
}

void ClutterQuadrant::render(Renderer& renderer, Camera& camera, const Matrix& matrix)
{
    if (!mVisible)
        return;
    for (const auto& geometry : mGeometries)
        geometry->render(renderer, camera, matrix);
}

void ClutterQuadrant::setDensity(float density)
{
    for (const auto& geometry : mGeometries)
        geometry->setDensity(density);
}

void ClutterQuadrant::bakeInstances(ZylEngine::IO::MemoryStream& positions, ZylEngine::IO::MemoryStream& indices)
{
    CellGrid::bakeParts(mGeometries, mBounds, [&](ClutterGeometry& geometry) { geometry.bakeInstances(positions, indices); });
}

void ClutterQuadrant::writeStream(ZylEngine::Base::Stream& stream) const
{
    CellGrid::writeCell(stream, mBox, mBounds, mRadius);
    const uint32_t count = uint32_t(mGeometries.size());
    stream.write(count);
    for (const auto& geometry : mGeometries) {
        ZylEngine::Base::WriteStream<std::string>(stream, geometry->getMesh()->getResourceID());
        geometry->getMaterial()->writeStream(stream);
        geometry->writeStream(stream);
    }
}

// Reads in the order writeStream writes. Mesh and material have to come before the geometry, whose
// constructor takes both and checks the mesh. Every record gets a Material of its own, so one that
// was shared when written comes back as separate objects.
void ClutterQuadrant::readStream(const ZylEngine::Base::Stream& stream)
{
    CellGrid::readCell(stream, mBox, mBounds, mRadius, "clutter quadrant");
    // A geometry record holds at least its id length, a material and its instance count.
    const uint32_t count = readCount(stream, 8, "geometry count");
    for (uint32_t i = 0; i < count; ++i) {
        std::string id;
        ZylEngine::Base::ReadStream<std::string>(stream, id);
        RefPointer<Mesh> mesh(CellGrid::loadMesh(id));
        RefPointer<Material> material(new Material());
        material->readStream(stream);
        RefPointer<ClutterGeometry> geometry(new ClutterGeometry(mesh.get(), material.get()));
        geometry->readStream(stream);
        mGeometries.push_back(geometry);
    }
}

// Clutter

Clutter::Clutter(const AABB& worldBox, int divisions) : Renderable(std::string()), mWorldBox(worldBox)
{
    if (!hasRenderFlag("geometry"))
        addRenderFlag("geometry");
    mBounds.reset();
    createQuadrants(divisions);
}

// Replaces the whole grid together with its content. With a division count below 1 there are no
// quadrants, and addClutter then stores nothing; a count of 4 reserves room for 16.
void Clutter::createQuadrants(int divisions)
{
    clearQuadrants();
    mDivisions = divisions;
    if (divisions < 1)
        return;
    mQuadrants.reserve(size_t(divisions) * size_t(divisions));
    CellGrid::forEachCell(mWorldBox, divisions,
                          [&](const AABB& box) { mQuadrants.emplace_back(new ClutterQuadrant(box)); });
}

// The first quadrant that holds the position takes the instance and ends the search, so one on a
// border shared by two quadrants is stored once. An instance that lies in no quadrant is not
// stored.
void Clutter::addClutter(const Matrix& matrix, Mesh* mesh, Material* material, bool flag)
{
    const Vector3 position = matrix.getPosition();
    for (const auto& quadrant : mQuadrants)
        if (quadrant->holds(position)) {
            quadrant->addClutter(matrix, mesh, material, flag);
            return;
        }
}

void Clutter::clear()
{
    for (const auto& quadrant : mQuadrants)
        quadrant->clear();
}

void Clutter::setDensity(float density)
{
    // Densities above 1 mean the same as 1, so going from 1 to 1.5 is no change and returns early.
    const float limited = std::min(density, 1.0f);
    if (limited == mDensity)
        return;
    mDensity = limited;
    for (const auto& quadrant : mQuadrants)
        quadrant->setDensity(limited);
}

int Clutter::getMaterialGroupCount() const
{
    int count = 0;
    for (const auto& quadrant : mQuadrants)
        count += quadrant->getMaterialGroupCount();
    return count;
}

// Bakes all quadrants now instead of on their next draw. The streams are shared by the quadrants
// and dropped at the end; what lasts is the buffers in the geometries. The result is false in
// every case.
bool Clutter::bakeInstances(GizmoPrimitive*)
{
    ZylEngine::IO::MemoryStream positions, indices;
    for (const auto& quadrant : mQuadrants)
        quadrant->bakeInstances(positions, indices);
    return false;
}

// The reference is to a member that a later call writes again, so copy the box if it has to keep
// its values.
const AABB& Clutter::getBounds() const
{
    CellGrid::gatherBounds(mQuadrants, mBounds);
    return mBounds;
}

void Clutter::placementMatrix(const Camera& camera, Matrix& out) const
{
    CellGrid::placementMatrix(*this, camera, out);
}

void Clutter::updateLOD(const Frustum& frustum, Camera& camera, int)
{
    Matrix m;
    placementMatrix(camera, m);
    flagVisible(frustum, m);
}

// Does not flag visibility itself; the quadrants go by the flags that the last updateLOD or
// flagVisible call left.
void Clutter::render(Renderer& renderer, Camera& camera)
{
    Matrix m;
    placementMatrix(camera, m);
    render(renderer, camera, m);
}

void Clutter::render(Renderer& renderer, Camera& camera, const Matrix& matrix)
{
    CellGrid::render(*this, mQuadrants, renderer, camera, matrix);
}

void Clutter::flagVisible(const Frustum& frustum, const Matrix& matrix)
{
    CellGrid::flagVisible(*this, mWorldBox, mQuadrants, frustum, matrix, mRenderingDistance);
}

void Clutter::writeStream(ZylEngine::Base::Stream& stream) const
{
    CellGrid::writeHeader(stream, mWorldBox, mDivisions);
    for (const auto& quadrant : mQuadrants)
        quadrant->writeStream(stream);
}

// Drops the current content. The header is read before createQuadrants starts, which matters
// because it fills mWorldBox, the box the new cells are cut from.
void Clutter::readStream(const ZylEngine::Base::Stream& stream)
{
    // Each quadrant record needs 256 bytes, which must be left.
    createQuadrants(CellGrid::readHeader(stream, mWorldBox, "clutter world box", MaxDivisions, 256u,
                                         "The grid of a clutter stream does not fit in its bytes."));
    for (const auto& quadrant : mQuadrants)
        quadrant->readStream(stream);
}

} // namespace ZylGraphics
