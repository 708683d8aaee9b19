/*
 * These tests exercise a single SceneObject: its opacity and timed fades, the updates it passes on
 * to its renderables, its values set by name, and fading by distance from a camera. What is
 * finally drawn depends on opacity and fade opacity together, and the same two values, along with
 * the frustum flag, decide whether renderables are updated. Fades move on with update, which takes
 * a frame number, or with doUpdate, which does not; updateLOD starts them from the camera
 * distance.
 */
#include <gtest/gtest.h>

#include "support/SceneSupport.h"
#include "ZylGraphics/Scene/SceneObject.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;
using SceneTest::BoxRenderable;
using SceneTest::PlacedCamera;

TEST(SceneObjectTest, OpacityIsClampedAndScaledByTheFade)
{
    RefPointer<SceneObject> object(new SceneObject());
    // The first number is the value set and the second the value expected back, so 1.5 is cut to 1
    // and -1 is raised to 0.
    const float cases[][2] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        object->setOpacity(c[0]);
        EXPECT_EQ(object->getOpacity(), c[1]) << c[0];
    }
    object->setOpacity(0.5f);
    object->setFadeOpacity(0.5f);
    // The two factors are kept apart and multiplied on reading: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(object->getRenderOpacity(), 0.25f);
}

TEST(SceneObjectTest, FadesAdvanceOncePerFrame)
{
    RefPointer<SceneObject> object(new SceneObject());
    object->fadeIn(1.0f);
    EXPECT_EQ(object->getFadeOpacity(), 0.0f);
    // While it fades in, the object counts as being in the frustum; the flag is false again once
    // the fade has ended.
    EXPECT_TRUE(object->getInFrustum());
    object->update(0.25f, 1);
    // The frame number repeats, so this call is ignored. If it counted, the fade would stand at
    // 0.5 and not 0.25.
    object->update(0.25f, 1);
    EXPECT_EQ(object->getFadeOpacity(), 0.25f);
    // Asking for a fade that is already running must not restart it from 0.
    object->fadeIn(1.0f);
    EXPECT_EQ(object->getFadeOpacity(), 0.25f);
    object->update(0.5f, 2);
    EXPECT_EQ(object->getFadeOpacity(), 0.75f);
    // 0.75 + 0.5 would overshoot, so the value stops at 1 and the fade state returns to FadeNone.
    object->update(0.5f, 3);
    EXPECT_EQ(object->getFadeOpacity(), 1.0f);
    EXPECT_EQ(object->getFadeState(), SceneObject::FadeNone);
    EXPECT_FALSE(object->getInFrustum());

    object->fadeOut(2.0f);
    object->setManualUpdate(true);
    // With manual updating on, update leaves the fade alone even for a new frame number, and
    // doUpdate has to move it. Half a second of a two-second fade takes off 0.25, from 1 to 0.75.
    object->update(0.5f, 4);
    EXPECT_EQ(object->getFadeOpacity(), 1.0f);
    object->doUpdate(0.5f);
    EXPECT_EQ(object->getFadeOpacity(), 0.75f);
    // Two seconds would take off a full 1 from the remaining 0.75, so the result is held at 0.
    object->doUpdate(2.0f);
    EXPECT_EQ(object->getFadeOpacity(), 0.0f);
}

