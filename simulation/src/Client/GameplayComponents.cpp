/*
 * Implements what simulation objects do through their components: stocking and handing out items,
 * answering creature movement, taking damage, and a few small timed or echoing behaviours.
 * Attributes are reached by name, so the strings in a component's value list, setter and getter
 * have to agree. Control comes in through a server update with the elapsed time, an interaction,
 * or a message listener that is registered and removed under the same message name. Components act
 * outwards through the instance and callbacks passed to them.
 */
#include "Serkala/Client/GameplayComponents.h"

#include <algorithm>
#include <cmath>

#include "../SimulationLog.h"
#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Platform/Guid.h"

namespace Serkala {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// Dispenser

DispenserComponent::DispenserComponent(const ValueMap& values) { readFromValueMap(values); }

// These names are the keys that setValue and getValue compare against, so a new attribute needs an
// entry here and a branch in both.
void DispenserComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("produceobjecttemplateid", "text", "Dispense Object Template ID", "Attributes");
    entries.emplace_back("unavailablestateid", "text", "Product Unavailable State ID", "Attributes");
    entries.emplace_back("availablestateid", "text", "Product Available State ID", "Attributes");
    entries.emplace_back("producemin", "int|1|100|", "Minimum Produce Count", "Attributes");
    entries.emplace_back("producemax", "int|1|100|", "Maximum Produce Count", "Attributes");
    entries.emplace_back("producefrequency", "int|1|100|", "Produce Frequency", "Attributes");
    entries.emplace_back("lastproduceworldtime", "", "Last Production World Time", "Attributes");
    entries.emplace_back("accumulated", "int", "Accumulated", "Attributes");
    entries.emplace_back("accumulatemax", "int", "Maximum Accumlated", "Attributes");
}

// An unknown name is ignored. Numbers are stored as given; onUpdateServer is where the stock count
// is brought into range.
void DispenserComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "produceobjecttemplateid")
        mProduceObjectTemplateID = value.getAsString();
    else if (name == "unavailablestateid")
        mUnavailableStateID = value.getAsString();
    else if (name == "availablestateid")
        mAvailableStateID = value.getAsString();
    else if (name == "producemin")
        mProduceMin = value.getAsInteger();
    else if (name == "producemax")
        mProduceMax = value.getAsInteger();
    else if (name == "producefrequency")
        mProduceFrequency = value.getAsFloat();
    else if (name == "lastproduceworldtime")
        mLastProduceWorldTime = value.getDouble();
    else if (name == "accumulated")
        mAccumulated = value.getAsInteger();
    else if (name == "accumulatemax")
        mAccumulateMax = value.getAsInteger();
}

Variant DispenserComponent::getValue(const std::string& name) const
{
    if (name == "produceobjecttemplateid")
        return Variant(mProduceObjectTemplateID);
    if (name == "unavailablestateid")
        return Variant(mUnavailableStateID);
    if (name == "availablestateid")
        return Variant(mAvailableStateID);
    if (name == "producemin")
        return Variant(mProduceMin);
    if (name == "producemax")
        return Variant(mProduceMax);
    if (name == "producefrequency")
        return Variant(mProduceFrequency);
    if (name == "lastproduceworldtime")
        return Variant(mLastProduceWorldTime);
    if (name == "accumulated")
        return Variant(mAccumulated);
    if (name == "accumulatemax")
        return Variant(mAccumulateMax);
    return Variant();
}

