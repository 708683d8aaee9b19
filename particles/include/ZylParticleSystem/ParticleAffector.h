#pragma once

#include <list>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylParticleSystem/Particle.h"

namespace ZylGraphics {
class Renderer;
}

namespace ZylParticleSystem {

class ParticleAffector;
class ParticleSystem;
class ParticleSystemInstance;
class ParticleValue;

/// The far end of a link: a node (particle outputs and node value links) or a value node.
class ParticleAffectorLink {
public:
    ParticleAffectorLink() = default;
    ParticleAffectorLink(ParticleAffector* affector, ParticleValue* value, std::string name)
        : affector(affector), value(value), name(std::move(name))
    {
    }

    ParticleAffector* affector = nullptr;
    ParticleValue* value = nullptr;
    std::string name;
};

/// Descriptor of one port, for graph editors and link checks.
class AffectorInputOutput {
public:
    AffectorInputOutput() = default;
    AffectorInputOutput(std::string name, std::string type, int maxIncomingLinks, int maxOutgoingLinks)
        : name(std::move(name)), type(std::move(type)), maxIncomingLinks(maxIncomingLinks),
          maxOutgoingLinks(maxOutgoingLinks)
    {
    }

    std::string name;
    std::string type;
    int maxIncomingLinks = 0;
    int maxOutgoingLinks = 0;
};

using AffectorPortList = std::list<AffectorInputOutput>;
using ParticleAffectorLinkList = std::list<ParticleAffectorLink>;
using ParticleAffectorConnectionList = std::list<std::pair<ParticleAffectorLink, ParticleAffectorLink>>;

/// How a node takes part when a frame queue hands its particles on as one run (node by node)
/// instead of one particle through the whole graph at a time.
enum class BatchRole {
    /// Particles one at a time only (the default; a node that looks at other particles or at
    /// anything but the particle it is handed).
    None,
    /// Changes or sorts each particle on its own (reading only that particle, the node's own
    /// fields and generator, and value nodes) and hands it on through its outputs.
    PassesOn,
    /// Keeps what arrives for a later step (a frame queue): the run stops here.
    Collects,
    /// Ends each particle; the order does not matter and nothing is handed on.
    Ends,
};

/// A node of a particle-system graph. Nodes are shared by every instance of their system and
/// keep per-instance state in the instance they are handed.
class ParticleAffector : public ZylEngine::Base::Object {
public:
    using FactoryFunction = ParticleAffector* (*)();
    using FactoryMap = std::map<std::string, FactoryFunction>;
    using FactoryGroupMap = std::map<std::string, FactoryMap>;

    ParticleAffector();
    ParticleAffector(const ParticleAffector& other);
    ParticleAffector& operator=(const ParticleAffector& other);
    ~ParticleAffector() override;

    // Object: nodes without attributes list none.
    void getValueList(std::vector<ObjectValueEntry>& entries) const override {}
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override {}
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;

    virtual const ZylEngine::Platform::Guid& getID() const { return mID; }
    virtual void setID(const std::string& id);
    virtual bool verify() = 0;
    virtual void setParent(ParticleSystem* parent) { mParent = parent; }
    virtual ParticleSystem* getParent() { return mParent; }
    virtual std::string getName() const = 0;
    virtual std::string getFlowBorder() const { return "blue"; }
    virtual ZylEngine::Math::Vector2 getFlowRectangleSize() const { return ZylEngine::Math::Vector2(80.0f, 30.0f); }
    virtual void getParticleInputs(AffectorPortList& out) const {}
    virtual void getParticleOutputs(AffectorPortList& out) const {}
    virtual void getValueInputs(AffectorPortList& out) const {}
    virtual void getValueOutputs(AffectorPortList& out) const {}
    /// The node's block in the particle-system file: the flow position, then the node's fields.
    using ZylEngine::Base::Object::readStream;
    using ZylEngine::Base::Object::writeStream;
    virtual void writeStream(ZylEngine::Base::Stream& stream);
    virtual void readStream(ZylEngine::Base::Stream& stream);
    virtual void onStart(ParticleSystemInstance* instance) {}
    virtual void onStop(ParticleSystemInstance* instance) {}
    virtual void update(ParticleSystemInstance* instance, ZylEngine::Math::AABB& bounds, float dt) {}
    virtual void render(ParticleSystemInstance* instance, ZylGraphics::Renderer& renderer,
                        ZylEngine::Math::Matrix& matrix)
    {
    }
    virtual bool hasPosition() { return false; }
    virtual void setPosition(const ZylEngine::Math::Vector3& position) { mPosition = position; }
    virtual const ZylEngine::Math::Vector3& getPosition() const { return mPosition; }
    virtual void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                                 float dt)
    {
    }
    virtual const ParticleValue* onRequestValue(ParticleSystemInstance* instance, const std::string& outputName)
    {
        return nullptr;
    }
    /// Restarts every random generator the node owns from the seed (tools and tests use it
    /// to repeat a run exactly); nodes without randomness ignore it.
    virtual void seedRandom(unsigned int seed) {}

