// What each node does to the particles that pass it, from the nodes' worked examples.
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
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

// Drives single nodes by hand: a test builds a node, calls onParticleInput with the shared
// instance and one local particle, then reads the particle back or asks route which output it left
// by. Where emission or step length matters, a test builds a small graph and updates an instance
// of its own. Random nodes are run many times and checked against limits that hold for every draw.
class ParticleNodes : public ::testing::Test {
protected:
    /// Runs one particle through `node` (its outputs linked to probes) and says which took it.
    std::string route(ParticleAffector& node, Particle& particle, const std::vector<std::string>& outputs)
    {
        // The probes are held here until their links are taken off again below.
        std::vector<RefPointer<ProbeNode>> probes;
        for (const std::string& output : outputs) {
            probes.emplace_back(new ProbeNode());
            node.addParticleOutput(output, ParticleAffectorLink(probes.back().get(), nullptr, "in"));
        }
        node.onParticleInput(&instance, "in", &particle, 0.05f);
        std::string taken;
        for (size_t i = 0; i < outputs.size(); ++i) {
            // Several takers are joined with commas, so an answer of just "out2" also proves that
            // no other listed output got the particle.
            if (!probes[i]->seen.empty())
                taken += (taken.empty() ? "" : ",") + outputs[i];
            // Unlinking lets the same node be routed again; otherwise the next call would still
            // feed these probes, which go away when this one returns.
            node.removeParticleOutput(outputs[i], ParticleAffectorLink(probes[i].get(), nullptr, "in"));
        }
        return taken;
    }

    // Declared before the instance, so it is set up first and torn down last.
    ParticleTest::ParticleEnvironment environment;
    ParticleSystemInstance instance;
};

