/*
 * These tests drive RenderBatch through a frame: begin, attach, then render or renderLights. They
 * read the outcome from the batch's lists, from a draw log shared by the box renderables, or from
 * the lights that reach the renderer. Renderables hang on scene nodes, whose opacity and world
 * matrix decide how they are filed, sorted and lit. A batch keeps what was attached until the next
 * begin, and the renderer keeps its lights until clearLights, so the order of these calls matters.
 */
#include <gtest/gtest.h>

#include "support/RecordingRenderer.h"
#include "support/SceneSupport.h"
#include "ZylGraphics/Scene/Light.h"
#include "ZylGraphics/Scene/RenderBatch.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using SceneTest::BoxRenderable;
using SceneTest::DrawLog;
using SceneTest::makeNode;
using SceneTest::PlacedCamera;

namespace {

// The space goes in only once text is non-empty, so an empty list gives "" and a single entry has
// no stray blank. The expected strings rely on this exact form.
std::string joined(const std::vector<std::string>& list)
{
    std::string text;
    for (const auto& s : list)
        text += (text.empty() ? "" : " ") + s;
    return text;
}

} // namespace

TEST(RenderBatchTest, FilesByFlagsAndOpacity)
{
    // The lists column names the non-empty lists in the fixed order light, opaque, translucent.
    // One renderable may land in two lists, as {"geometry", "light"} does, and half opacity alone
    // does not make a light translucent: without the geometry flag it stays out of both drawing
    // lists.
    struct Case {
        std::vector<std::string> flags;
        float opacity;
        const char* lists;
    } cases[] = {
        {{"geometry"}, 1.0f, "opaque"},
        {{"geometry"}, 0.5f, "translucent"},
        {{"geometry", "translucent"}, 1.0f, "translucent"},
        {{"geometry", "light"}, 1.0f, "light opaque"},
        {{"light"}, 0.5f, "light"},
        {{"camera"}, 1.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.flags));
        RefPointer<SceneNode> node = makeNode();
        node->setOpacity(c.opacity);
        RefPointer<BoxRenderable> r(new BoxRenderable("r"));
        r->setRenderFlags(c.flags);
        node->addRenderable(r);
        RenderBatch batch;
        batch.attach(r);
        std::string lists;
        if (!batch.getLights().empty())
            lists += "light";
        if (!batch.getOpaque().empty())
            lists += lists.empty() ? "opaque" : " opaque";
        if (!batch.getTranslucent().empty())
            lists += lists.empty() ? "translucent" : " translucent";
        EXPECT_EQ(lists, c.lists);
    }

    RefPointer<BoxRenderable> r(new BoxRenderable("r"));
    r->addRenderFlag("light");
    // Adding the flag again must not list it twice. The box starts out with "geometry", which is
    // why that comes first in the joined text, and flag names are compared with their case, so
    // "Light" is not found.
    r->addRenderFlag("light");
    EXPECT_EQ(joined(r->getRenderFlags()), "geometry light");
    r->removeRenderFlag("geometry");
    EXPECT_EQ(joined(r->getRenderFlags()), "light");
    EXPECT_FALSE(r->hasRenderFlag("Light"));
}

