/*
 * Represents one simulated object as a set of components built from a template, and gives them one
 * front for values, states, activation, position and messages. A path such as "component.value"
 * leads to one component, and server-side changes can be broadcast to the client instances as
 * messages. Listeners sit in one table per direction; a list is replaced rather than edited while
 * a delivery runs or while something else shares it. Templates must be loaded before an instance
 * names one. Value maps carry an instance to clients, into streams and back.
 */
#include "Serkala/SimulationObjectInstance.h"

#include <algorithm>
#include <iterator>

#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "SimulationLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Scene/Scene.h"

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace Serkala {

SimulationObjectInstance::TemplateMap SimulationObjectInstance::mStaticTemplates;
// Counts changes to the client-to-client listener tables over all instances. It rises when a
// listener is added, a removal is requested or an instance is assigned, so an unchanged number
// means that a list taken from shareClientToClientListeners is still current.
std::atomic<uint64_t> SimulationObjectInstance::mClientToClientListenerEpoch{0};

namespace {
// The returned reference may be to the fallback itself, so the fallback must outlive the use of
// the result. Callers pass function-local statics, which also saves building a Variant for each
// message.
const Variant& lookup(const ValueMap& values, const char* key, const Variant& fallback)
{
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

// Counterpart of lookup for values a handler cannot do without. In a dispatched message the throw
// ends the handler and is logged with the message type and instance ID.
const Variant& required(const ValueMap& values, const char* key)
{
    auto it = values.find(key);
    if (it == values.end())
        throw ZylEngine::Exception(std::string("The message has no value named ") + key + ".");
    return it->second;
}
} // namespace

SimulationObjectInstance::SimulationObjectInstance()
    : mPosition(new SimulationPosition()), mLastUpdateTime(ZylEngine::Platform::Timer::getTime())
{
    registerBuiltInListeners(true);
}

// The order matters: the template creates the components, and only then can the state set values
// on them. An unknown template ID makes the constructor throw.
SimulationObjectInstance::SimulationObjectInstance(const std::string& instanceID, const std::string& templateID,
                                                   const std::string& stateID)
    : mInstanceID(instanceID), mPosition(new SimulationPosition()),
      mLastUpdateTime(ZylEngine::Platform::Timer::getTime())
{
    setSimulationObjectTemplateID(templateID);
    mStateID = stateID;
    if (!stateID.empty())
        applyStateValues(stateID);
    registerBuiltInListeners(false);
}

SimulationObjectInstance::SimulationObjectInstance(const ValueMap& values)
    : mPosition(new SimulationPosition()), mLastUpdateTime(ZylEngine::Platform::Timer::getTime())
{
    registerBuiltInListeners(false);
    readFromValueMap(values);
}

SimulationObjectInstance::SimulationObjectInstance(const SimulationObjectInstance& other)
    : ZylEngine::Base::RefCounted(), Object(other)
{
    *this = other;
}

// Shares rather than duplicates: components, position and listener lists are copied as pointers,
// so both instances then refer to the same objects. A shared listener list is separated later,
// when either side changes it through mustReplace. mDeliveryDepth and mRetiredListenerLists are
// not copied, since they describe deliveries running on this instance alone.
SimulationObjectInstance& SimulationObjectInstance::operator=(const SimulationObjectInstance& other)
{
    if (this == &other)
        return *this;
    mTemplateID = other.mTemplateID;
    mTemplate = other.mTemplate;
    mComponents = other.mComponents;
    mSimulationObjectTags = other.mSimulationObjectTags;
    mInstanceID = other.mInstanceID;
    if (mDeliveryDepth > 0) {
        // Lists a delivery under way may be walking stay alive until it ends.
        for (auto* table : {&mClientToServerListeners, &mServerToServerListeners})
            for (const auto& entry : *table)
                mRetiredListenerLists.push_back(entry.second);
        for (auto* table : {&mServerToClientListeners, &mClientToClientListeners})
            for (const auto& entry : *table)
                mRetiredListenerLists.push_back(entry.second);
    }
    mClientToServerListeners = other.mClientToServerListeners;
    mServerToServerListeners = other.mServerToServerListeners;
    mServerToClientListeners = other.mServerToClientListeners;
    mClientToClientListeners = other.mClientToClientListeners;
    // The relaxed order makes the count atomic but does not publish the table changes to other
    // threads.
    mClientToClientListenerEpoch.fetch_add(1, std::memory_order_relaxed);
    mInstanceUpdatePriority = other.mInstanceUpdatePriority;
    mStateID = other.mStateID;
    mStateTime = other.mStateTime;
    mInstanceTags = other.mInstanceTags;
    mPosition = other.mPosition;
    mLastUpdateTime = other.mLastUpdateTime;
    mSceneNode = other.mSceneNode;
    mSaveDirty = other.mSaveDirty;
    mSaveCountdown = other.mSaveCountdown;
    mActiveClient = other.mActiveClient;
    mActiveServer = other.mActiveServer;
    return *this;
}

SimulationObjectInstance::~SimulationObjectInstance() = default;

void* SimulationObjectInstance::factory(const ValueMap& values) { return new SimulationObjectInstance(values); }

// Goes through the value-map form instead of the copy constructor, so the copy gets new components
// from its template, its own position object and its own built-in listeners. It bears the same
// instance ID as the original.
SimulationObjectInstance* SimulationObjectInstance::clone() const
{
    ValueMap values;
    writeToValueMap(values);
    auto* copy = new SimulationObjectInstance();
    try {
        copy->readFromValueMap(values);
    } catch (...) {
        // Nobody else knows the copy yet, so a failed read, for example of a template that is no
        // longer loaded, must free it here.
        delete copy;
        throw;
    }
    return copy;
}

void SimulationObjectInstance::setSimulationObjectTemplates(const TemplateMap& templates)
{
    if (&templates != &mStaticTemplates)
        mStaticTemplates = templates;
}

// Accepts non-empty IDs of ASCII letters, digits, hyphens and underscores. The ranges are written
// out so that the answer does not depend on the locale. "crate-01_a" passes, "crate.1" fails on
// the dot.
bool SimulationObjectInstance::isValidInstanceID(const std::string& id)
{
    if (id.empty())
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// ---- Template and components ------------------------------------------------------------

void SimulationObjectInstance::setSimulationObjectTemplateID(const std::string& templateID)
{
    mTemplateID = templateID;
    // Mended: an unknown template id used to escape as a standard-library range error, which
    // the engine's catchers do not expect; it is now the engine's exception naming the id.
    auto it = mStaticTemplates.find(templateID);
    if (it == mStaticTemplates.end())
        throw ZylEngine::Exception("No simulation object template named " + templateID + " is loaded.");
    mTemplate = it->second;
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    // Each entry pairs a component ID with a class name. The factory is asked anew for every
    // instance, and a component already stored under the same ID is replaced.
    for (const auto& [id, className] : mTemplate->getComponents()) {
        SimulationObjectComponent* typed = factory.createAs<SimulationObjectComponent>(className, ValueMap());
        addComponent(id, typed);
    }
    // Overwrites tags added earlier, so instance tags must be added after the template is set;
    // readFromValueMap keeps to that order.
    mInstanceTags = mTemplate->getTags();
}

void SimulationObjectInstance::addComponent(const std::string& id, SimulationObjectComponent* component)
{
    mComponents[id] = component;
    if (component)
        component->setCompoenntID(id);
}

SimulationObjectComponent* SimulationObjectInstance::getComponent(const std::string& id) const
{
    auto it = mComponents.find(id);
    return it == mComponents.end() ? nullptr : it->second.get();
}

SimulationObjectComponent* SimulationObjectInstance::findComponent(const std::string& className) const
{
    for (const auto& entry : mComponents)
        if (entry.second && entry.second->getClassName() == className)
            return entry.second;
    return nullptr;
}

void SimulationObjectInstance::removeComponent(const std::string& id) { mComponents.erase(id); }

void SimulationObjectInstance::clearComponents() { mComponents.clear(); }

// ---- Values -------------------------------------------------------------------------------

SimulationObjectComponent* SimulationObjectInstance::resolvePath(const std::string& path, std::string& name) const
{
    // "component.value": the first dot-separated part names the component, the others joined
    // by single dots the value; empty parts (doubled, leading or trailing dots) are skipped.
    // Read in place: every value of every packet passes here.
    const size_t n = path.size();
    // Traced for ".a..b.c": begin stops at 1 and end at 2, so the ID is "a". The loop then finds
    // "b" at 4 and "c" at 6 and joins them to "b.c", the value name within component "a". A path
    // of dots alone has no first part and gives nullptr.
    size_t begin = path.find_first_not_of('.');
    if (begin == std::string::npos)
        return nullptr;
    // find returns npos when no dot follows; min turns that into the path's length, so the
    // subtraction gives the true size of the last part.
    size_t end = std::min(path.find('.', begin), n);
    const std::string id = path.substr(begin, end - begin);
    std::string rest;
    while ((begin = path.find_first_not_of('.', end)) != std::string::npos) {
        end = std::min(path.find('.', begin), n);
        if (!rest.empty())
            rest += '.';
        rest.append(path, begin, end - begin);
    }
    if (rest.empty())
        return nullptr;
    SimulationObjectComponent* component = getComponent(id);
    if (!component)
        return nullptr;
    // Assigned only on success, so the caller's name stays as it was when nullptr is returned.
    name = std::move(rest);
    return component;
}

// Components report values under their own names. The ID is put in front, so "color" of component
// "body" becomes "body.color", the path form that getValue and setValue take. Entries already in
// the caller's list are kept.
void SimulationObjectInstance::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    for (const auto& [id, component] : mComponents) {
        std::vector<ObjectValueEntry> own;
        component->getValueList(own);
        for (ObjectValueEntry& entry : own) {
            entry.name = id + "." + entry.name;
            entries.push_back(std::move(entry));
        }
    }
}

// A path that leads to no component, or names no value within one, is passed over without an
// error.
void SimulationObjectInstance::setValue(const std::string& path, const Variant& value)
{
    std::string name;
    if (SimulationObjectComponent* component = resolvePath(path, name))
        component->setValue(name, value);
}

Variant SimulationObjectInstance::getValue(const std::string& path) const
{
    std::string name;
    if (SimulationObjectComponent* component = resolvePath(path, name))
        return component->getValue(name);
    return Variant();
}

// Changes the value here first, then tells the client instances. The message carries the full
// path, because the client's handler passes it to setValueClient, which resolves it again.
void SimulationObjectInstance::setValueServer(const std::string& path, const Variant& value,
                                              ServerCallbackFunctions& callbacks, bool, bool notifyClients)
{
    setValue(path, value);
    if (notifyClients) {
        ValueMap message;
        message["name"] = Variant(path);
        message["value"] = value;
        callbacks.sendMessageToAllClientInstances(*this, "NotifyValueChanged", message);
    }
}

// Every component hears of the change, not only the one that holds the value, and gets the full
// path so that it can tell whose value it was.
void SimulationObjectInstance::setValueClient(const std::string& path, const Variant& value,
                                              ClientCallbackFunctions* callbacks)
{
    setValue(path, value);
    // Hold the components: a handler may rebuild the component map.
    ComponentMap components = mComponents;
    for (const auto& entry : components)
        entry.second->onNotifyValueChanged(*this, path, value, callbacks);
}

// ---- Tags and priority --------------------------------------------------------------------

void SimulationObjectInstance::addInstanceTag(const std::string& tag)
{
    if (std::find(mInstanceTags.begin(), mInstanceTags.end(), tag) == mInstanceTags.end())
        mInstanceTags.push_back(tag);
}

void SimulationObjectInstance::removeInstanceTag(const std::string& tag)
{
    mInstanceTags.erase(std::remove(mInstanceTags.begin(), mInstanceTags.end(), tag), mInstanceTags.end());
}

void SimulationObjectInstance::getTags(std::vector<std::string>& out) const
{
    for (const auto& entry : mComponents)
        entry.second->getTags(out);
    ZylEngine::Tools::MergeStringLists(out, mSimulationObjectTags);
    ZylEngine::Tools::MergeStringLists(out, mInstanceTags);
}

// A priority set on the instance wins over its components. Otherwise the smallest enum value among
// them is taken, starting from NoUpdate, which is therefore the result when there are no
// components.
SimulationPriority SimulationObjectInstance::getUpdatePriority() const
{
    if (mInstanceUpdatePriority != Unset)
        return mInstanceUpdatePriority;
    SimulationPriority result = NoUpdate;
    for (const auto& entry : mComponents)
        result = std::min(result, entry.second->getUpdatePriority());
    return result;
}

// ---- States -------------------------------------------------------------------------------

void SimulationObjectInstance::applyStateValues(const std::string& stateID)
{
    // Unlike applyStateServer and applyStateClient, this takes no callbacks and leaves mStateID
    // and mStateTime alone, so it can run while an instance is being built or loaded.
    if (!mTemplate)
        return;
    if (SimulationObjectState* state = mTemplate->getState(stateID))
        state->apply(*this);
}

// Records the state, and broadcasts it if asked, even when the template has none of that name.
// Clients receive only the ID and apply the state from their own template; the time is not sent,
// and onServerToClientApplyState starts it at 0.
void SimulationObjectInstance::applyStateServer(const std::string& stateID, ServerCallbackFunctions& callbacks,
                                                bool broadcast, bool setTime, float time)
{
    mStateID = stateID;
    if (setTime)
        mStateTime = time;
    if (mTemplate)
        if (SimulationObjectState* state = mTemplate->getState(stateID))
            state->applyServer(*this, callbacks);
    if (broadcast) {
        ValueMap message;
        message["state-id"] = Variant(stateID);
        callbacks.sendMessageToAllClientInstances(*this, "ApplyState", message);
    }
}

void SimulationObjectInstance::applyStateClient(const std::string& stateID, ClientCallbackFunctions* callbacks,
                                                bool setTime, float time)
{
    mStateID = stateID;
    if (setTime)
        mStateTime = time;
    if (mTemplate)
        if (SimulationObjectState* state = mTemplate->getState(stateID))
            state->applyClient(*this, callbacks);
}

// ---- Activation ---------------------------------------------------------------------------

void SimulationObjectInstance::activateServer(ServerCallbackFunctions& callbacks)
{
    // Restarts the clock, so that the first onUpdateServer measures from activation and not from
    // construction, which may lie far back.
    mLastUpdateTime = ZylEngine::Platform::Timer::getTime();
    // The loop walks a copy that holds the components, so a handler may add or remove some. Each
    // component registers its listeners before it is activated, so messages sent during its own
    // activation can already reach it.
    ComponentMap components = mComponents;
    for (const auto& entry : components) {
        entry.second->onRegisterMessageListeners(*this);
        entry.second->onActivateServer(*this, callbacks);
    }
    mActiveServer = true;
}

void SimulationObjectInstance::deactivetServer(ServerCallbackFunctions& callbacks)
{
    // Listeners are unregistered before the component is deactivated, so that messages sent while
    // it shuts down no longer reach them.
    ComponentMap components = mComponents;
    for (const auto& entry : components) {
        entry.second->onUnregisterMessageListeners(*this);
        entry.second->onDeactivateServer(*this, callbacks);
    }
    mActiveServer = false;
}

void SimulationObjectInstance::activateClient(ZylGraphics::SceneNode* node, ClientCallbackFunctions* callbacks)
{
    if (!node)
        throw ZylEngine::Exception("A simulation object is activated on the client without a scene node.");
    mSceneNode = node;
    mPosition->applyToSceneNode(node);
    ComponentMap components = mComponents;
    // Mended: a component whose look could not be built (a missing mesh, a broken material)
    // threw out of here with the components before it listening and attached to the node. What
    // was done is undone, so the instance stays inactive and holds no node.
    std::vector<SimulationObjectComponent*> registered, activated;
    try {
        for (const auto& entry : components) {
            // Noted before the call, because a component that throws while registering may already
            // have added some listeners; activated is filled after the call, because only a
            // finished activation is undone. If the second of three components throws in
            // onActivateClient, the first is unregistered and deactivated, the second only
            // unregistered and the third left untouched. The plain pointers stay valid because the
            // components copy outlives the try block.
            registered.push_back(entry.second.get());
            entry.second->onRegisterMessageListeners(*this);
            entry.second->onActivateClient(*this, *node, callbacks);
            activated.push_back(entry.second.get());
        }
    } catch (...) {
        for (SimulationObjectComponent* component : registered) {
            try {
                component->onUnregisterMessageListeners(*this);
                if (std::find(activated.begin(), activated.end(), component) != activated.end())
                    component->onDeactivateClient(*this, *node, callbacks);
            } catch (...) {
                // The first failure is the one reported.
            }
        }
        // mSceneNode holds the node through the cleanup, which still passes it to the components;
        // only then is it let go.
        mSceneNode.release();
        throw;
    }
    mActiveClient = true;
}

void SimulationObjectInstance::deactivteClient(ZylGraphics::Scene& scene, ClientCallbackFunctions* callbacks)
{
    // A second reference keeps the node alive until it is out of the scene, even if a handler
    // makes the instance drop its own. Without a node the components are only unregistered, since
    // onDeactivateClient needs one.
    RefPointer<ZylGraphics::SceneNode> node = mSceneNode;
    ComponentMap components = mComponents;
    for (const auto& entry : components) {
        entry.second->onUnregisterMessageListeners(*this);
        if (node)
            entry.second->onDeactivateClient(*this, *node, callbacks);
    }
    if (node)
        scene.removeSceneNode(node);
    mSceneNode.release();
    mActiveClient = false;
}

void SimulationObjectInstance::onUpdateServer(ServerCallbackFunctions& callbacks)
{
    // One clock reading serves the whole update. The difference is taken in double and narrowed
    // afterwards, since a large clock value would lose its fraction as a float. With the last
    // update at 10.0 and now at 10.5, each component gets 0.5.
    const double now = ZylEngine::Platform::Timer::getTime();
    const float elapsed = static_cast<float>(now - mLastUpdateTime);
    ComponentMap components = mComponents;
    for (const auto& entry : components)
        entry.second->onUpdateServer(*this, elapsed, callbacks);
    // Uses the reading from the start and not a new one, so time spent in the handlers counts
    // toward the next update. If a handler throws, the old time stands and the next update covers
    // the whole span.
    mLastUpdateTime = now;
}

void SimulationObjectInstance::prepareforRenderingClient()
{
    ComponentMap components = mComponents;
    for (const auto& entry : components)
        entry.second->onPrepareForRenderingClient(*this);
}

// ---- Position -----------------------------------------------------------------------------

void SimulationObjectInstance::setInitialPosition(const SimulationPosition& position) { *mPosition = position; }

void SimulationObjectInstance::setPositionServer(const SimulationPosition& position,
                                                 ServerCallbackFunctions& callbacks, bool broadcast)
{
    *mPosition = position;
    for (const auto& entry : mComponents)
        entry.second->onTransformChangedServer(*this, *mPosition, callbacks);
    if (broadcast) {
        ValueMap message;
        message["instanceid"] = Variant(mInstanceID);
        // The message gets its own copy, so moving the instance later does not alter what was
        // sent. The cast picks the Variant constructor for engine objects.
        message["position"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(*mPosition)));
        callbacks.sendMessageToAllClientInstances(*this, "ClientSimulation.NotifyPositionChanged", message);
    }
}

void SimulationObjectInstance::setOrientationServer(const ZylEngine::Math::Quaternion& orientation,
                                                    ServerCallbackFunctions& callbacks, bool, bool broadcast)
{
    mPosition->setOrientation(orientation);
    for (const auto& entry : mComponents)
        entry.second->onTransformChangedServer(*this, *mPosition, callbacks);
    if (broadcast) {
        ValueMap message;
        message["instanceid"] = Variant(mInstanceID);
        message["orientation"] = Variant(orientation);
        callbacks.sendMessageToAllClientInstances(*this, "ClientSimulation.NotifyOrientationChanged", message);
    }
}

void SimulationObjectInstance::setPositionClient(const SimulationPosition& position,
                                                 ClientCallbackFunctions* callbacks)
{
    *mPosition = position;
    if (mSceneNode) {
        // Looked up by the scene ID of the position just stored, so after a change of scene the
        // new scene places the node. Without callbacks or without that scene, the position is
        // applied to the node directly.
        ClientSimulationScene* scene =
            callbacks ? callbacks->getClientSimulationService().getSimulationScene(mPosition->getSceneID()) : nullptr;
        if (scene)
            scene->setSceneNodePosition(mInstanceID, mSceneNode, *mPosition);
        else
            mPosition->applyToSceneNode(mSceneNode);
    }
    for (const auto& entry : mComponents)
        entry.second->onTransformChangedClient(*this, *mPosition, mSceneNode, callbacks);
}

void SimulationObjectInstance::setOrientationClient(const ZylEngine::Math::Quaternion& orientation,
                                                    ClientCallbackFunctions* callbacks)
{
    mPosition->setOrientation(orientation);
    if (mSceneNode)
        mSceneNode->setOrientation(orientation);
    for (const auto& entry : mComponents)
        entry.second->onTransformChangedClient(*this, *mPosition, mSceneNode, callbacks);
}

void SimulationObjectInstance::translateClient(const ZylEngine::Math::Vector3& offset,
                                               ClientCallbackFunctions& callbacks)
{
    // Unlike setPositionClient there is no fallback, because the scene itself works out the move
    // from the offset. The throw comes before anything has changed.
    ClientSimulationScene* scene = callbacks.getClientSimulationService().getSimulationScene(mPosition->getSceneID());
    if (!scene)
        throw ZylEngine::Exception("The client holds no simulation scene named " + mPosition->getSceneID() + ".");
    scene->translateSimulationPosition(mInstanceID, *mPosition, offset);
    if (mSceneNode)
        scene->setSceneNodePosition(mInstanceID, mSceneNode, *mPosition);
    for (const auto& entry : mComponents)
        entry.second->onTransformChangedClient(*this, *mPosition, mSceneNode, &callbacks);
}

// ---- Interaction, statistics, saving -----------------------------------------------------

void SimulationObjectInstance::notifyInteractClient(const std::string& sourceObjectID,
                                                    ClientCallbackFunctions& callbacks)
{
    // The call stands to the left of ||, so it runs for each component; the other way round, the
    // first true would keep the remaining ones from being told. However many answer true, one
    // Interact message is sent.
    bool any = false;
    for (const auto& entry : mComponents)
        any = entry.second->onNotifyInteractClient(*this, sourceObjectID, callbacks) || any;
    if (any) {
        ValueMap message;
        message["sourceobjectid"] = Variant(sourceObjectID);
        ClientCallbackFunctions::sendMessageToServer(*this, "Interact", message);
    }
}

void SimulationObjectInstance::notifyInteractServer(const std::string& sourceObjectID,
                                                    const std::string& connectionID,
                                                    ServerCallbackFunctions& callbacks)
{
    for (const auto& entry : mComponents)
        entry.second->onNotifyInteractServer(*this, sourceObjectID, connectionID, callbacks);
}

float SimulationObjectInstance::getStatisticValue(const std::string& name) const
{
    float sum = 0.0f;
    for (const auto& entry : mComponents) {
        float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
        if (entry.second->getStatisticAffectors(name, a, b, c, d))
            sum += a;
    }
    return sum;
}

// A later request can bring the save forward but not put it off, so frequent changes cannot delay
// it forever. With 6 left on the countdown, a delay of 5 shortens it to 5, while a delay of 10
// leaves it at 6.
void SimulationObjectInstance::flagServerSaveDirty(float delay)
{
    if (!mSaveDirty) {
        mSaveCountdown.setTimeRemaining(delay);
        mSaveDirty = true;
    } else if (mSaveCountdown.getTimeRemaining() > delay) {
        mSaveCountdown.setTimeRemaining(delay);
    }
}

bool SimulationObjectInstance::getServerSaveDue() const
{
    return mSaveDirty && mSaveCountdown.getTimeRemaining() <= 0.0f;
}

// ---- Messages -----------------------------------------------------------------------------

void SimulationObjectInstance::registerBuiltInListeners(bool notifyValueChanged)
{
    using S = MemberFunctionServerComponentMessageListener<SimulationObjectInstance>;
    using C = MemberFunctionClientComponentMessageListener<SimulationObjectInstance>;
    // Server and client tables are both filled, since the constructors are not told on which side
    // the instance will be activated. NotifyValueChanged is added only on request.
    addServerToClientListener("ApplyState", new C(&SimulationObjectInstance::onServerToClientApplyState, this));
    if (notifyValueChanged)
        addServerToClientListener("NotifyValueChanged",
                                  new C(&SimulationObjectInstance::onServerToClientNotifyValueChanged, this));
    addServerToServerListener("SendToClient", new S(&SimulationObjectInstance::onServerToServerSendToClient, this));
    addClientToServerListener("Interact", new S(&SimulationObjectInstance::onClientToServerNotifyInteract, this));
    addClientToServerListener("AddObjectListener",
                              new S(&SimulationObjectInstance::onClientToServerAddObjectListener, this));
    addClientToServerListener("AddObjectSceneListener",
                              new S(&SimulationObjectInstance::onClientToServerAddObjectSceneListener, this));
    addClientToServerListener("RemoveObjectListener",
                              new S(&SimulationObjectInstance::onClientToServerRemoveObjectListener, this));
    addClientToServerListener("RemoveObjectSceneListener",
                              new S(&SimulationObjectInstance::onClientToServerRemoveObjectSceneListener, this));
}

namespace {
/// Whether a list must be replaced rather than changed: a delivery under way on the instance may
/// be walking it, or a copied instance shares it. A replaced list a delivery may be walking is
/// kept until the deliveries end.
template <class List>
bool mustReplace(const std::shared_ptr<List>& list, int deliveryDepth, std::vector<std::shared_ptr<void>>& retired)
{
    // During a delivery every list counts as being walked, since the depth does not say which one
    // is. The old list is kept in retired, and the caller must then put a new one in its place.
    if (deliveryDepth > 0) {
        retired.push_back(list);
        return true;
    }
    // A count of 1 means that only this table refers to the list. Copied instances and holders of
    // a list from shareClientToClientListeners raise it, and must not see their list change.
    return list.use_count() > 1;
}

template <class Map, class Listener>
void addListener(Map& table, const std::string& type, Listener* listener, int deliveryDepth,
                 std::vector<std::shared_ptr<void>>& retired)
{
    using List = typename Map::mapped_type::element_type;
    // The index operator creates an empty slot for a new type. Its first list needs no replacing
    // even during a delivery, because nothing can be walking it yet.
    auto& slot = table[type];
    if (!slot)
        slot = std::make_shared<List>();
    else if (mustReplace(slot, deliveryDepth, retired))
        slot = std::make_shared<List>(*slot);
    slot->emplace_back(listener);
}
} // namespace

void SimulationObjectInstance::addServerToServerListener(const std::string& type,
                                                         ServerComponentMessageListener* listener)
{
    addListener(mServerToServerListeners, type, listener, mDeliveryDepth, mRetiredListenerLists);
}

void SimulationObjectInstance::addClientToServerListener(const std::string& type,
                                                         ServerComponentMessageListener* listener)
{
    addListener(mClientToServerListeners, type, listener, mDeliveryDepth, mRetiredListenerLists);
}

void SimulationObjectInstance::addServerToClientListener(const std::string& type,
                                                         ClientComponentMessageListener* listener)
{
    addListener(mServerToClientListeners, type, listener, mDeliveryDepth, mRetiredListenerLists);
}

void SimulationObjectInstance::addClientToClientListener(const std::string& type,
                                                         ClientComponentMessageListener* listener)
{
    addListener(mClientToClientListeners, type, listener, mDeliveryDepth, mRetiredListenerLists);
    mClientToClientListenerEpoch.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Removes all listeners of one type that belong to the target. It looks for a match first, so that
// a removal that would change nothing neither copies nor retires the list.
template <class Map>
void removeListeners(Map& table, const std::string& type, const void* target, int deliveryDepth,
                     std::vector<std::shared_ptr<void>>& retired)
{
    auto it = table.find(type);
    if (it == table.end())
        return;
    const auto& list = *it->second;
    const auto matches = [target](const auto& listener) { return listener->getTarget() == target; };
    if (std::none_of(list.begin(), list.end(), matches))
        return;
    if (mustReplace(it->second, deliveryDepth, retired)) {
        // The old list stays alive through its retired entry or its other owner, so it can be
        // copied from and the slot then reassigned.
        auto rest = std::make_shared<typename Map::mapped_type::element_type>();
        std::remove_copy_if(list.begin(), list.end(), std::back_inserter(*rest), matches);
        it->second = std::move(rest);
    } else {
        it->second->erase(std::remove_if(it->second->begin(), it->second->end(), matches), it->second->end());
    }
    // A type without listeners has no entry, so a dispatch finds nothing and returns early. A
    // delivery still walking the former list is not disturbed, because that list was retired
    // above.
    if (it->second->empty())
        table.erase(it);
}

template <class Map>
size_t countListeners(const Map& table, const std::string& type)
{
    auto it = table.find(type);
    return it == table.end() ? 0 : it->second->size();
}
} // namespace

void SimulationObjectInstance::removeServerToServerListener(const std::string& type, const void* target)
{
    removeListeners(mServerToServerListeners, type, target, mDeliveryDepth, mRetiredListenerLists);
}

void SimulationObjectInstance::removeClientToServerListener(const std::string& type, const void* target)
{
    removeListeners(mClientToServerListeners, type, target, mDeliveryDepth, mRetiredListenerLists);
}

void SimulationObjectInstance::removeServerToClientListener(const std::string& type, const void* target)
{
    removeListeners(mServerToClientListeners, type, target, mDeliveryDepth, mRetiredListenerLists);
}

void SimulationObjectInstance::removeClientToClientListener(const std::string& type, const void* target)
{
    removeListeners(mClientToClientListeners, type, target, mDeliveryDepth, mRetiredListenerLists);
    mClientToClientListenerEpoch.fetch_add(1, std::memory_order_relaxed);
}

// An unknown direction gives 0, the same as a type without listeners, so the names must be spelled
// exactly as here.
size_t SimulationObjectInstance::getListenerCount(const std::string& direction, const std::string& type) const
{
    if (direction == "ServerToServer")
        return countListeners(mServerToServerListeners, type);
    if (direction == "ClientToServer")
        return countListeners(mClientToServerListeners, type);
    if (direction == "ServerToClient")
        return countListeners(mServerToClientListeners, type);
    if (direction == "ClientToClient")
        return countListeners(mClientToClientListeners, type);
    return 0;
}

void SimulationObjectInstance::logDispatchFailure(const char* direction, const std::string& type,
                                                  const std::string& message) const
{
    // Mended: a failing message used to vanish without a trace.
    logSimulationEvent(std::string("Error dispatching ") + direction + " message " + type + " to instance " +
                       mInstanceID + ": " + message);
}

namespace {
/// Counts a delivery under way on an instance; when the last one ends, the lists replaced
/// meanwhile are let go.
class DeliveryScope {
public:
    DeliveryScope(int& depth, std::vector<std::shared_ptr<void>>& retired) : mDepth(depth), mRetired(retired)
    {
        // Deliveries nest: a handler that sends this instance another message raises the depth to
        // 2, and the end of the inner one lowers it only to 1, so lists the outer delivery may be
        // walking are kept.
        ++mDepth;
    }
    // Runs on an exception too. A depth left raised would make every later listener change copy
    // and retire a list, with none ever let go.
    ~DeliveryScope()
    {
        if (--mDepth == 0 && !mRetired.empty()) {
            // Moved out first: a listener freed here may touch the instance's listeners.
            std::vector<std::shared_ptr<void>> retired;
            retired.swap(mRetired);
        }
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    // Both members refer into the instance, which must therefore outlive the scope.
    int& mDepth;
    std::vector<std::shared_ptr<void>>& mRetired;
};

// Listeners run in the order they were added. An exception from one ends the walk, so the later
// ones miss this message.
template <class List, class Callbacks>
void deliver(const List& listeners, const std::string& type, const ValueMap& values,
             SimulationObjectInstance& instance, Callbacks& callbacks)
{
    // Walked in place: while the delivery is under way, a handler that adds or removes listeners
    // of this type replaces the table's list and this one stays alive and as it was.
    for (const auto& listener : listeners)
        listener->onMessage(type, values, instance, callbacks);
}
} // namespace

// Holds a reference for the whole delivery, because a handler may drop the last one elsewhere.
// Without it the instance could be destroyed while its list is walked and before the scope lowers
// mDeliveryDepth. The pointer is declared outside the try, so the instance is still alive when a
// failure is logged.
#define SERKALA_DISPATCH(table, direction, values)                                                               \
    RefPointer<SimulationObjectInstance> keep(this);                                                              \
    SERKALA_DISPATCH_HELD(table, direction, values)

// The caller must already hold a reference to the instance. The expansion uses the names type and
// callbacks of the method around it, and its return leaves that method. A type without listeners
// is not an error. Exceptions from handlers are logged and not passed on; the final catch takes
// thrown objects of other kinds.
#define SERKALA_DISPATCH_HELD(table, direction, values)                                                          \
    try {                                                                                                        \
        auto it = table.find(type);                                                                              \
        if (it == table.end())                                                                                   \
            return;                                                                                              \
        DeliveryScope scope(mDeliveryDepth, mRetiredListenerLists);                                              \
        deliver(*it->second, type, values, *this, callbacks);                                                    \
    } catch (const ZylEngine::Exception& error) {                                                                \
        logDispatchFailure(direction, type, error.getMessage());                                                 \
    } catch (const std::exception& error) {                                                                      \
        logDispatchFailure(direction, type, error.what());                                                       \
    } catch (...) {                                                                                              \
        logDispatchFailure(direction, type, "unknown error");                                                    \
    }

void SimulationObjectInstance::onMessageServerToServer(const std::string& type, const ValueMap& values,
                                                       ServerCallbackFunctions& callbacks)
{
    SERKALA_DISPATCH(mServerToServerListeners, "ServerToServer", values)
}

void SimulationObjectInstance::onMessageClientToServer(const std::string& type, const ValueMap& values,
                                                       ServerCallbackFunctions& callbacks)
{
    SERKALA_DISPATCH(mClientToServerListeners, "ClientToServer", values)
}

void SimulationObjectInstance::onMessageServerToClient(const std::string& type, const ValueMap& values,
                                                       ClientCallbackFunctions& callbacks)
{
    // In this direction the handlers' values come wrapped under "values", where the other
    // directions pass their map whole. A packet without such a map is logged and dropped before a
    // listener runs.
    auto inner = values.find("values");
    if (inner == values.end() || inner->second.getType() != Variant::ValueType::Map) {
        logDispatchFailure("ServerToClient", type, "the packet carries no values map");
        return;
    }
    SERKALA_DISPATCH(mServerToClientListeners, "ServerToClient", inner->second.getMap())
}

void SimulationObjectInstance::onMessageClientToClient(const std::string& type, const ValueMap& values,
                                                       ClientCallbackFunctions& callbacks)
{
    SERKALA_DISPATCH(mClientToClientListeners, "ClientToClient", values)
}

// For callers that already hold a reference to the instance; it spares taking and dropping one per
// message. Called without one, a handler that frees the instance would leave the delivery working
// on a destroyed object.
void SimulationObjectInstance::onHeldMessageClientToClient(const std::string& type, const ValueMap& values,
                                                           ClientCallbackFunctions& callbacks)
{
    SERKALA_DISPATCH_HELD(mClientToClientListeners, "ClientToClient", values)
}

// Hands out the list itself, not a copy. The extra reference makes mustReplace ask for a new list
// at the next change, so the holder keeps the old one and must call again to see the new. Returns
// null if the type has no listeners.
std::shared_ptr<const SimulationObjectInstance::ClientListenerList>
SimulationObjectInstance::shareClientToClientListeners(const std::string& type) const
{
    auto it = mClientToClientListeners.find(type);
    return it == mClientToClientListeners.end() ? nullptr : it->second;
}

void SimulationObjectInstance::logClientToClientFailure(const std::string& type, const std::string& message) const
{
    logDispatchFailure("ClientToClient", type, message);
}

#undef SERKALA_DISPATCH_HELD
#undef SERKALA_DISPATCH

void SimulationObjectInstance::onServerToClientApplyState(const std::string&, const ValueMap& values,
                                                          SimulationObjectInstance&,
                                                          ClientCallbackFunctions& callbacks)
{
    // A message without "state-id" means the state named "default", as in readFromValueMap. The
    // state time restarts at 0 here, whatever time the server set.
    static const Variant fallback("default");
    applyStateClient(lookup(values, "state-id", fallback).getAsString(), &callbacks, true, 0.0f);
}

void SimulationObjectInstance::onServerToClientNotifyValueChanged(const std::string&, const ValueMap& values,
                                                                  SimulationObjectInstance&,
                                                                  ClientCallbackFunctions& callbacks)
{
    // Both keys are the ones setValueServer writes. If either is missing, the exception comes
    // before the call and nothing is changed.
    setValueClient(required(values, "name").getAsString(), required(values, "value"), &callbacks);
}

void SimulationObjectInstance::onServerToServerSendToClient(const std::string&, const ValueMap& values,
                                                            SimulationObjectInstance&, ServerCallbackFunctions&)
{
    static const Variant empty("");
    static const Variant no(false);
    sendToClient(lookup(values, "sessionid", empty).getAsString(), lookup(values, "owned", no).getAsBool());
}

void SimulationObjectInstance::onClientToServerNotifyInteract(const std::string&, const ValueMap& values,
                                                              SimulationObjectInstance&,
                                                              ServerCallbackFunctions& callbacks)
{
    static const Variant empty("");
    notifyInteractServer(required(values, "sourceobjectid").getAsString(),
                         lookup(values, "sessionid", empty).getAsString(), callbacks);
}

void SimulationObjectInstance::onClientToServerAddObjectListener(const std::string&, const ValueMap& values,
                                                                 SimulationObjectInstance&,
                                                                 ServerCallbackFunctions& callbacks)
{
    callbacks.getServerSimulationService().getSpacialService().addObjectListener(
        mInstanceID, *mPosition, required(values, "session-id").getAsString());
}

void SimulationObjectInstance::onClientToServerAddObjectSceneListener(const std::string&, const ValueMap& values,
                                                                      SimulationObjectInstance&,
                                                                      ServerCallbackFunctions& callbacks)
{
    callbacks.getServerSimulationService().getSpacialService().addObjectSceneListener(
        mInstanceID, *mPosition, required(values, "session-id").getAsString());
}

void SimulationObjectInstance::onClientToServerRemoveObjectListener(const std::string&, const ValueMap& values,
                                                                    SimulationObjectInstance&,
                                                                    ServerCallbackFunctions& callbacks)
{
    callbacks.getServerSimulationService().getSpacialService().removeObjectListener(
        mInstanceID, required(values, "session-id").getAsString());
}

void SimulationObjectInstance::onClientToServerRemoveObjectSceneListener(const std::string&, const ValueMap& values,
                                                                         SimulationObjectInstance&,
                                                                         ServerCallbackFunctions& callbacks)
{
    callbacks.getServerSimulationService().getSpacialService().removeObjectSceneListener(
        mInstanceID, required(values, "session-id").getAsString());
}

void SimulationObjectInstance::sendToClient(const std::string& connectionID, bool owned) const
{
    // The explicit vectors select the include and exclude form, which leaves out the instance ID;
    // "objectid" carries it instead. An owner gets the values tagged "owner", another client those
    // tagged "everyone".
    ValueMap instanceValues;
    saveToValueMap(instanceValues, std::vector<std::string>{owned ? "owner" : "everyone"},
                   std::vector<std::string>());
    ValueMap message;
    message["objectid"] = Variant(mInstanceID);
    message["instancevalues"] = Variant(instanceValues);
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(
        *ZylEngine::Core::Get().getService("MessageService"));
    // The message name itself addresses the connection: for ID "7" it begins with
    // "ClientConnectionPoolService.Connection.7.Send".
    messages.broadcastMessage("ClientConnectionPoolService.Connection." + connectionID +
                                  ".Send.ClientSimulation.InstanceData",
                              message);
}

// ---- Value-map and stream forms -----------------------------------------------------------

void SimulationObjectInstance::writeFilteredValues(ValueMap& out, const std::vector<std::string>& include,
                                                   const std::vector<std::string>& exclude) const
{
    // A value needs at least one included tag and no excluded one, so an empty include list keeps
    // nothing. With the tags "owner" and "server", including "owner" keeps it, including
    // "everyone" does not, and excluding "server" drops it whatever is included.
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    for (const ObjectValueEntry& entry : entries) {
        auto has = [&entry](const std::string& tag) {
            return std::find(entry.tags.begin(), entry.tags.end(), tag) != entry.tags.end();
        };
        if (std::any_of(include.begin(), include.end(), has) && std::none_of(exclude.begin(), exclude.end(), has))
            out[entry.name] = getValue(entry.name);
    }
}

// Writes the values whatever their tags, so the result is not limited to what one client may see.
// clone and writeStream rely on that.
void SimulationObjectInstance::writeToValueMap(ValueMap& values) const
{
    ValueMap all;
    std::vector<ObjectValueEntry> entries;
    getValueList(entries);
    for (const ObjectValueEntry& entry : entries)
        all[entry.name] = getValue(entry.name);
    values["instance-id"] = Variant(mInstanceID);
    values["template-id"] = Variant(mTemplateID);
    values["values"] = Variant(all);
    values["state"] = Variant(mStateID);
    values["position"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(*mPosition)));
}

// Besides the values of one visibility, this form writes the instance ID and the instance tags,
// which readFromValueMap takes up again.
void SimulationObjectInstance::saveToValueMap(ValueMap& values, const std::string& visibility) const
{
    ValueMap filtered;
    writeFilteredValues(filtered, {visibility}, {});
    values["instance-id"] = Variant(mInstanceID);
    values["template-id"] = Variant(mTemplateID);
    values["values"] = Variant(filtered);
    values["state"] = Variant(mStateID);
    values["position"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(*mPosition)));
    values["tags"] = Variant(ZylEngine::Tools::convertStringListToValueList(mInstanceTags));
}

