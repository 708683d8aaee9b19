/*
 * Merges the meshes of several named layers into one output mesh with one multi-part material.
 * Layers hold their mesh, material, placement and morph weights, and setters only mark them dirty;
 * nothing is merged until build() runs. For each level of detail, build() groups the enabled
 * layers by material, sizes the buffers, and lets appendLayer() copy, morph and place each layer's
 * vertices. Meshes have to be loaded first through repeated loadResources() calls, because build()
 * leaves out layers without one. The layer order decides the vertex layout, the skeleton and the
 * order of the parts.
 */
#include "ZylGraphics/Compositing/MeshCompositor.h"

#include <algorithm>
#include <cstring>

#include "CompositingHelpers.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Mesh/Bone.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Shading/Material.h"

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Transform;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylEngine::Tools::getValueFromMap;

namespace ZylGraphics {

namespace {

// Without a core, or without a log service of the expected type, the message is dropped, so
// building works in a program that has no log.
void logWarning(const std::string& message)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    auto* log = core ? dynamic_cast<ZylEngine::Services::LogService*>(core->findService("LogService")) : nullptr;
    if (log)
        log->write(message, ZylEngine::Services::Warning, "ZylGraphics", "MeshCompositor", "build");
}

/// Warnings of one build, each logged once however many levels meet it.
class BuildWarnings {
public:
    // Messages are compared by their full text, so two layers with the same mesh and the same
    // problem share one entry.
    void add(const std::string& message)
    {
        if (std::find(mLogged.begin(), mLogged.end(), message) != mLogged.end())
            return;
        mLogged.push_back(message);
        logWarning(message);
    }

private:
    std::vector<std::string> mLogged;
};

// The bytes are copied rather than read through a float pointer, because a component may lie at an
// address that is not aligned for floats. The caller makes sure that 12 bytes are there.
Vector3 readVector3(const uint8_t* at)
{
    float v[3];
    std::memcpy(v, at, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

void writeVector3(uint8_t* at, const Vector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    std::memcpy(at, v, sizeof(v));
}

// The components must also come in the same order; the same set listed differently counts as
// another layout. Vertices are copied as raw bytes, so an accepted layout has to agree in each
// offset and type.
bool sameLayout(const VertexDeclaration& a, const VertexDeclaration& b)
{
    const auto& x = a.getVertexComponentList();
    const auto& y = b.getVertexComponentList();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].semantic != y[i].semantic || x[i].type != y[i].type || x[i].stream != y[i].stream ||
            x[i].offset != y[i].offset || x[i].index != y[i].index)
            return false;
    }
    return true;
}

/// The offset of the first component of the semantic when it is three floats, else -1.
int float3Offset(const VertexDeclaration& declaration, VertexComponentSemantic semantic)
{
    for (const VertexComponent& component : declaration.getVertexComponentList()) {
        // The first component of the semantic decides: if it has another type, a later one with
        // three floats is not looked for.
        if (component.semantic == semantic)
            return component.type == ComponentFloat3 ? component.offset : -1;
    }
    return -1;
}

// One layer's share of a level. The counts are taken once, when the buffers are sized, and used
// again to move the write positions on, so both steps agree. The pointers are borrowed and serve
// only during the build.
struct PlannedLayer {
    MeshCompositorLayer* layer;
    MeshLOD* source;
    unsigned vertexCount;
    unsigned indexCount;
};

// The layers that share a material and so become one submesh. The material may be null, in which
// case its sub-material stays as it was newly added.
struct PlannedMaterial {
    Material* material;
    std::vector<PlannedLayer> layers;
};

} // namespace

// Layer

MeshCompositorLayer::MeshCompositorLayer() = default;

MeshCompositorLayer::MeshCompositorLayer(const std::string& meshResourceID, Material* material,
                                         const std::string& attachToBone, const Transform& transform,
                                         const MorphWeights& morphs)
    : mMeshResourceID(meshResourceID), mMaterial(material), mAttachToBone(attachToBone), mTransform(transform),
      mMorphs(morphs)
{
}

