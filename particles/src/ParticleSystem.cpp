/*
 * Holds a particle effect as a graph: affector nodes joined by particle links and value links,
 * values that feed the nodes, and text notes placed on a node canvas. Loading clears the old
 * graph, reads values, nodes, links and notes in that order and then validates; the flag this sets
 * decides whether simulate runs the nodes. The graph is shared by the instances that play it,
 * while particles, overrides and stored node values sit in the ParticleSystemInstance passed to
 * start, simulate, stop and reset. Edits to nodes or links leave the flag alone, so validate has
 * to run after them.
 */
#include "ZylParticleSystem/ParticleSystem.h"

#include <functional>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

namespace ZylParticleSystem {

using ZylEngine::Exception;
using ZylEngine::Base::Stream;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

// Comments

ParticleSystemComment::ParticleSystemComment() { mID.generate(); }

void ParticleSystemComment::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("text", "text", "Caption", "Attributes");
}

void ParticleSystemComment::setValue(const std::string& key, const Variant& value)
{
    if (key == "text")
        mText = value.getAsString();
}

Variant ParticleSystemComment::getValue(const std::string& key) const
{
    // A key other than "text" gives an empty Variant here, and setValue ignores it without an
    // error.
    return key == "text" ? Variant(mText) : Variant();
}

void ParticleSystemComment::write(Stream& stream) const
{
    // The field order is the file format: 16 raw ID bytes, then left, right, top, bottom, then the
    // text. read takes them back in the same order, so the two must change together.
    stream.writeData(mID.getBytes(), 16);
    IO::writeFloat(stream, mNodeRectangle.left);
    IO::writeFloat(stream, mNodeRectangle.right);
    IO::writeFloat(stream, mNodeRectangle.top);
    IO::writeFloat(stream, mNodeRectangle.bottom);
    IO::writeString(stream, mText);
}

void ParticleSystemComment::read(const Stream& stream)
{
    unsigned char bytes[16];
    stream.readExact(bytes, 16, "a comment ID");
    // The ID is rebuilt as 32 hex digits because it is set from text. The high half of each byte
    // goes first, so 0x3F adds "3F".
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    mID.setString(text);
    mNodeRectangle.left = IO::readFloat(stream);
    mNodeRectangle.right = IO::readFloat(stream);
    mNodeRectangle.top = IO::readFloat(stream);
    mNodeRectangle.bottom = IO::readFloat(stream);
    mText = IO::readString(stream);
}

void ParticleSystemComment::setNodePosition(const ZylEngine::Math::Vector2& position)
{
    // Width and height are taken before the edges are overwritten, so a move keeps the size: left
    // 10 and right 110 moved to x 50 become 50 and 150.
    const float width = mNodeRectangle.right - mNodeRectangle.left;
    const float height = mNodeRectangle.bottom - mNodeRectangle.top;
    mNodeRectangle.left = position.x;
    mNodeRectangle.top = position.y;
    mNodeRectangle.right = position.x + width;
    mNodeRectangle.bottom = position.y + height;
}

ZylEngine::Math::Vector2 ParticleSystemComment::getNodePosition() const
{
    return ZylEngine::Math::Vector2(mNodeRectangle.left, mNodeRectangle.top);
}

void ParticleSystemComment::setNodeSize(const ZylEngine::Math::Vector2& size)
{
    // Resizing keeps the left and top edges where they are and moves the other two.
    mNodeRectangle.right = mNodeRectangle.left + size.x;
    mNodeRectangle.bottom = mNodeRectangle.top + size.y;
}

ZylEngine::Math::Vector2 ParticleSystemComment::getNodeSize() const
{
    return ZylEngine::Math::Vector2(mNodeRectangle.right - mNodeRectangle.left,
                                    mNodeRectangle.bottom - mNodeRectangle.top);
}

// The system

ParticleSystem::ParticleSystem() = default;

