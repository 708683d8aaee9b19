/*
 * Implements the base of the particle graph's nodes: their identity, their links, the passing on
 * of particles, the lookup of input values, the factories and the stream fields. Links are kept in
 * maps by port name, and a flat table of output routes is rebuilt from the output map whenever
 * that map changes. Particles leave a node one at a time through routeParticle or in runs through
 * callParticleBatch, and arrive at the receiver's onParticleInput or onParticleBatch. The routes
 * point into the map's lists, so no output link may be changed without a rebuild. Values travel
 * the other way: a node asks its input link when it needs one.
 */
#include "ZylParticleSystem/ParticleAffector.h"

#include <cstring>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

using ZylEngine::Exception;
using ZylEngine::Base::Stream;

namespace {
// Port names are short and nodes have few ports: a plain comparison, no library call.
bool sameName(const std::string& a, const std::string& b)
{
    // Lengths and first characters are compared first because they settle most mismatches cheaply;
    // the check for empty names must come before a[0] is compared.
    const size_t size = a.size();
    if (size != b.size())
        return false;
    if (size == 0)
        return true;
    if (a[0] != b[0])
        return false;
    const char* x = a.data();
    const char* y = b.data();
    for (size_t i = 0; i < size; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}
} // namespace

ParticleAffector::ParticleAffector()
{
    mID.generate();
    mIDText = mID.getString();
}

// The copy keeps the same ID, parent and link targets as the original, while the RefCounted base
// starts afresh.
ParticleAffector::ParticleAffector(const ParticleAffector& other)
    : ZylEngine::Base::RefCounted(), ZylEngine::Base::Object(other), mID(other.mID), mIDText(other.mIDText),
      mFlowNodePosition(other.mFlowNodePosition), mParticleOutputs(other.mParticleOutputs),
      mValueInputs(other.mValueInputs), mPosition(other.mPosition), mParent(other.mParent)
{
    // The routes are rebuilt, not copied, because the other node's routes point into its own link
    // lists and would dangle once it is gone.
    rebuildOutputRoutes();
}

ParticleAffector& ParticleAffector::operator=(const ParticleAffector& other)
{
    ZylEngine::Base::Object::operator=(other);
    mID = other.mID;
    mIDText = other.mIDText;
    mFlowNodePosition = other.mFlowNodePosition;
    mParticleOutputs = other.mParticleOutputs;
    mValueInputs = other.mValueInputs;
    mPosition = other.mPosition;
    mParent = other.mParent;
    rebuildOutputRoutes();
    return *this;
}

ParticleAffector::~ParticleAffector() = default;

ZylEngine::Tools::Variant ParticleAffector::getValue(const std::string&) const { return ZylEngine::Tools::Variant(); }

void ParticleAffector::setID(const std::string& id)
{
    mID.setString(id);
    // The text is read back from mID rather than taken from the argument, so the cached form
    // matches what mID holds.
    mIDText = mID.getString();
}

void ParticleAffector::writeStream(Stream& stream) { StreamIO::writeVector2(stream, mFlowNodePosition); }

void ParticleAffector::readStream(Stream& stream) { mFlowNodePosition = StreamIO::readVector2(stream); }

// Links

void ParticleAffector::addParticleOutput(const std::string& outputName, const ParticleAffectorLink& link)
{
    // The first link on a port creates its entry in the map.
    mParticleOutputs[outputName].push_back(link);
    rebuildOutputRoutes();
}

void ParticleAffector::removeParticleOutput(const std::string& outputName, const ParticleAffectorLink& link)
{
    auto entry = mParticleOutputs.find(outputName);
    if (entry != mParticleOutputs.end()) {
        for (auto it = entry->second.begin(); it != entry->second.end(); ++it) {
            if (it->affector == link.affector && it->name == link.name) {
                entry->second.erase(it);
                // The route table still points at the erased link until this call, so nothing may
                // be routed in between.
                rebuildOutputRoutes();
                // Only the first matching link is removed, so a link added twice needs two calls.
                // Leaving at once also avoids using the erased iterator.
                return;
            }
        }
    }
    throw Exception("Could not remove particle output receiver from a particle affector.");
}

int ParticleAffector::getParticleOutputCount(const std::string& outputName) const
{
    // Scanning does not create an entry for an unknown port, as indexing the map would; such a
    // port counts as 0.
    for (const auto& [name, links] : mParticleOutputs)
        if (sameName(name, outputName))
            return int(links.size());
    return 0;
}

void ParticleAffector::getParticleOutputConnections(ParticleAffectorConnectionList& out)
{
    for (const auto& [name, links] : mParticleOutputs)
        for (const auto& link : links)
            out.emplace_back(ParticleAffectorLink(this, nullptr, name), link);
}

void ParticleAffector::addValueInput(const std::string& inputName, const ParticleAffectorLink& link)
{
    mValueInputs[inputName].push_back(link);
}

void ParticleAffector::removeValueInput(const std::string& inputName, const ParticleAffectorLink& link)
{
    auto entry = mValueInputs.find(inputName);
    if (entry != mValueInputs.end()) {
        for (auto it = entry->second.begin(); it != entry->second.end(); ++it) {
            // Value links compare three fields because their source can be either a node or a
            // plain value.
            if (it->affector == link.affector && it->value == link.value && it->name == link.name) {
                entry->second.erase(it);
                return;
            }
        }
    }
    throw Exception("Could not remove particle input source from a particle affector.");
}

int ParticleAffector::getValueInputCount(const std::string& inputName) const
{
    for (const auto& [name, links] : mValueInputs)
        if (sameName(name, inputName))
            return int(links.size());
    return 0;
}

void ParticleAffector::getValueInputConnections(ParticleAffectorConnectionList& out)
{
    for (const auto& [name, links] : mValueInputs)
        for (const auto& link : links)
            out.emplace_back(ParticleAffectorLink(this, nullptr, name), link);
}

// Drops every link to the node in both directions. Unlike the single removals, it does not throw
// if there was none.
void ParticleAffector::removeAffectorReferences(ParticleAffector* node)
{
    for (auto& [name, links] : mParticleOutputs)
        links.remove_if([node](const ParticleAffectorLink& link) { return link.affector == node; });
    for (auto& [name, links] : mValueInputs)
        links.remove_if([node](const ParticleAffectorLink& link) { return link.affector == node; });
    // One rebuild after all the removals is enough, since nothing is routed while the lists
    // change.
    rebuildOutputRoutes();
}

// Flattens the output map into a vector of names and link pointers, then picks out the ports that
// callParticleBatch can find by address alone.
void ParticleAffector::rebuildOutputRoutes()
{
    mOutputRoutes.clear();
    mOutputRoutes.reserve(mParticleOutputs.size());
    for (const auto& [name, links] : mParticleOutputs) {
        OutputRoute& route = mOutputRoutes.emplace_back();
        route.name = name;
        route.targets.reserve(links.size());
        for (const auto& link : links)
            route.targets.push_back(&link);
    }
    // Port names are unique within the node, so a shared name matches at most one route.
    mSharedRouteCount = 0;
    for (const OutputRoute& route : mOutputRoutes) {
        // Only ports with exactly one target get the short path, which calls a single link. Ports
        // with none or several are left to the general lookup.
        if (route.targets.size() != 1)
            continue;
        // The address of the shared constant is stored, not its text, so the later test is a
        // pointer comparison.
        for (const std::string* shared : {&PortNames::In, &PortNames::Out, &PortNames::Pass, &PortNames::Fail})
            if (*shared == route.name && mSharedRouteCount < 4)
                mSharedRoutes[mSharedRouteCount++] = SharedRoute{shared, route.targets.front()};
    }
}

// Only value inputs can refer to a value here, so the output routes stay valid and need no
// rebuild.
void ParticleAffector::removeValueReferences(ParticleValue* value)
{
    for (auto& [name, links] : mValueInputs)
        links.remove_if([value](const ParticleAffectorLink& link) { return link.value == value; });
}


const ParticleAffector::OutputRoute* ParticleAffector::findRoute(const std::string& outputName) const
{
    // A node has a handful of outputs with short names: a scan of the flat routes beats
    // walking the tree and its lists.
    for (const OutputRoute& route : mOutputRoutes)
        if (sameName(route.name, outputName))
            return &route;
    return nullptr;
}

void ParticleAffector::routeParticle(ParticleSystemInstance* instance, const std::string& outputName,
                                     Particle* particle, float dt)
{
    // A port without a route drops the particle silently; an unconnected output is not an error.
    if (const OutputRoute* route = findRoute(outputName))
        for (const ParticleAffectorLink* link : route->targets)
            link->affector->onParticleInput(instance, link->name, particle, dt);
}

// Runs of particles

void ParticleAffector::onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName,
                                       Particle* const* particles, size_t count, float dt)
{
    // The default for nodes without a batch version of their own: the run is handed over one
    // particle at a time, in order.
    for (size_t i = 0; i < count; ++i)
        onParticleInput(instance, inputName, particles[i], dt);
}

