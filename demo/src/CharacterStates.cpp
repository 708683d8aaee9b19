// The character list, character view and gallery states: a window with "Back".
#include "SerkalaCharacterDemo/CharacterStates.h"

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylGUI/GuiManager.h"

namespace SerkalaCharacterDemo {

// Builds the window hidden; restoreGUI shows it once the state is pushed. It cannot be closed by
// itself, so Back is the way out it offers.
BackWindowState::BackWindowState(const std::string& title)
{
    mWindow = SerkalaCharacterDemo::Get().getDefaultGui().createWindow(true);
    mWindow->setText(title);
    mWindow->setSize(300.0f, 120.0f);
    mWindow->setCloseable(false);
    mWindow->centerX();
    mWindow->centerY();
    mBackButton = static_cast<ZylGUI::ButtonWidget*>(mWindow->createWidget("ButtonWidget"));
    mBackButton->setText("Back");
    mBackButton->setSize(100.0f, 25.0f);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    // Centres the 100 wide button with 10 left below its height of 25: a client area 300 wide puts
    // it at x 100.
    mBackButton->setPosition(client.getWidth() * 0.5f - 50.0f, client.getHeight() - 35.0f);
    mBackButton->setCallback(new ZylGUI::MemberGuiCallback<BackWindowState>(this, &BackWindowState::onBackClicked),
                             "Default");
    mWindow->hide(false);
}

// The button belongs to the window, so its reference is dropped first. A window without a GUI
// manager is not destroyed again.
BackWindowState::~BackWindowState()
{
    mBackButton.release();
    if (mWindow && mWindow->getGuiManager())
        mWindow->getGuiManager()->destroyWindow(mWindow.get());
}

void BackWindowState::onPushed() { restoreGUI(); }

void BackWindowState::onPopped() { hideGUI(); }

void BackWindowState::hideGUI() { mWindow->hide(false); }

void BackWindowState::restoreGUI()
{
    mWindow->show(false, true);
    SerkalaCharacterDemo::Get().logButtonPosition(mBackButton.get());
}

void BackWindowState::onBackClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // Waits for the next frame, so this callback returns before the state owning the button is
    // popped.
    SerkalaCharacterDemo::Get().getStateManager().popStateNextFrame();
}

} // namespace SerkalaCharacterDemo
