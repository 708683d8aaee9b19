#pragma once

#include <string>

#include "SerkalaCharacterDemo/WebWindows.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo {

/// The modal window that links the program to a web account by a pasted link token: the steps
/// on the site, Paste and Clear, and the linked account's name and avatar. The token field
/// shows one mask character for each character of the token and never holds its text.
class LinkWebAccountWindow : public ProgramWindow {
public:
    static constexpr char MaskCharacter = '*';

    LinkWebAccountWindow();

    /// Shows the window filled from the application's account state; a character given here
    /// waits to be shared once the window closes with an account linked.
    void show(Serkala::SimulationObjectInstance* waitingCharacter = nullptr);
    /// Hides the window and offers the waiting character for sharing when an account is linked.
    void hide();

    ZylGUI::TextEntryWidget* getTokenField() const { return mTokenField.get(); }
    ZylGUI::TextWidget* getAccountName() const { return mAccountName.get(); }
    ZylGUI::ImageWidget* getAvatar() const { return mAvatar.get(); }
    ZylGUI::TextWidget* getSiteLink() const { return mSiteLink.get(); }
    ZylGUI::ButtonWidget* getPasteButton() const { return mPasteButton.get(); }
    ZylGUI::ButtonWidget* getClearButton() const { return mClearButton.get(); }
    ZylGUI::ButtonWidget* getCloseButton() const { return mCloseButton.get(); }
    Serkala::SimulationObjectInstance* getWaitingCharacter() const { return mWaitingCharacter.get(); }

    void onPasteClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onClearClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onCloseClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onSiteLinkClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onSiteLinkEnter(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onSiteLinkLeave(ZylGUI::GuiElement*, const ZylGUI::ValueList&);

    void onWebAccountLinked(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onWebAccountUnlinked(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onProfileImageReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);

private:
    void createLayout();
    void createSteps();
    void showToken(const std::string& token);
    void showAccount(bool linked, const std::string& accountName);

    ZylEngine::Tools::RefPointer<ZylGUI::ScrollingContainerWidget> mSteps;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mSiteLink;
    ZylEngine::Tools::RefPointer<ZylGUI::TextEntryWidget> mTokenField;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mPasteButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mAvatar;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mAccountName;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mClearButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mCloseButton;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mWaitingCharacter;
};

} // namespace SerkalaCharacterDemo