    /// The node's part in runs of particles (see BatchRole); node classes opt in.
    virtual BatchRole getBatchRole() const { return BatchRole::None; }
    /// A run of particles arriving at one input: what onParticleInput does for each, in run
    /// order, except that each stage of the node's work is done for the whole run before the
    /// next (callers only hand runs where that cannot be told apart). The default hands them
    /// over one by one.
    virtual void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName,
                                 Particle* const* particles, size_t count, float dt);
    /// Whether particles handed to the output may travel as runs: every node they can reach
    /// before a frame queue takes runs, only value nodes feed those nodes' value inputs, no
    /// output holds more than one link, and no node but a kill is reached by two paths. Then
    /// each node sees the particles in the order it would one at a time and nothing it reads
    /// depends on how far the other particles have got, so the outcome is the same.
    bool handsOnInRuns(const std::string& outputName) const;

    void addParticleOutput(const std::string& outputName, const ParticleAffectorLink& link);
    void removeParticleOutput(const std::string& outputName, const ParticleAffectorLink& link);
    void clearParticleOutputs()
    {
        mParticleOutputs.clear();
        rebuildOutputRoutes();
    }
    int getParticleOutputCount(const std::string& outputName) const;
    void getParticleOutputConnections(ParticleAffectorConnectionList& out);
    const std::map<std::string, ParticleAffectorLinkList>& getParticleOutputMap() const { return mParticleOutputs; }

    void addValueInput(const std::string& inputName, const ParticleAffectorLink& link);
    void removeValueInput(const std::string& inputName, const ParticleAffectorLink& link);
    void clearValueInputs() { mValueInputs.clear(); }
    int getValueInputCount(const std::string& inputName) const;
    void getValueInputConnections(ParticleAffectorConnectionList& out);
    const std::map<std::string, ParticleAffectorLinkList>& getValueInputMap() const { return mValueInputs; }

    void removeAffectorReferences(ParticleAffector* node);
    void removeValueReferences(ParticleValue* value);

    void setFlowNodePosition(const ZylEngine::Math::Vector2& position) { mFlowNodePosition = position; }
    const ZylEngine::Math::Vector2& getFlowNodePosition() const { return mFlowNodePosition; }

    /// The value behind the first link of a value input: what the linked node answers, or the
    /// linked value node. Throws "Invalid link encountered in particle system." without one.
    const ParticleValue* getConnectionValue(ParticleSystemInstance* instance, const std::string& inputName);

    /// The linked value of the input as the kind T, or null when the input has no link or the
    /// link yields no value of that kind (a broken link: callers fall back to their own field).
    template <class T>
    const T* getLinkedValue(ParticleSystemInstance* instance, const std::string& inputName)
    {
        // Most nodes have no value links at all: skip the name lookup for them.
        if (mValueInputs.empty() || getValueInputCount(inputName) <= 0)
            return nullptr;
        return dynamic_cast<const T*>(getConnectionValue(instance, inputName));
    }
    /// The same for a port named by a literal, which costs nothing when the node has no value
    /// links (nodes ask per particle).
    template <class T, size_t N>
    const T* getLinkedValue(ParticleSystemInstance* instance, const char (&inputName)[N])
    {
        if (mValueInputs.empty())
            return nullptr;
        return getLinkedValue<T>(instance, std::string(inputName));
    }

    static void addFactory(const std::string& category, const std::string& name, FactoryFunction function);
    static FactoryMap& getFactoryList();
    static FactoryGroupMap& getFactoryMap();
    /// A new, unreferenced node of the registered class; throws for an unknown name.
    static ParticleAffector* create(const std::string& name);

