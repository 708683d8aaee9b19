// Frame queues hand their particles on as runs, node by node, where that cannot be told apart
// from one particle through the whole graph at a time: the same graph run both ways gives the
// same particles and vertex bytes, a particle listed twice is advanced twice, and graphs whose
// nodes look beyond their own particle keep going one at a time.
#include <gtest/gtest.h>

#include <cstring>

#include "ParticleTestSupport.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/ParticleValue.h"
#include "ZylParticleSystem/Positioners.h"
#include "ZylParticleSystem/TestNodes.h"

using namespace ZylParticleSystem;
using ParticleTest::add;
using ParticleTest::link;
using ParticleTest::ProbeNode;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// The node class as it is, or made to take particles one at a time only.
template <class Node>
struct OneAtATime : Node {
    BatchRole getBatchRole() const override { return BatchRole::None; }
};

/// A class deriving from a node that takes runs, saying nothing of its own.
struct GustyForce : LinearForce {
};

template <class Node>
Node* addNode(ParticleSystem& system, bool oneAtATime)
{
    return oneAtATime ? add<OneAtATime<Node>>(system) : add<Node>(system);
}

/// Emitter -> sphere -> random velocity -> random spin -> queue. The queue's particles get a
/// random push and split four ways: a force and an age test sending the young to a second
/// queue, friction, scale and colour with an age test back to the first queue, a kill, and an
/// alpha test into a third queue. The second queue turns its particles at random and hands them
/// back; the third shrinks them and hands back those near a colour. The queues' first nodes
/// take runs or not as asked; every other node is the same.
struct Graph {
    explicit Graph(bool oneAtATime, const std::string& emitterID)
    {
        ParticleSystem& s = *system;
        auto* emitter = add<Emitter>(s);
        emitter->setID(emitterID);
        emitter->setEmissionRate(120.0f);
        emitter->setMaxParticleCount(300);
        auto* sphere = add<SpherePositioner>(s);
        sphere->setRadius(3.0f);
        auto* velocity = add<RandomVelocity>(s);
        auto* spin = add<RandomRotationalVelocity>(s);
        queue = add<FrameQueue>(s);
        auto* push = addNode<RandomForce>(s, oneAtATime);
        auto* splitter = add<Splitter>(s);
        splitter->setPercentage(0, 3.0f);
        splitter->setPercentage(1, 4.0f);
        splitter->setPercentage(2, 1.0f);
        splitter->setPercentage(3, 2.0f);
        auto* force = add<LinearForce>(s);
        force->setForce(Vector3(0.0f, -9.8f, 0.0f));
        auto* young = add<AgeTest>(s);
        young->setMaxAge(0.6f);
        young->setVariance(0.3f);
        second = add<FrameQueue>(s);
        auto* turn = addNode<RandomOrientation>(s, oneAtATime);
        auto* friction = add<Friction>(s);
        auto* scale = add<ScaleAffector>(s);
        scale->setScaleOffset(0.5f);
        auto* colour = add<ColorAffector>(s);
        colour->setColor(Color(1.0f, 0.2f, 0.1f, 0.0f));
        colour->setStrength(2.0f);
        auto* old = add<AgeTest>(s);
        old->setMaxAge(1.5f);
        old->setVariance(0.5f);
        auto* kill = add<KillParticle>(s);
        auto* faded = add<AlphaTestAffector>(s);
        faded->setAlpha(0.5f);
        third = add<FrameQueue>(s);
        auto* shrink = addNode<InitScaleAffector>(s, oneAtATime);
        shrink->setScale(0.25f);
        auto* match = add<ColorMatchTestAffector>(s);
        match->setColor(Color(1.0f, 0.6f, 0.5f, 0.7f));
        match->setTollerance(0.35f);
        link(s, emitter, "out", sphere);
        link(s, sphere, "out", velocity);
        link(s, velocity, "out", spin);
        link(s, spin, "out", queue);
        link(s, queue, "out", push);
        link(s, push, "out", splitter);
        link(s, splitter, "out1", force);
        link(s, force, "out", young);
        link(s, young, "pass", second);
        link(s, young, "fail", kill);
        link(s, second, "out", turn);
        link(s, turn, "out", queue, "reset");
        link(s, splitter, "out2", friction);
        link(s, friction, "out", scale);
        link(s, scale, "out", colour);
        link(s, colour, "out", old);
        link(s, old, "pass", queue);
        link(s, old, "fail", kill);
        link(s, splitter, "out3", kill);
        link(s, splitter, "out4", faded);
        link(s, faded, "pass", third);
        link(s, faded, "fail", kill);
        link(s, third, "out", shrink);
        link(s, shrink, "out", match);
        link(s, match, "pass", queue);
        link(s, match, "fail", kill);
        EXPECT_TRUE(s.validate());
        s.seed(11);
    }

