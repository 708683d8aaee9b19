// The view screen's window: camera controls, side panel, name, glyph script and logo, and the
// per-frame step that moves the character's node.
#include "SerkalaCharacterDemo/ViewCharacterWindow.h"

#include <algorithm>
#include <exception>

#include "DemoSupport.h"
#include "ScreenSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterListing.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using Callback = ZylGUI::MemberGuiCallback<ViewCharacterWindow>;

namespace {

// Each name is both the label in the list and the value written to "compositor.animation", so
// changing the spelling changes the animation asked for. The first one is preselected.
const char* const AnimationNames[] = {"Idle", "Smile", "EyeRoll", "Bemused", "Surprised", "Speak", "Wave"};
// The position in this array is stored as the entry's value and reaches frameSize() as the frame
// number, so the order must match the frame constants used there.
const char* const FrameNames[] = {"No Frame", "Landscape", "Square", "Portrait"};

// A setting that is missing gives 0 through the default, and one that cannot be read as a number
// gives 0 through the catch.
float sceneSetting(const ValueMap& settings, const char* name)
{
    try {
        return ZylEngine::Tools::getValueFromMap(settings, name, Variant(0.0f)).getAsFloat();
    } catch (const ZylEngine::Exception&) {
        return 0.0f;
    }
}

} // namespace

// The bloom values are read once, here, before any picture can change them, and restoreBloom()
// goes back to these for the window's whole life. The camera starts at distance -4, height -1 and
// a turn of -10 degrees, about -0.175 radians; update() moves these three values and keeps
// distance and height in range.
ViewCharacterWindow::ViewCharacterWindow(ViewCharacterState* owner) : mOwner(owner)
{
    if (ZylGraphics::Viewport* post = SerkalaCharacterDemo::Get().getPostEffectViewport()) {
        mSavedBloomBrightness = sceneSetting(post->getSceneSettings(), "bloombrightness");
        mSavedBloomStrength = sceneSetting(post->getSceneSettings(), "bloomstrength");
    }
    createCameraControls();
    createOptionsPanel();
    createNameWindows();
    createLogoWindow();
    mDistance = -4.0f;
    mHeight = -1.0f;
    mYaw = ZylEngine::Math::degToRad(-10.0f);
}

ViewCharacterWindow::~ViewCharacterWindow()
{
    // Nothing of a picture stays registered once the window is gone.
    tearDownPicture();
    mPicture.release();
    // tearDownPicture() leaves mPictureMode alone, so the flag still tells whether the shared
    // viewport carries the picture's bloom values.
    if (mPictureMode)
        restoreBloom();
    for (auto& button : mCameraButtons)
        button.release();
    mColorChooser.release();
    mFrameChoice.release();
    mAnimationChoice.release();
    mTakePictureButton.release();
    mViewSnapshotsButton.release();
    mDoneButton.release();
    mGlyphImage.release();
    mNameText.release();
    mLogoImage.release();
    // The list holds the addresses of the members, so destroyWindow() gets the members themselves
    // and not copies of their pointers. The widgets' references were dropped above, before their
    // windows go.
    for (RefPointer<ZylGUI::Window>* window : {&mLogoWindow, &mGlyphWindow, &mNameWindow, &mCameraControls, &mSidePanel})
        Screens::destroyWindow(*window);
}

// Null without an owner or while no character is loaded, so callers check the result.
Serkala::SimulationObjectInstance* ViewCharacterWindow::getCharacter() const
{
    return mOwner ? mOwner->getCharacter() : nullptr;
}

ZylGraphics::Scene* ViewCharacterWindow::getScene() const { return mOwner ? mOwner->getScene() : nullptr; }

// The buttons report "pushed" and "released" separately, and update() moves the camera for as long
// as a button is held.
void ViewCharacterWindow::createCameraControls()
{
    mCameraControls = Screens::newFixedWindow();
    mCameraControls->setMinSize(Vector2(0.0f, 0.0f));
    mCameraControls->setSize(340.0f, 100.0f);
    // The side panel does not exist yet at this point, which is why placePanels() checks each
    // window before moving it.
    placePanels();
    mCameraControls->hide(false);
    // The loop index is handed to newCameraButton() and also indexes mCameraButtons, so both sides
    // must agree on how many buttons there are.
    static_assert(CameraButtonCount == Screens::CameraButtonCount);
    for (int i = 0; i < CameraButtonCount; ++i) {
        ZylGUI::ButtonWidget* button = Screens::newCameraButton(mCameraControls.get(), i, 5.0f);
        button->setCallback(new Callback(this, &ViewCharacterWindow::onCameraPushed), "pushed");
        button->setCallback(new Callback(this, &ViewCharacterWindow::onCameraReleased), "released");
        mCameraButtons[i] = button;
    }
    mCameraButtons[Left]->setLayoutName("CameraLeft");
}

