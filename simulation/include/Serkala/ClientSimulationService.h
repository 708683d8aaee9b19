#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine {
class Core;
}
namespace ZylGraphics {
class Scene;
}
namespace ZylPhysics {
class PhysicsScene;
}

namespace Serkala {

class CameraManager;
class ClientCallbackFunctions;
class ClientSimulationScene;
class ClientWorldTimeSync;
class SimulationObjectInstance;
class SimulationPosition;

/// The client simulation: the objects and scenes the client knows, the client's side of the
/// simulation protocol (requests broadcast as "SimulationServerConnection.Send." + packet, packets
/// heard as "SimulationServerConnection.OnPacket." + packet), local message subscriptions of
/// instances, world time and the object cache.
///
/// Made with the core (`ClientSimulationService(core)`) it listens to the protocol and loads the
/// object templates; the default constructor makes a bare service (tables only) that derived
/// test services use.
class ClientSimulationService : public ZylEngine::Base::Service {
public:
    using InstanceMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectInstance>>;
    using SceneMap = std::map<std::string, ZylEngine::Tools::RefPointer<ClientSimulationScene>>;
    using SubscriptionMap = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

    /// Seconds between status requests while the server is loading.
    static constexpr double StatusInterval = 0.2;

    ClientSimulationService();
    explicit ClientSimulationService(ZylEngine::Core& core);
    ClientSimulationService(const ClientSimulationService& other);
    ClientSimulationService& operator=(const ClientSimulationService& other);
    ~ClientSimulationService() override;

    std::string getClassName() const override { return "ClientSimulationService"; }
    void onFrameUpdate(ZylEngine::Core& core, float delta) override;

    /// Forwards the engine message to the instance as a client-to-client message of the type.
    virtual void addClientMessageSubscription(const std::string& messageName, const std::string& instanceID,
                                              const std::string& messageType);
    virtual void removeClientMessageSubscription(const std::string& messageName, const std::string& instanceID,
                                                 const std::string& messageType);
    virtual ClientSimulationScene* getSimulationScene(const std::string& sceneID) const;

    ClientCallbackFunctions& getClientCallbackFunctions() const { return *mClientCallbackFunctions; }
    ClientWorldTimeSync& getWorldTimeSync() const { return *mWorldTimeSync; }
    SimulationObjectInstance* getSimulationObjectInstance(const std::string& id) const;
    const InstanceMap& getSimulationObjectInstances() const { return mSimulationObjectInstances; }
    ZylGraphics::Scene* getGraphicsScene(const std::string& sceneID) const;
    ZylPhysics::PhysicsScene* getPhysicsScene(const std::string& sceneID) const;
    CameraManager* getCamaraManager(const std::string& sceneID) const;
    const SubscriptionMap& getClientMessageSubscriptions() const { return mClientMessageSubscriptions; }

    const std::vector<std::string>& getOwnedCharacterIDs() const { return mOwnedCharacterIDs; }
    const std::vector<std::string>& getOwnedVehicalIDs() const { return mOwnedVehicalIDs; }
    const std::vector<std::string>& getOwnedPropertyIDs() const { return mOwnedPropertyIDs; }
    const std::vector<std::string>& getOwnedCreatureIDs() const { return mOwnedCreatureIDs; }
    const InstanceMap& getOwnedCharacters() const { return mOwnedCharacters; }
    const InstanceMap& getOwnedVehicals() const { return mOwnedVehicals; }
    const InstanceMap& getOwnedProperties() const { return mOwnedProperties; }
    const InstanceMap& getOwnedCreatures() const { return mOwnedCreatures; }
    const ZylEngine::Tools::ValueMap& getServerInformation() const { return mServerInformation; }
    const ZylEngine::Tools::ValueMap& getSimulationInformation() const { return mSimulationInformation; }
    float getServerLoadPercentage() const { return mServerLoadPercentage; }
    bool getServerLoaded() const { return mServerLoaded; }