// The lists hold counted pointers, so a copy shares its nodes, values and comments with the
// original. A change made to a shared node shows in both systems, while adding to or erasing from
// one list does not touch the other.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : ZylEngine::Base::RefCounted(), ZylEngine::Base::Resource(other), mAffectors(other.mAffectors),
      mValues(other.mValues), mComments(other.mComments), mValid(other.mValid), mSeeded(other.mSeeded),
      mSeed(other.mSeed)
{
}

ParticleSystem& ParticleSystem::operator=(const ParticleSystem& other)
{
    ZylEngine::Base::Resource::operator=(other);
    mAffectors = other.mAffectors;
    mValues = other.mValues;
    mComments = other.mComments;
    mValid = other.mValid;
    mSeeded = other.mSeeded;
    mSeed = other.mSeed;
    return *this;
}

ParticleSystem::~ParticleSystem() = default;

// The void pointer holds a ParticleSystem address, so it must be cast back to that type before it
// is converted to a base class.
void* ParticleSystem::factory(const ZylEngine::Tools::ValueMap&) { return new ParticleSystem(); }

// Only the lists are emptied; the valid flag and the seed stay as they were, which is why read
// resets the flag itself.
void ParticleSystem::clear()
{
    mAffectors.clear();
    mValues.clear();
    mComments.clear();
}

void ParticleSystem::_saveStream(Stream* stream)
{
    // This is the format version, and read refuses any other number.
    IO::writeU32(*stream, 1);
    IO::writeU32(*stream, static_cast<uint32_t>(mValues.size()));
    for (const auto& value : mValues) {
        IO::writeString(*stream, value->getClassName());
        IO::writeString(*stream, value->getID());
        value->writeStream(*stream);
    }
    IO::writeU32(*stream, static_cast<uint32_t>(mAffectors.size()));
    for (const auto& node : mAffectors) {
        IO::writeString(*stream, node->getClassName());
        IO::writeString(*stream, node->getID().getString());
        node->writeStream(*stream);
    }
    // Links are written after all the nodes so that both ends exist when they are read back. Each
    // node's links follow in list order without naming their owner; read pairs them up through the
    // order of the node records.
    for (const auto& node : mAffectors) {
        ParticleAffectorConnectionList outputs;
        node->getParticleOutputConnections(outputs);
        IO::writeU32(*stream, static_cast<uint32_t>(outputs.size()));
        for (const auto& [from, to] : outputs) {
            IO::writeString(*stream, from.name);
            IO::writeString(*stream, to.affector ? to.affector->getID().getString() : std::string());
            IO::writeString(*stream, to.name);
        }
        ParticleAffectorConnectionList inputs;
        node->getValueInputConnections(inputs);
        IO::writeU32(*stream, static_cast<uint32_t>(inputs.size()));
        // The pair is the other way round from the particle links: first comes this node's own
        // input, then the source. A source node and a source value are both stored as a bare ID
        // with no mark of which it is, so read has to look the ID up in both lists.
        for (const auto& [to, from] : inputs) {
            IO::writeString(*stream, to.name);
            if (from.affector)
                IO::writeString(*stream, from.affector->getID().getString());
            else
                IO::writeString(*stream, from.value ? from.value->getID() : std::string());
            IO::writeString(*stream, from.name);
        }
    }
    IO::writeU32(*stream, static_cast<uint32_t>(mComments.size()));
    for (const auto& comment : mComments)
        comment->write(*stream);
}

void ParticleSystem::_finalize(Stream* stream, void*)
{
    if (!stream)
        throw Exception("Particle System - No stream to read.");
    read(*stream);
}

namespace {
/// Counts are checked against the bytes left before anything is made for them.
uint32_t readCount(const Stream& stream, long smallestRecord, const char* what)
{
    const uint32_t count = IO::readU32(stream);
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing the test. With 90 bytes left and records of at least 20, 90 / 20 gives 4, so a
    // count of 5 is refused.
    if (count > 0 && long(count) > stream.getBytesLeft() / smallestRecord)
        throw Exception(std::string("Particle System - Invalid ") + what + " count in file.");
    return count;
}
} // namespace

