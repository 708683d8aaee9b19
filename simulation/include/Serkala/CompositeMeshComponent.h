/*
 * Turns an object's parameters and a compositor description into the things drawn for it:
 * compositors, mesh instances, a skeleton and an animation mixer, held through RefPointers. The
 * read methods take value maps in, and the write methods put interface parameters and compositors
 * back into one. Value changes come in through onNotifyValueChanged, while messages come in
 * through handlers of two different signatures. The component also remembers which listeners and
 * which service subscription it registered, because removing them later has to name the same
 * things.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Serkala/ParameterLink.h"
#include "Serkala/SimulationObjectComponent.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/AnimationMixer.h"
#include "ZylEngine/Tools/ObjectAnimation.h"
#include "ZylGraphics/Compositing/MeshCompositor.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Scene/SceneNode.h"

namespace Serkala {

class ClientSimulationService;

/// The look of an object on the client: texture and mesh compositors, a skeleton and
/// animation layers read from a compositor description and kept up to date from the object's
/// parameters through parameter links.
class CompositeMeshComponent : public SimulationObjectComponent {
public:
    using TextureCompositorMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::TextureCompositor>>;
    using MeshCompositorMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::MeshCompositor>>;
    using MeshInstanceMap = std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::MeshInstance>>;
    using LinkMap = std::map<std::string, std::vector<ZylEngine::Tools::RefPointer<ParameterLink>>>;

    /// The layers the frame handler drives.
    static const std::vector<std::string>& getAnimationLayerNames();

    CompositeMeshComponent();
    explicit CompositeMeshComponent(const ZylEngine::Tools::ValueMap& values);
    // A member-by-member copy would leave both components pointing at the same compositors, scene
    // node and registered listeners, since RefPointers share their target. Check the definitions
    // of both copy operations whenever a member is added.
    CompositeMeshComponent(const CompositeMeshComponent& other);
    CompositeMeshComponent& operator=(const CompositeMeshComponent& other);
    ~CompositeMeshComponent() override;

    // The void* carries no type, so the receiver must cast it back to exactly the pointer type it
    // was made from. Going through another base class could give a wrong address.
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    // Gives the name without needing an instance. The virtual getClassName forwards here, so the
    // string is kept in one place; a derived class has to override the virtual one to report its
    // own name.
    static std::string getClassNameStatic() { return "CompositeMeshComponent"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    // The node comes by reference and is always there, but callbacks may be null, which means no
    // client simulation service is present. Test it before asking it for the service.
    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                          ClientCallbackFunctions* callbacks) override;
    void onNotifyValueChanged(SimulationObjectInstance& instance, const std::string& path,
                              const ZylEngine::Tools::Variant& value, ClientCallbackFunctions* callbacks) override;
    void onPrepareForRenderingClient(SimulationObjectInstance& instance) override;
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override;
    /// Removes what activation and registration added: the instance listeners, the frame
    /// subscription and the message-service listeners.
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override;

    void OnFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    // Unlike OnFrame, this is told which instance the message is for and gets the callbacks by
    // reference, so no null test is needed here.
    void OnFrame_ClientToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks);
    void onSetAnimation_ClientToClient(const std::string& type, const ZylEngine::Tools::ValueMap& values,
                                       SimulationObjectInstance& instance, ClientCallbackFunctions& callbacks);
    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    void updateSceneNode();

    void readTextureCompositorsFromMap(const ZylEngine::Tools::ValueMap& values);
    void readMeshCompositorsFromMap(const ZylEngine::Tools::ValueMap& values);
    void readConstantsFromMap(const ZylEngine::Tools::ValueMap& values);
    void readInterfaceParametersFromMap(const ZylEngine::Tools::ValueMap& values);
    void readParameterLinksFromMap(const ZylEngine::Tools::ValueMap& values, const std::string& prefix);
    void readParameterLinksFromList(const ZylEngine::Tools::ValueList& values, const std::string& prefix);
    void applyParameterLinks();
    void applyParameterLink(const std::string& parameter);
    void readSkeletonFromMap(const ZylEngine::Tools::ValueMap& values);
    // The result is typed as the engine's base Object, so a caller that needs more than that
    // interface has to cast it.
    ZylEngine::Base::Object* bindSkeletonBone(const std::string& name);
    static ZylEngine::Tools::AnimationBlendMode convertStringToAnimationBlendMode(const std::string& text);
    static std::string convertAnimationBlendModeToString(ZylEngine::Tools::AnimationBlendMode mode);

    void writeInterfaceParametersToMap(ZylEngine::Tools::ValueMap& values) const;
    void writeTextureCompositorsToMap(ZylEngine::Tools::ValueMap& values) const;
    void writeMeshCompositorsToMap(ZylEngine::Tools::ValueMap& values) const;

    const ZylEngine::Math::Transform& getTransform() const { return mTransform; }
    // The raw pointer holds no reference of its own. Put it in a RefPointer if it must outlive
    // this component's hold on the node.
    ZylGraphics::SceneNode* getSceneNode() const { return mSceneNode; }
    bool getDirty() const { return mDirty; }
    // This and the other getters returning const references give the live containers, not
    // snapshots. Don't keep iterators across a call that may change them.
    const TextureCompositorMap& getTextureCompositors() const { return mTextureCompositors; }
    const MeshCompositorMap& getMeshCompositors() const { return mMeshCompositors; }
    const MeshInstanceMap& getMeshInstances() const { return mMeshInstances; }
    const LinkMap& getParameterLinks() const { return mParameterLinks; }
    const InterfaceParameterMap& getInterfaceParameters() const { return mInterfaceParameters; }
    const ZylEngine::Tools::ValueMap& getConstants() const { return mConstants; }
    ZylGraphics::Skeleton* getSkeleton() const { return mSkeleton; }
    ZylEngine::Tools::AnimationMixer* getAnimationMixer() const { return mAnimationMixer; }

    /// Passes of rendering preparation that build with every resource in, before it gives up.
    static constexpr int MaxPreparePasses = 2000;
    /// Passes of rendering preparation with resources missing and the thread pool idle (nothing
    /// left that could bring them), before it gives up.
    static constexpr int IdlePreparePasses = 3;

private:
    // Only declared here. Code that creates or releases listeners needs the full definition, so it
    // cannot be written inline in this header.
    class FrameListener;
    void composite();
    void animate(float delta);
    void setCompositorPath(const std::vector<std::string>& parts, const ZylEngine::Tools::Variant& value);
    // The handler type takes a name and values only. OnFrame and onWindowResized fit it; the two
    // ClientToClient handlers, with their extra instance and callbacks arguments, do not.
    void addMessageListener(const std::string& name,
                            void (CompositeMeshComponent::*handler)(const std::string&, const ZylEngine::Tools::ValueMap&));
    std::string describePending() const;
    /// Whether an enabled compositor still to be built waits for resources not yet ready.
    bool waitingForResources() const;

    std::string mParametersResource;
    std::string mCompositorResource;
    InterfaceParameterMap mInterfaceParameters;
    ZylEngine::Tools::ValueMap mParameterValues;
    ZylEngine::Tools::ValueMap mConstants;
    // Iteration follows the sorted names, not the order of insertion: "skin" added before "cloth"
    // is still visited after it.
    TextureCompositorMap mTextureCompositors;
    MeshCompositorMap mMeshCompositors;
    ZylEngine::Math::Transform mTransform;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mSceneNode;
    bool mDirty = false;
    // One key can hold several links, and the vector keeps them in the order they were added.
    LinkMap mParameterLinks;
    MeshInstanceMap mMeshInstances;
    ZylEngine::Tools::RefPointer<ZylGraphics::Skeleton> mSkeleton;
    ZylEngine::Tools::RefPointer<ZylEngine::Tools::AnimationMixer> mAnimationMixer;
    // The starting value, in place until something assigns another animation name.
    std::string mAnimation = "Idle";

    // What activation registered, so that deactivation can take it back.
    std::vector<std::pair<std::string, ZylEngine::Tools::RefPointer<FrameListener>>> mMessageListeners;
    // A plain pointer that does not keep the service alive, so it may be used only while the
    // service exists. It is null until a service is stored.
    ClientSimulationService* mSubscribedService = nullptr;
    // The service files subscriptions by message name, instance id and message type, so cancelling
    // one needs the same id it was made with.
    std::string mSubscribedInstanceID;
    std::set<std::string> mApplyingLinks;
    std::set<std::string> mMissingLayersLogged;
};

} // namespace Serkala
