#pragma once

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/ViewCharacterWindow.h"
#include "SerkalaCore/ApplicationState.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/RenderStage.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo {

/// One character standing on its platform in a scene of its own, with the view window around it.
/// Built directly by its callers, given a character with `setCharacter` and pushed.
class ViewCharacterState : public Serkala::ApplicationState {
public:
    /// The character's place when it is set, before the camera controls take over.
    static constexpr float StartX = 0.0f, StartY = -1.0f, StartZ = -5.0f, StartTurnDegrees = -30.0f;
    static constexpr float PlatformScale = 0.05f;

    explicit ViewCharacterState(const ZylEngine::Tools::ValueMap& values);
    ~ViewCharacterState() override;

    /// Shows a clone of the character (the caller's instance is never activated or moved) and
    /// fades the backdrop to its favourite colour over 1.5 s. Nothing throws: a clone that
    /// cannot be shown is logged.
    void setCharacter(Serkala::SimulationObjectInstance* character);
    Serkala::SimulationObjectInstance* getCharacter() const { return mCharacter.get(); }

    void onPushed() override;
    void onPopped() override;
    void update(float seconds) override;
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return false; }

    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    ViewCharacterWindow* getWindow() const { return mWindow.get(); }
    ZylGraphics::Scene* getScene() const { return mScene.get(); }
    ZylGraphics::Viewport* getViewport() const { return mViewport.get(); }
    /// The viewport's shadow stage, when it has one.
    ZylGraphics::RenderStage* getShadowStage() const { return mShadowStage.get(); }
    ZylGraphics::Camera* getCamera() const { return mCamera.get(); }
    ZylGraphics::SceneNode* getCharacterNode() const { return mCharacterNode.get(); }
    ZylGraphics::SceneNode* getPlatformNode() const { return mPlatformNode.get(); }

protected:
    void hideGUI() override;
    void restoreGUI() override;
    void hideViewport() override;
    void restoreViewport() override;

private:
    void setupScene();
    void removeCharacter();
    void addPlatform();

    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> mViewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mCameraNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::RenderStage> mShadowStage;
    ZylEngine::Tools::RefPointer<ViewCharacterWindow> mWindow;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mCharacter;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mCharacterNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mPlatformNode;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mResizeListener;
};

} // namespace SerkalaCharacterDemo
