// Ctrl+V in a text entry pastes what another program put on the display's clipboard.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ChildProcess.h"
#include "support/GuiTestSupport.h"
#include "ZylEngine/Platform/System.h"
#include "ZylWindow/Window.h"

using namespace GuiTest;
using namespace ZylGUI;

TEST(GuiDesktopClipboard, CtrlVPastesWhatAnotherProgramCopiedWithinTheEntrysLimits)
{
    if (!std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    if (!WindowTest::onPath("xclip"))
        GTEST_SKIP() << "xclip is not installed";
    // The program's window brings up the desktop's clipboard for the process.
    ZylWindow::Window desktop;
    ASSERT_TRUE(desktop.create(64, 48, false, "Zyl paste", 10, 10)) << desktop.lastError();
    ZylEngine::Platform::setClipboardHandle(desktop.getHandle());

    GuiEnvironment env;
    Recorder rec;
    RefPointer<Window> window = env.window(100, 100, 400, 200);
    auto* entry = window->createWidget<TextEntryWidget>();
    entry->setPosition(10, 10);
    entry->setSize(200, 20);
    entry->setAllowedCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    entry->setMaxCharacters(16);
    entry->setAutoCapitalize(true);
    env.click(150, 125);
    ASSERT_EQ(window->getFocused(), entry);
    env.type("ab");
    rec.watch(entry, "Default");

    WindowTest::ChildProcess owner({"xclip", "-quiet", "-i", "-selection", "clipboard"}, "copied-elsewhere");
    ASSERT_TRUE(owner.started());
    std::string seen;
    ASSERT_TRUE(WindowTest::waitUntil(
        [&] {
            seen.clear();
            ZylEngine::Platform::getClipboardText(seen);
            return seen == "copied-elsewhere";
        },
        [&] { desktop.pump(); }))
        << "clipboard: " << seen;

    env.character(22); // Ctrl+V
    // Filtered as typing is (no '-') and cut at 16 letters; one change raised.
    EXPECT_EQ(entry->getText(), "Abcopiedelsewher");
    EXPECT_EQ(rec.count("Default"), 1u);
    ZylEngine::Platform::setClipboardHandle(nullptr);
}
