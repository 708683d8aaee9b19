/*
 * Keeps the client's copy of the simulation: the scenes and object instances that the server
 * describes. Server packets arrive as broadcast messages and go through onPacket to a handler;
 * requests leave as broadcasts through send, and other client code is told of changes through
 * raise. Objects announced by digests are loaded from the file cache, one per frame, or asked of
 * the server, and both queues feed the load percentage. Separately, local messages are passed to
 * subscribed instances through cached lists, which must be dropped when instances or subscriptions
 * change.
 */
#include "Serkala/ClientSimulationService.h"

#include <algorithm>
#include <filesystem>

#include "../SimulationLog.h"
#include "Serkala/Client/CameraManager.h"
#include "Serkala/Client/ClientWorldTimeSync.h"
#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/SimulationPosition.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/Scene.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Put before a packet's name on the way out, and PacketPrefix on the way in. onPacket cuts the
// latter off by its length, so it must be used unchanged when listening.
const char* const SendPrefix = "SimulationServerConnection.Send.";
const char* const PacketPrefix = "SimulationServerConnection.OnPacket.";
// registerListeners and the destructor both walk this list. A packet handled in onPacket but not
// named here would not arrive.
const char* const Packets[] = {"ClientSimulation.Status",
                               "ClientSimulation.SimulationSceneSettings",
                               "ClientSimulation.InstanceData",
                               "ClientSimulation.SendMessageToInstance",
                               "ClientSimulation.NotifyPositionChanged",
                               "ClientSimulation.NotifyOrientationChanged",
                               "ClientSimulation.NotifyValueChanged",
                               "ClientSimulation.ServerInformation",
                               "ClientSimulation.SimulationInformation",
                               "ClientSimulation.OwnershipInformation",
                               "ClientSimulation.SceneObjectDigests"};

using Listener = ZylEngine::Base::MemberFunctionMessageListener<ClientSimulationService>;

ZylEngine::Services::MessageService* messageService()
{
    // Null when there is no core or no message service. Callers test for it, since the service may
    // outlive both, as in the destructor.
    auto* core = ZylEngine::Core::GetPointer();
    return core ? dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")) : nullptr;
}

// The result refers into the given map and is valid no longer than that map.
const Variant& required(const ValueMap& values, const std::string& name)
{
    auto it = values.find(name);
    if (it == values.end())
        throw ZylEngine::Exception("the field \"" + name + "\" is missing");
    return it->second;
}

std::string requiredString(const ValueMap& values, const std::string& name)
{
    const Variant& v = required(values, name);
    // No conversion is made: a number in a string field counts as a bad packet.
    if (v.getType() != Variant::ValueType::String)
        throw ZylEngine::Exception("the field \"" + name + "\" is not a string");
    return v.getString();
}

std::string optionalString(const ValueMap& values, const std::string& name)
{
    auto it = values.find(name);
    // A missing field is allowed and gives an empty string; a field of another type still throws.
    if (it == values.end())
        return std::string();
    if (it->second.getType() != Variant::ValueType::String)
        throw ZylEngine::Exception("the field \"" + name + "\" is not a string");
    return it->second.getString();
}

const ValueMap& optionalMap(const ValueMap& values, const std::string& name)
{
    // Static, so that the reference returned for a missing field stays valid after the call.
    static const ValueMap empty;
    auto it = values.find(name);
    if (it == values.end())
        return empty;
    if (it->second.getType() != Variant::ValueType::Map)
        throw ZylEngine::Exception("the field \"" + name + "\" is not a map");
    return it->second.getMap();
}

std::vector<std::string> optionalStringList(const ValueMap& values, const std::string& name)
{
    std::vector<std::string> out;
    auto it = values.find(name);
    if (it == values.end())
        return out;
    for (const Variant& v : it->second.getList())
        out.push_back(v.getAsString());
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

ValueList toList(const std::vector<std::string>& ids)
{
    ValueList list;
    for (const std::string& id : ids)
        list.emplace_back(id);
    return list;
}

} // namespace

// Makes a service that listens to nothing and has read no templates. The status time starts at
// now, so the first status request is sent after one StatusInterval.
ClientSimulationService::ClientSimulationService()
    : mClientCallbackFunctions(new ClientCallbackFunctions(*this)), mWorldTimeSync(new ClientWorldTimeSync(0.0)),
      mStatusTime(ZylEngine::Platform::Timer::getTime())
{
    mSimulationObjectSourceDirectories.push_back("simulationobjects");
}

// The delegated constructor has finished when this body runs, so an exception thrown here still
// runs the destructor.
ClientSimulationService::ClientSimulationService(ZylEngine::Core& core) : ClientSimulationService()
{
    registerListeners(core);
    loadSimulationObjectTemplates();
}

// mListening and mDeliveries are left out on purpose of their use: the bus listeners are bound to
// the original object, and the delivery lists are a cache that is made again when needed.
ClientSimulationService::ClientSimulationService(const ClientSimulationService& other)
    : ZylEngine::Base::Service(other), mCacheDirectory(other.mCacheDirectory),
      mSimulationObjectInstances(other.mSimulationObjectInstances),
      mSimulationObjectSourceDirectories(other.mSimulationObjectSourceDirectories),
      mObjectsLoadingFromCache(other.mObjectsLoadingFromCache),
      mObjectsLoadingFromCacheRequested(other.mObjectsLoadingFromCacheRequested),
      mObjectsLoadingFromServer(other.mObjectsLoadingFromServer),
      mObjectsLoadingFromServerRequested(other.mObjectsLoadingFromServerRequested),
      mClientCallbackFunctions(other.mClientCallbackFunctions), mSimulationScenes(other.mSimulationScenes),
      mClientMessageSubscriptions(other.mClientMessageSubscriptions), mWorldTimeSync(other.mWorldTimeSync),
      mOwnedCharacterIDs(other.mOwnedCharacterIDs), mOwnedVehicalIDs(other.mOwnedVehicalIDs),
      mOwnedPropertyIDs(other.mOwnedPropertyIDs), mOwnedCreatureIDs(other.mOwnedCreatureIDs),
      mOwnedCharacters(other.mOwnedCharacters), mOwnedVehicals(other.mOwnedVehicals),
      mOwnedProperties(other.mOwnedProperties), mOwnedCreatures(other.mOwnedCreatures),
      mServerInformation(other.mServerInformation), mSimulationInformation(other.mSimulationInformation),
      mStatusTime(other.mStatusTime), mServerLoadPercentage(other.mServerLoadPercentage),
      mServerLoaded(other.mServerLoaded)
{
}

