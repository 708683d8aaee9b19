#pragma once

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/SelectCharacterState.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCore/ApplicationState.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGUI/ZylGUI.h"

namespace SerkalaCharacterDemo {

/// A state shown as a window with "Back", which pops it at the next frame; the character list,
/// the character view and the gallery build on it.
class BackWindowState : public Serkala::ApplicationState {
public:
    explicit BackWindowState(const std::string& title);
    ~BackWindowState() override;
    void onPushed() override;
    void onPopped() override;
    void update(float) override {}
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return false; }
    void onBackClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    ZylGUI::ButtonWidget* getBackButton() const { return mBackButton.get(); }

protected:
    void hideGUI() override;
    void restoreGUI() override;

    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mBackButton;
};

} // namespace SerkalaCharacterDemo
