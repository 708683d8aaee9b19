#pragma once

#include <map>
#include <string>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterListing.h"
#include "SerkalaCore/ApplicationState.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/RenderStage.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo {

class SelectCharacterState;
class ViewCharacterState;

/// The "Load" screen's window: the list of saved characters (thumbnail, full name, kind, texts)
/// and View, Share, Edit, Delete and Back. The chosen character's clone stands in the state's
/// scene as the preview.
class SelectCharacterWindow : public ZylEngine::Base::RefCounted {
public:
    explicit SelectCharacterWindow(SelectCharacterState* state);
    ~SelectCharacterWindow() override;

    /// Shows the window with View disabled and rebuilds the list from the characters in memory.
    void show();
    /// Hides the window, takes the preview out of the scene and empties the list.
    void hide();
    void onResized();
    /// Rebuilds the list from the state's characters and selects the first one; an empty list
    /// previews nothing and leaves View, Share, Edit and Delete disabled.
    void refreshCharacterList();

    void onCharacterSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onViewPressed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onSharePressed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onEditPressed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onDeletePressed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onDeleteAnswered(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onBackPressed(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);

    /// The two files of the highlighted entry, named by its listed file inside the characters
    /// folder; empty when no listed entry is highlighted.
    std::string getCharacterFilePath() const;
    std::string getThumbnailFilePath() const;

    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::ImageListWidget* getList() const { return mList.get(); }
    ZylGUI::ButtonWidget* getViewButton() const { return mViewButton.get(); }
    ZylGUI::ButtonWidget* getBackButton() const { return mBackButton.get(); }
    ZylGUI::ButtonWidget* getShareButton() const { return mShareButton.get(); }
    ZylGUI::ButtonWidget* getEditButton() const { return mEditButton.get(); }
    ZylGUI::ButtonWidget* getDeleteButton() const { return mDeleteButton.get(); }
    /// The delete question while it is shown.
    ZylGUI::Window* getQuestion() const { return mQuestion.get(); }
    const std::string& getSelectedID() const { return mSelectedID; }
    Serkala::SimulationObjectInstance* getPreview() const { return mPreview.get(); }
    /// The view state View pushed last, while it lives.
    ViewCharacterState* getViewState() const { return mView.get(); }

private:
    void setButtonsEnabled(bool enabled);
    /// View, Share and Edit while a preview stands; Delete while the highlighted entry is listed.
    void updateButtons();
    /// Puts a clone of the highlighted character into the scene; nothing (and a log line) when it
    /// cannot be shown.
    void showPreview(Serkala::SimulationObjectInstance* character);
    void removePreview();
    std::string getCharacterFilePath(const std::string& stem) const;
    std::string getThumbnailFilePath(const std::string& stem) const;

    SelectCharacterState* mState;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageListWidget> mList;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mViewButton, mBackButton, mShareButton, mEditButton,
        mDeleteButton;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mQuestion;
    /// The highlighted entry's stem, and the one the open delete question is about.
    std::string mSelectedID, mDeleteID;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mPreview;
    ZylEngine::Tools::WeakPointer<ViewCharacterState> mView;
};

/// The "Load" screen: the characters saved on this machine read from the characters folder,
/// and the preview scene. Registered as "SelectCharacter".
class SelectCharacterState : public Serkala::ApplicationState {
public:
    /// The preview's turn about Y and its place (y is -60 x the character's scale).
    static constexpr float PreviewX = 0.3f, PreviewZ = -1.0f, PreviewTurnDegrees = -30.0f;

    explicit SelectCharacterState(const ZylEngine::Tools::ValueMap& values);
    ~SelectCharacterState() override;
    static Serkala::ApplicationState* factory(const ZylEngine::Tools::ValueMap& values);

    /// Reads the characters folder again and rebuilds the list.
    void loadCharacters();
    const CharacterListing::CharacterMap& getCharacters() const { return mCharacters; }
    /// The file a listed stem was read from; empty for an unknown stem.
    std::string getFileName(const std::string& stem) const;
    /// The characters folder (created when missing).
    std::string getFolder() const;

    void onPushed() override;
    void onPopped() override;
    void update(float) override {}
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return false; }

    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    SelectCharacterWindow* getWindow() const { return mWindow.get(); }
    ZylGraphics::Scene* getScene() const { return mScene.get(); }
    ZylGraphics::Viewport* getViewport() const { return mViewport.get(); }
    /// The viewport's shadow stage, when it has one.
    ZylGraphics::RenderStage* getShadowStage() const { return mShadowStage.get(); }

protected:
    void hideGUI() override;
    void restoreGUI() override;
    void hideViewport() override;
    void restoreViewport() override;

private:
    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> mViewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mCameraNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::RenderStage> mShadowStage;
    ZylEngine::Tools::RefPointer<SelectCharacterWindow> mWindow;
    CharacterListing::CharacterMap mCharacters;
    std::map<std::string, std::string> mFileNames;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mResizeListener;
};

} // namespace SerkalaCharacterDemo
