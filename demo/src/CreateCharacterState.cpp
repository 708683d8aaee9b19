// The character-creation state with its creation, progress and camera-control windows.
#include "SerkalaCharacterDemo/CreateCharacterState.h"

#include <algorithm>

#include "DemoSupport.h"
#include "PreviewScene.h"
#include "ScreenSupport.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Theme.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Text/Font.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

using Screens::destroyWindow;

// For windows that the code places and sizes itself. The layout below counts on fixed edges, such
// as the creation window ending at x 505, so the player may not move, resize or close them.
ZylGUI::Window* newWindow()
{
    ZylGUI::Window* window = SerkalaCharacterDemo::Get().getDefaultGui().createWindow(true);
    window->setResizeable(false);
    window->setMovable(false);
    window->setCloseable(false);
    return window;
}

/// A colour that reads on the fill: the text colour on a dark fill, near black on a light one.
Color readableOn(const Color& fill, const Color& text)
{
    // Weighs the channels by how bright they look, green most and blue least. White gives 1.0 and
    // so near black text; the default favourite colour (0.75, 0, 1) gives 0.16 + 0.07 = 0.23 and
    // keeps the text colour. Alpha plays no part.
    const float light = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
    return light > 0.5f ? Color(0.06f, 0.05f, 0.09f, 1.0f) : text;
}

// Indexed by step number, so the order must match the table of page builders in buildStepPage. A
// name moved here alone would label the wrong page.
const char* const StepNames[CreateCharacterProgressWindow::StepCount] = {
    "Species & Sex", "Bloodlines", "Colors", "Customize", "Birthplace",
    "Name & Family", "Education", "Personality", "Difficulty", "Description"};

} // namespace

// --- New character ---------------------------------------------------------------------------

void setNewCharacterValues(Serkala::SimulationObjectInstance& character)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Uses the client form of setValue, which also tells the character's components. The fixed
    // values are set first and the bloodline's own defaults after them, so a name found in both
    // ends with the bloodline's value.
    auto set = [&](const std::string& name, const Variant& value) { character.setValueClient(name, value, nullptr); };
    set("metadata.application-name", Variant(application.getApplicationName()));
    set("metadata.application-version", Variant(application.getApplicationVersion()));
    set("metadata.character-version", Variant(int32_t(1)));
    set("character.name", Variant("Unnamed"));
    set("character.primary-bloodline", Variant("druna"));
    set("character.secondary-bloodline", Variant("druna"));
    set("character.sex", Variant("female"));
    set("character.species", Variant("veskari"));
    set("character.origin", Variant("ostrel"));
    set("character.difficulty", Variant("normal"));
    set("character.favorite-color", Variant(Color(0.75f, 0.0f, 1.0f, 1.0f)));
    set("character.age", Variant(0.25));
    for (const char* name : {"social", "attitude", "work-ethic", "helpfulness", "respect-of-law"})
        set(std::string("character.personality.") + name, Variant(0.5f));
    set("character.personality.positive-experience", Variant("none"));
    set("character.personality.negative-experience", Variant("none"));
    for (const char* name : {"gods", "mages", "strangers"})
        set(std::string("character.disposition.") + name, Variant(0.5f));
    const std::pair<const char*, const char*> favourites[] = {
        {"favorite-season", "summer"},       {"favorite-weather", "sunny"},   {"favorite-food", "fish"},
        {"favorite-environment", "buildings"}, {"feared-creature", "vappa"}, {"feared-food", "nelbi-meat"},
        {"feared-environment", "caves"},     {"handedness", "right"}};
    for (const auto& [name, value] : favourites)
        set(std::string("character.personality.") + name, Variant(value));
    set("compositor.compositor", Variant("characters/veskari/compositors/body.compositor.json"));
    set("compositor.parameters", Variant("characters/veskari/compositors/body.parameters.json"));
    set("compositor.scale", Variant(Vector3(0.03f, 0.03f, 0.03f)));
    set("compositor.sex", Variant("female"));
    set("compositor.species", Variant("veskari"));
    set("compositor.primary-bloodline", Variant("druna"));
    set("compositor.secondary-bloodline", Variant("druna"));

    auto& constants = dynamic_cast<ZylEngine::Services::ConstantsService&>(*application.getService("ConstantsService"));
    const ValueMap& bloodlines = constants.getConstant("species.veskari.bloodlines").getMap();
    // Without bloodlines there is nothing to take defaults or constants from; the character keeps
    // the fixed values set above.
    if (bloodlines.empty())
        return;
    const std::string first = "species.veskari.bloodlines." + bloodlines.begin()->first;
    const Variant& defaults = constants.getConstant(first + ".primary-defaults", Variant(ValueMap()));
    if (defaults.getType() == Variant::ValueType::Map)
        for (const auto& [name, value] : defaults.getMap())
            set(name, value);
    // One copy serves both entries, so a new character starts with the same constants on its
    // primary and its secondary side.
    const Variant bloodlineConstants = constants.getConstant(first + ".constants");
    set("compositor.primary-constants", bloodlineConstants);
    set("compositor.secondary-constants", bloodlineConstants);
}

// --- Progress window -------------------------------------------------------------------------

CreateCharacterProgressWindow::CreateCharacterProgressWindow(CreateCharacterState* state) : mState(state)
{
    // The window spans the display less a margin of 5 on either side.
    const float width = displaySize().x;
    mWindow = newWindow();
    mWindow->setSize(width - 10.0f, 85.0f);
    mWindow->setText("");
    mWindow->hide(false);
    mWindow->setPosition(5.0f, 5.0f);
    mContainer = static_cast<ZylGUI::ContainerWidget*>(mWindow->createWidget("ContainerWidget"));
    mContainer->setPosition(0.0f, 0.0f);
    // The container must have its size before the steps are added, because itemGeometry and
    // addStep measure it to place the bars and labels.
    mContainer->setSize(mWindow->getClientRectangle().getWidth(), mWindow->getClientRectangle().getHeight());
    mContainer->setBorderVisible(false);
    for (int i = 0; i < StepCount; ++i)
        addStep(i, StepNames[i]);
    // Needs the bars and labels of all steps to exist. It leaves the first step current and the
    // only one that can be clicked.
    showSteps(0, 0);
}

