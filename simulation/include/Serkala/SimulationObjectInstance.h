#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectComponent.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "Serkala/SimulationPosition.h"
#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Platform/CountdownTimer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace ZylGraphics {
class Scene;
}

namespace Serkala {

/// One object of the world: a template's components by id, a state, tags, a position, message
/// listeners in four directions and the flags of being active on the server and the client.
/// Its values are its components' values, addressed as "component.value".
class SimulationObjectInstance : public ZylEngine::Base::Object {
public:
    using ComponentMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectComponent>>;
    using TemplateMap = std::map<std::string, ZylEngine::Tools::RefPointer<SimulationObjectTemplate>>;
    /// Each type's listeners are one list, delivered from in place: adding or removing while a
    /// delivery is under way (or while a copied instance shares the list) builds a new list and
    /// keeps the old one alive until the deliveries end, so handlers may add or remove listeners
    /// at no cost per message.
    using ServerListenerList = std::vector<ZylEngine::Tools::RefPointer<ServerComponentMessageListener>>;
    using ClientListenerList = std::vector<ZylEngine::Tools::RefPointer<ClientComponentMessageListener>>;
    using ServerListenerMap = std::map<std::string, std::shared_ptr<ServerListenerList>>;
    using ClientListenerMap = std::map<std::string, std::shared_ptr<ClientListenerList>>;

    SimulationObjectInstance();
    SimulationObjectInstance(const std::string& instanceID, const std::string& templateID, const std::string& stateID);
    explicit SimulationObjectInstance(const ZylEngine::Tools::ValueMap& values);
    SimulationObjectInstance(const SimulationObjectInstance& other);
    SimulationObjectInstance& operator=(const SimulationObjectInstance& other);
    ~SimulationObjectInstance() override;

    static void* factory(const ZylEngine::Tools::ValueMap& values);
    static std::string getClassNameStatic() { return "SimulationObjectInstance"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    /// A new instance read from this one's full form; the caller takes the first reference.
    SimulationObjectInstance* clone() const;

    static void setSimulationObjectTemplates(const TemplateMap& templates);
    static const TemplateMap& getSimulationObjectTemplates() { return mStaticTemplates; }
    /// True when the id is made only of letters, digits, "-" and "_" (and is not empty).
    static bool isValidInstanceID(const std::string& id);

    // Template and components
    /// Binds the template; an unknown id throws a ZylEngine::Exception naming it.
    void setSimulationObjectTemplateID(const std::string& templateID);
    const std::string& getSimulationObjectTemplateID() const { return mTemplateID; }
    SimulationObjectTemplate* getSimulationObjectTemplate() const { return mTemplate; }
    void addComponent(const std::string& id, SimulationObjectComponent* component);
    SimulationObjectComponent* getComponent(const std::string& id) const;
    SimulationObjectComponent* findComponent(const std::string& className) const;
    void removeComponent(const std::string& id);
    void clearComponents();
    const ComponentMap& getComponents() const { return mComponents; }

    const std::string& getInstanceID() const { return mInstanceID; }
    void setInstanceID(const std::string& id) { mInstanceID = id; }

    // Values
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& path, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& path) const override;
    virtual void setValueServer(const std::string& path, const ZylEngine::Tools::Variant& value,
                                ServerCallbackFunctions& callbacks, bool unused, bool notifyClients);
    virtual void setValueClient(const std::string& path, const ZylEngine::Tools::Variant& value,
                                ClientCallbackFunctions* callbacks);

    // Tags
    void setInstanceTags(const std::vector<std::string>& tags) { mInstanceTags = tags; }
    void addInstanceTag(const std::string& tag);
    void removeInstanceTag(const std::string& tag);
    const std::vector<std::string>& getInstanceTags() const { return mInstanceTags; }
    void setSimulationObjectTags(const std::vector<std::string>& tags) { mSimulationObjectTags = tags; }
    const std::vector<std::string>& getSimulationObjectTags() const { return mSimulationObjectTags; }
    void getTags(std::vector<std::string>& out) const;

    // Priority
    SimulationPriority getUpdatePriority() const;
    void setInstanceUpdatePriority(SimulationPriority priority) { mInstanceUpdatePriority = priority; }

