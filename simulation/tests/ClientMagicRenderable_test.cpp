// Magic tubes on the recording renderer: the tube mesh, the activation run on a fixed clock, the
// light and draws per state, the effect renderable's stages, and particles along the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "ClientTestSupport.h"
#include "Serkala/Client/MagicEffectRenderable.h"
#include "Serkala/Client/MagicSplineParticles.h"
#include "Serkala/Client/MagicSplineRenderable.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ParticleSystem.h"

using namespace Serkala;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;

namespace {

/// Fixes the engine clock for a test and lets it run again afterwards.
struct FixedClock {
    // The time must not be 0, since that value releases the clock instead of fixing it.
    explicit FixedClock(double t = 5000.0) { Timer::setTime(t); }
    ~FixedClock() { Timer::setTime(0.0); }
    // Moves the engine clock alone. The step passed to a spline's update is separate, and the
    // tests use the two apart: open tubes advance by the step, closed rings expire by the clock.
    void advance(double seconds) { Timer::setTime(Timer::getTime() + seconds); }
};

// Tests build a spline, step it, and read the outcome from three places: the SplineStart value of
// its material, the calls and lights the renderer recorded, and the bytes in the recorded buffers.
struct MagicFixture : ::testing::Test {
    ClientTest::MagicEnvironment env;
    FixedClock clock;
    RefPointer<ZylGraphics::Camera> camera{new ZylGraphics::Camera()};

    // Gives back a spline with a material but no points, so the caller has to call setPoints
    // before anything can be drawn. The spline's own reference keeps the material alive once the
    // local one ends.
    RefPointer<MagicSplineRenderable> makeSpline(const std::string& idle = "", const std::string& activate = "",
                                                 const std::string& closed = "")
    {
        RefPointer<MagicSplineRenderable> spline(
            new MagicSplineRenderable(idle, activate, closed, ZylEngine::Tools::ValueMap(), false));
        RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
        material->setShader("shaders/magic.shader");
        spline->setMaterial(material.get());
        return spline;
    }

    // Reads how far the head has come as a fraction of the curve, 0 at the start and 1 at the end,
    // from the material value set for the shader.
    float splineStart(MagicSplineRenderable& spline)
    {
        return spline.getMaterial()->getValue("SplineStart").getAsFloat();
    }

    // Counts the draws since the last clearCalls, so a test clears the record just before the
    // render it wants to measure.
    int draws() { return int(env.renderer().callsStartingWith("render(").size()); }
};

// Spreads the points evenly along +X from 0 to length: straight(800) gives 0, 400 and 800. The
// count must be at least 2, as the spacing divides by count - 1.
std::vector<MagicSplinePoint> straight(float length, int count = 3, float thickness = 2.0f)
{
    std::vector<MagicSplinePoint> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(Vector3(length * float(i) / float(count - 1), 0, 0), 0.0f, 0.0f, thickness,
                            Color(1, 0, 0, 1));
    return points;
}

} // namespace

