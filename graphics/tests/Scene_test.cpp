/*
 * Checks how a scene keeps, finds and moves what is in it: culling for a camera, links from nodes
 * and objects back to the scene, ray picking, time updates, world shifts and creation by type
 * name. Each test builds its own Scene, fills it with nodes or objects that carry box renderables,
 * calls one operation and then reads the result from lists, positions or counters. Boxes are told
 * apart by their ids. The scene holds references to what is added, so tests keep a RefPointer of
 * their own to whatever they inspect after removal. The factory map is static, and a type
 * registered there outlives its test.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "support/SceneSupport.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using SceneTest::BoxRenderable;
using SceneTest::makeNode;
using SceneTest::PlacedCamera;

namespace {

// Adds a root node with one box and returns it, so that the caller can move it later. The default
// box reaches 1 unit from its centre, which the distances and bounds expected below rely on.
RefPointer<SceneNode> cubeNode(Scene& scene, const std::string& id, const Vector3& position)
{
    RefPointer<SceneNode> node = makeNode(position);
    node->addRenderable(new BoxRenderable(id));
    scene.addSceneNode(node);
    return node;
}

// A background that draws nothing and adds up the time it is given, so elapsed shows how much of
// the scene's updates reached it.
class CountingBackground : public BackgroundRenderable {
public:
    void render(Renderer&, Camera&) override {}
    const AABB& getBounds() const override { return bounds; }
    bool isReady() const override { return true; }
    void update(float delta) override { elapsed += delta; }
    AABB bounds;
    float elapsed = 0.0f;
};

} // namespace

TEST(SceneTest, NewSceneHasDefaultEnvironment)
{
    RefPointer<Scene> scene(new Scene());
    SceneEnvironmentSettings* settings = scene->getEnvironmentSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->globalLightAmbient, Color(0.45f, 0.45f, 0.45f, 1.0f));
    EXPECT_EQ(settings->globalLightDirection, Vector3(0.7f, -0.7f, 0.0f));
    EXPECT_EQ(settings->fogDistance, 5000.0f);
    EXPECT_EQ(settings->waterFogColor, Color(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(settings->wind, 0.8f);
    // Null is accepted and handed back as it is, so code that reads the settings has to allow for
    // a scene without any.
    scene->setEnvironmentSettings(nullptr);
    EXPECT_EQ(scene->getEnvironmentSettings(), nullptr);
}

TEST(SceneTest, BatchesOnlyRootsTheCameraSees)
{
    RefPointer<Scene> scene(new Scene());
    cubeNode(*scene, "front", Vector3());
    RefPointer<SceneNode> behind = cubeNode(*scene, "behind", Vector3(0.0f, 0.0f, 20.0f));
    // Below a visible root nothing is culled.
    RefPointer<SceneNode> hidden = makeNode(Vector3(0.0f, 0.0f, 20.0f));
    hidden->addRenderable(new BoxRenderable("child behind"));
    RefPointer<SceneNode> root = cubeNode(*scene, "root", Vector3(0.0f, 0.0f, -2.0f));
    // The child's position is relative to the root: -2 + 20 puts it at z = 18, behind the camera
    // at z = 5. It is still batched because the test for visibility is made on the root.
    root->addChildNode(hidden);

    PlacedCamera eye(Vector3(0.0f, 0.0f, 5.0f));
    RenderBatch batch;
    scene->batchRenderablesInCamera(*eye.camera, batch);
    std::string ids;
    for (Renderable* r : batch.getOpaque())
        ids += r->getID() + ";";
    // The child's box comes before that of its parent, and the order is part of what is checked.
    EXPECT_EQ(ids, "front;child behind;root;");

    // Moving the root behind the camera removes its subtree.
    root->setPosition(Vector3(0.0f, 0.0f, 30.0f));
    // The batch is passed in again without being emptied. A size of 1 shows that batching starts
    // afresh and does not add to the earlier result.
    scene->batchRenderablesInCamera(*eye.camera, batch);
    EXPECT_EQ(batch.getOpaque().size(), 1u);

    std::vector<Renderable*> found;
    scene->searchRenderablesInCamera(*eye.camera, found, {}, {}, {});
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    // This search takes no camera, so it finds all four boxes wherever they stand: front, behind,
    // root and the child.
    scene->searchRenderables(found, {"geometry"}, {}, {});
    EXPECT_EQ(found.size(), 4u);
}

TEST(SceneTest, NodeAndObjectListsKeepTheirBackLinks)
{
    RefPointer<Scene> scene(new Scene());
    RefPointer<SceneNode> root = makeNode();
    RefPointer<SceneNode> child = makeNode();
    // The child is linked while the root is still outside the scene, so adding the root has to
    // pass the scene on to the nodes below it.
    root->addChildNode(child);
    scene->addSceneNode(root);
    EXPECT_EQ(child->getScene(), scene.get());
    // Removal reaches a nested node as well as a root. The count of 1 afterwards is the root,
    // which stays.
    scene->removeSceneNode(child);
    EXPECT_EQ(child->getScene(), nullptr);
    EXPECT_EQ(scene->getSceneNodeCount(), 1u);
    scene->clearSceneNodes();
    EXPECT_EQ(root->getScene(), nullptr);
    EXPECT_EQ(scene->getSceneNodeCount(), 0u);

    RefPointer<SceneObject> a(new SceneObject());
    RefPointer<SceneObject> b(new SceneObject());
    RefPointer<SceneObject> stranger(new SceneObject());
    scene->addObject(a);
    scene->addObject(b);
    EXPECT_EQ(a->getScene(), scene.get());
    b->setVisible(false);
    Scene::ObjectList visible;
    scene->getVisibleSceneObjects(visible);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0], a.get());

    // A moved object is filed anew at the end of the list.
    a->setPosition(Vector3(1.0f, 0.0f, 0.0f));
    Scene::ObjectList objects;
    scene->getSceneObjects(objects);
    ASSERT_EQ(objects.size(), 2u);
    // The list was a, b. Moving a takes it out and appends it, which leaves b, a.
    EXPECT_EQ(objects[1], a.get());

    // Gives the object a link to the scene without entering it in the list. Removing it must clear
    // that link and leave the count at 2.
    stranger->setScene(scene);
    scene->removeObject(stranger);
    EXPECT_EQ(stranger->getScene(), nullptr);
    EXPECT_EQ(scene->getObjectCount(), 2u);

    // An object only the scene held is not touched after it goes.
    SceneObject* owned = new SceneObject();
    scene->addObject(owned);
    owned->removeFromScene();
    EXPECT_EQ(scene->getObjectCount(), 2u);

    RefPointer<SceneObject> survivor(new SceneObject());
    {
        RefPointer<Scene> shortLived(new Scene());
        // The test's own reference keeps the object alive past the scene, whose destruction must
        // clear the link or it would dangle.
        shortLived->addObject(survivor);
    }
    EXPECT_EQ(survivor->getScene(), nullptr);
}

TEST(SceneTest, RayIntersectSelectPicksTheNearerCube)
{
    RefPointer<Scene> scene(new Scene());
    // An unlikely starting value, to show that a miss leaves hit untouched while distance is set
    // to FLT_MAX.
    Vector3 hit(7.0f, 7.0f, 7.0f);
    float distance = 0.0f;
    const Ray ray(Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(scene->rayIntersectSelect(ray, hit, distance, true), nullptr);
    EXPECT_EQ(distance, FLT_MAX);
    EXPECT_EQ(hit, Vector3(7.0f, 7.0f, 7.0f));

    // The nearer cube is listed second and sits under a node scaled by 0.1.
    cubeNode(*scene, "far", Vector3(0.0f, 0.0f, -3.0f));
    RefPointer<SceneNode> near = makeNode();
    near->setScale(Vector3(0.1f, 0.1f, 0.1f));
    // Half extents of 10 under a scale of 0.1 give a cube of half size 1, with its front at z = 1.
    // From z = 10 that is a distance of 9 in world units; measured in the node's own space it
    // would be 90.
    near->addRenderable(new BoxRenderable("near", AABB(Vector3(-10, -10, -10), Vector3(10, 10, 10))));
    scene->addSceneNode(near);

    Renderable* picked = scene->rayIntersectSelect(ray, hit, distance, true);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->getID(), "near");
    EXPECT_FLOAT_EQ(distance, 9.0f);
    // With false the first hit in list order is returned, not the nearest. The far cube was added
    // first, and its front at z = -2 is 12 away.
    picked = scene->rayIntersectSelect(ray, hit, distance, false);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->getID(), "far");
    EXPECT_FLOAT_EQ(distance, 12.0f);
}

TEST(SceneTest, UpdateAdvancesOnlyTheCurrentAnimationAndTheBackground)
{
    RefPointer<Scene> scene(new Scene());
    RefPointer<CountingBackground> background(new CountingBackground());
    scene->setBackgroundObject(background);
    RefPointer<ZylEngine::Tools::Animation> walk(new ZylEngine::Tools::Animation());
    RefPointer<ZylEngine::Tools::Animation> run(new ZylEngine::Tools::Animation());
    scene->getAnimations()["walk"] = walk;
    scene->getAnimations()["run"] = run;

    scene->update(0.25f);
    // No animation has this name, so the update advances neither of them and does not fail. Walk
    // therefore gets 0.25 from the third update alone, while the background gets all three, 0.75.
    scene->setCurrentAnimation("swim");
    scene->update(0.25f);
    scene->setCurrentAnimation("walk");
    scene->update(0.25f);
    EXPECT_EQ(walk->getCurrentTime(), 0.25f);
    EXPECT_EQ(run->getCurrentTime(), 0.0f);
    EXPECT_EQ(background->elapsed, 0.75f);
}

TEST(SceneTest, ShiftWorldPositionMovesObjectsButNotNodes)
{
    RefPointer<Scene> scene(new Scene());
    // A shift of an empty scene is not remembered: the object added later moves by the second
    // shift only, from (0, 0, 1) to (1, 2, 4).
    scene->shiftWorldPosition(Vector3(1.0f, 2.0f, 3.0f));
    RefPointer<SceneNode> node = cubeNode(*scene, "node", Vector3(5.0f, 0.0f, 0.0f));
    RefPointer<SceneObject> object(new SceneObject());
    object->attach(new BoxRenderable("object"));
    object->setPosition(Vector3(0.0f, 0.0f, 1.0f));
    scene->addObject(object);

    scene->shiftWorldPosition(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(object->getMatrix().getPosition(), Vector3(1.0f, 2.0f, 4.0f));
    // The world bounds have to follow the shift too: the centre (1, 2, 4) less the half size of 1.
    EXPECT_EQ(object->getWorldBounds().getMin(), Vector3(0.0f, 1.0f, 3.0f));
    EXPECT_EQ(node->getPosition(), Vector3(5.0f, 0.0f, 0.0f));
}

TEST(SceneTest, FactoriesByTypeName)
{
    EXPECT_EQ(Scene::create("NoSuchScene"), nullptr);
    // Asking for an unknown type must not leave an empty entry behind in the map.
    EXPECT_EQ(Scene::getFactoryMap().count("NoSuchScene"), 0u);
    Scene::addFactory("TestScene", &Scene::factory);
    RefPointer<Scene> scene(Scene::create("TestScene"));
    ASSERT_NE(scene.get(), nullptr);
    // The scene only makes the node; adding it is left to the caller, hence no back link and a
    // count of 0.
    RefPointer<SceneNode> node(scene->createSceneNode());
    EXPECT_EQ(node->getScene(), nullptr);
    EXPECT_EQ(scene->getSceneNodeCount(), 0u);
}