void ParticleSystem::read(Stream& stream)
{
    clear();
    // The flag stays false until validate at the end. If a throw ends the load halfway, the partly
    // filled lists remain, but simulate will not run their nodes.
    mValid = false;

    if (IO::readU32(stream) != 1)
        throw Exception("Particle System - Unsupported Version encountered loading file.");

    // A value record is at least two empty strings, a name length and a node position.
    const uint32_t valueCount = readCount(stream, 4 + 4 + 4 + 8, "value");
    for (uint32_t i = 0; i < valueCount; ++i) {
        const std::string className = IO::readString(stream);
        const std::string id = IO::readString(stream);
        ParticleValue* value = addValue(className, id);
        value->readStream(stream);
        // The default is saved after the value's data is read, so it is the loaded state that
        // simulate goes back to when an instance has no override.
        value->saveDefault();
    }

    const uint32_t nodeCount = readCount(stream, 4 + 4 + 8, "node");
    // The IDs are kept in file order because the link section below names no owners: its first
    // group belongs to the first node, and so on.
    std::vector<std::string> ids;
    ids.reserve(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const std::string className = IO::readString(stream);
        const std::string id = IO::readString(stream);
        ids.push_back(id);
        try {
            RefPointer<ParticleAffector> node(ParticleAffector::create(className));
            node->setID(id);
            // The node joins the list and gets its parent before its own data is read, so it can
            // already reach the system from readStream.
            mAffectors.push_back(node);
            node->setParent(this);
            node->readStream(stream);
        } catch (const Exception& error) {
            throw Exception("Exception Loading Particle Affector: " + error.getMessage());
        }
    }

    for (const std::string& id : ids) {
        // A link is three strings, each with at least a 4-byte length, which gives the 12.
        const uint32_t outputCount = readCount(stream, 12, "particle link");
        for (uint32_t i = 0; i < outputCount; ++i) {
            const std::string outputName = IO::readString(stream);
            const std::string targetID = IO::readString(stream);
            const std::string inputName = IO::readString(stream);
            // Mended: a link to a node the file does not hold would hand particles to nothing.
            if (!getAffector(targetID))
                throw Exception("Particle System - A particle link names the missing node " + targetID + ".");
            addParticleOutputConnection(id, outputName, targetID, inputName);
        }
        const uint32_t inputCount = readCount(stream, 12, "value link");
        for (uint32_t i = 0; i < inputCount; ++i) {
            const std::string inputName = IO::readString(stream);
            const std::string sourceID = IO::readString(stream);
            const std::string sourceOutput = IO::readString(stream);
            if (!getAffector(sourceID) && !getValue(sourceID))
                throw Exception("Particle System - A value link names the missing source " + sourceID + ".");
            addValueInputConnection(sourceID, sourceOutput, id, inputName);
            // The target cannot be null here, as addValueInputConnection throws when it is
            // missing. The check relies on new links being appended: back() has to be the link
            // just added, since one input may hold several.
            ParticleAffector* target = getAffector(id);
            checkValueLink(target, inputName, target->getValueInputMap().at(inputName).back());
        }
    }

    // The smallest comment is 16 ID bytes, four floats and the length of an empty text, 36 bytes
    // in all.
    const uint32_t commentCount = readCount(stream, 16 + 16 + 4, "comment");
    for (uint32_t i = 0; i < commentCount; ++i)
        addComment()->read(stream);

    // The result is not turned into an error: a graph that fails validation still loads, and only
    // the flag records it.
    validate();
}