TEST_F(MagicFixture, TubeMeshOfThreePointsAndSixLevels)
{
    auto spline = makeSpline();
    std::vector<MagicSplinePoint> points = {
        MagicSplinePoint(Vector3(0, 0, 0), 0, 0, 3, Color(1, 0, 0, 1)),
        MagicSplinePoint(Vector3(50, 20, 0), 0, 0, 3, Color(0, 1, 0, 1)),
        MagicSplinePoint(Vector3(100, 0, 30), 0, 0, 3, Color(0, 0, 1, 1))};
    spline->setPoints(points, 6, 6, false);
    // Two segments of 2^6 steps make 129 curve points. Each ring has 7 vertices for 6 sides,
    // because the seam vertex is doubled to carry both ends of v: 129 x 7 = 903.
    EXPECT_EQ(spline->getRenderOp().vertexCount, 903);
    // 128 gaps between rings x 6 sides x 2 triangles x 3 indices.
    EXPECT_EQ(spline->getRenderOp().indexCount, 4608);
    EXPECT_TRUE(spline->getRenderOp().indexed);
    EXPECT_EQ(spline->getParticlePoints().size(), 129u);
    EXPECT_EQ(spline->getIndexBuffer()->getIndexType(), ZylGraphics::Index16);

    auto* vb = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(spline->getVertexBuffer());
    auto* ib = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(spline->getIndexBuffer());
    ASSERT_TRUE(vb && ib);
    // A vertex takes 48 bytes, or 12 floats, which is why the offsets below multiply the vertex
    // number by 12.
    ASSERT_EQ(vb->data.size(), 903u * 48u);
    ASSERT_EQ(ib->data.size(), 4608u * 2u);
    // The first and last rings collapse onto their curve point (thickness 0 at both ends).
    for (size_t j = 0; j < 7; ++j) {
        EXPECT_NEAR(ClientTest::floatAt(vb->data, j * 12 + 0), 0.0f, 1e-4f);
        // Vertex 896 = 128 x 7 opens the last ring.
        EXPECT_NEAR(ClientTest::floatAt(vb->data, (896 + j) * 12 + 0), 100.0f, 1e-3f);
        EXPECT_NEAR(ClientTest::floatAt(vb->data, (896 + j) * 12 + 2), 30.0f, 1e-3f);
    }
    // A middle ring lies at the thickness from the curve; u runs along, v around.
    EXPECT_NEAR(ClientTest::floatAt(vb->data, (64 * 7 + 6) * 12 + 7), 1.0f, 1e-6f);
    // u divides by the number of curve points, not of segments, so ring 64 has 64/129 and not one
    // half.
    EXPECT_NEAR(ClientTest::floatAt(vb->data, (64 * 7) * 12 + 6), 64.0f / 129.0f, 1e-6f);
    unsigned largest = 0;
    for (size_t k = 0; k < 4608; ++k)
        largest = std::max(largest, ClientTest::indexAt(ib->data, k, false));
    // The highest index is the last of the 903 vertices: the mesh reaches the end of the buffer
    // and doesn't read past it.
    EXPECT_EQ(largest, 902u);
    EXPECT_EQ(ClientTest::indexAt(ib->data, 2, false), 7u); // first triangle reaches the second ring

    // The same points closed: 193 curve points and a collapsed seam.
    spline->setPoints(points, 6, 6, true);
    // Closing adds a third segment from the last point back to the first: 3 x 64 + 1.
    EXPECT_EQ(spline->getParticlePoints().size(), 193u);
    EXPECT_EQ(spline->getRenderOp().vertexCount, 193 * 7);
}

TEST_F(MagicFixture, LargeTubesGetWideIndices)
{
    auto spline = makeSpline();
    // 9 points, levels 10: 8,193 curve points x 9 vertices = 73,737 vertices.
    spline->setPoints(straight(1000.0f, 9), 8, 10, false);
    ASSERT_GT(spline->getRenderOp().vertexCount, 65536);
    ASSERT_EQ(spline->getIndexBuffer()->getIndexType(), ZylGraphics::Index32);
    auto* ib = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(spline->getIndexBuffer());
    const size_t count = size_t(spline->getRenderOp().indexCount);
    ASSERT_EQ(ib->data.size(), count * 4);
    // The last index is 73,736. Cut to 16 bits it would come out as 8,200, so this also shows that
    // the values were written wide and not just the type set.
    EXPECT_EQ(ClientTest::indexAt(ib->data, count - 1, true), unsigned(spline->getRenderOp().vertexCount - 1));
}

