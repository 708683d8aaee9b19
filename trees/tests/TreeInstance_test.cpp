// Tree instances choosing and cross-fading levels, zone collections, and the plug-in entry.
#include <gtest/gtest.h>

#include <cmath>

#include "TreeTestSupport.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Frustum.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylTrees/TreeBranchDefClutter.h"
#include "ZylTrees/TreeInstance.h"
#include "ZylTrees/ZoneTreeCollection.h"

using namespace ZylTrees;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// A tree that records the levels and opacities it is asked to draw.
class RecordingTree : public Tree {
public:
    // Draws nothing and only notes the call. The order of calls is kept, and the fade test depends
    // on it.
    void render(ZylGraphics::Renderer&, int lod, float opacity) override { draws.emplace_back(lod, opacity); }
    std::vector<std::pair<int, float>> draws;
};

// The tests move the view with chooseFrom, let time pass with update, and look at the outcome
// through draw, which returns the levels and opacities that reached the recording tree.
class TreeInstanceTest : public ::testing::Test {
protected:
    TreeInstanceTest()
    {
        node = new ZylGraphics::SceneNode();
        instance = new TreeInstance();
        tree = new RecordingTree();
        instance->setTree(tree.get());
        // Being added to a node gives the instance its owner. Without one it settles on level 0 at
        // any distance, as a later test shows.
        node->addRenderable(instance.get());
    }

    /// Chooses the level with the view at (x, 0, 0) and the node at the origin.
    void chooseFrom(float x, int viewDistance = 400)
    {
        Matrix view(true);
        view.setPosition(Vector3(x, 0.0f, 0.0f));
        ZylGraphics::Frustum frustum;
        frustum.setMatrix(view);
        // Only the frustum carries the view's position. The camera is never moved here; it
        // supplies the scene settings that the tests change.
        instance->updateLOD(frustum, camera, viewDistance);
    }

    std::vector<std::pair<int, float>> draw()
    {
        // Emptying the record first makes the result hold this render's draws alone.
        tree->draws.clear();
        instance->render(environment.renderer(), camera);
        return tree->draws;
    }

    // Declared first, so it is built before the node, instance and tree and destroyed after them.
    TreeTest::TreeEnvironment environment;
    ZylGraphics::Camera camera;
    RefPointer<ZylGraphics::SceneNode> node;
    RefPointer<TreeInstance> instance;
    RefPointer<RecordingTree> tree;
};

using Draws = std::vector<std::pair<int, float>>;

} // namespace

TEST_F(TreeInstanceTest, TheLevelFollowsTheSquaredDistanceAgainstTheScaledViewDistance)
{
    EXPECT_TRUE(instance->hasRenderFlag("geometry"));
    EXPECT_EQ(draw(), (Draws{{0, 1.0f}})); // before any choice: level 0, full
    // Level 1 starts at 100 units for a view distance of 400 and untouched settings. That is a
    // squared distance of 10000, so the root of 9999 falls just short of it.
    chooseFrom(std::sqrt(9999.0f));
    EXPECT_EQ(instance->getCurrentLOD(), 0);
    EXPECT_EQ(instance->getPreviousLOD(), 0); // the first choice settles without a fade
    chooseFrom(100.0f);
    EXPECT_EQ(instance->getCurrentLOD(), 1);

    struct Bias {
        float bias;
        float settledAt; // the distance at which level 1 starts for view distance 400
    };
    // A larger bias keeps level 0 for longer: at a view distance of 400, level 1 starts at 180
    // units for bias 1 and at 20 for bias 0.
    for (const Bias& b : {Bias{1.0f, 180.0f}, Bias{0.0f, 20.0f}}) {
        // A new instance in each pass starts without a level or fade left over from the pass
        // before.
        RefPointer<TreeInstance> other(new TreeInstance());
        node->addRenderable(other.get());
        camera.getSceneSettings()["objectlodbias"] = ZylEngine::Tools::Variant(b.bias);
        Matrix view(true);
        // The two views stand one per cent either side of the threshold: 178.2 and 181.8 units for
        // bias 1, 19.8 and 20.2 for bias 0.
        view.setPosition(Vector3(b.settledAt * 0.99f, 0, 0));
        ZylGraphics::Frustum near;
        near.setMatrix(view);
        other->updateLOD(near, camera, 400);
        EXPECT_EQ(other->getCurrentLOD(), 0) << b.bias;
        view.setPosition(Vector3(b.settledAt * 1.01f, 0, 0));
        ZylGraphics::Frustum far;
        far.setMatrix(view);
        other->updateLOD(far, camera, 400);
        EXPECT_EQ(other->getCurrentLOD(), 1) << b.bias;
    }
}

