// The character-creation state: the preview scene with the character on its turntable, and the
// creation, progress and camera-control windows it shows (each in a file of its own).
#include "SerkalaCharacterDemo/CreateCharacterState.h"

#include <algorithm>

#include "DemoSupport.h"
#include "PreviewScene.h"
#include "ScreenSupport.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Theme.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Text/Font.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// --- New character ---------------------------------------------------------------------------

void setNewCharacterValues(Serkala::SimulationObjectInstance& character)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Each value goes in through the client form of the setter, the one onToggleClothes also needs
    // for the composite mesh to recompose.
    auto set = [&](const std::string& name, const Variant& value) { character.setValueClient(name, value, nullptr); };
    set("metadata.application-name", Variant(application.getApplicationName()));
    set("metadata.application-version", Variant(application.getApplicationVersion()));
    set("metadata.character-version", Variant(int32_t(1)));
    set("character.name", Variant("Unnamed"));
    set("character.primary-bloodline", Variant("druna"));
    set("character.secondary-bloodline", Variant("druna"));
    set("character.sex", Variant("female"));
    set("character.species", Variant("veskari"));
    set("character.origin", Variant("ostrel"));
    set("character.difficulty", Variant("normal"));
    set("character.favorite-color", Variant(Color(0.75f, 0.0f, 1.0f, 1.0f)));
    set("character.age", Variant(0.25));
    for (const char* name : {"social", "attitude", "work-ethic", "helpfulness", "respect-of-law"})
        set(std::string("character.personality.") + name, Variant(0.5f));
    set("character.personality.positive-experience", Variant("none"));
    set("character.personality.negative-experience", Variant("none"));
    for (const char* name : {"gods", "mages", "strangers"})
        set(std::string("character.disposition.") + name, Variant(0.5f));
    const std::pair<const char*, const char*> favourites[] = {
        {"favorite-season", "summer"},       {"favorite-weather", "sunny"},   {"favorite-food", "fish"},
        {"favorite-environment", "buildings"}, {"feared-creature", "vappa"}, {"feared-food", "nelbi-meat"},
        {"feared-environment", "caves"},     {"handedness", "right"}};
    for (const auto& [name, value] : favourites)
        set(std::string("character.personality.") + name, Variant(value));
    set("compositor.compositor", Variant("characters/veskari/compositors/body.compositor.json"));
    set("compositor.parameters", Variant("characters/veskari/compositors/body.parameters.json"));
    set("compositor.scale", Variant(Vector3(0.03f, 0.03f, 0.03f)));
    set("compositor.sex", Variant("female"));
    set("compositor.species", Variant("veskari"));
    set("compositor.primary-bloodline", Variant("druna"));
    set("compositor.secondary-bloodline", Variant("druna"));

    auto& constants = dynamic_cast<ZylEngine::Services::ConstantsService&>(*application.getService("ConstantsService"));
    const ValueMap& bloodlines = constants.getConstant("species.veskari.bloodlines").getMap();
    // Without a bloodline in the constants the character keeps the fixed values set above, and
    // both compositor constants stay unset.
    if (bloodlines.empty())
        return;
    // The path is built from the first key the map yields. A first key of druna gives
    // species.veskari.bloodlines.druna, and the two lookups below append .primary-defaults and
    // .constants to it.
    const std::string first = "species.veskari.bloodlines." + bloodlines.begin()->first;
    const Variant& defaults = constants.getConstant(first + ".primary-defaults", Variant(ValueMap()));
    // The keys of this map are full value names and go to set as they stand. Since this runs after
    // the fixed values, a default with the same name replaces the one written above.
    if (defaults.getType() == Variant::ValueType::Map)
        for (const auto& [name, value] : defaults.getMap())
            set(name, value);
    // One copy serves both entries, because a new character starts with the same primary and
    // secondary bloodline.
    const Variant bloodlineConstants = constants.getConstant(first + ".constants");
    set("compositor.primary-constants", bloodlineConstants);
    set("compositor.secondary-constants", bloodlineConstants);
}

// --- State -----------------------------------------------------------------------------------