// Restocks the dispenser when its wait in world time is over. The random batch is limited to
// accumulatemax and replaces the previous count. A long gap yields one batch, not several, because
// the last production time moves to the present instead of forward by one interval.
void DispenserComponent::onUpdateServer(SimulationObjectInstance& instance, float, ServerCallbackFunctions& callbacks)
{
    const double w = callbacks.getWorldTime();
    // producefrequency is the wait between batches, not a rate: with 2 and a last production at
    // 10.5, nothing happens until world time reaches 12.5.
    if (w < double(mProduceFrequency) + mLastProduceWorldTime)
        return;
    ZylEngine::Math::RandomGenerator random;
    const bool wasEmpty = mAccumulated == 0;
    // The upper bound is one above producemax because truncation drops the fraction: with 1 and 3
    // the draw runs from 1.0 to 4.0, so 3.7 becomes 3 and the largest count has a whole unit of
    // the range like the others.
    const int n = int(std::trunc(random.randomRange(float(mProduceMin), float(mProduceMax) + 1.0f)));
    // A draw can land on producemax + 1 when the range rounds up in float; it counts as the most.
    mAccumulated = std::clamp(std::min(n, mProduceMax), 0, std::max(mAccumulateMax, 0));
    // Applied on the move from empty to stocked, which is why wasEmpty is read before the count is
    // overwritten. A draw of 0 leaves the state alone.
    if (wasEmpty && mAccumulated >= 1 && !mAvailableStateID.empty())
        instance.applyStateServer(mAvailableStateID, callbacks, true, true, 0.0f);
    mLastProduceWorldTime = w;
    instance.flagServerSaveDirty(30.0f);
}

// Hands the whole stock to the interacting source in one message. An empty dispenser sends nothing
// and keeps its state. The last production time is not touched, so taking items does not restart
// the wait.
void DispenserComponent::onNotifyInteractServer(SimulationObjectInstance& instance, const std::string& sourceID,
                                                const std::string&, ServerCallbackFunctions& callbacks)
{
    if (mAccumulated <= 0)
        return;
    ValueMap values;
    values["template-id"] = Variant(mProduceObjectTemplateID);
    values["count"] = Variant(mAccumulated);
    callbacks.getServerSimulationService().sendMessageFromServer("Inventory.AddItem", values, sourceID);
    // The zero is also what lets the next batch in onUpdateServer apply the available state again.
    mAccumulated = 0;
    if (!mUnavailableStateID.empty())
        instance.applyStateServer(mUnavailableStateID, callbacks, true, true, 0.0f);
    instance.flagServerSaveDirty(0.0f);
}

// Proximity trigger

ProximityTriggerComponent::ProximityTriggerComponent(const ValueMap& values) { readFromValueMap(values); }

void ProximityTriggerComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("messagetype", "text", "Raise Message Type on Trigger", "Attributes");
    entries.emplace_back("messagevalues", "", "", "Attributes");
    entries.emplace_back("lasttriggered", "", "", "Attributes");
    entries.emplace_back("resetfrequency", "", "Reset Frequency", "Attributes");
}

void ProximityTriggerComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "messagetype")
        mMessageType = value.getAsString();
    else if (name == "messagevalues")
        mMessageValues = value.getMap();
    else if (name == "lasttriggered")
        mLastTriggered = value.getDouble();
    else if (name == "resetfrequency")
        mResetFrequency = value.getAsFloat();
}

Variant ProximityTriggerComponent::getValue(const std::string& name) const
{
    if (name == "messagetype")
        return Variant(mMessageType);
    if (name == "messagevalues")
        return Variant(mMessageValues);
    if (name == "lasttriggered")
        return Variant(mLastTriggered);
    if (name == "resetfrequency")
        return Variant(mResetFrequency);
    return Variant();
}

// onUnregisterMessageListeners removes the listener by this message name and this pointer, so the
// two methods have to change together.
void ProximityTriggerComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.addServerToServerListener(
        "Movement.OnCreatureMoved", new MemberFunctionServerComponentMessageListener<ProximityTriggerComponent>(
                                        &ProximityTriggerComponent::onCreatureMovement_ServerToClient, this));
}

void ProximityTriggerComponent::onUnregisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.removeServerToServerListener("Movement.OnCreatureMoved", this);
}

