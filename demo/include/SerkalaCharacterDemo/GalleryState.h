// The community gallery: shared characters listed by player, the selected one in a 3D preview.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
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

/// The gallery's window: four tabs of lists, the list of players and their characters (rows
/// added in order as each character's data and thumbnail arrive, a few a frame; avatars fill in
/// as they come), View, Unshare and Back.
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
    /// The main thread's time a frame may give to making characters and rows.
    static constexpr double RowSecondsPerFrame = 0.004;

    bool isCharacterListComplete() const;
    /// Adds the rows whose character and thumbnail are there, in list order, for about the
    /// seconds given; true once every listed character has its row.
    bool buildCharacterRows(double seconds);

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
    void startRows();
    bool appendRow(const std::string& key);
    bool finishRows();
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
    std::map<std::string, ZylEngine::Tools::ValueMap> mCharacterAnswers; ///< not yet made into instances
    size_t mBuiltRows = 0;     ///< characters of the order with their row in the list
    int32_t mPreviousUser = 0; ///< the player of the last row added
    std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::Texture>> mCharacterThumbnails;
    UserAvatars mUserThumbnails{UserThumbnailReply};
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