TEST_F(MagicFixture, OpenActivationRunsAtFixedSpeed)
{
    auto spline = makeSpline();
    spline->setPoints(straight(800.0f), 6, 6, false);
    ASSERT_NEAR(spline->getCurveLength(), 800.0f, 1e-2f);
    EXPECT_FLOAT_EQ(spline->getLength(), 800.0f);

    // Idle: no light, no draw.
    env.renderer().clearLights();
    env.renderer().clearCalls();
    spline->render(env.renderer(), *camera);
    EXPECT_EQ(draws(), 0);
    EXPECT_TRUE(env.renderer().getLights().empty());

    spline->activate();
    std::vector<float> starts;
    int frames = 0;
    // The limit of 100 frames ends the loop if the activation never completes; the frame count
    // below then fails.
    while (!spline->getActivationComplete() && frames < 100) {
        spline->update(0.1f);
        ++frames;
        starts.push_back(splineStart(*spline));
        env.renderer().clearLights();
        env.renderer().clearCalls();
        spline->render(env.renderer(), *camera);
        // The frame that completes the activation already draws nothing, so it is left out of
        // these checks.
        if (!spline->getActivationComplete()) {
            EXPECT_EQ(draws(), 1) << "frame " << frames;
            EXPECT_EQ(env.renderer().getLights().size(), 1u) << "frame " << frames;
        }
    }
    EXPECT_EQ(frames, 20); // 800 units at 400 a second
    // Each step of 0.1 s covers 40 of 800 units, or 0.05 of the curve, so the twentieth value is
    // 1.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i], 0.05f * float(i + 1), 1e-4f);

    // Complete: nothing drawn.
    env.renderer().clearLights();
    env.renderer().clearCalls();
    spline->render(env.renderer(), *camera);
    EXPECT_EQ(draws(), 0);
    EXPECT_TRUE(env.renderer().getLights().empty());

    // A completed spline goes back to the beginning, with the head at 0 again.
    spline->reset();
    EXPECT_FALSE(spline->getActivationComplete());
    EXPECT_EQ(splineStart(*spline), 0.0f);
}

TEST_F(MagicFixture, ClosedRingShowsWholeForATenthOfASecond)
{
    auto spline = makeSpline();
    std::vector<MagicSplinePoint> ring;
    for (int i = 0; i < 4; ++i) {
        const float a = float(i) * 1.5707964f;
        ring.emplace_back(Vector3(std::cos(a) * 50, 0, std::sin(a) * 50), 0, 0, 2, Color(0, 1, 0, 1));
    }
    spline->setPoints(ring, 6, 4, true);
    spline->activate();
    // A closed ring has no travelling head: it is shown whole from the moment of activation, so
    // the start is 1 at once.
    EXPECT_EQ(splineStart(*spline), 1.0f);
    spline->update(0.016f);
    EXPECT_FALSE(spline->getActivationComplete());
    // The clock decides when the ring ends. At 0.05 s it still shows; the next advance brings it
    // to 0.11 s, past the tenth of a second.
    clock.advance(0.05);
    spline->update(0.016f);
    EXPECT_FALSE(spline->getActivationComplete());
    env.renderer().clearCalls();
    spline->render(env.renderer(), *camera);
    EXPECT_EQ(draws(), 1);
    clock.advance(0.06);
    spline->update(0.016f);
    EXPECT_TRUE(spline->getActivationComplete());
    EXPECT_EQ(splineStart(*spline), 1.0f);
}

TEST_F(MagicFixture, ZeroLengthCurveCompletesAtOnce)
{
    auto spline = makeSpline();
    // All three points coincide, so the curve length is 0 and a speed taken as a fraction of the
    // length would divide by zero.
    std::vector<MagicSplinePoint> same(3, MagicSplinePoint(Vector3(5, 5, 5), 0, 0, 1, Color(1, 1, 1, 1)));
    spline->setPoints(same, 6, 2, false);
    spline->activate();
    // A step of 0 over a length of 0 is the 0/0 case, which would put NaN into the material and so
    // into the shader.
    spline->update(0.0f);
    EXPECT_FALSE(std::isnan(splineStart(*spline)));
    // With any time passed at all, a curve without length is at its end.
    spline->update(0.016f);
    EXPECT_TRUE(spline->getActivationComplete());
    EXPECT_EQ(splineStart(*spline), 1.0f);
    env.renderer().clearCalls();
    spline->render(env.renderer(), *camera);
    EXPECT_EQ(draws(), 0);

    // Fewer than two points change nothing; a short range gives no particle position.
    spline->setPoints({}, 6, 2, false);
    spline->setEnd(0.005f);
    EXPECT_FALSE(spline->_getNewParticleValues(0, 1).valid);
}

