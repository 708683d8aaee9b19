// The creation window: the ten pages in turn with Cancel, Previous and Next, the name header,
// the glyph column, the logo and the statistics window; saving the finished character.
#include "SerkalaCharacterDemo/CreateCharacterState.h"

#include <algorithm>

#include "CreationWindows.h"
#include "DemoSupport.h"
#include "ScreenSupport.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Text/Font.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

using Creation::newWindow;
using Screens::destroyWindow;

} // namespace

// --- Creation window -------------------------------------------------------------------------

CreateCharacterWindow::CreateCharacterWindow(CreateCharacterState* state) : mState(state)
{
    const Vector2 display = displaySize();
    const float width = display.x, height = display.y;
    mWindow = newWindow();
    // The size is set before the client rectangle is read, because the positions of buttons and
    // pages derive from it. On a display 1080 high the window is 980 high and, starting at 90,
    // ends 10 pixels above the bottom edge.
    mWindow->setSize(500.0f, height - 100.0f);
    mWindow->setText("Create Character");
    mWindow->hide(false);
    mWindow->setPosition(5.0f, 90.0f);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    // The layout name is fixed here from the first text, so the Next button keeps the layout name
    // Next when setNextButton later changes its text to Save.
    auto button = [&](const char* text, float x, Handler handler) {
        auto* widget = static_cast<ZylGUI::ButtonWidget*>(mWindow->createWidget("ButtonWidget"));
        widget->setPosition(x, client.getHeight() - 25.0f);
        widget->setSize(80.0f, 25.0f);
        widget->setText(text);
        widget->setLayoutName(text);
        widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), "Default");
        return widget;
    };
    mCancelButton = button("Cancel", 0.0f, &CreateCharacterWindow::onCancelClicked);
    // The 165 is two buttons of 80 and a gap of 5: Previous ends 85 pixels from the right edge and
    // Next begins at 80.
    mPreviousButton = button("Previous", client.getWidth() - 165.0f, &CreateCharacterWindow::onPreviousClicked);
    mNextButton = button("Next", client.getWidth() - 80.0f, &CreateCharacterWindow::onNextClicked);
    // All pages lie on top of each other, so only the current one may be visible. The 30 pixels
    // left free at the bottom hold the 25 pixel buttons and a gap of 5.
    for (auto& page : mPages) {
        page = static_cast<ZylGUI::ContainerWidget*>(mWindow->createWidget("ContainerWidget"));
        page->setPosition(0.0f, 0.0f);
        page->setSize(client.getWidth(), client.getHeight() - 30.0f);
        page->setVisible(false);
        page->setBorderVisible(false);
    }
    // The first page is made visible but not built, as there is no character yet. Its content
    // comes with the first resetStep or setStep.
    mStep = 0;
    mPages[0]->setVisible(true);

    mNameWindow = newWindow();
    mNameWindow->setPosition(510.0f, 100.0f);
    mNameWindow->setBorderVisible(false);
    // Shares its corner with the name window: 510 is the creation window's left edge of 5, its
    // width of 500 and a gap of 5.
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
    // Comes after the text is set, because the header is fitted by measuring that text. It also
    // gives the name window its size.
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
    // The 405 is the window's width of 400 and a margin of 5 to the right edge, so a display 1920
    // wide puts it at 1515. onResized and fitNameHeader use the same number and must change with
    // it.
    mStatisticsWindow->setPosition(width - 405.0f, 90.0f);
    mStatisticsWindow->setSize(400.0f, height - 100.0f);
    mStatisticsWindow->setCloseable(false);
    mStatisticsWindow->setText("Statistics");
    mStatisticsWindow->setMovable(false);
    const ZylGUI::Rectangle statistics = mStatisticsWindow->getClientRectangle();
    mStatisticsContainer =
        static_cast<ZylGUI::ContainerWidget*>(mStatisticsWindow->createWidget("ScrollingContainerWidget"));
    mStatisticsContainer->setSize(statistics.getWidth(), statistics.getHeight() - 25.0f);
    mStatisticsHint = static_cast<ZylGUI::TextWidget*>(mStatisticsWindow->createWidget("TextWidget"));
    mStatisticsHint->setPosition(5.0f, statistics.getHeight() - 18.0f);
    mStatisticsHint->setSize(statistics.getWidth() - 10.0f, 20.0f);
    mStatisticsHint->setText("Hover mouse over statistic for a description.");
    mStatisticsHint->setFont("Italics");
    // Only the alpha is halved, so the hint keeps its colour but looks fainter: an alpha of 1.0
    // becomes 0.5.
    const Color hint = mStatisticsHint->getRenderColor();
    mStatisticsHint->setColor(Color(hint.r, hint.g, hint.b, hint.a * 0.5f));
    mStatisticsHint->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
}

