/*
 * Checks text entry widgets by sending characters and keys to a focused entry and reading back
 * text, caret and change callbacks. SetUp builds a restricted single-line entry and focuses it
 * with a real click, since keys reach only the window's focused widget. Characters insert or
 * delete text, while keys move the caret, so the tests send the two separately. Filtering, length
 * limits, pasting, caret repeat, locking and several lines are covered.
 */
#include <gtest/gtest.h>

#include "support/GuiTestSupport.h"
#include "ZylEngine/Platform/System.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

// There are no digits and no space here, which the typing and pasting tests rely on to see
// characters refused.
const char* const Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The name entry: 52 letters, at most 16, auto caps, single line; focused by a click.
class GuiTextEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = env.window(100, 100, 400, 200);
        entry = window->createWidget<TextEntryWidget>();
        entry->setPosition(10, 10);
        entry->setSize(200, 20);
        entry->setAllowedCharacters(Letters);
        entry->setMaxCharacters(16);
        entry->setAutoCapitalize(true);
        rec.watch(entry, "Default");
        // The entry covers display (115..315, 115..135), so this click lands in it. Clearing the
        // recorder afterwards makes later counts start from zero.
        env.click(300, 120);
        ASSERT_EQ(window->getFocused(), entry);
        rec.clear();
    }
    GuiEnvironment env;
    Recorder rec;
    RefPointer<Window> window;
    TextEntryWidget* entry = nullptr;
};

} // namespace

TEST_F(GuiTextEntry, TypingDeletingAndPasting)
{
    // The digit and the space are refused without a callback, so five characters give three. The
    // callback's value is the whole text, not the new letter.
    env.type("aB1 c");
    EXPECT_EQ(entry->getText(), "ABc");
    EXPECT_EQ(rec.count("Default"), 3u);
    EXPECT_EQ(rec.log.back().values[0].getString(), "ABc");

    env.character(8);
    EXPECT_EQ(entry->getText(), "AB");
    // The caret goes from 2 to 1, between A and B, so Delete removes the B. Backspace and Delete
    // have raised one callback each, 3 + 2 = 5.
    env.tap(ZylInput::KEY_LEFT);
    env.tap(ZylInput::KEY_DELETE);
    EXPECT_EQ(entry->getText(), "A");
    env.tap(14); // the Backspace key itself: the character already deleted
    EXPECT_EQ(entry->getText(), "A");
    EXPECT_EQ(rec.count("Default"), 5u);

    ZylEngine::Platform::setClipboardHandle(reinterpret_cast<void*>(1));
    ZylEngine::Platform::setClipboardText("xyz12");
    env.tap(ZylInput::KEY_END);
    // Character 22 is what Ctrl+V produces. The digits are filtered out of the paste, and the
    // three letters that remain raise one callback together.
    env.character(22);
    EXPECT_EQ(entry->getText(), "Axyz");
    EXPECT_EQ(rec.count("Default"), 6u);

    // Codes outside printable ASCII and control codes are dropped.
    for (int code : {9, 27, 127, 200, 0x263A})
        env.character(code);
    EXPECT_EQ(entry->getText(), "Axyz");
    EXPECT_EQ(rec.count("Default"), 6u);

    // The cap: 16 letters, and a paste stops there.
    ZylEngine::Platform::setClipboardText("abcdefghijklmnopqrstuvwxyz");
    env.character(22);
    // Four letters are already there, so 16 - 4 = 12 of the pasted ones fit, a to l.
    EXPECT_EQ(entry->getText(), "Axyzabcdefghijkl");
    env.type("q");
    EXPECT_EQ(entry->getText().size(), 16u);
    ZylEngine::Platform::setClipboardHandle(nullptr);

    // setText keeps longer text whole; typing is still capped.
    entry->setText("Abcdefghijklmnopqrstu");
    EXPECT_EQ(entry->getText().size(), 21u);
    env.type("z");
    EXPECT_EQ(entry->getText().size(), 21u);
}

TEST_F(GuiTextEntry, CaretKeysRepeatOnTheFrameStep)
{
    env.type("abcdef");
    // Going down moves the caret at once, 6 to 5. While the key is held, frame time drives the
    // repeats, and one long frame delivers each repeat that fell due in it.
    env.key(ZylInput::KEY_LEFT, true);
    EXPECT_EQ(entry->getCaret(), 5);
    env.frame(0.3f);
    EXPECT_EQ(entry->getCaret(), 5);
    env.frame(0.1f); // 0.4 s: the first repeat
    EXPECT_EQ(entry->getCaret(), 4);
    env.frame(0.1f); // two more at 0.45 and 0.5
    EXPECT_EQ(entry->getCaret(), 2);
    // Letting go ends the repeat, so even a full second moves nothing.
    env.key(ZylInput::KEY_LEFT, false);
    env.frame(1.0f);
    EXPECT_EQ(entry->getCaret(), 2);
    env.tap(ZylInput::KEY_HOME);
    EXPECT_EQ(entry->getCaret(), 0);
    env.tap(ZylInput::KEY_END);
    EXPECT_EQ(entry->getCaret(), 6);
}

TEST_F(GuiTextEntry, LockedEntryTakesNoFocusAndIgnoresInput)
{
    auto* token = window->createWidget<TextEntryWidget>();
    token->setPosition(10, 50);
    token->setSize(200, 20);
    token->setLocked(true);
    token->setText("secret");
    rec.watch(token, "Default");
    // The locked entry covers y 155 to 175, so the click does land on it.
    env.click(150, 165);
    EXPECT_EQ(window->getFocused(), entry); // focus stayed where it was
    // Focus can still be given by a call, which shows that the lock itself refuses the input.
    // setText works on a locked entry.
    window->setFocused(token);
    env.type("abc");
    env.character(8);
    env.tap(ZylInput::KEY_DELETE);
    EXPECT_EQ(token->getText(), "secret");
    EXPECT_EQ(rec.count("Default"), 0u);

    // Without focus, keys go nowhere.
    window->setFocused(nullptr);
    env.type("abc");
    EXPECT_EQ(entry->getText(), "");
}

TEST_F(GuiTextEntry, MultiLineEntryTakesReturnAndMovesBetweenLines)
{
    auto* notes = window->createWidget<TextEntryWidget>();
    notes->setPosition(10, 40);
    notes->setSize(300, 100);
    notes->setMultiLine(true);
    notes->setEnableReturn(true);
    notes->setScrollable(true);
    notes->setMaxCharacters(300);
    window->setFocused(notes);
    env.type("one");
    // Return arrives as character 13 and is stored as a single newline.
    env.character(13);
    env.type("two");
    EXPECT_EQ(notes->getText(), "one\ntwo");
    // In "one\ntwo" the newline is at index 3 and the second line starts at 4. End after Up stops
    // at 3, the end of that line and not of the text.
    env.tap(ZylInput::KEY_UP);
    EXPECT_LE(notes->getCaret(), 3);
    env.tap(ZylInput::KEY_END);
    EXPECT_EQ(notes->getCaret(), 3);
    env.tap(ZylInput::KEY_DOWN);
    EXPECT_GT(notes->getCaret(), 4);
    entry->setMultiLine(false);
    window->setFocused(entry);
    env.character(13); // single line: Enter inserts nothing
    EXPECT_EQ(entry->getText(), "");

    // The masked entry draws stars but reads back its text.
    auto* password = window->createWidget<TextEntryWidget>();
    password->setMasked(true);
    password->setText("pw");
    EXPECT_EQ(password->getText(), "pw");
}
