/*
 * Attaches meshes, imported FBX models and trees to the scene node of a simulation object. Values
 * set before activation are stored; activation on the client loads the resource, wraps it in a
 * renderable, and hangs that on a new scene node below the object's node. From then on a changed
 * transform is passed straight to the live node. The mesh components share their value handling
 * and instance creation through MeshResourceComponent, while the tree component keeps its own copy
 * of that pattern.
 */
#include "Serkala/MeshComponents.h"

#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "SimulationLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/FBXImporter.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeInstance.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The cast is to a reference, so a registered service of another type raises std::bad_cast here
// instead of yielding null.
ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}

// Yields null when the resource found under the path is not a T, because the cast is to a pointer;
// the results are passed on below without a check.
template <class T>
T* fetch(const std::string& className, const std::string& path)
{
    return dynamic_cast<T*>(resources().getFileResource(className, path, false, ZylEngine::Base::TaskPriorityAverage));
}

void listTransformValues(std::vector<ZylEngine::Base::Object::ObjectValueEntry>& entries)
{
    entries.emplace_back("position", "vector3", "Position Offset", "", SimulationObjectComponent::Everyone);
    entries.emplace_back("orientation", "quaternion", "Orientaion", "", SimulationObjectComponent::Everyone);
    entries.emplace_back("scale", "vector3", "Scale", "", SimulationObjectComponent::Everyone);
}

/// Sets a part of the transform; true when the name was one of the three.
bool setTransformValue(ZylEngine::Math::Transform& transform, const std::string& name, const Variant& value)
{
    if (name == "position")
        transform.setPosition(value.getAsVector3());
    else if (name == "orientation")
        transform.setOrientation(value.getAsQuaternion());
    else if (name == "scale")
        transform.setScale(value.getAsVector3());
    else
        return false;
    return true;
}

// Leaves out untouched when it returns false. The getValue methods build on this: they pass in an
// empty Variant and return it as it is for an unknown name.
bool getTransformValue(const ZylEngine::Math::Transform& transform, const std::string& name, Variant& out)
{
    if (name == "position")
        out = Variant(transform.getPosition());
    else if (name == "orientation")
        out = Variant(transform.getOrientation());
    else if (name == "scale")
        out = Variant(transform.getScale());
    else
        return false;
    return true;
}

} // namespace

// ---- MeshResourceComponent ------------------------------------------------------------------

MeshResourceComponent::~MeshResourceComponent() = default;

void MeshResourceComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("mesh", "resource", "Mesh Resource", "", Everyone);
    entries.emplace_back("diffusetexture", "resource", "Diffuse Texture", "", Everyone);
    listTransformValues(entries);
}

// Returns whether the name was handled, which lets a derived component try its own names
// afterwards. The scene is touched only as far as it exists: before activation the values are
// merely stored.
bool MeshResourceComponent::setMeshValue(const std::string& name, const Variant& value)
{
    if (name == "mesh") {
        mMesh = value.getAsString();
        // An active component swaps its mesh at once; before activation there is no instance, and
        // the stored path is read later.
        if (mMeshInstance)
            mMeshInstance->setMesh(fetch<ZylGraphics::Mesh>("Mesh", mMesh));
    } else if (name == "diffusetexture") {
        // Only the path is kept here. The texture is bound to a material during activation, so a
        // change on an active component does not show until it is activated again.
        mDiffuseTexture = value.getAsString();
    } else if (setTransformValue(mTransform, name, value)) {
        updateSceneNode();
    } else {
        return false;
    }
    return true;
}

Variant MeshResourceComponent::getValue(const std::string& name) const
{
    if (name == "mesh")
        return Variant(mMesh);
    if (name == "diffusetexture")
        return Variant(mDiffuseTexture);
    Variant out;
    getTransformValue(mTransform, name, out);
    return out;
}

// Needed after each change of mTransform, since the node is handed the transform by this call;
// without a node there is nothing to do yet.
void MeshResourceComponent::updateSceneNode()
{
    if (mSceneNode)
        mSceneNode->setTranform(mTransform);
}