TEST_F(MagicFixture, EffectRenderableBuildsStagesAndActivatesOnce)
{
    RefPointer<MagicEffectRenderable> effect(new MagicEffectRenderable());
    MagicSplineEffect e;
    // One full turn more than 90 degrees; the angle is brought back into a single turn before the
    // first point uses it.
    e.initialRotation = 450.0f;
    // Stages are handed to the points in turn, A B A B, and each stage's rotation is added after
    // its own point: 90 + 360 = 450, + 90 = 540, + 360 = 900.
    e.stages = {MagicSplineEffectStage(1.0f, 2.0f, Color(1, 0, 0, 1), 360.0f),
                MagicSplineEffectStage(3.0f, 4.0f, Color(0, 0, 1, 1), 90.0f)};
    effect->setEffects({e});
    effect->setPoints({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0), Vector3(30, 0, 0)}, 0);
    ASSERT_EQ(effect->getSplineRenderables().size(), 1u);
    // Levels 0: the curve points are the control points, each with its stage's offset (A 2, B 4)
    // at the running angle 90, 450, 540, 900: sideways (the frame's x is world Z along +X) for
    // the first two, straight down for the last two.
    MagicSplineRenderable& spline = *effect->getSplineRenderables().begin()->second;
    const auto& centre = spline.getParticlePoints();
    ASSERT_EQ(centre.size(), 4u);
    // The absolute value leaves open which side the offset goes to; only its size and direction
    // along z matter here.
    EXPECT_NEAR(std::fabs(centre[0].position.z), 2.0f, 1e-4f);
    EXPECT_NEAR(centre[0].position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(centre[1].position.z), 4.0f, 1e-4f);
    EXPECT_NEAR(centre[2].position.y, -2.0f, 1e-4f);
    EXPECT_NEAR(centre[3].position.y, -4.0f, 1e-4f);
    EXPECT_NEAR(centre[3].position.z, 0.0f, 1e-4f);
    // Colours follow the same turn as the offsets: point 1 is blue from stage B, point 2 red from
    // stage A.
    EXPECT_EQ(centre[1].colour.b, 1.0f);
    EXPECT_EQ(centre[2].colour.r, 1.0f);

    MagicSplineRenderable* before = &spline;
    effect->setClosed(true);
    // Closing rebuilds the tube inside the same renderable, so the pointer taken above stays good.
    EXPECT_EQ(effect->getSplineRenderables().begin()->second.get(), before);
    EXPECT_TRUE(before->getClosed());

    effect->activate();
    EXPECT_TRUE(effect->getActivated());
    before->update(0.5f);
    // The curve is closed by now, so its activation ends on the clock: 0.2 s is past the tenth of
    // a second for which a ring shows.
    clock.advance(0.2);
    before->update(0.016f);
    ASSERT_TRUE(before->getActivationComplete());
    effect->activate(); // a second call starts nothing
    // A restart would have cleared the completed state.
    EXPECT_TRUE(before->getActivationComplete());

    // Copies of one effect share one renderable; a stageless effect is skipped.
    MagicSplineEffect empty;
    empty.stages.clear();
    effect->setEffects({e, e, empty});
    EXPECT_EQ(effect->getSplineRenderables().size(), 1u);

    effect->setEffects({});
    EXPECT_TRUE(effect->getSplineRenderables().empty());
    // With no renderables left there is nothing to wait for, so the effect reports itself
    // complete, and its bounds are empty.
    EXPECT_TRUE(effect->getActivationComplete());
    EXPECT_FALSE(effect->getBounds().isValid());
}