// A null mesh gives an empty resource ID, with which prepare() has nothing to request. The mesh is
// set in the body because a delegating constructor can't initialise members itself.
MeshCompositorLayer::MeshCompositorLayer(Mesh* mesh, Material* material, const std::string& attachToBone,
                                         const Transform& transform, const MorphWeights& morphs)
    : MeshCompositorLayer(mesh ? mesh->getResourceID() : std::string(), material, attachToBone, transform, morphs)
{
    mMesh = mesh;
}

// The base is constructed anew, so the copy does not take over the reference count of the other
// layer.
MeshCompositorLayer::MeshCompositorLayer(const MeshCompositorLayer& other) : RefCounted() { *this = other; }

// The mesh and the material are shared with the other layer, not duplicated. The dirty state is
// copied too, so a copy of a clean layer is clean; a new member has to be added here by hand.
MeshCompositorLayer& MeshCompositorLayer::operator=(const MeshCompositorLayer& other)
{
    mMeshResourceID = other.mMeshResourceID;
    mMesh = other.mMesh;
    mMaterial = other.mMaterial;
    mAttachToBone = other.mAttachToBone;
    mTransform = other.mTransform;
    mMorphs = other.mMorphs;
    mSkeletonID = other.mSkeletonID;
    mEnabled = other.mEnabled;
    mDirty = other.mDirty;
    mBuiltEnabled = other.mBuiltEnabled;
    return *this;
}

MeshCompositorLayer::~MeshCompositorLayer() = default;

void MeshCompositorLayer::readFromValueMap(const ValueMap& values)
{
    // Going through the setter drops a mesh loaded for the earlier ID.
    setMeshResourceID(getValueFromMap(values, "mesh", Variant(std::string())).getAsString());
    mEnabled = getValueFromMap(values, "enabled", Variant(true)).getAsBool();
    Transform transform;
    transform.setPosition(getValueFromMap(values, "transform.position", Variant(Vector3())).getVector3());
    transform.setOrientation(getValueFromMap(values, "transform.rotation", Variant(Quaternion())).getQuaternion());
    // The default scale has to be one, since a zero scale would collapse the mesh to a point.
    transform.setScale(getValueFromMap(values, "transform.scale", Variant(Vector3(1.0f, 1.0f, 1.0f))).getVector3());
    mTransform = transform;
    mAttachToBone = getValueFromMap(values, "attach-to-bone", Variant(std::string())).getAsString();
    mSkeletonID = getValueFromMap(values, "skeleton", Variant(std::string())).getAsString();
    // The value is held in a local so that the map walked below stays alive for the whole loop.
    const Variant morphs = getValueFromMap(values, "morphs", Variant(ValueMap()));
    mMorphs.clear();
    for (const auto& [name, weight] : morphs.getMap()) {
        if (name != "~links")
            mMorphs[name] = weight.getAsFloat();
    }
    // Unlike the other values, a missing material leaves the present one in place instead of
    // falling back to a default.
    auto material = values.find("material");
    if (material != values.end()) {
        RefPointer<Material> read(new Material());
        read->readFromValueMap(material->second.getMap());
        mMaterial = read;
    }
    mDirty = true;
}

void MeshCompositorLayer::writeToValueMap(ValueMap& out) const
{
    out["mesh"] = Variant(mMeshResourceID);
    out["attach-to-bone"] = Variant(mAttachToBone);
    ValueMap transform;
    transform["position"] = Variant(mTransform.getPosition());
    transform["rotation"] = Variant(mTransform.getOrientation());
    transform["scale"] = Variant(mTransform.getScale());
    out["transform"] = Variant(std::move(transform));
    ValueMap morphs;
    for (const auto& [name, weight] : mMorphs)
        morphs[name] = Variant(weight);
    out["morphs"] = Variant(std::move(morphs));
    // An absent entry reads back as an empty ID, so leaving it out loses nothing.
    if (!mSkeletonID.empty())
        out["skeleton"] = Variant(mSkeletonID);
}

// The loaded mesh is let go even when the ID is the same, so prepare() requests it again.
void MeshCompositorLayer::setMeshResourceID(const std::string& id)
{
    mMeshResourceID = id;
    mMesh = nullptr;
    mDirty = true;
}