TEST_F(TreeInstanceTest, ASwitchCrossFadesOverTwoSeconds)
{
    // The first choice settles at once on level 0, so that the second one has a level to fade
    // from.
    chooseFrom(10.0f);
    chooseFrom(500.0f);
    EXPECT_EQ(instance->getLODBlend(), 0.0f);
    instance->update(0.5f);
    // The old level is drawn first and stays full while the new one comes in; only then does the
    // old one go. After t seconds the new level has opacity min(1, t) and the old one min(1, 2 -
    // t): 0.5 and 1 at half a second, 1 and 0.5 at one and a half.
    EXPECT_EQ(draw(), (Draws{{0, 1.0f}, {1, 0.5f}}));
    instance->update(0.5f);
    EXPECT_EQ(draw(), (Draws{{0, 1.0f}, {1, 1.0f}}));
    chooseFrom(600.0f); // the same choice again during the fade changes nothing
    instance->update(0.5f);
    EXPECT_EQ(draw(), (Draws{{0, 0.5f}, {1, 1.0f}}));
    instance->update(0.5f);
    EXPECT_EQ(draw(), (Draws{{1, 1.0f}}));
    // The end of the fade makes the previous level equal to the current one, which leaves a single
    // draw.
    EXPECT_EQ(instance->getPreviousLOD(), 1);

    // The node's opacity scales the opacity of the draw, here 1 × 0.5.
    node->setOpacity(0.5f);
    EXPECT_EQ(draw(), (Draws{{1, 0.5f}}));

    camera.getSceneSettings()["enablehighresmeshes"] = ZylEngine::Tools::Variant(false);
    // By distance alone this view would choose level 0; with high-resolution meshes turned off the
    // instance stays at level 1.
    chooseFrom(1.0f);
    EXPECT_EQ(instance->getCurrentLOD(), 1);
}

TEST_F(TreeInstanceTest, AnInstanceWithoutAnOwnerChoosesLevelZero)
{
    RefPointer<TreeInstance> loose(new TreeInstance());
    loose->setTree(tree.get());
    Matrix view(true);
    // A million units away, an instance with an owner would take level 1.
    view.setPosition(Vector3(1e6f, 0, 0));
    ZylGraphics::Frustum frustum;
    frustum.setMatrix(view);
    loose->updateLOD(frustum, camera, 400);
    EXPECT_EQ(loose->getCurrentLOD(), 0);
    ZylEngine::Math::Ray ray(Vector3(0, 0, 0), Vector3(1, 0, 0));
    Vector3 p, n;
    float d = 0;
    EXPECT_FALSE(loose->rayIntersect(ray, p, n, d));
    RefPointer<TreeInstance> empty(new TreeInstance());
    EXPECT_FALSE(empty->getBounds().isValid());
}

