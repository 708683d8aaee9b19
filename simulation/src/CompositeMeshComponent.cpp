/*
 * Turns a JSON compositor description into textures, meshes, a skeleton and animation layers, and
 * keeps them in step with parameter values while the object is shown. Activation reads the
 * description, applies its links and sets up a scene node with mesh instances; frame messages then
 * build what is dirty and advance the animation. Values come in through setValue: a one-part name
 * is stored as a parameter and pushed through its links, which call setValue again with dotted
 * paths into the compositors. The flag mDirty joins these halves: writes to compositors raise it,
 * and composite lowers it once no enabled compositor still waits for resources. Preparation for
 * rendering drives the same frame step in a loop until the flag drops.
 */
#include "Serkala/CompositeMeshComponent.h"

#include <chrono>
#include <thread>

#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SimulationLog.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylEngine/Tools/AnimationLayer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Shading/Material.h"

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using VT = Variant::ValueType;

namespace Serkala {

/// A message-service listener bound weakly to the component that can be switched off, so a
/// delivery already under way skips it once the component let go of it.
class CompositeMeshComponent::FrameListener : public ZylEngine::Base::MessageListener2 {
public:
    using Handler = void (CompositeMeshComponent::*)(const std::string&, const ValueMap&);
    FrameListener(CompositeMeshComponent* target, Handler handler) : mTarget(target), mHandler(handler) {}
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        // The handler runs on a raw pointer taken from the weak one, so nothing here keeps the
        // component alive during the call; OnFrame takes its own reference for that.
        if (isValid())
            (mTarget.get()->*mHandler)(name, values);
    }
    // False in two cases: the component let go of the listener, or the component is gone and the
    // weak pointer has lapsed.
    bool isValid() override { return mEnabled && mTarget.isValid(); }
    void* getObject() override { return mTarget.get(); }
    // One way only: there is no enabling again, so a component that wants messages once more
    // creates a new listener through addMessageListener.
    void disable() { mEnabled = false; }

private:
    // Weak because the component holds its listeners in mMessageListeners; a counting pointer back
    // to it would form a cycle, and neither side would be freed.
    ZylEngine::Tools::WeakPointer<CompositeMeshComponent> mTarget;
    Handler mHandler;
    bool mEnabled = true;
};

namespace {

// Casting to a reference throws std::bad_cast if the service has another type. Code that must cope
// with a service that is gone, such as onUnregisterMessageListeners, does its own lookup with
// pointers instead.
ZylEngine::Services::MessageService& messageService()
{
    return dynamic_cast<ZylEngine::Services::MessageService&>(*ZylEngine::Core::Get().getService("MessageService"));
}

ZylEngine::Services::ResourceManager& resourceManager()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *ZylEngine::Core::Get().getService("ResourceManager"));
}

// Hands out a reference into the given map, so the result is usable only while that map lives and
// is not changed. A section that is absent reads as an empty map, which makes it optional in the
// description.
const ValueMap& sectionMap(const ValueMap& values, const char* key)
{
    // Static so that the returned reference outlives the call. It is also a const Variant like the
    // map's own values, which lets the conditional below pick one of the two without making a
    // temporary copy.
    static const Variant empty{ValueMap()};
    auto it = values.find(key);
    return (it == values.end() ? empty : it->second).getMap();
}

/// The compositor's layer of that name, or null. Mended: the compositors' own getLayer throws the
/// standard range error for a name they do not hold, so a link or a server naming a missing layer
/// (or one whose name holds a dot) ended the program.
template <class Compositor>
auto* findLayer(Compositor& compositor, const std::string& name)
{
    // The pointer that comes back is borrowed from the compositor's map; callers use it at once
    // and do not store it.
    const auto& layers = compositor.getLayers();
    auto it = layers.find(name);
    return it == layers.end() ? nullptr : it->second.get();
}

// Splits at dots and drops empty parts, so "a..b" gives a and b, while "" and "." give an empty
// list. Callers therefore have to check for an empty result before they read the first part.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts = ZylEngine::Tools::SplitString(path, ".", false, true);
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

} // namespace

const std::vector<std::string>& CompositeMeshComponent::getAnimationLayerNames()
{
    // The same names that animate looks up in the mixer, so a layer added to or renamed in one
    // place has to follow in the other.
    static const std::vector<std::string> names{
        "Idle",       "Idle_Male", "Breathe", "Blink",   "TailTwitches", "EyeTwitch", "Sitting", "WalkForward",
        "RunForward", "Happy",     "Bemused", "EyeRoll", "Surprised",    "Speak",     "Wave"};
    return names;
}

CompositeMeshComponent::CompositeMeshComponent() = default;

CompositeMeshComponent::CompositeMeshComponent(const ValueMap& values)
{
    readFromValueMap(values);
    // Comes after the read, so a new component starts with "Idle" whatever animation the map may
    // have set.
    mAnimation = "Idle";
}

// The reference-counted base is built afresh and not copied, so the copy starts with its own count
// and not with that of the source. The members are then filled by the assignment below.
CompositeMeshComponent::CompositeMeshComponent(const CompositeMeshComponent& other)
    : ZylEngine::Base::RefCounted(), SimulationObjectComponent(other)
{
    *this = other;
}