CreateCharacterWindow::~CreateCharacterWindow()
{
    // Mended: only the main window was destroyed, so every visit left four windows in the GUI.
    for (RefPointer<ZylGUI::Window>* window : {&mWindow, &mNameWindow, &mGlyphWindow, &mLogoWindow, &mStatisticsWindow})
        destroyWindow(*window);
    // This window exists only after a failed save, hence the check.
    if (mMessageWindowHolder)
        destroyWindow(mMessageWindowHolder);
    mCharacter.release();
}

// The logo window is not shown here, while hideWindows hides it whatever its state.
void CreateCharacterWindow::showWindows()
{
    for (ZylGUI::Window* window : {mWindow.get(), mNameWindow.get(), mGlyphWindow.get(), mStatisticsWindow.get()})
        window->show(false, true);
}

void CreateCharacterWindow::hideWindows()
{
    for (ZylGUI::Window* window :
         {mWindow.get(), mNameWindow.get(), mGlyphWindow.get(), mLogoWindow.get(), mStatisticsWindow.get()})
        window->hide(false);
}

// Steps run from 0 to LastStep, and other numbers are clamped: -1 opens the first page. The old
// page must be hidden before mStep changes, or the wrong one would be hidden. The new page is
// built before it is shown, and the event goes out once both numbers are final.
void CreateCharacterWindow::setStep(int step)
{
    step = std::clamp(step, 0, LastStep);
    mPages[mStep]->setVisible(false);
    mStep = step;
    // The highest step reached only grows here. Going back from 5 to 2 reports step 2 with a
    // max-step of 5.
    mMaxStep = std::max(mMaxStep, step);
    buildStepPage(mStep);
    mPages[mStep]->setVisible(true);
    ValueMap values;
    values["step"] = Variant(int32_t(mStep));
    values["max-step"] = Variant(int32_t(mMaxStep));
    raiseCallback("OnStepChanged", values);
    namePageWidgets(mStep);
    SerkalaCharacterDemo::Get().log("Creation step: " + std::to_string(mStep));
}

// Opens a page as setStep does, but raises no OnStepChanged and leaves mMaxStep alone, so
// listeners aren't told of the change.
void CreateCharacterWindow::resetStep(int step)
{
    mPages[mStep]->setVisible(false);
    mStep = std::clamp(step, 0, LastStep);
    mPages[mStep]->setVisible(true);
    buildStepPage(mStep);
    namePageWidgets(mStep);
}

// Takes the number unclamped and, unlike setStep, can also lower the maximum. The event goes out
// although the step is the same, so the progress window gets the new limit.
void CreateCharacterWindow::setMaxStep(int maxStep)
{
    mMaxStep = maxStep;
    ValueMap values;
    values["step"] = Variant(int32_t(mStep));
    values["max-step"] = Variant(int32_t(mMaxStep));
    raiseCallback("OnStepChanged", values);
}

void CreateCharacterWindow::buildStepPage(int step)
{
    ++mPageBuilds;
    using Builder = void (CreateCharacterWindow::*)();
    // The position in this table is the step number, so its order must match the order of the
    // pages. A new page needs a builder here and a higher LastStep; with too few entries the array
    // would end in null pointers and the compiler would not complain.
    static const Builder builders[LastStep + 1] = {
        &CreateCharacterWindow::buildSpeciesAndSexPage, &CreateCharacterWindow::buildBloodlinesPage,
        &CreateCharacterWindow::buildColorOptionsPage,  &CreateCharacterWindow::buildBodyOptionsPage,
        &CreateCharacterWindow::buildOriginPage,        &CreateCharacterWindow::buildNameAndFamilyPage,
        &CreateCharacterWindow::buildEducationPage,     &CreateCharacterWindow::buildPersonalityPage,
        &CreateCharacterWindow::buildDifficultyPage,    &CreateCharacterWindow::buildDescriptionPage};
    (this->*builders[std::clamp(step, 0, LastStep)])();
    refreshStatistics(step);
}

