// What the creation pages' tests share: the program in its own core (the built archive's
// constants plus a fixture species merged in from a temp folder), a creation state pushed afresh
// for every test, real input messages through the input manager with a fixed clock (typing through
// the entries' own keyboard handler), the preview's pixels, and every error line of the log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ProgramHarness.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"

namespace CreationPagesTest {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ColorChooser = Serkala::SerkalaColorSelectWidget;
using DemoTest::TestPointer;

Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries);

/// Keeps every error line of the log.
class ErrorLines : public ZylEngine::Services::LogListener {
public:
    std::vector<std::string> lines;

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                    const std::string&, const std::string&) override
    {
        if (level == ZylEngine::Services::Error)
            lines.push_back(message);
    }
};

/// A species of the fixture: no title, not enabled, two sexes, two bloodlines, and colour and
/// body options with every rule of the option list.
ValueMap fixtureConstants();

/// Types the text into the entry through its own keyboard handler.
void type(ZylGUI::TextEntryWidget* entry, const std::string& text);
void clear(ZylGUI::TextEntryWidget* entry);

/// The position of the id in the table's id order.
int tableRow(const ValueMap& table, const std::string& id);

class CreationPages : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static ZylEngine::Services::ConstantsService& constants()
    {
        return dynamic_cast<ZylEngine::Services::ConstantsService&>(*app->getService("ConstantsService"));
    }
    static void frames(int count, float seconds = 1.0f / 60.0f) { DemoTest::runFrames(*app, count, seconds); }
    static void send(ZylInput::InputMessageType type, const std::string& device, const std::string& element, int id,
                     float value)
    {
        DemoTest::sendInput(*app, type, device, element, id, value);
    }
    static void moveTo(const Vector2& at) { DemoTest::movePointer(*app, pointer, at); }
    static void press(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, true); }
    static void release(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, false); }
    static void clickAt(const Vector2& at)
    {
        press(at);
        release(at);
        frames(1, 0.0f);
    }
    static Vector2 centre(const ZylGUI::Rectangle& r) { return Vector2((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f); }
    static void click(ZylGUI::Widget* widget) { clickAt(centre(widget->getScreenRectangle())); }
    /// A click on the row of an image list, a little below its top.
    static void clickRow(ZylGUI::ImageListWidget* list, int index);
    /// Scrolls the page holding the widget until the widget shows whole, as a player would
    /// before reaching for it.
    static void scrollIntoView(ZylGUI::Widget* widget);
    /// Opens the select's popup and clicks the row.
    static void choose(ZylGUI::SelectWidget* select, int row);
    /// Drags the slider's thumb to the far end (right or left).
    static void dragToEnd(ZylGUI::ScrollWidget* slider, bool right);

    /// Widgets of a class under the widget, depth first.
    static std::vector<ZylGUI::Widget*> find(ZylGUI::Widget* root, const std::string& className);
    static ZylGUI::Widget* findText(ZylGUI::Widget* root, const std::string& text);
    static int entryIndex(ZylGUI::ImageListWidget* list, const std::string& id);
    std::string value(const std::string& name) const { return character->getValue(name).getAsString(); }

    /// The preview after the compositor has caught up, without time passing (so the idle
    /// animation and the backdrop stand still between pictures).
    ZylGraphics::Image picture();
    /// The preview area between the creation and statistics windows.
    static ZylGUI::Rectangle previewArea(const ZylGraphics::Image& image)
    {
        return ZylGUI::Rectangle(520.0f, 130.0f, float(image.getWidth()) - 420.0f, float(image.getHeight()) - 130.0f);
    }
    static Color pixel(const ZylGraphics::Image& image, int x, int y);
    struct Difference {
        int pixels = 0;
        float redMinusBlueA = 0.0f, redMinusBlueB = 0.0f, lightA = 0.0f, lightB = 0.0f;
    };
    /// The preview pixels that differ between two pictures, with their mean colours in each.
    static Difference compare(const ZylGraphics::Image& a, const ZylGraphics::Image& b);

    // --- Pages 5 to 9 ---
    /// The position of the entry of the id in the select, found without raising anything.
    static int rowOf(ZylGUI::SelectWidget* select, const std::string& id);
    static void choose(ZylGUI::SelectWidget* select, const std::string& id);
    /// Clicks the check box of the check list's row (found by the row's own hit test on its text,
    /// which only makes a row the current one).
    static void check(ZylGUI::CheckListWidget* list, int row);
    /// Presses Next, which must be enabled, as a player would.
    void next();
    /// Walks the character to the step, naming it and its parents on the way.
    void walkTo(int step);
    /// Edits a clone of the character instead.
    void load(Serkala::SimulationObjectInstance* loaded)
    {
        state->setCharacter(loaded);
        character = state->getCharacter();
    }
    /// Merges constants from a file of the test's own over the archive's.
    static void addConstants(const ValueMap& values);
    static bool logged(const std::string& text);

    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous;
    static inline TestPointer pointer;
    static inline RefPointer<ErrorLines> errors;
    RefPointer<CreateCharacterState> state;
    CreateCharacterWindow* window = nullptr;
    Serkala::SimulationObjectInstance* character = nullptr;
};

} // namespace CreationPagesTest