// A shallow copy: the maps of counted pointers are copied pointer by pointer, so both components
// refer to the same compositors, links and mesh instances. Listeners and the frame subscription
// are not taken over; they stay with the component that registered them and has to remove them.
CompositeMeshComponent& CompositeMeshComponent::operator=(const CompositeMeshComponent& other)
{
    if (this == &other)
        return *this;
    SimulationObjectComponent::operator=(other);
    mParametersResource = other.mParametersResource;
    mCompositorResource = other.mCompositorResource;
    mInterfaceParameters = other.mInterfaceParameters;
    mParameterValues = other.mParameterValues;
    mConstants = other.mConstants;
    mTextureCompositors = other.mTextureCompositors;
    mMeshCompositors = other.mMeshCompositors;
    mTransform = other.mTransform;
    mSceneNode = other.mSceneNode;
    mDirty = other.mDirty;
    mParameterLinks = other.mParameterLinks;
    mMeshInstances = other.mMeshInstances;
    mSkeleton = other.mSkeleton;
    mAnimationMixer = other.mAnimationMixer;
    mAnimation = other.mAnimation;
    return *this;
}

CompositeMeshComponent::~CompositeMeshComponent()
{
    // Listeners are counted objects that were also handed to the message service, so they can
    // outlive the component. This only switches them off; taking them out of the service is the
    // work of onUnregisterMessageListeners.
    for (auto& entry : mMessageListeners)
        entry.second->disable();
}

void* CompositeMeshComponent::factory(const ValueMap& values) { return new CompositeMeshComponent(values); }

// ---- Values -------------------------------------------------------------------------------

void CompositeMeshComponent::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("compositor", "resource", "Compositor Resource", "");
    entries.emplace_back("parameters", "resource", "Parameters Resource", "");
    entries.emplace_back("position", "vector3", "Position Offset", "");
    entries.emplace_back("orientation", "quaternion", "Orientaion", "");
    entries.emplace_back("scale", "vector3", "Scale", "");
    entries.emplace_back("animation", "text", "Animation", "");
    // Parameters are listed once they have a stored value. One that so far has only a default from
    // the description is missing here, although getValue answers for it.
    for (const auto& entry : mParameterValues)
        entries.emplace_back(entry.first, "", entry.first, "");
}

// Looks in a fixed order: the built-in names, then stored parameter values, then the default from
// the description, and last an empty Variant. A parameter called "scale" would thus be hidden by
// the built-in one. If "sex" was never set and its default is "male", the third step returns
// "male".
Variant CompositeMeshComponent::getValue(const std::string& name) const
{
    if (name == "compositor")
        return Variant(mCompositorResource);
    if (name == "parameters")
        return Variant(mParametersResource);
    if (name == "animation")
        return Variant(mAnimation);
    if (name == "position")
        return Variant(mTransform.getPosition());
    if (name == "orientation")
        return Variant(mTransform.getOrientation());
    if (name == "scale")
        return Variant(mTransform.getScale());
    if (auto it = mParameterValues.find(name); it != mParameterValues.end())
        return it->second;
    if (auto it = mInterfaceParameters.find(name); it != mInterfaceParameters.end() && it->second)
        return it->second->mDefault;
    return Variant();
}

void CompositeMeshComponent::setValue(const std::string& name, const Variant& value)
{
    if (name == "compositor") {
        // Only the name is stored here. The rebuild from the new description happens in
        // onNotifyValueChanged, once the object reports the change.
        mCompositorResource = value.getAsString();
    } else if (name == "parameters") {
        mParametersResource = value.getAsString();
    } else if (name == "animation") {
        mAnimation = value.getAsString();
    } else if (name == "position") {
        mTransform.setPosition(value.getVector3());
        updateSceneNode();
    } else if (name == "orientation") {
        mTransform.setOrientation(value.getQuaternion());
        updateSceneNode();
    } else if (name == "scale") {
        // A single float scales evenly, so 2.0 becomes (2, 2, 2). A value that is neither a float
        // nor a vector leaves the scale as it was.
        if (value.getType() == VT::Float)
            mTransform.setScale(ZylEngine::Math::Vector3(value.getFloat(), value.getFloat(), value.getFloat()));
        else if (value.getType() == VT::Vector3)
            mTransform.setScale(value.getVector3());
        updateSceneNode();
    } else {
        // The number of parts decides the meaning: "hair" is a parameter, while
        // "texturecompositors.skin.enabled" has three parts and addresses a compositor.
        const std::vector<std::string> parts = splitPath(name);
        if (parts.empty())
            return;
        if (parts.size() == 1) {
            // Stored before the links run, because they are evaluated against mParameterValues and
            // would otherwise see the old value.
            mParameterValues[parts[0]] = value;
            // The dirty flag is not raised on this branch. A parameter reaches the compositors
            // only through links, and those come back into setValue with dotted targets, which
            // raise it.
            applyParameterLink(parts[0]);
            return;
        }
        // Raised before it is known whether the path leads anywhere. For a path that matches
        // nothing this costs one composite pass, which checks the compositors' own dirty flags
        // before it builds.
        mDirty = true;
        setCompositorPath(parts, value);
    }
}