void ParticleSystem::checkValueLink(ParticleAffector* target, const std::string& inputName,
                                    const ParticleAffectorLink& link) const
{
    // The port's type name is compared with what the source delivers: the class name of a linked
    // value, or the type of the output port that the link names on a linked node. The two must
    // match exactly, with no conversion. The list is a local because the port pointer below points
    // into it.
    AffectorPortList inputs;
    target->getValueInputs(inputs);
    const AffectorInputOutput* port = nullptr;
    for (const auto& candidate : inputs)
        if (candidate.name == inputName)
            port = &candidate;
    if (!port)
        return; // inputs a node reads without listing them (a Random Force "direction") are checked where read

    std::string sourceType;
    if (link.value) {
        sourceType = link.value->getClassName();
    } else if (link.affector) {
        AffectorPortList outputs;
        link.affector->getValueOutputs(outputs);
        for (const auto& candidate : outputs)
            if (candidate.name == link.name)
                sourceType = candidate.type;
    }
    // The source type is still empty when the linked node has no output of that name, and then the
    // message says the link carries nothing.
    if (sourceType != port->type)
        throw Exception("Particle System - The value link to '" + inputName + "' of " + target->getClassName() +
                        " carries " + (sourceType.empty() ? std::string("nothing") : sourceType) + ", not " +
                        port->type + ".");
}

bool ParticleSystem::hasUnqueuedLoop() const
{
    // Particles travel depth first within one call; a frame queue stops the call and sends
    // them on at its own update, so only loops that pass no frame queue never end.
    std::set<const ParticleAffector*> done;
    // Two sets tell a loop from a shared target. In A to B to C to A, A is met again while still
    // on the path, so that is a loop. In A to B to D and A to C to D, D has left the path and is
    // done by the time C reaches it, so it is not.
    std::set<const ParticleAffector*> onPath;
    std::function<bool(const ParticleAffector*)> visit = [&](const ParticleAffector* node) -> bool {
        if (onPath.count(node))
            return true;
        if (done.count(node))
            return false;
        onPath.insert(node);
        for (const auto& [name, links] : node->getParticleOutputMap()) {
            for (const auto& link : links) {
                // A frame queue is not entered through a link, but it still serves as a starting
                // point in the loop over all nodes below. A loop further down the chain from a
                // queue is therefore found too.
                if (!link.affector || dynamic_cast<const FrameQueue*>(link.affector))
                    continue;
                if (visit(link.affector))
                    return true;
            }
        }
        // The node leaves the path once its links are followed, so other branches may reach it
        // without being taken for a loop. On a hit the sets are left as they are, because the
        // whole search ends there.
        onPath.erase(node);
        done.insert(node);
        return false;
    };
    for (const auto& node : mAffectors)
        if (visit(node.get()))
            return true;
    return false;
}

bool ParticleSystem::validate()
{
    mValid = true;
    for (const auto& node : mAffectors) {
        // The first node that fails ends the check, so later nodes are not asked to verify and the
        // loop search runs only on nodes that all passed.
        if (!node->verify()) {
            mValid = false;
            return false;
        }
    }
    if (hasUnqueuedLoop())
        mValid = false;
    return mValid;
}