// Builds three rows of label and field, 30 pixels apart, with the buttons below. The panel stays
// hidden until show().
void ViewCharacterWindow::createOptionsPanel()
{
    mSidePanel = Screens::newFixedWindow();
    mSidePanel->setSize(400.0f, 270.0f);
    mSidePanel->hide(false);
    const float client = mSidePanel->getClientRectangle().getWidth();
    // The fields start at x 110, after a label 100 wide with 5 pixels on either side, and end at
    // the client area's right edge. A client width of 400 would give fields 290 wide.
    const float choiceWidth = client - 100.0f - 10.0f;
    auto label = [&](float y, const char* text) {
        auto* widget = static_cast<ZylGUI::TextWidget*>(mSidePanel->createWidget("TextWidget"));
        widget->setPosition(5.0f, y);
        widget->setSize(100.0f, 20.0f);
        widget->setText(text);
    };
    label(10.0f, "Color:");
    mColorChooser = static_cast<ZylGUI::ColorSelectWidget*>(mSidePanel->createWidget("ColorSelectWidget"));
    mColorChooser->setPosition(110.0f, 5.0f);
    mColorChooser->setSize(choiceWidth, 25.0f);
    mColorChooser->setShowAlpha(false);
    mColorChooser->setCallback(new Callback(this, &ViewCharacterWindow::onColorChanged), "Default");
    // Only a starting colour: show() replaces it with the character's favourite colour when there
    // is one.
    mColorChooser->setColor(Color(0.75f, 0.0f, 1.0f, 1.0f));

    label(40.0f, "Animation:");
    mAnimationChoice = static_cast<ZylGUI::SelectWidget*>(mSidePanel->createWidget("SelectWidget"));
    mAnimationChoice->setPosition(110.0f, 35.0f);
    mAnimationChoice->setSize(choiceWidth, 25.0f);
    mAnimationChoice->setLayoutName("Animation");
    for (const char* name : AnimationNames)
        mAnimationChoice->addEntry(name, "", Variant(name));
    // Selected before the callback is attached, so this first choice does not reach
    // onAnimationSelected().
    mAnimationChoice->setSelected(0, true);
    mAnimationChoice->setCallback(new Callback(this, &ViewCharacterWindow::onAnimationSelected), "Default");

    label(70.0f, "Frame:");
    mFrameChoice = static_cast<ZylGUI::SelectWidget*>(mSidePanel->createWidget("SelectWidget"));
    mFrameChoice->setPosition(110.0f, 65.0f);
    mFrameChoice->setSize(choiceWidth, 25.0f);
    mFrameChoice->setLayoutName("Frame");
    // The index is stored as a 32-bit integer because onFrameSelected() reads it back with
    // getAsInteger().
    for (int i = 0; i < 4; ++i)
        mFrameChoice->addEntry(FrameNames[i], "", Variant(int32_t(i)));
    // Selected before the callback is attached, as above. Here it also keeps setPictureMode() from
    // running while the name, glyph and logo windows are still to be created.
    mFrameChoice->setSelected(0, true);
    mFrameChoice->setCallback(new Callback(this, &ViewCharacterWindow::onFrameSelected), "Default");

    auto button = [&](float x, float y, float w, float h, const char* text, bool header, Callback::Function handler) {
        auto* widget = static_cast<ZylGUI::ButtonWidget*>(mSidePanel->createWidget("ButtonWidget"));
        widget->setPosition(x, y);
        widget->setSize(w, h);
        widget->setText(text);
        widget->setLayoutName(text);
        if (header)
            widget->setFont("Header");
        widget->setCallback(new Callback(this, handler), "Default");
        return widget;
    };
    // Half the button's width is taken off the middle of the client area to centre it: with a
    // client width of 400, a button 180 wide runs from 110 to 290.
    mTakePictureButton =
        button(client * 0.5f - 90.0f, 95.0f, 180.0f, 35.0f, "Take Picture", true, &ViewCharacterWindow::onTakePicture);
    mViewSnapshotsButton = button(client * 0.5f - 60.0f, 135.0f, 120.0f, 25.0f, "View Snapshots", false,
                                  &ViewCharacterWindow::onViewSnapshots);
    mDoneButton = button(client * 0.5f - 90.0f, 180.0f, 180.0f, 35.0f, "Done", true, &ViewCharacterWindow::onDonePressed);
    placePanels();
}