// Walks a path such as "meshcompositors.body.layers.torso.material.textures.skin", which has seven
// parts with indices 0 to 6. The length test on each branch must cover the highest index read
// there: 3 for "enabled", 5 for a layer property, 6 for a morph and 7 for a material entry. Paths
// that are too short, or that name an unknown compositor, layer or property, are ignored without
// an error, so a link may point at something the description lacks.
void CompositeMeshComponent::setCompositorPath(const std::vector<std::string>& parts, const Variant& value)
{
    const size_t n = parts.size();
    if (parts[0] == "texturecompositors" && n >= 3) {
        auto it = mTextureCompositors.find(parts[1]);
        if (it == mTextureCompositors.end())
            return;
        if (parts[2] == "enabled") {
            it->second->setEnabled(value.getAsBool());
        } else if (parts[2] == "layers" && n >= 5) {
            ZylGraphics::TextureCompositeLayer* layer = findLayer(*it->second, parts[3]);
            if (!layer)
                return;
            if (parts[4] == "texture")
                layer->setTextureResourceID(value.getAsString());
            else if (parts[4] == "enabled")
                layer->setEnabled(value.getAsBool());
            else if (parts[4] == "color")
                layer->setColor(value.getAsColor());
            else if (parts[4] == "dark-color")
                layer->setDarkColor(value.getAsColor());
        }
    } else if (parts[0] == "meshcompositors" && n >= 3) {
        auto it = mMeshCompositors.find(parts[1]);
        if (it == mMeshCompositors.end())
            return;
        if (parts[2] == "enabled") {
            it->second->setEnabled(value.getAsBool());
        } else if (parts[2] == "layers" && n >= 5) {
            ZylGraphics::MeshCompositorLayer* layer = findLayer(*it->second, parts[3]);
            if (!layer)
                return;
            if (parts[4] == "mesh") {
                layer->setMeshResourceID(value.getAsString());
            } else if (parts[4] == "enabled") {
                layer->setEnabled(value.getAsBool());
            } else if (parts[4] == "morphs" && n >= 6) {
                // The morph's own name is the sixth part, as in
                // "meshcompositors.body.layers.torso.morphs.smile".
                layer->setMorph(parts[5], value.getAsFloat());
            } else if (parts[4] == "material" && n >= 7 && layer->getMaterial()) {
                if (parts[5] == "textures") {
                    auto* texture = dynamic_cast<ZylGraphics::Texture*>(resourceManager().getResource(
                        "Texture", value.getAsString(), true, false, ZylEngine::Base::TaskPriorityAverage));
                    layer->getMaterial()->setTexture(parts[6], texture);
                } else if (parts[5] == "values") {
                    layer->getMaterial()->setValue(parts[6], value);
                    layer->flagDirty();
                }
            }
        }
    }
}

void CompositeMeshComponent::updateSceneNode()
{
    // There is no node before activation. The offset is still kept in mTransform, and
    // onActivateClient gives it to the node it creates.
    if (mSceneNode)
        mSceneNode->setTranform(mTransform);
}

// ---- Parameters and links -----------------------------------------------------------------

void CompositeMeshComponent::readInterfaceParametersFromMap(const ValueMap& values)
{
    for (const auto& [name, value] : values) {
        RefPointer<InterfaceParameter> parameter(new InterfaceParameter());
        parameter->readFromValueMap(value.getMap());
        // A name read again replaces its earlier entry. Values that were set live apart in
        // mParameterValues, so they survive a new read of the description.
        mInterfaceParameters[name] = parameter;
    }
}

// Searches the description depth first for "~links" maps and builds each target from the keys
// passed on the way. A "~links" map inside meshcompositors, body, layers, torso with the key
// "enabled" gives "meshcompositors.body.layers.torso.enabled", exactly the form setValue accepts.
void CompositeMeshComponent::readParameterLinksFromMap(const ValueMap& values, const std::string& prefix)
{
    auto child = [&prefix](const std::string& key) { return prefix.empty() ? key : prefix + "." + key; };
    for (const auto& [key, value] : values) {
        if (key == "~links") {
            for (const auto& [target, expression] : value.getMap()) {
                std::vector<std::string> names;
                collectParameterReferences(expression, names);
                // A link is filed under the parameters its expression names, so a change to either
                // of two named parameters evaluates it again. An expression that names no
                // parameter is filed nowhere and is not applied.
                for (const std::string& name : names)
                    mParameterLinks[name].emplace_back(new ParameterLink(child(target), expression));
            }
        } else if (value.getType() == VT::Map) {
            readParameterLinksFromMap(value.getMap(), child(key));
        } else if (value.getType() == VT::List) {
            readParameterLinksFromList(value.getList(), child(key));
        }
    }
}

void CompositeMeshComponent::readParameterLinksFromList(const ValueList& values, const std::string& prefix)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // List elements go into the path by their index from zero, so the second element of
        // "items" becomes "items.1".
        const std::string path = prefix.empty() ? std::to_string(i) : prefix + "." + std::to_string(i);
        if (values[i].getType() == VT::Map)
            readParameterLinksFromMap(values[i].getMap(), path);
        else if (values[i].getType() == VT::List)
            readParameterLinksFromList(values[i].getList(), path);
    }
}

void CompositeMeshComponent::applyParameterLinks()
{
    // Works on a copy, so the loop does not rely on mParameterLinks staying untouched while links
    // run. The copy also keeps the key strings alive, which applyParameterLink holds by reference
    // until it returns. A link filed under two parameters runs once for each of them.
    const LinkMap links = mParameterLinks;
    for (const auto& entry : links)
        applyParameterLink(entry.first);
}