ClientSimulationService& ClientSimulationService::operator=(const ClientSimulationService& other)
{
    if (this == &other)
        return *this;
    mCacheDirectory = other.mCacheDirectory;
    mSimulationObjectInstances = other.mSimulationObjectInstances;
    mSimulationObjectSourceDirectories = other.mSimulationObjectSourceDirectories;
    mObjectsLoadingFromCache = other.mObjectsLoadingFromCache;
    mObjectsLoadingFromCacheRequested = other.mObjectsLoadingFromCacheRequested;
    mObjectsLoadingFromServer = other.mObjectsLoadingFromServer;
    mObjectsLoadingFromServerRequested = other.mObjectsLoadingFromServerRequested;
    mClientCallbackFunctions = other.mClientCallbackFunctions;
    mSimulationScenes = other.mSimulationScenes;
    mClientMessageSubscriptions = other.mClientMessageSubscriptions;
    mWorldTimeSync = other.mWorldTimeSync;
    mOwnedCharacterIDs = other.mOwnedCharacterIDs;
    mOwnedVehicalIDs = other.mOwnedVehicalIDs;
    mOwnedPropertyIDs = other.mOwnedPropertyIDs;
    mOwnedCreatureIDs = other.mOwnedCreatureIDs;
    mOwnedCharacters = other.mOwnedCharacters;
    mOwnedVehicals = other.mOwnedVehicals;
    mOwnedProperties = other.mOwnedProperties;
    mOwnedCreatures = other.mOwnedCreatures;
    mServerInformation = other.mServerInformation;
    mSimulationInformation = other.mSimulationInformation;
    mStatusTime = other.mStatusTime;
    mServerLoadPercentage = other.mServerLoadPercentage;
    mServerLoaded = other.mServerLoaded;
    // The cached lists name instances and subscriptions of the state just replaced; they are made
    // again from the new state on the next message.
    mDeliveries.clear();
    return *this;
}

ClientSimulationService::~ClientSimulationService()
{
    // The listeners are bound weakly; they are taken off the bus as well so that a service that
    // lives inside another object leaves nothing behind.
    if (auto* messages = messageService()) {
        // Listeners are removed by the address of their object, so it is passed as the same void*
        // here as in removeClientMessageSubscription.
        void* self = static_cast<void*>(this);
        // False for a service that was made without a core; it has no packet listeners to take
        // off.
        if (mListening) {
            messages->removeListener("ClientSimulation.AddSimulationObjectSourceDirectory", self);
            for (const char* packet : Packets)
                messages->removeListener(std::string(PacketPrefix) + packet, self);
        }
        // One listener exists per message name, however many instances subscribed to it.
        for (const auto& [name, instances] : mClientMessageSubscriptions)
            messages->removeListener(name, self);
    }
}

void ClientSimulationService::registerListeners(ZylEngine::Core& core)
{
    auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(core.findService("MessageService"));
    // Thrown before a listener is added, so nothing has to be undone.
    if (!messages)
        throw ZylEngine::Exception("ClientSimulationService - the core has no message service.");
    messages->addListener("ClientSimulation.AddSimulationObjectSourceDirectory",
                          new Listener(this, &ClientSimulationService::onAddSimulationObjectSourceDirectory));
    // The packets share one handler, which tells them apart by the message name.
    for (const char* packet : Packets)
        messages->addListener(std::string(PacketPrefix) + packet, new Listener(this, &ClientSimulationService::onPacket));
    // Tells the destructor that there are listeners to remove.
    mListening = true;
}

void ClientSimulationService::loadSimulationObjectTemplates()
{
    auto* core = ZylEngine::Core::GetPointer();
    auto* resources =
        core ? dynamic_cast<ZylEngine::Services::ResourceManager*>(core->findService("ResourceManager")) : nullptr;
    // Without a resource manager the templates already set stay in place.
    if (!resources)
        return;
    std::vector<std::string> files;
    for (const std::string& folder : mSimulationObjectSourceDirectories)
        resources->getFileList(files, folder, "", false);
    // Collected in a local map and handed over in one go at the end, so the set in use is replaced
    // as a whole.
    SimulationObjectInstance::TemplateMap templates;
    for (const std::string& path : files) {
        if (!resources->resourceFileExists(path))
            continue;
        logSimulationEvent("Loading Simulation Object Template: " + path);
        // A file that cannot be read or parsed is logged and left out; the others are still
        // loaded.
        try {
            std::string text;
            resources->getTextResourceContents(path, text);
            ValueMap values;
            ZylEngine::Tools::readValueMapFromJSON(text, values, false, false, true);
            RefPointer<SimulationObjectTemplate> loaded(new SimulationObjectTemplate());
            loaded->loadFromValueMap(values);
            // The key is the file name without its folders: "simulationobjects/a/box.json" is
            // stored as "box.json". Of two files with the same name in different folders, the
            // later one in the list wins.
            const size_t slash = path.find_last_of('/');
            templates[slash == std::string::npos ? path : path.substr(slash + 1)] = loaded;
        } catch (const ZylEngine::Exception& error) {
            logSimulationEvent("Error reading SimulationObjectInstance file: " + path +
                               ". Message: " + error.getMessage());
        }
    }
    SimulationObjectInstance::setSimulationObjectTemplates(templates);
}

// "ServerSimulation.GetStatus" goes out as
// "SimulationServerConnection.Send.ServerSimulation.GetStatus". Without a message service the
// request is dropped silently.
void ClientSimulationService::send(const std::string& packet, const ValueMap& values)
{
    if (auto* messages = messageService())
        messages->broadcastMessage(SendPrefix + packet, values);
}

// Tells client code about a change, under the prefix "ClientSimulationService.". Handlers raise it
// after storing their data, so that a listener can read the new state from the service.
void ClientSimulationService::raise(const std::string& event, const ValueMap& values)
{
    if (auto* messages = messageService())
        messages->broadcastMessage("ClientSimulationService." + event, values);
}

