#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class SimulationObjectInstance;
class ClientCallbackFunctions;
class ServerCallbackFunctions;

/// A named state of a template: the values it sets through an instance's value paths.
class SimulationObjectState : public ZylEngine::Base::RefCounted {
public:
    SimulationObjectState() = default;
    ~SimulationObjectState() override = default;

    void loadFromValueMap(const ZylEngine::Tools::ValueMap& values);
    void saveToValueMap(ZylEngine::Tools::ValueMap& values) const;

    void apply(SimulationObjectInstance& instance) const;
    void applyClient(SimulationObjectInstance& instance, ClientCallbackFunctions* callbacks) const;
    void applyServer(SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks) const;

    bool mAnimated = false;
    ZylEngine::Tools::ValueMap mValues;
    ZylEngine::Tools::Animation mAnimation;
};

/// What an object is made of: component ids to class names, named states and tags.
class SimulationObjectTemplate : public ZylEngine::Base::RefCounted {
public:
    using ComponentMap = std::map<std::string, std::string>;
    using StateMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectState>>;

    SimulationObjectTemplate() = default;
    explicit SimulationObjectTemplate(const ZylEngine::Tools::ValueMap& values);
    SimulationObjectTemplate(const SimulationObjectTemplate& other) = default;
    SimulationObjectTemplate& operator=(const SimulationObjectTemplate& other) = default;
    ~SimulationObjectTemplate() override = default;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "SimulationObjectTemplate"; }
    virtual std::string getClassName() const { return getClassNameStatic(); }

    /// Merges the map into the template (nothing is cleared first).
    void loadFromValueMap(const ZylEngine::Tools::ValueMap& values);
    void saveToValueMap(ZylEngine::Tools::ValueMap& values) const;

    void addState(const std::string& id, bool animated);
    void removeState(const std::string& id);
    void getStateIDs(std::vector<std::string>& out) const;
    /// Throws a ZylEngine::Exception naming the id when the template has no such state.
    void setStateAnimated(const std::string& id, bool animated);
    SimulationObjectState* getState(const std::string& id) const;

    const ComponentMap& getComponents() const { return mComponents; }
    const StateMap& getStates() const { return mStates; }
    const std::vector<std::string>& getTags() const { return mTags; }

private:
    ComponentMap mComponents;
    StateMap mStates;
    std::vector<std::string> mTags;
};

} // namespace Serkala
