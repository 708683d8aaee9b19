/*
 * Holds the instances of one mesh and material and turns them into something drawable in one of
 * two ways. The baked kind merges transformed copies into its own buffers through bakeCopies,
 * while the instanced kind keeps the mesh as it is and fills a buffer with one matrix per
 * instance. Changes to the instances or the density set mNeedsBaking, and render bakes when it
 * finds that flag set. The constructor checks the mesh once, and the later code relies on that
 * check.
 */
#include "ZylGraphics/Scene/StaticGeometryRenderable.h"

#include "CopyBaker.h"

#include <cmath>
#include <cstring>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylGraphics {

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Transform;
using ZylEngine::Math::Vector3;

namespace {

// The line is dropped when there is no Core, so code that logs also works without a running
// engine.
void logLine(const std::string& line, ZylEngine::Services::LogLevel level)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(line, level);
}

// Accepts just the layout the baking code can use. bakeCopies reads the submesh from the start of
// both buffers without adding indexStart or vertexStart, and takes the indices as 16-bit values.
// The order of the tests matters, because each pointer is tested before it is used.
void checkMesh(Mesh* mesh)
{
    // Mended: a missing mesh or one without levels used to be dereferenced as it came.
    if (!mesh)
        throw ZylEngine::Exception("A mesh provided for static geometry is missing.  This is not supported.");
    MeshLOD* level = mesh->getLODCount() > 0 ? mesh->getLOD(0) : nullptr;
    if (!level)
        throw ZylEngine::Exception("A mesh provided for static geometry has no levels of detail.  This is not supported.");
    if (level->getSubmeshCount() != 1)
        throw ZylEngine::Exception("A mesh provided for static geometry has more than 1 submesh.  This is not supported.");
    const RenderOp& op = level->getSubmesh(0);
    if (!op.indexed)
        throw ZylEngine::Exception("A mesh provided for static geometry is not using indexes.  This is not supported.");
    if (op.primitiveType != PrimitiveTriangleList)
        throw ZylEngine::Exception("A mesh provided for static geometry is not a Triangle list.  This is not supported.");
    if (op.indexStart != 0)
        throw ZylEngine::Exception(
            "A mesh provided for static geometry does not start at index 0.  This is not supported.");
    if (op.vertexStart != 0)
        throw ZylEngine::Exception(
            "A mesh provided for static geometry does not start at vertex 0.  This is not supported.");
    if (!level->getIndexBuffer() || level->getIndexBuffer()->getIndexType() != Index16)
        throw ZylEngine::Exception(
            "A mesh provided for static geometry is not using 16-bit indexes.  This is not supported.");
}

// The product is formed in 64 bits, so a huge count cannot wrap around and pass. With records of
// 18 bytes, a count of 100 needs 1800 bytes left in the stream.
uint32_t readCount(const ZylEngine::Base::Stream& stream, long recordSize, const char* what)
{
    uint32_t count = 0;
    stream.readExact(&count, 4, what);
    // Mended: the count came straight from the stream; one that cannot fit in the bytes left
    // is refused before anything is allocated.
    if (uint64_t(count) * uint64_t(recordSize) > uint64_t(stream.getBytesLeft()))
        throw ZylEngine::Exception(std::string("The ") + what + " of a static geometry stream exceeds its bytes.");
    return count;
}

} // namespace

StaticGeometryRenderable::StaticGeometryRenderable(Mesh* mesh, Material* newMaterial) : mMesh(mesh)
{
    material = newMaterial;
    // Throwing here means no renderable exists with an unfit mesh.
    checkMesh(mesh);
}

StaticGeometryRenderable::~StaticGeometryRenderable() = default;

// Needs no test, because the constructor refuses a mesh that is missing or has no first level.
MeshLOD* StaticGeometryRenderable::firstLevel() const { return mMesh->getLOD(0); }

void StaticGeometryRenderable::addInstance(const Transform& transform)
{
    mInstances.push_back(transform);
    mNeedsBaking = true;
}

// Lets go of the buffers but keeps the instances; with the flag set, the next render builds the
// buffers again.
void StaticGeometryRenderable::clear()
{
    if (vertexBuffer) {
        vertexBuffer = nullptr;
        indexBuffer = nullptr;
    }
    mNeedsBaking = true;
}

void StaticGeometryRenderable::setRenderDensity(float density)
{
    if (density == mDensity)
        return;
    mDensity = density;
    mNeedsBaking = true;
}

// Gives the number of instances to bake, rounded down and between 0 and the length of the list: 10
// instances at 0.25 give 2. The callers walk the list up to this count without testing for its
// end.
int StaticGeometryRenderable::densityCount() const
{
    const double wanted = double(mInstances.size()) * double(mDensity);
    // Written as a negated comparison so that NaN ends here too, before it is converted to an int.
    if (!(wanted > 0.0))
        return 0;
    const double count = std::floor(wanted);
    return count >= double(mInstances.size()) ? int(mInstances.size()) : int(count);
}