CreateCharacterProgressWindow::~CreateCharacterProgressWindow()
{
    destroyWindow(mWindow);
    for (auto& label : mStepLabels)
        label.release();
    for (auto& bar : mStepBars)
        bar.release();
    mContainer.release();
}

// Splits the container into ten equal columns and centres an item in the one for index, 10
// narrower than the column. With a container and client width of 1000 an item is 90 wide: index 0
// has its centre at 50 and x at 5, index 5 has its centre at 550 and x at 505. The centre is cut
// to a whole number before half the width is taken off.
void CreateCharacterProgressWindow::itemGeometry(int index, float& x, float& width) const
{
    width = mContainer->getSize().x / 10.0f - 10.0f;
    const float clientWidth = mContainer->getClientRectangle().getWidth();
    x = float(int(clientWidth * (float(index) / 10.0f + 0.05f))) - width / 2.0f;
}

Color CreateCharacterProgressWindow::textColor() const
{
    ZylGUI::Theme* theme = mContainer->getRenderTheme();
    // White stands in both when there is no theme and when the theme has no "Text" colour.
    return theme ? theme->getColor("Text", Color(1.0f, 1.0f, 1.0f, 1.0f), nullptr) : Color(1.0f, 1.0f, 1.0f, 1.0f);
}

// Puts a progress bar and a text label in the same column. Both carry the step number as custom
// data and share one click handler, so a click on either selects the step. Both start disabled;
// showSteps enables those that have been reached.
void CreateCharacterProgressWindow::addStep(int index, const std::string& name)
{
    float x = 0.0f, width = 0.0f;
    itemGeometry(index, x, width);
    const float clientHeight = mContainer->getClientRectangle().getHeight();
    ValueMap data;
    // The key must stay "step": CreateCharacterState::onStepSelected reads the number back under
    // that name and falls back to 0 when it is not there.
    data["step"] = Variant(int32_t(index));
    const Color text = textColor();
    auto* bar = static_cast<ZylGUI::ProgressWidget*>(mContainer->createWidget("ProgressWidget"));
    bar->setPosition(x, 0.0f);
    bar->setSize(width, clientHeight);
    bar->setBorderVisible(false);
    bar->setProgressBorder("Light");
    bar->setProgressColor(text);
    bar->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterProgressWindow>(
                         this, &CreateCharacterProgressWindow::onStepClicked),
                     "onMouseReleased");
    bar->setEnabled(false);
    bar->setCustomData(data);
    mStepBars[index] = bar;
    auto* label = static_cast<ZylGUI::TextWidget*>(mContainer->createWidget("TextWidget"));
    label->setPosition(x, 4.0f);
    label->setSize(width, clientHeight - 4.0f);
    label->setHorizontalAlignment(ZylGraphics::TextAlignmentMode(2));
    label->setVerticalAlignment(ZylGraphics::TextAlignmentMode(2));
    label->setText(name);
    label->setFont("Version");
    label->setColor(Color(text.r, text.g, text.b, text.a * 0.7f));
    label->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterProgressWindow>(
                           this, &CreateCharacterProgressWindow::onStepClicked),
                       "onMouseReleased");
    label->setEnabled(false);
    label->setCustomData(data);
    mStepLabels[index] = label;
}

// Draws the whole bar afresh from the two numbers, so it can be called at any time and in any
// order. With step 2 and maxStep 5, steps 0 to 5 get a border and take clicks, 6 to 9 are faded
// and disabled, and only bar 2 is filled. step is clamped; maxStep is merely compared, so a value
// past the end enables them all.
void CreateCharacterProgressWindow::showSteps(int step, int maxStep)
{
    mCurrentStep = std::clamp(step, 0, StepCount - 1);
    const Color text = textColor();
    const Color faded(text.r, text.g, text.b, text.a * 0.7f);
    for (int i = 0; i < StepCount; ++i) {
        const bool reached = i <= maxStep;
        mStepBars[i]->setEnabled(reached);
        mStepLabels[i]->setEnabled(reached);
        mStepLabels[i]->setColor(reached ? text : faded);
        mStepBars[i]->setBorderVisible(reached);
        mStepBars[i]->setValue(0.0f);
    }
    // Comes after the loop, which has emptied all the bars. The border is set again here because
    // the current step may lie beyond maxStep.
    mStepBars[mCurrentStep]->setBorderVisible(true);
    mStepBars[mCurrentStep]->setValue(1.0f);
    // Mended: the current step's label was drawn in the text colour on its bar, which is filled
    // with that same colour, and could not be read.
    mStepLabels[mCurrentStep]->setColor(readableOn(text, text));
}

// Works from the outside in: the window first, then the container to the window's client area,
// then the items from the container's measures. In another order the steps would be laid out to
// the old width.
void CreateCharacterProgressWindow::onResized(int width, int)
{
    mWindow->setSize(float(width) - 10.0f, 92.0f);
    mWindow->setPosition(5.0f, 5.0f);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mContainer->setSize(client.getWidth(), client.getHeight());
    const float clientHeight = mContainer->getClientRectangle().getHeight();
    for (int i = 0; i < StepCount; ++i) {
        float x = 0.0f, w = 0.0f;
        itemGeometry(i, x, w);
        mStepBars[i]->setPosition(x, 0.0f);
        mStepBars[i]->setSize(w, clientHeight);
        mStepLabels[i]->setPosition(x, 0.0f);
        mStepLabels[i]->setSize(w, clientHeight);
    }
}

