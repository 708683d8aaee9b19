/*
 * Checks that an octree scene files objects into leaves by position, culls them against a camera
 * and picks them with rays, also after they have moved or changed their bounds. Objects are scene
 * objects carrying one box, made by object(), and leaves() lists the tree's leaves in child order
 * so that tests can look at where an object was filed. Visibility takes two steps: flagVisible()
 * marks what the camera sees, and getVisibleSceneObjects() then collects it, so every change needs
 * a new flagVisible() before the result is read.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "support/SceneSupport.h"
#include "support/ServiceEnvironment.h"
#include "ZylGraphics/Scene/OctreeScene.h"

using namespace ZylGraphics;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Ray;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using SceneTest::BoxRenderable;
using SceneTest::PlacedCamera;

namespace {

// The box is given relative to the object, so with the default one the object reaches one unit to
// each side of its position.
RefPointer<SceneObject> object(const std::string& id, const Vector3& position,
                               const AABB& box = AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1)))
{
    RefPointer<SceneObject> o(new SceneObject());
    o->attach(new BoxRenderable(id, box));
    o->setPosition(position);
    return o;
}

// Walks depth first and adds a node only if it has no children. The output is added to, not
// cleared, and its order follows the order of children, which the filing test relies on when it
// uses found[0].
void leaves(OctreeNode& node, std::vector<OctreeNode*>& out)
{
    if (node.getChildren().empty())
        out.push_back(&node);
    for (const auto& child : node.getChildren())
        leaves(*child, out);
}

// 400 by 400 in x and z. Splitting into four twice gives 16 leaves of 100 by 100, while y keeps
// its full range from -50 to 50.
const AABB kWorld(Vector3(0, -50, 0), Vector3(400, 50, 400));

} // namespace

TEST(OctreeSceneTest, FilesObjectsIntoLeavesByPosition)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<OctreeScene> scene(new OctreeScene());
    EXPECT_EQ(scene->getObjectCount(), 0u);
    scene->initializeOctree(kWorld, 2);
    std::vector<OctreeNode*> found;
    leaves(*scene->getRoot(), found);
    ASSERT_EQ(found.size(), 16u);
    // The lower x and z corner of each leaf. Within each group of four, z advances before x:
    // (0,0), (0,100), (100,0), (100,100). The groups follow one another in the same manner.
    const float order[16][2] = {{0, 0},   {0, 100},   {100, 0},   {100, 100}, {0, 200},   {0, 300},
                                {100, 200}, {100, 300}, {200, 0},   {200, 100}, {300, 0},   {300, 100},
                                {200, 200}, {200, 300}, {300, 200}, {300, 300}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(found[i]->getOriginalBounds().getMin(), Vector3(order[i][0], -50, order[i][1])) << i;
        EXPECT_EQ(found[i]->getOriginalBounds().getMax(), Vector3(order[i][0] + 100, 50, order[i][1] + 100)) << i;
    }

    // x = 100 lies on the face shared by leaf 0 and leaf 2. The object goes into leaf 0, the first
    // in order, and only once, as the count of 2 below confirms.
    RefPointer<SceneObject> onFace = object("face", Vector3(100, 0, 50));
    RefPointer<SceneObject> outside = object("outside", Vector3(-10, 0, 50));
    scene->addObject(onFace);
    EXPECT_EQ(found[0]->getObjects().size(), 1u);
    scene->addObject(outside);
    EXPECT_TRUE(env.logged("WARNING: An object was added to the scene outside the bounds of the octree."));
    // An object outside the world is not refused: it is kept in the root's own list and still
    // counts as part of the scene.
    EXPECT_EQ(scene->getRoot()->getObjects().size(), 1u);
    EXPECT_EQ(scene->getObjectCount(), 2u);

    Scene::ObjectList all;
    scene->getSceneObjects(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].get(), onFace.get()); // children before the node's own
    // Never added, though its position lies inside leaf 0. Removing it must leave the count as it
    // is.
    RefPointer<SceneObject> stranger = object("stranger", Vector3(5, 0, 5));
    scene->removeObject(stranger);
    EXPECT_EQ(scene->getObjectCount(), 2u);
    scene->removeObject(onFace);
    EXPECT_EQ(scene->getObjectCount(), 1u);
    // Building the tree again discards the objects still filed, here the one outside the bounds,
    // so they would have to be added anew.
    scene->initializeOctree(kWorld, 1);
    EXPECT_EQ(scene->getObjectCount(), 0u);
}

TEST(OctreeSceneTest, CullingFollowsTheObjectsWhereverTheyAre)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<OctreeScene> scene(new OctreeScene());
    // Three splits of a world 800000 wide give leaves of 100000. The objects under test sit 200000
    // from the origin, so a culling result that assumed places near the origin would be wrong.
    scene->initializeOctree(AABB(Vector3(-400000, -1000, -400000), Vector3(400000, 1000, 400000)), 3);
    RefPointer<SceneObject> far = object("far", Vector3(200000, 0, 0));
    RefPointer<SceneObject> behind = object("behind", Vector3(200000, 0, 500));
    RefPointer<SceneObject> home = object("home", Vector3(0, 0, 0));
    for (auto* o : {far.get(), behind.get(), home.get()})
        scene->addObject(o);

    // The camera stands at z = 20 and looks along -z. "far" is 20 in front of it, "behind" is 480
    // at its back and "home" is 200000 off to the side, so only the first is seen.
    PlacedCamera eye(Vector3(200000, 0, 20), 1000.0f);
    scene->flagVisible(*eye.camera);
    Scene::ObjectList visible;
    scene->getVisibleSceneObjects(visible);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].get(), far.get());

    // Leaves that never held an object are never visible.
    std::vector<OctreeNode*> found;
    leaves(*scene->getRoot(), found);
    int visibleLeaves = 0;
    for (OctreeNode* leaf : found)
        visibleLeaves += leaf->getVisible() ? 1 : 0;
    // The one visible leaf is the one that holds "far". The leaves of the other two objects are
    // out of view.
    EXPECT_EQ(visibleLeaves, 1);

    // A moved object is filed again and its node's bounds follow.
    home->setPosition(Vector3(200000, 0, -30));
    // The object now lies 50 in front of the camera. The scene is told of the move, and only the
    // next flagVisible() brings it into the result.
    scene->onSceneObjectMoved(home);
    scene->flagVisible(*eye.camera);
    // Emptied so that the count covers this pass alone.
    visible.clear();
    scene->getVisibleSceneObjects(visible);
    EXPECT_EQ(visible.size(), 2u);
}

TEST(OctreeSceneTest, RayPicksReportTheirOwnEntryPoints)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<OctreeScene> scene(new OctreeScene());
    scene->initializeOctree(AABB(Vector3(-400000, -1000, -400000), Vector3(400000, 1000, 400000)), 2);
    RefPointer<SceneObject> near = object("near", Vector3(200000, 0, -10));
    RefPointer<SceneObject> farther = object("farther", Vector3(200000, 0, -50), AABB(Vector3(-5, -5, -5), Vector3(5, 5, 5)));
    // The farther object is added first, so the order of adding cannot be what makes the nearer
    // one win.
    scene->addObject(farther);
    scene->addObject(near);
    const Ray ray(Vector3(200000, 0, 0), Vector3(0, 0, -1));
    Vector3 hit;
    float distance = 0.0f;
    EXPECT_EQ(scene->rayIntersectSelect(ray, hit, distance, 0.0f, true, false), near.get());
    // The near box reaches from z = -11 to -9, so the ray from z = 0 enters it after 9 units. The
    // distance goes to the face of the box and not to the object's centre at 10.
    EXPECT_FLOAT_EQ(distance, 9.0f);
    EXPECT_EQ(hit, Vector3(200000, 0, -9));

    // Precise: the renderables decide, answering the ray as it is; a box whose renderable is
    // not hit is skipped.
    static_cast<BoxRenderable*>(farther->getRenderables()[0].get())->bounds =
        AABB(Vector3(199995, -5, -55), Vector3(200005, 5, -45));
    // Moves the near object's renderable out of the ray's path, so the precise pick has to pass
    // over the nearer object and go on to the farther one. That one's front face at z = -45 gives
    // the distance 45.
    static_cast<BoxRenderable*>(near->getRenderables()[0].get())->bounds =
        AABB(Vector3(500, 500, 500), Vector3(501, 501, 501));
    EXPECT_EQ(scene->rayIntersectSelect(ray, hit, distance, 0.0f, true, true), farther.get());
    EXPECT_FLOAT_EQ(distance, 45.0f);

    const Ray miss(Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(scene->rayIntersectSelect(miss, hit, distance, 0.0f, false, false), nullptr);
    // A miss returns null and sets the distance to FLT_MAX, so a caller may compare distances
    // without testing for a hit first.
    EXPECT_EQ(distance, FLT_MAX);
}

TEST(OctreeSceneTest, BoundsThatChangeAfterFilingAreSeenAndPicked)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<OctreeScene> scene(new OctreeScene());
    scene->initializeOctree(AABB(Vector3(-400000, -1000, -400000), Vector3(400000, 1000, 400000)), 3);
    PlacedCamera eye(Vector3(200000, 0, 20), 1000.0f); // looks along -z
    // Flags visibility anew on every call, so each count reflects the scene as it is at that
    // moment.
    auto visible = [&]() {
        scene->flagVisible(*eye.camera);
        Scene::ObjectList out;
        scene->getVisibleSceneObjects(out);
        return out.size();
    };
    // Shoots straight down from y = 500 at the given z, so the y of the hit is the top of the box
    // that was found. That height means something only when an object is returned.
    auto pick = [&](float z, float& top) {
        Vector3 hit;
        float distance = 0.0f;
        SceneObject* found =
            scene->rayIntersectSelect(Ray(Vector3(200000, 500, z), Vector3(0, -1, 0)), hit, distance, 0.0f, true, false);
        top = hit.y;
        return found;
    };
    float top = 0.0f;

    // Filed empty behind the camera, then given a look that lies in front of it.
    RefPointer<SceneObject> late(new SceneObject());
    // z = 30 is 10 behind the camera, and without a renderable the object has no extent, so it is
    // neither seen nor picked at first.
    late->setPosition(Vector3(200000, 0, 30));
    scene->addObject(late);
    EXPECT_EQ(visible(), 0u);
    EXPECT_EQ(pick(-70, top), nullptr);
    late->attach(new BoxRenderable("late", AABB(Vector3(-2, -2, -102), Vector3(2, 2, -98))));
    // The attached box reaches from z = -72 to -68 in the world, in front of the camera. Nobody
    // told the scene by hand, so attaching alone has to refresh the bounds it culls and picks
    // with.
    EXPECT_EQ(visible(), 1u);
    EXPECT_EQ(pick(-70, top), late.get());
    EXPECT_FLOAT_EQ(top, 2.0f);

    // Filed far away, then placed by a new matrix in front of the camera: culled and picked
    // where it now is, and filed in the leaf of its new place.
    RefPointer<SceneObject> moved = object("moved", Vector3(-300000, 0, -300000));
    scene->addObject(moved);
    EXPECT_EQ(visible(), 1u);
    ZylEngine::Math::Matrix matrix(true);
    matrix.setPosition(Vector3(200000, 0, -200));
    // Unlike the earlier test, no onSceneObjectMoved() follows: setting the matrix alone must make
    // the scene file the object again.
    moved->setMatrix(matrix);
    EXPECT_EQ(visible(), 2u);
    EXPECT_EQ(pick(-200, top), moved.get());
    EXPECT_FLOAT_EQ(top, 1.0f);
    std::vector<OctreeNode*> found;
    leaves(*scene->getRoot(), found);
    for (OctreeNode* leaf : found)
        for (const auto& filed : leaf->getObjects())
            if (filed.get() == moved.get()) {
                // The original bounds are the leaf's share of the split world, so this tests the
                // place in the tree and not bounds that follow the leaf's contents.
                EXPECT_TRUE(leaf->getOriginalBounds().pointInside(Vector3(200000, 0, -200)));
            }

    // Removed objects change the tree no more.
    scene->removeObject(moved);
    // The link back to the scene is cleared on removal, so the matrix set next no longer reaches
    // the tree and only "late" is left in the count.
    EXPECT_EQ(moved->getScene(), nullptr);
    moved->setMatrix(ZylEngine::Math::Matrix(true));
    EXPECT_EQ(scene->getObjectCount(), 1u);
}
