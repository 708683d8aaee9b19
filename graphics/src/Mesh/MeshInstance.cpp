/*
 * Draws one use of a mesh, with its own material, skeleton and morphed vertices. updateLOD picks
 * level 0 or 1 by distance, and render then clamps that level to what the mesh holds, prefers a
 * morphed copy of the vertices, loads the bone matrices and draws the submeshes one by one.
 * applyMorphs fills the morphed copies beforehand, starting from the level's cached vertices. The
 * mesh itself is not altered, so several instances can share it.
 */
#include "ZylGraphics/Mesh/MeshInstance.h"

#include <algorithm>
#include <cstring>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylGraphics {

using ZylEngine::Math::Vector3;

namespace {

/// Byte offset of the first component with the semantic when it is three floats, else -1.
int findFloat3Component(const VertexDeclaration& declaration, VertexComponentSemantic semantic)
{
    // The first component with the semantic decides: if it is not three floats the result is -1,
    // even when a later one would fit.
    for (const VertexComponent& component : declaration.getVertexComponentList()) {
        if (component.semantic == semantic)
            return component.type == ComponentFloat3 ? component.offset : -1;
    }
    return -1;
}

Vector3 readVector3(const uint8_t* at)
{
    // Copied bytewise because a vertex offset need not be aligned for a float.
    float v[3];
    std::memcpy(v, at, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

void writeVector3(uint8_t* at, const Vector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    std::memcpy(at, v, sizeof(v));
}

void logWarning(const std::string& message)
{
    // Without a core or a log service the message is dropped, so rendering does not depend on
    // logging.
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr;
    if (log)
        log->write(message, ZylEngine::Services::Warning, "ZylGraphics", "MeshInstance", "render");
}

} // namespace

MeshInstance::MeshInstance() : Renderable(std::string()) { addRenderFlag("geometry"); }

MeshInstance::~MeshInstance() = default;

void MeshInstance::setMesh(Mesh* mesh)
{
    mMesh = mesh;
    // The morphed copies belong to the former mesh's vertices.
    mMorphBuffers[0].release();
    mMorphBuffers[1].release();
    // The new mesh may have fewer levels, and getBounds throws for a level that does not exist.
    mLevel = 0;
    // The bounds come from the mesh, so the owning node has to work them out again.
    if (SceneNode* owner = getOwner())
        owner->flagBoundsDirty();
}

void MeshInstance::setMesh(const std::string& id)
{
    auto* manager =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    Mesh* mesh = nullptr;
    if (manager)
        mesh = dynamic_cast<Mesh*>(manager->getFileResource("Mesh", id, false, ZylEngine::Base::TaskPriorityAverage,
                                                            nullptr));
    // A missing manager or a failed lookup arrives here as null and clears the current mesh
    // instead of keeping it.
    setMesh(mesh);
}

Mesh* MeshInstance::getMesh() const { return mMesh.get(); }

void MeshInstance::setMaterial(Material* material) { mMaterial = material; }

Material* MeshInstance::getMaterial() const { return mMaterial.get(); }

void MeshInstance::setSkeleton(Skeleton* skeleton) { mSkeleton = skeleton; }

Skeleton* MeshInstance::getSkeleton() const { return mSkeleton.get(); }

VertexBuffer* MeshInstance::getMorphBuffer(int level) const
{
    return level >= 0 && level < 2 ? mMorphBuffers[level].get() : nullptr;
}

bool MeshInstance::getShadowsDynamic() const { return mSkeleton.isValid(); }

bool MeshInstance::isReady() const { return mMesh && mMesh->isLoaded() && mMesh->getLODCount() > 0; }

// Needs a mesh with at least one level, which callers check first. The stored level may exceed
// what the mesh holds: level 1 on a single-level mesh gives level 0.
MeshLOD* MeshInstance::getCurrentLOD() const
{
    const int count = mMesh->getLODCount();
    return mMesh->getLOD(mLevel < count ? mLevel : count - 1);
}

const ZylEngine::Math::AABB& MeshInstance::getBounds() const
{
    if (!mMesh)
        throw ZylEngine::Exception("Error: MeshInstance::getBounds called without a mesh set.");
    // Throws where getCurrentLOD would clamp, so callers need a mesh that has the stored level.
    if (mLevel >= mMesh->getLODCount())
        throw ZylEngine::Exception("Error: MeshInstance::getBounds called with invalid LOD level.");
    return mMesh->getLOD(mLevel)->getBounds();
}

float MeshInstance::getBoundingRadius() const
{
    if (!isReady())
        return 0.0f;
    return getCurrentLOD()->getSphere().radius + mBoundingRadiusBias;
}

bool MeshInstance::rayIntersect(const ZylEngine::Math::Ray& ray, Vector3& hit, Vector3& normal, float& distance)
{
    if (!mMesh || mMesh->getLODCount() == 0)
        return false;
    // The owner's matrix takes no part in this test, so the caller has to bring the ray into the
    // mesh's space.
    return getCurrentLOD()->rayIntersect(ZylEngine::Math::Matrix(true), ray, hit, normal, distance);
}

void MeshInstance::updateLOD(const Frustum& frustum, Camera& camera, int levelDistance)
{
    if (!mMesh)
        return;
    if (mMesh->getLODCount() < 2) {
        mLevel = 0;
        return;
    }
    const ZylEngine::Tools::ValueMap& settings = camera.getSceneSettings();
    // With high resolution meshes turned off, level 1 is used at any distance. A missing setting
    // counts as on.
    if (!ZylEngine::Tools::getValueFromMap(settings, "enablehighresmeshes", ZylEngine::Tools::Variant(true))
             .getAsBool()) {
        mLevel = 1;
        return;
    }
    const float bias =
        ZylEngine::Tools::getValueFromMap(settings, "objectlodbias", ZylEngine::Tools::Variant(0.5f)).getAsFloat();
    // Maps the bias to a share of levelDistance: 0 gives 0.05, the default 0.5 gives 0.25 and 1
    // gives 0.45. With a levelDistance of 200 and the default bias, the switch happens at 50
    // units.
    const float factor = float(double(bias) * 0.4 + 0.05);
    const float switchDistance = float(levelDistance) * factor;
    const SceneNode* owner = getOwner();
    // An instance without an owner is measured from the origin.
    const Vector3 position = owner ? owner->getMatrix().getPosition() : Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 offset = position - frustum.getViewPos();
    const float distanceSquared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    // Compares squares to avoid a square root. For a switch distance of 50 the limit is 2500, and
    // a mesh exactly on it already gets level 1.
    mLevel = switchDistance * switchDistance <= distanceSquared ? 1 : 0;
}

// Requires a skeleton to be set, since the pointer is used without a test.
void MeshInstance::updateSkin() { mSkeleton->buildMatrixPalette(); }

void MeshInstance::render(Renderer& renderer, Camera&)
{
    if (!getVisible() || !isReady())
        return;
    // isReady has ensured at least one level, so the upper limit here is never below 0.
    const int level = std::min(mLevel, mMesh->getLODCount() - 1);
    MeshLOD* lod = mMesh->getLOD(level);

    // The level test has to come first, as there are only two morph slots. Higher levels, and
    // levels without a morphed copy, use the mesh's own vertices.
    VertexBuffer* vertices = level < 2 && mMorphBuffers[level] ? mMorphBuffers[level].get() : lod->getVertexBuffer();
    // A plain draw: an instanced draw before this one may have left a count behind.
    renderer.setInstanceCount(0);
    renderer.setVertexDeclaration(lod->getVertexDeclaration());
    renderer.setInstanceBuffer(nullptr);
    renderer.setVertexBuffer(vertices);
    renderer.setIndexBuffer(lod->getIndexBuffer());

    if (mSkeleton) {
        // Built again on each draw, so bone changes show up without a prior call to updateSkin.
        mSkeleton->buildMatrixPalette();
        int bones = int(mSkeleton->getBoneCount());
        if (bones > Renderer::MaxPaletteMatrices) {
            // Warns once per instance, because this code runs on every draw and would otherwise
            // flood the log.
            if (!mPaletteWarned) {
                logWarning("Skeleton has " + std::to_string(bones) + " bones; only the first " +
                           std::to_string(Renderer::MaxPaletteMatrices) + " are used for skinning.");
                mPaletteWarned = true;
            }
            bones = Renderer::MaxPaletteMatrices;
        }
        renderer.setMatrixPalette(0, bones, mSkeleton->getMatrixPalette());
    } else {
        // Without this, a mesh with no skeleton could be drawn with matrices left by another one.
        renderer.resetMatrixPalette();
    }

    const unsigned submeshes = lod->getSubmeshCount();
    for (unsigned i = 0; i < submeshes; ++i) {
        // Starts again from the instance's material on each pass, as the variable is replaced by a
        // sub-material below. With two sub-materials and three submeshes, the third submesh is
        // drawn with the parent material.
        Material* material = mMaterial.get();
        if (material && i < material->getSubMaterialCount())
            material = material->getSubMaterial(i);
        renderer.setMaterial(material);
        renderer.render(lod->getSubmesh(int(i)));
    }
    // Leaves an empty palette behind, so that these matrices do not carry over into a later draw.
    renderer.setMatrixPalette(0, 0, nullptr);
}

void MeshInstance::applyMorphs(const std::map<std::string, float>& weights)
{
    if (!mMesh)
        return;
    // Matches the two morph slots; levels beyond the second are not morphed.
    const int levels = std::min(mMesh->getLODCount(), 2);
    for (int i = 0; i < levels; ++i) {
        if (MeshLOD* lod = mMesh->getLOD(i))
            morphLevel(i, *lod, weights);
    }
}

// Starts from the level's cached vertices on every call, so weights are absolute and do not add up
// over calls. A morph left out of the map returns to its rest shape.
void MeshInstance::morphLevel(int index, MeshLOD& lod, const std::map<std::string, float>& weights)
{
    VertexBuffer* source = lod.getVertexBuffer();
    if (!source || source->getVertexCount() == 0)
        return;
    const unsigned vertexCount = source->getVertexCount();
    const unsigned vertexSize = source->getVertexSize();
    const size_t bufferBytes = size_t(vertexCount) * vertexSize;

    ZylEngine::Tools::RefPointer<VertexBuffer> buffer =
        BufferManager::Get().createVertexBuffer(int(vertexSize), int(vertexCount), BufferUsageWriteOnly);
    // Replaces the slot's former buffer, and does so even if no morph applies, in which case
    // render draws a plain copy.
    mMorphBuffers[index] = buffer;

    auto* data = static_cast<uint8_t*>(buffer->lock(LockDiscard));
    const ZylEngine::Tools::Buffer& cache = lod.getVertexCache();
    // The cache may be shorter than the buffer. For 100 vertices of 32 bytes and a cache of 3000
    // bytes, 3000 are copied and the last 200 are zeroed below, so no undefined data is drawn.
    const size_t cached = std::min<size_t>(cache.getSize(), bufferBytes);
    if (cached > 0)
        std::memcpy(data, cache.get(), cached);
    if (cached < bufferBytes)
        std::memset(data + cached, 0, bufferBytes - cached);

    // Morphs need three-float positions and normals inside the buffer's vertices; a level
    // without them keeps its plain vertices.
    const VertexDeclaration* declaration = lod.getVertexDeclaration();
    // The stride comes from the declaration while the buffer has its own vertex size, so the test
    // below also checks that all strides fit in the buffer.
    const int stride = declaration ? declaration->getVertexSize() : 0;
    const int positionOffset = declaration ? findFloat3Component(*declaration, SemanticPosition) : -1;
    const int normalOffset = declaration ? findFloat3Component(*declaration, SemanticNormal) : -1;
    const int vectorBytes = int(3 * sizeof(float));
    const bool morphable = stride > 0 && positionOffset >= 0 && normalOffset >= 0 &&
                           positionOffset + vectorBytes <= stride && normalOffset + vectorBytes <= stride &&
                           size_t(stride) * vertexCount <= bufferBytes;

    if (morphable) {
        const auto& morphs = lod.getMorphMap();
        // Morphs run in name order, each working on the result of the one before. Position offsets
        // simply add up, but normals are blended and normalised at each step, so their result
        // depends on that order.
        for (const auto& [name, weight] : weights) {
            auto found = morphs.find(name);
            if (found == morphs.end() || !found->second)
                continue;
            for (const MeshLODMorphVertex& record : found->second->vertices) {
                // Records from a file may name vertices the level does not have.
                if (record.index < 0 || unsigned(record.index) >= vertexCount)
                    continue;
                uint8_t* vertex = data + size_t(record.index) * size_t(stride);
                Vector3 position = readVector3(vertex + positionOffset);
                Vector3 normal = readVector3(vertex + normalOffset);
                // The sign selects one of two targets, and the weight's size sets the strength. A
                // weight of 0 takes the other branch, where the position stays put and the normal
                // is only normalised.
                if (weight > 0.0f) {
                    // Positions are stored as offsets but normals as targets: at weight 0.25 an
                    // offset of 4 moves the vertex by 1, while the normal goes a quarter of the
                    // way to the stored one.
                    position += record.positionPlus * weight;
                    normal = (normal + (record.normalPlus - normal) * weight).normalize();
                } else {
                    const float w = -weight;
                    position += record.positionMinus * w;
                    normal = (normal + (record.normalMinus - normal) * w).normalize();
                }
                writeVector3(vertex + positionOffset, position);
                writeVector3(vertex + normalOffset, normal);
            }
        }
    }
    // Outside the morphable test, because the buffer was locked in either case.
    buffer->unlock();
}

} // namespace ZylGraphics