void CreateCharacterProgressWindow::onStepClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    // A step not reached yet takes no click, whatever the GUI delivers for disabled widgets.
    if (!widget || !widget->getEnabled())
        return;
    // Passes the step number on to CreateCharacterState::onStepSelected, which calls setStep on
    // the creation window. The bar itself is redrawn only when OnStepChanged comes back from there
    // and leads to showSteps.
    raiseCallback("OnStepSelected", widget->getCustomData());
}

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
    // On a display 1920 wide this gives x = 710 - 162 + 500 = 1048. It is a starting place only,
    // since update sets the position again whenever it runs.
    mWindow->setPosition((width - 500.0f) * 0.5f - 162.0f + 500.0f, height - 105.0f);
    // The camera button number is the index into mButtons and mHeld and is also what
    // cameraButtonOf returns, so the two counts have to agree.
    static_assert(ButtonCount == Screens::CameraButtonCount);
    // Each button reports both the press and the release, because the camera moves for as long as
    // a button is held and not once per click.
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

// The references to the widgets are dropped before their window is destroyed. Clearing the
// callbacks comes last and lets go of the listeners that were added to this object.
CreateCharacterCameraControlsWindow::~CreateCharacterCameraControlsWindow()
{
    for (auto& button : mButtons)
        button.release();
    mToggleClothesButton.release();
    destroyWindow(mWindow);
    clearCallbacks();
}

// Only raises a flag. update does the moving while the flag is up, so the distance covered follows
// the time held and not the number of events.
void CreateCharacterCameraControlsWindow::onPushed(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    // Mended: an element without a camera index in its data no longer writes outside the held flags.
    const int button = Screens::cameraButtonOf(element);
    if (button >= 0)
        mHeld[button] = true;
}

// Must mirror onPushed: a flag that is not lowered here would keep the camera moving after the
// button is let go.
void CreateCharacterCameraControlsWindow::onReleased(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    const int button = Screens::cameraButtonOf(element);
    if (button >= 0)
        mHeld[button] = false;
}

// Moves the camera by the held buttons, scaled by dt so that the speed does not depend on the
// frame rate: a dt of 0.02 turns it by 2 degrees. Opposite buttons held together cancel out.
// panelShare is the part of the 400 wide statistics panel to leave room for, from which the box is
// then placed.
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
    // Limits are applied after all the steps, so a large dt cannot carry the camera past them. The
    // height stays within -0.8 and 1.6 and the distance within -4 and 0, where In moves towards 0.
    // The yaw has no limit and may turn round and round.
    mHeight = std::max(std::min(mHeight, 1.6f), -0.8f);
    mDistance = std::max(std::min(mDistance, 0.0f), -4.0f);
    Screens::placeCamera(node, mYaw, mHeight, mDistance);
    const Vector2 display = displaySize();
    const float width = display.x, height = display.y;
    if (fullSizeDisplay()) {
        mWindow->setSize(325.0f, 125.0f);
        // With a display 1920 wide and a panelShare of 1, the x is (1920 - 950) * 0.5 - 162 + 550
        // = 873.
        mWindow->setPosition((width - (400.0f * panelShare + 550.0f)) * 0.5f - 162.0f + 550.0f, height - 105.0f);
        return;
    }
    // Mended: on a smaller display the box hung past the bottom and crossed the statistics
    // window. It stays inside, centred in the room between the creation and statistics windows,
    // narrowed (to its buttons' width at least) when the room is narrower.
    const float left = 505.0f, right = width - 5.0f - 400.0f * panelShare;
    // With a panelShare of 1, a display 1280 wide leaves 505 to 875, so the box keeps its 325 and
    // goes to x 527.5. At 1100 the room is only 190: the box stops shrinking at 290 and is held at
    // x 505, so that it never covers the creation window.
    const float boxWidth = std::clamp(right - left, 290.0f, 325.0f);
    mWindow->setSize(boxWidth, 125.0f);
    mWindow->setPosition(std::max(left, (left + right - boxWidth) * 0.5f), height - 130.0f);
}

void CreateCharacterCameraControlsWindow::onToggleClothesClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // The event carries no values. The state listens for it and flips the clothes, since this
    // window holds no character of its own.
    raiseCallback("onToggleClothes", ValueMap());
}

// --- Creation window -------------------------------------------------------------------------