void ClientSimulationService::onFrameUpdate(ZylEngine::Core&, float delta)
{
    const double now = ZylEngine::Platform::Timer::getTime();
    // Asks again after each StatusInterval until a status packet reports that loading is complete.
    if (!mServerLoaded && now - mStatusTime > StatusInterval) {
        mStatusTime = now;
        send("ServerSimulation.GetStatus", ValueMap());
    }
    // The loop walks a copy, which also holds a reference to each scene, so a scene added or
    // removed during a camera update does not disturb it.
    const SceneMap scenes = mSimulationScenes;
    for (const auto& [id, scene] : scenes)
        if (scene)
            if (CameraManager* cameras = scene->getCameraManager())
                cameras->onUpdate(delta);
    if (!mObjectsLoadingFromCache.empty()) {
        // Copied because pop_back destroys the string. The id is taken off before loading, so an
        // object that cannot be read is not tried again each frame. Taking from the back loads the
        // last queued id first.
        const std::string id = mObjectsLoadingFromCache.back();
        mObjectsLoadingFromCache.pop_back();
        loadObjectFromCache(id);
    }
}

// Null for an id that is not held. The pointer is borrowed; code that runs handlers or replaces
// the instance takes a RefPointer to it first.
SimulationObjectInstance* ClientSimulationService::getSimulationObjectInstance(const std::string& id) const
{
    auto it = mSimulationObjectInstances.find(id);
    return it == mSimulationObjectInstances.end() ? nullptr : it->second.get();
}

ClientSimulationScene* ClientSimulationService::getSimulationScene(const std::string& sceneID) const
{
    auto it = mSimulationScenes.find(sceneID);
    return it == mSimulationScenes.end() ? nullptr : it->second.get();
}

// Null for an unknown scene as well as for one without graphics, so callers need a single test.
// getPhysicsScene and getCamaraManager work the same way.
ZylGraphics::Scene* ClientSimulationService::getGraphicsScene(const std::string& sceneID) const
{
    ClientSimulationScene* scene = getSimulationScene(sceneID);
    return scene ? scene->getGraphicsScene() : nullptr;
}

ZylPhysics::PhysicsScene* ClientSimulationService::getPhysicsScene(const std::string& sceneID) const
{
    ClientSimulationScene* scene = getSimulationScene(sceneID);
    return scene ? scene->getPhysicsScene() : nullptr;
}

CameraManager* ClientSimulationService::getCamaraManager(const std::string& sceneID) const
{
    ClientSimulationScene* scene = getSimulationScene(sceneID);
    return scene ? scene->getCameraManager() : nullptr;
}

// Placing objects

void ClientSimulationService::activateInstance(SimulationObjectInstance& instance)
{
    // The instance's own position names its scene. If that scene is not held yet, the instance
    // stays inactive without an error, and a later digest packet places it.
    ClientSimulationScene* scene = getSimulationScene(instance.getPosition().getSceneID());
    if (!scene)
        return;
    ZylGraphics::Scene* graphics = scene->getGraphicsScene();
    // Stays null when the scene has no graphics; the instance is then activated without a node.
    // The RefPointer keeps the node alive through the clean-up below.
    RefPointer<ZylGraphics::SceneNode> node(graphics ? graphics->createSceneNode() : nullptr);
    try {
        // The node gets its place before the instance is activated with it.
        scene->setSceneNodePosition(instance.getInstanceID(), node.get(), instance.getPosition());
        scene->notifySimulationObjectInstance(&instance);
        instance.activateClient(node.get(), mClientCallbackFunctions.get());
    } catch (...) {
        // An instance whose look cannot be built leaves no node where the scene placed it.
        if (node) {
            // The node may hang below a parent as well as belong to the scene, so it is taken out
            // of both.
            if (ZylGraphics::SceneNode* parent = node->getParentSceneNode())
                parent->removeChildNode(node.get());
            if (graphics)
                graphics->removeSceneNode(node.get());
        }
        // Passed on so that the caller can react: onObjectDataPacket puts the old instance back.
        throw;
    }
}

void ClientSimulationService::deactivateInstance(SimulationObjectInstance& instance)
{
    // Callers may pass an instance that was never placed, or one already taken out.
    if (!instance.isActiveClient())
        return;
    // Found through the instance's position and the scene map, so the old scene must still be in
    // the map when this runs.
    ClientSimulationScene* scene = getSimulationScene(instance.getPosition().getSceneID());
    if (scene && scene->getGraphicsScene())
        instance.deactivteClient(*scene->getGraphicsScene(), mClientCallbackFunctions.get());
}

void ClientSimulationService::deactivateSimulationObjects(const std::vector<std::string>& ids)
{
    for (const std::string& id : ids) {
        auto it = mSimulationObjectInstances.find(id);
        if (it == mSimulationObjectInstances.end())
            continue;
        // Keeps the instance alive while it is deactivated, whatever happens to its map entry
        // meanwhile.
        RefPointer<SimulationObjectInstance> instance = it->second;
        if (instance)
            deactivateInstance(*instance);
        // Erased by id and not by the iterator, which may no longer be valid if the deactivation
        // changed the map.
        mSimulationObjectInstances.erase(id);
        // Follows each change of the instance map in these methods, because cached delivery lists
        // name instances that were looked up in it.
        instancesChanged();
    }
}

// Local message subscriptions

void ClientSimulationService::addClientMessageSubscription(const std::string& messageName,
                                                           const std::string& instanceID,
                                                           const std::string& messageType)
{
    // The first subscription to a name adds the one bus listener for it;
    // removeClientMessageSubscription takes it off with the last.
    if (!mClientMessageSubscriptions.count(messageName))
        if (auto* messages = messageService())
            messages->addListener(messageName, new Listener(this, &ClientSimulationService::onSubscribedMessage));
    // Creates the entries for the name and the instance if they are missing. The instance itself
    // need not exist yet.
    std::vector<std::string>& types = mClientMessageSubscriptions[messageName][instanceID];
    // A repeated subscription changes nothing, so the cached list can stay.
    if (!contains(types, messageType)) {
        types.push_back(messageType);
        // The next message of this name builds its list again.
        mDeliveries.erase(messageName);
    }
}

void ClientSimulationService::removeClientMessageSubscription(const std::string& messageName,
                                                              const std::string& instanceID,
                                                              const std::string& messageType)
{
    auto name = mClientMessageSubscriptions.find(messageName);
    if (name == mClientMessageSubscriptions.end())
        return;
    // A walk in progress holds its own reference to the list, so dropping the cached one does not
    // disturb it.
    mDeliveries.erase(messageName);
    auto instance = name->second.find(instanceID);
    if (instance != name->second.end()) {
        auto& types = instance->second;
        types.erase(std::remove(types.begin(), types.end(), messageType), types.end());
        // Empty entries are removed so that the test below can tell whether any subscriber is
        // left.
        if (types.empty())
            name->second.erase(instance);
    }
    if (name->second.empty()) {
        mClientMessageSubscriptions.erase(name);
        if (auto* messages = messageService())
            messages->removeListener(messageName, static_cast<void*>(this));
    }
}

