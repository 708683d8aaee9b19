// Particles, the node base with its links, the value kinds and the library's registrations.
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ParticleValue.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

using namespace ZylParticleSystem;
using ParticleTest::ProbeNode;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

// Checks the parts a system is made of, each on its own and without a system file: the motion and
// copying of a particle, the links of a node, the values and the factories that create both by
// name. ProbeNode stands in for a real node; it notes the particles that reach it and passes them
// on, so a test can tell which object arrived. Values kept per instance are reached through a
// ParticleSystemInstance that a node is started on or asked with. Tests on the ParticleGraph
// fixture find the library initialised by its environment, while the plain ones do without and
// register what they need.
TEST(Particle, ResetGivesAFreshInactiveParticleWithItsOwnRandomNumber)
{
    ZylEngine::Math::RandomGenerator random(5);
    Particle particle;
    // Each field gets a value other than its default first, so a field that reset leaves out would
    // show.
    particle.setScale(3.0f);
    particle.setAge(4.0f);
    particle.setActive(true);
    particle.setColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
    particle.reset(random);
    EXPECT_EQ(particle.getScale(), 1.0f);
    EXPECT_EQ(particle.getAge(), 0.0f);
    EXPECT_FALSE(particle.getActive());
    EXPECT_EQ(particle.getColor().a, 1.0f);
    EXPECT_EQ(particle.getColor().r, 1.0f);
    EXPECT_GE(particle.getRandom(), 0.0f);
    // The range is half open: 0 can occur, 1 cannot.
    EXPECT_LT(particle.getRandom(), 1.0f);

    // Two resets in the same instant no longer share one number.
    Particle a, b;
    a.reset();
    b.reset();
    EXPECT_NE(a.getRandom(), b.getRandom());
}

TEST(Particle, BillboardSpinSharesTheAngularVelocityAndUpdateAdvancesEverything)
{
    Particle particle;
    particle.setBillboardRotationVelocity(2.0f);
    // The billboard's spin is no field of its own: it is the x part of the angular velocity, so
    // setting either changes both.
    EXPECT_EQ(particle.getAngularVelocity().x, 2.0f);
    particle.setVelocity(Vector3(1.0f, 0.0f, -2.0f));
    // A step of zero length must leave the position and the rotation untouched.
    particle.update(0.0f);
    EXPECT_EQ(particle.getPosition().x, 0.0f);
    EXPECT_EQ(particle.getBillboardRotation(), 0.0f);
    particle.update(0.5f);
    // 0.5 s at 2 radians per second is 1 radian. A quaternion holds the sine of half the angle,
    // which is why its x is compared with sin(0.5), about 0.479, below.
    EXPECT_FLOAT_EQ(particle.getBillboardRotation(), 1.0f);
    EXPECT_FLOAT_EQ(particle.getPosition().x, 0.5f);
    // -2 units per second over 0.5 s.
    EXPECT_FLOAT_EQ(particle.getPosition().z, -1.0f);
    EXPECT_FLOAT_EQ(particle.getAge(), 0.5f);
    // One radian about x.
    EXPECT_NEAR(particle.getOrientation().x, std::sin(0.5), 1e-6);

    particle.setScale(3.0f);
    EXPECT_EQ(particle.getScale(), 3.0f);
    const float* m = particle.getMatrix().m;
    // Rotation keeps lengths, so this row of the matrix has the length of the scale, 3, and its
    // squares add up to 9. It also shows that the matrix follows a scale set after the last
    // update.
    EXPECT_FLOAT_EQ(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 9.0f);
}

