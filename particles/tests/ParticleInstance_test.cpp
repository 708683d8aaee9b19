// Running instances: a life loop settles at the rate its ages allow, draws once per frame,
// repeats exactly when seeded, keeps two instances apart, and the backdrop effects run.
#include <gtest/gtest.h>

#include <cstring>

#include "ParticleTestSupport.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/Positioners.h"
#include "ZylParticleSystem/TestNodes.h"

using namespace ZylParticleSystem;
using ParticleTest::add;
using ParticleTest::link;
using ParticleTest::ProbeNode;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

// Runs whole systems frame by frame and checks what is left: live particles, their places, the
// recorded draw calls and the bytes in the vertex buffers. Most tests share the life loop, in
// which the emission rate times the maximum age fixes how many particles should live. A system is
// validated, then started on an instance, and then each frame updates before it renders; an
// instance that was not started neither emits nor draws. The graph can be shared by several
// instances, while particles, queues and overridden values belong to each one. The last test
// drives a particle set alone, without a graph.
struct LifeLoop {
    RefPointer<ParticleSystem> system{new ParticleSystem()};
    Emitter* emitter = nullptr;
    ProbeNode* spawned = nullptr;
};

/// Emitter (20/s, 100 slots) -> hollow sphere r 2 -> probe -> random velocity (with the given
/// irregularities) -> frame queue -> age test (max 2): pass back to the queue, fail to a kill node.
LifeLoop buildLifeLoop(int irregularities = 0)
{
    LifeLoop loop;
    ParticleSystem& s = *loop.system;
    loop.emitter = add<Emitter>(s);
    // With the maximum age of 2 s below, 20 per second means about 40 particles alive once the
    // loop has settled.
    loop.emitter->setEmissionRate(20.0f);
    auto* sphere = add<SpherePositioner>(s);
    sphere->setRadius(2.0f);
    // Placed before the velocity node, so it sees each particle where the sphere has put it and
    // before it moves.
    loop.spawned = add<ProbeNode>(s);
    auto* velocity = add<RandomVelocity>(s);
    velocity->setIrregularityCount(irregularities);
    velocity->setIrregularityStrength(3.0f);
    auto* queue = add<FrameQueue>(s);
    auto* age = add<AgeTest>(s);
    age->setMaxAge(2.0f);
    auto* kill = add<KillParticle>(s);
    link(s, loop.emitter, "out", sphere);
    link(s, sphere, "out", loop.spawned);
    link(s, loop.spawned, "out", velocity);
    link(s, velocity, "out", queue);
    link(s, queue, "out", age);
    link(s, age, "pass", queue);
    // This is the way out of the loop. A particle that ends here gives its slot back for the
    // emitter to use again.
    link(s, age, "fail", kill);
    EXPECT_TRUE(s.validate());
    return loop;
}

// Joins the vertex data of the instance's sets as the recording buffers last received it. A set
// without such a buffer adds nothing, so callers check for an empty result.
std::vector<uint8_t> vertexBytes(ParticleSystemInstance& instance)
{
    std::vector<uint8_t> bytes;
    for (const auto& [id, set] : instance.getParticleSets()) {
        auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(set.mVertexBuffer.get());
        if (buffer)
            bytes.insert(bytes.end(), buffer->data.begin(), buffer->data.end());
    }
    return bytes;
}

} // namespace

class ParticleInstance : public ::testing::Test {
protected:
    void frame(ParticleSystemInstance& instance, float dt)
    {
        // The update comes first, so the render writes the particles of this step into the
        // buffers.
        instance.update(dt);
        instance.render(environment.renderer(), *camera);
    }

    ParticleTest::ParticleEnvironment environment;
    // Declared after the environment, so it is destroyed before it.
    RefPointer<ZylGraphics::Camera> camera{new ZylGraphics::Camera()};
};

TEST_F(ParticleInstance, LifeLoopSettlesDrawsOnceAFrameAndBoundsItsParticles)
{
    LifeLoop loop = buildLifeLoop();
    ParticleSystemInstance instance(loop.system.get());
    loop.system->start(&instance);
    // 600 frames of 1/60 s are 10 s, five times the maximum age, so the count at the end is the
    // settled one.
    for (int i = 0; i < 600; ++i) {
        environment.renderer().clearCalls();
        frame(instance, 1.0f / 60.0f);
        const int active = instance.getActiveParticleCount();
        // At 20 per second a frame brings a third of a particle, so the first frames may have
        // none, and no draw is asked of them.
        if (active > 0) {
            const auto draws = environment.renderer().callsStartingWith("render");
            ASSERT_EQ(draws.size(), 1u) << i;
            // rfind from position 0 tests how the text begins. Each particle takes 6 vertices, so
            // 40 of them are drawn as "render(0,240,".
            EXPECT_EQ(draws[0].rfind("render(0," + std::to_string(6 * active) + ",", 0), 0u) << draws[0];
        }
    }
    const int active = instance.getActiveParticleCount();
    // 20 per second times 2 s is 40; two either way allow for the length of a step at birth and at
    // death.
    EXPECT_GE(active, 38);
    EXPECT_LE(active, 42);

    // An empty record would let the loop below pass without checking a single particle.
    ASSERT_FALSE(loop.spawned->seen.empty());
    for (const Particle& particle : loop.spawned->seen)
        EXPECT_NEAR(particle.getPosition().length(), 2.0f, 1e-4f);

    const auto& bounds = instance.getBounds();
    EXPECT_TRUE(bounds.pointInside(Vector3(0.0f, 0.0f, 0.0f)));
    for (const auto& [id, set] : instance.getParticleSets())
        for (const Particle& particle : set.mParticles)
            if (particle.getActive()) {
                EXPECT_TRUE(bounds.pointInside(particle.getPosition()));
            }
}

