/*
 * Holds the template of a simulation object: component class names, named states and tags, read
 * from and written to value maps under the same keys. A state is either animated or carries
 * path-to-value pairs, and three apply calls push those pairs into an instance through different
 * setters. Changing a state's animated flag goes through getState, so an unknown id ends there in
 * an engine exception.
 */
#include "Serkala/SimulationObjectTemplate.h"

#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Exception.h"

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace Serkala {

void SimulationObjectState::loadFromValueMap(const ValueMap& values)
{
    // A missing flag reads as false. An animated state stops after this and leaves mValues as it
    // was; saveToValueMap likewise writes no "values" entry for it.
    mAnimated = ZylEngine::Tools::getValueFromMap(values, "animated", Variant(false)).getAsBool();
    if (mAnimated)
        return;
    static const Variant empty{ValueMap()};
    mValues = ZylEngine::Tools::getValueFromMap(values, "values", empty).getMap();
}

void SimulationObjectState::saveToValueMap(ValueMap& values) const
{
    values["animated"] = Variant(mAnimated);
    if (!mAnimated)
        values["values"] = Variant(mValues);
}

void SimulationObjectState::apply(SimulationObjectInstance& instance) const
{
    // The animated flag is not consulted, so pairs that an animated state still holds are applied
    // too.
    for (const auto& [path, value] : mValues)
        instance.setValue(path, value);
}

void SimulationObjectState::applyClient(SimulationObjectInstance& instance, ClientCallbackFunctions* callbacks) const
{
    for (const auto& [path, value] : mValues)
        instance.setValueClient(path, value, callbacks);
}

void SimulationObjectState::applyServer(SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks) const
{
    for (const auto& [path, value] : mValues)
        instance.setValueServer(path, value, callbacks, false, true);
}

SimulationObjectTemplate::SimulationObjectTemplate(const ValueMap& values)
{
    // An empty map skips the load, which leaves a template to be filled through calls such as
    // addState.
    if (!values.empty())
        loadFromValueMap(values);
}

void* SimulationObjectTemplate::factory(const ValueMap& values) { return new SimulationObjectTemplate(values); }

void SimulationObjectTemplate::loadFromValueMap(const ValueMap& values)
{
    static const Variant emptyMap{ValueMap()};
    static const Variant emptyList{ValueList()};
    const ValueMap components = ZylEngine::Tools::getValueFromMap(values, "components", emptyMap).getMap();
    const ValueMap states = ZylEngine::Tools::getValueFromMap(values, "states", emptyMap).getMap();
    for (const auto& [id, value] : components)
        mComponents[id] = value.getAsString();
    for (const auto& [id, value] : states) {
        ZylEngine::Tools::RefPointer<SimulationObjectState> state(new SimulationObjectState());
        state->loadFromValueMap(value.getMap());
        mStates[id] = state;
    }
    // Tags are appended, while components and states are replaced by id, so a second load into the
    // same template repeats its tags.
    for (const Variant& tag : ZylEngine::Tools::getValueFromMap(values, "tags", emptyList).getList())
        mTags.push_back(tag.getAsString());
}

void SimulationObjectTemplate::saveToValueMap(ValueMap& values) const
{
    ValueMap components;
    for (const auto& [id, className] : mComponents)
        components[id] = Variant(className);
    ValueMap states;
    for (const auto& [id, state] : mStates) {
        ValueMap stateMap;
        state->saveToValueMap(stateMap);
        states[id] = Variant(stateMap);
    }
    values["components"] = Variant(components);
    values["states"] = Variant(states);
    values["tags"] = Variant(ZylEngine::Tools::convertStringListToValueList(mTags));
}

void SimulationObjectTemplate::addState(const std::string& id, bool animated)
{
    ZylEngine::Tools::RefPointer<SimulationObjectState> state(new SimulationObjectState());
    state->mAnimated = animated;
    // Storing under an id already in use replaces the earlier state together with its values.
    mStates[id] = state;
}

void SimulationObjectTemplate::removeState(const std::string& id) { mStates.erase(id); }

void SimulationObjectTemplate::getStateIDs(std::vector<std::string>& out) const
{
    // Ids are added behind whatever the caller's vector already holds; it is not cleared.
    for (const auto& entry : mStates)
        out.push_back(entry.first);
}

void SimulationObjectTemplate::setStateAnimated(const std::string& id, bool animated)
{
    // Only the flag changes. Pairs in mValues stay in memory, but a save made while the flag is
    // true leaves them out.
    getState(id)->mAnimated = animated;
}

SimulationObjectState* SimulationObjectTemplate::getState(const std::string& id) const
{
    // Mended: an unknown state id used to escape as a standard-library range error, which the
    // engine's catchers (cache loading, packet handlers, the frame loop) do not expect.
    auto it = mStates.find(id);
    if (it == mStates.end())
        throw ZylEngine::Exception("The simulation object template has no state named " + id + ".");
    // The map keeps its reference and the caller gets a plain pointer, which must not be relied on
    // once removeState or addState has dropped that entry.
    return it->second;
}

} // namespace Serkala
