// The creation state's progress window: the ten steps, the current one marked, the reached ones
// open to a click.
#include "SerkalaCharacterDemo/CreateCharacterState.h"

#include <algorithm>

#include "CreationWindows.h"
#include "DemoSupport.h"
#include "ScreenSupport.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Theme.h"
#include "ZylGraphics/Text/Font.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

using Creation::newWindow;
using Screens::destroyWindow;

/// A colour that reads on the fill: the text colour on a dark fill, near black on a light one.
Color readableOn(const Color& fill, const Color& text)
{
    // A weighted brightness in which green counts most and blue least. White gives 1 and pure
    // green about 0.72, so both get the dark text; pure red gives about 0.21 and keeps the text
    // colour.
    const float light = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
    return light > 0.5f ? Color(0.06f, 0.05f, 0.09f, 1.0f) : text;
}

// The position in this array is the step's index, used for the widgets and for the "step" value
// sent on a click. A missing name would leave a null pointer that the constructor passes to
// addStep as a string.
const char* const StepNames[CreateCharacterProgressWindow::StepCount] = {
    "Species & Sex", "Bloodlines", "Colors", "Customize", "Birthplace",
    "Name & Family", "Education", "Personality", "Difficulty", "Description"};

} // namespace

// --- Progress window -------------------------------------------------------------------------

CreateCharacterProgressWindow::CreateCharacterProgressWindow(CreateCharacterState* state) : mState(state)
{
    const float width = displaySize().x;
    mWindow = newWindow();
    mWindow->setSize(width - 10.0f, 85.0f);
    mWindow->setText("");
    mWindow->hide(false);
    mWindow->setPosition(5.0f, 5.0f);
    mContainer = static_cast<ZylGUI::ContainerWidget*>(mWindow->createWidget("ContainerWidget"));
    mContainer->setPosition(0.0f, 0.0f);
    // The container needs its size before the steps are added, because itemGeometry derives each
    // step's place from it.
    mContainer->setSize(mWindow->getClientRectangle().getWidth(), mWindow->getClientRectangle().getHeight());
    mContainer->setBorderVisible(false);
    for (int i = 0; i < StepCount; ++i)
        addStep(i, StepNames[i]);
    // Opens only the first step. It touches each bar and label, so it must follow the loop that
    // creates them.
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

// Divides the container into ten equal slots and centres a step in each, 10 narrower than the
// slot. With a size and client width of 1000, each step is 90 wide; step 0 starts at 50 - 45 = 5
// and step 1 at 150 - 45 = 105. The ten is written out here, so a change of StepCount must be made
// here too.
void CreateCharacterProgressWindow::itemGeometry(int index, float& x, float& width) const
{
    width = mContainer->getSize().x / 10.0f - 10.0f;
    const float clientWidth = mContainer->getClientRectangle().getWidth();
    x = float(int(clientWidth * (float(index) / 10.0f + 0.05f))) - width / 2.0f;
}

// Read from the theme on each call and not stored, so showSteps picks up a changed theme. Without
// a theme the colour is white.
Color CreateCharacterProgressWindow::textColor() const
{
    ZylGUI::Theme* theme = mContainer->getRenderTheme();
    return theme ? theme->getColor("Text", Color(1.0f, 1.0f, 1.0f, 1.0f), nullptr) : Color(1.0f, 1.0f, 1.0f, 1.0f);
}

// Lays a label over a bar in the same slot. Both carry the step index and the same callback, so a
// click counts whichever of the two receives it, and both stay disabled until showSteps opens
// them.
void CreateCharacterProgressWindow::addStep(int index, const std::string& name)
{
    float x = 0.0f, width = 0.0f;
    itemGeometry(index, x, width);
    const float clientHeight = mContainer->getClientRectangle().getHeight();
    ValueMap data;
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

// Marks one step as current and opens those up to maxStep. showSteps(2, 4) enables steps 0 to 4,
// fades the labels of 5 to 9 and fills only bar 2.
void CreateCharacterProgressWindow::showSteps(int step, int maxStep)
{
    // Clamped because it indexes the arrays below: 12 becomes 9 and -1 becomes 0. maxStep is only
    // compared, so it needs no limit.
    mCurrentStep = std::clamp(step, 0, StepCount - 1);
    const Color text = textColor();
    const Color faded(text.r, text.g, text.b, text.a * 0.7f);
    for (int i = 0; i < StepCount; ++i) {
        const bool reached = i <= maxStep;
        // This flag also decides whether onStepClicked accepts a click, so bar and label must
        // change together.
        mStepBars[i]->setEnabled(reached);
        mStepLabels[i]->setEnabled(reached);
        mStepLabels[i]->setColor(reached ? text : faded);
        mStepBars[i]->setBorderVisible(reached);
        mStepBars[i]->setValue(0.0f);
    }
    // Must come after the loop, which empties all bars and so removes the previous mark. The
    // border is set again because the current step may lie beyond maxStep.
    mStepBars[mCurrentStep]->setBorderVisible(true);
    mStepBars[mCurrentStep]->setValue(1.0f);
    // Mended: the current step's label was drawn in the text colour on its bar, which is filled
    // with that same colour, and could not be read.
    mStepLabels[mCurrentStep]->setColor(readableOn(text, text));
}

// Moves the existing widgets, so the current step and the open ones stay as they were. Only the
// width is used.
void CreateCharacterProgressWindow::onResized(int width, int)
{
    mWindow->setSize(float(width) - 10.0f, 92.0f);
    mWindow->setPosition(5.0f, 5.0f);
    // The order matters: the client rectangle follows from the window's new size, the container
    // from that rectangle, and the slots from the container.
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

// Only reports the click, passing on the data with the "step" index. The marking does not change
// until showSteps is called.
void CreateCharacterProgressWindow::onStepClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    // A step not reached yet takes no click, whatever the GUI delivers for disabled widgets.
    if (!widget || !widget->getEnabled())
        return;
    raiseCallback("OnStepSelected", widget->getCustomData());
}

} // namespace SerkalaCharacterDemo
