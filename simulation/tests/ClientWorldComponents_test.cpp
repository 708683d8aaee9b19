// Mesh, FBX mesh and tree components on a recording core with the project's media, the trees
// library entered, and page files and an FBX file in a temporary folder.
#include <gtest/gtest.h>

#include "FBXTestWriter.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/MeshComponents.h"
#include "Serkala/MovementComponents.h"
#include "Serkala/SimulationObjectInstance.h"
#include "TerrainTestSupport.h"
#include "ZylEngine/Services/ClassFactory.h"
#include <algorithm>

#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeInstance.h"
#include "ZylTrees/ZylTreesExtension.h"

using namespace Serkala;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Supplies one object file that uses the three component kinds together, plus the resources it
// names. Mesh, texture and tree are created in the manager, while the FBX file is written to disk
// for the component to read.
struct ComponentsFixture : ::testing::Test {
    TerrainTest::TerrainEnvironment env;
    RefPointer<ClientSimulationService> service;

    ComponentsFixture()
    {
        RefPointer<GameSimulationLibrary> library(new GameSimulationLibrary());
        // Has to be asked before initialize runs, since afterwards the list is filled in either
        // case.
        const bool prepared = !SimulationObjectComponent::Everyone.empty();
        library->initialize(env.core(), ValueMap());
        if (prepared) {
            // Keeps the static lists at one registration's worth of entries when several fixtures
            // run in the same process.
            SimulationObjectComponent::Everyone.resize(3);
            SimulationObjectComponent::Owner.resize(2);
            SimulationObjectComponent::Server.resize(1);
        }
        // Has to come before the Tree resource is created below, because this library brings that
        // type.
        ZylTreesLibrary_Initialize(env.core());
        // In the state's values the part before the dot names the component and the rest the
        // value. The names are matched as spelled, treeresourcied included.
        TerrainTest::writeFile(env.folder.path() / "simulationobjects/statue.simulationobject.json", R"({
            "components": {"body": "MeshComponent", "column": "FBXMeshComponent", "oak": "TreeComponent"},
            "states": {"default": {"values": {"body.mesh": "test/statue.mesh",
                                              "body.diffuse-texture": "test/marble.png",
                                              "column.mesh": "test/column.fbx",
                                              "oak.treeresourcied": "test/oak.tree"}}}})");
        const std::vector<uint8_t> fbx = FBXTest::meshFile(FBXTest::cube());
        // Built from an iterator pair, so zero bytes inside the binary file do not cut the string
        // short.
        TerrainTest::writeFile(env.folder.path() / "test/column.fbx", std::string(fbx.begin(), fbx.end()));
        // Resources the manager already holds under their paths.
        env.resources().createResource("Mesh", "test/statue.mesh");
        env.resources().createResource("Texture", "test/marble.png");
        env.resources().createResource("Tree", "test/oak.tree");
        service = new ClientSimulationService(env.core());
    }
    ~ComponentsFixture() override { service = nullptr; }
};

// Null unless the node has exactly one child, so a caller's check also catches surplus nodes. The
// pointer stays valid after the local list is gone because the parent still holds the child.
ZylGraphics::SceneNode* onlyChild(ZylGraphics::SceneNode& node)
{
    ZylGraphics::SceneNode::NodeList children;
    node.getChildNodes(children);
    return children.size() == 1 ? children[0].get() : nullptr;
}

} // namespace