CreateCharacterWindow::CreateCharacterWindow(CreateCharacterState* state) : mState(state)
{
    const Vector2 display = displaySize();
    const float width = display.x, height = display.y;
    mWindow = newWindow();
    // From y 90, below the progress window, a height of 100 less than the display leaves a margin
    // of 10 at the bottom.
    mWindow->setSize(500.0f, height - 100.0f);
    mWindow->setText("Create Character");
    mWindow->hide(false);
    mWindow->setPosition(5.0f, 90.0f);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    // The three buttons differ only in text, x and handler. They sit in the bottom 25 of the
    // client area, which the pages leave free.
    auto button = [&](const char* text, float x, Handler handler) {
        auto* widget = static_cast<ZylGUI::ButtonWidget*>(mWindow->createWidget("ButtonWidget"));
        widget->setPosition(x, client.getHeight() - 25.0f);
        widget->setSize(80.0f, 25.0f);
        widget->setText(text);
        // The layout name is set once and stays "Next" even when setNextButton changes the text of
        // that button to "Save".
        widget->setLayoutName(text);
        widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), "Default");
        return widget;
    };
    mCancelButton = button("Cancel", 0.0f, &CreateCharacterWindow::onCancelClicked);
    mPreviousButton = button("Previous", client.getWidth() - 165.0f, &CreateCharacterWindow::onPreviousClicked);
    mNextButton = button("Next", client.getWidth() - 80.0f, &CreateCharacterWindow::onNextClicked);
    // All pages are created up front as empty, hidden containers, and buildStepPage fills one when
    // its step is opened. They end 30 above the bottom: 25 for the buttons and a gap of 5.
    for (auto& page : mPages) {
        page = static_cast<ZylGUI::ContainerWidget*>(mWindow->createWidget("ContainerWidget"));
        page->setPosition(0.0f, 0.0f);
        page->setSize(client.getWidth(), client.getHeight() - 30.0f);
        page->setVisible(false);
        page->setBorderVisible(false);
    }
    // mStep must always name the visible page, because setStep and resetStep hide the page it
    // points to before they show another.
    mStep = 0;
    mPages[0]->setVisible(true);

    mNameWindow = newWindow();
    mNameWindow->setPosition(510.0f, 100.0f);
    mNameWindow->setBorderVisible(false);
    mGlyphWindow = newWindow();
    mGlyphWindow->setPosition(510.0f, 100.0f);
    mGlyphWindow->setSize(100.0f, 500.0f);
    mGlyphWindow->setBorderVisible(false);
    mGlyphWindow->setOpacity(0.35f);
    mNameText = static_cast<ZylGUI::TextWidget*>(mNameWindow->createWidget("TextWidget"));
    mNameText->setPosition(0.0f, 30.0f);
    mNameText->setSize(500.0f, 30.0f);
    mNameText->setFont("Window");
    mNameText->setText("Unnamed da'Quessan");
    mNameText->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    // Must follow the creation of mNameText and its text, since the fit measures that text and
    // then sets the font and the size.
    fitNameHeader(width);

    mLogoWindow = newWindow();
    mLogoWindow->setPosition(width - 220.0f, 100.0f);
    mLogoWindow->setSize(200.0f, 160.0f);
    mLogoWindow->setBorderVisible(false);
    mLogoWindow->setOpacity(0.5f);
    mLogoImage = static_cast<ZylGUI::ImageWidget*>(mLogoWindow->createWidget("ImageWidget"));
    mLogoImage->setSize(mLogoWindow->getClientRectangle().getWidth(), mLogoWindow->getClientRectangle().getHeight());
    mLogoImage->setImage(std::string("textures/SerkalaLogoWhite.png"));

    mStatisticsWindow = SerkalaCharacterDemo::Get().getDefaultGui().createWindow(true);
    mStatisticsWindow->setPosition(width - 405.0f, 90.0f);
    mStatisticsWindow->setSize(400.0f, height - 100.0f);
    mStatisticsWindow->setCloseable(false);
    mStatisticsWindow->setText("Statistics");
    mStatisticsWindow->setMovable(false);
    const ZylGUI::Rectangle statistics = mStatisticsWindow->getClientRectangle();
    mStatisticsContainer =
        static_cast<ZylGUI::ContainerWidget*>(mStatisticsWindow->createWidget("ScrollingContainerWidget"));
    // The 25 left free below the scrolling part hold the hint line, which therefore stays in view
    // while the statistics scroll.
    mStatisticsContainer->setSize(statistics.getWidth(), statistics.getHeight() - 25.0f);
    mStatisticsHint = static_cast<ZylGUI::TextWidget*>(mStatisticsWindow->createWidget("TextWidget"));
    mStatisticsHint->setPosition(5.0f, statistics.getHeight() - 18.0f);
    mStatisticsHint->setSize(statistics.getWidth() - 10.0f, 20.0f);
    mStatisticsHint->setText("Hover mouse over statistic for a description.");
    mStatisticsHint->setFont("Italics");
    const Color hint = mStatisticsHint->getRenderColor();
    // Keeps the colour the widget would be drawn in and halves its alpha, so the hint follows the
    // theme but stands back from the figures.
    mStatisticsHint->setColor(Color(hint.r, hint.g, hint.b, hint.a * 0.5f));
    mStatisticsHint->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
}

CreateCharacterWindow::~CreateCharacterWindow()
{
    // Mended: only the main window was destroyed, so every visit left four windows in the GUI.
    for (RefPointer<ZylGUI::Window>* window : {&mWindow, &mNameWindow, &mGlyphWindow, &mLogoWindow, &mStatisticsWindow})
        destroyWindow(*window);
    // Exists only after a save has failed, so it is not part of the list above.
    if (mMessageWindowHolder)
        destroyWindow(mMessageWindowHolder);
    mCharacter.release();
}

void CreateCharacterWindow::showWindows()
{
    for (ZylGUI::Window* window : {mWindow.get(), mNameWindow.get(), mGlyphWindow.get(), mStatisticsWindow.get()})
        window->show(false, true);
}

void CreateCharacterWindow::hideWindows()
{
    // Takes in the logo window as well, which showWindows leaves as it is.
    for (ZylGUI::Window* window :
         {mWindow.get(), mNameWindow.get(), mGlyphWindow.get(), mLogoWindow.get(), mStatisticsWindow.get()})
        window->hide(false);
}

// Moves to a step and tells the progress window. The old page is hidden while mStep still names
// it, and the new one is built before it is shown, so no half-filled page appears. The callback
// comes after mStep and mMaxStep are both up to date, because the listener draws from the pair. A
// step out of range is clamped: 12 opens the last page.
void CreateCharacterWindow::setStep(int step)
{
    step = std::clamp(step, 0, LastStep);
    mPages[mStep]->setVisible(false);
    mStep = step;
    // Only ever grows here, so a player who goes from step 6 back to 2 can still jump straight to
    // any step up to 6.
    mMaxStep = std::max(mMaxStep, step);
    buildStepPage(mStep);
    mPages[mStep]->setVisible(true);
    ValueMap values;
    values["step"] = Variant(int32_t(mStep));
    values["max-step"] = Variant(int32_t(mMaxStep));
    raiseCallback("OnStepChanged", values);
    namePageWidgets(mStep);
    if (SerkalaCharacterDemo::Get().isScripted())
        SerkalaCharacterDemo::Get().log("Creation step: " + std::to_string(mStep));
}

