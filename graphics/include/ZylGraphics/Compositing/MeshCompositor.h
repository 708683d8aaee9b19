#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Compositing/CompositorQueue.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

class Material;
class Mesh;
class Skeleton;

/// One part of a composed mesh: a mesh placed by a transform, optionally fixed to a bone of
/// the composed skeleton and bent by morph weights, drawn with its material.
class MeshCompositorLayer : public ZylEngine::Base::RefCounted {
public:
    using MorphWeights = std::map<std::string, float>;

    MeshCompositorLayer();
    MeshCompositorLayer(const std::string& meshResourceID, Material* material, const std::string& attachToBone,
                        const ZylEngine::Math::Transform& transform, const MorphWeights& morphs);
    MeshCompositorLayer(Mesh* mesh, Material* material, const std::string& attachToBone,
                        const ZylEngine::Math::Transform& transform, const MorphWeights& morphs);
    MeshCompositorLayer(const MeshCompositorLayer& other);
    MeshCompositorLayer& operator=(const MeshCompositorLayer& other);
    ~MeshCompositorLayer() override;

    /// Reads "mesh", "enabled", "transform.position", "transform.rotation", "transform.scale",
    /// "attach-to-bone", "skeleton", "morphs" and, when present, "material".
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;

    /// Always lets go of the held mesh.
    void setMeshResourceID(const std::string& id);
    const std::string& getMeshResourceID() const { return mMeshResourceID; }
    Mesh* getMesh() const { return mMesh.get(); }
    void setMaterial(Material* material);
    Material* getMaterial() const { return mMaterial.get(); }
    void setAttachToBone(const std::string& bone);
    const std::string& getAttachToBone() const { return mAttachToBone; }
    void setTransform(const ZylEngine::Math::Transform& transform);
    const ZylEngine::Math::Transform& getTransform() const { return mTransform; }
    void setMorphs(const MorphWeights& morphs);
    void setMorph(const std::string& name, float weight);
    const MorphWeights& getMorphs() const { return mMorphs; }
    void setSkeletonID(const std::string& id);
    const std::string& getSkeletonID() const { return mSkeletonID; }
    void setEnabled(bool enabled);
    bool getEnabled() const { return mEnabled; }

    void flagDirty() { mDirty = true; }
    /// Also remembers the enabled state the compositor has now built.
    void clearDirty();
    bool isDirty() const { return mDirty; }
    /// Whether the enabled state differs from the one of the last build.
    bool isEnabledChanged() const { return mEnabled != mBuiltEnabled; }

    /// Requests the mesh in the background; false when it is held already or there is no ID.
    bool prepare();
    bool isPrepared() const { return mMesh.isValid(); }
    /// The material has loaded and the mesh is held and loaded.
    bool isLoaded() const;

private:
    std::string mMeshResourceID;
    ZylEngine::Tools::RefPointer<Mesh> mMesh;
    ZylEngine::Tools::RefPointer<Material> mMaterial;
    std::string mAttachToBone;
    ZylEngine::Math::Transform mTransform;
    MorphWeights mMorphs;
    std::string mSkeletonID;
    bool mEnabled = true;
    bool mDirty = true;
    bool mBuiltEnabled = false;
};

/// Merges the meshes of its layers into one output mesh drawn with one output material: a
/// shared skeleton, one sub-material per distinct layer material and level. The outputs stay
/// the same objects for the compositor's life; a build empties and refills them.
class MeshCompositor : public ZylEngine::Base::RefCounted {
public:
    using LayerMap = std::map<std::string, ZylEngine::Tools::RefPointer<MeshCompositorLayer>>;
    using SkeletonMap = std::map<std::string, ZylEngine::Tools::RefPointer<Skeleton>>;

    /// A composed level holds at most this many vertices with 16-bit indices; beyond, 32-bit.
    static constexpr unsigned MaxShortIndexVertices = 65536;

    MeshCompositor();
    MeshCompositor(const MeshCompositor&) = delete;
    MeshCompositor& operator=(const MeshCompositor&) = delete;
    ~MeshCompositor() override;

    std::string addLayer(MeshCompositorLayer* layer, const std::string& name);
    void removeLayer(const std::string& name);
    /// Throws std::out_of_range "invalid map<K, T> key" for a name that is not stored.
    MeshCompositorLayer* getLayer(const std::string& name);
    const LayerMap& getLayers() const { return mLayers; }
    void setLayerOrder(const std::vector<std::string>& order);
    const ZylEngine::Tools::OrderedStringList& getLayerOrder() const { return mLayerOrder; }

    void addSkeleton(const std::string& name, Skeleton* skeleton);
    Skeleton* getSkeleton(const std::string& name);
    void clearSkeletons() { mSkeletons.clear(); }
    const SkeletonMap& getSkeletons() const { return mSkeletons; }

    /// Rebuilds the output mesh and material; needs the resources ready.
    void build();
    Mesh* getOutputMesh() const { return mOutputMesh.get(); }
    Material* getOutputMaterial() const { return mOutputMaterial.get(); }
    bool getOutputTranslucent() const { return mTranslucent; }

    /// Also true when a layer was switched on or off since the last build.
    bool getDirty() const;
    /// Requests at most one layer mesh per call.
    void loadResources();
    bool getResourcesReady() const;
    void setEnabled(bool enabled);
    bool getEnabled() const { return mEnabled; }
    void flagAllLayersDirty();

    /// Reads "translucent", "enabled" and "layers"; the layers read before an error stay.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    /// Writes "translucent", "enabled", "layers" and "layer-order".
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    /// The written value map in the engine's binary value-map layout.
    void read(const ZylEngine::Base::Stream& stream);
    void write(ZylEngine::Base::Stream& stream) const;

private:
    LayerMap mLayers;
    SkeletonMap mSkeletons;
    ZylEngine::Tools::OrderedStringList mLayerOrder;
    ZylEngine::Tools::RefPointer<Mesh> mOutputMesh;
    ZylEngine::Tools::RefPointer<Material> mOutputMaterial;
    bool mTranslucent = false;
    bool mDirty = true;
    bool mEnabled = true;
};

/// Builds queued mesh compositors, at most one per frame, once their meshes have loaded.
class MeshCompositorService : public CompositorService<MeshCompositor> {
public:
    static std::string getClassNameStatic() { return "ZylGraphics.MeshCompositorService"; }
    std::string getClassName() const override { return getClassNameStatic(); }
};

} // namespace ZylGraphics