namespace {
/// Widens low and high to every active particle, by the same comparisons AABB::extend makes (a
/// NaN component leaves the corner as it is). The corners start from a box that holds the
/// origin, so only nonzero values ever replace them and the order of the comparisons cannot
/// change the outcome: two sets of corners take alternate particles and are joined at the end.
void extendByActive(const std::vector<Particle>& particles, ZylEngine::Math::Vector3& low,
                    ZylEngine::Math::Vector3& high)
{
#if defined(__SSE2__)
    __m128 lows[2], highs[2];
    lows[0] = lows[1] = _mm_setr_ps(low.x, low.y, low.z, 0.0f);
    highs[0] = highs[1] = _mm_setr_ps(high.x, high.y, high.z, 0.0f);
    // Alternating between two corners lets each comparison wait on the one two particles back
    // instead of the one just before it.
    size_t lane = 0;
    for (const Particle& particle : particles) {
        if (!particle.getActive())
            continue;
        const ZylEngine::Math::Vector3& p = particle.getPosition();
        const __m128 point = _mm_setr_ps(p.x, p.y, p.z, 0.0f);
        // minps and maxps keep their second operand unless the first is strictly beyond it.
        lows[lane] = _mm_min_ps(point, lows[lane]);
        highs[lane] = _mm_max_ps(point, highs[lane]);
        lane ^= 1;
    }
    // _mm_store_ps needs a 16-byte aligned address. The fourth float is only padding and is
    // dropped below.
    alignas(16) float l[4], h[4];
    // Joining the two sets gives the full range. With active particles at x -2, 3 and 5, the first
    // set sees -2 and 5 and the second sees 3, and the joined corners are -2 and 5.
    _mm_store_ps(l, _mm_min_ps(lows[1], lows[0]));
    _mm_store_ps(h, _mm_max_ps(highs[1], highs[0]));
    low = ZylEngine::Math::Vector3(l[0], l[1], l[2]);
    high = ZylEngine::Math::Vector3(h[0], h[1], h[2]);
#else
    for (const Particle& particle : particles) {
        if (!particle.getActive())
            continue;
        const ZylEngine::Math::Vector3& p = particle.getPosition();
        // The test is written so that a NaN position fails it and keeps the old corner; swapping
        // the operands or the two results would let NaN through.
        low.x = p.x < low.x ? p.x : low.x;
        low.y = p.y < low.y ? p.y : low.y;
        low.z = p.z < low.z ? p.z : low.z;
        high.x = p.x > high.x ? p.x : high.x;
        high.y = p.y > high.y ? p.y : high.y;
        high.z = p.z > high.z ? p.z : high.z;
    }
#endif
}
} // namespace

void ParticleSystem::simulate(ParticleSystemInstance* instance, float dt)
{
    // A long frame is cut short instead of being split into steps: after 0.2 seconds the effect
    // advances by 0.05, so it slows down rather than jumping ahead.
    if (dt > 0.05f)
        dt = 0.05f;
    ZylEngine::Math::AABB bounds;
    // The origin gives the box real corners to grow from, and extendByActive depends on them
    // holding it.
    bounds.extend(ZylEngine::Math::Vector3(0.0f, 0.0f, 0.0f));

    // Values belong to the shared system, so each step first sets them for the instance at hand.
    // Without the restore, one instance's override would carry over into the next. Overrides are
    // looked up by the value's name, not by its ID, and two instances of one system must not be
    // stepped at the same time.
    for (const auto& value : mValues) {
        if (const Variant* held = instance->getValue(value->getName())) {
            try {
                value->applyOverride(*held);
            } catch (const Exception&) {
                // An override that does not fit the value leaves it as it was.
            }
        } else {
            value->restoreDefault();
        }
    }

    // Values have been set by now, but the instance keeps its earlier bounds and its particles
    // stay still.
    if (!mValid)
        return;

    // A node may change the list (an editor removing a node); run over a copy.
    const AffectorList nodes = mAffectors;
    // The copied list holds counted pointers, so a node removed during the step stays alive until
    // the loop ends and may still get its turn. List order is the order of execution.
    for (const auto& node : nodes)
        node->update(instance, bounds, dt);
    // Mended: emitters add their particles where they stood at their turn, so particles that
    // nodes later in the list moved could lie outside the bounds and be culled while in view.
    ZylEngine::Math::Vector3 low = bounds.getMin(), high = bounds.getMax();
    for (const auto& [id, set] : instance->getParticleSets())
        extendByActive(set.mParticles, low, high);
    // Adding the two opposite corners is enough to make the box cover everything between them.
    bounds.extend(low);
    bounds.extend(high);
    instance->setBounds(bounds);
    // An instance need not hang on a scene node, so the owner may be null.
    if (ZylGraphics::SceneNode* owner = instance->getOwner())
        owner->flagBoundsDirty();
}