// Called from both panel builders and after every resize. With an overhang of 15 on a 1920 by 1080
// display, the camera controls go to 790, 995 and the side panel to 1535, 825. With -5 on 1024 by
// 768 they go to 342, 663 and 619, 493.
void ViewCharacterWindow::placePanels()
{
    const Vector2 display = displaySize();
    const int width = int(display.x), height = int(display.y);
    // Mended: the side panel and the camera buttons hung 15 pixels past the edges on every
    // display, which on a smaller one cut the colour field; there they stay 5 pixels inside.
    const float overhang = fullSizeDisplay() ? 15.0f : -5.0f;
    // 170 is half the controls' width of 340, which centres them. Halving as an integer keeps the
    // position on whole pixels when the display width is odd.
    if (mCameraControls)
        mCameraControls->setPosition(float(width / 2 - 170), float(height) - 100.0f + overhang);
    if (mSidePanel)
        mSidePanel->setPosition(display.x - 400.0f + overhang, display.y - 270.0f + overhang);
}

// The name and the glyph script share the corner at 40, 40 in two windows, so that the script can
// be faint while the name stays fully opaque. The text here is a placeholder until
// setCharacterName() is called.
void ViewCharacterWindow::createNameWindows()
{
    mNameWindow = Screens::newWindow();
    mNameWindow->setBorderVisible(false);
    mNameWindow->setPosition(40.0f, 40.0f);
    mNameWindow->setSize(500.0f, 100.0f);
    mNameText = static_cast<ZylGUI::TextWidget*>(mNameWindow->createWidget("TextWidget"));
    mNameText->setPosition(0.0f, 30.0f);
    mNameText->setSize(500.0f, 30.0f);
    mNameText->setFont("Window");
    mNameText->setText("Unnamed da'Quessan");
    mNameText->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));

    mGlyphWindow = Screens::newWindow();
    mGlyphWindow->setBorderVisible(false);
    mGlyphWindow->setPosition(40.0f, 40.0f);
    mGlyphWindow->setSize(100.0f, 500.0f);
    mGlyphWindow->setOpacity(0.35f);
    mGlyphImage = static_cast<ZylGUI::ImageWidget*>(mGlyphWindow->createWidget("ImageWidget"));
    mGlyphImage->setBorderVisible(false);
    mGlyphImage->setPosition(30.0f, 0.0f);
    // No size until setCharacterName() has a texture to measure.
    mGlyphImage->setSize(0.0f, 0.0f);
}

void ViewCharacterWindow::createLogoWindow()
{
    const Vector2 display = displaySize();
    mLogoWindow = Screens::newWindow();
    mLogoWindow->setBorderVisible(false);
    // 290 is the window's width of 250 plus a margin of 40 to the right edge. onResized() repeats
    // this sum, so both must change together.
    mLogoWindow->setPosition(display.x - 290.0f, 40.0f);
    mLogoWindow->setSize(250.0f, 200.0f);
    mLogoImage = static_cast<ZylGUI::ImageWidget*>(mLogoWindow->createWidget("ImageWidget"));
    mLogoImage->setBorderVisible(false);
    const ZylGUI::Rectangle client = mLogoWindow->getClientRectangle();
    mLogoImage->setPosition(0.0f, 0.0f);
    mLogoImage->setSize(client.getWidth(), client.getHeight());
    mLogoImage->setImage(std::string("textures/logo.png"));
}

// Besides showing the windows, this brings the colour field in line with the character. Without a
// usable favourite colour the field keeps what it had.
void ViewCharacterWindow::show()
{
    for (ZylGUI::Window* window :
         {mCameraControls.get(), mSidePanel.get(), mNameWindow.get(), mGlyphWindow.get(), mLogoWindow.get()})
        window->show(false, true);
    Color colour;
    if (Serkala::SimulationObjectInstance* character = getCharacter())
        if (CharacterListing::favouriteColour(*character, colour))
            mColorChooser->setColor(colour);
}