TEST_F(ParticleInstance, SeededRunsRepeatToTheByte)
{
    // The velocity's irregular directions are drawn when the node is made; a seed draws them anew.
    for (int irregularities : {0, 8}) {
        SCOPED_TRACE(irregularities);
        std::vector<uint8_t> runs[2];
        for (auto& bytes : runs) {
            LifeLoop loop = buildLifeLoop(irregularities);
            // Seeding comes after the graph is built, so it replaces the directions drawn when the
            // velocity node was made, and before the start, so the first emission already uses the
            // seed.
            loop.system->seed(42);
            ParticleSystemInstance instance(loop.system.get());
            loop.system->start(&instance);
            for (int i = 0; i < 120; ++i)
                frame(instance, 1.0f / 60.0f);
            // Taken after 120 frames, 2 s, so a difference in a single random draw has had time to
            // show in the places of many particles.
            bytes = vertexBytes(instance);
        }
        // Two empty results would be equal too and prove nothing.
        ASSERT_FALSE(runs[0].empty());
        EXPECT_EQ(runs[0], runs[1]);
    }
}

TEST_F(ParticleInstance, ACopyRunsOnItsOwnParticlesAfterTheOriginalIsGone)
{
    LifeLoop loop = buildLifeLoop();
    // Held by a pointer, so the original can be destroyed in the middle of the test.
    RefPointer<ParticleSystemInstance> original(new ParticleSystemInstance(loop.system.get()));
    loop.system->start(original.get());
    for (int i = 0; i < 90; ++i)
        frame(*original, 1.0f / 60.0f);
    // 90 frames are 1.5 s and about 30 particles. None has reached the age of 2 s yet, so the copy
    // takes over a queue of live ones.
    const int before = original->getActiveParticleCount();
    ASSERT_GT(before, 20);
    RefPointer<ParticleSystemInstance> copy(new ParticleSystemInstance(*original));
    EXPECT_EQ(copy->getActiveParticleCount(), before);
    // The original keeps running and then goes; the copy's queue holds the copy's particles,
    // which age, die and are replaced as before.
    for (int i = 0; i < 30; ++i)
        frame(*original, 1.0f / 60.0f);
    // From here an entry still pointing at the original's particles would refer to freed memory.
    original.release();
    // Five seconds, more than twice the maximum age: the particles taken over have died, and those
    // counted below were emitted by the copy itself.
    for (int i = 0; i < 300; ++i)
        frame(*copy, 1.0f / 60.0f);
    EXPECT_GE(copy->getActiveParticleCount(), 38);
    EXPECT_LE(copy->getActiveParticleCount(), 42);
    for (const auto& [id, set] : copy->getParticleSets())
        for (const Particle& particle : set.mParticles)
            if (particle.getActive()) {
                // The maximum is 2 s; the rest leaves room for the step in which a particle passes
                // it.
                EXPECT_LE(particle.getAge(), 2.1f);
            }
}

TEST_F(ParticleInstance, InstancesKeepTheirOwnRatesAndCarriedFractions)
{
    auto build = []() {
        RefPointer<ParticleSystem> system(new ParticleSystem());
        auto* emitter = add<Emitter>(*system);
        // The faster instance emits about 200 particles, so 1000 slots never limit the count.
        emitter->setMaxParticleCount(1000);
        auto* queue = add<FrameQueue>(*system);
        link(*system, emitter, "out", queue);
        // The queue feeds itself and nothing kills, so the number alive equals the number emitted.
        link(*system, queue, "out", queue);
        auto* rate = dynamic_cast<FloatParticleValue*>(system->addValue("Float", ""));
        // This name is what an instance uses to override the value further down.
        rate->setName("Rate");
        rate->setFloat(10.0f);
        system->addValueInputConnection(rate->getID(), "value", emitter->getID().getString(), "rate");
        EXPECT_TRUE(system->validate());
        return system;
    };
    auto shared = build();
    ParticleSystemInstance a(shared.get()), b(shared.get());
    shared->start(&a);
    shared->start(&b);
    a.setValue("Rate", Variant(40.0)); // a Double on a Float value applies
    // Over 5 s the first instance emits about 200 and the second about 50. The second gains a
    // sixth of a particle per frame, so its fraction has to be carried on, and not in the node
    // that both share.
    for (int i = 0; i < 300; ++i) {
        a.update(1.0f / 60.0f);
        b.update(1.0f / 60.0f);
    }
    auto alone = build();
    ParticleSystemInstance c(alone.get());
    alone->start(&c);
    for (int i = 0; i < 300; ++i)
        c.update(1.0f / 60.0f);
    // The third instance runs alone on its own system. An equal count shows that the faster
    // neighbour took nothing from the second and added nothing to it.
    EXPECT_EQ(b.getActiveParticleCount(), c.getActiveParticleCount());
    EXPECT_NEAR(double(a.getActiveParticleCount()) / b.getActiveParticleCount(), 4.0, 0.4);
}

