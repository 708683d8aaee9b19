/*
 * Declares object components that plug gameplay into a simulation object: regrowing items,
 * proximity messages, creature statistics, and small test behaviours. Each can be created by a
 * static factory from a value map, and the object then drives it through update, interaction and
 * message hooks. The hooks receive the object instance and the callbacks as arguments, so no
 * component here stores a pointer to its owner; what persists between calls is the component's own
 * fields. Three of the test components share their message handling through a common base.
 */
#pragma once

#include <string>

#include "Serkala/Inventory/InventoryComponent.h"
#include "Serkala/SimulationObjectComponent.h"

namespace Serkala {

/// A source of items that regrows over world time and hands its items to whoever interacts.
class DispenserComponent : public SimulationObjectComponent {
public:
    DispenserComponent() = default;
    explicit DispenserComponent(const ZylEngine::Tools::ValueMap& values);
    // Allocates with new and returns an untyped pointer, so ownership passes to the caller, who
    // must cast it back before use or deletion.
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new DispenserComponent(values); }
    std::string getClassName() const override { return "DispenserComponent"; }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    SimulationPriority getUpdatePriority() override { return Average; }
    void onUpdateServer(SimulationObjectInstance& instance, float elapsed, ServerCallbackFunctions& callbacks) override;
    // Answers true without looking at the instance, the source or the callbacks, so nothing
    // changes on the client; the item handover belongs to the server hook below.
    bool onNotifyInteractClient(SimulationObjectInstance&, const std::string&, ClientCallbackFunctions&) override
    {
        return true;
    }
    void onNotifyInteractServer(SimulationObjectInstance& instance, const std::string& sourceID,
                                const std::string& connectionID, ServerCallbackFunctions& callbacks) override;

    int getAccumulated() const { return mAccumulated; }

private:
    int mProduceMin = 1;
    // Both bounds start at 1, so the unconfigured range holds a single number. Keep the maximum at
    // or above the minimum when changing either.
    int mProduceMax = 1;
    float mProduceFrequency = 100.0f;
    std::string mProduceObjectTemplateID;
    // A double because a clock value grows without bound: above 16,777,216 a float can no longer
    // hold every whole number, and short steps would vanish.
    double mLastProduceWorldTime = 0.0;
    // Starts empty with room for one, as the limit below is 1 by default.
    int mAccumulated = 0;
    int mAccumulateMax = 1;
    std::string mUnavailableStateID;
    std::string mAvailableStateID;
};

/// Sends a configured message to every creature whose move is reported near the object.
class ProximityTriggerComponent : public SimulationObjectComponent {
public:
    ProximityTriggerComponent() = default;
    explicit ProximityTriggerComponent(const ZylEngine::Tools::ValueMap& values);
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new ProximityTriggerComponent(values); }
    std::string getClassName() const override { return "ProximityTriggerComponent"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override;
    // Despite its suffix this handler is given server callbacks, the same kind that onUpdateServer
    // receives in other components.
    void onCreatureMovement_ServerToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                           SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);

private:
    std::string mMessageType;
    ZylEngine::Tools::ValueMap mMessageValues;
    double mLastTriggered = 0.0;
    float mResetFrequency = 0.0f;
};

/// Survival statistics and attributes of a living object; takes damage on the server.
class CreatureComponent : public SimulationObjectComponent {
public:
    // Sizes the value array, so an index into it must lie between 0 and 18. A new statistic needs
    // this count raised along with it.
    static constexpr int StatisticCount = 19;
    CreatureComponent();
    // The priority is accepted but ignored: whichever one is passed, the component is built by the
    // default constructor and getUpdatePriority still answers Average.
    explicit CreatureComponent(SimulationPriority) : CreatureComponent() {}
    // Ignores the value map, so a creature made here starts from the constructor's state and takes
    // configured numbers only through later setValue calls.
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new CreatureComponent(); }
    std::string getClassName() const override { return "CreatureComponent"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    SimulationPriority getUpdatePriority() override { return Average; }
    bool getStatisticAffectors(const std::string& name, float& a, float& b, float& c, float& d) override;
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override;
    virtual void getStatisticInfo(std::map<std::string, StatisticInformation>& out);
    void onDamage_ServerToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                 SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);

private:
    int indexOf(const std::string& name) const;
    // A plain float array without an initializer, so starting values have to come from the default
    // constructor, which the priority constructor and the factory both go through.
    float mValues[StatisticCount];
};

/// Shared behaviour of the test components: a "Test" message from the server is echoed back.
class TestMessageComponent : public SimulationObjectComponent {
public:
    // Derived classes inherit this constructor. Their factories pass no argument, so the
    // components they make run at Average; another priority needs direct construction.
    explicit TestMessageComponent(SimulationPriority priority = Average) : mPriority(priority) {}
    SimulationPriority getUpdatePriority() override { return mPriority; }
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override;
    // The suffix gives the direction of travel: this one receives the server's message with client
    // callbacks, and the next receives the client's with server callbacks.
    void onTest_ServerToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                               SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks);
    void onTest_ClientToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                               SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks);

private:
    // Set only at construction, as no setter is declared.
    SimulationPriority mPriority;
};

// Adds nothing but its own class name and factory; its message handling and priority come from the
// base.
class GrowthComponent : public TestMessageComponent {
public:
    using TestMessageComponent::TestMessageComponent;
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new GrowthComponent(); }
    std::string getClassName() const override { return "GrowthComponent"; }
};

/// Adds nine items of "rhodochrosite.simulationobject.json" to the object's inventory about
/// every ten seconds of update time.
class SimpleTickComponent : public TestMessageComponent {
public:
    using TestMessageComponent::TestMessageComponent;
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new SimpleTickComponent(); }
    std::string getClassName() const override { return "SimpleTickComponent"; }
    // Elapsed time is added up across calls, so the ten seconds are measured in updates received,
    // and the real interval can overshoot by up to about one update step.
    void onUpdateServer(SimulationObjectInstance& instance, float elapsed, ServerCallbackFunctions& callbacks) override;
    float getTickTime() const { return mTickTime; }

private:
    // Not reachable as a named value, since neither this class nor its test base overrides the
    // value methods; getTickTime is the way to read it.
    float mTickTime = 0.0f;
};

/// Ages in update time and, once older than 15 seconds, sends "MoveTo" to the object's clients
/// once. Its age and seeded flag are its own values ("creatureai.age", "creatureai.seeded" for a
/// component of id "creatureai").
class CreatureAIComponent : public TestMessageComponent {
public:
    using TestMessageComponent::TestMessageComponent;
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new CreatureAIComponent(); }
    std::string getClassName() const override { return "CreatureAIComponent"; }
    // Unlike the other test components, this one overrides the three value methods, which must
    // agree on the names they use for the age and the flag.
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    void onUpdateServer(SimulationObjectInstance& instance, float elapsed, ServerCallbackFunctions& callbacks) override;

private:
    // Time in which the object gets no updates adds nothing to this age.
    float mAge = 0.0f;
    bool mSeeded = false;
};

} // namespace Serkala