// Opens a page without the notice that setStep gives: no OnStepChanged is raised and mMaxStep is
// left alone. It also rebuilds when the step is already the open one, so the page picks up the
// values of a character set in the meantime.
void CreateCharacterWindow::resetStep(int step)
{
    mPages[mStep]->setVisible(false);
    mStep = std::clamp(step, 0, LastStep);
    mPages[mStep]->setVisible(true);
    buildStepPage(mStep);
    namePageWidgets(mStep);
}

// Sets the furthest step outright, so unlike setStep it can also lower it. The current step goes
// along unchanged in the event, because the progress window always redraws from both numbers.
void CreateCharacterWindow::setMaxStep(int maxStep)
{
    mMaxStep = maxStep;
    ValueMap values;
    values["step"] = Variant(int32_t(mStep));
    values["max-step"] = Variant(int32_t(mMaxStep));
    raiseCallback("OnStepChanged", values);
}

// Fills the page for a step through a table of member functions, in the same order as StepNames.
// The statistics are refreshed after the builder, so they take in any value the page has set while
// it was being built. The page count goes up for rebuilds of the same step too.
void CreateCharacterWindow::buildStepPage(int step)
{
    ++mPageBuilds;
    using Builder = void (CreateCharacterWindow::*)();
    static const Builder builders[LastStep + 1] = {
        &CreateCharacterWindow::buildSpeciesAndSexPage, &CreateCharacterWindow::buildBloodlinesPage,
        &CreateCharacterWindow::buildColorOptionsPage,  &CreateCharacterWindow::buildBodyOptionsPage,
        &CreateCharacterWindow::buildOriginPage,        &CreateCharacterWindow::buildNameAndFamilyPage,
        &CreateCharacterWindow::buildEducationPage,     &CreateCharacterWindow::buildPersonalityPage,
        &CreateCharacterWindow::buildDifficultyPage,    &CreateCharacterWindow::buildDescriptionPage};
    (this->*builders[std::clamp(step, 0, LastStep)])();
    refreshStatistics(step);
}

// Gives the window its new size first and reads the client area from it, then moves the buttons
// and sizes all ten pages, hidden ones included. Only the open page is rebuilt; the others are
// built again when setStep opens them.
void CreateCharacterWindow::onResized(int width, int height)
{
    mWindow->setSize(500.0f, float(height) - 100.0f);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mCancelButton->setPosition(0.0f, client.getHeight() - 25.0f);
    mPreviousButton->setPosition(client.getWidth() - 165.0f, client.getHeight() - 25.0f);
    mNextButton->setPosition(client.getWidth() - 80.0f, client.getHeight() - 25.0f);
    for (auto& page : mPages)
        page->setSize(client.getWidth(), client.getHeight() - 30.0f);
    // Has to follow the new page sizes, so that the builder finds the room it really has.
    buildStepPage(mStep);
    mStatisticsWindow->setPosition(float(width) - 405.0f, 90.0f);
    mStatisticsWindow->setSize(400.0f, float(height) - 100.0f);
    const ZylGUI::Rectangle statistics = mStatisticsWindow->getClientRectangle();
    mStatisticsContainer->setSize(statistics.getWidth(), statistics.getHeight() - 25.0f);
    mStatisticsHint->setPosition(5.0f, statistics.getHeight() - 18.0f);
    fitNameHeader(float(width));
}

void CreateCharacterWindow::fitNameHeader(float displayWidth)
{
    // Mended: the header was 500 pixels wide whatever the display, so below 1920 wide a long name
    // ran on under the statistics window and lost its last letters. It takes the room between
    // the two windows (500 at most).
    const float room = std::clamp(displayWidth - 405.0f - 5.0f - 510.0f, 100.0f, 500.0f);
    // room is what lies between x 510 and the statistics window, kept within 100 and 500. A
    // display 1280 wide leaves 360, one of 1600 would leave 680 and gets 500, and one of 1000
    // would leave 80 and gets 100.
    mNameWindow->setSize(room, 100.0f);
    const std::string& text = mNameText->getText();
    // Finds the width of the widest single word, since wrapping breaks between words and cannot
    // help with a word wider than the room.
    auto widestWord = [&](ZylGraphics::Font* font) {
        float widest = 0.0f;
        for (size_t start = 0; start < text.size();) {
            // Without a further space find returns npos, and the minimum turns that into the end
            // of the text. In "Unnamed da'Quessan" the words run from 0 to 7 and from 8 to 18;
            // start then becomes 19 and the loop ends.
            const size_t end = std::min(text.find(' ', start), text.size());
            widest = std::max(widest, font->getTextWidth(text.substr(start, end - start)));
            start = end + 1;
        }
        return widest;
    };
    // Tries the fonts in order and stops at the first that holds the name on one line, or wrapped
    // within a height of 60 with no word wider than the room. When none of them fits, the loop
    // runs out and the last font stays, wrapped.
    for (const char* fontName : {"Window", "Title", "Header"}) {
        mNameText->setFont(fontName);
        ZylGraphics::Font* font = mNameText->getRenderFont();
        if (!font)
            break;
        // Measured anew for each font, and the wrap and the size are set to match before the test
        // below, so the widget is already right when the function returns.
        const bool oneLine = font->getTextWidth(text) <= room;
        mNameText->setWrap(!oneLine);
        mNameText->setSize(room, oneLine ? 30.0f : 60.0f);
        if (oneLine || (widestWord(font) <= room && font->getTextHeight(text, room) <= 60.0f))
            return;
    }
}

