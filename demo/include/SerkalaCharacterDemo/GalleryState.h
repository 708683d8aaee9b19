// The community gallery: shared characters listed by player, the selected one in a 3D preview.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCore/ApplicationState.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo {

class BrowseGalleryState;

/// The gallery's window: four tabs of lists, the list of players and their characters (built
/// once every character's data and thumbnail and every player's avatar has arrived), View,
/// Unshare and Back.
class BrowseGalleryWindow : public ZylEngine::Base::RefCounted {
public:
    static constexpr const char* ListReply = "SerkalaWebConnection.OnCharacterListReceived";
    static constexpr const char* DataReply = "SerkalaWebConnection.OnCharacterDataReceived";
    static constexpr const char* ThumbnailReply = "SerkalaWebConnection.OnCharacterThumbnailReceived";
    static constexpr const char* UserThumbnailReply = "SerkalaWebConnection.OnUserThumbnailReceived";
    static constexpr const char* UnsharedReply = "SerkalaWebConnection.OnCharacterUnshared";

    explicit BrowseGalleryWindow(BrowseGalleryState* state);
    ~BrowseGalleryWindow() override;

    void hide();
    void onResized(float width, float height);
    void requestCharacterList();
    bool isCharacterListComplete() const;
    void buildCharacterList();

    void onTabSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onCharacterSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onViewClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onUnshareClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onBackClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onUnshareAnswer(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);

    void onCharacterListReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onCharacterUnshared(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onCharacterDataReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onCharacterThumbnailReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onUserThumbnailReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::HorizontalListWidget* getTabList() const { return mTabList.get(); }
    ZylGUI::ImageListWidget* getCharacterList() const { return mCharacterList.get(); }
    ZylGUI::TextWidget* getStatusText() const { return mStatusText.get(); }
    ZylGUI::ButtonWidget* getViewButton() const { return mViewButton.get(); }
    ZylGUI::ButtonWidget* getUnshareButton() const { return mUnshareButton.get(); }
    ZylGUI::ButtonWidget* getBackButton() const { return mBackButton.get(); }
    ZylGUI::Window* getQuestionWindow() const { return mQuestionWindow.get(); }
    Serkala::SimulationObjectInstance* getShownCharacter() const { return mShownCharacter.get(); }
    const std::vector<std::string>& getCharacterOrder() const { return mCharacterOrder; }
    bool isWaitingForList() const { return mWaitingForList; }
    void setWaitingForList(bool waiting) { mWaitingForList = waiting; }
    bool isListReceived() const { return mListReceived; }
    int getSelectedTab() const { return mSelectedTab; }
    /// The number the newest list request carries (unique in the program); answers with another
    /// are dropped.
    int getListRequestNumber() const { return mListRequestNumber; }

private:
    void layOut();
    void showCharacter(const ZylEngine::Tools::ValueMap& entry, bool force);
    void dropShownCharacter();
    void dropFromOrder(const std::string& key);
    static bool splitKey(const std::string& key, int32_t& userID, int32_t& characterID);

    BrowseGalleryState* mState;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::HorizontalListWidget> mTabList;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageListWidget> mCharacterList;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mStatusText;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mViewButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mBackButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mUnshareButton;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mQuestionWindow;
    std::string mShownObjectId;
    int32_t mSelectedCharacterId = 0;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mShownCharacter;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mShownNode;
    bool mWaitingForList = false;
    bool mListReceived = false;
    int mListRequestNumber = 0;
    std::vector<std::string> mCharacterOrder;
    std::map<int32_t, std::string> mUserNames;
    int mSelectedTab = 0;
    std::map<std::string, ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance>> mCharacterData;
    std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::Texture>> mCharacterThumbnails;
    std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::Texture>> mUserThumbnails;
    std::vector<ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2>> mListeners;
};

/// The gallery's application state: its preview scene and window.
class BrowseGalleryState : public Serkala::ApplicationState {
public:
    explicit BrowseGalleryState(const ZylEngine::Tools::ValueMap& values);
    ~BrowseGalleryState() override;
    static Serkala::ApplicationState* factory(const ZylEngine::Tools::ValueMap& values);

    void onPushed() override;
    void onPopped() override;
    void update(float dt) override;
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return false; }
    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    ZylGraphics::Scene* getScene() const { return mScene.get(); }
    ZylGraphics::Viewport* getViewport() const { return mViewport.get(); }
    BrowseGalleryWindow* getGalleryWindow() const { return mGalleryWindow.get(); }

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
    ZylEngine::Tools::RefPointer<BrowseGalleryWindow> mGalleryWindow;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mResizeListener;
};

} // namespace SerkalaCharacterDemo