TEST(RenderBatchTest, DrawsBackgroundThenSortedOpaqueThenSortedTranslucent)
{
    RecordingTest::RecordingEnvironment env;
    PlacedCamera eye(Vector3(0.0f, 0.0f, 10.0f));
    DrawLog log = std::make_shared<std::vector<std::string>>();

    // With the eye at z = 10 the distances are 15 for opaqueFar, 10 for opaqueNear and glassNear,
    // and 15 for glassFar. The centre of glassBig is 13 away, but its radius of 4 brings it to 9,
    // so it counts as nearer than glassNear and is drawn after it.
    struct Entry {
        const char* id;
        float z;
        float radius;
        bool translucent;
    } entries[] = {
        {"opaqueFar", -5.0f, 0.0f, false},
        {"opaqueNear", 0.0f, 0.0f, false},
        {"glassNear", 0.0f, 0.0f, true},
        // Farther than glassNear by its position but nearer by its radius.
        {"glassBig", -3.0f, 4.0f, true},
        {"glassFar", -5.0f, 0.0f, true},
    };
    std::vector<RefPointer<SceneNode>> nodes;
    RenderBatch batch;
    for (const Entry& e : entries) {
        nodes.push_back(makeNode(Vector3(0.0f, 0.0f, e.z)));
        auto* r = new BoxRenderable(e.id, AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1)), log);
        r->radius = e.radius;
        if (e.translucent)
            nodes.back()->setOpacity(0.5f);
        nodes.back()->addRenderable(r);
    }
    RefPointer<BoxRenderable> background(new BoxRenderable("background", AABB(), log));

    // The second pass expects the same log as the first, so begin has to drop what the earlier
    // frame attached; otherwise the names would appear twice.
    for (int frame = 0; frame < 2; ++frame) {
        batch.begin();
        batch.attachBackground(background);
        for (auto& node : nodes) {
            SceneNode::RenderableList list;
            node->getRenderables(list);
            batch.attach(list[0]);
        }
        log->clear();
        batch.render(env.renderer(), *eye.camera, true, true, false);
        EXPECT_EQ(joined(*log), "background opaqueNear opaqueFar glassFar glassNear glassBig");
    }

    SceneNode::RenderableList list;
    nodes[1]->getRenderables(list);
    auto* opaqueNear = static_cast<BoxRenderable*>(list[0].get());
    // The index follows the entries table, so nodes[1] holds opaqueNear and nodes[4] holds
    // glassFar. The values were recorded while drawing and show that opacity and world matrix came
    // from the node.
    EXPECT_EQ(opaqueNear->drawnOpacity, 1.0f);
    EXPECT_EQ(opaqueNear->drawnModel, nodes[1]->getWorldMatrix());
    list.clear();
    nodes[4]->getRenderables(list);
    EXPECT_EQ(static_cast<BoxRenderable*>(list[0].get())->drawnOpacity, 0.5f);

    log->clear();
    // No begin comes before this call, so it draws the lists of the second frame again. Turning
    // off the first switch leaves out the opaque boxes but not the background.
    batch.render(env.renderer(), *eye.camera, false, true, true);
    EXPECT_EQ(joined(*log), "background glassFar glassNear glassBig");
}

TEST(RenderBatchTest, LightsArePlacedByTheirNodeAndScaledByIntensity)
{
    RecordingTest::RecordingEnvironment env;
    PlacedCamera eye(Vector3(0.0f, 0.0f, 10.0f));
    RefPointer<SceneNode> node = makeNode(Vector3(0.0f, 0.0f, -3.0f));
    RefPointer<Light> light(new Light());
    light->setPosition(Vector3(1.0f, 0.0f, 0.0f));
    light->setDirection(Vector3(0.0f, -1.0f, 0.0f));
    light->setDiffuse(Color(0.25f, 0.5f, 0.125f, 1.0f));
    light->setAmbient(Color(0.1f, 0.1f, 0.1f, 1.0f));
    light->setIntensity(2.0f);
    node->addRenderable(light);
    EXPECT_TRUE(light->hasRenderFlag("light"));

    RenderBatch batch;
    auto frame = [&] {
        // Without this the lights of earlier frames would still be in the renderer, and the size
        // checks for a single light would fail.
        env.renderer().clearLights();
        batch.begin();
        batch.attach(light);
        batch.renderLights(env.renderer(), *eye.camera);
        return env.renderer().getLights();
    };

    std::vector<LightParams> lights = frame();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].position, Vector3(1.0f, 0.0f, -3.0f));
    // Intensity 2 doubles all four channels, alpha included: (0.25, 0.5, 0.125, 1) becomes (0.5,
    // 1, 0.25, 2). The scaling happens on the copy handed to the renderer, and the light keeps its
    // own colour, so repeated frames do not brighten it.
    EXPECT_EQ(lights[0].diffuse, Color(0.5f, 1.0f, 0.25f, 2.0f));
    EXPECT_EQ(light->getDiffuse(), Color(0.25f, 0.5f, 0.125f, 1.0f));

    // Moving or turning the node moves the light on the next frame.
    Quaternion turn;
    // Half a turn about X flips the direction (0, -1, 0) to (0, 1, 0) and leaves the light's
    // offset (1, 0, 0) alone, so the new position is (1, 4, 0). The angle is a rounded pi, hence
    // the comparisons with a tolerance.
    turn.setRotationX(3.14159265f);
    node->setOrientation(turn);
    node->setPosition(Vector3(0.0f, 4.0f, 0.0f));
    lights = frame();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_NEAR(lights[0].position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(lights[0].position.y, 4.0f, 1e-5f);
    EXPECT_NEAR(lights[0].direction.y, 1.0f, 1e-5f);

    light->setVisible(false);
    EXPECT_TRUE(frame().empty());

    // The range sizes the bounds, and the node's bounds follow.
    light->setVisible(true);
    light->setRange(3.0f);
    // The box is centred on the node's origin and not on the light's position (1, 0, 0), which
    // would give a maximum x of 4.
    EXPECT_EQ(node->getBounds().getMax(), Vector3(3.0f, 3.0f, 3.0f));
}