CreateCharacterState::CreateCharacterState(const ValueMap&)
{
    // No character exists yet when the constructor ends; setCharacter, or the first onPushed,
    // supplies it. The callbacks below tie two windows together: a step picked in the progress
    // window reaches the creation window's setStep, whose OnStepChanged event comes back here and
    // updates the progress window.
    createPreviewScene();
    mProgressWindow = new CreateCharacterProgressWindow(this);
    mProgressWindow->addCallback("OnStepSelected",
                                 new MemberCallback<CreateCharacterState>(this, &CreateCharacterState::onStepSelected));
    mCameraControlsWindow = new CreateCharacterCameraControlsWindow(this);
    mCameraControlsWindow->addCallback(
        "onToggleClothes", new MemberCallback<CreateCharacterState>(this, &CreateCharacterState::onToggleClothes));
    mCreationWindow = new CreateCharacterWindow(this);
    mCreationWindow->addCallback("OnStepChanged",
                                 new MemberCallback<CreateCharacterState>(this, &CreateCharacterState::onStepChanged));
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"));
    // The listener is kept in a member because the destructor must hand the same pointer to
    // removeListener.
    mResizeListener =
        new ZylEngine::Base::MemberFunctionMessageListener<CreateCharacterState>(this, &CreateCharacterState::onWindowResized);
    messages.addListener("Window.OnResized", mResizeListener.get());
}

// The order matters. The listener goes first, so a resize can't reach windows that are already
// released. The character leaves the scene while both still exist, and the scene itself goes last.
// The service is looked up with findService and a pointer cast, so a missing message service skips
// the removal and the rest of the teardown still runs.
CreateCharacterState::~CreateCharacterState()
{
    // Mended: the resize listener stayed on the bus after the state was gone, one per visit.
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(
            SerkalaCharacterDemo::Get().findService("MessageService")))
        messages->removeListener("Window.OnResized", mResizeListener.get());
    removeCharacterFromScene();
    mCameraControlsWindow.release();
    mProgressWindow.release();
    mCreationWindow.release();
    mCharacter.release();
    destroyPreviewScene();
}

// The new state is returned as a raw pointer, so the caller has to take ownership. The constructor
// ignores the values.
Serkala::ApplicationState* CreateCharacterState::factory(const ValueMap& values) { return new CreateCharacterState(values); }

namespace {

// Returns null when the resource is not a texture, since the pointer cast fails quietly. A
// resource service of the wrong type throws std::bad_cast instead, because that cast is to a
// reference.
ZylGraphics::Texture* loadTexture(const std::string& path)
{
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *SerkalaCharacterDemo::Get().getService("ResourceManager"));
    return dynamic_cast<ZylGraphics::Texture*>(
        resources.getFileResource("Texture", path, false, ZylEngine::Base::TaskPriorityAverage, nullptr));
}

} // namespace

// The leading :: is needed. Inside this member the bare function name would find the member
// itself, and SerkalaCharacterDemo without the colons would find the class of that name before the
// namespace.
void CreateCharacterState::createPreviewScene()
{
    ::SerkalaCharacterDemo::createPreviewScene(mScene, mCameraNode, mCamera, mViewport);
}

void CreateCharacterState::destroyPreviewScene()
{
    // The viewport leaves the render queue before its pointer is released, so the queue isn't left
    // with a listener that may be gone. The scene is released last, after the nodes and camera
    // that belong to it.
    hideViewport();
    mTovviMesh.release();
    mMalquoMesh.release();
    mTovviNode.release();
    mMalquoNode.release();
    mViewport.release();
    mCamera.release();
    mCameraNode.release();
    mScene.release();
}