TEST_F(MagicFixture, RebuildingTheSameShapeRewritesTheTubeInPlace)
{
    // A moving curve rebuilt every frame: new effect records and new points each time. The
    // spline renderable, its material and its buffers are kept while the shape stays; the tube
    // holds exactly what a fresh build of the same points holds, and the activation restarts.
    const auto record = [](float rotation) {
        // Only the rotation changes from call to call; colour, thickness and offset stay, so the
        // records describe tubes of one shape in different poses.
        return MagicSplineEffect(Color(0.4f, 0.4f, 0.4f, 1), 360.0f, rotation, "", "", "", 0.3f, 10.0f);
    };
    const auto curve = [](float p) {
        return std::vector<Vector3>{Vector3(-150, 20 * std::cos(0.1f * p), 0), Vector3(0, 20 * std::cos(0.31f * p), 10),
                                    Vector3(150, 20 * std::cos(0.17f * p), 20)};
    };
    // Copies the raw vertex and index bytes, so two tubes can be compared exactly, down to the
    // last bit of each float.
    const auto bytes = [](MagicSplineRenderable& spline) {
        auto* vb = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(spline.getVertexBuffer());
        auto* ib = dynamic_cast<RecordingTest::RecordingIndexBuffer*>(spline.getIndexBuffer());
        return std::make_pair(vb ? vb->data : std::vector<uint8_t>(), ib ? ib->data : std::vector<uint8_t>());
    };

    RefPointer<MagicEffectRenderable> moving(new MagicEffectRenderable());
    moving->setEffects({record(180.0f)});
    moving->setPoints(curve(0.0f), 6);
    moving->activate();
    // Held here, so none of them can be freed and another made at the same address.
    MagicSplineRenderable* kept = moving->getSplineRenderables().begin()->second.get();
    RefPointer<ZylGraphics::Material> material(kept->getMaterial());
    RefPointer<ZylGraphics::VertexBuffer> vertices(kept->getVertexBuffer());
    RefPointer<ZylGraphics::IndexBuffer> indices(kept->getIndexBuffer());
    // Moves the head off 0 first, about 40 units along; without that, the return to 0 after the
    // rebuild would prove nothing.
    kept->update(0.1f);
    ASSERT_GT(splineStart(*kept), 0.0f);

    moving->setEffects({record(190.0f)});
    moving->setPoints(curve(1.0f), 6);
    ASSERT_EQ(moving->getSplineRenderables().size(), 1u);
    MagicSplineRenderable& rebuilt = *moving->getSplineRenderables().begin()->second;
    EXPECT_EQ(rebuilt.getMaterial(), material.get());
    EXPECT_EQ(rebuilt.getVertexBuffer(), vertices.get());
    EXPECT_EQ(rebuilt.getIndexBuffer(), indices.get());
    // A rebuild drops the running activation: the spline is idle and draws no tube until it is
    // activated again.
    EXPECT_EQ(rebuilt.getState(), MagicSplineRenderable::StateIdle);
    EXPECT_EQ(splineStart(rebuilt), 0.0f);

    // Built once from the same final input, with no earlier state, so any byte left over from the
    // previous pose would show up as a difference.
    RefPointer<MagicEffectRenderable> fresh(new MagicEffectRenderable());
    fresh->setEffects({record(190.0f)});
    fresh->setPoints(curve(1.0f), 6);
    MagicSplineRenderable& reference = *fresh->getSplineRenderables().begin()->second;
    EXPECT_EQ(bytes(rebuilt), bytes(reference));
    EXPECT_EQ(rebuilt.getRenderOp().vertexCount, reference.getRenderOp().vertexCount);
    EXPECT_EQ(rebuilt.getRenderOp().indexCount, reference.getRenderOp().indexCount);

    // Another shape gets buffers of its own size; a renderable held elsewhere is never handed on.
    moving->setPoints(curve(1.0f), 4);
    MagicSplineRenderable& reshaped = *moving->getSplineRenderables().begin()->second;
    // Two segments of 2^4 steps give 33 rings instead of 129.
    EXPECT_EQ(reshaped.getRenderOp().vertexCount, 33 * 7);
    EXPECT_NE(reshaped.getVertexBuffer(), vertices.get());
    EXPECT_EQ(bytes(reshaped).first.size(), size_t(33 * 7 * 48));
    // This second reference stands for an outside holder. Rewriting the renderable in place would
    // change the tube under that holder, so the effect has to make a new one.
    RefPointer<MagicSplineRenderable> held = moving->getSplineRenderables().begin()->second;
    moving->setEffects({record(200.0f)});
    EXPECT_NE(moving->getSplineRenderables().begin()->second.get(), held.get());
}