// Sends the configured message to the instance that moved, not to the one carrying the trigger. A
// movement message with a missing or empty instance-id names no recipient and is dropped.
void ProximityTriggerComponent::onCreatureMovement_ServerToClient(const std::string&, const ValueMap& values,
                                                                  SimulationObjectInstance&,
                                                                  ServerCallbackFunctions& callbacks)
{
    auto it = values.find("instance-id");
    const std::string id = it == values.end() ? std::string() : it->second.getAsString();
    if (id.empty())
        return;
    callbacks.getServerSimulationService().sendMessageFromServer(mMessageType, mMessageValues, id);
}

// Creature

namespace {
// The position in this table is the statistic's index into mValues, and the labels and defaults
// below follow the same order. Health has to stay at index 2, which onDamage_ServerToServer uses
// directly. Raising StatisticCount without adding a name would leave a null pointer here, which
// indexOf must not compare with a string.
const char* const CreatureNames[CreatureComponent::StatisticCount] = {
    "Energy",    "MaxEnergy", "Health",     "MaxHealth",  "Food",      "MaxFood",      "Hydration",
    "MaxHydration", "Temperature", "Agility", "Aim",      "Charm",     "Creativity",   "Fortitude",
    "Grace",     "Intelligence", "Luck",    "Stealth",    "Strength"};
const char* const CreatureLabels[CreatureComponent::StatisticCount] = {
    "Energy",    "Max Energy", "Health",     "MaxHealth",  "Food",      "MaxFood",      "Hydration",
    "MaxHydration", "Temperature", "Agility", "Aim",       "Charm",     "Creativity",   "Fortitude",
    "Grace",     "Intelligence", "Luck",     "Stealth",    "Strength"};
const float CreatureDefaults[CreatureComponent::StatisticCount] = {100, 100, 100, 100, 1000, 1000, 100, 100, 1, 1,
                                                                   1,   1,   1,   1,   1,    1,    1,   1,   1};
} // namespace

CreatureComponent::CreatureComponent()
{
    for (int i = 0; i < StatisticCount; ++i)
        mValues[i] = CreatureDefaults[i];
}

// The match is exact and case-sensitive. Callers have to test for the -1 of an unknown name before
// using the result as an index.
int CreatureComponent::indexOf(const std::string& name) const
{
    for (int i = 0; i < StatisticCount; ++i)
        if (name == CreatureNames[i])
            return i;
    return -1;
}

void CreatureComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    for (int i = 0; i < StatisticCount; ++i)
        entries.emplace_back(CreatureNames[i], "float", CreatureLabels[i], "Attributes");
}

void CreatureComponent::setValue(const std::string& name, const Variant& value)
{
    const int i = indexOf(name);
    if (i >= 0)
        mValues[i] = value.getAsFloat();
}

Variant CreatureComponent::getValue(const std::string& name) const
{
    const int i = indexOf(name);
    return i >= 0 ? Variant(mValues[i]) : Variant();
}

// Writes the first affector only; the other three references stay as they were, so the caller has
// to initialise them. An unknown name returns false and writes nothing.
bool CreatureComponent::getStatisticAffectors(const std::string& name, float& a, float&, float&, float&)
{
    const int i = indexOf(name);
    if (i < 0)
        return false;
    a = mValues[i];
    return true;
}

// Entries already in the map under other names are kept, while an existing Health entry is
// replaced.
void CreatureComponent::getStatisticInfo(std::map<std::string, StatisticInformation>& out)
{
    out["Health"] = StatisticInformation{"Health", "", true};
}

void CreatureComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.addServerToServerListener("Creature.Damage", new MemberFunctionServerComponentMessageListener<CreatureComponent>(
                                                              &CreatureComponent::onDamage_ServerToServer, this));
}

void CreatureComponent::onUnregisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.removeServerToServerListener("Creature.Damage", this);
}