// Evaluates the links filed under one parameter and sends the results through setValue, which may
// bring it back here for another parameter. Suppose a is linked to b and b back to a: setting a
// runs its links and sets b, the links of b store a new a, and the second entry for a stops. The
// value of a that remains is the one computed from b.
void CompositeMeshComponent::applyParameterLink(const std::string& parameter)
{
    auto it = mParameterLinks.find(parameter);
    if (it == mParameterLinks.end())
        return;
    // Mended: links that set a parameter their own expression names used to apply each other
    // without end; a parameter whose links are being applied is not applied again meanwhile.
    if (!mApplyingLinks.insert(parameter).second) {
        logSimulationEvent("Parameter link cycle cut at " + parameter + " in " + mCompositorResource);
        return;
    }
    // Takes the mark off on every way out, also when evaluate or setValue throws; a mark left
    // behind would block this parameter's links from then on. It is declared after the early
    // return above because there the mark belongs to the outer call, which still needs it.
    struct Leave {
        std::set<std::string>& set;
        const std::string& name;
        ~Leave() { set.erase(name); }
    } leave{mApplyingLinks, parameter};
    // The copied counted pointers keep the links alive through the loop, even if the list in the
    // map were to change meanwhile.
    const std::vector<RefPointer<ParameterLink>> links = it->second;
    for (const auto& link : links)
        setValue(link->mTarget, link->evaluate(mInterfaceParameters, mParameterValues, mConstants));
}

// ---- Compositors, skeleton ----------------------------------------------------------------

void CompositeMeshComponent::readTextureCompositorsFromMap(const ValueMap& values)
{
    for (const auto& [name, value] : values) {
        RefPointer<ZylGraphics::TextureCompositor> compositor(
            new ZylGraphics::TextureCompositor(name, ZylEngine::Math::Vector2(512.0f, 512.0f)));
        compositor->readFromValueMap(value.getMap());
        mTextureCompositors[name] = compositor;
    }
}

void CompositeMeshComponent::readMeshCompositorsFromMap(const ValueMap& values)
{
    for (const auto& [name, value] : values) {
        RefPointer<ZylGraphics::MeshCompositor> compositor(new ZylGraphics::MeshCompositor());
        compositor->readFromValueMap(value.getMap());
        mMeshCompositors[name] = compositor;
    }
}

void CompositeMeshComponent::readConstantsFromMap(const ValueMap& values) { mConstants = values; }

// The text is compared without regard to case. Anything other than "add" or "blend", the empty
// string included, means Replace, so a mistyped mode does not raise an error.
ZylEngine::Tools::AnimationBlendMode CompositeMeshComponent::convertStringToAnimationBlendMode(const std::string& text)
{
    const std::string lower = ZylEngine::Tools::LowerString(text);
    if (lower == "add")
        return ZylEngine::Tools::Additive;
    if (lower == "blend")
        return static_cast<ZylEngine::Tools::AnimationBlendMode>(2);
    return ZylEngine::Tools::Replace;
}

// Numbers other than 1 and 2 come out as "set", which the conversion above reads back as Replace
// because it matches neither of its two words.
std::string CompositeMeshComponent::convertAnimationBlendModeToString(ZylEngine::Tools::AnimationBlendMode mode)
{
    switch (static_cast<int>(mode)) {
    case 1:
        return "add";
    case 2:
        return "blend";
    default:
        return "set";
    }
}

ZylEngine::Base::Object* CompositeMeshComponent::bindSkeletonBone(const std::string& name)
{
    // Null both when there is no skeleton and when it has no such bone; readSkeletonFromMap then
    // leaves the animated object's target as it is.
    return mSkeleton ? mSkeleton->findBone(name) : nullptr;
}