// Works in three steps: take the list of subscribing instances, resolve it into one flat array of
// targets, then walk that array. The first two results are cached, so a message normally costs
// just the walk.
void ClientSimulationService::onSubscribedMessage(const std::string& name, const ValueMap& values)
{
    // The subscribers are taken as they stand when the message arrives (handlers may subscribe
    // and unsubscribe meanwhile); the list is made once per change, not per message.
    std::shared_ptr<const DeliveryList> deliveries;
    auto cached = mDeliveries.find(name);
    if (cached != mDeliveries.end()) {
        deliveries = cached->second;
    } else {
        auto entry = mClientMessageSubscriptions.find(name);
        // Nobody is subscribed under this name any more.
        if (entry == mClientMessageSubscriptions.end())
            return;
        auto list = std::make_shared<DeliveryList>();
        // Subscribed ids without an instance are skipped. The list must therefore be dropped when
        // such an instance arrives, which is why storing one is followed by instancesChanged.
        for (const auto& [id, types] : entry->second)
            if (SimulationObjectInstance* instance = getSimulationObjectInstance(id))
                list->subscribers.push_back({instance, types});
        deliveries = list;
        // The cache and this call share the list, so a handler that clears the cache does not end
        // its life during the walk.
        mDeliveries[name] = deliveries;
    }
    // Each subscriber's listeners of its types are looked up once per change of anyone's
    // client-to-client listeners, not per message, into one flat array of targets, with the
    // handlers in runs over it. The walk holds its own reference to them, so a nested delivery
    // that remakes them leaves this one as it was.
    const uint64_t epoch = SimulationObjectInstance::getClientToClientListenerEpoch();
    std::shared_ptr<const ResolvedDeliveries> resolved = deliveries->resolved;
    // The epoch is one number for the listeners of all instances, so a change on any instance
    // makes the resolved targets stale.
    if (!resolved || resolved->epoch != epoch) {
        resolved = resolveDeliveries(*deliveries, epoch);
        deliveries->resolved = resolved;
    }
    // The delivery list holds each instance, and the resolved deliveries each listed listener,
    // until the walk ends. A handler that changes an instance's listeners gives that instance a
    // new list: the instance being delivered to finishes the listeners it started with, and the
    // rest of the walk looks each instance's listeners up as it reaches it, as a delivery one by
    // one would.
    const auto& entries = resolved->entries;
    const std::atomic<uint64_t>& current = SimulationObjectInstance::clientToClientListenerEpoch();
    ClientCallbackFunctions& callbacks = *mClientCallbackFunctions;
    // Counts entries, which are pairs of instance and message type; begin, end and reached count
    // targets, the single listeners.
    size_t next = 0;
    while (next < entries.size()) {
        const ResolvedDelivery& entry = entries[next];
        // The flat array is out of date from here on, so the instance is asked for its present
        // listeners instead.
        if (current.load(std::memory_order_relaxed) != epoch) {
            entry.instance->onHeldMessageClientToClient(*entry.type, values, callbacks);
            ++next;
            continue;
        }
        // This instance had no listeners of this type when the targets were resolved.
        if (entry.begin == entry.end) {
            ++next;
            continue;
        }
        // Handed to deliver so that the catch blocks know which target was running; until one is
        // reached, a failure is charged to this entry.
        size_t reached = entry.begin;
        try {
            // Across instances for as long as no handler changes any listeners.
            const size_t stop =
                resolved->deliver(entry.begin, resolved->targets.size(), values, callbacks, current, epoch, reached);
            // Nothing was delivered. As next is unchanged, the loop returns to this entry and the
            // epoch test above decides how to go on.
            if (stop == entry.begin)
                continue;
            // If the very last handler changed the listeners, the walk goes on, as entries after
            // it that were empty may have listeners now.
            if (stop == resolved->targets.size() && current.load(std::memory_order_relaxed) == epoch)
                break;
            // The instance whose handler made a change finishes the listeners it started with.
            const size_t last = resolved->entryOf(stop - 1);
            // Compared with an expected 0, this never differs, so the rest of the entry runs to
            // its end. With entries covering targets 0-1, 2-4 and 5, a change made by target 3
            // gives stop 4: target 4 is still delivered here, and the third entry takes the path
            // by the instance.
            static const std::atomic<uint64_t> unchanged{0};
            resolved->deliver(stop, entries[last].end, values, callbacks, unchanged, 0, reached);
            next = last + 1;
        } catch (const ZylEngine::Exception& error) {
            // A failure ends the delivery to this one entry; the walk goes on with the next.
            next = deliveryFailed(*resolved, reached, error.getMessage());
        } catch (const std::exception& error) {
            next = deliveryFailed(*resolved, reached, error.what());
        } catch (...) {
            next = deliveryFailed(*resolved, reached, "unknown error");
        }
    }
}