TEST_F(MagicFixture, EffectRenderableRefusesBadLevelsWhenTheyAreSet)
{
    RefPointer<MagicEffectRenderable> effect(new MagicEffectRenderable());
    MagicSplineEffect e;
    e.stages = {MagicSplineEffectStage(1.0f, 2.0f, Color(1, 0, 0, 1), 0.0f)};
    effect->setEffects({e});
    const std::vector<Vector3> line = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)};
    effect->setPoints(line, 2);
    // Taken as a copy, since the bounds are compared again after each refused call.
    const ZylEngine::Math::AABB before = effect->getBounds();
    // One segment too many: n points have n - 1 segments, here (MaxCurvePoints >> MaxLevels) + 1,
    // and each becomes 2^MaxLevels curve points, which passes the limit.
    std::vector<Vector3> many(size_t(MagicSpline::MaxCurvePoints >> MagicSpline::MaxLevels) + 2);
    struct Case {
        std::vector<Vector3> points;
        int levels;
    };
    // The levels are checked below and above their range, and also with no points at all, where 40
    // is refused although there is nothing to build. The last case has valid levels but too many
    // resulting points.
    for (const Case& c : {Case{line, -1}, Case{line, MagicSpline::MaxLevels + 1}, Case{{}, 40},
                          Case{many, MagicSpline::MaxLevels}}) {
        SCOPED_TRACE(testing::Message() << c.points.size() << " points at levels " << c.levels);
        // The error comes from the setter, where the caller can handle it, and not from a later
        // update in the frame loop.
        EXPECT_THROW(effect->setPoints(c.points, c.levels), ZylEngine::Exception);
        // The tube stays as it was and the next frame builds it without an error.
        EXPECT_NO_THROW(effect->update(0.016f));
        EXPECT_EQ(effect->getBounds().getMax().x, before.getMax().x);
        EXPECT_EQ(effect->getBounds().getMin().x, before.getMin().x);
    }
    // Closing a curve that would then exceed the point limit is refused as well.
    std::vector<Vector3> edge(size_t((MagicSpline::MaxCurvePoints - 1) >> 4) + 1);
    for (size_t i = 0; i < edge.size(); ++i)
        edge[i] = Vector3(float(i), 0, 0);
    effect->setPoints(edge, 4);
    EXPECT_THROW(effect->setClosed(true), ZylEngine::Exception);
    // The refused call leaves the flag as it was, so the flag and the built curve still agree.
    EXPECT_FALSE(effect->getClosed());
}

TEST_F(MagicFixture, EffectDescriptionFiles)
{
    std::vector<MagicSplineEffect> effects;
    // Covers the looser forms the format accepts: a capitalised True, colours split by spaces or
    // by commas, and attributes left out.
    ZylEngine::IO::XMLParser parser(
        new MagicSplineEffectListXMLCallback(effects),
        "<effects><effect light=\"True\" initialrotation=\"45\" idleeffect=\"a\" activateeffect=\"b\" "
        "activateclosedeffect=\"c\"><stages><stage color=\"1 0 0 1\" rotation=\"90\"/>"
        "<stage offset=\"3\" thickness=\"2\" color=\"0,1,0,1\"/></stages></effect></effects>");
    parser.parse();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(effects[0].light);
    EXPECT_EQ(effects[0].initialRotation, 45.0f);
    EXPECT_EQ(effects[0].activateClosedEffect, "c");
    ASSERT_EQ(effects[0].stages.size(), 2u);
    // The first stage names no thickness and gets 1.
    EXPECT_EQ(effects[0].stages[0].thickness, 1.0f);
    EXPECT_EQ(effects[0].stages[0].rotation, 90.0f);
    EXPECT_EQ(effects[0].stages[1].offset, 3.0f);
    EXPECT_EQ(effects[0].stages[1].colour.g, 1.0f);
    // The description gives no id, yet the effect has one after parsing.
    EXPECT_FALSE(effects[0].id.empty());

    std::vector<MagicSplineEffect> bad;
    // A colour of two numbers is an error and isn't padded with defaults.
    ZylEngine::IO::XMLParser badParser(new MagicSplineEffectListXMLCallback(bad),
                                       "<e><effect><stages><stage color=\"1 0\"/></stages></effect></e>");
    EXPECT_THROW(badParser.parse(), ZylEngine::Exception);
}