void ParticleSystem::start(ParticleSystemInstance* instance)
{
    // Old particle sets and stored node values go first, so onStart finds an empty instance.
    instance->clear();
    // The loop runs over a temporary copy of the list, which lives until the loop ends, so onStart
    // may add or remove nodes.
    for (const auto& node : AffectorList(mAffectors)) {
        node->onStart(instance);
        instance->setActive(true);
    }
}

void ParticleSystem::stop(ParticleSystemInstance* instance)
{
    // Here the clearing comes last, so the nodes can still reach the instance's particles and
    // stored values in onStop.
    for (const auto& node : AffectorList(mAffectors)) {
        node->onStop(instance);
        instance->setActive(false);
    }
    instance->clear();
}

void ParticleSystem::reset(ParticleSystemInstance* instance)
{
    instance->clear();
    for (const auto& node : AffectorList(mAffectors)) {
        node->onStop(instance);
        instance->setActive(false);
        // Each node is stopped and restarted before the next one has its turn. While the graph
        // fails validation, nodes are stopped but not started again.
        if (validate()) {
            node->onStart(instance);
            instance->setActive(true);
        }
    }
}

void ParticleSystem::seed(unsigned int seed)
{
    mSeeded = true;
    mSeed = seed;
    unsigned int index = 0;
    // Each node gets its own seed from its place in the list: seed 100 gives 8019 to the first and
    // 15938 to the second. Reordering nodes changes their seeds, and a node added later is not
    // seeded until this runs again. Large sums wrap around, which is well defined for unsigned
    // numbers. An instance also mixes the stored seed with the set's ID whenever it makes a new
    // particle set.
    for (const auto& node : mAffectors)
        node->seedRandom(seed + 7919u * ++index);
}

// Nodes

void ParticleSystem::addAffector(ParticleAffector* affector)
{
    // The list takes a counted reference to the node, which must not be null.
    mAffectors.emplace_back(affector);
    affector->setParent(this);
}

void ParticleSystem::removeAffector(ParticleAffector* affector)
{
    // Links point at nodes with plain pointers, so every node has to drop its links to this one
    // before it leaves the list. The extra reference keeps the node alive until the function
    // returns, even if the list held the last one.
    RefPointer<ParticleAffector> keep(affector);
    for (const auto& node : mAffectors)
        node->removeAffectorReferences(affector);
    for (auto it = mAffectors.begin(); it != mAffectors.end(); ++it) {
        if (it->get() == affector) {
            mAffectors.erase(it);
            break;
        }
    }
}

void ParticleSystem::clearAffectors() { mAffectors.clear(); }

ParticleAffector* ParticleSystem::getAffector(const std::string& id) const
{
    // Node IDs are compared as Guids, not as text as getComment does. The pointer returned is
    // borrowed; the list keeps the node alive.
    const ZylEngine::Platform::Guid guid(id);
    for (const auto& node : mAffectors)
        if (node->getID() == guid)
            return node.get();
    return nullptr;
}

// Links

void ParticleSystem::addParticleOutputConnection(const std::string& fromID, const std::string& outputName,
                                                 const std::string& toID, const std::string& inputName)
{
    ParticleAffector* from = getAffector(fromID);
    ParticleAffector* to = getAffector(toID);
    if (!from || !to)
        throw Exception("Particle System - A particle link names a missing node.");
    // A particle link is stored on the sending node and names the input of the receiver. Value
    // links go the other way and are stored on the receiver.
    from->addParticleOutput(outputName, ParticleAffectorLink(to, nullptr, inputName));
}

