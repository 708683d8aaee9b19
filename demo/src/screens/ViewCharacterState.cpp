// The view screen's state: its own scene with the character's clone on the platform.
#include "SerkalaCharacterDemo/ViewCharacterState.h"

#include <exception>

#include "DemoSupport.h"
#include "ScreenSupport.h"
#include "Serkala/SimulationPosition.h"
#include "SerkalaCharacterDemo/CharacterListing.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Material.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// The scene is made before the window, which keeps a plain pointer back to this state for
// getScene() and getCharacter(). Nothing is shown yet: onPushed() brings up the window and starts
// the viewport listening, while setCharacter() fills the scene.
ViewCharacterState::ViewCharacterState(const ValueMap&)
{
    setupScene();
    mWindow = new ViewCharacterWindow(this);
    mResizeListener = new ZylEngine::Base::MemberFunctionMessageListener<ViewCharacterState>(
        this, &ViewCharacterState::onWindowResized);
    Screens::addResizeListener(mResizeListener.get());
}

// The resize listener goes first, so that no resize reaches a window being taken down. The
// character has to leave while the scene still exists, and the window is released before the scene
// because a picture it still holds was built on that scene.
ViewCharacterState::~ViewCharacterState()
{
    Screens::removeResizeListener(mResizeListener.get());
    mResizeListener.release();
    hideViewport();
    removeCharacter();
    mWindow.release();
    mShadowStage.release();
    mCameraNode.release();
    mCamera.release();
    mViewport.release();
    mScene.release();
}

void ViewCharacterState::setupScene()
{
    // No shadow stage here, whatever the configuration says.
    Screens::CharacterScene made = Screens::makeCharacterScene(0.1f, false);
    mScene = made.scene;
    mViewport = made.viewport;
    mCamera = made.camera;
    mCameraNode = made.cameraNode;
    mShadowStage = made.shadow;
}

// Can be called with nothing loaded, since each step checks what it needs. The clone is
// deactivated first, while its node and the scene are still there.
void ViewCharacterState::removeCharacter()
{
    if (mCharacter && mCharacter->isActiveClient() && mScene)
        mCharacter->deactivteClient(*mScene, nullptr);
    // The platform's node was only ever added as a child of the character's node, so removing the
    // parent takes the platform out of the scene too.
    if (mCharacterNode && mScene)
        mScene->removeSceneNode(mCharacterNode.get());
    mPlatformNode.release();
    mCharacterNode.release();
    mCharacter.release();
}

// Needs mCharacterNode to exist. The platform hangs below that node, so it follows every turn and
// move the window gives the character.
void ViewCharacterState::addPlatform()
{
    // The cast is to a reference, so a service of another type throws std::bad_cast, which
    // setCharacter() catches and logs.
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *SerkalaCharacterDemo::Get().getService("ResourceManager"));
    RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setShader(std::string("shaders/common.shader"));
    material->setTexture("diffusetexture", dynamic_cast<ZylGraphics::Texture*>(resources.getFileResource(
                                               "Texture", "meshes/character_platform/character_platform.dds", false,
                                               ZylEngine::Base::TaskPriorityAverage, nullptr)));
    RefPointer<ZylGraphics::MeshInstance> platform(new ZylGraphics::MeshInstance());
    platform->setMesh(std::string("meshes/character_platform/character_platform.mesh"));
    platform->setMaterial(material.get());
    platform->addRenderFlag("translucent");
    mPlatformNode = mScene->createSceneNode();
    mCharacterNode->addChildNode(mPlatformNode.get());
    mPlatformNode->setScale(Vector3(PlatformScale, PlatformScale, PlatformScale));
    mPlatformNode->addRenderable(platform.get());
}

// Shows a clone, leaving the caller's object out of this scene. The previous clone is removed
// first, and null just clears the platform.
void ViewCharacterState::setCharacter(Serkala::SimulationObjectInstance* character)
{
    removeCharacter();
    if (!character)
        return;
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Mended: a clone that could not be activated, a missing platform or a favourite colour that
    // is no colour threw out of the caller's button; what can be shown is shown and the rest is
    // logged.
    try {
        mCharacter = character->clone();
        Serkala::SimulationPosition position;
        position.setSceneID("");
        position.setPosition(Vector3(StartX, StartY, StartZ));
        position.setOrientation(turnAbout(StartTurnDegrees, false));
        // The clone gets its start position and turn before activateClient() brings it into the
        // scene.
        mCharacter->setPositionClient(position, nullptr);
        mCharacterNode = mScene->createSceneNode();
        mScene->addSceneNode(mCharacterNode.get());
        mCharacter->activateClient(mCharacterNode.get(), nullptr);
        addPlatform();
    } catch (const ZylEngine::Exception& e) {
        application.log("The character cannot be shown in full: " + e.getMessage());
    } catch (const std::exception& e) {
        application.log(std::string("The character cannot be shown in full: ") + e.what());
    }
    // This stands outside the try block, so a clone that failed to activate still gets its name
    // shown. If clone() itself threw, mCharacter is null and both name and colour are skipped.
    if (mCharacter)
        mWindow->setCharacterName(CharacterListing::fullName(*mCharacter));
    Color colour;
    if (mCharacter && CharacterListing::favouriteColour(*mCharacter, colour)) {
        if (Serkala::SerkalaBackdropScene* backdrop = application.getCurentBackdropScene())
            backdrop->setBackgroundColor(colour, 1.5f);
    } else if (mCharacter) {
        application.log("The character's favourite colour is not a colour; the backdrop keeps its own.");
    }
}

void ViewCharacterState::onPushed()
{
    restoreGUI();
    restoreViewport();
}

void ViewCharacterState::onPopped()
{
    hideGUI();
    hideViewport();
}

void ViewCharacterState::update(float seconds) { mWindow->update(mCharacterNode.get(), seconds); }

void ViewCharacterState::hideGUI()
{
    // Leaving picture mode shows the logo, name and glyph windows again while the side panel is
    // visible, so hide() comes afterwards and hides them with the rest.
    mWindow->setPictureMode(false, ZylEngine::Math::Vector2(0.0f, 0.0f));
    mWindow->hide();
}

void ViewCharacterState::restoreGUI() { mWindow->show(); }

void ViewCharacterState::hideViewport() { Screens::stopListening(mViewport.get()); }

void ViewCharacterState::restoreViewport() { Screens::listen(mViewport.get()); }

// The window moves its panels at once but leaves rebuilding the picture to its next update().
void ViewCharacterState::onWindowResized(const std::string&, const ValueMap&) { mWindow->onResized(); }

} // namespace SerkalaCharacterDemo
