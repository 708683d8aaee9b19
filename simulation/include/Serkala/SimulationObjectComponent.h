#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylGraphics {
class SceneNode;
}

namespace Serkala {

class SimulationObjectInstance;
class SimulationPosition;
class ServerCallbackFunctions;
class ClientCallbackFunctions;

/// Update class of an object on the server; lower is more urgent.
enum SimulationPriority : int32_t {
    Critical = 0,
    High = 1,
    Average = 2,
    Low = 3,
    Trivial = 4,
    NoUpdate = 5,
    Unset = 6,
};

/// One statistic a component may report: its name, a display label and whether it is shown.
struct StatisticInformation {
    std::string name;
    std::string label;
    bool visible = false;
};

/// Base of every component of a simulation object: an id, a friendly name, reflected values
/// and the hooks through which the owning instance drives it. Every hook does nothing here.
class SimulationObjectComponent : public ZylEngine::Base::Object {
public:
    explicit SimulationObjectComponent(const std::string& componentID = "");
    SimulationObjectComponent(const SimulationObjectComponent& other);
    SimulationObjectComponent& operator=(const SimulationObjectComponent& other);
    ~SimulationObjectComponent() override;

    /// Visibility lists a value carries in its entry's tags.
    static std::vector<std::string> Everyone;
    static std::vector<std::string> Owner;
    static std::vector<std::string> Server;
    /// Appends the visibility strings; called once per process by the library's initialise.
    static void prepareStaticValues();

    void setCompoenntID(const std::string& id) { mComponentID = id; }
    /// A component made without an id gets a fresh unique one when first asked: most are named
    /// by their template right after they are made, and need none.
    const std::string& getComponentID() const;
    void setFriendlyName(const std::string& name) { mFriendlyName = name; }
    const std::string& getFriendlyName() const { return mFriendlyName; }

    std::string getClassName() const override = 0;
    void writeStream(ZylEngine::Base::Stream& stream) const override { Object::writeStream(stream); }
    void readStream(const ZylEngine::Base::Stream& stream) override { Object::readStream(stream); }
    void getValueList(std::vector<ObjectValueEntry>&) const override {}
    void setValue(const std::string&, const ZylEngine::Tools::Variant&) override {}
    ZylEngine::Tools::Variant getValue(const std::string&) const override { return {}; }
    using Object::writeStream;
    using Object::writeToValueMap;

    virtual SimulationPriority getUpdatePriority() { return NoUpdate; }
    virtual void getTags(std::vector<std::string>&) const {}
    virtual void onActivateServer(SimulationObjectInstance&, ServerCallbackFunctions&) {}
    virtual void onActivateClient(SimulationObjectInstance&, ZylGraphics::SceneNode&, ClientCallbackFunctions*) {}
    virtual void onDeactivateServer(SimulationObjectInstance&, ServerCallbackFunctions&) {}
    virtual void onDeactivateClient(SimulationObjectInstance&, ZylGraphics::SceneNode&, ClientCallbackFunctions*) {}
    virtual void onUpdateServer(SimulationObjectInstance&, float, ServerCallbackFunctions&) {}
    virtual void onTransformChangedServer(SimulationObjectInstance&, const SimulationPosition&,
                                          ServerCallbackFunctions&)
    {
    }
    virtual void onTransformChangedClient(SimulationObjectInstance&, const SimulationPosition&, ZylGraphics::SceneNode*,
                                          ClientCallbackFunctions*)
    {
    }
    virtual void onStateChangedServer(SimulationObjectInstance&, const std::string&, ServerCallbackFunctions&) {}
    virtual void onStateChangedClient(SimulationObjectInstance&, const std::string&, ClientCallbackFunctions*) {}
    virtual void getStatisticMap(std::map<std::string, StatisticInformation>&) {}
    virtual bool getStatisticAffectors(const std::string&, float&, float&, float&, float&) { return false; }
    virtual bool onNotifyInteractClient(SimulationObjectInstance&, const std::string&, ClientCallbackFunctions&)
    {
        return false;
    }
    virtual void onNotifyInteractServer(SimulationObjectInstance&, const std::string&, const std::string&,
                                        ServerCallbackFunctions&)
    {
    }
    virtual void onNotifyValueChanged(SimulationObjectInstance&, const std::string&, const ZylEngine::Tools::Variant&,
                                      ClientCallbackFunctions*)
    {
    }
    virtual void onPrepareForRenderingClient(SimulationObjectInstance&) {}
    virtual void onRegisterMessageListeners(SimulationObjectInstance&) {}
    virtual void onUnregisterMessageListeners(SimulationObjectInstance&) {}

private:
    mutable std::string mComponentID;
    std::string mFriendlyName;
};

/// Receives ServerToServer and ClientToServer messages of an instance.
class ServerComponentMessageListener : public ZylEngine::Base::RefCounted {
public:
    ~ServerComponentMessageListener() override = default;
    virtual void onMessage(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                           SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks) = 0;
    /// The object the listener calls, or null once it is gone.
    virtual void* getTarget() const { return nullptr; }
};

/// Receives ServerToClient and ClientToClient messages of an instance.
class ClientComponentMessageListener : public ZylEngine::Base::RefCounted {
public:
    /// What a listener does, taken out of it, so a caller delivering the same message over and
    /// over can call the handler without going through the listener. The listener fills `run`,
    /// `object`, `alive` and `function`; the caller the rest. `run(calls, i, end, ...)` calls
    /// the handlers of calls[i], calls[i + 1], ... for as long as they have the same `run`,
    /// stopping before `end` and before a `first` call once `epoch` differs from `expected`;
    /// `reached` is the call under way. It returns where it stopped.
    struct DirectCall {
        using Run = size_t (*)(const DirectCall* calls, size_t i, size_t end, const ZylEngine::Tools::ValueMap& values,
                               ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch,
                               uint64_t expected, size_t& reached);
        /// Null: `object` is the listener, called through onMessage.
        Run run = nullptr;
        void* object = nullptr;
        /// The object while it lives.
        ZylEngine::Tools::WeakPointer<ZylEngine::Base::RefCounted> alive;
        unsigned char function[2 * sizeof(void*)] = {};
        // Filled by the caller (kept within one cache line).
        SimulationObjectInstance* instance = nullptr;
        const std::string* type = nullptr;
        uint32_t group = 0;
        bool first = false;
    };