void StaticGeometryRenderable::writeStream(ZylEngine::Base::Stream& stream) const
{
    const uint32_t count = uint32_t(mInstances.size());
    stream.write(count);
    for (const Transform& t : mInstances)
        t.writeStream(stream);
}

// Appends to the list and leaves the mesh and material alone, which the leaf has read before it
// made this object.
void StaticGeometryRenderable::readStream(const ZylEngine::Base::Stream& stream)
{
    const uint32_t count = readCount(stream, Transform::StreamSize, "instance count");
    for (uint32_t i = 0; i < count; ++i) {
        Transform t;
        t.readStream(stream);
        mInstances.push_back(t);
    }
    mNeedsBaking = true;
}

// Writes all instances, including those that lose something, and logs a warning for each of those.
// The reader must be given the same min and max, since the positions are stored relative to them.
void StaticGeometryRenderable::writeStreamCompressed(ZylEngine::Base::Stream& stream, float min, float max) const
{
    const uint32_t count = uint32_t(mInstances.size());
    stream.write(count);
    int index = 0;
    for (const Transform& t : mInstances) {
        // The 18-byte form keeps X and Z as fractions of [min, max] and one scale below 32.767;
        // say which instances it cannot keep as they are.
        const Vector3& p = t.getPosition();
        const Vector3& s = t.getScale();
        std::string lost;
        // The tests are negated comparisons so that NaN counts as lost. The first reason found is
        // the one reported: with a range of -100 to 100, an instance at X = 120 with an uneven
        // scale is logged for its position alone.
        if (!(p.x >= min && p.x <= max && p.z >= min && p.z <= max))
            lost = "its position lies outside the range and is clamped";
        else if (s.x != s.y || s.x != s.z)
            lost = "its scale is not uniform and only X is kept";
        else if (!(s.x >= 0.0f && s.x < 32.767f))
            lost = "its scale does not fit the compressed form";
        if (!lost.empty())
            logLine("Compressed static geometry loses instance " + ZylEngine::Tools::IntToString(index) + " of mesh " +
                        mMesh->getResourceID() + ": " + lost + ".",
                    ZylEngine::Services::Warning);
        t.writeStreamCompressedXZ(stream, min, max);
        ++index;
    }
}

void StaticGeometryRenderable::readStreamCompressed(const ZylEngine::Base::Stream& stream, float min, float max)
{
    const uint32_t count = readCount(stream, Transform::CompressedStreamSize, "instance count");
    for (uint32_t i = 0; i < count; ++i) {
        Transform t;
        t.readStreamCompressedXZ(stream, min, max);
        mInstances.push_back(t);
    }
    mNeedsBaking = true;
}

// Baked

BakedStaticGeometryRenderable::BakedStaticGeometryRenderable(Mesh* mesh, Material* material)
    : StaticGeometryRenderable(mesh, material) {}

namespace {
// The flag tells under which base type the value was stored, and has to match what
// createRenderable put in the map. A value of another type gives null; for the mesh, the
// constructor's check then throws.
template <class T> T* valueAs(const ZylEngine::Tools::ValueMap& values, const char* key, bool object)
{
    const ZylEngine::Tools::Variant& value = ZylEngine::Tools::getValueFromMap(values, key);
    T* result = object ? dynamic_cast<T*>(value.getObject()) : dynamic_cast<T*>(value.getRefCounted());
    return result;
}
} // namespace

// Returns a new object that the caller has to take over; the leaf puts it in a RefPointer at once.
void* BakedStaticGeometryRenderable::factory(const ZylEngine::Tools::ValueMap& values)
{
    Mesh* mesh = valueAs<Mesh>(values, "mesh", false);
    Material* material = valueAs<Material>(values, "material", true);
    return new BakedStaticGeometryRenderable(mesh, material);
}

