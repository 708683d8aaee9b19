// The particle-system file: a system using every node and value kind round-trips byte for
// byte through the resource manager, each node's block has its size, and damaged or hostile
// files fail with a clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ParticleTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/Positioners.h"
#include "ZylParticleSystem/TestNodes.h"

using namespace ZylParticleSystem;
using ParticleTest::add;
using ParticleTest::link;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

// Builds one graph that links every node kind, saves it to bytes, then loads those bytes back
// either unchanged, cut short or patched at a known place. buildFullSystem gives the graph plus
// raw pointers to the nodes that the tests single out; these point into the system, so the struct
// has to stay alive while they are used. For patching, blockOffset finds a node's data and putU32
// overwrites one field there without moving the bytes behind it. loadError then turns the outcome
// into a string, where an empty one means that the load succeeded. Other tests break or rewire
// links and ask validate() directly, with no file involved.
struct FullSystem {
    RefPointer<ParticleSystem> system{new ParticleSystem()};
    Emitter* emitter = nullptr;
    FrameQueue* queue = nullptr;
    BoxPositioner* box = nullptr;
    RandomVelocity* velocity = nullptr;
    AlphaTestAffector* alpha = nullptr;
};

/// Every node class and value kind, each output linked once.
FullSystem buildFullSystem()
{
    FullSystem f;
    ParticleSystem& s = *f.system;
    f.emitter = add<Emitter>(s);
    f.emitter->setEmissionRate(20.0f);
    f.box = add<BoxPositioner>(s);
    auto* disk = add<DiskPositioner>(s);
    disk->setAxis(1);
    auto* sphere = add<SpherePositioner>(s);
    auto* point = add<PointPositioner>(s);
    auto* lerp = add<LerpPositioner>(s);
    auto* spline = add<SplinePositioner>(s);
    auto* color = add<InitColorAffector>(s);
    auto* scale = add<InitScaleAffector>(s);
    f.velocity = add<RandomVelocity>(s);
    // A count above zero also matters to the size test: the block stays at 8 + 4 + 1 + 4 + 4 = 21
    // bytes, so it holds the count but not the directions.
    f.velocity->setIrregularityCount(3);
    auto* force = add<RandomForce>(s);
    auto* orientation = add<RandomOrientation>(s);
    auto* spin = add<RandomRotationalVelocity>(s);
    auto* spray = add<SprayInitializer>(s);
    spray->setDirection(Vector3(0.0f, 1.0f, 0.0f));
    f.queue = add<FrameQueue>(s);
    auto* tint = add<ColorAffector>(s);
    auto* linear = add<LinearForce>(s);
    auto* grow = add<ScaleAffector>(s);
    auto* repel = add<AttractRepel>(s);
    auto* friction = add<Friction>(s);
    auto* age = add<AgeTest>(s);
    f.alpha = add<AlphaTestAffector>(s);
    f.alpha->setAlpha(0.01f);
    auto* match = add<ColorMatchTestAffector>(s);
    match->setTollerance(2.0f);
    auto* splitter = add<Splitter>(s);
    auto* kill = add<KillParticle>(s);

    // The nodes up to the frame queue sit outside the loop, so a particle passes them once after
    // its emission. Those linked after the queue form the part it goes through again and again.
    const std::vector<ParticleAffector*> chain = {f.emitter, f.box, disk, sphere, point, lerp, spline, color, scale,
                                                  f.velocity, force, orientation, spin, spray, f.queue};
    // Testing i + 1 rather than size() - 1 keeps the unsigned arithmetic from wrapping on an empty
    // list. Fifteen nodes give fourteen links here.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        link(s, chain[i], "out", chain[i + 1]);
    link(s, f.queue, "out", tint);
    link(s, tint, "out", linear);
    link(s, linear, "out", grow);
    link(s, grow, "out", repel);
    link(s, repel, "out", friction);
    link(s, friction, "out", age);
    link(s, age, "pass", f.alpha);
    // The one kill node takes five links in all: the fail outputs of the three tests and two
    // outputs of the splitter.
    link(s, age, "fail", kill);
    link(s, f.alpha, "pass", match);
    link(s, f.alpha, "fail", kill);
    link(s, match, "pass", splitter);
    link(s, match, "fail", kill);
    // Closes the loop. It has to come back through the queue, because a loop without one does not
    // validate.
    link(s, splitter, "out1", f.queue);
    // A second link between the same two nodes, told apart by its input name, so the file has to
    // keep the name of the input as well as the target.
    link(s, splitter, "out2", f.queue, "reset");
    link(s, splitter, "out3", kill);
    link(s, splitter, "out4", kill);

    // This value feeds nothing, so the round trip also covers a value without a link.
    auto* flag = s.addValue("Boolean", "");
    auto* rate = dynamic_cast<FloatParticleValue*>(s.addValue("Float", ""));
    rate->setName("Rate");
    rate->setFloat(20.0f);
    auto* shade = dynamic_cast<ColorParticleValue*>(s.addValue("Color", ""));
    shade->setColor(Color(1.0f, 0.5f, 0.25f, 1.0f));
    auto* up = dynamic_cast<Vector3ParticleValue*>(s.addValue("Vector3", ""));
    up->setVector3(Vector3(0.0f, 1.0f, 0.0f));
    auto* curve = s.addValue("Spline3", "");
    (void)flag;
    // From here one value may serve several inputs: the Float drives the emitter's rate and the
    // lerp's percentage, the vector a direction and both lerp positions. Each use is a link of its
    // own in the file.
    s.addValueInputConnection(rate->getID(), "value", f.emitter->getID().getString(), "rate");
    s.addValueInputConnection(shade->getID(), "value", color->getID().getString(), "color");
    s.addValueInputConnection(up->getID(), "value", linear->getID().getString(), "direction");
    s.addValueInputConnection(up->getID(), "value", lerp->getID().getString(), "positiona");
    s.addValueInputConnection(up->getID(), "value", lerp->getID().getString(), "positionb");
    s.addValueInputConnection(rate->getID(), "value", lerp->getID().getString(), "percentage");
    s.addValueInputConnection(curve->getID(), "value", spline->getID().getString(), "Spline");
    // Here the source is a node and not a value: the queue answers for its "list out", so both
    // ways of feeding an input are in the file.
    s.addValueInputConnection(f.queue->getID().getString(), "list out", repel->getID().getString(), "list in");
    auto* comment = s.addComment();
    comment->setText("every node");
    comment->setNodePosition(ZylEngine::Math::Vector2(10.0f, 20.0f));
    comment->setNodeSize(ZylEngine::Math::Vector2(100.0f, 40.0f));
    return f;
}

