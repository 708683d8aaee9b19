#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"

namespace SerkalaCharacterDemo {

/// A program window built once, hidden, shown on demand; the GUI window belongs to "Default".
class ProgramWindow : public ZylEngine::Base::RefCounted {
public:
    ProgramWindow();
    ~ProgramWindow() override;
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    void show();
    void hide();

protected:
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
};

/// The about window; its pages and slides come with the web windows.
class AboutWindow : public ProgramWindow {
public:
    void update(float) {}
    void buildTeamPage() {}
    void buildSupportersPage() {}
    void setSlideCountdown(float seconds) { mSlideCountdown = seconds; }

private:
    float mSlideCountdown = 0.0f;
};

class SettingsWindow : public ProgramWindow {};

class NewsWindow : public ProgramWindow {
public:
    void setSlides(const ZylEngine::Tools::ValueList&) {}
    void update() {}
};

class VersionWindow : public ProgramWindow {};

class UpdateAvailableWindow : public ProgramWindow {
public:
    void checkVersion(const std::string&, const std::string&) {}
};

} // namespace SerkalaCharacterDemo