TEST_F(ParticleNodes, EmitterTurnsItsRateIntoWholeParticles)
{
    struct Row {
        float rate;
        int slots;
        std::vector<int> counts;
    };
    // At 10 a second a 0.05 step is due half a particle, and the fraction carries over: 0, 1, 0,
    // 1. At 30 it is due 1.5, giving 1, 2, 1, 2. A negative rate emits nothing. At 1000 a step is
    // due 50 but finds 3 slots, and the next finds none, as nothing has given a slot back.
    const Row rows[] = {{10.0f, 100, {0, 1, 0, 1}}, {30.0f, 100, {1, 2, 1, 2}}, {-5.0f, 100, {0, 0}}, {1000.0f, 3, {3, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        RefPointer<ParticleSystem> system(new ParticleSystem());
        auto* emitter = add<Emitter>(*system);
        auto* probe = add<ProbeNode>(*system);
        link(*system, emitter, "out", probe);
        emitter->setEmissionRate(row.rate);
        emitter->setMaxParticleCount(row.slots);
        ASSERT_TRUE(system->validate());
        ParticleSystemInstance running(system.get());
        system->start(&running);
        // One instance runs through the whole row, because the fraction left by one update counts
        // towards the next.
        for (int count : row.counts) {
            // The probe's list keeps growing, so a step's count is the difference in its size.
            const size_t before = probe->seen.size();
            running.update(0.05f);
            EXPECT_EQ(int(probe->seen.size() - before), count);
        }
    }
}

TEST_F(ParticleNodes, StepsAreLimitedBeforeTheyReachTheNodes)
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Emitter>(*system);
    auto* probe = add<ProbeNode>(*system);
    link(*system, emitter, "out", probe);
    emitter->setEmissionRate(1000.0f);
    ASSERT_TRUE(system->validate());
    ParticleSystemInstance running(system.get());
    system->start(&running);
    // One long update reaches the nodes as a step of 0.05. At 1000 a second that step is due 50
    // particles, where the full 0.3 would call for 300.
    running.update(0.3f);
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(probe->steps.empty());
    EXPECT_EQ(probe->steps.front(), 0.05f);
    EXPECT_EQ(probe->seen.size(), 50u);
}

TEST_F(ParticleNodes, SplitterBandsFollowTheFrequencies)
{
    RefPointer<Splitter> splitter(new Splitter());
    // The four numbers are weights, taken relative to their sum: 3 and 1 put the border between
    // out1 and out2 at 0.75. A random number exactly on a border belongs to the next output, so
    // 0.25 goes to out2 with equal weights. When all the weights are zero, out4 takes the
    // particle.
    const struct {
        float f[4];
        float random;
        const char* output;
    } rows[] = {{{1, 1, 1, 1}, 0.1f, "out1"}, {{1, 1, 1, 1}, 0.25f, "out2"}, {{1, 1, 1, 1}, 0.6f, "out3"},
                {{1, 1, 1, 1}, 0.75f, "out4"}, {{0, 0, 0, 0}, 0.0f, "out4"}, {{3, 1, 0, 0}, 0.74f, "out1"},
                {{3, 1, 0, 0}, 0.76f, "out2"}};
    for (const auto& row : rows) {
        for (int i = 0; i < 4; ++i)
            splitter->setPercentage(i, row.f[i]);
        EXPECT_EQ(splitter->chooseOutput(row.random), row.output) << row.random;
    }
    Particle particle;
    particle.setRandom(0.3f);
    // The last row left the weights at 3, 1, 0, 0, under which 0.3 would go to out1. With equal
    // weights it falls between 0.25 and 0.5, which is out2.
    splitter->setPercentage(0, 1.0f);
    splitter->setPercentage(1, 1.0f);
    splitter->setPercentage(2, 1.0f);
    splitter->setPercentage(3, 1.0f);
    EXPECT_EQ(route(*splitter, particle, {"out1", "out2", "out3", "out4"}), "out2");
}

TEST_F(ParticleNodes, TestsSendEachParticleOneWay)
{
    RefPointer<AgeTest> age(new AgeTest());
    Particle particle;
    particle.setRandom(0.5f);
    particle.setAge(4.99f);
    EXPECT_EQ(route(*age, particle, {"pass", "fail"}), "pass");
    // The limit itself already fails: only ages below it pass.
    particle.setAge(5.0f);
    EXPECT_EQ(route(*age, particle, {"pass", "fail"}), "fail");
    age->setVariance(1.0f);
    particle.setRandom(0.0f); // threshold max age - 1
    // With a maximum age of 5 and a variance of 1, random 0 puts the threshold at 4, and an age
    // equal to it fails.
    particle.setAge(4.0f);
    EXPECT_EQ(route(*age, particle, {"pass", "fail"}), "fail");

    RefPointer<AlphaTestAffector> alpha(new AlphaTestAffector());
    particle.setColor(Color(1, 1, 1, 0.05f));
    EXPECT_EQ(route(*alpha, particle, {"pass", "fail"}), "fail");
    // The name of the test is matched without regard to case and reads back in its standard
    // spelling. An alpha of 0.05 still fails under it while 0.01 passes, so the default threshold
    // lies above 0.01 and no higher than 0.05.
    alpha->setValue("test", std::string("less than"));
    EXPECT_EQ(alpha->getValue("test").getString(), "Less Than");
    EXPECT_EQ(route(*alpha, particle, {"pass", "fail"}), "fail");
    particle.setColor(Color(1, 1, 1, 0.01f));
    EXPECT_EQ(route(*alpha, particle, {"pass", "fail"}), "pass");

    RefPointer<ColorMatchTestAffector> match(new ColorMatchTestAffector());
    particle.setColor(Color(0.05f, 0.1f, 0.0f, 0.1f));
    EXPECT_EQ(route(*match, particle, {"pass", "fail"}), "pass");
    // The channels are judged one by one and not by their sum: this colour adds up to 0.16 against
    // 0.25 before, yet fails because green has gone past 0.1. A channel at exactly 0.1 still
    // passed.
    particle.setColor(Color(0.05f, 0.11f, 0.0f, 0.0f));
    EXPECT_EQ(route(*match, particle, {"pass", "fail"}), "fail");
    AffectorPortList outputs;
    match->getParticleOutputs(outputs);
    EXPECT_EQ(outputs.front().name, "fail");
}

TEST_F(ParticleNodes, ForcesChangeVelocityColourAndScale)
{
    Particle particle;
    RefPointer<AttractRepel> repel(new AttractRepel());
    // The node sits at x 50 and the particle on its lower side, so a positive strength pushes it
    // away, towards negative x.
    repel->setPosition(Vector3(50.0f, 0.0f, 0.0f));
    repel->setStrength(0.2f);
    repel->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_NEAR(particle.getVelocity().x, -0.25f, 1e-6f);
    // The two ways to set the range differ: the setter raises 0 to 0.001, while setting it by name
    // keeps the 0.
    repel->setRange(0.0f);
    EXPECT_EQ(repel->getRange(), 0.001f);
    repel->setValue("range", 0.0f);
    EXPECT_EQ(repel->getRange(), 0.0f);

    RefPointer<Friction> friction(new Friction());
    friction->setStrength(1.0f);
    // Replaces what the push left. Friction then scales the velocity by 1 - strength * step =
    // 0.95, so 2 becomes 1.9 and -4 becomes -3.8.
    particle.setVelocity(Vector3(2.0f, 0.0f, -4.0f));
    friction->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_NEAR(particle.getVelocity().x, 1.9f, 1e-6f);
    EXPECT_NEAR(particle.getVelocity().z, -3.8f, 1e-6f);

    RefPointer<LinearForce> linear(new LinearForce());
    // No force has been set when normalising is turned on. A division by zero length would give
    // NaN, which fails the exact comparison below.
    linear->setNormalize(true);
    particle.setVelocity(Vector3(1.0f, 0.0f, 0.0f));
    linear->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_EQ(particle.getVelocity().x, 1.0f);

    RefPointer<ColorAffector> colour(new ColorAffector());
    colour->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    particle.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    colour->onParticleInput(&instance, "in", &particle, 0.05f);
    // Red closes 0.005 of its distance of 1 in a 0.05 step, a rate of 0.1 a second at the default
    // strength.
    EXPECT_NEAR(particle.getColor().r, 0.995f, 1e-6f);

    RefPointer<ScaleAffector> shrink(new ScaleAffector());
    // Half a second at -10 would take 5 off the scale, which stops at zero instead of going
    // negative.
    shrink->setScaleOffset(-10.0f);
    shrink->onParticleInput(&instance, "in", &particle, 0.5f);
    EXPECT_EQ(particle.getScale(), 0.0f);
}

TEST_F(ParticleNodes, PositionersPlaceParticlesOnTheirShapes)
{
    Particle particle;
    RefPointer<SpherePositioner> sphere(new SpherePositioner());
    sphere->setRadius(2.0f);
    sphere->setPosition(Vector3(1.0f, 2.0f, 3.0f));
    RefPointer<BoxPositioner> box(new BoxPositioner());
    RefPointer<DiskPositioner> disk(new DiskPositioner());
    disk->setAxis(1);
    disk->setPosition(Vector3(0.0f, 7.0f, 0.0f));
    // The places are random, so each shape is sampled 200 times. All three nodes overwrite the
    // position of the same particle, which is why each is checked before the next one runs.
    for (int i = 0; i < 200; ++i) {
        sphere->onParticleInput(&instance, "in", &particle, 0.05f);
        EXPECT_NEAR((particle.getPosition() - Vector3(1.0f, 2.0f, 3.0f)).length(), 2.0f, 1e-4f);
        box->onParticleInput(&instance, "in", &particle, 0.05f);
        const Vector3 p = particle.getPosition();
        // Counts the coordinates lying exactly on a side of the box, 10 from its centre by
        // default. A point on a face has one, a point on an edge two.
        const int onFace = (std::fabs(p.x) == 10.0f) + (std::fabs(p.y) == 10.0f) + (std::fabs(p.z) == 10.0f);
        EXPECT_GE(onFace, 1);
        EXPECT_LE(std::fabs(p.x), 10.0f);
        disk->onParticleInput(&instance, "in", &particle, 0.05f);
        // Axis 1 is y: the disk is flat along it, so y stays exactly the centre's.
        EXPECT_EQ(particle.getPosition().y, 7.0f);
    }
    // Text that names no axis selects the z axis.
    disk->setValue("axis", std::string("anything"));
    EXPECT_EQ(disk->getValue("axis").getString(), "Z Axis");
    // An index beyond the three axes puts the particle at the disk's own position; x would
    // otherwise still hold the last random value.
    disk->setAxis(5);
    disk->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_EQ(particle.getPosition().x, 0.0f);
    EXPECT_EQ(particle.getPosition().y, 7.0f);
}

TEST_F(ParticleNodes, InitialisersSetWhatTheySay)
{
    Particle particle;
    RefPointer<SprayInitializer> spray(new SprayInitializer());
    spray->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_EQ(particle.getVelocity().length(), 0.0f);
    // Only the direction counts, not its length: 5 is normalised to 1 and then multiplied by the
    // strength, giving 2 and not 10.
    spray->setDirection(Vector3(0.0f, 0.0f, 5.0f));
    spray->setStrength(2.0f);
    spray->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_NEAR(particle.getVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(particle.getVelocity().z, 2.0f, 1e-6f);

    RefPointer<RandomVelocity> velocity(new RandomVelocity());
    velocity->setStrength(3.0f);
    for (int i = 0; i < 20; ++i) {
        velocity->onParticleInput(&instance, "in", &particle, 0.05f);
        EXPECT_NEAR(particle.getVelocity().length(), 3.0f, 1e-4f);
    }
    velocity->setValue("irregularitycount", 3);
    EXPECT_EQ(velocity->getValue("irregularitycount").getInteger(), 3);
    // A negative count is raised to zero.
    velocity->setValue("irregularitycount", -2);
    EXPECT_EQ(velocity->getIrregularityCount(), 0);

    RefPointer<RandomRotationalVelocity> spin(new RandomRotationalVelocity());
    spin->setVariance(Vector3(5.0f, 5.0f, 5.0f));
    // The x part of the spin follows this value, set last, and not the 5 given for x above.
    spin->setBillboardVariance(0.0f);
    spin->onParticleInput(&instance, "in", &particle, 0.05f);
    EXPECT_EQ(particle.getAngularVelocity().x, 0.0f);

    RefPointer<RandomForce> force(new RandomForce());
    // Starting from rest leaves the push alone to be measured: half a second at the default
    // strength gives a length of 0.5, in whichever direction.
    particle.setVelocity(Vector3());
    force->onParticleInput(&instance, "in", &particle, 0.5f);
    EXPECT_NEAR(particle.getVelocity().length(), 0.5f, 1e-5f);

    RefPointer<RandomOrientation> orientation(new RandomOrientation());
    for (int i = 0; i < 50; ++i) {
        orientation->onParticleInput(&instance, "in", &particle, 0.05f);
        // The angle lies within one full turn either way, 2 pi as a float, with the lower end
        // included and the upper one not.
        EXPECT_GE(particle.getBillboardRotation(), -6.2831855f);
        EXPECT_LT(particle.getBillboardRotation(), 6.2831855f);
    }
}

TEST_F(ParticleNodes, FrameQueueAdvancesWhatItCollectedOnItsOwnStep)
{
    RefPointer<FrameQueue> queue(new FrameQueue());
    RefPointer<ProbeNode> probe(new ProbeNode());
    queue->addParticleOutput("out", ParticleAffectorLink(probe.get(), nullptr, "in"));
    // The queue takes particles for an instance only between onStart and onStop; the throw at the
    // end shows the second half of that rule.
    queue->onStart(&instance);
    Particle particle;
    particle.setAge(3.0f);
    // Arriving at "reset" clears the age at once, before any update, and queues the particle as
    // "in" does.
    queue->onParticleInput(&instance, "reset", &particle, 0.05f);
    EXPECT_EQ(particle.getAge(), 0.0f);
    queue->onParticleInput(&instance, "in", &particle, 0.05f); // queued twice
    ZylEngine::Math::AABB bounds;
    queue->update(&instance, bounds, 0.05f);
    EXPECT_EQ(probe->seen.size(), 2u);
    // Each listing advances the particle by a step of its own, so the age is 2 * 0.05.
    EXPECT_FLOAT_EQ(particle.getAge(), 0.1f);
    queue->onStop(&instance);
    EXPECT_THROW(queue->onParticleInput(&instance, "in", &particle, 0.05f), ZylEngine::Exception);
}