// Gives the component its own skeleton and a mixer holding the listed animation layers. Without a
// "mesh" entry it returns at once and leaves both members as they were. Failures are logged and
// not passed on, so an object whose skeleton mesh cannot be loaded still gets its compositors and
// its node.
void CompositeMeshComponent::readSkeletonFromMap(const ValueMap& values)
{
    auto meshName = values.find("mesh");
    const std::string mesh = meshName == values.end() ? std::string() : meshName->second.getAsString();
    if (mesh.empty())
        return;
    try {
        auto* loaded = dynamic_cast<ZylGraphics::Mesh*>(
            resourceManager().getFileResource("Mesh", mesh, false, ZylEngine::Base::TaskPriorityAverage));
        if (!loaded)
            throw ZylEngine::Exception("The skeleton mesh " + mesh + " is not a mesh.");
        ZylGraphics::MeshLOD* lod = loaded->getLOD(0);
        if (lod && lod->getSkeleton()) {
            // The skeleton is cloned because the mesh is a shared resource: posing its own
            // skeleton would move whatever else uses it. This has to come before the layers, which
            // bind to the bones of the clone.
            mSkeleton = new ZylGraphics::Skeleton();
            lod->getSkeleton()->clone(*mSkeleton);
            mSkeleton->resetPose();
        }
        // Created even if the mesh has no level of detail or no skeleton. The mixer is then empty,
        // and animate reports the layers it misses.
        mAnimationMixer = new ZylEngine::Tools::AnimationMixer();
        for (const auto& [name, entry] : sectionMap(values, "animation-layers")) {
            const ValueMap& layer = entry.getMap();
            if (!lod)
                continue;
            // A listed layer for which the mesh holds no animation is passed over here without a
            // message; if animate needs it, the report comes from there.
            auto source = lod->getAnimationMap().find(name);
            if (source == lod->getAnimationMap().end() || !source->second)
                continue;
            // Cloned for the same reason as the skeleton: the loop below points the animation's
            // objects at this component's bones, which would be wrong for other users of the same
            // mesh.
            RefPointer<ZylEngine::Tools::Animation> animation(new ZylEngine::Tools::Animation());
            source->second->clone(animation);
            for (auto& object : animation->getObjects())
                if (ZylEngine::Base::Object* bone = bindSkeletonBone(object.first))
                    object.second->setObject(bone);
            // Entries left out take the defaults given in these calls. A layer holding just
            // {"mode": "add"} gets order 0, strength 1.0, additive mixing, no easing, an ease
            // length of 0.25 and normal speed.
            const int order = ZylEngine::Tools::getValueFromMap(layer, "order", Variant(0)).getAsInteger();
            const float strength = ZylEngine::Tools::getValueFromMap(layer, "strength", Variant(1.0f)).getAsFloat();
            const auto mode = convertStringToAnimationBlendMode(
                ZylEngine::Tools::getValueFromMap(layer, "mode", Variant("set")).getAsString());
            const bool easeIn = ZylEngine::Tools::getValueFromMap(layer, "ease-in", Variant(false)).getAsBool();
            const bool easeOut = ZylEngine::Tools::getValueFromMap(layer, "ease-out", Variant(false)).getAsBool();
            const float easeLength =
                ZylEngine::Tools::getValueFromMap(layer, "ease-length", Variant(0.25f)).getAsFloat();
            animation->setPlaybackSpeed(
                ZylEngine::Tools::getValueFromMap(layer, "speed", Variant(1.0f)).getAsFloat());
            mAnimationMixer->addAnimationLayer(
                name, order,
                new ZylEngine::Tools::AnimationLayer(animation, strength, mode, easeIn, easeOut, easeLength, false));
        }
    } catch (const ZylEngine::Exception& error) {
        // Nothing is rolled back: a skeleton and layers that were set up before the failure stay
        // in use.
        logSimulationEvent("ERROR: Exception encountered in CompositeMeshComponent::readSkeletonFromMap() - " +
                           error.getMessage());
    } catch (...) {
        logSimulationEvent("ERROR: Unknown exception encountered in CompositeMeshComponent::readSkeletonFromMap(). ");
    }
}

// ---- Activation ---------------------------------------------------------------------------

void CompositeMeshComponent::addMessageListener(const std::string& name,
                                                void (CompositeMeshComponent::*handler)(const std::string&,
                                                                                         const ValueMap&))
{
    // One listener is shared by two holders: the message service, which calls it, and
    // mMessageListeners, which remembers it with its name so that it can be switched off and
    // removed later.
    RefPointer<FrameListener> listener(new FrameListener(this, handler));
    messageService().addListener(name, listener);
    mMessageListeners.emplace_back(name, listener);
}

void CompositeMeshComponent::onRegisterMessageListeners(SimulationObjectInstance& instance)
{
    using Listener = MemberFunctionClientComponentMessageListener<CompositeMeshComponent>;
    // Both listeners are registered with this as their target, and the same pointer identifies
    // them when onUnregisterMessageListeners removes them.
    instance.addClientToClientListener("setAnimation",
                                       new Listener(&CompositeMeshComponent::onSetAnimation_ClientToClient, this));
    instance.addClientToClientListener(
        "OnFrame",
        new MemberFunctionClientComponentMessageListener<CompositeMeshComponent,
                                                         &CompositeMeshComponent::OnFrame_ClientToClient>(this));
}

void CompositeMeshComponent::onUnregisterMessageListeners(SimulationObjectInstance& instance)
{
    // Mended: a rebuild used to leave every earlier listener in place, so frames, compositing
    // and animation ran once more per rebuild.
    instance.removeClientToClientListener("setAnimation", this);
    instance.removeClientToClientListener("OnFrame", this);
    for (auto& [name, listener] : mMessageListeners) {
        listener->disable();
        // Looked up with pointers and null checks because listeners may be dropped while the
        // engine is shutting down, when the core or the service may no longer exist.
        if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
            if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService")))
                messages->removeListener(name, static_cast<ZylEngine::Base::MessageListener2*>(listener.get()));
    }
    mMessageListeners.clear();
    // A null service means there is no subscription, so calling this method twice does no harm.
    // The id was saved when subscribing, so the removal names the same subscription without asking
    // the instance again.
    if (mSubscribedService) {
        mSubscribedService->removeClientMessageSubscription("Application.OnFrame", mSubscribedInstanceID, "OnFrame");
        mSubscribedService = nullptr;
    }
}

