// An instance's message delivery while its handlers change its listeners, and the value paths
// every packet's values go through.
#include <gtest/gtest.h>

#include <functional>

#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/SimulationTestSupport.h"

using namespace SimulationTest;
using Serkala::SimulationObjectInstance;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// Counts its calls and runs a scripted action on each; its target is itself.
class Scripted : public Serkala::ClientComponentMessageListener {
public:
    explicit Scripted(std::function<void()> action = {}) : mAction(std::move(action)) {}
    void onMessage(const std::string&, const ValueMap&, SimulationObjectInstance&,
                   Serkala::ClientCallbackFunctions&) override
    {
        ++calls;
        if (mAction)
            mAction();
    }
    void* getTarget() const override { return const_cast<Scripted*>(this); }
    int calls = 0;

private:
    std::function<void()> mAction;
};

struct DispatchTest : ::testing::Test {
    SimulationEnvironment environment;
    FakeClientService service;
    Serkala::ClientCallbackFunctions callbacks{service};
    RefPointer<SimulationObjectInstance> instance;
    DispatchTest()
    {
        environment.setTemplates({{"probe.simulationobject.json",
                                   R"({"components": {"character": "ProbeComponent"}, "states": {"default": {}}})"}});
        instance = new SimulationObjectInstance("a1", "probe.simulationobject.json", "default");
    }
    void tick() { instance->onMessageClientToClient("Tick", {}, callbacks); }
};

} // namespace

TEST_F(DispatchTest, ListenersChangedDuringADeliveryTakeEffectFromTheNext)
{
    RefPointer<Scripted> added(new Scripted());
    RefPointer<Scripted> removed(new Scripted());
    RefPointer<Scripted> last(new Scripted());
    RefPointer<Scripted> first;
    first = new Scripted([&] {
        // Takes itself and a later listener off, and puts a new one on, in the middle of a delivery.
        instance->removeClientToClientListener("Tick", first.get());
        instance->removeClientToClientListener("Tick", removed.get());
        instance->addClientToClientListener("Tick", added.get());
    });
    instance->addClientToClientListener("Tick", first.get());
    instance->addClientToClientListener("Tick", removed.get());
    instance->addClientToClientListener("Tick", last.get());

    tick();
    // The delivery under way reached the listeners it started with, and only those.
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(removed->calls, 1);
    EXPECT_EQ(last->calls, 1);
    EXPECT_EQ(added->calls, 0);
    EXPECT_EQ(instance->getListenerCount("ClientToClient", "Tick"), 2u);

    tick();
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(removed->calls, 1);
    EXPECT_EQ(last->calls, 2);
    EXPECT_EQ(added->calls, 1);
}

TEST_F(DispatchTest, TheLastListenerTakingItselfOffEndsItsTypeSafely)
{
    // The only listener of the type, held by nothing but the instance, removes itself: the list it
    // is being delivered from outlives the removal.
    Scripted* self = nullptr;
    self = new Scripted([&] { instance->removeClientToClientListener("Tick", self); });
    instance->addClientToClientListener("Tick", self);
    tick();
    EXPECT_EQ(instance->getListenerCount("ClientToClient", "Tick"), 0u);
    tick();
}

TEST_F(DispatchTest, ANestedDeliveryChangingTheListenersLeavesTheOuterOneIntact)
{
    // The outer delivery of "Tick" sends "Tick" again; the inner one takes every listener off and
    // puts a new one on. The outer walk goes on over the list it started with.
    RefPointer<Scripted> later(new Scripted());
    RefPointer<Scripted> added(new Scripted());
    int depth = 0;
    Scripted* outer = new Scripted([&] {
        if (++depth == 1) {
            tick();
        } else {
            instance->removeClientToClientListener("Tick", later.get());
            instance->addClientToClientListener("Tick", added.get());
        }
        --depth;
    });
    instance->addClientToClientListener("Tick", outer);
    instance->addClientToClientListener("Tick", later.get());
    tick();
    EXPECT_EQ(outer->calls, 2);
    EXPECT_EQ(later->calls, 2);
    EXPECT_EQ(added->calls, 0);
    instance->removeClientToClientListener("Tick", outer);
    tick();
    EXPECT_EQ(later->calls, 2);
    EXPECT_EQ(added->calls, 1);
}

TEST_F(DispatchTest, ACopiedInstanceChangesItsOwnListenersOnly)
{
    RefPointer<Scripted> shared(new Scripted());
    RefPointer<Scripted> own(new Scripted());
    instance->addClientToClientListener("Tick", shared.get());
    RefPointer<SimulationObjectInstance> copy(new SimulationObjectInstance(*instance));
    copy->addClientToClientListener("Tick", own.get());
    copy->removeClientToClientListener("Tick", shared.get());
    EXPECT_EQ(instance->getListenerCount("ClientToClient", "Tick"), 1u);
    EXPECT_EQ(copy->getListenerCount("ClientToClient", "Tick"), 1u);
    tick();
    EXPECT_EQ(shared->calls, 1);
    EXPECT_EQ(own->calls, 0);
}

TEST_F(DispatchTest, ValuePathsNameAComponentAndAValue)
{
    const struct {
        const char* path;
        const char* name; // nullptr: nothing set
    } cases[] = {
        {"character.mood", "mood"},
        {"character.a.b", "a.b"},
        {".character..a...b.", "a.b"},
        {"character", nullptr},
        {"character.", nullptr},
        {"..character..", nullptr},
        {"", nullptr},
        {"...", nullptr},
        {"nobody.mood", nullptr},
    };
    auto& probe = dynamic_cast<ProbeComponent&>(*instance->getComponent("character"));
    for (const auto& c : cases) {
        probe.values.clear();
        instance->setValue(c.path, Variant(7));
        if (c.name) {
            EXPECT_EQ(probe.values.size(), 1u) << c.path;
            EXPECT_EQ(probe.values.count(c.name), 1u) << c.path;
            EXPECT_EQ(instance->getValue(c.path).getAsInteger(), 7) << c.path;
        } else {
            EXPECT_TRUE(probe.values.empty()) << c.path;
            EXPECT_EQ(instance->getValue(c.path).getType(), Variant::ValueType::None) << c.path;
        }
    }
}