// Writes the node alone, so the result leaves out the ID text that stands before the block in a
// saved system.
long blockSize(ParticleAffector& node)
{
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    node.writeStream(*stream);
    return stream->getSize();
}

// Stores the lowest byte first whatever the machine: 0x7FFFFFFF becomes FF FF FF 7F. The string is
// overwritten in place and does not grow, so offset + 3 has to lie inside it.
void putU32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

/// Offset of the node block that follows the ID text of the node.
size_t blockOffset(const std::string& bytes, ParticleAffector* node)
{
    const std::string id = node->getID().getString();
    // Links repeat the ID text of the nodes they name. The first match is the node's own entry, so
    // a search from the end would land in a link instead.
    const size_t at = bytes.find(id);
    // A fatal ASSERT needs a function returning void, so a missing ID is recorded as a failure and
    // the function still returns.
    EXPECT_NE(at, std::string::npos);
    return at + id.size();
}

// Catches the engine's exception and nothing else; another kind of exception escapes and fails the
// calling test. Callers compare with the empty string to tell success from failure.
std::string loadError(const std::string& bytes)
{
    try {
        ParticleTest::loadFromBytes(bytes);
    } catch (const ZylEngine::Exception& error) {
        return error.getMessage();
    }
    return "";
}

} // namespace

class ParticleFile : public ::testing::Test {
protected:
    // As a fixture member it is made anew for each test, before the body runs, and it outlives the
    // body's locals.
    ParticleTest::ParticleEnvironment environment;
};