namespace {

/// Keeps the particles it receives alive and counts them.
class HoldNode : public ZylParticleSystem::ParticleAffector {
public:
    // Lets a loaded particle system create this node by class name, so the name registered with
    // addFactory must equal the one getClassName returns.
    static ParticleAffector* factory() { return new HoldNode(); }
    std::string getClassName() const override { return "ClientHold"; }
    std::string getName() const override { return "Hold"; }
    bool verify() override { return true; }
    void getParticleInputs(ZylParticleSystem::AffectorPortList& out) const override
    {
        out.emplace_back("in", "particle", 1, 0);
    }
    void onParticleInput(ZylParticleSystem::ParticleSystemInstance*, const std::string&,
                         ZylParticleSystem::Particle* particle, float) override
    {
        // Stores a copy of the position on arrival and no reference to the particle itself.
        received.push_back(particle->getPosition());
    }
    // Shared by all instances, because the node that receives particles is created while the file
    // is loaded and the test has no pointer to it. Tests clear it before each measurement.
    static inline std::vector<Vector3> received;
};

/// Writes a particle system of one magic emitter (rate, linked to a spline value of the given
/// name when linked) into the folder, as the file name.
void writeEmitterSystem(const std::filesystem::path& folder, const std::string& name, float rate, bool linked,
                        const std::string& valueName = "MagicSpline")
{
    RefPointer<ZylParticleSystem::ParticleSystem> system(new ZylParticleSystem::ParticleSystem());
    auto* emitter = new MagicSplineParticleEmitter();
    emitter->setEmissionRate(rate);
    // Far above the 25 particles the tests expect, so the cap doesn't affect the counts.
    emitter->setMaxParticleCount(1000);
    system->addAffector(emitter);
    auto* hold = new HoldNode();
    system->addAffector(hold);
    system->addParticleOutputConnection(emitter->getID().getString(), "out", hold->getID().getString(), "in");
    if (linked) {
        ZylParticleSystem::ParticleValue* value = system->addValue("MagicSpline", "");
        // The value keeps its MagicSpline type under any name. The name is what decides whether
        // the spline renderable finds it and fills it in.
        value->setName(valueName);
        system->addValueInputConnection(value->getID(), "", emitter->getID().getString(), "spline");
    }
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    system->_saveStream(stream.get());
    std::string bytes(size_t(stream->getSize()), '\0');
    // Writing left the position at the end, so it goes back to the start before the bytes are read
    // out.
    stream->seek(0);
    stream->readData(bytes.data(), long(bytes.size()));
    // The unnamed stream closes at the end of the statement, so the file is complete on disk when
    // the function returns.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

} // namespace

TEST_F(MagicFixture, EmitterPlacesParticlesOnTheCentreLine)
{
    // Registered before any file is loaded, since loading creates the receiving node through this
    // factory.
    ZylParticleSystem::ParticleAffector::addFactory("Tests", "ClientHold", &HoldNode::factory);
    // The process id in the name keeps test runs in parallel from sharing, or deleting, one
    // folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("clientsim_magic_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    writeEmitterSystem(folder, "idle.particlesystem", 2.0f, true);
    writeEmitterSystem(folder, "unlinked.particlesystem", 1.0f, false);
    writeEmitterSystem(folder, "renamed.particlesystem", 1.0f, true, "Other");
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("temp", folder.string()));

    // rate 2 x dt 0.025 x L 250 = 12.5: twelve particles, then thirteen with the carried half.
    HoldNode::received.clear();
    auto spline = makeSpline("idle.particlesystem");
    spline->setPoints(straight(250.0f, 3, 1.0f), 6, 4, false);
    spline->update(0.025f);
    EXPECT_EQ(HoldNode::received.size(), 12u);
    spline->update(0.025f);
    EXPECT_EQ(HoldNode::received.size(), 25u);
    for (const Vector3& p : HoldNode::received) {
        // The tube has thickness 1, so y and z at 0 show that particles sit on the centre line and
        // not on the surface.
        EXPECT_NEAR(p.y, 0.0f, 1e-3f);
        EXPECT_NEAR(p.z, 0.0f, 1e-3f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 250.0f);
    }
    ZylEngine::Math::AABB box;
    spline->getBounds(box);
    EXPECT_TRUE(box.isValid());

