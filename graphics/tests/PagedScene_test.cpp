/*
 * Exercises scenes that split the world into square or cubic pages, keep node positions local to a
 * page, and load and unload pages around a camera or a chosen centre. Recording callbacks turn
 * page events into strings such as "load 0,2,-1", so a test compares both the events and their
 * order. Camera-driven paging runs inside the broadcast frame message: a test moves a node, calls
 * frame, then reads the recorded calls, clearing them between steps. A scene has to be initialised
 * before it can create nodes, and a node has to be in the scene before its position is split into
 * page and local part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/ServiceEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/PagedSceneXYZ.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "support/SceneSupport.h"

using namespace ZylGraphics;
using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Writes each event as a verb and a page key. The callback receives the LOD last, but the key puts
// it first, so page x 5, z 0 at LOD 0 is recorded as "load 0,5,0".
class RecordingXZ : public PagedSceneXZCallback {
public:
    void onLoadPage(PagedSceneXZ&, int x, int z, int lod) override { calls.push_back("load " + PagedSceneXZ::makeKey(lod, x, z)); }
    void onUnloadPage(PagedSceneXZ&, int x, int z, int lod) override
    {
        calls.push_back("unload " + PagedSceneXZ::makeKey(lod, x, z));
    }
    // Holds the events oldest first and is not emptied by the class, so a test clears it before
    // the step it wants to look at alone.
    std::vector<std::string> calls;
};

// The cubic counterpart: its keys have four fields in the order LOD, x, y, z.
class RecordingXYZ : public PagedSceneXYZCallback {
public:
    void onLoadPage(PagedSceneXYZ&, int x, int y, int z, int lod) override
    {
        calls.push_back("load " + PagedSceneXYZ::makeKey(lod, x, y, z));
    }
    void onUnloadPage(PagedSceneXYZ&, int x, int y, int z, int lod) override
    {
        calls.push_back("unload " + PagedSceneXYZ::makeKey(lod, x, y, z));
    }
    std::vector<std::string> calls;
};

// The scenes do their camera paging while this message is delivered, so an exception raised during
// paging comes out of this call and a test can catch it here.
void frame(ServiceTest::ServiceEnvironment& env)
{
    static_cast<RecordingTest::RecordingEnvironment&>(env).messages().broadcastMessage("Application.OnFrame", {});
}

// Returns a counted reference as well as attaching the camera, so the test can hand the same
// camera to the render queries later.
RefPointer<Camera> cameraOn(SceneNode* node)
{
    RefPointer<Camera> camera(new Camera(new PerspectiveProjection(1.0f, 1000.0f, 1.0f, 0.78f)));
    node->addRenderable(camera.get());
    return camera;
}

/// A paged XZ scene with one camera node at local (50, 0, 50) of LOD-0 page (0, 0).
struct XZWorld {
    // The order matters: createSceneNode throws on a scene that has not been initialised, and a
    // position is only turned into page and local part once the node is in a scene. The callback
    // is added last and without initial loads, so its list stays empty until the test triggers
    // paging.
    explicit XZWorld(bool byCamera = true)
    {
        // Page size 100, a factor of 4 between LODs, 3 LODs and a radius of 1 page. Page sizes are
        // therefore 100, 400 and 1600, and each LOD keeps a 3 x 3 block.
        scene->intitialize(100.0f, 4, 3, 1, byCamera);
        node = static_cast<PagedSceneXZNode*>(scene->createSceneNode());
        scene->addSceneNode(node);
        node->setPosition(Vector3(50.0f, 0.0f, 50.0f));
        camera = cameraOn(node.get());
        scene->addCallback(callback.get(), false);
    }
    RefPointer<PagedSceneXZ> scene{new PagedSceneXZ()};
    RefPointer<PagedSceneXZNode> node;
    RefPointer<Camera> camera;
    RefPointer<RecordingXZ> callback{new RecordingXZ()};
};

// Builds the expected events in the order the scene reports them, which is the order of the key
// strings and not of the numbers. A minus sign sorts before the digits, so "0,-1,1" comes before
// "0,0,-1". The keys are taken by value, so sorting leaves the caller's list alone.
std::vector<std::string> prefixed(const std::string& verb, std::vector<std::string> keys)
{
    std::sort(keys.begin(), keys.end());
    for (std::string& key : keys)
        key = verb + " " + key;
    return keys;
}

} // namespace

TEST(PagedSceneXZTest, CameraPagesLoadInKeyOrderAndMoveByTheirDifference)
{
    ServiceTest::ServiceEnvironment env;
    XZWorld world;
    frame(env);
    std::vector<std::string> expected;
    // Three LODs of 3 x 3 pages around page (0, 0) make the 27 loads expected from the first
    // frame.
    for (int lod = 0; lod < 3; ++lod)
        for (int x = -1; x <= 1; ++x)
            for (int z = -1; z <= 1; ++z)
                expected.push_back(PagedSceneXZ::makeKey(lod, x, z));
    EXPECT_EQ(world.callback->calls, prefixed("load", expected));
    EXPECT_EQ(world.scene->getLoadedPages().size(), 27u);
    EXPECT_TRUE(env.logged("Camera changed pages.  Updating Scene Pages."));
    EXPECT_TRUE(env.logged("   PageID: 0,-1,-1, LOD: 0, X: -1, Z: -1"));

    // A frame without a page change does nothing.
    world.callback->calls.clear();
    // Position 60 is still on page 0, so only the local position differs and the page lists need
    // no update.
    world.node->setPosition(Vector3(60.0f, 0.0f, 60.0f));
    frame(env);
    EXPECT_TRUE(world.callback->calls.empty());

    // World x 150 is page 1 at LOD 0, so the block moves from columns -1..1 to 0..2: column -1
    // leaves and column 2 enters, three pages each. At LOD 1 a page is 400 wide, so 150 is still
    // page 0 there and the coarser LODs report nothing.
    world.node->setPosition(Vector3(150.0f, 0.0f, 50.0f));
    frame(env);
    const std::vector<std::string> unloads = prefixed("unload", {"0,-1,-1", "0,-1,0", "0,-1,1"});
    const std::vector<std::string> loads = prefixed("load", {"0,2,-1", "0,2,0", "0,2,1"});
    // One combined list pins the order too: all unloads come before the first load.
    std::vector<std::string> both = unloads;
    both.insert(both.end(), loads.begin(), loads.end());
    EXPECT_EQ(world.callback->calls, both);
}

TEST(PagedSceneXZTest, CameraOffLODZeroThrows)
{
    ServiceTest::ServiceEnvironment env;
    XZWorld world;
    // The third argument is the LOD. Only a camera node at LOD 0 can be the centre of the page
    // lists.
    world.node->setPage(0, 0, 1);
    try {
        frame(env);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "*** ERROR: Error in PagedSceneXZ::updatePageLists.  Camera SceneNode not in LOD 0.");
    }
    // The LOD check comes before any page is reported, so a failed update leaves the callback
    // without half a set of loads.
    EXPECT_TRUE(world.callback->calls.empty());
}

TEST(PagedSceneXZTest, NodePositionsMoveToTheirPage)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<PagedSceneXZ> scene(new PagedSceneXZ());
    scene->intitialize(100.0f, 4, 3, 1, false);
    // Each row obeys x = page * 100 + local with local in 0 up to but not including 100. For -25
    // that gives page -1 and local 75, since -100 + 75 = -25. The last field tells whether the
    // node should report a page change.
    struct Case {
        float x;
        int page;
        float local;
        bool changed;
    };
    // A value just below zero rounds to the page edge and stays on its page.
    const Case cases[] = {{250.0f, 2, 50.0f, true},  {-25.0f, -1, 75.0f, true}, {100.0f, 1, 0.0f, true},
                          {-0.0f, 0, 0.0f, false},   {99.5f, 0, 99.5f, false},  {1.0e9f, 10000000, 0.0f, true},
                          {-1.0e-6f, 0, 0.0f, false}};
    // The row -1.0e-6 is the delicate one: 100 - 0.000001 rounds to exactly 100 in a float, which
    // is outside the local range. The expected result is page 0 at local 0 with no page change.
    for (const Case& c : cases) {
        RefPointer<PagedSceneXZNode> node(static_cast<PagedSceneXZNode*>(scene->createSceneNode()));
        scene->addSceneNode(node);
        // Clears whatever creating and adding the node may have flagged, so the last check sees
        // only the effect of setPosition.
        node->clearPageChanged();
        node->setPosition(Vector3(c.x, 7.0f, 0.0f));
        int x = 0, z = 0, lod = 0;
        node->getPage(x, z, lod);
        EXPECT_EQ(x, c.page) << c.x;
        EXPECT_GE(node->getPosition().x, 0.0f) << c.x;
        EXPECT_LT(node->getPosition().x, 100.0f) << c.x;
        EXPECT_FLOAT_EQ(node->getPosition().x, c.local) << c.x;
        EXPECT_EQ(node->getPosition().y, 7.0f);
        EXPECT_EQ(node->getPageChanged(), c.changed) << c.x;
    }

    // Values that cannot be paged throw instead of looping for ever.
    RefPointer<PagedSceneXZNode> node(static_cast<PagedSceneXZNode*>(scene->createSceneNode()));
    scene->addSceneNode(node);
    // NaN and infinity belong to no page, and -1.0e30 / 100 is a page number far beyond the range
    // of int.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f};
    for (float value : bad)
        EXPECT_THROW(node->setPosition(Vector3(value, 0.0f, 0.0f)), ZylEngine::Exception) << value;
    // With a page size of 0 no number of pages can bring 5 into range, so this has to be refused
    // as well.
    RefPointer<PagedSceneXZ> flat(new PagedSceneXZ());
    flat->intitialize(0.0f, 4, 3, 1, false);
    RefPointer<PagedSceneXZNode> onFlat(static_cast<PagedSceneXZNode*>(flat->createSceneNode()));
    flat->addSceneNode(onFlat);
    EXPECT_THROW(onFlat->setPosition(Vector3(5.0f, 0.0f, 0.0f)), ZylEngine::Exception);

    // Children and unattached nodes keep what they are given; translate normalises roots.
    RefPointer<PagedSceneXZNode> child(new PagedSceneXZNode());
    node->setPosition(Vector3(10.0f, 0.0f, 10.0f));
    node->addChildNode(child);
    child->setPosition(Vector3(-500.0f, 0.0f, 0.0f));
    EXPECT_EQ(child->getPosition().x, -500.0f);
    // 10 + 95 = 105 becomes page 1, local 5. The child reports page 1 through its parent without
    // being moved itself. The result also relies on the three refused positions having left the
    // node on page 0.
    node->translate(Vector3(95.0f, 0.0f, 0.0f));
    int x = 0, z = 0, lod = 0;
    child->getPage(x, z, lod);
    EXPECT_EQ(x, 1);
    EXPECT_FLOAT_EQ(node->getPosition().x, 5.0f);

    // The value map sets the page; the position is taken as given.
    ZylEngine::Tools::ValueMap values;
    // Only page-x is supplied. The z position of 250 would be page 2 if it were split, but here it
    // stays 250 on page 0.
    values["page-x"] = ZylEngine::Tools::Variant(4);
    node->setTransformValues(Vector3(-3.0f, 0.0f, 250.0f), ZylEngine::Math::Quaternion(), values, Vector3(1, 1, 1));
    node->getPage(x, z, lod);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(node->getPosition().z, 250.0f);
}

TEST(PagedSceneXZTest, WorldAndPageConversions)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<PagedSceneXZ> scene(new PagedSceneXZ());
    scene->intitialize(100.0f, 4, 3, 1, false);
    // Page size grows by the factor per LOD: 100 * 4 * 4 = 1600.
    EXPECT_EQ(scene->getPageSize(2), 1600.0f);
    int x = 0, z = 0;
    Vector3 local;
    // A coordinate exactly on an edge belongs to the page that starts there: -100 is page -1 at
    // local 0, not page -2 at local 100. World -50 is page -1 at local 50.
    scene->convertWorldToPagePosition(-50.0, 3.0, -100.0, 0, x, z, local);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, -1);
    EXPECT_EQ(local, Vector3(50.0f, 3.0f, 0.0f));
    double wx = 0, wy = 0, wz = 0;
    // Here the LOD is the first argument, unlike in the call above. At LOD 1 pages are 400 wide,
    // so x is -2 * 400 + 1 = -799 and z is 3 * 400 + 3 = 1203.
    scene->convertPageToWorldPosition(1, -2, 3, Vector3(1.0f, 2.0f, 3.0f), wx, wy, wz);
    EXPECT_EQ(wx, -799.0);
    EXPECT_EQ(wz, 1203.0);

    RefPointer<PagedSceneXZNode> node(static_cast<PagedSceneXZNode*>(scene->createSceneNode()));
    // The node has been created but not yet added, so there is no page size to work out a world
    // position from.
    EXPECT_THROW(node->getWorldPosition(), ZylEngine::Exception);
    scene->addSceneNode(node);
    node->setPosition(Vector3(-150.0f, 0.0f, 450.0f));
    EXPECT_EQ(node->getWorldPosition(), Vector3(-150.0f, 0.0f, 450.0f));
    // The node sits at LOD 0 page (-2, 4), local (50, 50). At LOD 1 world -150 is -400 + 250, page
    // -1, and world 450 is 400 + 50, page 1.
    node->getLODPosition(1, x, z, local);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, 1);
    EXPECT_EQ(local, Vector3(250.0f, 0.0f, 50.0f));
}

TEST(PagedSceneXZTest, NodesAreDrawnRelativeToTheCameraPage)
{
    ServiceTest::ServiceEnvironment env;
    XZWorld world(false);
    RefPointer<PagedSceneXZNode> node(static_cast<PagedSceneXZNode*>(world.scene->createSceneNode()));
    world.scene->addSceneNode(node);
    node->addRenderable(new SceneTest::BoxRenderable("box"));
    node->setPosition(Vector3(10.0f, 0.0f, 10.0f));
    AABB bounds;
    node->getRenderBounds(*world.camera, bounds);
    EXPECT_EQ(bounds.getMin(), Vector3(9.0f, -1.0f, 9.0f));
    // The node is now on page 1 at local 10 while the camera is on page 0, so it is drawn at 10 +
    // 1 * 100 = 110; the box reaches 1 unit further down, to 109.
    node->setPosition(Vector3(110.0f, 0.0f, 10.0f));
    node->getRenderBounds(*world.camera, bounds);
    EXPECT_EQ(bounds.getMin(), Vector3(109.0f, -1.0f, 9.0f));
    world.node->setPosition(Vector3(-150.0f, 0.0f, 50.0f)); // camera to page -2
    Matrix m;
    // Three pages lie between node page 1 and camera page -2, so x is 10 + 3 * 100 = 310. The
    // camera's own local position of 50 is not subtracted; only its page counts.
    node->getRenderMatrix(*world.camera, m);
    EXPECT_EQ(m.getPosition(), Vector3(310.0f, 0.0f, 10.0f));
}

TEST(PagedSceneXZTest, CentrePageCallbacksAndPageRemoval)
{
    ServiceTest::ServiceEnvironment env;
    XZWorld world(false);
    // Initialises the same scene again with 2 LODs and radius 0, which leaves one page per LOD and
    // keeps the expected lists short.
    world.scene->intitialize(100.0f, 4, 2, 0, false);
    // LOD 0 page 5 starts at world 500, which lies on LOD 1 page 1 (400 to 800); hence "1,1,0". No
    // frame is needed: the calls arrive during setCenterPage.
    world.scene->setCenterPage(5, 0, false);
    EXPECT_EQ(world.callback->calls, (std::vector<std::string>{"load 0,5,0", "load 1,1,0"}));
    EXPECT_TRUE(env.logged("Setting Center Page to 5, 0 (From: -1000000, -1000000)"));
    world.callback->calls.clear();
    world.scene->setCenterPage(5, 0, false);
    EXPECT_TRUE(world.callback->calls.empty());
    // The last argument forces a reload even though the centre is the same: everything is unloaded
    // first, then loaded again.
    world.scene->setCenterPage(5, 0, true);
    EXPECT_EQ(world.callback->calls,
              (std::vector<std::string>{"unload 0,5,0", "unload 1,1,0", "load 0,5,0", "load 1,1,0"}));

    // A new callback hears only about its own pages; the loaded set stays.
    RefPointer<RecordingXZ> second(new RecordingXZ());
    world.callback->calls.clear();
    // The two loads name page 0, where the world's camera node stands, and not the centre page 5
    // set above.
    world.scene->addCallback(second.get(), true);
    EXPECT_EQ(second->calls, (std::vector<std::string>{"load 0,0,0", "load 1,0,0"}));
    EXPECT_TRUE(world.callback->calls.empty());
    // Registers the same callback a second time. One removeCallback has to drop both registrations
    // and still report each unload just once.
    world.scene->addCallback(second.get(), false);
    second->calls.clear();
    world.scene->removeCallback(second.get(), true);
    EXPECT_EQ(second->calls, (std::vector<std::string>{"unload 0,0,0", "unload 1,0,0"}));
    world.scene->setCenterPage(6, 0, false);
    EXPECT_EQ(second->calls.size(), 2u);

    RefPointer<PagedSceneXZNode> far(static_cast<PagedSceneXZNode*>(world.scene->createSceneNode()));
    world.scene->addSceneNode(far);
    far->setPosition(Vector3(250.0f, 0.0f, 0.0f));
    const unsigned before = world.scene->getSceneNodeCount();
    // The node is on page (2, 0) of LOD 0, so asking for the same page numbers at LOD 1 removes
    // nothing.
    world.scene->removeSceneNodesOnPage(2, 0, 1);
    EXPECT_EQ(world.scene->getSceneNodeCount(), before);
    world.scene->removeSceneNodesOnPage(2, 0, 0);
    EXPECT_EQ(world.scene->getSceneNodeCount(), before - 1);
    // The local reference keeps the removed node alive for this check. It has left the count, yet
    // getScene still returns the scene, so a non-null scene does not prove membership.
    EXPECT_EQ(far->getScene(), world.scene.get());
}

TEST(PagedSceneXZTest, CopiesPageOnTheirOwnAndUninitialisedScenesWait)
{
    ServiceTest::ServiceEnvironment env;
    XZWorld world;
    {
        // The copy lives only inside this block. The frame after it has to give 27 calls: a copy
        // that shared the paging could add to them, and its destruction must not detach the
        // original from the frame message.
        RefPointer<PagedSceneXZ> copy(new PagedSceneXZ(*world.scene));
    }
    frame(env);
    EXPECT_EQ(world.callback->calls.size(), 27u);

    RefPointer<PagedSceneXZ> fresh(new PagedSceneXZ());
    EXPECT_THROW(fresh->createSceneNode(), ZylEngine::Exception);
    // Made directly because createSceneNode refuses to work before initialisation. Neither asking
    // for initial loads nor a frame may page anything in this state.
    RefPointer<PagedSceneXZNode> node(new PagedSceneXZNode());
    fresh->addSceneNode(node);
    RefPointer<Camera> camera = cameraOn(node.get());
    RefPointer<RecordingXZ> callback(new RecordingXZ());
    fresh->addCallback(callback.get(), true);
    frame(env);
    EXPECT_TRUE(callback->calls.empty());
    EXPECT_TRUE(fresh->getLoadedPages().empty());
}

TEST(PagedSceneXYZTest, CubicPagesFollowTheCamera)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<PagedSceneXYZ> scene(new PagedSceneXYZ());
    RefPointer<RecordingXYZ> callback(new RecordingXYZ());
    scene->addCallback(callback.get(), false);

    // A camera node made directly before intitialize: the frame does nothing.
    RefPointer<PagedSceneXYZNode> node(new PagedSceneXYZNode());
    scene->addSceneNode(node);
    RefPointer<Camera> camera = cameraOn(node.get());
    frame(env);
    EXPECT_TRUE(callback->calls.empty());

    scene->intitialize(100.0f, 2, 2, 1);
    node->setPosition(Vector3(50.0f, 50.0f, 50.0f));
    // Position (50, 50, 50) is on the page the node already had, so the change flag is raised by
    // hand to have the next frame build the page lists.
    node->flagPageChanged();
    frame(env);
    // Two LODs of 3 x 3 x 3 pages: 2 * 27 = 54.
    EXPECT_EQ(callback->calls.size(), 54u);
    EXPECT_TRUE(std::is_sorted(callback->calls.begin(), callback->calls.end()));
    EXPECT_TRUE(env.logged("New Loaded Page List: "));
    EXPECT_TRUE(env.logged(std::string(39, '-')));

    callback->calls.clear();
    // Page y goes from 0 to 1 at LOD 0, so the nine pages at y -1 leave and the nine at y 2 enter.
    // LOD 1 pages are 200 high and 150 is still on page 0 there.
    node->setPosition(Vector3(50.0f, 150.0f, 50.0f));
    frame(env);
    ASSERT_EQ(callback->calls.size(), 18u);
    // rfind with start 0 is a test for a prefix. The commas on both sides keep z, the last field,
    // from matching; the value 2 can only come from y, because x stays within -1..1.
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(callback->calls[n].rfind("unload 0,", 0), 0u) << callback->calls[n];
        EXPECT_NE(callback->calls[n].find(",-1,"), std::string::npos) << callback->calls[n];
        EXPECT_EQ(callback->calls[9 + n].rfind("load 0,", 0), 0u) << callback->calls[9 + n];
        EXPECT_NE(callback->calls[9 + n].find(",2,"), std::string::npos) << callback->calls[9 + n];
    }

    // Below zero on Y, translate and the LOD-0 rule.
    node->setPosition(Vector3(50.0f, -10.0f, 50.0f));
    int x = 0, y = 0, z = 0, lod = 0;
    node->getPage(x, y, z, lod);
    EXPECT_EQ(y, 0); // from page 1, local -10 is page 0 at 90
    EXPECT_FLOAT_EQ(node->getPosition().y, 90.0f);
    node->translate(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(node->getPosition().x, 60.0f);
    EXPECT_THROW(node->setPosition(Vector3(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f)),
                 ZylEngine::Exception);
    node->setPage(0, 0, 0, 1);
    node->flagPageChanged();
    try {
        frame(env);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "*** ERROR: Error in PagedSceneXYZ::updatePageLists.  Camera SceneNode not in LOD 0.");
    }
}

TEST(PagedSceneXYZTest, CallbacksHearOnlyAboutTheirOwnPages)
{
    ServiceTest::ServiceEnvironment env;
    RefPointer<PagedSceneXYZ> scene(new PagedSceneXYZ());
    scene->intitialize(100.0f, 2, 1, 0);
    RefPointer<PagedSceneXYZNode> node(static_cast<PagedSceneXYZNode*>(scene->createSceneNode()));
    scene->addSceneNode(node);
    node->setPosition(Vector3(-50.0f, 250.0f, 50.0f));
    RefPointer<Camera> camera = cameraOn(node.get());
    RefPointer<RecordingXYZ> first(new RecordingXYZ());
    scene->addCallback(first.get(), true);
    // With one LOD and radius 0 the callback's only page is the camera's: -50, 250, 50 gives (-1,
    // 2, 0). It is told at once, while the scene's own loaded list stays empty until a frame runs.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"load 0,-1,2,0"}));
    EXPECT_TRUE(scene->getLoadedPages().empty());
    scene->addCallback(first.get(), false);
    first->calls.clear();
    scene->removeCallback(first.get(), true);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"unload 0,-1,2,0"}));
    first->calls.clear();
    frame(env);
    EXPECT_TRUE(first->calls.empty()); // both registrations are gone
    EXPECT_EQ(scene->getLoadedPages().size(), 1u);

    RefPointer<PagedSceneXYZNode> other(static_cast<PagedSceneXYZNode*>(scene->createSceneNode()));
    scene->addSceneNode(other);
    // This also splits to page (-1, 2, 0), at local (90, 10, 90), so the removal takes both this
    // node and the camera node: the count falls by 2.
    other->setPosition(Vector3(-10.0f, 210.0f, 90.0f));
    const unsigned count = scene->getSceneNodeCount();
    scene->removeSceneNodesOnPage(-1, 2, 0, 0);
    EXPECT_EQ(scene->getSceneNodeCount(), count - 2);
}

TEST(PagedSceneTest, LibraryRegistersThePagedSceneFactories)
{
    ServiceTest::ServiceEnvironment env;
    // The renderer is started before the scenes are created by name. The casts below give null if
    // a name yields some other scene type.
    env.startRenderer();
    RefPointer<Scene> xz(Scene::create("PagedSceneXZ"));
    RefPointer<Scene> xyz(Scene::create("PagedSceneXYZ"));
    EXPECT_NE(dynamic_cast<PagedSceneXZ*>(xz.get()), nullptr);
    EXPECT_NE(dynamic_cast<PagedSceneXYZ*>(xyz.get()), nullptr);
}