// Repeats the constructor's layout numbers, so a change to one must be made in both.
void CreateCharacterWindow::onResized(int width, int height)
{
    mWindow->setSize(500.0f, float(height) - 100.0f);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mCancelButton->setPosition(0.0f, client.getHeight() - 25.0f);
    mPreviousButton->setPosition(client.getWidth() - 165.0f, client.getHeight() - 25.0f);
    mNextButton->setPosition(client.getWidth() - 80.0f, client.getHeight() - 25.0f);
    for (auto& page : mPages)
        page->setSize(client.getWidth(), client.getHeight() - 30.0f);
    // Only the current page is built again, after it has its new size. The other pages are rebuilt
    // anyway when setStep opens them.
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
    // The room is what lies between the name window's left edge at 510 and the statistics window's
    // strip of 405, less a gap of 5. A display 1280 wide leaves 360 pixels, one 1920 wide would
    // leave 1000 and is cut to 500, and one 1000 wide would leave 80 and is raised to 100.
    mNameWindow->setSize(room, 100.0f);
    const std::string& text = mNameText->getText();
    // Measures each stretch between spaces. Without a further space, find returns npos and min
    // turns it into the text's length, so the last word is measured and the loop ends. "Unnamed
    // da'Quessan" gives the ranges 0 to 7 and 8 to 18.
    auto widestWord = [&](ZylGraphics::Font* font) {
        float widest = 0.0f;
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find(' ', start), text.size());
            widest = std::max(widest, font->getTextWidth(text.substr(start, end - start)));
            start = end + 1;
        }
        return widest;
    };
    // Tries the fonts in this order and stops at the first that fits on one line or, wrapped, in
    // 60 pixels of height. When none fits, the last one tried stays, wrapped. A font that can't be
    // obtained ends the search.
    for (const char* fontName : {"Window", "Title", "Header"}) {
        mNameText->setFont(fontName);
        ZylGraphics::Font* font = mNameText->getRenderFont();
        if (!font)
            break;
        const bool oneLine = font->getTextWidth(text) <= room;
        mNameText->setWrap(!oneLine);
        mNameText->setSize(room, oneLine ? 30.0f : 60.0f);
        // The widest word is checked as well as the height, since wrapping at spaces can't help a
        // single word that is wider than the room.
        if (oneLine || (widestWord(font) <= room && font->getTextHeight(text, room) <= 60.0f))
            return;
    }
}

// Changes only the look of the button. Whether a click advances or saves is decided by mStep in
// onNextClicked.
void CreateCharacterWindow::setNextButton(bool last, bool enabled)
{
    mNextButton->setText(last ? "Save" : "Next");
    mNextButton->setEnabled(enabled);
}

// The pages are in CreationPages*.cpp, the name header and the statistics panel beside the first five.

std::string CreateCharacterWindow::getCharacterFilePath()
{
    // The path follows the name at the time of the call, so renaming the character changes the
    // file it is saved to. The thumbnail's path is derived from the same name and the two stay a
    // pair.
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
    // Set before the text is made, so a character saved with the preview undressed is still stored
    // with clothes enabled.
    mCharacter->setValue("compositor.clothes-enabled", Variant(true));
    // Both files or neither: the window's message says what is on disk.
    const std::string thumbnail = SerkalaCharacterDemo::Get().encodeCharacterThumbnail(mCharacter.get());
    // The thumbnail and the text are both complete before writeCharacter starts, so an exception
    // while making either leaves the disk untouched.
    CharacterFile::writeCharacter(getCharacterFilePath(), CharacterFile::toText(*mCharacter),
                                  getCharacterThumbnailPath(), thumbnail);
}

void CreateCharacterWindow::saveAndLeave(bool offerShare)
{
    // Mended: a failed save threw out of the button's callback and ended the program; the player
    // is told, stays on the last step and nothing is pushed.
    try {
        // Only engine exceptions are handled here; an exception of another type still leaves this
        // method.
        saveCharacter();
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The character could not be saved: " + e.getMessage());
        // The message of an earlier failure is removed first, so repeated attempts leave one
        // window at most.
        if (mMessageWindowHolder)
            destroyWindow(mMessageWindowHolder);
        mMessageWindowHolder = SerkalaCharacterDemo::Get().getDefaultGui().createQuestionWindow(
            "Save Character", "The character could not be saved.  " + e.getMessage(), "OK", nullptr,
            Vector2(300.0f, 120.0f), nullptr);
        mMessageWindowHolder->show(false, true);
        return;
    }
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // The pop is queued before the push, so the view state takes the place of this one. Both are
    // requests for the next frame, which lets this callback finish while its window still exists.
    application.getStateManager().popStateNextFrame();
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
    // With no file under this name the character is saved at once and sharing is offered.
    // Otherwise nothing is written yet: the question is shown and onOverwriteAnswer carries on
    // when it is answered.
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
    // An empty answer or any text other than Yes leaves the player on the last step with nothing
    // saved. Saving over an existing character doesn't offer to share it.
    if (!values.empty() && values[0].getAsString() == "Yes")
        saveAndLeave(false);
}

void CreateCharacterWindow::onPreviousClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // On the first step the click does nothing. Going back leaves mMaxStep as it was.
    if (mStep > 0)
        setStep(mStep - 1);
}

void CreateCharacterWindow::onCancelClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // Leaves without saving or asking; edits exist only in this state's character, so they go with
    // it.
    SerkalaCharacterDemo::Get().getStateManager().popStateNextFrame();
}

} // namespace SerkalaCharacterDemo