// Flattens the subscribers into one array in two passes: the first fetches the listener lists and
// counts them, the second fills targets, runs and entries. The result keeps pointers to the
// instances and type strings of deliveries, so it must not outlive that list.
std::shared_ptr<const ClientSimulationService::ResolvedDeliveries>
ClientSimulationService::resolveDeliveries(const DeliveryList& deliveries, uint64_t epoch)
{
    using Listener = ClientComponentMessageListener;
    auto fresh = std::make_shared<ResolvedDeliveries>();
    fresh->epoch = epoch;
    size_t count = 0;
    for (const Delivery& delivery : deliveries.subscribers)
        for (const std::string& type : delivery.types) {
            // May be null when the instance has no listeners of the type. The shared list is kept
            // in the result, which holds the listeners for as long as the targets are used.
            auto list = delivery.instance->shareClientToClientListeners(type);
            count += list ? list->size() : 0;
            // Null lists are stored too, so that the second pass finds exactly one list per pair
            // of instance and type.
            fresh->lists.push_back(std::move(list));
        }
    // Made in place: a weak reference registers where it lives.
    fresh->targets.reserve(count);
    // Advances in step with the two loops below, which must visit the pairs in the same order as
    // the first pass.
    auto list = fresh->lists.begin();
    for (const Delivery& delivery : deliveries.subscribers)
        for (const std::string& type : delivery.types) {
            const size_t begin = fresh->targets.size();
            if (*list)
                for (const auto& listener : **list) {
                    Listener::DirectHandler handler;
                    Listener::DirectTarget& target = fresh->targets.emplace_back();
                    // A listener that offers a direct handler is called through it; the others go
                    // through runListeners and their own onMessage.
                    if (!listener->getDirectHandler(handler, target)) {
                        // Reset first, since the refused call may have written to it.
                        handler = Listener::DirectHandler();
                        handler.run = &runListeners;
                        // The target's object is the listener itself here, which is what
                        // runListeners casts it back to.
                        target.hold(listener.get(), listener.get());
                    }
                    target.instance = delivery.instance.get();
                    // Neighbouring targets with the same handler and type share a run, even across
                    // instances, so the handler is entered once for the whole stretch. Targets 0
                    // and 1 with one handler and 2 with another give runs ending at 2 and 3.
                    if (fresh->runs.empty() || !(fresh->runs.back().handler == handler) ||
                        *fresh->runs.back().type != type)
                        fresh->runs.push_back({handler, &type, 0});
                    // Moved on for each target, so the last run reaches to the target just added.
                    fresh->runs.back().end = fresh->targets.size();
                }
            ++list;
            // Recorded even when empty, so that the walk can still ask this instance if listeners
            // are added during the delivery.
            fresh->entries.push_back({delivery.instance.get(), &type, begin, fresh->targets.size()});
        }
    return fresh;
}

// The handler for listeners without a direct one. It has the form of the direct handlers, so
// deliver need not tell them apart.
size_t ClientSimulationService::runListeners(const ClientComponentMessageListener::DirectHandler&,
                                             const ClientComponentMessageListener::DirectTarget* targets, size_t i,
                                             size_t end, const std::string& type, const ValueMap& values,
                                             ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch,
                                             uint64_t expected, size_t& reached)
{
    return ClientComponentMessageListener::DirectHandler::runEach(
        targets, i, end, epoch, expected, reached,
        [&](void* listener, SimulationObjectInstance& instance) {
            // The cast relies on resolveDeliveries having stored the listener itself as the
            // target's object.
            static_cast<ClientComponentMessageListener*>(listener)->onMessage(type, values, instance, callbacks);
        });
}

size_t ClientSimulationService::ResolvedDeliveries::entryOf(size_t target) const
{
    // The last entry beginning at or before the target: empty entries before it begin there too.
    auto after = std::upper_bound(entries.begin(), entries.end(), target,
                                  [](size_t t, const ResolvedDelivery& entry) { return t < entry.begin; });
    // With entries beginning at 0, 2, 2 and 5, target 2 belongs to the third: the first beginning
    // past 2 is the fourth, and one before it is the one that is not empty. The first entry begins
    // at 0, so the subtraction cannot go below zero.
    return static_cast<size_t>(after - entries.begin()) - 1;
}

// Delivers targets i up to end and returns the index after the last one delivered. A result below
// end means that the epoch no longer matched the expected one.
size_t ClientSimulationService::ResolvedDeliveries::deliver(size_t i, size_t end, const ValueMap& values,
                                                            ClientCallbackFunctions& callbacks,
                                                            const std::atomic<uint64_t>& epoch, uint64_t expected,
                                                            size_t& reached) const
{
    // Finds the run that holds target i: with runs ending at 2 and 5, target 2 lies in the second.
    auto run = std::upper_bound(runs.begin(), runs.end(), i,
                                [](size_t t, const HandlerRun& candidate) { return t < candidate.end; });
    for (; i < end; ++run) {
        // A run may reach past the requested end, as it can span several instances.
        const size_t stop = std::min(run->end, end);
        i = run->handler.run(run->handler, targets.data(), i, stop, *run->type, values, callbacks, epoch, expected,
                             reached);
        // The run stopped early, so the following runs must not start.
        if (i < stop)
            break;
    }
    return i;
}

// Logs the failure with the instance and type that the target belongs to, and returns the entry
// after it. The failed entry's remaining listeners are skipped.
size_t ClientSimulationService::deliveryFailed(const ResolvedDeliveries& resolved, size_t target,
                                               const std::string& message)
{
    const size_t entry = resolved.entryOf(target);
    resolved.entries[entry].instance->logClientToClientFailure(*resolved.entries[entry].type, message);
    return entry + 1;
}

void ClientSimulationService::onAddSimulationObjectSourceDirectory(const std::string&, const ValueMap& values)
{
    // Just stores the folder; its templates are read by the next loadSimulationObjectTemplates.
    mSimulationObjectSourceDirectories.push_back(requiredString(values, "directory"));
}

// Requests

void ClientSimulationService::addSimulationSceneSubscriber(const std::string& sceneID, int lod, int pageX, int pageZ)
{
    // The field names are part of the format shared with the server, here "sceneid" where
    // loadSimulationScene sends "scene-id"; one side cannot change them alone.
    ValueMap v;
    v["sceneid"] = Variant(sceneID);
    v["lod"] = Variant(lod);
    v["page-x"] = Variant(pageX);
    v["page-z"] = Variant(pageZ);
    send("ServerSimulation.Subscribe", v);
}

void ClientSimulationService::removeSimulationSceneSubscriber(const std::string& sceneID, int lod, int pageX,
                                                              int pageZ)
{
    ValueMap v;
    v["sceneid"] = Variant(sceneID);
    v["lod"] = Variant(lod);
    v["page-x"] = Variant(pageX);
    v["page-z"] = Variant(pageZ);
    send("ServerSimulation.Unsubscribe", v);
}

void ClientSimulationService::loadSimulationScene(const std::string& sceneID)
{
    ValueMap v;
    v["scene-id"] = Variant(sceneID);
    send("ServerSimulation.RequestSceneData", v);
}

void ClientSimulationService::requestOwnedObjectsFromServer()
{
    // Ownership packets append to mOwnedCharacterIDs, so an id may stand there more than once and
    // is sent just once. Characters are the one kind of owned object requested here.
    std::vector<std::string> ids;
    for (const std::string& id : mOwnedCharacterIDs)
        if (!contains(ids, id))
            ids.push_back(id);
    ValueMap v;
    v["object-ids"] = Variant(toList(ids));
    send("ServerSimulation.RequestObjectData", v);
}