void ParticleSystem::removeParticleOutputConnection(const std::string& fromID, const std::string& outputName,
                                                    const std::string& toID, const std::string& inputName)
{
    ParticleAffector* from = getAffector(fromID);
    if (!from)
        throw Exception("Could not remove particle output receiver from a particle affector.");
    from->removeParticleOutput(outputName, ParticleAffectorLink(getAffector(toID), nullptr, inputName));
}

void ParticleSystem::addValueInputConnection(const std::string& sourceID, const std::string& sourceOutputName,
                                             const std::string& targetID, const std::string& targetInputName)
{
    ParticleAffector* target = getAffector(targetID);
    if (!target)
        throw Exception("Particle System - A value link names a missing node.");
    // Nodes are searched before values, so a node wins if both carry the ID. Callers should make
    // sure that the ID names one of them, as read does.
    if (ParticleAffector* source = getAffector(sourceID))
        target->addValueInput(targetInputName, ParticleAffectorLink(source, nullptr, sourceOutputName));
    else
        target->addValueInput(targetInputName, ParticleAffectorLink(nullptr, getValue(sourceID), sourceOutputName));
}

void ParticleSystem::removeValueInputConnection(const std::string& sourceID, const std::string& sourceOutputName,
                                                const std::string& targetID, const std::string& targetInputName)
{
    ParticleAffector* target = getAffector(targetID);
    if (!target)
        throw Exception("Could not remove particle input source from a particle affector.");
    ParticleAffector* source = getAffector(sourceID);
    // The link is rebuilt with the same fields that addValueInputConnection gives it, so that it
    // describes the same connection.
    ParticleAffectorLink link(source, source ? nullptr : getValue(sourceID), sourceOutputName);
    target->removeValueInput(targetInputName, link);
}

// Values

ParticleValue* ParticleSystem::addValue(const std::string& className, const std::string& id)
{
    RefPointer<ParticleValue> value(ParticleValue::create(className));
    // With an empty ID the new value keeps the one it was created with. The pointer returned is
    // borrowed from the list.
    if (!id.empty())
        value->setID(id);
    mValues.push_back(value);
    return value.get();
}

ParticleValue* ParticleSystem::getValue(const std::string& id) const
{
    for (const auto& value : mValues)
        if (value->getID() == id)
            return value.get();
    return nullptr;
}

void ParticleSystem::setValue(const std::string& id, const Variant& variant)
{
    // An unknown ID is ignored without an error.
    if (ParticleValue* value = getValue(id))
        value->setValue("value", variant);
}

void ParticleSystem::removeValue(const std::string& id)
{
    ParticleValue* value = getValue(id);
    if (!value)
        return;
    // As with nodes, links hold plain pointers to the value, so they are removed before the list
    // lets go of it.
    RefPointer<ParticleValue> keep(value);
    for (const auto& node : mAffectors)
        node->removeValueReferences(value);
    for (auto it = mValues.begin(); it != mValues.end(); ++it) {
        if (it->get() == value) {
            mValues.erase(it);
            break;
        }
    }
}

// Comments

ParticleSystemComment* ParticleSystem::addComment()
{
    RefPointer<ParticleSystemComment> comment(new ParticleSystemComment());
    mComments.push_back(comment);
    // The comment already has a generated ID, which its read replaces with the one from the file.
    // The list keeps it alive after the local reference ends.
    return comment.get();
}

ParticleSystemComment* ParticleSystem::getComment(const std::string& id) const
{
    // The text must equal the ID's own string form exactly; an ID in other letter case or layout
    // is not found.
    for (const auto& comment : mComments)
        if (comment->getID().getString() == id)
            return comment.get();
    return nullptr;
}

void ParticleSystem::removeComment(const std::string& id)
{
    for (auto it = mComments.begin(); it != mComments.end(); ++it) {
        if ((*it)->getID().getString() == id) {
            mComments.erase(it);
            // Erasing makes the iterator invalid, so the loop must not go on. An ID that is not
            // found changes nothing.
            return;
        }
    }
}

} // namespace ZylParticleSystem
