#pragma once

#include <string>

#include "Serkala/SimulationObjectComponent.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"

namespace ZylTrees {
class TreeInstance;
}

namespace Serkala {

/// What the mesh components share: a mesh resource, a diffuse texture and a transform offset,
/// shown through one mesh instance in a node of its own under the object's node.
class MeshResourceComponent : public SimulationObjectComponent {
public:
    MeshResourceComponent(const MeshResourceComponent& other) = default;
    MeshResourceComponent& operator=(const MeshResourceComponent& other) = default;
    ~MeshResourceComponent() override;

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    ZylGraphics::SceneNode* getSceneNode() const { return mSceneNode.get(); }
    ZylGraphics::MeshInstance* getMeshInstance() const { return mMeshInstance.get(); }

protected:
    MeshResourceComponent() = default;

    /// Takes "mesh", "diffusetexture" and the transform values; false for any other name.
    bool setMeshValue(const std::string& name, const ZylEngine::Tools::Variant& value);
    /// Makes the mesh instance, tagged with the instance's ID.
    void makeMeshInstance(ZylGraphics::Mesh* mesh, ZylGraphics::Material* material, SimulationObjectInstance& instance);
    void updateSceneNode();

    std::string mMesh;
    std::string mDiffuseTexture;
    ZylEngine::Math::Transform mTransform;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::MeshInstance> mMeshInstance;
};

/// Shows a mesh resource with one material under the object's node on the client; the
/// material's diffuse colour and lighting values come from the object's values.
class MeshComponent : public MeshResourceComponent {
public:
    MeshComponent();
    explicit MeshComponent(const ZylEngine::Tools::ValueMap& values);
    MeshComponent(const MeshComponent& other) = default;
    MeshComponent& operator=(const MeshComponent& other) = default;
    ~MeshComponent() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "MeshComponent"; }
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                          ClientCallbackFunctions* callbacks) override;

    ZylGraphics::Material* getMaterial() const { return mMaterial.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
};

/// Shows the first mesh of an FBX file at half size under the object's node on the client.
class FBXMeshComponent : public MeshResourceComponent {
public:
    FBXMeshComponent() = default;
    explicit FBXMeshComponent(const ZylEngine::Tools::ValueMap& values);
    FBXMeshComponent(const FBXMeshComponent& other) = default;
    FBXMeshComponent& operator=(const FBXMeshComponent& other) = default;
    ~FBXMeshComponent() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "FBXMeshComponent"; }
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                          ClientCallbackFunctions* callbacks) override;
};

/// Hangs a baked tree of the trees library in a node of its own under the object's node.
class TreeComponent : public SimulationObjectComponent {
public:
    TreeComponent();
    explicit TreeComponent(const ZylEngine::Tools::ValueMap& values);
    TreeComponent(const TreeComponent& other);
    TreeComponent& operator=(const TreeComponent& other);
    ~TreeComponent() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getClassName() const override { return "TreeComponent"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                          ClientCallbackFunctions* callbacks) override;

    ZylGraphics::SceneNode* getSceneNode() const { return mSceneNode.get(); }
    ZylTrees::TreeInstance* getTreeInstance() const { return mTreeInstance.get(); }

private:
    void updateSceneNode();

    std::string mTreeResourceID;
    ZylEngine::Math::Transform mTransform;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    ZylEngine::Tools::RefPointer<ZylTrees::TreeInstance> mTreeInstance;
};

} // namespace Serkala