// Does not enter the loading queue, so the object does not count in getLoadPercentage.
void ClientSimulationService::requestObjectFromServer(const std::string& id)
{
    ValueMap v;
    v["object-id"] = Variant(id);
    send("ServerSimulation.RequestObjectData", v);
}

void ClientSimulationService::requestObjectsFromServer(const std::vector<std::string>& ids, bool setRequestedCount)
{
    // An id already waiting is not queued twice, though the request below still names it.
    for (const std::string& id : ids)
        if (!contains(mObjectsLoadingFromServer, id))
            mObjectsLoadingFromServer.push_back(id);
    if (setRequestedCount)
        mObjectsLoadingFromServerRequested = int(mObjectsLoadingFromServer.size());
    ValueMap v;
    v["object-ids"] = Variant(toList(ids));
    send("ServerSimulation.RequestObjectData", v);
}

std::string ClientSimulationService::addPositionListener(const SimulationPosition& position)
{
    // The id is made on the client, so the caller can remove the listener later without waiting
    // for an answer.
    const std::string id = ZylEngine::Platform::Guid::generateString();
    ValueMap v;
    // The spelling "listner-id" is the one that removePositionListener sends as well; the two must
    // stay the same.
    v["listner-id"] = Variant(id);
    // The packet gets a position of its own, independent of the caller's. The cast passes it as a
    // Serializable, the type the Variant is to hold.
    v["position"] = Variant(static_cast<ZylEngine::Base::Serializable*>(new SimulationPosition(position)));
    send("ServerSimulation.AddPositionListener", v);
    return id;
}

void ClientSimulationService::removePositionListener(const std::string& listenerID)
{
    ValueMap v;
    v["listner-id"] = Variant(listenerID);
    send("ServerSimulation.RemovePositionListener", v);
}

// Defines a pair of methods per use: the one for a single id wraps it in a list and calls the
// other, so the server receives the same packet form from both.
#define SERKALA_ID_LIST_REQUEST(single, plural, packet)                                                              \
    void ClientSimulationService::single(const std::string& id) { plural(std::vector<std::string>{id}); }           \
    void ClientSimulationService::plural(const std::vector<std::string>& ids)                                       \
    {                                                                                                                \
        ValueMap v;                                                                                                  \
        v["object-ids"] = Variant(toList(ids));                                                                      \
        send(packet, v);                                                                                             \
    }
SERKALA_ID_LIST_REQUEST(addObjectListener, addObjectListners, "ServerSimulation.AddObjectListeners")
SERKALA_ID_LIST_REQUEST(removeObjectListener, removeObjectListeners, "ServerSimulation.RemoveObjectListeners")
SERKALA_ID_LIST_REQUEST(addObjectSceneListener, addObjectSceneListners, "ServerSimulation.AddObjectSceneListeners")
SERKALA_ID_LIST_REQUEST(removeObjectSceneListener, removeObjectSceneListeners,
                        "ServerSimulation.RemoveObjectSceneListeners")
#undef SERKALA_ID_LIST_REQUEST

void ClientSimulationService::requestSceneObjectDigests(const SimulationPosition& position)
{
    // The answer comes back as a SceneObjectDigests packet, which decides what to load from where.
    ValueMap v;
    v["position"] = Variant(static_cast<ZylEngine::Base::Serializable*>(new SimulationPosition(position)));
    send("ServerSimulation.RequestSceneObjectDigests", v);
}

// Packets

void ClientSimulationService::onPacket(const std::string& name, const ValueMap& values)
{
    // Leaves "ClientSimulation.Status" of the full message name. The listeners are registered with
    // this prefix, so the name is long enough to cut.
    const std::string packet = name.substr(std::string(PacketPrefix).size());
    // Mended: a packet with a missing or mistyped field threw out of the broadcast half-handled;
    // each packet is now checked before anything is stored, and a bad one is logged and dropped
    // whole, so the next packet is handled as usual.
    try {
        // The names must match those in Packets; one that matches no branch is ignored.
        if (packet == "ClientSimulation.Status")
            onStatusPacket(values);
        else if (packet == "ClientSimulation.SimulationSceneSettings")
            onSceneSettings(values);
        else if (packet == "ClientSimulation.InstanceData")
            onObjectDataPacket(values);
        else if (packet == "ClientSimulation.SendMessageToInstance")
            onSendMessageToSimulationObject(values);
        else if (packet == "ClientSimulation.NotifyPositionChanged")
            logSimulationEvent("OBJECT MOVED");
        else if (packet == "ClientSimulation.NotifyOrientationChanged")
            onNotifySimulationObjectOrientationChanged(values);
        else if (packet == "ClientSimulation.NotifyValueChanged")
            onNotifySimulationObjectValueChanged(values);
        else if (packet == "ClientSimulation.ServerInformation") {
            // Replaces the earlier information as a whole, before the event is raised, so that
            // listeners find the new values.
            mServerInformation = values;
            raise("OnServerInformationReceived", ValueMap());
        } else if (packet == "ClientSimulation.SimulationInformation") {
            mSimulationInformation = values;
            raise("OnSimulationInformationReceived", ValueMap());
        } else if (packet == "ClientSimulation.OwnershipInformation")
            onOwnershipInformationPacket(values);
        else if (packet == "ClientSimulation.SceneObjectDigests")
            onSceneObjectDigestsPacket(values);
    } catch (const ZylEngine::Exception& error) {
        logSimulationEvent("Dropped the packet " + packet + ": " + error.getMessage());
    } catch (const std::exception& error) {
        // Mended: a standard-library error (a range error of a lookup the packet steered) left
        // this handler and ended the client; whatever a packet makes fail drops that packet.
        logSimulationEvent("Dropped the packet " + packet + ": " + error.what());
    }
}

// Both fields are read and checked before a member changes, so a bad packet leaves the old status
// in place.
void ClientSimulationService::onStatusPacket(const ValueMap& values)
{
    const Variant& complete = required(values, "load-complete");
    if (complete.getType() != Variant::ValueType::Bool)
        throw ZylEngine::Exception("the field \"load-complete\" is not a flag");
    const float percentage = required(values, "load-percentage").getAsFloat();
    mServerLoaded = complete.getBool();
    mServerLoadPercentage = percentage;
    if (mServerLoaded) {
        // Asks for the owned objects known so far. If the ownership packet comes after this one,
        // its handler sends the request itself, so either order works.
        requestOwnedObjectsFromServer();
        raise("OnServerStatusReady", ValueMap());
    } else {
        // Listeners get the packet's own fields, the percentage included.
        raise("OnServerStatusUpdate", values);
    }
}