// Shared last step of both mesh activations. It has to run before mMeshInstance is added to a
// scene node, and it gives the renderable the object's instance ID so that the two can be matched.
void MeshResourceComponent::makeMeshInstance(ZylGraphics::Mesh* mesh, ZylGraphics::Material* material,
                                             SimulationObjectInstance& instance)
{
    mMeshInstance = new ZylGraphics::MeshInstance();
    mMeshInstance->setMesh(mesh);
    mMeshInstance->setMaterial(material);
    mMeshInstance->setID(instance.getInstanceID());
}

// ---- MeshComponent --------------------------------------------------------------------------

MeshComponent::MeshComponent() : mMaterial(new ZylGraphics::Material())
{
    // Components are also made where no shader can be had (the server, tools); the material
    // then gets its shader at activation, where a missing shader is an error.
    try {
        mMaterial->setShader("shaders/common.shader");
    } catch (const ZylEngine::Exception&) {
    }
}

// Delegates to the default constructor first because setValue writes into mMaterial, which must
// exist before the values are read.
MeshComponent::MeshComponent(const ValueMap& values) : MeshComponent()
{
    readFromValueMap(values);
}

MeshComponent::~MeshComponent() = default;

// Hands out a newly allocated component as an untyped pointer; the caller takes it over and has to
// know the type.
void* MeshComponent::factory(const ValueMap& values)
{
    return new MeshComponent(values);
}

void MeshComponent::setValue(const std::string& name, const Variant& value)
{
    // Mended: the component listed and reported "diffusetexture" but only took
    // "diffuse-texture", so a value written back under its listed name was lost; both are taken.
    if (name == "diffuse-texture") {
        mDiffuseTexture = value.getAsString();
        return;
    }
    // The shared names come first; what follows is reached only for names the base did not take.
    if (setMeshValue(name, value))
        return;
    // These settings go directly into the material under its own parameter names and are not
    // stored in a member here. The material lives as long as the component, so they can be set
    // before activation and still apply.
    if (name == "diffuse-color") {
        mMaterial->setValue("shading", Variant(value.getAsColor()));
    } else if (name == "backlight-strength") {
        mMaterial->setValue("backlightstr", Variant(value.getAsFloat()));
    } else if (name == "backlight-size") {
        mMaterial->setValue("backlightsize", Variant(value.getAsFloat()));
    } else if (name == "specular-strength") {
        mMaterial->setValue("specularstr", Variant(value.getAsFloat()));
    }
}

void MeshComponent::onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                                     ClientCallbackFunctions*)
{
    ZylGraphics::Mesh* mesh = fetch<ZylGraphics::Mesh>("Mesh", mMesh);
    // Runs only if the constructor could not get the shader. There is no catch this time, so a
    // failure reaches the caller before any node has been attached.
    if (!mMaterial->getShader())
        mMaterial->setShader("shaders/common.shader");
    // An empty path means no texture, and the material is left as it is.
    if (!mDiffuseTexture.empty())
        mMaterial->setTexture("diffusetexture", fetch<ZylGraphics::Texture>("Texture", mDiffuseTexture));
    makeMeshInstance(mesh, mMaterial.get(), instance);
    mSceneNode = new ZylGraphics::SceneNode();
    mSceneNode->setTranform(mTransform);
    mSceneNode->addRenderable(mMeshInstance.get());
    // Attached last, once the node has its transform and its renderable.
    node.addChildNode(mSceneNode.get());
}

// ---- FBXMeshComponent -----------------------------------------------------------------------

FBXMeshComponent::FBXMeshComponent(const ValueMap& values)
{
    readFromValueMap(values);
}

FBXMeshComponent::~FBXMeshComponent() = default;

void* FBXMeshComponent::factory(const ValueMap& values)
{
    return new FBXMeshComponent(values);
}

// The result is dropped on purpose of the shared names: anything else, such as a diffuse colour,
// is ignored by this component.
void FBXMeshComponent::setValue(const std::string& name, const Variant& value)
{
    setMeshValue(name, value);
}

