// The creation state's camera controls: the six camera buttons that turn and move the preview,
// and the button that toggles the character's clothes.
#include "SerkalaCharacterDemo/CreateCharacterState.h"

#include <algorithm>

#include "CreationWindows.h"
#include "DemoSupport.h"
#include "ScreenSupport.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGUI/GuiManager.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Vector2;
using ZylEngine::Tools::ValueMap;

namespace {

using Creation::newWindow;
using Screens::destroyWindow;

} // namespace

// --- Camera controls -------------------------------------------------------------------------

CreateCharacterCameraControlsWindow::CreateCharacterCameraControlsWindow(CreateCharacterState* state)
    : mState(state), mYaw(ZylEngine::Math::degToRad(-10.0f))
{
    const Vector2 display = displaySize();
    const float width = display.x, height = display.y;
    mWindow = newWindow();
    mWindow->setMinSize(Vector2(0.0f, 0.0f));
    mWindow->setSize(325.0f, 125.0f);
    mWindow->setText("");
    mWindow->hide(false);
    mToggleClothesButton = static_cast<ZylGUI::ButtonWidget*>(mWindow->createWidget("ButtonWidget"));
    mToggleClothesButton->setPosition(80.0f, 0.0f);
    mToggleClothesButton->setSize(120.0f, 25.0f);
    mToggleClothesButton->setText("Toggle Clothes");
    mToggleClothesButton->setAnimatedImage(true);
    mToggleClothesButton->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterCameraControlsWindow>(
                                          this, &CreateCharacterCameraControlsWindow::onToggleClothesClicked),
                                      "Default");
    mWindow->setPosition((width - 500.0f) * 0.5f - 162.0f + 500.0f, height - 105.0f);
    static_assert(ButtonCount == Screens::CameraButtonCount);
    for (int i = 0; i < ButtonCount; ++i) {
        ZylGUI::ButtonWidget* button = Screens::newCameraButton(mWindow.get(), i, 30.0f);
        button->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterCameraControlsWindow>(
                                this, &CreateCharacterCameraControlsWindow::onPushed),
                            "pushed");
        button->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterCameraControlsWindow>(
                                this, &CreateCharacterCameraControlsWindow::onReleased),
                            "released");
        mButtons[i] = button;
    }
}

CreateCharacterCameraControlsWindow::~CreateCharacterCameraControlsWindow()
{
    for (auto& button : mButtons)
        button.release();
    mToggleClothesButton.release();
    destroyWindow(mWindow);
    clearCallbacks();
}

void CreateCharacterCameraControlsWindow::onPushed(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    // Mended: an element without a camera index in its data no longer writes outside the held flags.
    const int button = Screens::cameraButtonOf(element);
    if (button >= 0)
        mHeld[button] = true;
}

void CreateCharacterCameraControlsWindow::onReleased(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    const int button = Screens::cameraButtonOf(element);
    if (button >= 0)
        mHeld[button] = false;
}

void CreateCharacterCameraControlsWindow::update(ZylGraphics::SceneNode* node, float dt, float panelShare)
{
    if (mHeld[Left])
        mYaw -= ZylEngine::Math::degToRad(100.0f * dt);
    if (mHeld[Right])
        mYaw += ZylEngine::Math::degToRad(100.0f * dt);
    if (mHeld[Up])
        mHeight += dt;
    if (mHeld[Down])
        mHeight -= dt;
    if (mHeld[In])
        mDistance += 3.0f * dt;
    if (mHeld[Out])
        mDistance -= 3.0f * dt;
    mHeight = std::max(std::min(mHeight, 1.6f), -0.8f);
    mDistance = std::max(std::min(mDistance, 0.0f), -4.0f);
    Screens::placeCamera(node, mYaw, mHeight, mDistance);
    const Vector2 display = displaySize();
    const float width = display.x, height = display.y;
    if (fullSizeDisplay()) {
        mWindow->setSize(325.0f, 125.0f);
        mWindow->setPosition((width - (400.0f * panelShare + 550.0f)) * 0.5f - 162.0f + 550.0f, height - 105.0f);
        return;
    }
    // Mended: on a smaller display the box hung past the bottom and crossed the statistics
    // window. It stays inside, centred in the room between the creation and statistics windows,
    // narrowed (to its buttons' width at least) when the room is narrower.
    const float left = 505.0f, right = width - 5.0f - 400.0f * panelShare;
    const float boxWidth = std::clamp(right - left, 290.0f, 325.0f);
    mWindow->setSize(boxWidth, 125.0f);
    mWindow->setPosition(std::max(left, (left + right - boxWidth) * 0.5f), height - 130.0f);
}

void CreateCharacterCameraControlsWindow::onToggleClothesClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    raiseCallback("onToggleClothes", ValueMap());
}

} // namespace SerkalaCharacterDemo