void ClientSimulationService::onSceneSettings(const ValueMap& values)
{
    const std::string sceneID = requiredString(values, "scene-id");
    const std::string className = requiredString(values, "scene-class-name");
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    // Mended: any registered class was taken as a scene; the class must name the scene interface
    // among its bases and be one, else nothing is stored.
    std::vector<std::string> sceneClasses;
    // Lists the class names registered under the scene interface, to compare the packet's class
    // name with.
    factory.getFactoryList(sceneClasses, "ClientSimulationScene");
    if (!contains(sceneClasses, className))
        throw ZylEngine::Exception("the class " + className + " is not a ClientSimulationScene");
    RefPointer<ClientSimulationScene> scene(factory.createAs<ClientSimulationScene>(className, values));
    if (!scene)
        throw ZylEngine::Exception("the class " + className + " made no scene");

    // Mended: a second scene of a held id replaced the first with its objects still placed in it;
    // they are taken out first, so no node or subscription of the old scene stays behind.
    if (mSimulationScenes.count(sceneID)) {
        // Must run before the new scene is stored, because deactivateInstance finds the old scene
        // through the map. The instances stay held but inactive until something places them again,
        // such as a digest packet.
        for (auto& [id, instance] : mSimulationObjectInstances)
            if (instance && instance->isActiveClient() && instance->getPosition().getSceneID() == sceneID)
                deactivateInstance(*instance);
    }
    mSimulationScenes[sceneID] = scene;
    // The scene learns its service and id before the event below lets other code use it.
    scene->notifyClientSimulationService(this, sceneID);
    ValueMap event;
    event["scene-id"] = Variant(sceneID);
    raise("OnSceneSettingsReceived", event);
}

void ClientSimulationService::onObjectDataPacket(const ValueMap& values)
{
    const std::string id = optionalString(values, "objectid");
    const ValueMap& instanceValues = optionalMap(values, "instancevalues");
    RefPointer<SimulationObjectInstance> instance(new SimulationObjectInstance());
    instance->readFromValueMap(instanceValues);
    // The packet's id overrides one found among the instance values, so that the instance and its
    // key in the map agree.
    instance->setInstanceID(id);

    // Mended: a second InstanceData for a held id replaced the instance while the old one stayed
    // active (its node in the scene, its message subscriptions alive); it is deactivated first.
    // Mended: when the new look could not be built, the old object was gone and the new one's
    // node stayed in the scene; the new instance is now placed before it is stored, and on
    // failure the old one is placed again and kept.
    RefPointer<SimulationObjectInstance> old(getSimulationObjectInstance(id));
    // Read before the deactivation below, which ends that state. On failure, just an instance that
    // was placed before is placed again.
    const bool oldWasActive = old && old->isActiveClient();
    if (old)
        deactivateInstance(*old);
    try {
        activateInstance(*instance);
    } catch (...) {
        // The map still holds the old instance at this point, so putting it back into the scene
        // restores the former state.
        if (oldWasActive) {
            try {
                activateInstance(*old);
            } catch (const ZylEngine::Exception& error) {
                logSimulationEvent("The object " + id + " could not be placed again: " + error.getMessage());
            }
        }
        // Passed on to onPacket, which logs the reason and drops the packet.
        throw;
    }
    mSimulationObjectInstances[id] = instance;
    instancesChanged();
    // The maps of owned objects hold the instance itself, so they must be pointed at the new one.
    // For characters an event is raised as well.
    if (contains(mOwnedCharacterIDs, id)) {
        mOwnedCharacters[id] = instance;
        ValueMap event;
        event["objectid"] = Variant(id);
        raise("OnOwnedCharacterObjectChanged", event);
    }
    if (contains(mOwnedPropertyIDs, id))
        mOwnedProperties[id] = instance;
    if (contains(mOwnedVehicalIDs, id))
        mOwnedVehicals[id] = instance;
    if (contains(mOwnedCreatureIDs, id))
        mOwnedCreatures[id] = instance;
    // Comes after the placing, so an object counts as outstanding in getLoadPercentage until it is
    // stored. An id that was not queued changes nothing.
    mObjectsLoadingFromServer.erase(std::remove(mObjectsLoadingFromServer.begin(), mObjectsLoadingFromServer.end(), id),
                                    mObjectsLoadingFromServer.end());
}

void ClientSimulationService::onSendMessageToSimulationObject(const ValueMap& values)
{
    try {
        const std::string id = optionalString(values, "instance-id");
        const std::string type = optionalString(values, "message-type");
        // Holds the instance for the length of the call, as its handlers may remove it from the
        // map. An id that is not held is ignored.
        RefPointer<SimulationObjectInstance> instance(getSimulationObjectInstance(id));
        if (instance)
            instance->onMessageServerToClient(type, values, *mClientCallbackFunctions);
    } catch (...) {
        // A message the instance cannot take is dropped without a notice.
    }
}

void ClientSimulationService::onNotifySimulationObjectOrientationChanged(const ValueMap& values)
{
    // The fields are read before the lookup, so a malformed packet is reported even when the
    // instance is not held. An unknown instance is ignored without a notice.
    const std::string id = requiredString(values, "instanceid");
    const ZylEngine::Math::Quaternion orientation = required(values, "orientation").getQuaternion();
    if (SimulationObjectInstance* instance = getSimulationObjectInstance(id))
        instance->setOrientationClient(orientation, mClientCallbackFunctions.get());
}

void ClientSimulationService::onNotifySimulationObjectValueChanged(const ValueMap& values)
{
    // Follows the pattern of the orientation packet: all three fields must be present before the
    // instance is looked up.
    const std::string id = requiredString(values, "instanceid");
    const std::string name = requiredString(values, "name");
    const Variant value = required(values, "value");
    if (SimulationObjectInstance* instance = getSimulationObjectInstance(id))
        instance->setValueClient(name, value, mClientCallbackFunctions.get());
}

