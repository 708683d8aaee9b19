/*
 * Holds the main menu screen as an application state, together with the small logo window it owns.
 * Menu entries live in a static registry rather than in a state object, so widgets can be
 * registered under a number before any menu state exists, and every instance works from the same
 * set. The windows belong to the single state and are held by counted references.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SerkalaCharacterDemo/NewsWindow.h"
#include "SerkalaCharacterDemo/VersionWindows.h"
#include "SerkalaCore/ApplicationState.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGUI/ZylGUI.h"

namespace SerkalaCharacterDemo {

/// The logo in the top right corner with its caption; large above a display height of 900.
class SerkalaLogoWindow : public ZylEngine::Base::RefCounted {
public:
    SerkalaLogoWindow();
    ~SerkalaLogoWindow() override;
    void onResized(int width, int height);
    // The getters hand out plain pointers without adding a reference; a caller that keeps one
    // beyond this object's life needs its own RefPointer.
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::ImageWidget* getImage() const { return mImage.get(); }
    ZylGUI::TextWidget* getCaption() const { return mCaption.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mImage;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mCaption;
};

/// The bottom state: the menu column at the right edge over the backdrop, the logo, the version
/// label and the news window.
class MainMenuState : public Serkala::ApplicationState {
public:
    using Registry = std::map<int32_t, std::vector<ZylEngine::Tools::RefPointer<ZylGUI::Widget>>>;

    MainMenuState();
    ~MainMenuState() override;
    static Serkala::ApplicationState* factory(const ZylEngine::Tools::ValueMap& values);

    // Static because it serves the shared registry, so it needs no state object and has no access
    // to one's window.
    static void addMenuWidget(int32_t number, ZylGUI::Widget* widget);
    // Returns the registry itself, not a copy: changes made through it are seen by every later
    // user.
    static Registry& getMenuRegistry() { return mMenuRegistry; }
    void layoutMenu();

    void onPushed() override;
    void onPopped() override;
    void update(float dt) override;
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return true; }

    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onLiveApplicationDataSet(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    SerkalaLogoWindow* getLogoWindow() const { return mLogoWindow.get(); }
    NewsWindow* getNewsWindow() const { return mNewsWindow.get(); }
    VersionWindow* getVersionWindow() const { return mVersionWindow.get(); }
    UpdateAvailableWindow* getUpdateAvailableWindow() const { return mUpdateAvailableWindow.get(); }

protected:
    void hideGUI() override;
    void restoreGUI() override;
    void hideViewport() override;
    void restoreViewport() override;

private:
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Platform::Timer mTimer;
    ZylEngine::Tools::RefPointer<UpdateAvailableWindow> mUpdateAvailableWindow;
    ZylEngine::Tools::RefPointer<NewsWindow> mNewsWindow;
    ZylEngine::Tools::RefPointer<VersionWindow> mVersionWindow;
    ZylEngine::Tools::RefPointer<SerkalaLogoWindow> mLogoWindow;
    // The map keeps its numbers in ascending order whatever the order of registration: 20 added
    // before 5 is still walked after it. The vector lets several widgets share one number. The
    // references held here keep the widgets alive after a state is destroyed.
    static inline Registry mMenuRegistry;
};

} // namespace SerkalaCharacterDemo