TEST_F(TreeInstanceTest, AZoneCollectsTheMatricesOfTheLevelsSet)
{
    // The zone is given plain pointers and does not own the entries. Holding each through a
    // unique_ptr keeps its address fixed while the vector grows.
    std::vector<std::unique_ptr<ZoneTreeEntry>> entries;
    ZoneTreeCollection zone;
    // Three of these five are collected. Level 1 is counted twice though only one entry asks for
    // it, so a level above 1 can be collected as level 1 too.
    for (int lod : {0, 1, 2, -1, 3}) {
        Matrix m(true);
        m.setPosition(Vector3(float(entries.size()), 0, 0));
        entries.push_back(std::make_unique<ZoneTreeEntry>(tree.get(), m));
        entries.back()->setLOD(lod);
        zone.addEntry(entries.back().get());
    }
    EXPECT_EQ(zone.render(environment.renderer(), nullptr), 3);
    EXPECT_EQ(zone.getCount(0), 1);
    EXPECT_EQ(zone.getCount(1), 2);
    // Collecting an entry resets its level to -1, so a second render without new levels finds
    // nothing. Levels have to be set again before each render.
    for (const auto& entry : entries)
        EXPECT_EQ(entry->getLOD(), -1);
    EXPECT_EQ(zone.render(environment.renderer(), nullptr), 0);

    // More entries at one level than the buffer holds: the buffer's 100 are collected.
    ZoneTreeCollection crowded;
    std::vector<std::unique_ptr<ZoneTreeEntry>> many;
    for (int i = 0; i < 150; ++i) {
        many.push_back(std::make_unique<ZoneTreeEntry>(tree.get(), Matrix(true)));
        many.back()->setLOD(0);
        crowded.addEntry(many.back().get());
    }
    EXPECT_EQ(crowded.render(environment.renderer(), nullptr), 100);
    // A matrix takes 64 bytes, sixteen floats, so 100 of them fill 6400 bytes and nothing is
    // written past them.
    EXPECT_EQ(crowded.getInstances(0)->getWrittenBytes(), 100u * 64u);
    // After clear the zone has no entries to visit, although the entries themselves live on in the
    // vector.
    crowded.clear();
    EXPECT_EQ(crowded.render(environment.renderer(), nullptr), 0);
}

TEST_F(TreeInstanceTest, AZoneResortsOnlyAfterEnoughMovement)
{
    Matrix at10(true), at20(true);
    at10.setPosition(Vector3(10, 0, 0));
    at20.setPosition(Vector3(20, 0, 0));
    ZoneTreeEntry far(tree.get(), at20), near(tree.get(), at10);
    ZoneTreeCollection zone;
    // The farther entry goes in first, so finding the nearer one in front proves that the first
    // call sorted.
    zone.addEntry(&far);
    zone.addEntry(&near);
    auto sortFrom = [&](float x) {
        Matrix view(true);
        view.setPosition(Vector3(x, 0, 0));
        ZylGraphics::Frustum frustum;
        frustum.setMatrix(view);
        zone.sort(frustum, Matrix(true));
    };
    sortFrom(0.0f);
    EXPECT_EQ(zone.getEntries()[0], &near);
    // Steps of 5 units (25 each) to the far side: the order changes on the ninth step only.
    for (int step = 1; step <= 8; ++step) {
        // From the fourth step, at x = 20, the other entry is the closer one, yet the old order
        // stands. Eight steps add up to 200, which is not enough for a new sort; the ninth brings
        // 225.
        sortFrom(5.0f * float(step));
        EXPECT_EQ(zone.getEntries()[0], &near) << step;
    }
    sortFrom(45.0f);
    // Seen from x = 45 the entries are 25 and 35 units away, so the one at 20 now leads.
    EXPECT_EQ(zone.getEntries()[0], &far);
}

TEST_F(TreeInstanceTest, ThePlugInRegistersTheTreeClassesFromAnExtensionList)
{
    auto* manager = new ZylEngine::Services::ExtensionManager();
    // The manager has to be in place before the parse, since the extension is looked up in it
    // afterwards.
    environment.core().addService("ExtensionManager", manager);
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    RefPointer<ZylEngine::IO::XMLParser> parser(new ZylEngine::IO::XMLParser(
        new ZylEngine::Services::ExtensionConfigXMLParserCallback(environment.core()),
        R"(<extension path="libZylTrees.so"/>)"));
    // Parsing is what loads the library named in the list; the extension and its classes are
    // looked for only after this.
    parser->parse();
    ZylEngine::Base::Extension* extension = manager->getExtension("Zyl Debugging Tools");
    EXPECT_STREQ(extension->getVersion(), "1.0.0");
    EXPECT_STREQ(extension->getAuthor(), "Halvern Inc");
    for (const char* name : {"Tree", "TreeGenerator", "TreeBranchDefClutter"})
        EXPECT_TRUE(factory.factoryExists(name)) << name;
    RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject("TreeBranchDefClutter", {}));
    // The factory returns a general reference-counted object, so the cast confirms that the name
    // is tied to the right class.
    EXPECT_TRUE(dynamic_cast<TreeBranchDefClutter*>(made.get()));
}