void ClientSimulationService::onOwnershipInformationPacket(const ValueMap& values)
{
    // The four lists are read before one is stored, so a field that cannot be read leaves the
    // ownership unchanged.
    const auto characters = optionalStringList(values, "characters");
    const auto properties = optionalStringList(values, "properties");
    const auto vehicals = optionalStringList(values, "vehicals");
    const auto creatures = optionalStringList(values, "creatures");
    // New ids are added to those already known and nothing is taken out, so an id can appear
    // twice.
    mOwnedCharacterIDs.insert(mOwnedCharacterIDs.end(), characters.begin(), characters.end());
    mOwnedPropertyIDs.insert(mOwnedPropertyIDs.end(), properties.begin(), properties.end());
    mOwnedVehicalIDs.insert(mOwnedVehicalIDs.end(), vehicals.begin(), vehicals.end());
    mOwnedCreatureIDs.insert(mOwnedCreatureIDs.end(), creatures.begin(), creatures.end());
    raise("OnOwnershipInformationReceived", ValueMap());
    // Before loading is complete nothing is requested; onStatusPacket does it once the server is
    // ready.
    if (mServerLoaded)
        requestOwnedObjectsFromServer();
}

void ClientSimulationService::onSceneObjectDigestsPacket(const ValueMap& values)
{
    const std::string sceneID = requiredString(values, "scene-id");
    const Variant& digests = required(values, "object-digests");
    if (digests.getType() != Variant::ValueType::List)
        throw ZylEngine::Exception("the field \"object-digests\" is not a list");
    struct Digest {
        std::string id, checksum;
    };
    // The whole packet is read into this list first, so a bad entry at the end stops it before an
    // object is placed or requested.
    std::vector<Digest> list;
    for (const Variant& entry : digests.getList()) {
        if (entry.getType() != Variant::ValueType::Map)
            throw ZylEngine::Exception("a digest is not a map");
        const ValueMap& digest = entry.getMap();
        // Demanded as part of a complete digest, though its value is not used here.
        required(digest, "position");
        list.push_back({requiredString(digest, "object-id"), requiredString(digest, "checksum")});
    }
    // Digests of a scene that is not held are ignored, as their objects could not be placed.
    if (!getSimulationScene(sceneID))
        return;
    std::vector<std::string> cached, requested;
    for (const Digest& digest : list) {
        SimulationObjectInstance* instance = getSimulationObjectInstance(digest.id);
        if (!instance) {
            // An empty checksum means that nothing usable is cached, so it is not accepted as a
            // match even when the digest's is empty too. A cached "a1" against a digest "b2" sends
            // the id to the server list.
            const std::string checksum = getCachedObjectChecksum(digest.id);
            (!checksum.empty() && checksum == digest.checksum ? cached : requested).push_back(digest.id);
        } else if (!instance->isActiveClient()) {
            // Held but not placed: its data came before the scene, or it was loaded from the
            // cache, which stores instances without placing them.
            activateInstance(*instance);
        }
    }
    // Both calls set their requested count, so the progress starts again from the present queues.
    loadCachedObjects(cached, true);
    requestObjectsFromServer(requested, true);
    ValueMap event;
    event["scene-id"] = Variant(sceneID);
    raise("OnSceneObjectDigestsReceived", event);
}

// Object cache

bool ClientSimulationService::isCacheableID(const std::string& id)
{
    if (id.empty())
        return false;
    // Spelled out as ASCII ranges, so the result does not depend on the locale: "item_7" passes,
    // "a.b" and "a/b" do not.
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

void ClientSimulationService::setCacheDirectory(const std::string& directory)
{
    mCacheDirectory = directory;
    ZylEngine::IO::createDirectoryIfMissing(directory + "/scenes");
}

std::string ClientSimulationService::getCachedObjectChecksum(const std::string& id) const
{
    // Mended: the id came from the server and became part of a path as it was, so "../" or "/"
    // reached files outside the cache; other ids count as not cached.
    if (!isCacheableID(id))
        return std::string();
    // The name is joined directly to the directory, which must therefore end with a separator.
    const std::string path = getObjectCacheDirectory() + id + ".checksum.txt";
    // With an error code the check does not throw; a path that cannot be examined counts as not
    // cached.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::string();
    try {
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString(path, text);
        // The content is compared as it stands, so the file must hold the checksum and nothing
        // else, not even a line break.
        return text;
    } catch (const ZylEngine::Exception&) {
        return std::string();
    }
}

void ClientSimulationService::loadObjectFromCache(const std::string& id)
{
    if (!isCacheableID(id))
        return;
    // The object's data lies beside its checksum file, under the same id.
    const std::string path = getObjectCacheDirectory() + id + ".gameobject.json";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;
    try {
        std::string text;
        ZylEngine::IO::FileStream::readFileIntoString(path, text);
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text, values, false, false, false);
        RefPointer<SimulationObjectInstance> instance(new SimulationObjectInstance());
        instance->readFromValueMap(values);
        if (SimulationObjectInstance* old = getSimulationObjectInstance(id))
            if (old != instance.get()) {
                // Keeps the old instance alive through its deactivation, even if its map entry
                // goes meanwhile.
                RefPointer<SimulationObjectInstance> keep(old);
                deactivateInstance(*old);
            }
        // Stored but not placed in a scene; a digest packet that names the id places it.
        mSimulationObjectInstances[id] = instance;
        instancesChanged();
    } catch (const ZylEngine::Exception& failure) {
        // The id has already left the queue, so a damaged file is reported once and not read again
        // each frame.
        logSimulationEvent("Could not read the cached object " + id + ": " + failure.getMessage());
    }
}

void ClientSimulationService::loadCachedObjects(const std::vector<std::string>& ids, bool setRequestedCount)
{
    // An id already waiting is not queued twice; the frame update then loads the queue one object
    // at a time.
    for (const std::string& id : ids)
        if (!contains(mObjectsLoadingFromCache, id))
            mObjectsLoadingFromCache.push_back(id);
    if (setRequestedCount)
        mObjectsLoadingFromCacheRequested = int(mObjectsLoadingFromCache.size());
}

float ClientSimulationService::getLoadPercentage() const
{
    // Both sources count as one total. With nothing requested the loading counts as complete,
    // which also avoids dividing by zero.
    const int requested = mObjectsLoadingFromServerRequested + mObjectsLoadingFromCacheRequested;
    if (requested < 1)
        return 1.0f;
    // For example, 4 objects requested from the server and 6 from the cache, with 1 and 2 still
    // waiting, give 1 - 3/10 = 0.7.
    const float remaining = float(mObjectsLoadingFromServer.size() + mObjectsLoadingFromCache.size());
    // Mended: queues that outgrew their requested counts (ids queued without setting the count)
    // gave a negative progress; it stays in 0..1.
    return std::clamp(1.0f - remaining / float(requested), 0.0f, 1.0f);
}

} // namespace Serkala