void ParticleAffector::callParticleBatch(ParticleSystemInstance* instance, const std::string& outputName,
                                         Particle* const* particles, size_t count, float dt)
{
    if (count == 0)
        return;
    for (int i = 0; i < mSharedRouteCount; ++i) {
        // Compares addresses, not text. A caller that passes its own copy of the name still
        // reaches the same targets, only through the slower lookup below.
        if (&outputName == mSharedRoutes[i].name) {
            const ParticleAffectorLink* link = mSharedRoutes[i].link;
            link->affector->onParticleBatch(instance, link->name, particles, count, dt);
            return;
        }
    }
    if (const OutputRoute* route = findRoute(outputName))
        for (const ParticleAffectorLink* link : route->targets)
            link->affector->onParticleBatch(instance, link->name, particles, count, dt);
}

// Lends out a scratch list that is kept between calls to save allocations. It grows but never
// shrinks: after a request for 100, a request for 10 still returns 100 entries. Callers must keep
// their own count, as the rest are leftovers. The index is not checked.
std::vector<Particle*>& ParticleAffector::batchList(size_t index, size_t size)
{
    std::vector<Particle*>& list = mBatchLists[index];
    if (list.size() < size)
        list.resize(size);
    return list;
}

// True if every value input is fed by a plain value. A link to another node means a computed
// value, which might depend on when it is asked for. A node without value inputs passes.
bool ParticleAffector::readsOnlyValueNodes() const
{
    for (const auto& [name, links] : mValueInputs)
        for (const auto& link : links)
            if (link.affector || !link.value)
                return false;
    return true;
}