    RefPointer<ParticleSystem> system{new ParticleSystem()};
    FrameQueue* queue = nullptr;
    FrameQueue* second = nullptr;
    FrameQueue* third = nullptr;
};

/// Every slot's state as bytes.
std::vector<uint8_t> slotBytes(const ParticleSystemInstance& instance)
{
    std::vector<uint8_t> bytes;
    auto append = [&bytes](const void* data, size_t size) {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    };
    for (const auto& [id, set] : instance.getParticleSets()) {
        for (const Particle& particle : set.mParticles) {
            const float fields[] = {particle.getPosition().x, particle.getPosition().y, particle.getPosition().z,
                                    particle.getVelocity().x, particle.getVelocity().y, particle.getVelocity().z,
                                    particle.getAngularVelocity().x, particle.getAngularVelocity().y,
                                    particle.getAngularVelocity().z, particle.getOrientation().x,
                                    particle.getOrientation().w, particle.getAge(), particle.getRandom(),
                                    particle.getColor().r, particle.getColor().a, particle.getScale(),
                                    particle.getBillboardRotation()};
            append(fields, sizeof(fields));
            bytes.push_back(particle.getActive() ? 1 : 0);
        }
    }
    return bytes;
}

/// Puts the node on the way from the queue's output back to the queue.
ParticleAffector* roundTrip(ParticleSystem& system, FrameQueue* queue, ParticleAffector* node)
{
    link(system, queue, "out", node);
    link(system, node, "out", queue);
    return node;
}

const std::vector<uint8_t>& vertexBytes(const ParticleSystemInstance& instance)
{
    const auto& set = instance.getParticleSets().begin()->second;
    return dynamic_cast<RecordingTest::RecordingVertexBuffer&>(*set.mVertexBuffer).data;
}

} // namespace

class ParticleRuns : public ::testing::Test {
protected:
    ParticleTest::ParticleEnvironment environment;
    RefPointer<ZylGraphics::Camera> camera{new ZylGraphics::Camera()};
};

TEST_F(ParticleRuns, RunsGiveTheSameParticlesAndVerticesAsOneAtATime)
{
    Graph runs(false, "00112233445566778899AABBCCDDEEFF");
    Graph single(true, "00112233445566778899AABBCCDDEEFF");
    ASSERT_TRUE(runs.queue->handsOnInRuns(PortNames::Out));
    ASSERT_TRUE(runs.second->handsOnInRuns(PortNames::Out));
    ASSERT_FALSE(single.queue->handsOnInRuns(PortNames::Out));
    ASSERT_TRUE(runs.third->handsOnInRuns(PortNames::Out));
    ASSERT_FALSE(single.second->handsOnInRuns(PortNames::Out));
    ASSERT_FALSE(single.third->handsOnInRuns(PortNames::Out));

    ParticleSystemInstance a(runs.system.get()), b(single.system.get());
    runs.system->start(&a);
    single.system->start(&b);
    int mostActive = 0, drops = 0;
    for (int frame = 0; frame < 240; ++frame) {
        const int before = a.getActiveParticleCount();
        a.update(1.0f / 60.0f);
        b.update(1.0f / 60.0f);
        ASSERT_EQ(slotBytes(a), slotBytes(b)) << "frame " << frame;
        // The bounds are the origin's and every active particle's, point by point.
        ZylEngine::Math::AABB expected;
        expected.extend(Vector3(0.0f, 0.0f, 0.0f));
        for (const Particle& particle : a.getParticleSets().begin()->second.mParticles)
            if (particle.getActive())
                expected.extend(particle.getPosition());
        for (const ParticleSystemInstance* instance : {&a, &b}) {
            ASSERT_EQ(std::memcmp(&instance->getBounds().getMin(), &expected.getMin(), sizeof(Vector3)), 0);
            ASSERT_EQ(std::memcmp(&instance->getBounds().getMax(), &expected.getMax(), sizeof(Vector3)), 0);
        }
        mostActive = std::max(mostActive, a.getActiveParticleCount());
        drops += a.getActiveParticleCount() < before ? 1 : 0;
    }
    // Particles came and went: the kills freed slots that the emitter filled again.
    EXPECT_GT(mostActive, 40);
    EXPECT_GT(drops, 10);

    a.render(environment.renderer(), *camera);
    b.render(environment.renderer(), *camera);
    EXPECT_EQ(vertexBytes(a), vertexBytes(b));

    // Each drawn particle's six vertices: position, colour, its corner of the square, rotation
    // and scale.
    const float corners[6][4] = {{0, 0, -1, 1}, {0, 1, -1, -1}, {1, 1, 1, -1},
                                 {1, 0, 1, 1},  {0, 0, -1, 1},  {1, 1, 1, -1}};
    const std::vector<uint8_t>& bytes = vertexBytes(a);
    size_t offset = 0;
    for (const Particle& particle : a.getParticleSets().begin()->second.mParticles) {
        if (!particle.getActive())
            continue;
        const Vector3& p = particle.getPosition();
        const Color& c = particle.getColor();
        for (const auto& corner : corners) {
            const float expected[13] = {p.x, p.y, p.z, c.r, c.g, c.b, c.a, corner[0], corner[1], corner[2], corner[3],
                                        particle.getBillboardRotation(), particle.getScale()};
            ASSERT_LE(offset + sizeof(expected), bytes.size());
            EXPECT_EQ(std::memcmp(&bytes[offset], expected, sizeof(expected)), 0) << offset;
            offset += sizeof(expected);
        }
    }
    EXPECT_GT(offset, 0u);
}

