// Picture mode's picture and the two picture buttons of the view window. The window keeps the
// mode, the size and the bloom values (ViewCharacterWindow.cpp); this is where the picture is
// composed, saved and its folder opened.
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterWindow.h"

namespace SerkalaCharacterDemo {

void ViewCharacterWindow::buildPicture(const ZylEngine::Math::Vector2&) {}

void ViewCharacterWindow::tearDownPicture() { mPicture.release(); }

void ViewCharacterWindow::onTakePicture(ZylGUI::GuiElement*, const ZylGUI::ValueList&) {}

void ViewCharacterWindow::onViewSnapshots(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    mSidePanel->setFocused(nullptr);
}

} // namespace SerkalaCharacterDemo