TEST_F(ParticleFile, EveryNodeAndValueRoundTripsByteForByteThroughTheResourceManager)
{
    FullSystem full = buildFullSystem();
    EXPECT_TRUE(full.system->validate());
    // These bytes are the reference for the whole test: they go to disk, and the loaded system has
    // to produce them again.
    const std::string bytes = ParticleTest::saveToBytes(*full.system);

    // The process ID in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("particles-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "effects");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the manager opens the file. Binary mode keeps newline bytes from being translated.
    std::ofstream(folder / "effects" / "all.particlesystem", std::ios::binary) << bytes;
    environment.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("temp", folder.string()));
    auto* loaded = dynamic_cast<ParticleSystem*>(
        environment.resources().getFileResource("ParticleSystem", "effects/all.particlesystem"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isLoaded());
    EXPECT_TRUE(loaded->isValid());
    // Fifteen nodes in the chain up to the queue and ten after it.
    EXPECT_EQ(loaded->getAffectorList().size(), 25u);
    EXPECT_EQ(loaded->getValueList().size(), 5u);
    ASSERT_EQ(loaded->getCommentList().size(), 1u);
    EXPECT_EQ(loaded->getCommentList().front()->getText(), "every node");
    EXPECT_EQ(loaded->getCommentList().front()->getNodeSize().x, 100.0f);
    // The strictest check here: it holds only if loading keeps the IDs, the order of nodes, links
    // and values, and each stored number.
    EXPECT_EQ(ParticleTest::saveToBytes(*loaded), bytes);
    std::filesystem::remove_all(folder);

    // The loaded graph runs.
    ParticleSystemInstance instance(loaded);
    loaded->start(&instance);
    // Sixty steps of 1/30 s make two seconds, in which a rate of 20 per second offers about 40
    // particles. One still alive at the end is enough, as the tests in the loop may kill many.
    for (int i = 0; i < 60; ++i)
        instance.update(1.0f / 30.0f);
    EXPECT_GT(instance.getActiveParticleCount(), 0);
}

TEST_F(ParticleFile, EachNodeBlockHasItsSize)
{
    FullSystem full = buildFullSystem();
    // The keys are the names that nodes report, which can differ from their C++ class names, as
    // with "RandomSpin". Each size includes the 8 bytes of the flow position, so a size of 8 means
    // that the node stores nothing of its own. AlphaTest, for example, is 8 + 4 for the alpha + 4
    // for the test = 16.
    const std::map<std::string, long> sizes = {
        {"AgeTest", 16},          {"AlphaTest", 16},       {"ColorMatchTest", 28},  {"AttractRepel", 16},
        {"ColorAffector", 28},    {"Friction", 12},        {"LinearForce", 25},     {"Scale", 12},
        {"FrameQueue", 8},        {"KillParticle", 8},     {"Splitter", 24},        {"BoxPositioner", 21},
        {"DiskPositioner", 17},   {"SpherePositioner", 13}, {"PointPositioner", 8}, {"LerpPositioner", 8},
        {"SplinePositioner", 8},  {"InitColor", 24},       {"InitScale", 12},       {"RandomForce", 12},
        {"RandomOrientation", 8}, {"RandomSpin", 24},      {"RandomVelocity", 21},  {"SprayInitializer", 29}};
    for (const auto& node : full.system->getAffectorList()) {
        SCOPED_TRACE(node->getClassName());
        // The emitter's block ends with its whole material, so its size cannot be a constant. The
        // material is written separately and its length added to the fixed part.
        if (node->getClassName() == "Emitter") {
            RefPointer<ZylEngine::IO::MemoryStream> material(new ZylEngine::IO::MemoryStream());
            full.emitter->getMaterial()->writeStream(*material);
            // Flow position, rate, three one-byte flags and the count, then the material. This
            // puts the count at offset 15, where the test of hostile numbers patches it.
            EXPECT_EQ(blockSize(*node), 8 + 4 + 3 + 4 + material->getSize());
        } else {
            // at() throws for a name without an entry, so a node kind added to the full system
            // fails here until its size is listed.
            EXPECT_EQ(blockSize(*node), sizes.at(node->getClassName()));
        }
    }
}