void CreateCharacterWindow::setNextButton(bool last, bool enabled)
{
    mNextButton->setText(last ? "Save" : "Next");
    mNextButton->setEnabled(enabled);
}

// The pages are in CreationPages*.cpp, the name header and the statistics panel beside the first five.

std::string CreateCharacterWindow::getCharacterFilePath()
{
    // The path is worked out from the current name on each call. A character that is renamed
    // during creation is therefore checked for, and saved, under the new name.
    return CharacterFile::characterPath(SerkalaCharacterDemo::Get().getSaveGameDataLocation(),
                                        mCharacter->getValue("character.name").getAsString());
}

std::string CreateCharacterWindow::getCharacterThumbnailPath()
{
    return CharacterFile::thumbnailPath(SerkalaCharacterDemo::Get().getSaveGameDataLocation(),
                                        mCharacter->getValue("character.name").getAsString());
}

void CreateCharacterWindow::saveCharacter()
{
    // The preview may have its clothes switched off. They are put back on before the text is made,
    // so that neither the file nor the thumbnail depends on how the toggle was left.
    mCharacter->setValue("compositor.clothes-enabled", Variant(true));
    // Written before the thumbnail: when this throws, saveAndLeave reports it and no thumbnail is
    // made for a character that was not saved.
    CharacterFile::writeText(getCharacterFilePath(), CharacterFile::toText(*mCharacter));
    SerkalaCharacterDemo::Get().saveCharacterThumbnail(mCharacter.get(), getCharacterThumbnailPath());
}

void CreateCharacterWindow::saveAndLeave(bool offerShare)
{
    // Mended: a failed save threw out of the button's callback and ended the program; the player
    // is told, stays on the last step and nothing is pushed.
    try {
        saveCharacter();
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The character could not be saved: " + e.getMessage());
        // A second failed attempt replaces the message of the first, so at most one such window is
        // held.
        if (mMessageWindowHolder)
            destroyWindow(mMessageWindowHolder);
        mMessageWindowHolder = SerkalaCharacterDemo::Get().getDefaultGui().createQuestionWindow(
            "Save Character", "The character could not be saved.  " + e.getMessage(), "OK", nullptr,
            Vector2(300.0f, 120.0f), nullptr);
        mMessageWindowHolder->show(false, true);
        return;
    }
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // The pop is asked for before the push, so the view takes the place of this state instead of
    // lying on top of it. Both wait for the next frame, which lets this callback finish while its
    // window still exists.
    application.getStateManager().popStateNextFrame();
    // The counted reference keeps the view alive through the calls below, until it has been handed
    // to the state manager.
    RefPointer<ViewCharacterState> view(new ViewCharacterState(ValueMap()));
    view->setCharacter(mCharacter.get());
    application.getStateManager().pushStateNextFrame(view.get());
    if (offerShare)
        application.promptShareCharacter(mCharacter.get());
}

void CreateCharacterWindow::onNextClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (mStep < LastStep) {
        setStep(mStep + 1);
        return;
    }
    // Only the last step gets this far. A new name is saved at once and offered for sharing; a
    // name already on disk needs the player's answer first, and the save then happens in
    // onOverwriteAnswer.
    if (!CharacterFile::exists(getCharacterFilePath())) {
        saveAndLeave(true);
        return;
    }
    ZylGUI::Window* question = SerkalaCharacterDemo::Get().getDefaultGui().createQuestionWindow(
        "Save Character", "A character by this name already exists.  Would you like to save over this character?",
        "Yes,No", new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, &CreateCharacterWindow::onOverwriteAnswer),
        Vector2(300.0f, 100.0f), nullptr);
    question->show(false, true);
}

void CreateCharacterWindow::onOverwriteAnswer(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // The list is checked before its first entry is read. Any answer but "Yes" changes nothing:
    // the player stays on the last step and can pick another name.
    if (!values.empty() && values[0].getAsString() == "Yes")
        saveAndLeave(false);
}

void CreateCharacterWindow::onPreviousClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (mStep > 0)
        setStep(mStep - 1);
}

void CreateCharacterWindow::onCancelClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // Leaves without saving; the file is written only by saveCharacter. The pop waits for the next
    // frame because this callback belongs to a button of the state being popped.
    SerkalaCharacterDemo::Get().getStateManager().popStateNextFrame();
}

// --- State -----------------------------------------------------------------------------------

CreateCharacterState::CreateCharacterState(const ValueMap&)
{
    // Creates the scene and the three windows and joins them up. The windows do not know each
    // other: they raise events, and this state passes them on. A click in the progress window
    // becomes setStep in the creation window, whose OnStepChanged comes back as showSteps, and the
    // camera window asks for the clothes to be toggled. No character is made here; setCharacter or
    // onPushed does that.
    createPreviewScene();
    mProgressWindow = new CreateCharacterProgressWindow(this);
    mProgressWindow->addCallback("OnStepSelected",
                                 new MemberCallback<CreateCharacterState>(this, &CreateCharacterState::onStepSelected));
    mCameraControlsWindow = new CreateCharacterCameraControlsWindow(this);
    mCameraControlsWindow->addCallback(
        "onToggleClothes", new MemberCallback<CreateCharacterState>(this, &CreateCharacterState::onToggleClothes));
    mCreationWindow = new CreateCharacterWindow(this);
    mCreationWindow->addCallback("OnStepChanged",
                                 new MemberCallback<CreateCharacterState>(this, &CreateCharacterState::onStepChanged));
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"));
    // Kept in a member, because the destructor has to give the message service this same listener
    // to take it off again.
    mResizeListener =
        new ZylEngine::Base::MemberFunctionMessageListener<CreateCharacterState>(this, &CreateCharacterState::onWindowResized);
    messages.addListener("Window.OnResized", mResizeListener.get());
}