void MeshCompositorLayer::setMaterial(Material* material) { mMaterial = material; mDirty = true; }
void MeshCompositorLayer::setAttachToBone(const std::string& bone) { mAttachToBone = bone; mDirty = true; }
void MeshCompositorLayer::setTransform(const Transform& transform) { mTransform = transform; mDirty = true; }
void MeshCompositorLayer::setMorphs(const MorphWeights& morphs) { mMorphs = morphs; mDirty = true; }
// A weight of zero stays in the map, and a layer with any morph entry no longer takes the plain
// copy in appendLayer().
void MeshCompositorLayer::setMorph(const std::string& name, float weight) { mMorphs[name] = weight; mDirty = true; }
void MeshCompositorLayer::setSkeletonID(const std::string& id) { mSkeletonID = id; mDirty = true; }
void MeshCompositorLayer::setEnabled(bool enabled) { mEnabled = enabled; mDirty = true; }

// Besides the flag, this notes the enabled state that the build saw, against which a later switch
// can be noticed.
void MeshCompositorLayer::clearDirty()
{
    mDirty = false;
    mBuiltEnabled = mEnabled;
}

// Returns true only when it makes a request, which ends the walk of loadResources(). With three
// layers waiting, three calls are needed to request them all. If the request yields no mesh, the
// pointer stays null and a later call asks again.
bool MeshCompositorLayer::prepare()
{
    if (mMesh || mMeshResourceID.empty())
        return false;
    mMesh = dynamic_cast<Mesh*>(Compositing::resourceManager().getFileResource(
        "Mesh", mMeshResourceID, true, ZylEngine::Base::TaskPriorityAverage, nullptr));
    return true;
}

// A layer without a material does not count as loaded, so getResourcesReady() stays false while
// such a layer is enabled.
bool MeshCompositorLayer::isLoaded() const
{
    return mMaterial && mMaterial->isLoaded() && mMesh && mMesh->isLoaded();
}

// Compositor

MeshCompositor::MeshCompositor()
{
    // The cast also gives null when the manager returns a resource of another type, so the check
    // below covers both failures.
    mOutputMesh = dynamic_cast<Mesh*>(Compositing::resourceManager().createResource("Mesh", ""));
    if (!mOutputMesh)
        throw ZylEngine::Exception("Unable to create the output mesh of a mesh compositor");
    mOutputMaterial = new Material();
}

MeshCompositor::~MeshCompositor() = default;

// Returns the name the layer is stored under, which a caller passing an empty name needs to find
// it again. An existing layer of that name is replaced.
std::string MeshCompositor::addLayer(MeshCompositorLayer* layer, const std::string& name)
{
    const std::string stored = Compositing::layerName(name);
    mLayers[stored] = layer;
    // A name removed earlier is still known to the order, so it is restored and moved to the back,
    // as if new. A name that is in the order keeps its place: replacing the first of three layers
    // leaves it first.
    if (mLayerOrder.isRemoved(stored)) {
        mLayerOrder.restore(stored);
        mLayerOrder.moveToBack(stored);
    } else if (!mLayerOrder.contains(stored)) {
        mLayerOrder.addBack(stored);
    }
    mDirty = true;
    return stored;
}

// The compositor is marked dirty even when the name was not stored; the output changes at the next
// build.
void MeshCompositor::removeLayer(const std::string& name)
{
    mLayers.erase(name);
    mLayerOrder.remove(name);
    mDirty = true;
}

// An unknown name throws std::out_of_range, whereas a name stored with a null layer returns null.
MeshCompositorLayer* MeshCompositor::getLayer(const std::string& name) { return Compositing::findLayer(mLayers, name); }

// The names are not checked against the layers here; build() warns about those without a layer and
// skips them.
void MeshCompositor::setLayerOrder(const std::vector<std::string>& order)
{
    mLayerOrder = order;
    mDirty = true;
}

void MeshCompositor::addSkeleton(const std::string& name, Skeleton* skeleton) { mSkeletons[name] = skeleton; }

Skeleton* MeshCompositor::getSkeleton(const std::string& name)
{
    auto it = mSkeletons.find(name);
    if (it == mSkeletons.end())
        Compositing::throwMissingKey();
    return it->second.get();
}