namespace {
/// Graphs are small; a run whose reach is larger than this travels one particle at a time.
constexpr size_t MaxRunReach = 64;

struct RunReach {
    const ParticleAffector* nodes[MaxRunReach];
    size_t count = 0;
};
} // namespace

// Tells whether sending whole runs from this output gives the same order of work as sending
// particles singly. An unknown or unconnected output answers true, as there is nothing to disturb.
bool ParticleAffector::handsOnInRuns(const std::string& outputName) const
{
    // Follows every link a particle can take from the output within one step (frame queues
    // end the walk) and checks each node reached.
    RunReach reach;
    struct Walk {
        RunReach& reach;
        bool links(const ParticleAffectorLinkList& list)
        {
            // Several targets would see the particles in a different order in runs than one by
            // one.
            if (list.size() > 1)
                return false;
            for (const ParticleAffectorLink& link : list)
                if (!node(link.affector))
                    return false;
            return true;
        }
        bool node(const ParticleAffector* node)
        {
            if (!node || !node->readsOnlyValueNodes())
                return false;
            const BatchRole role = node->getBatchRole();
            if (role == BatchRole::None)
                return false;
            // Checked before the repeat test, so several paths may lead to the same ending node.
            if (role == BatchRole::Ends)
                return true;
            // Refuses a node reached twice, which also stops the walk on a loop. If particle 2 of
            // three fails a test and both branches meet again, the meeting node sees 1, 2, 3
            // singly but could see 1, 3, 2 in runs.
            for (size_t i = 0; i < reach.count; ++i)
                if (reach.nodes[i] == node)
                    return false;
            if (reach.count == MaxRunReach)
                return false;
            reach.nodes[reach.count++] = node;
            // A collecting node is recorded, so a second path to it is refused, but its own
            // outputs are not followed.
            if (role == BatchRole::Collects)
                return true;
            // All outputs are checked, because any of them may be taken by some particle.
            for (const auto& [name, list] : node->mParticleOutputs)
                if (!links(list))
                    return false;
            return true;
        }
    } walk{reach};
    auto entry = mParticleOutputs.find(outputName);
    return entry == mParticleOutputs.end() || walk.links(entry->second);
}

// Only the first link of an input counts. A linked node is asked to compute the value and takes
// precedence over a plain one. A missing port, an empty list or a link with neither ends in the
// exception, so callers never get null from here for an unconnected input.
const ParticleValue* ParticleAffector::getConnectionValue(ParticleSystemInstance* instance, const std::string& inputName)
{
    auto entry = mValueInputs.begin();
    while (entry != mValueInputs.end() && !sameName(entry->first, inputName))
        ++entry;
    if (entry != mValueInputs.end() && !entry->second.empty()) {
        const ParticleAffectorLink& link = entry->second.front();
        if (link.affector)
            return link.affector->onRequestValue(instance, link.name);
        if (link.value)
            return link.value;
    }
    throw Exception("Invalid link encountered in particle system.");
}

// Factories