void ViewCharacterWindow::hide()
{
    for (ZylGUI::Window* window :
         {mCameraControls.get(), mSidePanel.get(), mNameWindow.get(), mGlyphWindow.get(), mLogoWindow.get()})
        window->hide(false);
}

// Windows are moved at once, but the picture and glyph work waits for the next update(), so
// several resizes within one frame cost a single rebuild.
void ViewCharacterWindow::onResized()
{
    placePanels();
    mLogoWindow->setPosition(displaySize().x - 290.0f, 40.0f);
    mLayoutDirty = true;
}

// Steps are scaled by the elapsed seconds, so the speed does not depend on the frame rate.
// Opposite buttons held together cancel out.
void ViewCharacterWindow::update(ZylGraphics::SceneNode* node, float seconds)
{
    if (mHeld[Left])
        mYaw -= ZylEngine::Math::degToRad(seconds * TurnDegreesPerSecond);
    if (mHeld[Right])
        mYaw += ZylEngine::Math::degToRad(seconds * TurnDegreesPerSecond);
    if (mHeld[Up])
        mHeight += seconds * HeightPerSecond;
    if (mHeld[Down])
        mHeight -= seconds * HeightPerSecond;
    if (mHeld[In])
        mDistance += DistancePerSecond * seconds;
    if (mHeld[Out])
        mDistance -= DistancePerSecond * seconds;
    // Height and distance are both zero or negative: a height of 0.2 is brought back to 0, and a
    // distance beyond FarthestDistance back to that limit. "In" therefore raises the distance
    // towards 0.
    mHeight = std::max(std::min(mHeight, 0.0f), LowestHeight);
    mDistance = std::max(std::min(mDistance, 0.0f), FarthestDistance);
    Screens::placeCamera(node, mYaw, mHeight, mDistance);
    if (mLayoutDirty) {
        // Cleared before the work, so a rebuild that fails is not tried again on every frame.
        mLayoutDirty = false;
        // Passing the current mode and size rebuilds a picture that is on. With the mode off, it
        // only resets the bloom and shows the three decorative windows again if the side panel is
        // visible.
        setPictureMode(mPictureMode, mPictureSize);
        // The name is unchanged, so the script is drawn again only if it has no image, for
        // instance after an earlier failure.
        setCharacterName(mNameText->getText());
    }
}

void ViewCharacterWindow::setCharacterName(const std::string& name)
{
    mNameText->setText(name);
    // The glyph script is rendered again only for a new name: every rendering registers a new
    // texture with the resource manager, which keeps it.
    if (name == mGlyphName && mGlyphImage->getImage())
        return;
    // Recorded before drawing, even though drawing may fail. A failure leaves the image empty, and
    // the test above asks for both the same name and an image, so the next call with this name
    // tries again.
    mGlyphName = name;
    // Mended: an empty name asked for a texture of no size; it shows no glyphs.
    if (name.empty()) {
        // The cast selects the setImage() that takes a texture; the logo uses the one that takes a
        // path.
        mGlyphImage->setImage(static_cast<ZylGraphics::Texture*>(nullptr));
        mGlyphImage->setSize(0.0f, 0.0f);
        return;
    }
    try {
        RefPointer<ZylGraphics::Texture> glyphs(
            SerkalaCharacterDemo::Get().renderVeskariScript(name, Color(1.0f, 1.0f, 1.0f, 1.0f)));
        mGlyphImage->setImage(glyphs.get());
        // Drawn at about a third of the texture's size: 300 by 1200 pixels become 99 by 396.
        mGlyphImage->setSize(float(glyphs->getWidth()) * 0.33f, float(glyphs->getHeight()) * 0.33f);
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The name's glyph script cannot be drawn: " + e.getMessage());
        // Clears the image so that the previous character's glyphs do not stay beside the new
        // name.
        mGlyphImage->setImage(static_cast<ZylGraphics::Texture*>(nullptr));
    }
}

// Can be repeated at will, because the saved values do not change after construction. Without a
// post-effect viewport it does nothing.
void ViewCharacterWindow::restoreBloom()
{
    if (ZylGraphics::Viewport* post = SerkalaCharacterDemo::Get().getPostEffectViewport()) {
        post->setSceneSetting("bloombrightness", Variant(mSavedBloomBrightness));
        post->setSceneSetting("bloomstrength", Variant(mSavedBloomStrength));
    }
}