void FBXMeshComponent::onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                                        ClientCallbackFunctions*)
{
    // The file is read through the resource manager like every other resource: an object's
    // value names a resource, never an arbitrary file of the machine.
    RefPointer<ZylEngine::Base::Stream> stream(resources().getResourceStream(mMesh));
    if (!stream)
        throw ZylEngine::Exception("The FBX file " + mMesh + " could not be opened.");
    const long size = stream->getSize();
    // A size of zero or less gives an empty buffer and skips the read, leaving the importer to
    // deal with zero bytes.
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0)
        stream->readExact(bytes.data(), size, "FBX file");
    RefPointer<ZylGraphics::FBXImporter> importer(new ZylGraphics::FBXImporter());
    importer->loadFBXBytes(bytes.data(), bytes.size());
    std::string name;
    ZylEngine::Math::Matrix matrix;
    // Takes the mesh at index 0 alone; the call also fills in the name and the matrix used below.
    RefPointer<ZylGraphics::Mesh> mesh(importer->extractMesh(0, name, matrix));
    logSimulationEvent(" Texture Name: " + name);

    // Made anew on each activation, unlike in MeshComponent, which keeps one material from
    // construction on.
    RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setShader("shaders/common.shader");
    if (!mDiffuseTexture.empty())
        material->setTexture("diffusetexture", fetch<ZylGraphics::Texture>("Texture", mDiffuseTexture));
    makeMeshInstance(mesh.get(), material.get(), instance);

    // Two nodes are nested so that the matrix from the file and the component's transform stay
    // apart. updateSceneNode overwrites the transform of the outer node, and with a single node
    // that would wipe out the imported matrix.
    RefPointer<ZylGraphics::SceneNode> inner(new ZylGraphics::SceneNode());
    inner->setMatrix(matrix);
    inner->addRenderable(mMeshInstance.get());
    mTransform.setScale(ZylEngine::Math::Vector3(0.5f, 0.5f, 0.5f));
    mSceneNode = new ZylGraphics::SceneNode();
    mSceneNode->setTranform(mTransform);
    mSceneNode->addChildNode(inner.get());
    node.addChildNode(mSceneNode.get());
}

// ---- TreeComponent --------------------------------------------------------------------------

TreeComponent::TreeComponent() = default;

TreeComponent::TreeComponent(const ValueMap& values)
{
    readFromValueMap(values);
}

TreeComponent::TreeComponent(const TreeComponent& other) = default;

TreeComponent& TreeComponent::operator=(const TreeComponent& other) = default;

TreeComponent::~TreeComponent() = default;

void* TreeComponent::factory(const ValueMap& values)
{
    return new TreeComponent(values);
}

// The spelling of "treeresourcied" is part of the value's name. It has to stay the same here, in
// setValue, in getValue and in the lookup made at activation, or stored values no longer reach the
// tree.
void TreeComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("treeresourcied", "resource", "Tree Resource", "", Everyone);
    listTransformValues(entries);
}

// A new tree path is only stored, and an active tree keeps its model; a transform change is
// applied to the live node at once.
void TreeComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "treeresourcied")
        mTreeResourceID = value.getAsString();
    else if (setTransformValue(mTransform, name, value))
        updateSceneNode();
}

Variant TreeComponent::getValue(const std::string& name) const
{
    if (name == "treeresourcied")
        return Variant(mTreeResourceID);
    Variant out;
    getTransformValue(mTransform, name, out);
    return out;
}

void TreeComponent::updateSceneNode()
{
    if (mSceneNode)
        mSceneNode->setTranform(mTransform);
}

void TreeComponent::onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                                     ClientCallbackFunctions*)
{
    // Asks the instance for the path instead of reading mTreeResourceID, using the component ID as
    // a prefix: a component with the ID "oak" is looked up as "oak.treeresourcied".
    const std::string path = instance.getValue(getComponentID() + ".treeresourcied").getAsString();
    ZylTrees::Tree* tree = fetch<ZylTrees::Tree>("Tree", path);
    mTreeInstance = new ZylTrees::TreeInstance();
    mTreeInstance->setTree(tree);
    mSceneNode = new ZylGraphics::SceneNode();
    mSceneNode->setTranform(mTransform);
    mSceneNode->addRenderable(mTreeInstance.get());
    node.addChildNode(mSceneNode.get());
}

} // namespace Serkala