TEST_F(ParticleRuns, AParticleListedTwiceIsAdvancedTwiceAsOneAtATime)
{
    Vector3 velocities[2], positions[2];
    for (int variant = 0; variant < 2; ++variant) {
        RefPointer<ParticleSystem> system(new ParticleSystem());
        auto* queue = add<FrameQueue>(*system);
        auto* friction = addNode<Friction>(*system, variant == 1);
        link(*system, queue, "out", friction);
        link(*system, friction, "out", queue);
        ASSERT_EQ(queue->handsOnInRuns(PortNames::Out), variant == 0);
        ParticleSystemInstance instance(system.get());
        system->start(&instance);

        Particle twice, other;
        twice.setActive(true);
        twice.setVelocity(Vector3(4.0f, 0.0f, 0.0f));
        other.setActive(true);
        for (Particle* particle : {&twice, &other, &twice})
            queue->onParticleInput(&instance, "in", particle, 0.0f);
        ZylEngine::Math::AABB bounds;
        queue->update(&instance, bounds, 0.5f);
        // Advanced, slowed, advanced with the slower velocity, slowed again.
        velocities[variant] = twice.getVelocity();
        positions[variant] = twice.getPosition();
    }
    EXPECT_FLOAT_EQ(positions[0].x, 2.0f + 3.6f * 0.5f);
    EXPECT_EQ(velocities[0].x, velocities[1].x);
    EXPECT_EQ(positions[0].x, positions[1].x);
}

TEST_F(ParticleRuns, NodesThatLookBeyondTheirParticleKeepOneAtATime)
{
    // Each case links a queue's output to a small graph and says whether runs may travel it.
    struct Case {
        const char* name;
        void (*build)(ParticleSystem&, FrameQueue*);
        bool runs;
    };
    const Case cases[] = {
        {"a force back to the queue", [](ParticleSystem& s, FrameQueue* q) { roundTrip(s, q, add<LinearForce>(s)); },
         true},
        {"a test ending in kills only",
         [](ParticleSystem& s, FrameQueue* q) {
             auto* test = add<AgeTest>(s);
             auto* kill = add<KillParticle>(s);
             link(s, q, "out", test);
             link(s, test, "pass", kill);
             link(s, test, "fail", kill);
         },
         true},
        {"a force fed by a value node",
         [](ParticleSystem& s, FrameQueue* q) {
             auto* force = roundTrip(s, q, add<LinearForce>(s));
             ParticleValue* wind = s.addValue("Vector3", "");
             s.addValueInputConnection(wind->getID(), "value", force->getID().getString(), "direction");
         },
         true},
        {"a node taking one particle at a time",
         [](ParticleSystem& s, FrameQueue* q) { roundTrip(s, q, add<ProbeNode>(s)); }, false},
        {"both test outputs into one queue",
         [](ParticleSystem& s, FrameQueue* q) {
             auto* test = add<AgeTest>(s);
             link(s, q, "out", test);
             link(s, test, "pass", q);
             link(s, test, "fail", q, "reset");
         },
         false},
        {"a force reading the queue's list",
         [](ParticleSystem& s, FrameQueue* q) {
             auto* repel = roundTrip(s, q, add<AttractRepel>(s));
             s.addValueInputConnection(q->getID().getString(), "list out", repel->getID().getString(), "list in");
         },
         false},
        {"two links on one output",
         [](ParticleSystem& s, FrameQueue* q) {
             link(s, roundTrip(s, q, add<LinearForce>(s)), "out", add<KillParticle>(s));
         },
         false},
        {"a class derived from a force", [](ParticleSystem& s, FrameQueue* q) { roundTrip(s, q, add<GustyForce>(s)); },
         false},
        {"the point positioner's shared cursor",
         [](ParticleSystem& s, FrameQueue* q) { roundTrip(s, q, add<PointPositioner>(s)); }, false},
    };
    for (const Case& c : cases) {
        RefPointer<ParticleSystem> system(new ParticleSystem());
        auto* queue = add<FrameQueue>(*system);
        c.build(*system, queue);
        EXPECT_EQ(queue->handsOnInRuns(PortNames::Out), c.runs) << c.name;
    }
}