protected:
    /// `role` for a node of exactly the class Exact, else None: a class deriving from one that
    /// takes runs may change what it does per particle, so it takes runs only by saying so.
    template <class Exact>
    BatchRole roleOf(BatchRole role) const
    {
        return typeid(*this) == typeid(Exact) ? role : BatchRole::None;
    }
    /// Hands the particle to every link of the output. Nodes mostly name their outputs by the
    /// shared port names and give each output one link: that case is settled here, without a
    /// call or a scan.
    void callParticleOutput(ParticleSystemInstance* instance, const std::string& outputName, Particle* particle,
                            float dt)
    {
        for (int i = 0; i < mSharedRouteCount; ++i) {
            if (&outputName == mSharedRoutes[i].name) {
                const ParticleAffectorLink* link = mSharedRoutes[i].link;
                link->affector->onParticleInput(instance, link->name, particle, dt);
                return;
            }
        }
        routeParticle(instance, outputName, particle, dt);
    }
    /// Hands a run of particles to every link of the output (nothing for an empty run).
    void callParticleBatch(ParticleSystemInstance* instance, const std::string& outputName, Particle* const* particles,
                           size_t count, float dt);
    /// Sorts a run by `first(particle)` into the two outputs, each keeping the run's order, and
    /// hands both on.
    template <class Test>
    void splitParticleBatch(ParticleSystemInstance* instance, const std::string& ifTrue, const std::string& ifFalse,
                            Particle* const* particles, size_t count, float dt, Test first)
    {
        std::vector<Particle*>& yes = batchList(0, count);
        std::vector<Particle*>& no = batchList(1, count);
        size_t yesCount = 0, noCount = 0;
        for (size_t i = 0; i < count; ++i) {
            Particle* particle = particles[i];
            const bool chosen = first(*particle);
            yes[yesCount] = particle;
            no[noCount] = particle;
            yesCount += chosen ? 1 : 0;
            noCount += chosen ? 0 : 1;
        }
        callParticleBatch(instance, ifTrue, yes.data(), yesCount, dt);
        callParticleBatch(instance, ifFalse, no.data(), noCount, dt);
    }
    /// The node's scratch list number `index` (0-3), holding at least `size` entries (a run
    /// reaches each node once, so each node needs its lists once per run).
    std::vector<Particle*>& batchList(size_t index, size_t size);
    /// The node's own ID as the owner text of its per-instance values (kept as text, since
    /// nodes look their values up per particle).
    const std::string& getOwnerKey() const { return mIDText; }

private:
    /// One output port flattened for the per-particle hand-on: its name and the links it
    /// feeds, in link order (pointers into mParticleOutputs, rebuilt whenever that changes).
    struct OutputRoute {
        std::string name;
        std::vector<const ParticleAffectorLink*> targets;
    };
    void rebuildOutputRoutes();
    void routeParticle(ParticleSystemInstance* instance, const std::string& outputName, Particle* particle, float dt);
    const OutputRoute* findRoute(const std::string& outputName) const;
    /// Only value nodes feed the node's value inputs (a linked node's answer may change while
    /// particles travel).
    bool readsOnlyValueNodes() const;

    ZylEngine::Platform::Guid mID;
    std::string mIDText;
    ZylEngine::Math::Vector2 mFlowNodePosition;
    std::map<std::string, ParticleAffectorLinkList> mParticleOutputs;
    std::map<std::string, ParticleAffectorLinkList> mValueInputs;
    std::vector<OutputRoute> mOutputRoutes;
    /// Outputs named like a shared port name (PortNames) that hold exactly one link: the shared
    /// name string and the link. Callers passing that very string skip the scan.
    struct SharedRoute {
        const std::string* name = nullptr;
        const ParticleAffectorLink* link = nullptr;
    };
    SharedRoute mSharedRoutes[4];
    int mSharedRouteCount = 0;
    std::vector<Particle*> mBatchLists[4];
    ZylEngine::Math::Vector3 mPosition;
    ParticleSystem* mParent = nullptr;
};

/// Small readers and writers of the little-endian file fields; every read checks that the
/// bytes are there.
namespace StreamIO {
void writeFloat(ZylEngine::Base::Stream& stream, float value);
float readFloat(const ZylEngine::Base::Stream& stream);
void writeU32(ZylEngine::Base::Stream& stream, uint32_t value);
uint32_t readU32(const ZylEngine::Base::Stream& stream);
void writeI32(ZylEngine::Base::Stream& stream, int32_t value);
int32_t readI32(const ZylEngine::Base::Stream& stream);
void writeFlag(ZylEngine::Base::Stream& stream, bool value);
bool readFlag(const ZylEngine::Base::Stream& stream);
void writeString(ZylEngine::Base::Stream& stream, const std::string& value);
std::string readString(const ZylEngine::Base::Stream& stream);
void writeVector2(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Vector2& value);
ZylEngine::Math::Vector2 readVector2(const ZylEngine::Base::Stream& stream);
void writeVector3(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Vector3& value);
ZylEngine::Math::Vector3 readVector3(const ZylEngine::Base::Stream& stream);
void writeColor(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Color& value);
ZylEngine::Math::Color readColor(const ZylEngine::Base::Stream& stream);
} // namespace StreamIO

/// Names of the common ports, made once: nodes hand on every particle by name.
namespace PortNames {
extern const std::string In;
extern const std::string Out;
extern const std::string Pass;
extern const std::string Fail;
} // namespace PortNames

/// Port-list helpers shared by the node classes.
inline AffectorInputOutput particleInput(const std::string& name, int incoming = 99)
{
    return AffectorInputOutput(name, "particle", incoming, 0);
}
inline AffectorInputOutput particleOutput(const std::string& name) { return AffectorInputOutput(name, "particle", 0, 1); }
inline AffectorInputOutput valueInput(const std::string& name, const std::string& type)
{
    return AffectorInputOutput(name, type, 1, 0);
}
inline AffectorInputOutput valueOutput(const std::string& name, const std::string& type)
{
    return AffectorInputOutput(name, type, 0, 99);
}

} // namespace ZylParticleSystem
