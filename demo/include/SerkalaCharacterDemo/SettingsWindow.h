#pragma once

#include <string>

#include "SerkalaCharacterDemo/WebWindows.h"

namespace SerkalaCharacterDemo {

/// The settings dialog: window resolution, music, background, post effects and shadows, each
/// written to the configuration the moment it is chosen, and the web account row.
class SettingsWindow : public ProgramWindow {
public:
    SettingsWindow();
    ~SettingsWindow() override;

    /// Brings the rows (all but the resolution) and the account row up to date and shows the window.
    void show();

    void onResolutionSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onMusicSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onBackgroundSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onPostEffectsSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onShadowsSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onLinkAccountPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onClosePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onProfileImageReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    /// The renderer kept its size instead of the one asked for: the player is told so.
    void onDisplayModeKept(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    ZylGUI::SelectWidget* getResolutionSelect() const { return mResolutionSelect.get(); }
    ZylGUI::SelectWidget* getMusicSelect() const { return mMusicSelect.get(); }
    ZylGUI::SelectWidget* getBackgroundSelect() const { return mBackgroundSelect.get(); }
    ZylGUI::SelectWidget* getPostEffectsSelect() const { return mPostEffectsSelect.get(); }
    ZylGUI::SelectWidget* getShadowsSelect() const { return mShadowsSelect.get(); }
    ZylGUI::TextWidget* getAccountNameText() const { return mAccountNameText.get(); }
    ZylGUI::ImageWidget* getAccountImage() const { return mAccountImage.get(); }
    ZylGUI::ButtonWidget* getLinkButton() const { return mLinkButton.get(); }
    ZylGUI::ButtonWidget* getCloseButton() const { return mCloseButton.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mResolutionSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mMusicSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mBackgroundSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mPostEffectsSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mShadowsSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mAccountNameText;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mLinkButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mCloseButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mAccountImage;
};

} // namespace SerkalaCharacterDemo