    /// Takes the objects out of their scenes and forgets them.
    void deactivateSimulationObjects(const std::vector<std::string>& ids);

    // Requests to the server
    void addSimulationSceneSubscriber(const std::string& sceneID, int lod, int pageX, int pageZ);
    void removeSimulationSceneSubscriber(const std::string& sceneID, int lod, int pageX, int pageZ);
    void loadSimulationScene(const std::string& sceneID);
    void requestOwnedObjectsFromServer();
    void requestObjectFromServer(const std::string& id);
    void requestObjectsFromServer(const std::vector<std::string>& ids, bool setRequestedCount);
    std::string addPositionListener(const SimulationPosition& position);
    void removePositionListener(const std::string& listenerID);
    void addObjectListener(const std::string& id);
    void addObjectListners(const std::vector<std::string>& ids);
    void removeObjectListener(const std::string& id);
    void removeObjectListeners(const std::vector<std::string>& ids);
    void addObjectSceneListener(const std::string& id);
    void addObjectSceneListners(const std::vector<std::string>& ids);
    void removeObjectSceneListener(const std::string& id);
    void removeObjectSceneListeners(const std::vector<std::string>& ids);
    void requestSceneObjectDigests(const SimulationPosition& position);

    /// (Re)reads the templates of the source folders through the resource manager; a program
    /// whose sources are added after the service calls it once they are in place.
    void loadSimulationObjectTemplates();