// Takes the physical damage off Health and stops at zero: 100 with a damage of 30 gives 70, and 20
// with 30 gives 0, not -10. A message without a physical value counts as 1.
void CreatureComponent::onDamage_ServerToServer(const std::string&, const ValueMap& values,
                                                SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks)
{
    auto it = values.find("physical");
    const int p = it == values.end() ? 1 : it->second.getAsInteger();
    const float h = std::max(0.0f, mValues[2] - float(p));
    // The result goes through the instance, under the component id plus the attribute name,
    // instead of straight into mValues.
    instance.setValueServer(getComponentID() + ".Health", Variant(h), callbacks, false, true);
}

// Test components

void TestMessageComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    // Both directions use the name Test. The client sends a server message back with the same
    // values, and the server handler only logs, which ends the exchange instead of bouncing it on.
    instance.addServerToClientListener("Test", new MemberFunctionClientComponentMessageListener<TestMessageComponent>(
                                                   &TestMessageComponent::onTest_ServerToClient, this));
    instance.addClientToServerListener("Test", new MemberFunctionServerComponentMessageListener<TestMessageComponent>(
                                                   &TestMessageComponent::onTest_ClientToServer, this));
}

void TestMessageComponent::onUnregisterMessageListeners(SimulationObjectInstance& instance)
{
    instance.removeServerToClientListener("Test", this);
    instance.removeClientToServerListener("Test", this);
}

void TestMessageComponent::onTest_ServerToClient(const std::string&, const ValueMap& values,
                                                 SimulationObjectInstance& instance, ClientCallbackFunctions&)
{
    logSimulationEvent("Client Received Test Message.  Echoing Back to Server.");
    ClientCallbackFunctions::sendMessageToServer(instance, "Test", values);
}

void TestMessageComponent::onTest_ClientToServer(const std::string&, const ValueMap&, SimulationObjectInstance&,
                                                 ServerCallbackFunctions&)
{
    logSimulationEvent("Server Received Test Message.");
}

// Tries to add an item to the instance's inventory each time the summed elapsed time passes 10.
// Without an inventory component the timer still starts over.
void SimpleTickComponent::onUpdateServer(SimulationObjectInstance& instance, float elapsed,
                                         ServerCallbackFunctions& callbacks)
{
    mTickTime += elapsed;
    if (!(mTickTime > 10.0f))
        return;
    if (auto* inventory =
            dynamic_cast<InventoryComponent*>(instance.findComponent(InventoryComponent::getClassNameStatic()))) {
        // The RefPointer keeps the new item alive while its raw pointer is passed to the
        // inventory, and drops its own reference at the end of the block.
        ZylEngine::Tools::RefPointer<SimulationObjectInstance> item(new SimulationObjectInstance(
            ZylEngine::Platform::Guid::generateString(), "rhodochrosite.simulationobject.json", "default"));
        inventory->addInventoryItem(instance, item.get(), callbacks, 9);
    }
    // The remainder is not carried over: with steps of 4 it fires at 12, and the extra 2 are lost
    // to the next period.
    mTickTime = 0.0f;
}

void CreatureAIComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("age", "float", "Age", "Attributes");
    entries.emplace_back("seeded", "bool", "Seeded", "Attributes");
}

void CreatureAIComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "age")
        mAge = value.getAsFloat();
    else if (name == "seeded")
        mSeeded = value.getAsBool();
}

Variant CreatureAIComponent::getValue(const std::string& name) const
{
    if (name == "age")
        return Variant(mAge);
    if (name == "seeded")
        return Variant(mSeeded);
    return Variant();
}

// Sends one MoveTo message without values to the client instances when the age first exceeds 15.
// mSeeded prevents a repeat; it is also a settable attribute, so setting it to true beforehand
// suppresses the message and setting it back to false allows another.
void CreatureAIComponent::onUpdateServer(SimulationObjectInstance& instance, float elapsed,
                                         ServerCallbackFunctions& callbacks)
{
    mAge += elapsed;
    if (mAge > 15.0f && !mSeeded) {
        callbacks.sendMessageToAllClientInstances(instance, "MoveTo", ValueMap());
        mSeeded = true;
    }
}

} // namespace Serkala