bool MeshCompositor::getDirty() const
{
    if (mDirty)
        return true;
    for (const auto& entry : mLayers) {
        // Edits to a layer that is off do not ask for a rebuild, as they can't be seen. Switching
        // it on or off does.
        const MeshCompositorLayer* layer = entry.second.get();
        // Mended: switching a layer off left the compositor clean, so the part stayed shown.
        if (layer && ((layer->getEnabled() && layer->isDirty()) || layer->isEnabledChanged()))
            return true;
    }
    return false;
}

void MeshCompositor::loadResources() { Compositing::loadLayerResources(mLayers); }

bool MeshCompositor::getResourcesReady() const { return Compositing::layerResourcesReady(mLayers); }

void MeshCompositor::setEnabled(bool enabled)
{
    mEnabled = enabled;
    mDirty = true;
}

// This sets the flags of the layers, not that of the compositor, so getDirty() turns true only if
// one of them is enabled.
void MeshCompositor::flagAllLayersDirty() { Compositing::flagLayersDirty(mLayers); }

namespace {

/// Appends one layer's vertices at `out` (room for n vertices of the output layout) and its
/// indices at `indices`, offset by the base index.
void appendLayer(const MeshCompositorLayer& layer, MeshLOD& source, Skeleton* skeleton,
                 const VertexDeclaration& layout, uint8_t* out, unsigned base, uint8_t* indices, bool wideIndices,
                 AABB& bounds, BuildWarnings& warnings)
{
    // The caller has checked that both buffers exist and that the layout and vertex size match the
    // output, so whole vertices can be copied.
    VertexBuffer* vertices = source.getVertexBuffer();
    const unsigned n = vertices->getVertexCount();
    const unsigned size = vertices->getVertexSize();
    const Transform& transform = layer.getTransform();
    // An untouched layer needs no work per vertex: its bytes are copied as they are and the box of
    // the source is used. Any placement, bone or morph entry leads to the longer path.
    const bool plain = transform.getPosition() == Vector3() && transform.getOrientation() == Quaternion() &&
                       transform.getScale() == Vector3(1.0f, 1.0f, 1.0f) && layer.getAttachToBone().empty() &&
                       layer.getMorphs().empty();

    // All bytes are copied first and then changed in place in the output, so the source mesh stays
    // as it is and components not handled below keep their values.
    const auto* from = static_cast<const uint8_t*>(vertices->lock(LockReadOnly));
    std::memcpy(out, from, size_t(n) * size);
    vertices->unlock();

    if (plain) {
        bounds.extend(source.getBounds());
    } else {
        // Morphs come before the transform because their offsets are given in the mesh's own
        // space.
        if (!layer.getMorphs().empty()) {
            const int positionAt = float3Offset(layout, SemanticPosition);
            int normalAt = float3Offset(layout, SemanticNormal);
            // A normal that would reach past the vertex is ignored, while a position that does so
            // stops the morphs altogether. The 12 is the size of three floats.
            if (normalAt >= 0 && unsigned(normalAt) + 12 > size)
                normalAt = -1;
            if (positionAt < 0 || unsigned(positionAt) + 12 > size) {
                warnings.add("Morphs of a mesh without a three-float position skipped: " + layer.getMeshResourceID());
            } else {
                for (const auto& [name, weight] : layer.getMorphs()) {
                    // A morph that this level of the mesh doesn't have is passed over, so a weight
                    // may apply to some levels only.
                    auto morph = source.getMorphMap().find(name);
                    if (morph == source.getMorphMap().end() || !morph->second)
                        continue;
                    // The sign picks the set of offsets and the size scales it: a weight of -0.5
                    // adds half of positionMinus, without negating it.
                    const float w = weight > 0.0f ? weight : -weight;
                    unsigned skipped = 0;
                    for (const MeshLODMorphVertex& record : morph->second->vertices) {
                        // Mended: a record index from the file was used unchecked and could write
                        // outside the layer's vertices.
                        if (record.index < 0 || unsigned(record.index) >= n) {
                            ++skipped;
                            continue;
                        }
                        uint8_t* vertex = out + size_t(record.index) * size;
                        const Vector3& offset = weight > 0.0f ? record.positionPlus : record.positionMinus;
                        // Morphs add up, since each reads what the one before wrote: x = 1 with an
                        // offset of 2 at weight 0.25 becomes 1.5, and the next morph starts from
                        // there.
                        writeVector3(vertex + positionAt, readVector3(vertex + positionAt) + offset * w);
                        if (normalAt >= 0) {
                            const Vector3 normal = readVector3(vertex + normalAt);
                            const Vector3& target = weight > 0.0f ? record.normalPlus : record.normalMinus;
                            // The normal is blended towards a target rather than shifted by an
                            // offset. Halfway from (0, 0, 1) to (1, 0, 0) is (0.5, 0, 0.5), which
                            // is too short until it is normalised to about (0.71, 0, 0.71).
                            Vector3 moved = normal + (target - normal) * w;
                            moved.normalize();
                            writeVector3(vertex + normalAt, moved);
                        }
                    }
                    if (skipped)
                        warnings.add("Morph " + name + " of " + layer.getMeshResourceID() + ": " +
                                   std::to_string(skipped) + " records outside the vertices skipped");
                }
            }
        }

        Matrix matrix = transform.getMatrix();
        bool attached = false;
        int16_t boneIndex = 0;
        if (!layer.getAttachToBone().empty()) {
            // The bone is looked up in the composed skeleton of this level, so its ID fits the
            // skeleton that the output mesh carries.
            Bone* bone = skeleton ? skeleton->findBone(layer.getAttachToBone()) : nullptr;
            if (bone) {
                matrix = matrix * bone->getPoseMatrix();
                attached = true;
                boneIndex = int16_t(bone->getID());
            } else {
                warnings.add("Bone " + layer.getAttachToBone() + " not in the composed skeleton; " +
                           layer.getMeshResourceID() + " is placed without it");
            }
        }

        // Only components that lie inside the vertex are rewritten.
        std::vector<VertexComponent> components;
        for (const VertexComponent& component : source.getVertexDeclaration()->getVertexComponentList()) {
            // With a vertex size of 32, a 12-byte component at offset 24 would end at 36 and is
            // left out.
            if (component.offset >= 0 &&
                unsigned(component.offset) + unsigned(VertexDeclaration::getComponentSize(component.type)) <= size)
                components.push_back(component);
        }
        for (unsigned v = 0; v < n; ++v) {
            uint8_t* vertex = out + size_t(v) * size;
            for (const VertexComponent& component : components) {
                uint8_t* at = vertex + component.offset;
                if (component.semantic == SemanticPosition && component.type == ComponentFloat3) {
                    const Vector3 p = matrix.transform(readVector3(at));
                    writeVector3(at, p);
                    // The box grows by the moved positions, because the source's own box no longer
                    // fits once a layer is placed or morphed.
                    bounds.extend(p);
                } else if (component.semantic == SemanticNormal && component.type == ComponentFloat3) {
                    // A normal is a direction, so it is rotated only and must not be shifted by
                    // the position.
                    writeVector3(at, matrix.rotateVector(readVector3(at)));
                } else if (attached && component.semantic == SemanticBlendWeights &&
                           component.type == ComponentFloat4) {
                    // All the weight goes to the first slot, which below names the attachment
                    // bone, so the whole piece follows that bone rigidly. Layers that are not
                    // attached keep the weights and bone numbers of their source.
                    const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
                    std::memcpy(at, weights, sizeof(weights));
                } else if (attached && component.semantic == SemanticBlendIndices &&
                           component.type == ComponentShort4) {
                    const int16_t bones[4] = {boneIndex, 0, 0, 0};
                    std::memcpy(at, bones, sizeof(bones));
                }
            }
        }
    }

    IndexBuffer* sourceIndices = source.getIndexBuffer();
    const unsigned count = sourceIndices->getIndexCount();
    const void* data = sourceIndices->lock(LockReadOnly);
    const bool wideSource = sourceIndices->getIndexType() == Index32;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t index;
        if (wideSource) {
            std::memcpy(&index, static_cast<const uint8_t*>(data) + size_t(i) * 4, 4);
        } else {
            uint16_t shortIndex;
            std::memcpy(&shortIndex, static_cast<const uint8_t*>(data) + size_t(i) * 2, 2);
            index = shortIndex;
        }
        // Source indices count from the layer's own first vertex. If 100 vertices were written
        // before this layer, its index 3 becomes 103.
        index += base;
        if (wideIndices) {
            std::memcpy(indices + size_t(i) * 4, &index, 4);
        } else {
            // Nothing is cut off here, because build() chooses wide indices as soon as the level
            // has too many vertices for short ones.
            const auto shortIndex = uint16_t(index);
            std::memcpy(indices + size_t(i) * 2, &shortIndex, 2);
        }
    }
    sourceIndices->unlock();
}

} // namespace