TEST(SceneObjectTest, RenderablesUpdateOnlyWhenSeen)
{
    // The first row meets all three conditions, and each of the others breaks just one, so a
    // failing row points to the condition that was missed.
    struct Case {
        const char* name;
        float fade;
        float opacity;
        bool inFrustum;
        int updates;
    } cases[] = {
        {"seen", 1.0f, 1.0f, true, 1},
        {"faded out", 0.0f, 1.0f, true, 0},
        {"transparent", 1.0f, 0.0f, true, 0},
        {"outside the frustum", 1.0f, 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<SceneObject> object(new SceneObject());
        RefPointer<BoxRenderable> box(new BoxRenderable("box"));
        object->attach(box);
        object->setFadeOpacity(c.fade);
        object->setOpacity(c.opacity);
        object->setInFrustum(c.inFrustum);
        // Frame number 0 still counts as a new frame for a fresh object, as the first row's single
        // update shows.
        object->update(0.1f, 0);
        EXPECT_EQ(box->updates, c.updates);
    }
}

TEST(SceneObjectTest, ReflectedValuesAndBounds)
{
    RefPointer<SceneObject> object(new SceneObject());
    RefPointer<BoxRenderable> box(new BoxRenderable("box"));
    object->attach(box);
    // Attaching the same renderable again must not list it twice, or it would be handled twice per
    // frame.
    object->attach(box);
    EXPECT_EQ(object->getRenderables().size(), 1u);
    EXPECT_EQ(object->getWorldBounds().getMax(), Vector3(1.0f, 1.0f, 1.0f));

    // Moving updates the world bounds at once.
    object->setPosition(Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(object->getWorldBounds().getMin(), Vector3(4.0f, -1.0f, -1.0f));
    Matrix lift(true);
    lift.setPosition(Vector3(0.0f, 10.0f, 0.0f));
    // The matrix is applied on top of the current position: the lower Y edge goes from -1 to 9
    // while X stays at 4. Setting "position" afterwards replaces the whole position, so the lift
    // is gone.
    object->translate(lift);
    EXPECT_EQ(object->getWorldBounds().getMin(), Vector3(4.0f, 9.0f, -1.0f));
    object->setValue("position", Variant(Vector3(5.0f, 0.0f, 0.0f)));
    EXPECT_EQ(object->getValue("position").getVector3(), Vector3(5.0f, 0.0f, 0.0f));

    Matrix scaled(true);
    scaled.setScale(Vector3(3.0f, 3.0f, 3.0f));
    scaled.setPosition(Vector3(5.0f, 0.0f, 0.0f));
    // The scale of 3 is here to be lost: setting the orientation rebuilds the matrix from the
    // quaternion and the old position alone.
    object->setMatrix(scaled);
    Quaternion q;
    q.setRotationX(0.5f);
    object->setValue("orientation", Variant(q));
    EXPECT_EQ(object->getMatrix(), [&] {
        Matrix m(q);
        m.setPosition(Vector3(5.0f, 0.0f, 0.0f));
        return m;
    }());

    object->setValue("vector_rotation", Variant(Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(object->getMatrix().getPosition(), Vector3(5.0f, 0.0f, 0.0f));
    // The box now ends at 5 + 1 = 6. A leftover scale of 3 would put the edge at 8.
    EXPECT_EQ(object->getWorldBounds().getMax(), Vector3(6.0f, 1.0f, 1.0f));

    const Matrix before = object->getMatrix();
    // This name is not accepted: the matrix stays as it was, and reading the value gives an empty
    // Variant.
    object->setValue("scale", Variant(Vector3(2.0f, 2.0f, 2.0f)));
    EXPECT_EQ(object->getMatrix(), before);
    EXPECT_EQ(object->getValue("scale").getType(), Variant().getType());

    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    object->getValueList(entries);
    // An assertion that ends the test is used here because the next lines index into the list.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].name, "vector_rotation");
    EXPECT_EQ(entries[2].label, "Vector Rotation");
    EXPECT_EQ(entries[2].category, "Scene");

    EXPECT_EQ(object->getCustomData("missing").getType(), Variant().getType());
    object->setCustomData("team", Variant(3));
    // A second value under the same key replaces the first, while an unknown key reads as an empty
    // Variant.
    object->setCustomData("team", Variant(4));
    EXPECT_EQ(object->getCustomData("team").getAsInteger(), 4);

    object->detach(box);
    object->detach(box);
    EXPECT_TRUE(object->getRenderables().empty());
}

TEST(SceneObjectTest, DistanceFadingAndLevelsOfDetail)
{
    PlacedCamera eye{Vector3()};
    // The reach is cullDistance times cullBias, and it is also the distance handed to the
    // renderable. With 50 and 0.5 the reach is 25, so an object 30 away fades out. With a bias of
    // 2 the value passed on is 100, but an object 1000 away does not fade.
    struct Case {
        const char* name;
        float cullDistance;
        float cullBias;
        float objectZ;
        int fadeState;
        int levelDistance;
    } cases[] = {
        {"beyond the cull distance fades out", 50.0f, 1.0f, -100.0f, SceneObject::FadeOut, 50},
        {"the bias shortens the reach", 50.0f, 0.5f, -30.0f, SceneObject::FadeOut, 25},
        {"within reach stays", 50.0f, 1.0f, -20.0f, SceneObject::FadeNone, 50},
        {"no cull distance, no fading", 0.0f, 1.0f, -1000.0f, SceneObject::FadeNone, 0},
        {"a bias above 1 switches fading off", 50.0f, 2.0f, -1000.0f, SceneObject::FadeNone, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eye.camera->setSceneSetting("objectcullbias", Variant(c.cullBias));
        RefPointer<SceneObject> object(new SceneObject());
        RefPointer<BoxRenderable> box(new BoxRenderable("box"));
        object->attach(box);
        object->setCullDistance(c.cullDistance);
        object->setPosition(Vector3(0.0f, 0.0f, c.objectZ));
        object->updateLOD(eye.camera->getFrustum(), *eye.camera);
        EXPECT_EQ(object->getFadeState(), c.fadeState);
        EXPECT_EQ(box->lastLevelDistance, float(c.levelDistance));
    }

    // Coming back within reach fades the object in again.
    RefPointer<SceneObject> object(new SceneObject());
    object->attach(new BoxRenderable("box"));
    object->setCullDistance(50.0f);
    // The camera keeps its settings, and the last row of the table left a bias of 2, which would
    // keep the fade from starting. The object is 10 away, well within 50, and fully faded, so it
    // has to fade in.
    eye.camera->setSceneSetting("objectcullbias", Variant(1.0f));
    object->setFadeOpacity(0.0f);
    object->setPosition(Vector3(0.0f, 0.0f, -10.0f));
    object->updateLOD(eye.camera->getFrustum(), *eye.camera);
    EXPECT_EQ(object->getFadeState(), SceneObject::FadeIn);
}