TEST_F(ParticleInstance, InactiveInstancesOnlyFlagTheirBounds)
{
    LifeLoop loop = buildLifeLoop();
    ParticleSystemInstance instance(loop.system.get());
    EXPECT_TRUE(instance.getBounds().isZero());
    environment.renderer().clearCalls();
    // start was not called, so the step emits nothing and there is nothing to draw.
    frame(instance, 0.1f);
    EXPECT_EQ(instance.getActiveParticleCount(), 0);
    EXPECT_TRUE(environment.renderer().callsStartingWith("render").empty());
    instance.setValue("x", Variant(1));
    instance.clear();
    // clear leaves values set on the instance in place.
    EXPECT_NE(instance.getValue("x"), nullptr);
}

TEST_F(ParticleInstance, BackdropEffectsLoadRunAndTakeTheirTints)
{
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        auto* system = dynamic_cast<ParticleSystem*>(environment.resources().getFileResource(
            "ParticleSystem", "particlesystems/backdropscene" + std::to_string(number) + ".particlesystem"));
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(system->validate());
        ParticleSystemInstance instance(system);
        system->start(&instance);
        for (int i = 0; i < 50; ++i)
            instance.update(0.1f);
        EXPECT_GT(instance.getActiveParticleCount(), 5);
        if (number != 1)
            continue;
        // The motes take their four tints from the instance.
        for (int i = 1; i <= 4; ++i)
            instance.setValue("Color" + std::to_string(i), Variant(Color(0.0f, 1.0f, 0.0f, 1.0f)));
        // Steps are 0.05 s at most: 300 updates outlive every mote made before the change.
        for (int i = 0; i < 300; ++i)
            instance.update(0.1f);
        instance.render(environment.renderer(), *camera);
        const std::vector<uint8_t> bytes = vertexBytes(instance);
        int green = 0, other = 0;
        // Walks the data in vertices of 52 bytes: the position takes the first 12 and the colour
        // the next 16. The test on offset + 52 keeps an incomplete tail from being read.
        for (size_t offset = 0; offset + 52 <= bytes.size(); offset += 52) {
            float colour[4];
            // Copying the bytes avoids reading floats through a byte pointer, which need not be
            // aligned for them.
            std::memcpy(colour, &bytes[offset + 12], 16);
            // A vertex without alpha shows nothing, so its colour says nothing about the tint.
            if (colour[3] <= 0.0f)
                continue;
            // Any strength of green counts, since only the absence of red and blue is tied to the
            // tint.
            if (colour[0] == 0.0f && colour[2] == 0.0f && colour[1] > 0.0f)
                ++green;
            else if (colour[0] > 0.0f)
                ++other;
        }
        EXPECT_GT(green, 0);
        // Red left in a visible vertex would mean a mote that still has its old colour.
        EXPECT_EQ(other, 0);
    }
}

TEST(ParticleSetInstance, AStepEmitsAtMostItsSlotsWhenItsParticlesDieAtOnce)
{
    ZylParticleSystem::ParticleSetInstance set;
    set.mParticles.assign(16, ZylParticleSystem::Particle());
    int handedOn = 0;
    // The request is far above the 16 slots. Each handler call frees its slot at once, so a limit
    // based on free slots alone would go on for a billion rounds; the step has to count what it
    // has handed on.
    set.emitParticles(
        1000000000, [](int) { return true; },
        [&](ZylParticleSystem::Particle& particle) {
            ++handedOn;
            particle.setActive(false); // dies where it is handed on: its slot is free again
        });
    EXPECT_EQ(handedOn, 16);

    // Particles that stay alive fill the slots and the step ends there too.
    ZylParticleSystem::ParticleSetInstance kept;
    kept.mParticles.assign(16, ZylParticleSystem::Particle());
    int alive = 0;
    // The handler leaves the particles alive this time, so the slots run out after 16 of the 1000
    // requested.
    kept.emitParticles(1000, [](int) { return true; }, [&](ZylParticleSystem::Particle&) { ++alive; });
    EXPECT_EQ(alive, 16);
}
