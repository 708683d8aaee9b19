#pragma once

#include <string>

#include "SerkalaCharacterDemo/WebWindows.h"

namespace SerkalaCharacterDemo {

/// The translucent strip in the lower left corner with the program's name and version.
class VersionWindow : public ProgramWindow {
public:
    VersionWindow();
    ~VersionWindow() override;
    ZylGUI::TextWidget* getText() const { return mText.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mText;
};

/// "New Version Available Now - Click Here to Download!" above the news window, shown while the
/// live data name a newer version than the running one; a click opens the download page.
class UpdateAvailableWindow : public ProgramWindow {
public:
    static constexpr const char* NoticeText = "New Version Available Now - Click Here to Download!";

    UpdateAvailableWindow();
    ~UpdateAvailableWindow() override;
    /// Shows the notice (when hidden) if `latest` is newer than `running`.
    void checkVersion(const std::string& running, const std::string& latest);
    ZylGUI::TextWidget* getNotice() const { return mNotice.get(); }

    void onNoticeClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onNoticeMouseEnter(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onNoticeMouseLeave(ZylGUI::GuiElement*, const ZylGUI::ValueList&);

private:
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mNotice;
};

} // namespace SerkalaCharacterDemo