void CompositeMeshComponent::onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode& node,
                                              ClientCallbackFunctions* callbacks)
{
    std::string text;
    resourceManager().getTextResourceContents(mCompositorResource, text);
    const std::string marker = "[[instance-id]]";
    // The id is put into the raw text before parsing, so the marker works in keys as well as in
    // values. The id is checked only when the marker occurs, and a description without it accepts
    // any instance.
    if (text.find(marker) != std::string::npos) {
        // Mended: an id from the network used to be spliced into the description unchecked.
        if (!SimulationObjectInstance::isValidInstanceID(instance.getInstanceID()))
            throw ZylEngine::Exception("The instance id " + instance.getInstanceID() +
                                       " may not be used in a compositor description.");
        // The search goes on from where the id was inserted, not behind it, so the end of the loop
        // relies on the id not containing the marker itself.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.replace(at, marker.size(), instance.getInstanceID());
    }
    ValueMap description;
    ZylEngine::Tools::readValueMapFromJSON(text, description, true);

    // The order matters: links are evaluated against parameters and constants and write into
    // compositors, so these have to be read before applyParameterLinks runs. A link whose
    // compositor does not exist yet would be dropped without a message.
    readInterfaceParametersFromMap(sectionMap(description, "parameters"));
    readConstantsFromMap(sectionMap(description, "constants"));
    readTextureCompositorsFromMap(sectionMap(description, "texturecompositors"));
    readMeshCompositorsFromMap(sectionMap(description, "meshcompositors"));
    readSkeletonFromMap(sectionMap(description, "skeleton"));
    // Mended: links used to be appended on every read, so each applied once more per rebuild.
    mParameterLinks.clear();
    // The empty prefix makes targets start with the section name, which setCompositorPath expects
    // as the first part.
    readParameterLinksFromMap(description, "");
    applyParameterLinks();
    // Raised here as well because a description without links would otherwise leave the flag as it
    // was, and the new compositors might not be built.
    mDirty = true;

    // On a repeated activation the node from the last one is taken out of its parent first, so the
    // object is not shown twice.
    if (mSceneNode)
        if (ZylGraphics::SceneNode* parent = mSceneNode->getParentSceneNode())
            parent->removeChildNode(mSceneNode);
    mSceneNode = new ZylGraphics::SceneNode();
    mSceneNode->setTranform(mTransform);
    node.addChildNode(mSceneNode);

    mMeshInstances.clear();
    // The instances are only prepared here. They are put on the scene node by composite, after
    // their compositor has been built, so no unfinished mesh is drawn.
    for (const auto& [name, compositor] : mMeshCompositors) {
        RefPointer<ZylGraphics::MeshInstance> meshInstance(new ZylGraphics::MeshInstance());
        meshInstance->setMesh(compositor->getOutputMesh());
        meshInstance->setMaterial(compositor->getOutputMaterial());
        // The instances share one skeleton, the one the animation layers are bound to, so a single
        // mixer update poses them together.
        meshInstance->setSkeleton(mSkeleton);
        if (compositor->getOutputTranslucent())
            meshInstance->addRenderFlag("translucent");
        mMeshInstances[name] = meshInstance;
    }

    // Frames arrive by one of two routes and must not use both, or the animation would advance
    // twice per frame. With callbacks, the simulation service sends "OnFrame" to the instance,
    // where the listener from onRegisterMessageListeners takes it; without them, the component
    // listens to the message service directly.
    if (callbacks) {
        mSubscribedService = &callbacks->getClientSimulationService();
        mSubscribedInstanceID = instance.getInstanceID();
        mSubscribedService->addClientMessageSubscription("Application.OnFrame", mSubscribedInstanceID, "OnFrame");
    } else {
        addMessageListener("Application.OnFrame", &CompositeMeshComponent::OnFrame);
    }
    addMessageListener("Window.OnResized", &CompositeMeshComponent::onWindowResized);
}

void CompositeMeshComponent::onNotifyValueChanged(SimulationObjectInstance& instance, const std::string& path,
                                                  const Variant&, ClientCallbackFunctions*)
{
    // Only a change of the compositor resource calls for a rebuild, and only while the object is
    // active and has a node. Before that, the stored name is enough, since activation reads it.
    if (path != "compositor.compositor" || !instance.isActiveClient() || !mSceneNode)
        return;
    ZylGraphics::SceneNode* objectNode = instance.getSceneNode();
    // The scene is determined before deactivation, which may take the nodes out of it.
    ZylGraphics::Scene* scene = objectNode ? objectNode->getScene() : nullptr;
    if (!scene)
        scene = mSceneNode->getScene();
    if (!scene)
        return;
    // Holds the instance across deactivation, in case that drops the last other reference to it.
    RefPointer<SimulationObjectInstance> keep(&instance);
    instance.deactivteClient(*scene, nullptr);
    RefPointer<ZylGraphics::SceneNode> node(scene->createSceneNode());
    scene->addSceneNode(node);
    // Activated without callbacks, so after a rebuild the frames come straight from the message
    // service.
    instance.activateClient(node, nullptr);
}

// ---- Frames -------------------------------------------------------------------------------