// Merges the first densityCount() instances into new buffers. The streams may be null, as they are
// when render calls this; otherwise the transformed positions and indices are appended to them. An
// engine exception is logged and does not reach the caller.
void BakedStaticGeometryRenderable::bakeInstances(ZylEngine::IO::MemoryStream* positions,
                                                  ZylEngine::IO::MemoryStream* indices)
{
    try {
        MeshLOD* level = firstLevel();
        const RenderOp& sub = level->getSubmesh(0);
        const int V = sub.vertexCount;
        const int I = sub.indexCount;
        int n = densityCount();
        // The merged indices are 16 bits wide, so all copies together must stay below 65535
        // vertices. With 100 vertices per mesh, 1000 copies would need 100000, and the count drops
        // to 65535 / 100 - 1 = 654. The product is formed in 64 bits so that it cannot overflow.
        if (V > 0 && int64_t(n) * V >= 65535) {
            n = std::max(0, 65535 / V - 1);
            logLine("Building BakedStaticGeometryRenderable.  Original Count " +
                        ZylEngine::Tools::IntToString(int(mInstances.size())) +
                        ", Density: " + ZylEngine::Tools::FloatToString(mDensity, 6) +
                        ", Final Count: " + ZylEngine::Tools::IntToString(n),
                    ZylEngine::Services::Event);
        }
        // With nothing to merge, the index count of 0 makes render skip the draw, and the cleared
        // flag keeps it from trying again on every frame.
        if (n == 0 || V <= 0 || I <= 0) {
            renderOp.indexCount = 0;
            mNeedsBaking = false;
            return;
        }
        // bakeCopies asks for matrices by number, so pointers to the first n are gathered. They
        // point into the instances, which must not change during the bake.
        std::vector<const Matrix*> matrices;
        matrices.reserve(size_t(n));
        for (auto it = mInstances.begin(); int(matrices.size()) < n; ++it)
            matrices.push_back(&it->getMatrix());
        Baking::bakeCopies(
            *level, n, [&](int i) -> const Matrix& { return *matrices[size_t(i)]; }, positions, indices,
            Baking::Target{vertexDeclaration, vertexBuffer, indexBuffer, bounds, renderOp});
        mNeedsBaking = false;
    } catch (const ZylEngine::Exception& e) {
        // Mended: a failing bake used to end silently with the buffers it had locked still
        // locked; the locks above are undone on the way out and the failure is logged.
        renderOp.indexed = true;
        // The buffers may already have been replaced when the bake fails, so the draw is emptied.
        // Clearing the flag means the bake is not tried again, nor the warning repeated, until
        // something sets the flag anew.
        renderOp.vertexStart = renderOp.vertexCount = renderOp.indexStart = renderOp.indexCount = 0;
        mNeedsBaking = false;
        logLine(std::string("Could not bake static geometry: ") + e.getMessage(), ZylEngine::Services::Warning);
    }
    notifyBoundsChanged();
}

// The placement matrix is not used here; drawing is left to SimpleRenderable once the buffers are
// up to date.
void BakedStaticGeometryRenderable::render(Renderer& renderer, Camera& camera, const Matrix&)
{
    if (mNeedsBaking)
        bakeInstances(nullptr, nullptr);
    if (renderOp.indexCount > 0)
        SimpleRenderable::render(renderer, camera);
}

// Instanced

InstancedStaticGeometryRenderable::InstancedStaticGeometryRenderable(Mesh* mesh, Material* material)
    : StaticGeometryRenderable(mesh, material) {}

void* InstancedStaticGeometryRenderable::factory(const ZylEngine::Tools::ValueMap& values)
{
    Mesh* mesh = valueAs<Mesh>(values, "mesh", false);
    Material* material = valueAs<Material>(values, "material", true);
    return new InstancedStaticGeometryRenderable(mesh, material);
}

// Fills one buffer with a 64-byte matrix per instance and does not touch the mesh. As the copies
// share the mesh's own indices, the vertex limit of the baked kind does not apply. Both streams
// are ignored, so these instances add no positions or indices to them.
void InstancedStaticGeometryRenderable::bakeInstances(ZylEngine::IO::MemoryStream*, ZylEngine::IO::MemoryStream*)
{
    const int n = densityCount();
    // Set to 0 first and to n after the last matrix is written, so a failure on the way leaves
    // nothing to draw.
    mDrawCount = 0;
    try {
        if (n != 0) {
            mInstanceBuffer = BufferManager::Get().createVertexBuffer(64, n, 5);
            ScopedBufferLock<VertexBuffer> lock(mInstanceBuffer.get(), LockDiscard);
            if (!lock.data())
                throw ZylEngine::Exception("the instance buffer could not be locked");
            bounds.reset();
            auto* out = static_cast<uint8_t*>(lock.data());
            const AABB& levelBounds = firstLevel()->getBounds();
            int i = 0;
            for (auto it = mInstances.begin(); i < n; ++it, ++i) {
                const Matrix& m = it->getMatrix();
                // The matrix is copied as raw memory, so instance 3 starts at byte 192. The stride
                // must stay equal to the vertex size the buffer was made with.
                std::memcpy(out + size_t(i) * 64, &m, 64);
                // A fresh copy for each instance, because transform changes the box in place.
                AABB box(levelBounds);
                box.transform(m);
                bounds.extend(box);
            }
            mDrawCount = n;
        }
    } catch (const ZylEngine::Exception& e) {
        mDrawCount = 0;
        logLine(std::string("Could not bake static geometry: ") + e.getMessage(), ZylEngine::Services::Warning);
    }
    // Cleared after a failure as well, so a bake that fails is not repeated on every frame.
    mNeedsBaking = false;
    notifyBoundsChanged();
}

// Draws through the mesh's first level and not through SimpleRenderable, so it tests visibility
// and sets the material itself before the instanced draw.
void InstancedStaticGeometryRenderable::render(Renderer& renderer, Camera&, const Matrix&)
{
    if (mNeedsBaking)
        bakeInstances(nullptr, nullptr);
    if (!getVisible() || mDrawCount == 0)
        return;
    renderer.setMaterial(getMaterial());
    firstLevel()->renderInstanced(renderer, mDrawCount, mInstanceBuffer.get());
}

} // namespace ZylGraphics