    // States
    const std::string& getActiveStateID() const { return mStateID; }
    float getStateTime() const { return mStateTime; }
    void applyStateServer(const std::string& stateID, ServerCallbackFunctions& callbacks, bool broadcast, bool setTime,
                          float time);
    void applyStateClient(const std::string& stateID, ClientCallbackFunctions* callbacks, bool setTime, float time);

    // Activation
    void activateServer(ServerCallbackFunctions& callbacks);
    void deactivetServer(ServerCallbackFunctions& callbacks);
    void activateClient(ZylGraphics::SceneNode* node, ClientCallbackFunctions* callbacks);
    void deactivteClient(ZylGraphics::Scene& scene, ClientCallbackFunctions* callbacks);
    bool isActiveServer() const { return mActiveServer; }
    bool isActiveClient() const { return mActiveClient; }
    ZylGraphics::SceneNode* getSceneNode() const { return mSceneNode; }
    void onUpdateServer(ServerCallbackFunctions& callbacks);
    void prepareforRenderingClient();

    // Position
    const SimulationPosition& getPosition() const { return *mPosition; }
    const ZylEngine::Math::Quaternion& getOrientation() const { return mPosition->getOrientation(); }
    void setInitialPosition(const SimulationPosition& position);
    void setPositionServer(const SimulationPosition& position, ServerCallbackFunctions& callbacks, bool broadcast);
    void setOrientationServer(const ZylEngine::Math::Quaternion& orientation, ServerCallbackFunctions& callbacks,
                              bool unused, bool broadcast);
    void setPositionClient(const SimulationPosition& position, ClientCallbackFunctions* callbacks);
    void setOrientationClient(const ZylEngine::Math::Quaternion& orientation, ClientCallbackFunctions* callbacks);
    void translateClient(const ZylEngine::Math::Vector3& offset, ClientCallbackFunctions& callbacks);
    void translateServer(const ZylEngine::Math::Vector3&, ServerCallbackFunctions&, bool) {}

    // Interaction, statistics
    void notifyInteractClient(const std::string& sourceObjectID, ClientCallbackFunctions& callbacks);
    void notifyInteractServer(const std::string& sourceObjectID, const std::string& connectionID,
                              ServerCallbackFunctions& callbacks);
    float getStatisticValue(const std::string& name) const;

    // Saving
    void flagServerSaveDirty(float delay);
    void clearServerSaveDirty() { mSaveDirty = false; }
    bool getServerSaveDirty() const { return mSaveDirty; }
    bool getServerSaveDue() const;
    float getServerSaveTimeRemaining() const { return mSaveCountdown.getTimeRemaining(); }

    // Messages
    void addServerToServerListener(const std::string& type, ServerComponentMessageListener* listener);
    void addClientToServerListener(const std::string& type, ServerComponentMessageListener* listener);
    void addServerToClientListener(const std::string& type, ClientComponentMessageListener* listener);
    void addClientToClientListener(const std::string& type, ClientComponentMessageListener* listener);
    /// Removes every listener of the type in that direction whose target is the object, so a
    /// component can undo on deactivation what it added on activation.
    void removeServerToServerListener(const std::string& type, const void* target);
    void removeClientToServerListener(const std::string& type, const void* target);
    void removeServerToClientListener(const std::string& type, const void* target);
    void removeClientToClientListener(const std::string& type, const void* target);
    size_t getListenerCount(const std::string& direction, const std::string& type) const;