    // Unlinked, or linked to a value of another name: one particle per second at the origin.
    for (const char* file : {"unlinked.particlesystem", "renamed.particlesystem"}) {
        HoldNode::received.clear();
        auto plain = makeSpline(file);
        plain->setPoints(straight(250.0f), 6, 2, false);
        // 19 steps make 0.95 s, just short of the first particle; two more make 1.05 s. Neither
        // check falls on exactly one second, where rounding could tip the count.
        for (int i = 0; i < 19; ++i)
            plain->update(0.05f);
        EXPECT_EQ(HoldNode::received.size(), 0u) << file;
        for (int i = 0; i < 2; ++i)
            plain->update(0.05f);
        EXPECT_EQ(HoldNode::received.size(), 1u) << file;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(MagicFixture, EmitterBoundsItsNumbersAndStreams)
{
    MagicSplineParticleEmitter emitter;
    emitter.setMaxParticleCount(-5);
    EXPECT_EQ(emitter.getMaxParticleCount(), 0);
    // Setting by name goes through the same bounds as the setter, so a huge count from a file ends
    // at the limit.
    emitter.setValue("maxcount", ZylEngine::Tools::Variant(2000000000));
    EXPECT_EQ(emitter.getMaxParticleCount(), MagicSplineParticleEmitter::MaxParticleCountLimit);
    EXPECT_FALSE(emitter.verify());

    emitter.setMaxParticleCount(77);
    emitter.setEmissionRate(3.5f);
    emitter.setRender(false);
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    emitter.writeStream(*stream);
    // The copy reads from the beginning of what was just written.
    stream->seek(0);
    MagicSplineParticleEmitter copy;
    copy.readStream(*stream);
    EXPECT_EQ(copy.getMaxParticleCount(), 77);
    EXPECT_EQ(copy.getEmissionRate(), 3.5f);
    EXPECT_FALSE(copy.getRender());
    EXPECT_EQ(copy.getMaterial()->getActiveTechnique(), "Additive");
}

TEST_F(MagicFixture, TheMagicParticleSystemsFollowTheTube)
{
    RefPointer<MagicEffectRenderable> effect(new MagicEffectRenderable());
    effect->setEffects({MagicSplineEffect(Color(1, 0.5f, 0, 1), 360.0f, 0.0f,
                                          "particlesystems/magic_idle.particlesystem",
                                          "particlesystems/magic_activate.particlesystem", "", 2.0f, 3.0f)});
    effect->setPoints({Vector3(-300, 0, 0), Vector3(0, 80, 0), Vector3(300, 0, 0)}, 6);
    MagicSplineRenderable& spline = *effect->getSplineRenderables().begin()->second;
    ASSERT_TRUE(spline.getIdleInstance());
    ASSERT_TRUE(spline.getActivateInstance());
    // Sums over all particle sets of the instance and counts the active ones, since a set may also
    // hold particles that are no longer in use.
    auto active = [](ZylParticleSystem::ParticleSystemInstance* instance) {
        int count = 0;
        for (const auto& [id, set] : instance->getParticleSets())
            for (const auto& particle : set.mParticles)
                count += particle.getActive();
        return count;
    };
    for (int i = 0; i < 20; ++i)
        effect->update(0.05f);
    EXPECT_GT(active(spline.getIdleInstance()), 0);
    // A whole second of idling has fed the idle system alone; the activation system waits for
    // activate.
    EXPECT_EQ(active(spline.getActivateInstance()), 0);
    effect->activate();
    // A quarter of a second moves the head about 100 units along a curve of more than 600, so the
    // activation is still running when its particles are counted.
    for (int i = 0; i < 5; ++i)
        effect->update(0.05f);
    EXPECT_GT(active(spline.getActivateInstance()), 0);
    // Everything lies near the curve's span.
    const ZylEngine::Math::AABB& box = effect->getBounds();
    // The curve spans -300 to 300; the extra 100 on each side leaves room for the tube's offset
    // and for drifting particles.
    EXPECT_GT(box.getMin().x, -400.0f);
    EXPECT_LT(box.getMax().x, 400.0f);
}