// A width of 0 means no picture, which is how onFrameSelected() decides whether to turn picture
// mode on.
Vector2 ViewCharacterWindow::frameSize(int frame)
{
    switch (frame) {
    case Landscape:
        return Vector2(1200.0f, 800.0f);
    case Square:
        return Vector2(800.0f, 800.0f);
    case Portrait:
        return Vector2(600.0f, 800.0f);
    default:
        return Vector2(0.0f, 0.0f);
    }
}

// Starts by undoing whatever picture is there, so changing from one frame to another, rebuilding
// after a resize and switching off all take the same path. The size matters only when turning on;
// switching off leaves mPictureSize as it was.
void ViewCharacterWindow::setPictureMode(bool on, const Vector2& size)
{
    restoreBloom();
    tearDownPicture();
    mPictureMode = false;
    if (on) {
        if (ZylGraphics::Viewport* post = SerkalaCharacterDemo::Get().getPostEffectViewport()) {
            post->setSceneSetting("bloombrightness", Variant(0.5f));
            post->setSceneSetting("bloomstrength", Variant(1.0f));
        }
        for (ZylGUI::Window* window : {mLogoWindow.get(), mNameWindow.get(), mGlyphWindow.get()})
            window->hide(false);
        mPictureSize = size;
        // Mended: a picture that failed half built left its exception in the GUI callback or
        // the frame; the screen stays as it is without a picture, and the failure is logged.
        try {
            buildPicture(size);
            // Set only after buildPicture() returns, so the flag is never true for a picture that
            // failed.
            mPictureMode = true;
        } catch (const ZylEngine::Exception& e) {
            SerkalaCharacterDemo::Get().log("The picture cannot be built: " + e.getMessage());
        } catch (const std::exception& e) {
            SerkalaCharacterDemo::Get().log(std::string("The picture cannot be built: ") + e.what());
        }
        // A finished picture leaves here with the logo, name and glyphs hidden. A failed one goes
        // on to take the bloom change back and bring those windows up again.
        if (mPictureMode)
            return;
        tearDownPicture();
        restoreBloom();
    }
    // The side panel stands for the whole screen being shown: if it is hidden, switching the mode
    // off must not bring up the other windows on their own.
    if (mSidePanel->getVisible())
        for (ZylGUI::Window* window : {mLogoWindow.get(), mNameWindow.get(), mGlyphWindow.get()})
            window->show(false, true);
}

// Only marks the button as held; the movement happens in update(). A negative index means the
// element is no camera button, and it must not be used on mHeld.
void ViewCharacterWindow::onCameraPushed(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    const int button = Screens::cameraButtonOf(element);
    if (button >= 0)
        mHeld[button] = true;
}

void ViewCharacterWindow::onCameraReleased(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    const int button = Screens::cameraButtonOf(element);
    if (button >= 0)
        mHeld[button] = false;
}

// Colours the backdrop only. The character's own favourite colour is not written, so the next
// show() puts that colour back in the field.
void ViewCharacterWindow::onColorChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (Serkala::SerkalaBackdropScene* backdrop = SerkalaCharacterDemo::Get().getCurentBackdropScene())
        backdrop->setBackgroundColor(mColorChooser->getColor(), 1.5f);
}

// The third value is the chosen entry's value, here the animation name. A shorter list or a
// missing character is ignored.
void ViewCharacterWindow::onAnimationSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    Serkala::SimulationObjectInstance* character = getCharacter();
    if (!character || values.size() < 3)
        return;
    try {
        character->setValueClient("compositor.animation", Variant(values[2].getAsString()), nullptr);
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The animation cannot be played: " + e.getMessage());
    }
}

// Anything that cannot be read as a frame number counts as no frame. Portrait, for example, gives
// 600 by 800 and turns the mode on; no frame gives a width of 0 and turns it off, and the 800 by
// 800 passed along is then unused.
void ViewCharacterWindow::onFrameSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    int frame = NoFrame;
    if (values.size() >= 3) {
        try {
            frame = values[2].getAsInteger();
        } catch (const ZylEngine::Exception&) {
            frame = NoFrame;
        }
    }
    const Vector2 size = frameSize(frame);
    setPictureMode(size.x > 0.0f, size.x > 0.0f ? size : Vector2(800.0f, 800.0f));
}

void ViewCharacterWindow::onDonePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // The pop is left to the next frame instead of being done inside the callback of a button that
    // belongs to the state being popped.
    SerkalaCharacterDemo::Get().getStateManager().popStateNextFrame();
}

} // namespace SerkalaCharacterDemo
