// The program's windows that the web features fill: built hidden on the default GUI.
#include "SerkalaCharacterDemo/WebWindows.h"

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylGUI/GuiManager.h"

namespace SerkalaCharacterDemo {

ProgramWindow::ProgramWindow()
{
    mWindow = SerkalaCharacterDemo::Get().getDefaultGui().createWindow(true);
    mWindow->hide(false);
}

ProgramWindow::~ProgramWindow()
{
    if (mWindow && mWindow->getGuiManager())
        mWindow->getGuiManager()->destroyWindow(mWindow.get());
}

void ProgramWindow::show()
{
    if (mWindow)
        mWindow->show(false, true);
}

void ProgramWindow::hide()
{
    if (mWindow)
        mWindow->hide(false);
}

} // namespace SerkalaCharacterDemo