// Rebuilds the output from scratch in three steps: gather the layers in order, clear the old
// result, then plan and fill each level. Planning comes before filling because the buffers are
// made with their final sizes.
void MeshCompositor::build()
{
    // Mended: a name in the order without a layer threw halfway through the build and left a
    // half-built mesh; such names are skipped, before anything is cleared.
    std::vector<MeshCompositorLayer*> ordered;
    std::vector<std::string> names;
    mLayerOrder.getEntries(names);
    for (const std::string& name : names) {
        auto it = mLayers.find(name);
        if (it == mLayers.end() || !it->second) {
            logWarning("Layer " + name + " of the layer order does not exist");
            continue;
        }
        ordered.push_back(it->second.get());
    }

    // The device buffers of the last build are refilled when a level keeps its sizes.
    std::vector<RefPointer<VertexBuffer>> oldVertices;
    std::vector<RefPointer<IndexBuffer>> oldIndices;
    // These references keep the buffers alive when the mesh is cleared below.
    for (const auto& lod : mOutputMesh->getLODList()) {
        oldVertices.emplace_back(lod->getVertexBuffer());
        oldIndices.emplace_back(lod->getIndexBuffer());
    }
    mOutputMaterial->clear();
    mOutputMesh->clear();
    mDirty = false;
    // Without layers, the cleared mesh and material are the finished result.
    if (mLayers.empty())
        return;

    AABB bounds;
    bounds.reset();
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("No renderer to build a mesh compositor");
    RefPointer<VertexDeclaration> declaration(renderer->createVertexDeclaration());
    if (!declaration)
        throw ZylEngine::Exception("The renderer made no vertex declaration");

    // The layer with the most levels sets the number, so a simpler mesh can't cut the others
    // short. The start value of 1 gives the output a level even if no layer has a mesh.
    int levels = 1;
    bool layoutTaken = false;
    for (MeshCompositorLayer* layer : ordered) {
        layer->clearDirty();
        if (!layer->getEnabled() || !layer->getMesh())
            continue;
        Mesh* mesh = layer->getMesh();
        levels = std::max(levels, mesh->getLODCount());
        // The first enabled layer in the order that has a declaration at level 0 sets the layout
        // for the whole output, all levels included. Reordering layers can therefore change which
        // of them fit.
        if (!layoutTaken && mesh->getLODCount() > 0 && mesh->getLOD(0)->getVertexDeclaration()) {
            for (const VertexComponent& c : mesh->getLOD(0)->getVertexDeclaration()->getVertexComponentList())
                declaration->addComponent(c.stream, c.semantic, c.type, c.offset, c.index);
            layoutTaken = true;
        }
    }
    // Also the removed entries' layers are not in the order; their flags clear as well.
    for (const auto& entry : mLayers) {
        if (entry.second)
            entry.second->clearDirty();
    }

    BuildWarnings warnings;
    for (int level = 0; level < levels; ++level) {
        RefPointer<MeshLOD> lod(new MeshLOD());
        // The level joins the mesh before it is filled, so one left without parts still counts as
        // a level.
        mOutputMesh->addLOD(lod.get());
        lod->setVertexDeclaration(declaration.get());

        auto sourceOf = [level](MeshCompositorLayer* layer) -> MeshLOD* {
            Mesh* mesh = layer->getMesh();
            // A mesh with fewer levels repeats its last one: beside a mesh of three levels, a mesh
            // of one gives its level 0 each time.
            return mesh && mesh->getLODCount() > 0 ? mesh->getLOD(std::min(level, mesh->getLODCount() - 1)) : nullptr;
        };

        Skeleton* skeleton = nullptr;
        for (MeshCompositorLayer* layer : ordered) {
            MeshLOD* source = layer->getEnabled() ? sourceOf(layer) : nullptr;
            if (source && source->getSkeleton()) {
                // The first layer in the order with a skeleton supplies it, together with its
                // animations; skeletons of later layers are not merged in. It is cloned so that
                // the output doesn't share the source's bones.
                RefPointer<Skeleton> composed(new Skeleton());
                source->getSkeleton()->clone(*composed);
                lod->setSkeleton(composed.get());
                lod->resetCacheString();
                lod->getAnimationMap() = source->getAnimationMap();
                // The plain pointer outlives the local reference because the level now holds the
                // skeleton.
                skeleton = composed.get();
                break;
            }
        }

        std::vector<PlannedMaterial> plan;
        for (MeshCompositorLayer* layer : ordered) {
            if (!layer->getEnabled())
                continue;
            Material* material = layer->getMaterial();
            // Materials are matched by pointer, so two equal but separate ones stay apart. Layers
            // with materials X, Y, X give two groups, the first with layers one and three.
            auto found = std::find_if(plan.begin(), plan.end(),
                                      [material](const PlannedMaterial& p) { return p.material == material; });
            if (found == plan.end())
                plan.push_back({material, {}});
        }
        unsigned totalVertices = 0;
        unsigned totalIndices = 0;
        for (PlannedMaterial& entry : plan) {
            for (MeshCompositorLayer* layer : ordered) {
                if (!layer->getEnabled() || layer->getMaterial() != entry.material)
                    continue;
                MeshLOD* source = sourceOf(layer);
                if (!source || !source->getVertexBuffer() || !source->getIndexBuffer() ||
                    !source->getVertexDeclaration())
                    continue;
                // Mended: a layer of another vertex layout was copied with its own vertex size
                // into room sized for the output layout.
                if (!sameLayout(*source->getVertexDeclaration(), *declaration) ||
                    source->getVertexBuffer()->getVertexSize() != unsigned(declaration->getVertexSize())) {
                    warnings.add("Layer mesh " + layer->getMeshResourceID() +
                                 " has another vertex layout than the composed mesh; skipped");
                    continue;
                }
                const unsigned n = source->getVertexBuffer()->getVertexCount();
                const unsigned count = source->getIndexBuffer()->getIndexCount();
                // Only layers put in the plan count towards the buffer sizes, so one that is
                // skipped leaves no gap.
                entry.layers.push_back({layer, source, n, count});
                totalVertices += n;
                totalIndices += count;
            }
        }
        // No layer is enabled, so the level is left without buffers or submeshes.
        if (plan.empty())
            continue;

        // Mended: past 65,536 vertices 16-bit indices wrapped and joined the wrong vertices.
        const bool wide = totalVertices > MaxShortIndexVertices;
        const int vertexSize = declaration->getVertexSize();
        RefPointer<VertexBuffer> vertexBuffer;
        // A buffer is reused only when vertex size and count match exactly. A change of transform
        // or weights keeps both and so needs no new buffer.
        if (size_t(level) < oldVertices.size() && oldVertices[size_t(level)] &&
            oldVertices[size_t(level)]->getVertexSize() == unsigned(vertexSize) &&
            oldVertices[size_t(level)]->getVertexCount() == totalVertices)
            vertexBuffer = oldVertices[size_t(level)];
        else
            vertexBuffer = BufferManager::Get().createVertexBuffer(vertexSize, int(totalVertices), 1);
        RefPointer<IndexBuffer> indexBuffer;
        const IndexType indexType = wide ? Index32 : Index16;
        // The type is compared as well as the count, since the same number of indices takes twice
        // the room once they are wide.
        if (size_t(level) < oldIndices.size() && oldIndices[size_t(level)] &&
            oldIndices[size_t(level)]->getIndexType() == indexType &&
            oldIndices[size_t(level)]->getIndexCount() == totalIndices)
            indexBuffer = oldIndices[size_t(level)];
        else
            indexBuffer = BufferManager::Get().createIndexBuffer(int(totalIndices), indexType, 1);
        // The old contents may be discarded because every vertex and index is written again:
        // appendLayer() copies whole layers, and the sizes are the sums of those layers.
        auto* vertexOut = static_cast<uint8_t*>(vertexBuffer->lock(LockDiscard));
        auto* indexOut = static_cast<uint8_t*>(indexBuffer->lock(LockDiscard));
        const unsigned indexSize = wide ? 4u : 2u;
        unsigned vertexTotal = 0;
        unsigned indexTotal = 0;
        try {
            for (const PlannedMaterial& entry : plan) {
                // The start of the group is noted before its layers move the totals on. Groups of
                // 150 and 30 vertices get the starts 0 and 150. Indices count from the start of
                // the whole buffer, not from that of the group.
                const unsigned vertexStart = vertexTotal;
                const unsigned indexStart = indexTotal;
                for (const PlannedLayer& planned : entry.layers) {
                    appendLayer(*planned.layer, *planned.source, skeleton, *declaration,
                                vertexOut + size_t(vertexTotal) * unsigned(vertexSize), vertexTotal,
                                indexOut + size_t(indexTotal) * indexSize, wide, bounds, warnings);
                    vertexTotal += planned.vertexCount;
                    indexTotal += planned.indexCount;
                }
                // Levels do not share sub-materials: with two materials and two levels, the first
                // level uses numbers 0 and 1 and the second 2 and 3. A group whose layers were all
                // skipped still gets its entry, with counts of zero.
                Material* sub = mOutputMaterial->addSubMaterial();
                if (entry.material)
                    *sub = *entry.material;
                RenderOp op;
                op.vertexStart = int(vertexStart);
                op.vertexCount = int(vertexTotal - vertexStart);
                op.indexStart = int(indexStart);
                op.indexCount = int(indexTotal - indexStart);
                op.subMaterialIndex = int(mOutputMaterial->getSubMaterialCount()) - 1;
                op.indexed = true;
                op.primitiveType = PrimitiveTriangleList;
                lod->addSubmesh(op);
            }
        } catch (...) {
            // The buffers may be last build's, so they must not stay locked when an exception
            // leaves this method.
            vertexBuffer->unlock();
            indexBuffer->unlock();
            throw;
        }
        vertexBuffer->unlock();
        indexBuffer->unlock();
        lod->setVertexBuffer(vertexBuffer.get());
        lod->setIndexBuffer(indexBuffer.get());
        // The box is reset once per build, not per level, so a later level's box also covers the
        // levels before it.
        lod->setBounds(bounds);
    }
}