// Builds the tree platform node, turntable, then character and platform mesh. Needs a scene and a
// character, so setCharacter calls it only after mCharacter is set. Only the platform node is
// added to the scene directly, which is why removeCharacterFromScene can take the whole group out
// by removing that one node.
void CreateCharacterState::buildPreviewGroup()
{
    mPlatformNode = mScene->createSceneNode();
    mPlatformNode->setPosition(Vector3(0.05f, -1.8f, -1.0f));
    mPlatformNode->setOrientation(turnAbout(-5.0f, false));
    mScene->addSceneNode(mPlatformNode.get());
    mTurntableNode = mScene->createSceneNode();
    mTurntableNode->setPosition(Vector3(0.0f, 0.7f, -3.2f));
    mTurntableNode->setOrientation(turnAbout(-10.0f, false));
    mPlatformNode->addChildNode(mTurntableNode.get());
    mCharacterNode = mScene->createSceneNode();
    mTurntableNode->addChildNode(mCharacterNode.get());
    // The character is activated on its node once that node hangs in the tree;
    // removeCharacterFromScene undoes this with the matching deactivation.
    mCharacter->activateClient(mCharacterNode.get(), nullptr);

    RefPointer<ZylGraphics::Material> platformMaterial(new ZylGraphics::Material());
    platformMaterial->setShader(std::string("shaders/common.shader"));
    platformMaterial->setTexture("diffusetexture", loadTexture("meshes/character_platform/character_platform.dds"));
    RefPointer<ZylGraphics::MeshInstance> platform(new ZylGraphics::MeshInstance());
    platform->setMesh(std::string("meshes/character_platform/character_platform.mesh"));
    platform->setMaterial(platformMaterial.get());
    platform->addRenderFlag("translucent");
    // The platform's mesh, material and node have no members of their own. When these local
    // pointers go out of scope, the objects live on only through what they were attached to.
    RefPointer<ZylGraphics::SceneNode> platformNode(mScene->createSceneNode());
    platformNode->setScale(Vector3(0.05f, 0.05f, 0.05f));
    platformNode->addRenderable(platform.get());
    mTurntableNode->addChildNode(platformNode.get());

    RefPointer<ZylGraphics::Material> creatureMaterial(new ZylGraphics::Material());
    creatureMaterial->setShader(std::string("shaders/common.shader"));
    creatureMaterial->setTexture("diffusetexture", loadTexture("core/textures/white.dds"));
    creatureMaterial->setColor("shading", Color(0.1f, 0.1f, 0.1f, 1.0f));
    creatureMaterial->setValue("backlightingstr", Variant(0.1));
    creatureMaterial->setValue("backlightingsize", Variant(0.01));
    // Mesh and node are taken by reference, so the lambda fills the members and a later rebuild
    // replaces the earlier pair. Both creatures share one material, so a change to it shows on
    // both. The nodes are left without a parent and stay out of the picture until setMalquoVisible
    // or setTovviVisible hangs them on the turntable.
    auto creature = [&](RefPointer<ZylGraphics::MeshInstance>& mesh, RefPointer<ZylGraphics::SceneNode>& node,
                        const char* path) {
        mesh = new ZylGraphics::MeshInstance();
        mesh->setMesh(std::string(path));
        mesh->setMaterial(creatureMaterial.get());
        node = mScene->createSceneNode();
        node->setOrientation(turnAbout(-90.0f, true));
        node->setScale(Vector3(0.3f, 0.3f, 0.3f));
        node->addRenderable(mesh.get());
    };
    creature(mMalquoMesh, mMalquoNode, "meshes/malquo.mesh");
    creature(mTovviMesh, mTovviNode, "meshes/tovvi.mesh");
}

// May be called repeatedly: the null checks make a second call skip the nodes. The character
// itself is kept, only deactivated, and that has to happen while the scene is still there.
// Afterwards the turntable is null, so the three visibility setters return early until
// buildPreviewGroup runs again.
void CreateCharacterState::removeCharacterFromScene()
{
    if (mCharacter && mCharacter->isActiveClient() && mScene)
        mCharacter->deactivteClient(*mScene, nullptr);
    if (mPlatformNode && mScene)
        mScene->removeSceneNode(mPlatformNode.get());
    mPlatformNode.release();
    mTurntableNode.release();
    mCharacterNode.release();
}

// The node is removed first in either case, so calling this twice with true still leaves it
// attached once.
void CreateCharacterState::setCharacterVisible(bool visible)
{
    if (!mTurntableNode || !mCharacterNode)
        return;
    mTurntableNode->removeChildNode(mCharacterNode.get());
    if (visible)
        mTurntableNode->addChildNode(mCharacterNode.get());
}

// Works as setCharacterVisible does, but the creature starts out detached, so it appears only
// after a call with true.
void CreateCharacterState::setMalquoVisible(bool visible)
{
    if (!mTurntableNode || !mMalquoNode)
        return;
    mTurntableNode->removeChildNode(mMalquoNode.get());
    if (visible)
        mTurntableNode->addChildNode(mMalquoNode.get());
}

void CreateCharacterState::setTovviVisible(bool visible)
{
    if (!mTurntableNode || !mTovviNode)
        return;
    mTurntableNode->removeChildNode(mTovviNode.get());
    if (visible)
        mTurntableNode->addChildNode(mTovviNode.get());
}

void CreateCharacterState::hideViewport()
{
    if (mViewport)
        ZylGraphics::RenderQueue::Get().removeListener(mViewport.get());
}