void CompositeMeshComponent::composite()
{
    // Called every frame; while nothing has changed, it ends here without visiting the
    // compositors.
    if (!mDirty)
        return;
    bool pending = false;
    for (const auto& [name, compositor] : mTextureCompositors) {
        if (!compositor->getEnabled() || !compositor->getDirty())
            continue;
        // Loading is requested and checked in the same pass. If the resources are not in yet, the
        // compositor stays dirty and pending makes the next frame try again.
        compositor->loadResources();
        if (compositor->getResourcesReady())
            compositor->build();
        else
            pending = true;
    }
    for (const auto& [name, compositor] : mMeshCompositors) {
        auto instance = mMeshInstances.find(name);
        ZylGraphics::MeshInstance* meshInstance = instance == mMeshInstances.end() ? nullptr : instance->second.get();
        if (compositor->getEnabled()) {
            if (!compositor->getDirty())
                continue;
            compositor->loadResources();
            if (compositor->getResourcesReady()) {
                compositor->build();
                if (mSceneNode && meshInstance) {
                    // Removed before it is added, so that a rebuild does not leave the same
                    // instance on the node twice.
                    mSceneNode->removeRenderable(meshInstance);
                    mSceneNode->addRenderable(meshInstance);
                }
            } else {
                pending = true;
            }
        } else if (mSceneNode && meshInstance) {
            mSceneNode->removeRenderable(meshInstance);
        }
    }
    // Stays raised while an enabled compositor waits for resources. With one compositor built and
    // another still loading, it remains true, and the next pass skips the built one if that is no
    // longer dirty.
    mDirty = pending;
}

void CompositeMeshComponent::animate(float delta)
{
    // There is no mixer when the description names no skeleton mesh, and such an object is simply
    // not animated.
    if (!mAnimationMixer)
        return;
    // Read through getValue, so the default from the description counts when no value is stored.
    // Anything other than "male" selects the "Idle" layer further down.
    const std::string sex = getValue("sex").getAsString();
    const auto& layers = mAnimationMixer->getAnimationLayerMap();
    auto layer = [&](const std::string& name) -> ZylEngine::Tools::AnimationLayer* {
        auto it = layers.find(name);
        if (it != layers.end() && it->second)
            return it->second;
        // Mended: a layer missing from the description used to end the frame with an error
        // on every frame; it is skipped and reported once.
        if (mMissingLayersLogged.insert(name).second)
            logSimulationEvent("The animation layer " + name + " is missing from " + mCompositorResource + ".");
        return nullptr;
    };
    // Acts only on a change of state. Starting a layer that is already active would begin it again
    // on every frame.
    auto run = [&](const std::string& name, bool on) {
        if (ZylEngine::Tools::AnimationLayer* found = layer(name)) {
            if (on) {
                if (!found->getActive())
                    found->start(false);
            } else if (found->getActive()) {
                found->stop(false);
            }
        }
    };
    // "Snapshot" stops these four small movements but still runs an idle layer, since it is not
    // among the animations that replace idling below.
    const bool fidget = mAnimation != "Snapshot";
    for (const char* name : {"Breathe", "Blink", "EyeTwitch", "TailTwitches"})
        run(name, fidget);
    // These three replace the idle pose, so both idle layers stop. Gestures such as "Wave" run on
    // top of an idle layer instead.
    if (mAnimation == "Walk" || mAnimation == "Run" || mAnimation == "Sit") {
        run("Idle_Male", false);
        run("Idle", false);
    } else {
        run("Idle_Male", sex == "male");
        run("Idle", sex != "male");
    }
    // Pairs the value of mAnimation with the layer it runs; the two can differ, as with "Smile"
    // and "Happy". Since mAnimation equals at most one first entry, at most one of these layers is
    // on, and "Idle" or an unknown name turns them off.
    static const std::pair<const char*, const char*> gestures[] = {
        {"Walk", "WalkForward"}, {"Run", "RunForward"}, {"Sit", "Sitting"},     {"Smile", "Happy"}, {"Bemused", "Bemused"},
        {"EyeRoll", "EyeRoll"},  {"Surprised", "Surprised"}, {"Speak", "Speak"}, {"Wave", "Wave"}};
    for (const auto& [animation, name] : gestures)
        run(name, mAnimation == animation);
    // Comes after the switching, so layers started or stopped above already count in this frame's
    // pose.
    mAnimationMixer->update(delta);
}

void CompositeMeshComponent::OnFrame(const std::string&, const ValueMap& values)
{
    // Keeps the component alive to the end of the frame, even if something called from here
    // releases the last outside reference.
    RefPointer<CompositeMeshComponent> keep(this);
    // A message without "delta" counts as zero seconds: compositing still runs, but the animation
    // does not move on.
    const float delta = ZylEngine::Tools::getValueFromMap(values, "delta", Variant(0)).getAsFloat();
    composite();
    animate(delta);
}

void CompositeMeshComponent::OnFrame_ClientToClient(const std::string& type, const ValueMap& values,
                                                    SimulationObjectInstance&, ClientCallbackFunctions&)
{
    OnFrame(type, values);
}

void CompositeMeshComponent::onSetAnimation_ClientToClient(const std::string&, const ValueMap& values,
                                                           SimulationObjectInstance&, ClientCallbackFunctions&)
{
    ZylEngine::Tools::getValueFromMap(values, "name");
}

void CompositeMeshComponent::onWindowResized(const std::string&, const ValueMap&)
{
    // Only marks the layers; the rebuilding is left to composite on the next frame, so several
    // size changes between two frames lead to one rebuild.
    for (const auto& entry : mMeshCompositors)
        entry.second->flagAllLayersDirty();
    for (const auto& entry : mTextureCompositors)
        entry.second->flagAllLayersDirty();
    mDirty = true;
}