TEST(RenderBatchTest, ChoosesLightsPerObjectOrOnceForTheCamera)
{
    RecordingTest::RecordingEnvironment env;
    Renderer& renderer = env.renderer();
    // The braces are needed: with parentheses this line would declare a function instead of a
    // camera.
    PlacedCamera eye{Vector3()};

    // Ten lights of range 1 along +X at 0, 10, 20, ... 90.
    RefPointer<SceneNode> lightNode = makeNode();
    for (int i = 0; i < 10; ++i) {
        auto* light = new Light();
        light->setPosition(Vector3(10.0f * float(i), 0.0f, 0.0f));
        lightNode->addRenderable(light);
    }
    // An object in reach of the light at x = 90 only, on a child node whose own matrix
    // is the identity.
    RefPointer<SceneNode> parent = makeNode(Vector3(90.0f, 0.0f, 0.0f));
    // The object's world box spans x from 89.5 to 90.5, which the light at 90 touches and the one
    // at 80, reaching to 81, does not. Using the child's own matrix instead of its world matrix
    // would put the object at the origin and pick the light at x = 0.
    RefPointer<SceneNode> child = makeNode();
    parent->addChildNode(child);
    RefPointer<BoxRenderable> object(new BoxRenderable("object", AABB(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f))));
    child->addRenderable(object);

    RenderBatch batch;
    auto draw = [&](bool perObject) {
        renderer.clearLights();
        batch.begin();
        SceneNode::RenderableList lights;
        lightNode->getRenderables(lights);
        for (auto& l : lights)
            batch.attach(l);
        batch.attach(object);
        batch.render(renderer, *eye.camera, true, true, perObject);
    };

    draw(false);
    // The camera is at the origin, so the nearest lights fill the slots in the order 0, 10, 20 and
    // so on. The check needs Renderer::MaxLights to be no more than the ten lights attached.
    for (int slot = 0; slot < Renderer::MaxLights; ++slot) {
        EXPECT_EQ(renderer.getLightEnabledArray()[slot], 1);
        EXPECT_EQ(renderer.getLightPosArray()[slot].x, 10.0f * float(slot));
    }

    object->setLightSortMode(LightSortBySphere);
    draw(true);
    EXPECT_EQ(renderer.getLightEnabledArray()[0], 1);
    EXPECT_EQ(renderer.getLightPosArray()[0].x, 90.0f);
    // Slots without a light in reach are switched off and not filled up with distant lights.
    EXPECT_EQ(renderer.getLightEnabledArray()[1], 0);
}