    void onMessageServerToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                 ServerCallbackFunctions& callbacks);
    void onMessageClientToServer(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                 ServerCallbackFunctions& callbacks);
    void onMessageServerToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                 ClientCallbackFunctions& callbacks);
    void onMessageClientToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                 ClientCallbackFunctions& callbacks);
    /// onMessageClientToClient for a caller that holds a reference to the instance for the whole
    /// call (the instance then takes none of its own): the service's frame-by-frame deliveries.
    void onHeldMessageClientToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                     ClientCallbackFunctions& callbacks);
    /// A number that changes whenever the client-to-client listeners of any instance change
    /// (added, removed, or the table replaced by an assignment).
    static uint64_t getClientToClientListenerEpoch()
    {
        return mClientToClientListenerEpoch.load(std::memory_order_relaxed);
    }
    static const std::atomic<uint64_t>& clientToClientListenerEpoch() { return mClientToClientListenerEpoch; }
    /// The client-to-client listeners of the type as they stand (null when there are none),
    /// shared: while the caller holds the list the instance neither changes it in place nor
    /// frees it (a change gives the instance a new list), so its listeners stay alive as listed.
    std::shared_ptr<const ClientListenerList> shareClientToClientListeners(const std::string& type) const;
    /// Logs a client-to-client message of the type that failed in a delivery made by a caller.
    void logClientToClientFailure(const std::string& type, const std::string& message) const;

    void sendToClient(const std::string& connectionID, bool owned) const;

    // Value-map and stream forms
    using Object::writeStream;
    using Object::writeToValueMap;
    void writeStream(ZylEngine::Base::Stream& stream) const override;
    void readStream(const ZylEngine::Base::Stream& stream) override;
    void writeToValueMap(ZylEngine::Tools::ValueMap& values) const override;
    void saveToValueMap(ZylEngine::Tools::ValueMap& values, const std::string& visibility) const;
    void saveToValueMap(ZylEngine::Tools::ValueMap& values, const std::vector<std::string>& include,
                        const std::vector<std::string>& exclude) const;
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

private:
    void registerBuiltInListeners(bool notifyValueChanged);
    void applyStateValues(const std::string& stateID);
    SimulationObjectComponent* resolvePath(const std::string& path, std::string& name) const;
    void writeFilteredValues(ZylEngine::Tools::ValueMap& out, const std::vector<std::string>& include,
                             const std::vector<std::string>& exclude) const;
    void logDispatchFailure(const char* direction, const std::string& type, const std::string& message) const;

    void onServerToClientApplyState(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                                    ClientCallbackFunctions&);
    void onServerToClientNotifyValueChanged(const std::string&, const ZylEngine::Tools::ValueMap&,
                                            SimulationObjectInstance&, ClientCallbackFunctions&);
    void onServerToServerSendToClient(const std::string&, const ZylEngine::Tools::ValueMap&, SimulationObjectInstance&,
                                      ServerCallbackFunctions&);
    void onClientToServerNotifyInteract(const std::string&, const ZylEngine::Tools::ValueMap&,
                                        SimulationObjectInstance&, ServerCallbackFunctions&);
    void onClientToServerAddObjectListener(const std::string&, const ZylEngine::Tools::ValueMap&,
                                           SimulationObjectInstance&, ServerCallbackFunctions&);
    void onClientToServerAddObjectSceneListener(const std::string&, const ZylEngine::Tools::ValueMap&,
                                                SimulationObjectInstance&, ServerCallbackFunctions&);
    void onClientToServerRemoveObjectListener(const std::string&, const ZylEngine::Tools::ValueMap&,
                                              SimulationObjectInstance&, ServerCallbackFunctions&);
    void onClientToServerRemoveObjectSceneListener(const std::string&, const ZylEngine::Tools::ValueMap&,
                                                   SimulationObjectInstance&, ServerCallbackFunctions&);

    std::string mTemplateID;
    ZylEngine::Tools::RefPointer<SimulationObjectTemplate> mTemplate;
    ComponentMap mComponents;
    std::vector<std::string> mSimulationObjectTags;
    std::string mInstanceID;
    ServerListenerMap mClientToServerListeners;
    ServerListenerMap mServerToServerListeners;
    ClientListenerMap mServerToClientListeners;
    ClientListenerMap mClientToClientListeners;
    /// Deliveries under way on this instance, and the lists replaced meanwhile (freed when the
    /// last delivery ends).
    int mDeliveryDepth = 0;
    std::vector<std::shared_ptr<void>> mRetiredListenerLists;
    SimulationPriority mInstanceUpdatePriority = Unset;
    std::string mStateID;
    float mStateTime = 0.0f;
    std::vector<std::string> mInstanceTags;
    ZylEngine::Tools::RefPointer<SimulationPosition> mPosition;
    double mLastUpdateTime = 0.0;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    bool mSaveDirty = false;
    ZylEngine::Platform::CountdownTimer mSaveCountdown;
    bool mActiveClient = false;
    bool mActiveServer = false;

    static TemplateMap mStaticTemplates;
    static std::atomic<uint64_t> mClientToClientListenerEpoch;
};

} // namespace Serkala