// Applies the same tests as composite: enabled, dirty and without its resources. Disabled
// compositors do not count, because composite does not wait for them either. The conditions here,
// there and in describePending have to stay in step.
bool CompositeMeshComponent::waitingForResources() const
{
    for (const auto& [name, compositor] : mTextureCompositors)
        if (compositor->getEnabled() && compositor->getDirty() && !compositor->getResourcesReady())
            return true;
    for (const auto& [name, compositor] : mMeshCompositors)
        if (compositor->getEnabled() && compositor->getDirty() && !compositor->getResourcesReady())
            return true;
    return false;
}

// Supplies the text for the exception in onPrepareForRenderingClient, for example "texture
// compositor skin, mesh compositor body". It says "nothing named" if the resources are in and yet
// mDirty did not drop.
std::string CompositeMeshComponent::describePending() const
{
    std::string pending;
    auto add = [&pending](const std::string& text) { pending += (pending.empty() ? "" : ", ") + text; };
    for (const auto& [name, compositor] : mTextureCompositors)
        if (compositor->getEnabled() && compositor->getDirty() && !compositor->getResourcesReady())
            add("texture compositor " + name);
    for (const auto& [name, compositor] : mMeshCompositors)
        if (compositor->getEnabled() && compositor->getDirty() && !compositor->getResourcesReady())
            add("mesh compositor " + name);
    return pending.empty() ? std::string("nothing named") : pending;
}

void CompositeMeshComponent::onPrepareForRenderingClient(SimulationObjectInstance& instance)
{
    ZylEngine::Core& core = ZylEngine::Core::Get();
    const ValueMap values{{"delta", Variant(0.01)}};
    auto* pool = dynamic_cast<ZylEngine::Services::ThreadPool*>(core.findService("ThreadPool"));
    // The loop runs the thread pool's finishing step each pass, so background loads finish
    // inside it. Mended: it gave up after 2000 passes or 10 seconds, which background loads
    // behind busy workers outlast on a loaded machine: a character's thumbnail failed and with
    // it the save ("The character could not be saved"). While resources are missing it now
    // waits as long as the pool holds work, which may still bring them, and gives up once the
    // pool has been idle for a few passes (a load failed: nothing more will come); building
    // with every resource in keeps its bound of passes.
    int idlePasses = 0, buildPasses = 0;
    // If nothing is dirty, the loop is skipped altogether, and the animation does not advance
    // either.
    for (int pass = 0; mDirty; ++pass) {
        if (waitingForResources()) {
            const bool working = pool && pool->getTaskCount(ZylEngine::Base::TaskPriorityBackground,
                                                            ZylEngine::Base::TaskPriorityUrgent) > 0;
            // Counts idle passes in a row, since a single pass with work in the pool sets it back
            // to zero. Without a thread pool no pass counts as working, so waiting ends after the
            // idle limit.
            idlePasses = working ? 0 : idlePasses + 1;
        } else {
            idlePasses = 0;
            // Unlike the idle count, this one is not reset, so it limits the building passes of
            // the whole call.
            ++buildPasses;
        }
        if (idlePasses > IdlePreparePasses || buildPasses > MaxPreparePasses)
            throw ZylEngine::Exception("Rendering preparation of " + instance.getInstanceID() +
                                       " gave up; still pending: " + describePending());
        // The pool and both compositor services are driven by hand, because the calling thread
        // stays in this loop. They run before OnFrame, so that loads finished in this pass are
        // seen by composite at once.
        if (pool)
            pool->onFrameStart(core, 0.01f);
        if (ZylEngine::Base::Service* textures = core.findService(ZylGraphics::TextureCompositorService::getClassNameStatic()))
            textures->onFrameUpdate(core, 0.01f);
        if (ZylEngine::Base::Service* meshes = core.findService(ZylGraphics::MeshCompositorService::getClassNameStatic()))
            meshes->onFrameUpdate(core, 0.01f);
        OnFrame("OnFrame", values);
        // The first pass does not sleep, so something built in one or two passes is hardly
        // delayed. Later passes wait a millisecond, which leaves processor time to the loading
        // threads.
        if (mDirty && pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- Writers ------------------------------------------------------------------------------

void CompositeMeshComponent::writeInterfaceParametersToMap(ValueMap& values) const
{
    // Writes the declared parameters, not the values set for them, which are kept in
    // mParameterValues. Entries already in the target map under other names are left alone.
    for (const auto& [name, parameter] : mInterfaceParameters) {
        ValueMap form;
        parameter->writeToValueMap(form);
        values[name] = Variant(form);
    }
}

void CompositeMeshComponent::writeTextureCompositorsToMap(ValueMap& values) const
{
    // Asks the live compositors and not the description that was read, so changes made since
    // through setValue or links are in the objects being written.
    for (const auto& [name, compositor] : mTextureCompositors) {
        ValueMap form;
        compositor->writeToValueMap(form);
        values[name] = Variant(form);
    }
}

void CompositeMeshComponent::writeMeshCompositorsToMap(ValueMap& values) const
{
    for (const auto& [name, compositor] : mMeshCompositors) {
        ValueMap form;
        compositor->writeToValueMap(form);
        values[name] = Variant(form);
    }
}

} // namespace Serkala