TEST_F(ComponentsFixture, MeshFBXAndTreeHangUnderTheObjectsNode)
{
    RefPointer<SimulationObjectInstance> statue(
        new SimulationObjectInstance("statue1", "statue.simulationobject.json", "default"));
    auto* body = dynamic_cast<MeshComponent*>(statue->getComponent("body"));
    auto* column = dynamic_cast<FBXMeshComponent*>(statue->getComponent("column"));
    auto* oak = dynamic_cast<TreeComponent*>(statue->getComponent("oak"));
    // All three are used without further checks below, so the test stops here if a name or class
    // does not match.
    ASSERT_TRUE(body && column && oak);
    // The object file spells the name diffuse-texture; the component answers under diffusetexture.
    EXPECT_EQ(body->getValue("diffusetexture").getAsString(), "test/marble.png");
    // Set before activation on purpose: the component keeps 2 for now, and the checks after
    // activation expect 0.5 in its place.
    column->setValue("scale", Variant(Vector3(2, 2, 2)));
    EXPECT_EQ(column->getValue("scale").getAsVector3().x, 2.0f);

    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    statue->activateClient(node.get(), nullptr);
    // One child for each of the three components; the parent checks below show that each hangs
    // directly under the object's node.
    EXPECT_EQ(node->getChildNodeCount(), 3u);

    // The state's texture reaches the mesh's material at activation.
    ASSERT_TRUE(body->getMeshInstance());
    EXPECT_EQ(body->getSceneNode()->getParentSceneNode(), node.get());
    // The same pointer the manager holds, so the mesh was looked up by path and not created a
    // second time.
    EXPECT_EQ(body->getMeshInstance()->getMesh(), env.resources().getFileResource("Mesh", "test/statue.mesh"));
    EXPECT_EQ(body->getMaterial()->getTexture("diffusetexture"),
              env.resources().getFileResource("Texture", "test/marble.png"));
    // The instance carries the id of the object, not the component's name, which leads from a mesh
    // back to its object.
    EXPECT_EQ(body->getMeshInstance()->getID(), "statue1");

    // The FBX column: the file's first mesh, half size whatever scale was set before.
    ASSERT_TRUE(column->getMeshInstance());
    ASSERT_TRUE(column->getMeshInstance()->getMesh());
    EXPECT_EQ(column->getValue("scale").getAsVector3(), Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(column->getSceneNode()->getTransform().getScale(), Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(column->getSceneNode()->getParentSceneNode(), node.get());
    // The FBX mesh lies one level deeper than the component's own node: object node, column node,
    // then this one, which carries the renderable.
    ZylGraphics::SceneNode* inner = onlyChild(*column->getSceneNode());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->getRenderableCount(), 1u);

    // The tree hangs in its own node.
    ASSERT_TRUE(oak->getTreeInstance());
    EXPECT_EQ(oak->getTreeInstance()->getTree(), env.resources().getFileResource("Tree", "test/oak.tree"));
    EXPECT_EQ(oak->getSceneNode()->getParentSceneNode(), node.get());
    // After activation a new scale reaches the node at once, with no second activation.
    oak->setValue("scale", Variant(Vector3(3, 3, 3)));
    EXPECT_EQ(oak->getSceneNode()->getTransform().getScale(), Vector3(3, 3, 3));
}

TEST_F(ComponentsFixture, MeshValuesBeforeAndAfterActivation)
{
    RefPointer<MeshComponent> mesh(new MeshComponent(ValueMap{{"mesh", Variant("test/statue.mesh")}}));
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    mesh->getValueList(entries);
    // The number and order of the entries are fixed; the two checks below read them by index, and
    // the label is compared letter for letter.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].name, "diffusetexture");
    EXPECT_EQ(entries[3].label, "Orientaion");

    // Both spellings of the texture name are taken.
    mesh->setValue("diffusetexture", Variant("a.png"));
    EXPECT_EQ(mesh->getValue("diffusetexture").getAsString(), "a.png");
    // Writes the same value as the other spelling, so the last write wins whichever name was used.
    mesh->setValue("diffuse-texture", Variant("b.png"));
    EXPECT_EQ(mesh->getValue("diffusetexture").getAsString(), "b.png");
    mesh->setValue("diffusetexture", Variant(""));

    mesh->setValue("diffuse-color", Variant(ZylEngine::Math::Color(0.1f, 0.2f, 0.3f, 1.0f)));
    mesh->setValue("specular-strength", Variant(0.75f));
    // The material exists before activation and takes the values directly, under names of its own:
    // the diffuse colour as shading, the specular strength as specularstr.
    EXPECT_EQ(mesh->getMaterial()->getValue("shading").getAsColor().g, 0.2f);
    EXPECT_EQ(mesh->getMaterial()->getValue("specularstr").getAsFloat(), 0.75f);

    mesh->setValue("position", Variant(Vector3(1, 2, 3)));
    // There is no node yet, so the position can only be remembered; activation applies it below.
    EXPECT_EQ(mesh->getSceneNode(), nullptr);
    RefPointer<SimulationObjectInstance> object(new SimulationObjectInstance("o", "statue.simulationobject.json", "default"));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    // Called on the component itself. The object is there only to be passed in, and its own
    // components are not activated.
    mesh->onActivateClient(*object, *node, nullptr);
    EXPECT_EQ(mesh->getSceneNode()->getPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(mesh->getMaterial()->getTexture("diffusetexture"), nullptr);
    // With a node in place the new position goes straight through to it.
    mesh->setValue("position", Variant(Vector3(4, 5, 6)));
    EXPECT_EQ(mesh->getSceneNode()->getPosition(), Vector3(4, 5, 6));

    RefPointer<FBXMeshComponent> fbx(new FBXMeshComponent());
    // The FBX component does not take a texture name: the call is harmless and the value read back
    // is unchanged.
    fbx->setValue("diffuse-texture", Variant("ignored.png"));
    EXPECT_EQ(fbx->getValue("diffusetexture").getAsString(), "");
    // An unknown name yields a Variant of the same type as a default one, not an error.
    EXPECT_EQ(fbx->getValue("nothing").getType(), Variant().getType());
}

TEST_F(ComponentsFixture, EveryRegisteredNameMakesItsClass)
{
    // One factory serves the whole process; the names are there because the fixture initialised
    // the library.
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    for (const char* name : {"BasicMovementComponent", "InertialMovementComponent", "MeshComponent",
                             "FBXMeshComponent", "TreeComponent"}) {
        // Each class must also cope with an empty map, that is, with none of its values given.
        RefPointer<SimulationObjectComponent> component(factory.createAs<SimulationObjectComponent>(name, ValueMap()));
        ASSERT_TRUE(component) << name;
        // The class reports the name it was registered under, which catches a name bound to the
        // wrong class.
        EXPECT_EQ(component->getClassName(), name);
    }
    RefPointer<ZylEngine::Base::Resource> page(env.resources().createResource("TerrainPage", ""));
    EXPECT_EQ(page->getClassName(), "TerrainPage");
    std::vector<std::string> scenes;
    // Scenes are only looked up in the list of their base class and not built here.
    factory.getFactoryList(scenes, "ClientSimulationScene");
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), "PagedClientSimulationScene"), scenes.end());
}