TEST_F(ParticleFile, RemovingAnyRequiredLinkFailsValidation)
{
    FullSystem full = buildFullSystem();
    // Without a valid start, the expected failures below would prove nothing about the link
    // removed.
    ASSERT_TRUE(full.system->validate());
    for (const auto& node : full.system->getAffectorList()) {
        // The links are gathered in a separate list first, so the removing and adding below does
        // not disturb the iteration.
        ParticleAffectorConnectionList connections;
        node->getParticleOutputConnections(connections);
        for (const auto& [from, to] : connections) {
            SCOPED_TRACE(node->getClassName() + " " + from.name);
            node->removeParticleOutput(from.name, to);
            EXPECT_FALSE(full.system->validate());
            // Putting the link back makes each round differ from the full graph by exactly one
            // link. An output has just one link here, so adding it again cannot change an order of
            // targets.
            node->addParticleOutput(from.name, to);
            EXPECT_TRUE(full.system->validate());
        }
    }
}

TEST_F(ParticleFile, EmptyFileLoadsValidAndOtherVersionsFail)
{
    // Four 32-bit words. The first is the version, and the zeros after it describe a system
    // without nodes.
    std::string empty(16, '\0');
    putU32(empty, 0, 1);
    auto system = ParticleTest::loadFromBytes(empty);
    EXPECT_TRUE(system->isValid());
    EXPECT_TRUE(system->getAffectorList().empty());

    // Only the version differs from the file that just loaded, so the refusal can have no other
    // cause.
    putU32(empty, 0, 2);
    EXPECT_EQ(loadError(empty), "Particle System - Unsupported Version encountered loading file.");
}

TEST_F(ParticleFile, DamagedFilesFailClearly)
{
    FullSystem full = buildFullSystem();
    const std::string bytes = ParticleTest::saveToBytes(*full.system);

    // Every truncation is an error, never a read past the end.
    for (size_t length = 0; length < bytes.size(); length += (length < 200 ? 1 : 7)) {
        // Short lengths are tried one by one, later ones in steps of 7. As 7 shares no factor with
        // 4, successive cuts fall at different places within a 32-bit field instead of always on
        // its edge.
        SCOPED_TRACE(length);
        // Length 0 is included, so an empty file has to fail too. The full length is not reached,
        // since that one would load.
        EXPECT_NE(loadError(bytes.substr(0, length)), "");
    }

    const std::string boxID = full.box->getID().getString();
    std::string unknownNode = bytes;
    // The replacement has the same 13 characters, so nothing behind it moves and the class name is
    // the only thing wrong.
    const size_t boxName = unknownNode.find("BoxPositioner");
    unknownNode.replace(boxName, 13, "BoxPositionex");
    EXPECT_EQ(loadError(unknownNode), "Exception Loading Particle Affector: Unknown particle affector class 'BoxPositionex'.");

    std::string unknownValue = bytes;
    // The value's default name, NewVector3, holds the same text. The class name comes first in the
    // file, and the expected message shows that it was the one hit.
    unknownValue.replace(unknownValue.find("Vector3"), 7, "Vector4");
    EXPECT_EQ(loadError(unknownValue), "Unknown particle value class 'Vector4'.");

    // A link naming a node the file does not hold: the box's ID where it is a link target.
    std::string dangling = bytes;
    // Searching from the end finds the ID in a link and leaves the node's own entry alone. Its 32
    // characters are replaced by 32 others, so the file stays well formed but the target does not
    // exist.
    const size_t last = dangling.rfind(boxID);
    dangling.replace(last, 32, std::string(32, 'A'));
    EXPECT_NE(loadError(dangling).find("missing"), std::string::npos);
}

TEST_F(ParticleFile, ValueLinksOfTheWrongKindAreRefused)
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Emitter>(*system);
    auto* box = add<BoxPositioner>(*system);
    link(*system, emitter, "out", box);
    auto* number = system->addValue("Float", "");
    // A Float on "position" would be read as a vector.
    system->addValueInputConnection(number->getID(), "value", box->getID().getString(), "position");
    // Connecting and saving accept the wrong kind; it is the load that compares the kinds and
    // throws.
    const std::string message = loadError(ParticleTest::saveToBytes(*system));
    EXPECT_NE(message.find("carries Float, not Vector3"), std::string::npos) << message;

    // Read at run time without a load check, a wrong kind falls back to the node's own position.
    ParticleSystemInstance instance(system.get());
    Particle particle;
    box->setPosition(Vector3(100.0f, 0.0f, 0.0f));
    // The node is called directly, without start or update. It has no output link, so the new
    // position is simply left in the particle.
    box->onParticleInput(&instance, "in", &particle, 0.1f);
    // The tolerance leaves room for the spread of the box around its position, so x may be 90 to
    // 110. A particle left at the origin would fail.
    EXPECT_NEAR(particle.getPosition().x, 100.0f, 10.0f + 1e-3f);
}