CreateCharacterState::~CreateCharacterState()
{
    // Mended: the resize listener stayed on the bus after the state was gone, one per visit.
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(
            SerkalaCharacterDemo::Get().findService("MessageService")))
        messages->removeListener("Window.OnResized", mResizeListener.get());
    // The character leaves the scene first, while the scene, its nodes and the character all still
    // exist. The preview scene goes last, once no window or character uses it.
    removeCharacterFromScene();
    mCameraControlsWindow.release();
    mProgressWindow.release();
    mCreationWindow.release();
    mCharacter.release();
    destroyPreviewScene();
}

Serkala::ApplicationState* CreateCharacterState::factory(const ValueMap& values) { return new CreateCharacterState(values); }

namespace {

// Gives null when the resource that comes back is not a texture. The casts to a reference instead
// throw when the service is of another type, as without resources no preview can be built.
ZylGraphics::Texture* loadTexture(const std::string& path)
{
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *SerkalaCharacterDemo::Get().getService("ResourceManager"));
    return dynamic_cast<ZylGraphics::Texture*>(
        resources.getFileResource("Texture", path, false, ZylEngine::Base::TaskPriorityAverage, nullptr));
}

} // namespace

void CreateCharacterState::createPreviewScene()
{
    ::SerkalaCharacterDemo::createPreviewScene(mScene, mCameraNode, mCamera, mViewport);
}

void CreateCharacterState::destroyPreviewScene()
{
    // The viewport comes off the render queue before anything it draws is released. The scene
    // itself goes last, after the nodes, camera and viewport that belong to it.
    hideViewport();
    mTovviMesh.release();
    mMalquoMesh.release();
    mTovviNode.release();
    mMalquoNode.release();
    mViewport.release();
    mCamera.release();
    mCameraNode.release();
    mScene.release();
}

// Builds the node tree of the preview: a platform node in the scene, the turntable below it, and
// below that the character and the platform mesh. The camera controls act on the turntable, so
// character and platform turn as one. mCharacter must be set, and an earlier group must have been
// removed, because the node members are overwritten.
void CreateCharacterState::buildPreviewGroup()
{
    mPlatformNode = mScene->createSceneNode();
    mPlatformNode->setPosition(Vector3(0.05f, -1.8f, -1.0f));
    mPlatformNode->setOrientation(turnAbout(-5.0f, false));
    mScene->addSceneNode(mPlatformNode.get());
    mTurntableNode = mScene->createSceneNode();
    mTurntableNode->setPosition(Vector3(0.0f, 0.7f, -3.2f));
    mTurntableNode->setOrientation(turnAbout(-10.0f, false));
    mPlatformNode->addChildNode(mTurntableNode.get());
    mCharacterNode = mScene->createSceneNode();
    mTurntableNode->addChildNode(mCharacterNode.get());
    // The character is given its node only once that node hangs in the tree, so whatever it
    // attaches is part of the scene from the start.
    mCharacter->activateClient(mCharacterNode.get(), nullptr);

    RefPointer<ZylGraphics::Material> platformMaterial(new ZylGraphics::Material());
    platformMaterial->setShader(std::string("shaders/common.shader"));
    platformMaterial->setTexture("diffusetexture", loadTexture("meshes/character_platform/character_platform.dds"));
    RefPointer<ZylGraphics::MeshInstance> platform(new ZylGraphics::MeshInstance());
    platform->setMesh(std::string("meshes/character_platform/character_platform.mesh"));
    platform->setMaterial(platformMaterial.get());
    platform->addRenderFlag("translucent");
    RefPointer<ZylGraphics::SceneNode> platformNode(mScene->createSceneNode());
    platformNode->setScale(Vector3(0.05f, 0.05f, 0.05f));
    platformNode->addRenderable(platform.get());
    mTurntableNode->addChildNode(platformNode.get());

    RefPointer<ZylGraphics::Material> creatureMaterial(new ZylGraphics::Material());
    creatureMaterial->setShader(std::string("shaders/common.shader"));
    creatureMaterial->setTexture("diffusetexture", loadTexture("core/textures/white.dds"));
    creatureMaterial->setColor("shading", Color(0.1f, 0.1f, 0.1f, 1.0f));
    creatureMaterial->setValue("backlightingstr", Variant(0.1));
    creatureMaterial->setValue("backlightingsize", Variant(0.01));
    // Fills the members passed in by reference, so the nodes outlive this call. They are not
    // attached to the turntable here: the creatures stay out of the picture until setMalquoVisible
    // or setTovviVisible adds them. Both share one dark material.
    auto creature = [&](RefPointer<ZylGraphics::MeshInstance>& mesh, RefPointer<ZylGraphics::SceneNode>& node,
                        const char* path) {
        mesh = new ZylGraphics::MeshInstance();
        mesh->setMesh(std::string(path));
        mesh->setMaterial(creatureMaterial.get());
        node = mScene->createSceneNode();
        node->setOrientation(turnAbout(-90.0f, true));
        node->setScale(Vector3(0.3f, 0.3f, 0.3f));
        node->addRenderable(mesh.get());
    };
    creature(mMalquoMesh, mMalquoNode, "meshes/malquo.mesh");
    creature(mTovviMesh, mTovviNode, "meshes/tovvi.mesh");
}

// Takes the character out of the scene but keeps mCharacter itself. It is deactivated first, while
// its nodes still exist; removing the platform node then takes the whole tree below it. The checks
// make a second call harmless, which matters because hideGUI, setCharacter and the destructor all
// call it.
void CreateCharacterState::removeCharacterFromScene()
{
    if (mCharacter && mCharacter->isActiveClient() && mScene)
        mCharacter->deactivteClient(*mScene, nullptr);
    if (mPlatformNode && mScene)
        mScene->removeSceneNode(mPlatformNode.get());
    mPlatformNode.release();
    mTurntableNode.release();
    mCharacterNode.release();
}