    // Object cache and load progress
    void setCacheDirectory(const std::string& directory);
    std::string getCacheDirectory() const { return mCacheDirectory; }
    std::string getObjectCacheDirectory() const { return mCacheDirectory + "objects/"; }
    /// Empty when the object is not cached, or when the id cannot name a cache file.
    std::string getCachedObjectChecksum(const std::string& id) const;
    void loadObjectFromCache(const std::string& id);
    void loadCachedObjects(const std::vector<std::string>& ids, bool setRequestedCount);
    int getObjectsLoadingFromCacheRemaining() const { return int(mObjectsLoadingFromCache.size()); }
    int getObjectsLoadingFromServerRemaining() const { return int(mObjectsLoadingFromServer.size()); }
    int getObjectsLoadingFromCacheRequested() const { return mObjectsLoadingFromCacheRequested; }
    int getObjectsLoadingFromServerRequested() const { return mObjectsLoadingFromServerRequested; }
    /// In 0..1: 1 with nothing requested.
    float getLoadPercentage() const;
    /// Ids that may become cache file names: [0-9A-Za-z_-]+.
    static bool isCacheableID(const std::string& id);

private:
    void registerListeners(ZylEngine::Core& core);
    void send(const std::string& packet, const ZylEngine::Tools::ValueMap& values);
    void raise(const std::string& event, const ZylEngine::Tools::ValueMap& values);
    void activateInstance(SimulationObjectInstance& instance);
    void deactivateInstance(SimulationObjectInstance& instance);
    void onSubscribedMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onAddSimulationObjectSourceDirectory(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onPacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onStatusPacket(const ZylEngine::Tools::ValueMap& values);
    void onSceneSettings(const ZylEngine::Tools::ValueMap& values);
    void onObjectDataPacket(const ZylEngine::Tools::ValueMap& values);
    void onSendMessageToSimulationObject(const ZylEngine::Tools::ValueMap& values);
    void onNotifySimulationObjectOrientationChanged(const ZylEngine::Tools::ValueMap& values);
    void onNotifySimulationObjectValueChanged(const ZylEngine::Tools::ValueMap& values);
    void onOwnershipInformationPacket(const ZylEngine::Tools::ValueMap& values);
    void onSceneObjectDigestsPacket(const ZylEngine::Tools::ValueMap& values);

    std::string mCacheDirectory;
    InstanceMap mSimulationObjectInstances;
    std::vector<std::string> mSimulationObjectSourceDirectories;
    std::vector<std::string> mObjectsLoadingFromCache;
    int mObjectsLoadingFromCacheRequested = 0;
    std::vector<std::string> mObjectsLoadingFromServer;
    int mObjectsLoadingFromServerRequested = 0;
    ZylEngine::Tools::RefPointer<ClientCallbackFunctions> mClientCallbackFunctions;
    SceneMap mSimulationScenes;
    SubscriptionMap mClientMessageSubscriptions;
    ZylEngine::Tools::RefPointer<ClientWorldTimeSync> mWorldTimeSync;
    std::vector<std::string> mOwnedCharacterIDs, mOwnedVehicalIDs, mOwnedPropertyIDs, mOwnedCreatureIDs;
    InstanceMap mOwnedCharacters, mOwnedVehicals, mOwnedProperties, mOwnedCreatures;
    ZylEngine::Tools::ValueMap mServerInformation;
    ZylEngine::Tools::ValueMap mSimulationInformation;
    /// Per message name, the held subscribers and their types, made at the first delivery after
    /// a change of the subscriptions or of the held instances.
    struct Delivery {
        ZylEngine::Tools::RefPointer<SimulationObjectInstance> instance;
        std::vector<std::string> types;
    };
    /// One subscriber and type, with the instance's listeners of the type as they stood at the
    /// listener epoch the entries were made at: targets[begin, end) of ResolvedDeliveries.
    /// The instance is held by the Delivery.
    struct ResolvedDelivery {
        SimulationObjectInstance* instance;
        const std::string* type;
        size_t begin, end;
    };
    /// Consecutive targets delivered to by one handler with one message type: those before
    /// `end`, from the previous run's end.
    struct HandlerRun {
        ClientComponentMessageListener::DirectHandler handler;
        const std::string* type;
        size_t end;
    };
    struct ResolvedDeliveries {
        uint64_t epoch = 0;
        std::vector<ResolvedDelivery> entries;
        /// Every entry's listeners one after the other: the object its handler is called on
        /// (the listener itself when it has no direct handler) and the instance.
        std::vector<ClientComponentMessageListener::DirectTarget> targets;
        std::vector<HandlerRun> runs;
        /// The instances' lists the listeners come from, held so they stay alive and unchanged.
        std::vector<std::shared_ptr<const SimulationObjectInstance::ClientListenerList>> lists;

        /// The entry a target belongs to.
        size_t entryOf(size_t target) const;
        /// Calls the handlers of targets[i, end) in order, stopping before a target once `epoch`
        /// differs from `expected`; returns where it stopped.
        size_t deliver(size_t i, size_t end, const ZylEngine::Tools::ValueMap& values,
                       ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch, uint64_t expected,
                       size_t& reached) const;
    };
    struct DeliveryList {
        std::vector<Delivery> subscribers;
        /// Remade when any instance's client-to-client listeners have changed since.
        mutable std::shared_ptr<const ResolvedDeliveries> resolved;
    };
    mutable std::map<std::string, std::shared_ptr<const DeliveryList>> mDeliveries;
    static std::shared_ptr<const ResolvedDeliveries> resolveDeliveries(const DeliveryList& deliveries,
                                                                       uint64_t epoch);
    /// The handler of listeners without a direct one: each listener's onMessage.
    static size_t runListeners(const ClientComponentMessageListener::DirectHandler& handler,
                               const ClientComponentMessageListener::DirectTarget* targets, size_t i, size_t end,
                               const std::string& type, const ZylEngine::Tools::ValueMap& values,
                               ClientCallbackFunctions& callbacks, const std::atomic<uint64_t>& epoch,
                               uint64_t expected, size_t& reached);
    /// Logs a handler's failure at the target; returns the entry to go on with.
    static size_t deliveryFailed(const ResolvedDeliveries& resolved, size_t target, const std::string& message);
    void instancesChanged() { mDeliveries.clear(); }
    double mStatusTime = 0.0;
    float mServerLoadPercentage = 0.0f;
    bool mServerLoaded = false;
    bool mListening = false;
};

} // namespace Serkala