TEST(Particle, ChangesThroughTheTransformCountAndCopiesKeepThem)
{
    Particle particle;
    particle.setVelocity(Vector3(2.0f, 0.0f, 0.0f));
    particle.update(0.5f);
    // The transform starts from the placement so far and from then on holds it.
    ZylEngine::Math::Transform& transform = particle.getTransform();
    // 2 units per second over 0.5 s have moved the particle to 1 before the transform is first
    // asked for.
    EXPECT_EQ(transform.getPosition().x, 1.0f);
    // Written through the reference, with no call on the particle; its getters have to see the
    // change all the same.
    transform.setPosition(Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(particle.getPosition().y, 6.0f);
    particle.update(0.5f);
    // 5 + 2 * 0.5 = 6: update now moves the transform itself, and the matrix below agrees.
    EXPECT_EQ(transform.getPosition().x, 6.0f);
    EXPECT_EQ(particle.getMatrix().getPosition().x, 6.0f);

    Particle copy(particle);
    // Moving the copy must not move the original, so a copy needs a transform of its own and not a
    // shared one.
    copy.setPosition(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(particle.getPosition().x, 6.0f);
    Particle assigned;
    assigned = particle;
    EXPECT_EQ(assigned.getPosition().z, 7.0f);
    // The address is unchanged by the copying, so a caller may keep the reference while the
    // particle lives.
    EXPECT_EQ(&particle.getTransform(), &transform);

    ZylEngine::Math::RandomGenerator random;
    particle.reset(random);
    // Read through the old reference: reset clears the transform in place and does not replace it.
    EXPECT_EQ(transform.getPosition().x, 0.0f);
    EXPECT_EQ(particle.getScale(), 1.0f);
}

class ParticleGraph : public ::testing::Test {
protected:
    // Building it initialises the library, which the registration test relies on for its first
    // count.
    ParticleTest::ParticleEnvironment environment;
};

TEST_F(ParticleGraph, LinksAreCountedRemovedAndListedInKeyOrder)
{
    RefPointer<ProbeNode> node(new ProbeNode());
    RefPointer<ProbeNode> first(new ProbeNode());
    RefPointer<ProbeNode> second(new ProbeNode());
    EXPECT_TRUE(node->getID().isValid());
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_FALSE(node->hasPosition());
    EXPECT_EQ(node->onRequestValue(nullptr, "x"), nullptr);

    EXPECT_EQ(node->getParticleOutputCount("out"), 0);
    // A link names either a node or a value, and the other pointer stays null. Here the target is
    // a node and its input "in".
    node->addParticleOutput("out", ParticleAffectorLink(first.get(), nullptr, "in"));
    node->addParticleOutput("out", ParticleAffectorLink(second.get(), nullptr, "in"));
    EXPECT_EQ(node->getParticleOutputCount("out"), 2);

    // Both targets get the same particle object, in link order.
    Particle particle;
    node->onParticleInput(nullptr, "in", &particle, 0.1f);
    ASSERT_EQ(first->pointers.size(), 1u);
    ASSERT_EQ(second->pointers.size(), 1u);
    // Comparing addresses proves that no copy is made on the way, so what the first target does to
    // the particle is seen by the second.
    EXPECT_EQ(first->pointers[0], &particle);
    EXPECT_EQ(second->pointers[0], &particle);

    // The link is built anew for the removal: links match by target and input name, not by
    // identity.
    node->removeParticleOutput("out", ParticleAffectorLink(first.get(), nullptr, "in"));
    EXPECT_EQ(node->getParticleOutputCount("out"), 1);
    // Removing a link that is not there throws instead of being ignored, even though the output
    // still has another one.
    EXPECT_THROW(node->removeParticleOutput("out", ParticleAffectorLink(first.get(), nullptr, "in")),
                 ZylEngine::Exception);
    node->removeParticleOutput("out", ParticleAffectorLink(second.get(), nullptr, "in"));
    EXPECT_EQ(node->getParticleOutputCount("out"), 0);

    RefPointer<ProbeNode> lister(new ProbeNode());
    // "b" is added first but has to be listed last: outputs are sorted by name, and links of the
    // same output keep the order in which they were added.
    lister->addParticleOutput("b", ParticleAffectorLink(first.get(), nullptr, "in"));
    lister->addParticleOutput("a", ParticleAffectorLink(first.get(), nullptr, "x"));
    lister->addParticleOutput("a", ParticleAffectorLink(second.get(), nullptr, "y"));
    ParticleAffectorConnectionList connections;
    lister->getParticleOutputConnections(connections);
    ASSERT_EQ(connections.size(), 3u);
    auto it = connections.begin();
    EXPECT_EQ(it->first.name, "a");
    EXPECT_EQ(it->second.name, "x");
    ++it;
    EXPECT_EQ(it->second.name, "y");
    ++it;
    EXPECT_EQ(it->first.name, "b");
    // The first half of a connection is the source, so its node is the one that was asked.
    EXPECT_EQ(it->first.affector, lister.get());
}

TEST_F(ParticleGraph, ValueInputsResolveToTheValueOrTheLinkedNodesOutput)
{
    RefPointer<ProbeNode> node(new ProbeNode());
    RefPointer<FloatParticleValue> value(new FloatParticleValue());
    node->addValueInput("rate", ParticleAffectorLink(nullptr, value.get(), "value"));
    // The very object that was linked comes back, not a copy of its content.
    EXPECT_EQ(node->getConnectionValue(nullptr, "rate"), value.get());
    node->removeValueInput("rate", ParticleAffectorLink(nullptr, value.get(), "value"));
    try {
        // Asking for an input without a link is an error and not a null result. FAIL() is reached
        // only if nothing was thrown.
        node->getConnectionValue(nullptr, "rate");
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_EQ(error.getMessage(), "Invalid link encountered in particle system.");
    }
    EXPECT_THROW(node->removeValueInput("rate", ParticleAffectorLink(nullptr, value.get(), "value")),
                 ZylEngine::Exception);

    // A frame queue's "list out" is what a linked node answers.
    RefPointer<FrameQueue> queue(new FrameQueue());
    ParticleSystemInstance instance;
    // Starting the queue on the instance creates the list that it hands out for it.
    queue->onStart(&instance);
    node->addValueInput("list in", ParticleAffectorLink(queue.get(), nullptr, "list out"));
    const ParticleValue* list = node->getConnectionValue(&instance, "list in");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getClassName(), "ParticleList");
    // The queue answers for its output name only; another name gives null and does not throw.
    EXPECT_EQ(queue->onRequestValue(&instance, "list in"), nullptr);
}

namespace {
/// A node that keeps a per-instance value under its own key, as game nodes do.
class KeyedNode : public ProbeNode {
public:
    // Makes the key of the per-instance values readable, so the test can compare the copy's key
    // with the original's ID text.
    const std::string& key() const { return getOwnerKey(); }
};
} // namespace

TEST_F(ParticleGraph, CopiedNodesKeepTheirIdentity)
{
    // A copy is the same node (links and files name it by its ID), so it finds the per-instance
    // values the original stored under its key.
    RefPointer<KeyedNode> node(new KeyedNode());
    RefPointer<KeyedNode> copy(new KeyedNode(*node));
    EXPECT_EQ(copy->getID(), node->getID());
    EXPECT_EQ(copy->key(), node->getID().getString());
    RefPointer<FrameQueue> queue(new FrameQueue());
    RefPointer<FrameQueue> queueCopy(new FrameQueue(*queue));
    ParticleSystemInstance instance;
    // Only the original is started. The copy finds the list because both look under the same key
    // in the instance.
    queue->onStart(&instance);
    EXPECT_NE(queueCopy->onRequestValue(&instance, "list out"), nullptr);
}

TEST_F(ParticleGraph, BaseDataBlockIsTheFlowPosition)
{
    RefPointer<ProbeNode> node(new ProbeNode());
    node->setFlowNodePosition(ZylEngine::Math::Vector2(12.5f, -3.0f));
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    node->writeStream(*stream);
    // Two 4-byte floats; the probe adds nothing of its own to the base block.
    EXPECT_EQ(stream->getSize(), 8);
    // Writing has left the position at the end, so reading has to begin from the start again.
    stream->seek(0);
    RefPointer<ProbeNode> copy(new ProbeNode());
    copy->readStream(*stream);
    EXPECT_EQ(copy->getFlowNodePosition().x, 12.5f);
    EXPECT_EQ(copy->getFlowNodePosition().y, -3.0f);
}

TEST_F(ParticleGraph, RegistrationsListEveryNodeAndValueKind)
{
    const auto& factories = ParticleAffector::getFactoryList();
    EXPECT_EQ(factories.size(), 25u);
    std::vector<std::pair<std::string, size_t>> groups;
    for (const auto& [category, members] : ParticleAffector::getFactoryMap())
        groups.emplace_back(category, members.size());
    // The comparison includes the order of the groups. 5 + 3 + 1 + 13 + 3 = 25 agrees with the
    // length of the list above.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"Affectors", 5}, {"Base", 3}, {"Emitters", 1}, {"Initializers", 13}, {"Tests", 3}};
    EXPECT_EQ(groups, expected);
    for (const auto& [name, function] : factories) {
        RefPointer<ParticleAffector> node(ParticleAffector::create(name));
        // The registered name and the reported one have to be the same, or a class name written by
        // a node could not be used to create it again.
        EXPECT_EQ(node->getClassName(), name);
    }
    EXPECT_THROW(ParticleAffector::create("NoSuchNode"), ZylEngine::Exception);

    std::vector<std::string> values;
    for (const auto& [name, function] : ParticleValue::getFactoryMap())
        values.push_back(name);
    EXPECT_EQ(values, (std::vector<std::string>{"Boolean", "Color", "Float", "Spline3", "Vector3"}));
    // The list of a frame queue exists as a value kind but is not registered, so it cannot be
    // created by name.
    EXPECT_THROW(ParticleValue::create("ParticleList"), ZylEngine::Exception);

    // A second initialisation changes nothing.
    ZylParticleSystemLibrary_Initialize(environment.core());
    // Registering again must neither add a second entry nor throw.
    EXPECT_EQ(ParticleAffector::getFactoryList().size(), 25u);
    EXPECT_TRUE(ZylEngine::Services::ClassFactory::Get().factoryExists("ParticleSystem"));
}

TEST(ParticleValues, KindsHoldTheirDefaultsAndBlocks)
{
    // One line of expectations for each kind. The payload is what its block holds beyond the name
    // and the flow position.
    struct Row {
        const char* kind;
        const char* name;
        const char* type;
        long payload;
    };
    const Row rows[] = {{"Boolean", "NewBoolean", "bool", 1}, {"Float", "NewFloat", "float", 4},
                        {"Color", "NewColor", "color", 16},   {"Vector3", "NewVector3", "vector3", 12},
                        {"Spline3", "Spline3", "spline3", 0}};
    // This test has no environment to initialise the library, so it registers the kinds it creates
    // itself.
    ParticleValue::addFactory("Boolean", &BoolParticleValue::create);
    ParticleValue::addFactory("Float", &FloatParticleValue::create);
    ParticleValue::addFactory("Color", &ColorParticleValue::create);
    ParticleValue::addFactory("Vector3", &Vector3ParticleValue::create);
    ParticleValue::addFactory("Spline3", &SplineParticleValue::create);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        RefPointer<ParticleValue> value(ParticleValue::create(row.kind));
        EXPECT_EQ(value->getName(), row.name);
        EXPECT_EQ(value->getValueType(), row.type);
        EXPECT_EQ(value->getID().size(), 32u);
        RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
        value->writeStream(*stream);
        // A 4-byte length, the characters of the name, the 8-byte flow position and the payload.
        // For Float that is 4 + 8 + 8 + 4 = 24.
        EXPECT_EQ(stream->getSize(), 4 + long(std::string(row.name).size()) + 8 + row.payload);
        std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
        value->getValueList(entries);
        EXPECT_EQ(entries.back().name, "name");
        // The spline has no payload and no "value" entry to check; its points are held by the
        // instance.
        if (row.payload > 0) {
            EXPECT_EQ(entries.front().name, "value");
        }
    }
    RefPointer<ColorParticleValue> color(new ColorParticleValue());
    // A new colour value is fully transparent, while a reset particle is opaque white.
    EXPECT_EQ(color->getColor().a, 0.0f);

    RefPointer<FloatParticleValue> number(new FloatParticleValue());
    // setValue is strict about the type: an integer is refused on a Float. The override further
    // down is the one that converts.
    EXPECT_THROW(number->setValue("value", Variant(1)), ZylEngine::Exception);
    // setFloat also sets the default, while setValue changes just the current number. So the value
    // goes 2, then 5, and restoreDefault brings it back to 2.
    number->setFloat(2.0f);
    number->setValue("value", Variant(5.0f));
    EXPECT_EQ(number->getFloat(), 5.0f);
    number->restoreDefault();
    EXPECT_EQ(number->getFloat(), 2.0f);
    // An instance override converts what it can.
    number->applyOverride(Variant(7.0));
    EXPECT_EQ(number->getFloat(), 7.0f);

    // A flag stored as 2 reads back as true and is written as 1.
    RefPointer<BoolParticleValue> flag(new BoolParticleValue());
    // With an empty name the hand-made block needs nothing but a zero length in its place.
    flag->setName("");
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    // Four bytes for the length of the name, eight for the flow position and one for the flag make
    // 13.
    const unsigned char block[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    stream->writeData(block, sizeof(block));
    stream->seek(0);
    flag->readStream(*stream);
    EXPECT_TRUE(flag->getValue());

    RefPointer<SplineParticleValue> spline(new SplineParticleValue());
    ParticleSystemInstance instance;
    EXPECT_TRUE(spline->getSpline(&instance).getPointList().empty());
    // The instance was new, so the call above must have created this entry. The points therefore
    // belong to the instance, and the value itself stays free of run-time state.
    EXPECT_EQ(instance.getAffectorValues().count("Spline3.Spline"), 1u);
}