TEST_F(ParticleFile, HostileNumbersAreBounded)
{
    FullSystem full = buildFullSystem();
    // The offsets below are sums of the fields before the target: 8 + 4 + 3 = 15 for the emitter's
    // count, 8 + 4 + 1 + 4 = 17 for the irregularity count and 8 + 4 = 12 for the alpha test.
    std::string bytes = ParticleTest::saveToBytes(*full.system);
    // Emitter: flow position, rate, three flags, then the count.
    putU32(bytes, blockOffset(bytes, full.emitter) + 15, 0x7FFFFFFF);
    // Random velocity: flow position, strength, flag, irregularity strength, then the count.
    putU32(bytes, blockOffset(bytes, full.velocity) + 17, 0xFFFFFFFF);
    // Alpha test: flow position, alpha, then the test.
    putU32(bytes, blockOffset(bytes, full.alpha) + 12, 7);
    // Unlike a damaged file this one has to load: numbers out of range are brought into range, not
    // refused.
    auto system = ParticleTest::loadFromBytes(bytes);
    // Loading makes new node objects, so the pointers in full still show the old values and the
    // loaded nodes are found by type.
    for (const auto& node : system->getAffectorList()) {
        if (auto* emitter = dynamic_cast<Emitter*>(node.get())) {
            EXPECT_EQ(emitter->getMaxParticleCount(), Emitter::MaxParticleCountLimit);
        }
        if (auto* velocity = dynamic_cast<RandomVelocity*>(node.get())) {
            // The stored bits would be -1 as a signed number, yet the result is the maximum and
            // not zero.
            EXPECT_EQ(velocity->getIrregularityCount(), RandomVelocity::MaxIrregularityCount);
        }
        if (auto* alpha = dynamic_cast<AlphaTestAffector*>(node.get())) {
            // A stored test of 7 ends as this named choice instead of being kept as it is.
            EXPECT_EQ(alpha->getValue("test").getString(), "Greater Than");
        }
    }

    // No slots: the emitter's set draws nothing.
    RefPointer<ParticleSystem> small(new ParticleSystem());
    auto* emitter = add<Emitter>(*small);
    auto* kill = add<KillParticle>(*small);
    link(*small, emitter, "out", kill);
    emitter->setValue("maxcount", 0);
    ASSERT_TRUE(small->validate());
    ParticleSystemInstance instance(small.get());
    small->start(&instance);
    instance.update(0.05f);
    // Dropping the calls recorded so far leaves just those of the render below to be counted.
    environment.renderer().clearCalls();
    RefPointer<ZylGraphics::Camera> camera(new ZylGraphics::Camera());
    instance.render(environment.renderer(), *camera);
    EXPECT_TRUE(environment.renderer().callsStartingWith("render").empty());
}

TEST_F(ParticleFile, LoopsThatBypassAFrameQueueDoNotValidate)
{
    RefPointer<ParticleSystem> system(new ParticleSystem());
    auto* emitter = add<Emitter>(*system);
    auto* a = add<Friction>(*system);
    auto* b = add<Friction>(*system);
    // Makes emitter -> a -> b -> a, where a particle handed on by b would come straight back to a
    // within the same step.
    link(*system, emitter, "out", a);
    link(*system, a, "out", b);
    link(*system, b, "out", a);
    EXPECT_FALSE(system->validate());
    ParticleSystemInstance instance(system.get());
    system->start(&instance);
    instance.update(1.0f); // an invalid system runs no node
    EXPECT_EQ(instance.getActiveParticleCount(), 0);

    // The same loop through a frame queue is how particles live on.
    system->removeParticleOutputConnection(b->getID().getString(), "out", a->getID().getString(), "in");
    auto* queue = add<FrameQueue>(*system);
    link(*system, b, "out", queue);
    link(*system, queue, "out", a);
    EXPECT_TRUE(system->validate());
}