    ~ClientComponentMessageListener() override = default;
    virtual void onMessage(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                           SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks) = 0;
    virtual void* getTarget() const { return nullptr; }
    /// Fills `call` and returns true when onMessage does nothing but call a handler on a living
    /// object it holds weakly, so a run of `call` is the same as onMessage.
    virtual bool getDirectCall(DirectCall&) const { return false; }
};

/// A server listener that calls a member function of an object it holds weakly.
template <class T>
class MemberFunctionServerComponentMessageListener : public ServerComponentMessageListener {
public:
    using Function = void (T::*)(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                                 ServerCallbackFunctions&);
    MemberFunctionServerComponentMessageListener(Function function, T* target) : mFunction(function), mTarget(target)
    {
    }
    void onMessage(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                   SimulationObjectInstance& instance, ServerCallbackFunctions& callbacks) override
    {
        if (T* target = mTarget.get())
            (target->*mFunction)(messageType, values, instance, callbacks);
    }
    void* getTarget() const override { return mTarget.get(); }

private:
    Function mFunction;
    ZylEngine::Tools::WeakPointer<T> mTarget;
};

/// A client listener that calls a member function of an object it holds weakly.
template <class T>
class MemberFunctionClientComponentMessageListener : public ClientComponentMessageListener {
public:
    using Function = void (T::*)(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                                 ClientCallbackFunctions&);
    MemberFunctionClientComponentMessageListener(Function function, T* target) : mFunction(function), mTarget(target)
    {
    }
    void onMessage(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                   SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks) final
    {
        if (T* target = mTarget.get())
            (target->*mFunction)(messageType, values, instance, callbacks);
    }
    void* getTarget() const override { return mTarget.get(); }
    bool getDirectCall(DirectCall& call) const override
    {
        static_assert(sizeof(Function) <= sizeof(call.function), "a member function pointer does not fit");
        T* target = mTarget.get();
        if (!target)
            return false;
        call.run = &runDirect;
        call.object = target;
        call.alive = static_cast<ZylEngine::Base::RefCounted*>(target);
        std::memcpy(call.function, &mFunction, sizeof(Function));
        return true;
    }

private:
    static size_t runDirect(const DirectCall* calls, size_t i, size_t end, const ZylEngine::Tools::ValueMap& values,
                            ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch, uint64_t expected,
                            size_t& reached)
    {
        for (; i < end; ++i) {
            const DirectCall& call = calls[i];
            if (call.run != &runDirect || (call.first && epoch.load(std::memory_order_relaxed) != expected))
                break;
            reached = i;
            if (call.alive.get()) {
                Function function;
                std::memcpy(&function, call.function, sizeof(Function));
                (static_cast<T*>(call.object)->*function)(*call.type, values, *call.instance, callbacks);
            }
        }
        return i;
    }

    Function mFunction;
    ZylEngine::Tools::WeakPointer<T> mTarget;
};

} // namespace Serkala