// Leaves out the instance ID and the tags, so an instance that reads this map keeps the ID it
// already has.
void SimulationObjectInstance::saveToValueMap(ValueMap& values, const std::vector<std::string>& include,
                                              const std::vector<std::string>& exclude) const
{
    ValueMap filtered;
    writeFilteredValues(filtered, include, exclude);
    values["template-id"] = Variant(mTemplateID);
    values["values"] = Variant(filtered);
    values["state"] = Variant(mStateID);
    values["position"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(*mPosition)));
}

// The order follows from what each step needs or overwrites: the template creates the components
// and resets the tags, the state sets values on them, and the stored values then go over those of
// the state. If the state sets "lamp.on" to true and the map stores false, false remains. Without
// a template ID the present components stay, and without an instance ID the present ID stays.
void SimulationObjectInstance::readFromValueMap(const ValueMap& values)
{
    static const Variant empty("");
    static const Variant defaultState("default");
    const std::string templateID = lookup(values, "template-id", empty).getAsString();
    if (!templateID.empty())
        setSimulationObjectTemplateID(templateID);
    auto id = values.find("instance-id");
    if (id != values.end())
        mInstanceID = id->second.getAsString();
    mStateID = lookup(values, "state", defaultState).getAsString();
    if (!mStateID.empty())
        applyStateValues(mStateID);
    auto stored = values.find("values");
    if (stored != values.end())
        for (const auto& [path, value] : stored->second.getMap())
            setValue(path, value);
    // Stored tags join those of the template instead of replacing them; addInstanceTag skips the
    // ones already there.
    auto tags = values.find("tags");
    if (tags != values.end())
        for (const Variant& tag : tags->second.getList())
            addInstanceTag(tag.getAsString());
    auto position = values.find("position");
    if (position == values.end()) {
        *mPosition = SimulationPosition();
        // The position is read last, so returning here skips nothing else. A new step belongs
        // above the position block.
        return;
    }
    const Variant& value = position->second;
    SimulationPosition* read = nullptr;
    // The type is tested first, so only the object kinds are asked for an object. dynamic_cast
    // then gives null for an object of another class, which ends in the log message below with
    // mPosition unchanged.
    if (value.getType() == Variant::ValueType::Object || value.getType() == Variant::ValueType::Serializable ||
        value.getType() == Variant::ValueType::RefCounted)
        read = dynamic_cast<SimulationPosition*>(value.getRefCounted());
    if (read) {
        *mPosition = *read;
    } else if (value.getType() == Variant::ValueType::Map) {
        // The position's own value-map form, as data from outside carries it.
        SimulationPosition fromMap;
        // Filled apart and assigned in one step: entries the map lacks take the values of a new
        // position rather than the old ones, and an exception on the way leaves mPosition as it
        // was.
        for (const auto& [name, entry] : value.getMap())
            fromMap.setValue(name, entry);
        *mPosition = fromMap;
    } else {
        // Mended: a "position" of another kind used to be taken as a position unchecked.
        logSimulationEvent("The position of simulation object " + mInstanceID +
                           " is not a SimulationPosition and was ignored.");
    }
}

void SimulationObjectInstance::writeStream(ZylEngine::Base::Stream& stream) const
{
    ValueMap values;
    writeToValueMap(values);
    ZylEngine::Tools::writeValueMapToStream(values, stream);
}

void SimulationObjectInstance::readStream(const ZylEngine::Base::Stream& stream)
{
    // The whole map is read before the instance is touched, so an exception while reading the
    // stream leaves the instance as it was.
    ValueMap values;
    ZylEngine::Tools::readValueMapFromStream(stream, values);
    readFromValueMap(values);
}

} // namespace Serkala