ParticleAffector::FactoryMap& ParticleAffector::getFactoryList()
{
    // A static inside the function is built on first use, so factories can be registered from
    // other files' static initializers, whatever order those run in.
    static FactoryMap factories;
    return factories;
}

ParticleAffector::FactoryGroupMap& ParticleAffector::getFactoryMap()
{
    static FactoryGroupMap groups;
    return groups;
}

void ParticleAffector::addFactory(const std::string& category, const std::string& name, FactoryFunction function)
{
    // A name registered again replaces the earlier function. The flat list ignores categories, so
    // the same name in two of them creates whichever was added last.
    getFactoryList()[name] = function;
    getFactoryMap()[category][name] = function;
}

ParticleAffector* ParticleAffector::create(const std::string& name)
{
    auto entry = getFactoryList().find(name);
    // The second test catches a name registered with a null function, which would otherwise be
    // called.
    if (entry == getFactoryList().end() || !entry->second)
        throw Exception("Unknown particle affector class '" + name + "'.");
    return entry->second();
}

namespace PortNames {
// These objects are recognised by address in callParticleBatch, so nodes should pass them directly
// and not a copy.
const std::string In = "in";
const std::string Out = "out";
const std::string Pass = "pass";
const std::string Fail = "fail";
} // namespace PortNames

// Stream fields

namespace StreamIO {

void writeFloat(Stream& stream, float value)
{
    uint32_t bits;
    // Copying the bits keeps the value exact and avoids the undefined behaviour of reading a float
    // through an integer pointer.
    std::memcpy(&bits, &value, 4);
    writeU32(stream, bits);
}

float readFloat(const Stream& stream)
{
    const uint32_t bits = readU32(stream);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void writeU32(Stream& stream, uint32_t value)
{
    // The lowest byte goes first whatever the machine's own order, so files can be exchanged
    // between platforms. 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    stream.writeData(bytes, 4);
}

uint32_t readU32(const Stream& stream)
{
    unsigned char bytes[4];
    stream.readExact(bytes, 4, "a particle-system field");
    // Each byte is widened to unsigned before shifting; a plain int shifted by 24 could run into
    // the sign bit.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void writeI32(Stream& stream, int32_t value) { writeU32(stream, static_cast<uint32_t>(value)); }

int32_t readI32(const Stream& stream) { return static_cast<int32_t>(readU32(stream)); }

void writeFlag(Stream& stream, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    stream.writeData(&byte, 1);
}

bool readFlag(const Stream& stream)
{
    unsigned char byte = 0;
    stream.readExact(&byte, 1, "a particle-system flag");
    // Any byte other than 0 reads as true, though writeFlag only writes 0 or 1.
    return byte != 0;
}

void writeString(Stream& stream, const std::string& value)
{
    // The length in bytes comes first and no terminator follows, so an empty string takes just
    // four bytes.
    writeU32(stream, static_cast<uint32_t>(value.size()));
    if (!value.empty())
        stream.writeData(value.data(), static_cast<long>(value.size()));
}

std::string readString(const Stream& stream)
{
    std::string value;
    ZylEngine::Base::ReadStream<std::string>(stream, value);
    return value;
}

void writeVector2(Stream& stream, const ZylEngine::Math::Vector2& value)
{
    writeFloat(stream, value.x);
    writeFloat(stream, value.y);
}

ZylEngine::Math::Vector2 readVector2(const Stream& stream)
{
    // The fields are read in separate statements because the order of reads inside the
    // constructor's arguments would not be fixed. The vector and colour readers below depend on
    // the same thing.
    const float x = readFloat(stream);
    const float y = readFloat(stream);
    return ZylEngine::Math::Vector2(x, y);
}

void writeVector3(Stream& stream, const ZylEngine::Math::Vector3& value)
{
    writeFloat(stream, value.x);
    writeFloat(stream, value.y);
    writeFloat(stream, value.z);
}

ZylEngine::Math::Vector3 readVector3(const Stream& stream)
{
    const float x = readFloat(stream);
    const float y = readFloat(stream);
    const float z = readFloat(stream);
    return ZylEngine::Math::Vector3(x, y, z);
}

void writeColor(Stream& stream, const ZylEngine::Math::Color& value)
{
    writeFloat(stream, value.r);
    writeFloat(stream, value.g);
    writeFloat(stream, value.b);
    writeFloat(stream, value.a);
}

ZylEngine::Math::Color readColor(const Stream& stream)
{
    const float r = readFloat(stream);
    const float g = readFloat(stream);
    const float b = readFloat(stream);
    const float a = readFloat(stream);
    return ZylEngine::Math::Color(r, g, b, a);
}

} // namespace StreamIO

} // namespace ZylParticleSystem