// Removing the viewport before adding it keeps it in the queue once, even when restoreViewport
// runs twice without hideViewport between.
void CreateCharacterState::restoreViewport()
{
    if (!mViewport)
        return;
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    queue.removeListener(mViewport.get());
    queue.addListener(mViewport.get(), 1100);
}

// Edits a clone, so the caller's object stays as it was; null starts a new character with the
// default values.
void CreateCharacterState::setCharacter(Serkala::SimulationObjectInstance* character)
{
    // The old character must leave the scene before its pointer is released, because the
    // deactivation goes through mCharacter.
    removeCharacterFromScene();
    mCharacter.release();
    if (character) {
        mCharacter = character->clone();
        mCharacter->setPositionClient(Serkala::SimulationPosition(), nullptr);
    } else {
        mCharacter = new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default");
        setNewCharacterValues(*mCharacter);
    }
    mCreationWindow->setCharacter(mCharacter.get());
    mCreationWindow->updateNameText();
    buildPreviewGroup();
    // The backdrop is optional. When there is one, it takes the character's favourite colour,
    // which for a new character is (0.75, 0, 1).
    if (Serkala::SerkalaBackdropScene* backdrop = SerkalaCharacterDemo::Get().getCurentBackdropScene())
        backdrop->setBackgroundColor(mCharacter->getValue("character.favorite-color").getAsColor(), 1.5f);
}

void CreateCharacterState::onPushed()
{
    // A character given through setCharacter before the push is kept; otherwise a new one is made.
    // This comes before restoreGUI, whose resetStep builds the first page at once.
    if (!mCharacter)
        setCharacter(nullptr);
    restoreGUI();
    restoreViewport();
    SerkalaCharacterDemo::Get().playBackgroundPlaylist("audio/playlists/createcharacter.album", 2.0f);
}

void CreateCharacterState::onPopped()
{
    hideGUI();
    hideViewport();
}

// Hides the windows and also takes the character out of the scene, which releases the turntable.
void CreateCharacterState::hideGUI()
{
    mCreationWindow->hideWindows();
    mProgressWindow->getWindow()->hide(false);
    mCameraControlsWindow->getWindow()->hide(false);
    removeCharacterFromScene();
}

void CreateCharacterState::restoreGUI()
{
    mCreationWindow->showWindows();
    // The creation window goes back to its first page, whichever page was open when it was hidden.
    mCreationWindow->resetStep(0);
    mProgressWindow->getWindow()->show(false, true);
    mCameraControlsWindow->getWindow()->show(false, true);
}

// The turntable is passed on each update, not stored by this call's setup, since setCharacter
// replaces it. It is null after removeCharacterFromScene.
void CreateCharacterState::update(float dt) { mCameraControlsWindow->update(mTurntableNode.get(), dt, 1.0f); }

void CreateCharacterState::onStepSelected(const std::string&, const ValueMap& values)
{
    // A missing step counts as 0, and setStep clamps numbers out of range.
    mCreationWindow->setStep(ZylEngine::Tools::getValueFromMap(values, "step", Variant(0)).getAsInteger());
}

void CreateCharacterState::onStepChanged(const std::string&, const ValueMap& values)
{
    mProgressWindow->showSteps(ZylEngine::Tools::getValueFromMap(values, "step", Variant(0)).getAsInteger(),
                               ZylEngine::Tools::getValueFromMap(values, "max-step", Variant(0)).getAsInteger());
}

void CreateCharacterState::onToggleClothes(const std::string&, const ValueMap&)
{
    if (!mCharacter)
        return;
    // A plain inversion of the stored flag. The choice affects the preview only, as saveCharacter
    // turns the clothes on again before writing.
    const bool enabled = mCharacter->getValue("compositor.clothes-enabled").getAsBool();
    // Mended: the plain setValue told no component, so the preview kept its clothes; the
    // client form lets the composite mesh recompose.
    mCharacter->setValueClient("compositor.clothes-enabled", Variant(!enabled), nullptr);
}

void CreateCharacterState::onWindowResized(const std::string&, const ValueMap& values)
{
    // The sizes are read as floats and cut to whole pixels, so 1279.6 becomes 1279. A missing
    // entry counts as 100.
    const int width = int(ZylEngine::Tools::getValueFromMap(values, "width", Variant(100)).getAsFloat());
    const int height = int(ZylEngine::Tools::getValueFromMap(values, "height", Variant(100)).getAsFloat());
    mCreationWindow->onResized(width, height);
    mProgressWindow->onResized(width);
}

} // namespace SerkalaCharacterDemo
