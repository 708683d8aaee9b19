#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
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
    /// What a listener does, taken out of it, for a caller that delivers one message to many
    /// listeners in a row: listeners calling the same function share one `DirectHandler`, and
    /// each leaves a small `DirectTarget` (the object called, held weakly, and the instance), so
    /// a delivery is one call of the function with nothing looked up per listener.
    struct DirectTarget {
        DirectTarget() = default;
        DirectTarget(const DirectTarget& other) : instance(other.instance) { hold(other.object, other.holder); }
        DirectTarget& operator=(const DirectTarget& other)
        {
            hold(other.object, other.holder);
            instance = other.instance;
            return *this;
        }
        ~DirectTarget() { hold(nullptr, nullptr); }

        /// Calls go to `target` (the handler's own type) while `holder`, the same object as
        /// reference counted, lives.
        void hold(void* target, ZylEngine::Base::RefCounted* targetHolder)
        {
            if (target)
                targetHolder->addWeakReference(&object);
            if (object)
                holder->removeWeakReference(&object);
            object = target;
            holder = target ? targetHolder : nullptr;
        }

        /// The object the handler is called on; the holder sets it null when it goes (and the
        /// call is then skipped).
        void* object = nullptr;
        SimulationObjectInstance* instance = nullptr;
        ZylEngine::Base::RefCounted* holder = nullptr;
    };
    struct DirectHandler {
        /// `run(handler, targets, i, end, ...)` calls the handler for targets[i], targets[i + 1],
        /// ... before `end`, stopping before a target once `epoch` differs from `expected`, and
        /// returns where it stopped. A handler that throws leaves its target's index in `reached`.
        using Run = size_t (*)(const DirectHandler& handler, const DirectTarget* targets, size_t i, size_t end,
                               const std::string& type, const ZylEngine::Tools::ValueMap& values,
                               ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch,
                               uint64_t expected, size_t& reached);
        Run run = nullptr;
        /// The function `run` calls, as its bytes.
        unsigned char function[2 * sizeof(void*)] = {};

        bool operator==(const DirectHandler& other) const
        {
            return run == other.run && std::memcmp(function, other.function, sizeof(function)) == 0;
        }

        /// The loop of every `run`: `call(object, instance)` for each target whose object lives.
        template <class Call>
        static size_t runEach(const DirectTarget* targets, size_t i, size_t end, const std::atomic<uint64_t>& epoch,
                              uint64_t expected, size_t& reached, Call&& call)
        {
            const DirectTarget* at = targets + i;
            const DirectTarget* const stop = targets + end;
            try {
                for (; at != stop && epoch.load(std::memory_order_relaxed) == expected; ++at)
                    if (void* object = at->object)
                        call(object, *at->instance);
            } catch (...) {
                reached = static_cast<size_t>(at - targets);
                throw;
            }
            return static_cast<size_t>(at - targets);
        }
    };

    ~ClientComponentMessageListener() override = default;
    virtual void onMessage(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                           SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks) = 0;
    virtual void* getTarget() const { return nullptr; }
    /// Fills `handler` and the object `target` holds and returns true when onMessage does
    /// nothing but call a function on a living object the listener holds weakly (so calling the
    /// handler on the object while it lives is the same as onMessage).
    virtual bool getDirectHandler(DirectHandler&, DirectTarget&) const { return false; }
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

/// A client listener that calls a member function of an object it holds weakly: the function
/// given when it is made, or one fixed as the second template argument
/// (`MemberFunctionClientComponentMessageListener<T, &T::onFrame>(object)`), which a caller
/// delivering to many such listeners then calls by name rather than through a member function
/// pointer (the compiler may inline it there).
template <class T, auto FixedFunction = nullptr>
class MemberFunctionClientComponentMessageListener : public ClientComponentMessageListener {
public:
    using Function = void (T::*)(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                                 ClientCallbackFunctions&);
    static constexpr bool Fixed = !std::is_same_v<decltype(FixedFunction), std::nullptr_t>;

    MemberFunctionClientComponentMessageListener(Function function, T* target)
        requires(!Fixed)
        : mFunction(function), mTarget(target)
    {
    }
    explicit MemberFunctionClientComponentMessageListener(T* target)
        requires Fixed
        : mFunction(FixedFunction), mTarget(target)
    {
    }
    void onMessage(const std::string& messageType, const ZylEngine::Tools::ValueMap& values,
                   SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks) final
    {
        if (T* target = mTarget.get())
            (target->*mFunction)(messageType, values, instance, callbacks);
    }
    void* getTarget() const override { return mTarget.get(); }
    bool getDirectHandler(DirectHandler& handler, DirectTarget& target) const override
    {
        static_assert(sizeof(Function) <= sizeof(handler.function), "a member function pointer does not fit");
        T* object = mTarget.get();
        if (!object)
            return false;
        handler.run = &runDirect;
        // A fixed function is part of `run`: its listeners share one handler.
        if constexpr (!Fixed)
            std::memcpy(handler.function, &mFunction, sizeof(Function));
        target.hold(object, object);
        return true;
    }

private:
    static size_t runDirect(const DirectHandler& handler, const DirectTarget* targets, size_t i, size_t end,
                            const std::string& type, const ZylEngine::Tools::ValueMap& values,
                            ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch, uint64_t expected,
                            size_t& reached)
    {
        Function function = nullptr;
        if constexpr (!Fixed)
            std::memcpy(&function, handler.function, sizeof(Function));
        return DirectHandler::runEach(targets, i, end, epoch, expected, reached,
                                      [&](void* object, SimulationObjectInstance& instance) {
                                          if constexpr (Fixed)
                                              (static_cast<T*>(object)->*FixedFunction)(type, values, instance,
                                                                                        callbacks);
                                          else
                                              (static_cast<T*>(object)->*function)(type, values, instance, callbacks);
                                      });
    }

    Function mFunction;
    ZylEngine::Tools::WeakPointer<T> mTarget;
};

} // namespace Serkala