// Adds the stored layers through addLayer(), so they join the order as they are read. The stored
// order itself is not applied here; read() does that.
void MeshCompositor::readFromValueMap(const ValueMap& values)
{
    mTranslucent = getValueFromMap(values, "translucent", Variant(false)).getAsBool();
    mEnabled = getValueFromMap(values, "enabled", Variant(true)).getAsBool();
    mDirty = true;
    Compositing::readLayers<MeshCompositorLayer>(values, [this](MeshCompositorLayer* layer, const std::string& name) { addLayer(layer, name); });
}

void MeshCompositor::writeToValueMap(ValueMap& out) const
{
    out["translucent"] = Variant(mTranslucent);
    out["enabled"] = Variant(mEnabled);
    Compositing::writeLayers(mLayers, out);
    std::vector<std::string> order;
    mLayerOrder.getEntries(order);
    // The order is stored as a list beside the layers, because the map of layers can't express it.
    out["layer-order"] = Variant(ZylEngine::Tools::convertStringListToValueList(order));
}

void MeshCompositor::read(const ZylEngine::Base::Stream& stream)
{
    ValueMap values;
    ZylEngine::Tools::readValueMapFromStream(stream, values, false);
    readFromValueMap(values);
    auto order = values.find("layer-order");
    // The order is applied last, since adding the layers has already put their names into it. If
    // the entry is missing or is not a list, the order in which they were added stays.
    if (order != values.end() && order->second.getType() == Variant::ValueType::List) {
        std::vector<std::string> names;
        ZylEngine::Tools::convertValueListToStringList(order->second.getList(), names);
        setLayerOrder(names);
    }
}

void MeshCompositor::write(ZylEngine::Base::Stream& stream) const
{
    ValueMap values;
    writeToValueMap(values);
    ZylEngine::Tools::writeValueMapToStream(values, stream);
}

} // namespace ZylGraphics