// Removes the node in either case and adds it again only for true, so showing a character that is
// already shown cannot attach it twice. Without a preview group it does nothing.
void CreateCharacterState::setCharacterVisible(bool visible)
{
    if (!mTurntableNode || !mCharacterNode)
        return;
    mTurntableNode->removeChildNode(mCharacterNode.get());
    if (visible)
        mTurntableNode->addChildNode(mCharacterNode.get());
}

// Works like setCharacterVisible. The character is not hidden by this, so a page that wants only
// the creature on the platform has to call both.
void CreateCharacterState::setMalquoVisible(bool visible)
{
    if (!mTurntableNode || !mMalquoNode)
        return;
    mTurntableNode->removeChildNode(mMalquoNode.get());
    if (visible)
        mTurntableNode->addChildNode(mMalquoNode.get());
}

// The same for the other creature; the two are independent and can be shown at the same time.
void CreateCharacterState::setTovviVisible(bool visible)
{
    if (!mTurntableNode || !mTovviNode)
        return;
    mTurntableNode->removeChildNode(mTovviNode.get());
    if (visible)
        mTurntableNode->addChildNode(mTovviNode.get());
}

void CreateCharacterState::hideViewport()
{
    if (mViewport)
        ZylGraphics::RenderQueue::Get().removeListener(mViewport.get());
}

// Removes before it adds, so the viewport is registered once however often this is called.
// hideViewport is its counterpart.
void CreateCharacterState::restoreViewport()
{
    if (!mViewport)
        return;
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    queue.removeListener(mViewport.get());
    queue.addListener(mViewport.get(), 1100);
}

// Replaces the character being edited. The old one leaves the scene first, since mCharacter is
// still needed to deactivate it. A given character is cloned, so edits do not touch the caller's
// object; null makes a new one with default values. The creation window shares this instance and
// must have it before the name is refreshed, and the preview is built last from the finished
// character.
void CreateCharacterState::setCharacter(Serkala::SimulationObjectInstance* character)
{
    removeCharacterFromScene();
    mCharacter.release();
    if (character) {
        mCharacter = character->clone();
        // A saved character may carry a position of its own; it is reset so that the place of the
        // preview node alone decides where it stands.
        mCharacter->setPositionClient(Serkala::SimulationPosition(), nullptr);
    } else {
        mCharacter = new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default");
        setNewCharacterValues(*mCharacter);
    }
    mCreationWindow->setCharacter(mCharacter.get());
    mCreationWindow->updateNameText();
    buildPreviewGroup();
    if (Serkala::SerkalaBackdropScene* backdrop = SerkalaCharacterDemo::Get().getCurentBackdropScene())
        backdrop->setBackgroundColor(mCharacter->getValue("character.favorite-color").getAsColor(), 1.5f);
}

void CreateCharacterState::onPushed()
{
    // A character set before the push is kept. Otherwise the default one is made now, before
    // restoreGUI builds the first page from it.
    if (!mCharacter)
        setCharacter(nullptr);
    restoreGUI();
    restoreViewport();
    SerkalaCharacterDemo::Get().playBackgroundPlaylist("audio/playlists/createcharacter.album", 2.0f);
}

void CreateCharacterState::onPopped()
{
    hideGUI();
    hideViewport();
}

void CreateCharacterState::hideGUI()
{
    mCreationWindow->hideWindows();
    mProgressWindow->getWindow()->hide(false);
    mCameraControlsWindow->getWindow()->hide(false);
    removeCharacterFromScene();
}

void CreateCharacterState::restoreGUI()
{
    mCreationWindow->showWindows();
    // Showing the windows always starts from the first step, and the page is built anew for the
    // current character.
    mCreationWindow->resetStep(0);
    mProgressWindow->getWindow()->show(false, true);
    mCameraControlsWindow->getWindow()->show(false, true);
}

// The share of 1.0 reserves the full width of the statistics panel, which is always open while a
// character is being created.
void CreateCharacterState::update(float dt) { mCameraControlsWindow->update(mTurntableNode.get(), dt, 1.0f); }

// A missing value counts as step 0, and setStep clamps whatever arrives. The chain ends by itself:
// setStep raises OnStepChanged, that leads to showSteps, and showSteps raises nothing.
void CreateCharacterState::onStepSelected(const std::string&, const ValueMap& values)
{
    mCreationWindow->setStep(ZylEngine::Tools::getValueFromMap(values, "step", Variant(0)).getAsInteger());
}

void CreateCharacterState::onStepChanged(const std::string&, const ValueMap& values)
{
    mProgressWindow->showSteps(ZylEngine::Tools::getValueFromMap(values, "step", Variant(0)).getAsInteger(),
                               ZylEngine::Tools::getValueFromMap(values, "max-step", Variant(0)).getAsInteger());
}

void CreateCharacterState::onToggleClothes(const std::string&, const ValueMap&)
{
    if (!mCharacter)
        return;
    const bool enabled = mCharacter->getValue("compositor.clothes-enabled").getAsBool();
    // Mended: the plain setValue told no component, so the preview kept its clothes; the
    // client form lets the composite mesh recompose.
    mCharacter->setValueClient("compositor.clothes-enabled", Variant(!enabled), nullptr);
}

void CreateCharacterState::onWindowResized(const std::string&, const ValueMap& values)
{
    // Read as a float and cut to a whole number; 100 stands in when the message lacks a value. The
    // camera window is not told, because its update measures the display and places the box
    // itself.
    const int width = int(ZylEngine::Tools::getValueFromMap(values, "width", Variant(100)).getAsFloat());
    const int height = int(ZylEngine::Tools::getValueFromMap(values, "height", Variant(100)).getAsFloat());
    mCreationWindow->onResized(width, height);
    mProgressWindow->onResized(width);
}

} // namespace SerkalaCharacterDemo
