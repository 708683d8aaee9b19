// The ten creation pages in the program's own core (the built archive's constants plus fixture
// records merged in from a temp folder), driven by real input messages through the input manager
// with a fixed clock (typing through the entries' own keyboard handler): species and sex,
// bloodlines, colour and body options, birthplace, the name header and the statistics, the
// preview's pixels; names and parents, education, personality with its spectrum, difficulty with
// its bonus points, description and quote, and the saved file; and loaded characters naming ids
// the data lack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"
#include "support/ProgramHarness.h"

namespace {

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

/// A value map's JSON text; anything else is an empty text.
std::string json(const Variant& value)
{
    std::string text;
    // The type is checked first because getMap() is meant for a map. A number, a text or a list
    // therefore yields "", so two values that are not maps compare equal as JSON text.
    if (value.getType() == Variant::ValueType::Map)
        ZylEngine::Tools::writeValueMapToJSON(value.getMap(), text);
    return text;
}

// Wraps the entries in a Variant so that nested records can be written inline in the fixture. The
// table keeps its entries in id order, not in the order written here: "stripes", "spots", "points"
// come back as points, spots, stripes, and the tests' row numbers depend on that.
Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }

/// The pointer where the test puts it.
/// Keeps every error line of the log.
class ErrorLines : public ZylEngine::Services::LogListener {
public:
    // Filled while the listener is registered and emptied by SetUp and by the tests that load
    // characters. Tests stream lines.front() into their final expectation; gtest evaluates that
    // text on failure alone, so front() is not called on an empty vector.
    std::vector<std::string> lines;

protected:
    // Called by the log service for the messages it hands on. The message text is kept and the
    // other strings are ignored, so tests search the wording itself for a constant's path.
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                    const std::string&, const std::string&) override
    {
        // Compares for exactly the Error level; warnings and information may appear without
        // failing a test that expects an empty list.
        if (level == ZylEngine::Services::Error)
            lines.push_back(message);
    }
};

/// A species of the fixture: no title, not enabled, two sexes, two bloodlines, and colour and
/// body options with every rule of the option list.
ValueMap fixtureConstants()
{
    // Builds the smallest colour option: category, type, title and the compositor parameter it
    // writes. The optional match keys are left out, so an option that needs them adds them
    // afterwards, as the follower below does.
    auto color = [](const std::string& title, const std::string& category, const std::string& parameter) {
        return ValueMap{{"category", Variant(category)}, {"type", Variant("color")}, {"title", Variant(title)},
                        {"parameter", Variant(parameter)}};
    };
    // The follower writes "belly-color", remembers its mode under "belly-mode" and names
    // "skin-color" as the parameter it can match. A stored mode of "match" makes it take the
    // skin's colour, which the colour test checks by changing the skin and reading the belly.
    ValueMap follower = color("Follower", "Alpha", "belly-color");
    follower["mode-parameter"] = Variant("belly-mode");
    follower["match-mode-enabled"] = Variant(true);
    follower["match-mode-parameter"] = Variant("skin-color");
    // This option carries both "options" and "options-source". The source table holds just
    // "wrong", so a list showing that id would reveal that the wrong one won. "spots" demands a
    // bloodline the character lacks and drops out, leaving points and stripes. The option itself
    // passes because one value of its bloodline list, "druna", is the new character's bloodline.
    ValueMap pictured{{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Pictured")},
                      {"parameter", Variant("markings")}, {"image", Variant("textures/creation/species/veskari.png")},
                      {"options-source", Variant("fixture-markings")},
                      {"options", map({{"stripes", map({{"title", Variant("Stripes")}})},
                                       {"spots", map({{"requirements", map({{"bloodline", Variant("nobody")}})}})},
                                       {"points", map({})}})},
                      {"requirements", map({{"bloodline", Variant(ValueList{Variant("x"), Variant("druna")})}})}};
    // The order of this list is part of the test. The page stops at the first option whose
    // requirements fail, so "Cut here" has to come after the options expected on the page and
    // before "After the cut", which has no requirements and disappears just because of its place.
    ValueList colorOptions{
        Variant(color("Skin", "Alpha", "skin-color")),
        Variant(follower),
        Variant(color("Lost", "alpha", "eye-color")),   // same category in other letters: listed nowhere
        Variant(color("Hidden", "", "hair-color")),     // no category: never shown
        Variant(pictured),
        map({{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Sourced")},
             {"parameter", Variant("hair-style")}, {"options-source", Variant("fixture-hair")}}),
        map({{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Trailing")},
             {"parameter", Variant("tail-style")}, {"options", map({{"only", map({})}})}}),
        map({{"category", Variant("Gamma")}, {"type", Variant("enum")}, {"title", Variant("Cut here")},
             {"parameter", Variant("markings")}, {"requirements", map({{"bloodline", Variant("nobody")}})}}),
        map({{"category", Variant("Delta")}, {"type", Variant("color")}, {"title", Variant("After the cut")},
             {"parameter", Variant("clothes-color")}})};
    // Three rows for the body page: a slider without a range, which gets 0 to 1, a slider with its
    // own range of -1 to 2, and a colour option, for which that page builds a title and no
    // chooser.
    ValueList bodyOptions{
        map({{"category", Variant("Body")}, {"type", Variant("morph")}, {"title", Variant("Plain")},
             {"parameter", Variant("build")}}),
        map({{"category", Variant("Body")}, {"type", Variant("morph")}, {"title", Variant("Ranged")},
             {"parameter", Variant("belly")}, {"range-min", Variant(-1.0f)}, {"range-max", Variant(2.0f)}}),
        map({{"category", Variant("Body")}, {"type", Variant("color")}, {"title", Variant("Colour row")},
             {"parameter", Variant("skin-color")}})};
    // "druna" has to exist here because the tests switch the character's species and leave its
    // bloodline as it was. With "druna" missing, the requirements above that name it would be
    // tested against a bloodline this species does not know.
    ValueMap bloodlines{{"druna", map({{"constants", map({{"Build", map({{"min", Variant(0.0f)}})}})}})},
                        {"tarvi", map({{"constants", map({})}})}};
    // "male" has no title, and the species has neither title nor description, so the species page
    // has to fall back on ids. "enabled" is false, which brings up the line saying the option is
    // not yet available.
    ValueMap fixture{{"enabled", Variant(false)},
                     {"sexes", map({{"female", map({{"title", Variant("Female")}})}, {"male", map({})}})},
                     {"bloodlines", Variant(bloodlines)},
                     {"color-options", Variant(colorOptions)},
                     {"body-options", Variant(bodyOptions)}};
    // The two source tables sit beside "species" at the top level, because "options-source" names
    // a table of the constants by its path. "fixture-hair" fills the "Sourced" row, while
    // "fixture-markings" must stay unused.
    return ValueMap{{"species", map({{"fixture", Variant(fixture)}})},
                    {"fixture-hair", map({{"short", map({})}, {"long", map({})}})},
                    {"fixture-markings", map({{"wrong", map({})}})}};
}

/// Types the text into the entry through its own keyboard handler.
void type(ZylGUI::TextEntryWidget* entry, const std::string& text)
{
    // A failed ASSERT leaves this helper but not the test that called it; the test carries on with
    // its next statement and is reported as failed. The same holds for the other void helpers
    // here.
    ASSERT_NE(entry, nullptr);
    // The characters go in one at a time, so the entry filters, capitalises and stores after each
    // of them as it does for a player. Text is added to what the entry already holds; call clear()
    // first to replace it.
    for (char c : text)
        entry->onCharacter(c);
}

void clear(ZylGUI::TextEntryWidget* entry)
{
    // Empties the entry through its own handler, so the character's stored value and the Next
    // button follow the text down to nothing. Setting the text directly could leave those
    // reactions untested.
    ASSERT_NE(entry, nullptr);
    // Character 8 is backspace. The loop relies on each one shortening the text, so the entry must
    // be one that accepts editing.
    while (!entry->getText().empty())
        entry->onCharacter(8);
}

/// Two to twelve letters, only the first upper-case.
bool isGivenName(const std::string& name)
{
    // The cast to unsigned char matters: std::isupper is undefined for a negative value, which a
    // plain char can hold for a letter outside ASCII. The size test comes first, so name[0] is not
    // read from an empty name.
    if (name.size() < 2 || name.size() > 12 || !std::isupper(static_cast<unsigned char>(name[0])))
        return false;
    // The comparison with 'a' and 'z' accepts ASCII letters alone, whatever the locale. "Garan"
    // passes, while "GaRan", "Garan2" and "Ga ran" fail.
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Compares the four channels with a tolerance of 0.00001, enough for rounding in a fade. One step
// of an 8-bit colour is about 0.0039, so colours that differ by a single step still count as
// different.
bool sameColor(const Color& a, const Color& b)
{
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f && std::abs(a.b - b.b) < 1e-5f &&
           std::abs(a.a - b.a) < 1e-5f;
}

/// An experience whose "emotional-effect" holds the points.
Variant experience(std::initializer_list<Vector2> points)
{
    // In each point, x is the place on the spectrum from 0 to 1 and y the amount added there. The
    // spectrum test passes (0.5, 1.0), which adds 1.0 near the middle.
    ValueList list;
    for (const Vector2& point : points)
        list.push_back(Variant(point));
    return map({{"title", Variant("Edge")}, {"emotional-effect", map({{"points", Variant(list)}})}});
}

/// The position of the id in the table's id order.
int tableRow(const ValueMap& table, const std::string& id)
{
    // Check lists show their table in id order, so this distance is also the row number to click.
    // An id the table lacks gives the table's size, one past the last row, and check() then fails
    // with "no row".
    return int(std::distance(table.begin(), table.find(id)));
}

// The program is started once for the suite and shared, while SetUp gives each test a new creation
// state, window and character. Constants merged in by a test belong to the shared program and
// nothing here takes them out again, so later tests see them too; ids such as "zz-free" sort
// behind the real ones and leave their row numbers alone. A test that changes another shared
// thing, such as the window size, has to put it back itself.
class CreationPages : public ::testing::Test {
protected:
    // The order matters: the run folder is entered before the program starts in it, and the
    // program's services must exist before the fixture's constants can be merged. The error
    // listener joins last, so messages from the start-up are not counted against a test.
    static void SetUpTestSuite()
    {
        // Without a display the program is not created and app stays null. SetUp then fails the
        // tests with a message, and the two teardown functions return early instead of touching a
        // program that does not exist.
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-pages");
        // "fixture" is the root handed to the resource manager, and "pagefixture" below it is the
        // folder name passed to initialize(). addConstants() uses the same root with a folder of
        // its own.
        fs::create_directories(folder / "fixture" / "pagefixture");
        previous = DemoTest::enterRunFolder(folder);
        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        DemoTest::startProgram(*app);

        // The fixture species joins the archive's constants.
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(fixtureConstants(), text);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file, so the constants service reads a complete file further down.
        std::ofstream(folder / "fixture" / "pagefixture" / "fixture.json", std::ios::binary) << text;
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
        resources.addSource(new ZylEngine::IO::FileResourceManagerSource("page-fixture", (folder / "fixture").string()));
        // Reads the JSON files below that folder and merges them with the constants already
        // loaded. The archive's species stay beside "fixture", which is why the tests can use
        // "veskari" and "fixture" in one run.
        constants().initialize("pagefixture");

        errors = new ErrorLines();
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).addListener(errors.get());
        // The GUI keeps the address of the static pointer object, so the tests move the pointer by
        // changing that object. TearDownTestSuite takes it away again before the program is shut
        // down.
        app->getDefaultGui().setPointerSource(&pointer);
        app->setShadowsEnabled(false);
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        // The teardown undoes the setup from the outside in: the pointer and the log listener are
        // detached while the GUI and the log service still exist, then the states go, then the
        // program itself.
        app->getDefaultGui().setPointerSource(nullptr);
        // The listener is removed before its reference is released. In the other order the log
        // service could be left with a listener that no longer exists when the shutdown writes its
        // messages.
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).removeListener(errors.get());
        errors.release();
        app->getStateManager().popAllStates();
        app->shutdown();
        delete app;
        // Cleared so that the static no longer names a deleted object; the null tests in this
        // class use it as the sign that a program is running.
        app = nullptr;
        // Done last, once the program is gone and no longer works in the folder; it receives the
        // previous working folder that enterRunFolder() returned.
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        // An empty value map gives the state of a new character, the starting point the tests
        // assume: species veskari, bloodline druna, origin ostrel and the name "Unnamed".
        state = new CreateCharacterState(ValueMap());
        // The push takes effect during the next frame, so a frame has to run before the creation
        // window and the character are fetched. Reading them straight after this line would be too
        // early.
        app->getStateManager().pushStateNextFrame(state.get());
        frames(1);
        window = state->getCreationWindow();
        character = state->getCharacter();
        // Drops what was logged while the state was being built. From here on, a line in the list
        // comes from the test's own actions.
        errors->lines.clear();
    }
    void TearDown() override
    {
        if (!app)
            return;
        // The pop is carried out by the next frame, as the push was. The fixture keeps its own
        // reference until that frame has run, so the state is still alive while it is being left.
        app->getStateManager().popStateNextFrame();
        frames(1);
        state.release();
    }

    static ZylEngine::Services::ConstantsService& constants()
    {
        return dynamic_cast<ZylEngine::Services::ConstantsService&>(*app->getService("ConstantsService"));
    }
    // A step of 0 seconds draws and processes without moving the clock. Tests use it before taking
    // pictures, because an animation or fade that moved on between two pictures would count as a
    // difference.
    static void frames(int count, float seconds = 1.0f / 60.0f) { DemoTest::runFrames(*app, count, seconds); }
    static void send(ZylInput::InputMessageType type, const std::string& device, const std::string& element, int id,
                     float value)
    {
        DemoTest::sendInput(*app, type, device, element, id, value);
    }
    static void moveTo(const Vector2& at) { DemoTest::movePointer(*app, pointer, at); }
    static void press(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, true); }
    static void release(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, false); }
    // Sends a press and a release at the same point, in that order, and then runs a frame of no
    // length, so the caller reads widgets and values after the program has caught up with the
    // click.
    static void clickAt(const Vector2& at)
    {
        press(at);
        release(at);
        frames(1, 0.0f);
    }
    static Vector2 centre(const ZylGUI::Rectangle& r) { return Vector2((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f); }
    // Clicks the middle of the widget's rectangle on the screen. It does not scroll, so a widget
    // outside the visible part of its page has to be brought in with scrollIntoView() first.
    static void click(ZylGUI::Widget* widget) { clickAt(centre(widget->getScreenRectangle())); }
    /// A click on the row of an image list, a little below its top.
    static void clickRow(ZylGUI::ImageListWidget* list, int index)
    {
        // layoutRows() gives rectangles relative to the list, so the list's own corner is added.
        // With the client top at 100 and a row top of 60, the click lands at y 168, 8 pixels into
        // the row.
        const ZylGUI::Rectangle client = list->getClientRectangle();
        // at() throws for a row that does not exist. The -1 that entryIndex() returns for a
        // missing id becomes a huge number here, so the test fails at this line and does not click
        // somewhere else.
        const ZylGUI::Rectangle row = list->layoutRows().at(size_t(index));
        clickAt(Vector2(client.left + 150.0f, client.top + row.top + 8.0f));
    }
    /// Scrolls the page holding the widget until the widget shows whole, as a player would
    /// before reaching for it.
    static void scrollIntoView(ZylGUI::Widget* widget)
    {
        // Climbs to the nearest scrolling container and stops there. A widget without one above
        // it, such as the Next button, is left where it is.
        for (ZylGUI::Widget* up = widget->getParent(); up; up = up->getParent())
            if (auto* page = dynamic_cast<ZylGUI::ScrollingContainerWidget*>(up)) {
                const ZylGUI::Rectangle shown = page->getClientRectangle(), r = widget->getScreenRectangle();
                // Moves the page by exactly the part that is cut off. If the page ends at 600 and
                // the widget at 650, the offset grows by 50; a widget 30 above the page's top
                // lowers it by 30. A widget wholly visible causes no change.
                if (r.bottom > shown.bottom)
                    page->setScrollOffset(page->getScrollOffset() + r.bottom - shown.bottom);
                else if (r.top < shown.top)
                    page->setScrollOffset(page->getScrollOffset() - (shown.top - r.top));
                return;
            }
    }
    /// Opens the select's popup and clicks the row.
    static void choose(ZylGUI::SelectWidget* select, int row)
    {
        // Scrolling comes first because the select's rectangle, and with it the place of the click
        // and of the popup, depends on the page's offset.
        scrollIntoView(select);
        click(select);
        ASSERT_TRUE(select->isOpen());
        const ZylGUI::Rectangle popup = select->getPopupRectangle();
        // The popup has a border of one pixel at top and bottom and shows ten rows at most. A
        // popup 62 high with three entries gives rows of 20, and row 1 is clicked 31 below the
        // top. This helper does not scroll the popup, so in a longer list it reaches the first ten
        // rows.
        const float height = (popup.getHeight() - 2.0f) / float(std::min<size_t>(select->getEntryCount(), 10));
        clickAt(Vector2(popup.left + 20.0f, popup.top + 1.0f + height * (float(row) + 0.5f)));
    }
    /// Drags the slider's thumb to the far end (right or left).
    static void dragToEnd(ZylGUI::ScrollWidget* slider, bool right)
    {
        scrollIntoView(slider);
        const ZylGUI::Rectangle r = slider->getClientRectangle();
        const float span = slider->getRange().y - slider->getRange().x;
        // A slider whose range is empty would divide by zero, so its thumb is taken to be at the
        // left end.
        const float fraction = span != 0.0f ? (slider->getValue() - slider->getRange().x) / span : 0.0f;
        // The thumb's centre travels between 4 pixels from either edge. For a range of -1 to 2, a
        // value of 0.5 and a width of 208, the fraction is 0.5 and the thumb is at 4 + 200 * 0.5 =
        // 104 from the left.
        const Vector2 thumb(r.left + 4.0f + (r.getWidth() - 8.0f) * fraction, (r.top + r.bottom) * 0.5f);
        press(thumb);
        // Four moves carry the pointer 600 pixels from where it grabbed the thumb, beyond the end
        // of a slider narrower than that. The slider holds its value at the end of its range, so
        // the exact distance does not matter.
        for (int i = 1; i <= 4; ++i)
            moveTo(Vector2(thumb.x + (right ? 1.0f : -1.0f) * 150.0f * float(i), thumb.y));
        release(pointer.at);
        frames(1, 0.0f);
    }

    /// Widgets of a class under the widget, depth first.
    static std::vector<ZylGUI::Widget*> find(ZylGUI::Widget* root, const std::string& className)
    {
        // A matching widget comes before its own descendants, and siblings keep their order. Tests
        // rely on this when they take the second select or the seventh slider by index, so adding
        // a widget to a page can shift those numbers. The root itself is not included, and the
        // class name must match exactly.
        std::vector<ZylGUI::Widget*> out;
        for (const auto& child : root->getChildren()) {
            if (child->getClassName() == className)
                out.push_back(child.get());
            for (ZylGUI::Widget* below : find(child.get(), className))
                out.push_back(below);
        }
        return out;
    }
    static ZylGUI::Widget* findText(ZylGUI::Widget* root, const std::string& text)
    {
        // Returns the first text widget whose whole text is equal, or null. A part of the text is
        // not enough.
        for (ZylGUI::Widget* widget : find(root, "TextWidget"))
            if (widget->getText() == text)
                return widget;
        return nullptr;
    }
    static int entryIndex(ZylGUI::ImageListWidget* list, const std::string& id)
    {
        // Compares the value an entry carries and not its title, so an untitled record and a
        // titled one are found alike. The first match wins, and -1 means the list has no such id.
        for (size_t i = 0; i < list->getEntryCount(); ++i)
            if (list->getEntry(int(i))->getValue().getAsString() == id)
                return int(i);
        return -1;
    }
    // Reads the character as it is now, in text form. A list or map should be read through
    // getValue() and its type checked, as the tests for the bonuses do.
    std::string value(const std::string& name) const { return character->getValue(name).getAsString(); }

    /// The preview after the compositor has caught up, without time passing (so the idle
    /// animation and the backdrop stand still between pictures).
    ZylGraphics::Image picture()
    {
        // A character may have no compositor of this kind; busy() then reports false at once and
        // the picture is taken after the closing frames.
        auto* compositor = dynamic_cast<Serkala::CompositeMeshComponent*>(character->getComponent("compositor"));
        // The figure is finished when the compositor itself, its texture compositors and its mesh
        // compositors have no change waiting and their resources are loaded. Testing the outer
        // flag alone could take a picture of the old figure while a texture is still on its way.
        auto busy = [&] {
            if (!compositor)
                return false;
            bool pending = compositor->getDirty();
            for (const auto& [name, textures] : compositor->getTextureCompositors())
                pending = pending || textures->getDirty() || !textures->getResourcesReady();
            for (const auto& [name, meshes] : compositor->getMeshCompositors())
                pending = pending || meshes->getDirty() || !meshes->getResourcesReady();
            return pending;
        };
        // Background loads finish on the thread pool: frames until the compositors are done (a
        // minute at most on a loaded machine), then a few more for the drawn result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Reaching the deadline does not fail here. The picture is taken as it stands, and the
        // comparison in the calling test has to show whether the change arrived.
        while (busy() && std::chrono::steady_clock::now() < deadline)
            frames(1, 0.0f);
        frames(3, 0.0f);
        const fs::path file = folder / "preview.png";
        // The same file is written each time and read back straight away. The returned image holds
        // its own pixels, so a later picture does not disturb the ones a test has kept.
        ZylGraphics::Renderer::Get()->saveScreenshot(file.string(), false);
        ZylGraphics::Image image;
        ZylEngine::IO::FileStream stream;
        stream.open(file.string(), "rb");
        image.read(stream, "png");
        return image;
    }
    /// The preview area between the creation and statistics windows.
    static ZylGUI::Rectangle previewArea(const ZylGraphics::Image& image)
    {
        // Cuts off 520 pixels at the left, 420 at the right and 130 at top and bottom. In a
        // picture of 1920 by 1080 this leaves x from 520 to 1500 and y from 130 to 950. A picture
        // 940 wide or less leaves nothing to compare.
        return ZylGUI::Rectangle(520.0f, 130.0f, float(image.getWidth()) - 420.0f, float(image.getHeight()) - 130.0f);
    }
    static Color pixel(const ZylGraphics::Image& image, int x, int y)
    {
        const unsigned char* p = image.getPixelBytes(x, y);
        // In these two formats the first byte is read as blue and the third as red, so they are
        // swapped. Alpha is set to 1 in both cases, as the comparisons look at the visible colour
        // alone.
        const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 ||
                          image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
        return bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f)
                    : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
    }
    // The four floats are running sums over the differing pixels and are not divided by the count.
    // Setting A against B is still fair, since both sums cover the same pixels; values from two
    // different comparisons cannot be set against each other.
    struct Difference {
        int pixels = 0;
        float redMinusBlueA = 0.0f, redMinusBlueB = 0.0f, lightA = 0.0f, lightB = 0.0f;
    };
    /// The preview pixels that differ between two pictures, with their mean colours in each.
    static Difference compare(const ZylGraphics::Image& a, const ZylGraphics::Image& b)
    {
        Difference d;
        // The area comes from the first picture and is used for both, so the two must have the
        // same size.
        const ZylGUI::Rectangle area = previewArea(a);
        for (int y = int(area.top); y < int(area.bottom); ++y)
            for (int x = int(area.left); x < int(area.right); ++x) {
                const Color ca = pixel(a, x, y), cb = pixel(b, x, y);
                // Differences below 0.1, added over the three channels, are treated as noise. A
                // change of 8 steps of 255 in each channel gives 24 / 255 = 0.094 and is skipped;
                // 9 steps give 0.106 and count.
                if (std::abs(ca.r - cb.r) + std::abs(ca.g - cb.g) + std::abs(ca.b - cb.b) < 0.1f)
                    continue;
                ++d.pixels;
                d.redMinusBlueA += ca.r - ca.b;
                d.redMinusBlueB += cb.r - cb.b;
                d.lightA += ca.r + ca.g + ca.b;
                d.lightB += cb.r + cb.g + cb.b;
            }
        return d;
    }

    // --- Pages 5 to 9 ---
    /// The position of the entry of the id in the select, found without raising anything.
    static int rowOf(ZylGUI::SelectWidget* select, const std::string& id)
    {
        // The select tells the id of its selected entry, so each entry is selected in turn to read
        // it. The false argument keeps the change silent, so the character is not written, and the
        // selection from before is restored at the end.
        const int shown = select->getSelectedIndex();
        int row = -1;
        for (int i = 0; i < int(select->getEntryCount()); ++i) {
            select->setSelected(i, false);
            if (select->getSelectedEntry()->getID() == id)
                row = i;
        }
        select->setSelected(shown, false);
        return row;
    }
    static void choose(ZylGUI::SelectWidget* select, const std::string& id)
    {
        ASSERT_NE(select, nullptr);
        // The row is looked up by id because the position depends on the table's contents,
        // including entries that other tests have merged in. An unknown id stops here with its
        // name in the message.
        const int row = rowOf(select, id);
        ASSERT_GE(row, 0) << id;
        choose(select, row);
    }
    /// Clicks the check box of the check list's row (found by the row's own hit test on its text,
    /// which only makes a row the current one).
    static void check(ZylGUI::CheckListWidget* list, int row)
    {
        ASSERT_NE(list, nullptr);
        const ZylGUI::Rectangle client = list->getClientRectangle();
        // Tries the list from top to bottom, one pixel at a time, until its own hit test names the
        // row. The row heights need not be known here, because rows with wrapped text may differ.
        for (float y = 1.0f; y < client.getHeight(); y += 1.0f) {
            list->onClicked(Vector2(100.0f, y));
            if (list->getCurrent() == row) {
                // The check box is clicked 9 pixels from the left and 2 pixels below the first
                // point that belongs to the row, which keeps the click off the edge shared with
                // the row above. A second call for the same row unticks it.
                clickAt(Vector2(client.left + 9.0f, client.top + y + 2.0f));
                return;
            }
        }
        FAIL() << "no row " << row;
    }
    /// Presses Next, which must be enabled, as a player would.
    void next()
    {
        // Reports the step on failure, since walkTo() passes through several and the page that
        // held the player would otherwise be unknown.
        ASSERT_TRUE(window->getNextButton()->getEnabled()) << "step " << window->getStep();
        const int step = window->getStep();
        click(window->getNextButton());
        ASSERT_EQ(window->getStep(), step + 1);
    }
    /// Walks the character to the step, naming it and its parents on the way.
    void walkTo(int step)
    {
        while (window->getStep() < step) {
            // Page 5 keeps Next disabled until the character and both parents have names, so they
            // are entered when that page is about to be left. walkTo(5) stops before this and
            // leaves the entries untouched for the test. Only the character's name is cleared
            // first; the parents' entries of a new character start empty.
            if (window->getStep() == 5) {
                clear(window->getCharacterNameEntry());
                type(window->getCharacterNameEntry(), "ilsa");
                type(window->getFathersNameEntry(), "garan");
                type(window->getMothersNameEntry(), "mira");
            }
            next();
        }
    }
    /// Edits a clone of the character instead.
    void load(Serkala::SimulationObjectInstance* loaded)
    {
        // The state edits its own copy, so the fixture's pointer has to be fetched again
        // afterwards. Values written to the object passed in would no longer reach the window.
        state->setCharacter(loaded);
        character = state->getCharacter();
    }
    /// Merges constants from a file of the test's own over the archive's.
    static void addConstants(const ValueMap& values)
    {
        // A folder apart from "pagefixture" keeps the file written here separate, so initialize()
        // below reads this call's values alone.
        const fs::path extra = folder / "fixture" / "pageextra";
        fs::create_directories(extra);
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        std::ofstream(extra / "extra.json", std::ios::binary) << text;
        constants().initialize("pageextra");
        // The file has served its purpose once it is merged. Removing it keeps a later call from
        // reading these values again, but the constants themselves remain in the service.
        fs::remove_all(extra);
    }
    static bool logged(const std::string& text)
    {
        // Looks for the text anywhere in a line, so a test can name the constant's path without
        // knowing the rest of the message.
        return std::any_of(errors->lines.begin(), errors->lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous;
    // Static because the GUI holds its address across tests. Its position carries over from one
    // test to the next; the click helpers set it before they press.
    static inline TestPointer pointer;
    static inline RefPointer<ErrorLines> errors;
    RefPointer<CreateCharacterState> state;
    // Points into the current state and is not owned here. SetUp refreshes it, and it must not be
    // used once the state has been released.
    CreateCharacterWindow* window = nullptr;
    // The character the state is editing. Replacing it through the state makes this pointer stale,
    // so load() and the tests that call setCharacter() themselves fetch it again.
    Serkala::SimulationObjectInstance* character = nullptr;
};

TEST_F(CreationPages, SpeciesPageListsTheSpeciesAndWritesTheSex)
{
    ZylGUI::ImageListWidget* list = window->getSpeciesList();
    ASSERT_NE(list, nullptr);
    // Looked up by id, since the fixture's place among the species depends on what else the data
    // hold. The check below stops a -1 from being used as an index.
    const int fixture = entryIndex(list, "fixture");
    ASSERT_GE(fixture, 0);
    EXPECT_EQ(list->getEntry(fixture)->getTitle(), "fixture") << "a record without a title is listed by its id";
    ASSERT_FALSE(list->getEntry(fixture)->getLines().empty());
    EXPECT_EQ(list->getEntry(fixture)->getLines().back()->getText(), "This option is not yet available.");
    EXPECT_EQ(list->getFirstSelected(), entryIndex(list, "veskari"));
    const std::string subtitle = list->getEntry(entryIndex(list, "veskari"))->getSubtitle();
    EXPECT_NE(subtitle.find("valleys.\nPlayable."), std::string::npos) << "backslash-n becomes a line break";
    EXPECT_EQ(window->getSexSelect()->getSelectedEntry()->getID(), "female");

    // "Veskari" in the character still pre-selects "veskari"; an unknown sex writes the first one.
    character->setValueClient("character.species", Variant("Veskari"), nullptr);
    character->setValueClient("compositor.sex", Variant("unknown"), nullptr);
    character->setValueClient("character.sex", Variant("unknown"), nullptr);
    // Setting the step that is already shown builds the page again from the character. The list is
    // therefore fetched anew in the following line, and the build is also what replaces the
    // unknown sex by the first one.
    window->setStep(0);
    EXPECT_EQ(window->getSpeciesList()->getFirstSelected(), entryIndex(window->getSpeciesList(), "veskari"));
    EXPECT_EQ(value("character.sex"), "female");
    EXPECT_EQ(value("compositor.sex"), "female");

    // The player picks "Male" in the popup and drags the age slider to its end.
    choose(window->getSexSelect(), 1);
    EXPECT_EQ(value("character.sex"), "male");
    EXPECT_EQ(value("compositor.sex"), "male");
    // The age slider is the first scroll widget on this page. A slider placed before it would be
    // dragged in its stead, and the age below would stay as it was.
    auto* age = static_cast<ZylGUI::ScrollWidget*>(find(window->getPage(0), "ScrollWidget").at(0));
    dragToEnd(age, true);
    EXPECT_FLOAT_EQ(character->getValue("character.age").getAsFloat(), 1.0f);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, TovviAndMalquoReplaceTheCharacterAndLockTheLaterSteps)
{
    std::vector<ValueMap> raised;
    // Keeps a copy of the values of each event, in order, so a test can look at the last one after
    // several clicks.
    struct Recorder : ZylEngine::Base::Callback {
        std::vector<ValueMap>* out;
        void onEvent(const std::string&, const ValueMap& values) override { out->push_back(values); }
    };
    auto* recorder = new Recorder();
    recorder->out = &raised;
    window->addCallback("OnStepChanged", recorder);
    // Going to step 4 and back raises the furthest step the player may reach. Without this the
    // limit would already be 0, and the check after choosing tovvi would prove nothing.
    for (int i = 0; i < 4; ++i)
        click(window->getNextButton());
    ASSERT_EQ(window->getStep(), 4);
    window->setStep(0);
    const ZylGraphics::Image veskari = picture();

    // Forgets the events of the walk, so the last one recorded below was raised by the click on
    // the species.
    raised.clear();
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "tovvi"));
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().at("step").getAsInteger(), 0);
    EXPECT_EQ(raised.back().at("max-step").getAsInteger(), 0);
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    const ZylGraphics::Image tovvi = picture();
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "malquo"));
    const ZylGraphics::Image malquo = picture();
    // A species other than the three changes nothing.
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "fixture"));
    // Choosing a species that has no creature of its own leaves the malquo in the preview, so this
    // picture has to equal the previous one apart from a few pixels.
    const ZylGraphics::Image still = picture();
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(value("character.species"), "veskari") << "the species list writes nothing";

    // Four comparisons from four pictures: both creatures against the character, the creatures
    // against each other, and the malquo against the picture after the fixture was chosen. The
    // third rules out that one creature stands for both choices.
    const Difference toTovvi = compare(veskari, tovvi), toMalquo = compare(veskari, malquo),
                     between = compare(tovvi, malquo), unchanged = compare(malquo, still);
    EXPECT_GT(toTovvi.pixels, 2000);
    EXPECT_GT(toMalquo.pixels, 2000);
    EXPECT_GT(between.pixels, 500) << "the two creatures differ";
    EXPECT_LT(unchanged.pixels, 50);

    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "veskari"));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    EXPECT_LT(compare(veskari, picture()).pixels, 50) << "the character stands there again";
    raised.clear();
    click(window->getNextButton());
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().at("step").getAsInteger(), 1);
    // The limit is 1 and not the 4 reached at the start: choosing veskari again gives the Next
    // button back, but the later steps must be earned once more.
    EXPECT_EQ(raised.back().at("max-step").getAsInteger(), 1);

    const fs::path shots = DemoTest::shotsFolder();
    ZylEngine::IO::FileStream out;
    out.open((shots / "demo-pages-tovvi.png").string(), "wb");
    tovvi.write(out, "png");
}

TEST_F(CreationPages, BloodlinesWriteBothOrTheSecondaryAndCountForTheStatistics)
{
    window->setStep(1);
    ZylGUI::ImageListWidget* primary = window->getPrimaryBloodlineList();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->getFirstSelected(), entryIndex(primary, "druna"));
    // The two lists show the same bloodlines in the same order, so these indices are used for the
    // secondary list as well.
    const int tarvi = entryIndex(primary, "tarvi"), olven = entryIndex(primary, "olven");
    ASSERT_GE(tarvi, 0);
    clickRow(primary, tarvi);
    for (const char* name : {"character.primary-bloodline", "character.secondary-bloodline",
                             "compositor.primary-bloodline", "compositor.secondary-bloodline"})
        EXPECT_EQ(value(name), "tarvi") << name;
    // Read from the data instead of being written out here, so the test holds when the bloodline's
    // numbers are changed. Comparing JSON text covers the nested values in one expectation.
    const std::string tarviConstants = json(constants().getConstant("species.veskari.bloodlines.tarvi.constants"));
    EXPECT_EQ(json(character->getValue("compositor.primary-constants")), tarviConstants);
    EXPECT_EQ(json(character->getValue("compositor.secondary-constants")), tarviConstants);
    EXPECT_EQ(window->getSecondaryBloodlineList()->getFirstSelected(), tarvi);
    // A primary choice also applies the bloodline's default appearance; the skin colour stands for
    // those defaults here.
    EXPECT_TRUE(character->getValue("compositor.skin-color") ==
                constants().getConstant("species.veskari.bloodlines.tarvi.primary-defaults.compositor.skin-color"));

    // Statistics at step 1: the defaults, the species and the primary bloodline only.
    auto attribute = [&](const std::string& id) {
        // The statistics are written into the character, so they are read there and not from the
        // panel's texts.
        return character->getValue("character.core-attributes." + id).getAsFloat();
    };
    auto initial = [&](const std::string& id) {
        // A missing default counts as 0. The expectations below add the known effects to this
        // starting value, so they measure what the species and the bloodline contribute.
        return constants().getConstant("core-attributes." + id + ".default", Variant(0.0f)).getAsFloat();
    };
    EXPECT_FLOAT_EQ(attribute("willpower"), initial("willpower") + 2.0f) << "tarvi";
    // The species gives 3. The birthplace ostrel would add 2 more, but its page lies ahead of step
    // 1, so its effect must not show yet.
    EXPECT_FLOAT_EQ(attribute("agility"), initial("agility") + 3.0f) << "species; not the birthplace yet";
    EXPECT_FLOAT_EQ(attribute("endurance"), initial("endurance")) << "druna no longer counts";

    // A later secondary choice changes only the secondary values.
    const ZylGUI::Rectangle client = window->getSecondaryBloodlineList()->getClientRectangle();
    // The secondary list is laid out as a strip of tabs, so the horizontal middle of the tab
    // matters and a fixed 10 pixels below the top is enough. clickRow() is made for rows and would
    // miss it.
    const ZylGUI::Rectangle tab = window->getSecondaryBloodlineList()->layoutEntries().at(size_t(olven));
    clickAt(Vector2(client.left + (tab.left + tab.right) * 0.5f, client.top + 10.0f));
    EXPECT_EQ(value("character.secondary-bloodline"), "olven");
    EXPECT_EQ(value("compositor.secondary-bloodline"), "olven");
    EXPECT_EQ(value("character.primary-bloodline"), "tarvi");
    EXPECT_EQ(value("compositor.primary-bloodline"), "tarvi");
    EXPECT_EQ(json(character->getValue("compositor.primary-constants")), tarviConstants);
    EXPECT_EQ(json(character->getValue("compositor.secondary-constants")),
              json(constants().getConstant("species.veskari.bloodlines.olven.constants")));
    EXPECT_FLOAT_EQ(attribute("charisma"), initial("charisma")) << "the secondary bloodline has no effects";

    // Back at step 0 the statistics hold the species alone; the panel shows the attribute rows.
    window->setStep(0);
    // Effects count up to the current step. Going back from bloodlines to species takes away
    // tarvi's 2 points of willpower, although the bloodline stays chosen.
    EXPECT_FLOAT_EQ(attribute("willpower"), initial("willpower"));
    EXPECT_NE(findText(window->getStatisticsContainer(), "Willpower"), nullptr);
    EXPECT_NE(findText(window->getStatisticsContainer(), "Core Attributes"), nullptr);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, OptionListsAreCutAtTheFirstFailingOptionAndLaidOutByRow)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.markings", Variant("zzz"), nullptr);
    character->setValueClient("compositor.belly-mode", Variant("match"), nullptr);
    // The species, the unmatched marking and the match mode have to be set before this call,
    // because the page is built from the character's values at that moment.
    window->setStep(2);
    ZylGUI::Widget* page = window->getPage(2);

    // Headers: Alpha (as the first option writes it) and Beta; the cut hides Gamma and Delta.
    std::vector<std::string> shown;
    for (const auto& child : find(page, "ScrollingContainerWidget").at(0)->getChildren())
        if (child->getClassName() == "TextWidget")
            shown.push_back(child->getText());
    // Headers and titles appear in one list, in the order they were added. "Lost" is missing since
    // its category is written differently, "Hidden" since its category is empty, and the last two
    // options since the list was cut before them.
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Skin", "Follower", "Beta", "Pictured", "Sourced", "Trailing"}));
    const std::vector<ZylGUI::Widget*> choosers = find(page, ColorChooser::getClassNameStatic());
    // Skin and Follower. The colour option behind the cut would make a third if the cut failed.
    ASSERT_EQ(choosers.size(), 2u);
    const std::vector<ZylGUI::Widget*> selects = find(page, "SelectWidget");
    ASSERT_EQ(selects.size(), 3u);

    // Rows: a colour row advances 155 from its control line, an enum row 30 or its image + 5.
    auto top = [&](const std::string& title) { return findText(page, title)->getPosition().y; };
    // A title stands 20 above the line its control is on, so 20 is added to Skin's title to reach
    // that line. The next title follows 155 below it.
    EXPECT_FLOAT_EQ(top("Follower") - (top("Skin") + 20.0f), 155.0f);
    auto* image = static_cast<ZylGUI::ImageWidget*>(find(page, "ImageWidget").at(0));
    ASSERT_NE(image->getImage(), nullptr);
    const float imageHeight = float(image->getImage()->getHeight());
    // The row is as high as its image plus 5, in whole pixels, but at least 30. An image 96 high
    // gives 101, while one 20 high gives 25 and so 30.
    EXPECT_FLOAT_EQ(top("Sourced") - (top("Pictured") + 20.0f), std::max(30.0f, float(int(imageHeight + 5.0f))));
    EXPECT_FLOAT_EQ(image->getSize().y, imageHeight);
    EXPECT_FLOAT_EQ(top("Trailing") - (top("Sourced") + 20.0f), 30.0f);

    // "options" wins over "options-source"; a failing choice is left out; an unmatched value
    // shows the first choice, which the build stores.
    auto* pictured = static_cast<ZylGUI::SelectWidget*>(selects[0]);
    // Of points, spots and stripes, spots fails its requirement and is left out. A count of 1
    // would mean that the source table with its single entry was used.
    ASSERT_EQ(pictured->getEntryCount(), 2u);
    EXPECT_EQ(pictured->getSelectedIndex(), 0);
    EXPECT_EQ(value("compositor.markings"), "points");
    choose(pictured, 1);
    EXPECT_EQ(value("compositor.markings"), "stripes");
    // Builds the page again, this time with a stored value that matches. "stripes" is third in the
    // table but second among the listed choices, so index 1 is expected.
    window->setStep(2);
    EXPECT_EQ(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(2), "SelectWidget")[0])->getSelectedIndex(), 1)
        << "the index counts listed choices only";

    // Requirement test cases.
    const struct {
        // One matching key is enough: markings "spots" fails against the stored "stripes", yet the
        // pair holds through its bloodline. For a list, one equal value is enough. An empty map
        // does not hold, and a number does not match a text.
        ValueMap requirements;
        bool holds;
    } cases[] = {
        {ValueMap(), false},
        {ValueMap{{"bloodline", Variant("druna")}}, true},
        {ValueMap{{"bloodline", Variant(ValueList{Variant("x"), Variant("druna")})}}, true},
        {ValueMap{{"bloodline", Variant("tarvi")}}, false},
        {ValueMap{{"markings", Variant("stripes")}}, true},
        {ValueMap{{"markings", Variant("spots")}, {"bloodline", Variant("druna")}}, true},
        {ValueMap{{"markings", Variant(int32_t(1))}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->checkOptionRequirements(c.requirements), c.holds) << Variant(c.requirements).getAsString();
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, AColourReachesItsFollowersAndOnlyMatchingOnesStoreIt)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.belly-mode", Variant("match"), nullptr);
    // Remembered so the test can show that the belly did not have the test's red from the start;
    // otherwise the match below could pass without a change.
    const Color before = character->getValue("compositor.belly-color").getAsColor();
    window->setStep(2);
    const auto choosers = find(window->getPage(2), ColorChooser::getClassNameStatic());
    ASSERT_EQ(choosers.size(), 2u);
    auto* skin = static_cast<ColorChooser*>(choosers[0]);
    auto* follower = static_cast<ColorChooser*>(choosers[1]);
    EXPECT_EQ(skin->getSelectedMode(), ColorChooser::ModePalette) << "no default mode and no stored one";
    EXPECT_EQ(follower->getSelectedMode(), ColorChooser::ModeMatch);
    // The window keeps, per parameter, the choosers that follow it. Skin colour has one follower
    // here, and a change of the skin is passed on through this table.
    ASSERT_EQ(window->getMatchColorWidgets().at("skin-color").size(), 1u);

    const Color red(0.9f, 0.1f, 0.1f, 1.0f), blue(0.1f, 0.1f, 0.9f, 1.0f);
    // Raises the event the chooser raises when a player picks a colour: the mode first, then the
    // colour. The page's handler stores the colour and tells the followers.
    skin->doCallback(ValueList{Variant("custom"), Variant(red)}, "Default");
    EXPECT_EQ(character->getValue("compositor.skin-color").getAsColor(), red);
    EXPECT_EQ(follower->getMatchColor(), red);
    EXPECT_EQ(character->getValue("compositor.belly-color").getAsColor(), red) << "the follower matches";
    EXPECT_NE(before, red);

    follower->setSelectedMode(ColorChooser::ModeCustom);
    skin->doCallback(ValueList{Variant("custom"), Variant(blue)}, "Default");
    // A follower in custom mode is still told the new colour to match, so it is up to date if the
    // player switches to match again. Its own stored colour stays red.
    EXPECT_EQ(follower->getMatchColor(), blue);
    EXPECT_EQ(character->getValue("compositor.belly-color").getAsColor(), red) << "a custom follower keeps its colour";

    // The follower's own change stores its mode under its mode parameter.
    follower->doCallback(ValueList{Variant("palette"), Variant(blue)}, "Default");
    EXPECT_EQ(value("compositor.belly-mode"), "palette");

    // Leaving the page and coming back leaves only the new followers.
    window->setStep(3);
    window->setStep(2);
    // The table must be rebuilt with the page. A follower left over from the first build would
    // give two entries here, one of them for a widget that is gone.
    const auto& followers = window->getMatchColorWidgets().at("skin-color");
    ASSERT_EQ(followers.size(), 1u);
    // Counting is not enough, as the single entry could be the old one. Its parent must be the
    // scroll area of the page as it is now.
    EXPECT_EQ(followers.front()->getParent(), find(window->getPage(2), "ScrollingContainerWidget").at(0));
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, BodySlidersTakeTheirRangesAndWriteTheirParameters)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    // Set before the page is built, so the slider has to pick it up as its starting value.
    character->setValueClient("compositor.build", Variant(0.25f), nullptr);
    window->setStep(3);
    ZylGUI::Widget* page = window->getPage(3);
    const auto sliders = find(page, "ScrollWidget");
    ASSERT_EQ(sliders.size(), 2u);
    auto* plain = static_cast<ZylGUI::ScrollWidget*>(sliders[0]);
    auto* ranged = static_cast<ZylGUI::ScrollWidget*>(sliders[1]);
    EXPECT_EQ(plain->getRange(), Vector2(0.0f, 1.0f));
    EXPECT_EQ(ranged->getRange(), Vector2(-1.0f, 2.0f));
    EXPECT_FLOAT_EQ(plain->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(ranged->getPosition().y - plain->getPosition().y, 50.0f) << "30 below the control line, 20 title";
    EXPECT_NE(findText(page, "Colour row"), nullptr) << "a colour option on the body page is a title only";
    EXPECT_TRUE(find(page, ColorChooser::getClassNameStatic()).empty());
    dragToEnd(ranged, true);
    // The upper end of the slider is 2, so the option's own range reaches the character unscaled.
    EXPECT_FLOAT_EQ(character->getValue("compositor.belly").getAsFloat(), 2.0f);
    dragToEnd(plain, false);
    EXPECT_FLOAT_EQ(character->getValue("compositor.build").getAsFloat(), 0.0f);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, SkinColoursAndBodyOptionsChangeThePreview)
{
    window->setStep(2);
    const auto choosers = find(window->getPage(2), ColorChooser::getClassNameStatic());
    ASSERT_FALSE(choosers.empty());
    auto* skin = static_cast<ColorChooser*>(choosers[0]);
    // The test takes the first chooser on the page, so it first makes sure that it is the one for
    // the skin.
    ASSERT_EQ(skin->getParameterID(), "skin-color");
    ZylGUI::ColorPaletteWidget* palette = skin->getPaletteWidget();
    ASSERT_NE(palette, nullptr);
    // The palette has to go through a frame before its swatches are laid out for reading.
    frames(1, 0.0f);
    const std::vector<ZylGUI::Rectangle> swatches = palette->layoutSwatches();
    ASSERT_GE(swatches.size(), 2u);
    // The palette's first and last swatches: one dark, one light fur.
    const ZylGUI::Rectangle client = palette->getClientRectangle();
    // Swatch rectangles are relative to the palette, so the client corner is added to get a point
    // on the screen.
    auto swatch = [&](size_t i) {
        return Vector2(client.left + (swatches[i].left + swatches[i].right) * 0.5f,
                       client.top + (swatches[i].top + swatches[i].bottom) * 0.5f);
    };
    clickAt(swatch(0));
    const Color first = character->getValue("compositor.skin-color").getAsColor();
    const ZylGraphics::Image a = picture();
    clickAt(swatch(swatches.size() - 1));
    const Color last = character->getValue("compositor.skin-color").getAsColor();
    // Two equal colours would make the pictures equal as well and the later failure hard to
    // explain, so this is checked first.
    ASSERT_NE(first, last) << "the swatches set the skin colour";
    const ZylGraphics::Image b = picture();
    const Difference skinChange = compare(a, b);
    EXPECT_GT(skinChange.pixels, 1000);
    // Which end of the palette is the light one is not assumed. The sums of the two stored colours
    // decide it, and the preview's light must change in the same direction.
    const bool lighter = last.r + last.g + last.b > first.r + first.g + first.b;
    EXPECT_EQ(skinChange.lightB > skinChange.lightA, lighter) << "the preview follows the fur's lightness";

    // The build slider and the hair style, each at both ends.
    window->setStep(3);
    ZylGUI::Widget* page = window->getPage(3);
    ZylGUI::ScrollWidget* build = nullptr;
    ZylGUI::SelectWidget* hair = nullptr;
    // Sliders are told apart by the parameter in their custom data, because the data decide how
    // many there are and in which order.
    for (ZylGUI::Widget* slider : find(page, "ScrollWidget"))
        if (slider->getCustomData().at("parameter").getAsString() == "build")
            build = static_cast<ZylGUI::ScrollWidget*>(slider);
    for (ZylGUI::Widget* select : find(page, "SelectWidget"))
        if (select->getCustomData().at("parameter").getAsString() == "hair-style")
            hair = static_cast<ZylGUI::SelectWidget*>(select);
    ASSERT_NE(build, nullptr);
    ASSERT_NE(hair, nullptr);
    // Both pictures are taken with the slider at an end, which gives the largest change the option
    // allows and does not depend on the starting value.
    dragToEnd(build, false);
    const ZylGraphics::Image thin = picture();
    dragToEnd(build, true);
    const ZylGraphics::Image broad = picture();
    EXPECT_GT(compare(thin, broad).pixels, 500) << "the build changes the figure";
    choose(hair, 0);
    const std::string firstStyle = value("compositor.hair-style");
    const ZylGraphics::Image styleA = picture();
    choose(hair, 1);
    EXPECT_NE(value("compositor.hair-style"), firstStyle);
    const ZylGraphics::Image styleB = picture();
    // The figure stands about 600 pixels tall in a window that fits the test display; the long
    // style's strands beside the head come to a little under 200 of its pixels.
    EXPECT_GT(compare(styleA, styleB).pixels, 120) << "the hair style changes the figure";

    const fs::path shots = DemoTest::shotsFolder();
    // Keeps the pictures for looking at by eye; the expectations above do not read them.
    for (const auto& [name, image] : {std::pair{"body", &broad}, {"hair-a", &styleA}, {"hair-b", &styleB}}) {
        ZylEngine::IO::FileStream out;
        out.open((shots / ("demo-pages-" + std::string(name) + ".png")).string(), "wb");
        image->write(out, "png");
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, BirthplaceFeedsTheNameHeaderAndTheStatistics)
{
    EXPECT_EQ(window->getNameText()->getText(), "Unnamed da'Quessan");
    window->setStep(4);
    auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
    EXPECT_EQ(list->getFirstSelected(), entryIndex(list, "ostrel"));
    EXPECT_EQ(list->getEntry(entryIndex(list, "ostrel"))->getLines().front()->getText(), "Survival Statistics: +1 Health");
    const std::string told = list->getEntry(entryIndex(list, "ostrel"))->getSubtitle();
    EXPECT_NE(told.find("Unnamed grew up"), std::string::npos) << told;
    EXPECT_EQ(told.find("[["), std::string::npos) << "the description's tags are filled in";
    // Taken at step 4, where the birthplace already counts, so it includes ostrel's 2 points.
    // After changing to varnhold the value must be lower by exactly those 2.
    const float agility = character->getValue("character.core-attributes.agility").getAsFloat();
    // Collects the textures the glyph column shows. Comparing them before and after tells whether
    // the column was spelled anew.
    auto glyphTextures = [&] {
        std::vector<ZylGraphics::Texture*> textures;
        for (const auto& glyph : window->getNameGlyphs())
            textures.push_back(glyph->getImage());
        return textures;
    };
    const std::vector<ZylGraphics::Texture*> glyphs = glyphTextures();
    clickRow(list, entryIndex(list, "varnhold"));
    EXPECT_EQ(value("character.origin"), "varnhold");
    EXPECT_EQ(window->getNameText()->getText(), "Unnamed da'Varnessi");
    EXPECT_FLOAT_EQ(character->getValue("character.core-attributes.agility").getAsFloat(), agility - 2.0f)
        << "ostrel's +2 agility is gone";
    // The column may hold no glyphs; the comparison would then set two empty lists against each
    // other and fail for no reason.
    if (!glyphs.empty()) {
        EXPECT_NE(glyphTextures(), glyphs) << "the glyph column spells the new name";
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, ALoadedCharacterNamingIdsTheDataLackIsLoggedAndThePageGoesOn)
{
    const struct {
        int step;
        const char* name;
        const char* value;
        const char* logged;
    } cases[] = {
        {0, "character.species", "dragon", "species.dragon.sexes"},
        {1, "character.species", "dragon", "species.dragon.bloodlines"},
        {2, "character.species", "dragon", "species.dragon.color-options"},
        {3, "character.species", "dragon", "species.dragon.body-options"},
        {4, "character.origin", "atlantis", "species.veskari.origins.atlantis"},
    };
    // Copied before the loop because the fixture's character is replaced in the first round. The
    // cases start from this clean copy, so one wrong id does not carry over to the next.
    const RefPointer<Serkala::SimulationObjectInstance> base(character->clone());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        RefPointer<Serkala::SimulationObjectInstance> loaded(base->clone());
        loaded->setValue(c.name, Variant(c.value));
        state->setCharacter(loaded.get());
        character = state->getCharacter();
        errors->lines.clear();
        // Read before the step is set, so it shows what the header makes of the loaded character
        // and not what the page's build did to it.
        const std::string header = window->getNameText()->getText();
        EXPECT_NO_THROW(window->setStep(c.step));
        EXPECT_EQ(window->getStep(), c.step);
        EXPECT_TRUE(window->getPage(c.step)->getVisible());
        bool named = false;
        // Requires both the window's own prefix at the very start of the line and the missing path
        // in it. An error from elsewhere that happens to mention the path does not count.
        for (const std::string& line : errors->lines)
            named = named || (line.find("Exception encountered in CreateCharacterWindow::") == 0 &&
                              line.find(c.logged) != std::string::npos);
        EXPECT_TRUE(named) << (errors->lines.empty() ? std::string("nothing logged") : errors->lines.front());
        if (c.step == 4) {
            EXPECT_EQ(header, "Unnamed da'Quessan") << "the header of the loaded character";
            auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
            EXPECT_EQ(list->getFirstSelected(), -1) << "an unknown origin selects nothing";
            EXPECT_GT(list->getEntryCount(), 0u) << "the page keeps what it built";
        }
        // The page that was built in part must also survive being updated and drawn.
        frames(2);
    }
}

} // namespace

namespace {

TEST_F(CreationPages, EveryPageBuildsFromTheArchiveAndIsKeptAsAPicture)
{
    const fs::path shots = DemoTest::shotsFolder();
    const char* const names[] = {"species", "bloodlines", "colours", "body", "birthplace"};
    for (int step = 0; step <= 4; ++step) {
        // Arrives through the Next button, as a player does, so the pages are built in their usual
        // order with the values stored by the ones before.
        if (step > 0)
            click(window->getNextButton());
        ASSERT_EQ(window->getStep(), step);
        EXPECT_FALSE(window->getPage(step)->getChildren().empty()) << names[step];
        EXPECT_TRUE(window->getNextButton()->getEnabled()) << names[step];
        frames(2, 0.0f);
        ZylGraphics::Renderer::Get()->saveScreenshot((shots / ("demo-page-" + std::string(names[step]) + ".png")).string(),
                                                     false);
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

/// The screen as the last frame left it, kept as <build>/test-shots/<name> and read back.
ZylGraphics::Image screenPicture(const std::string& name)
{
    // Reads the saved picture back, so the contrast is measured on pixels that were really drawn
    // and not on the colours the widgets were given.
    const fs::path file = DemoTest::saveScreen(name);
    ZylGraphics::Image image;
    ZylEngine::IO::FileStream stream;
    stream.open(file.string(), "rb");
    image.read(stream, "png");
    return image;
}

/// The relative luminance of an 8-bit sRGB colour.
float luminance(const Color& c)
{
    // Undoes the sRGB curve before the channels are weighted. A stored 0.5 becomes about 0.214, so
    // a mid grey counts as much darker than its number suggests.
    auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

/// How far the text in the area stands out from what is behind it: the contrast ratio, 1 to 21,
/// between the area's most common luminance (its background) and the pixel furthest from it.
float textContrast(const ZylGraphics::Image& image, const ZylGUI::Rectangle& area)
{
    std::vector<float> lights;
    // The area is cut to the picture, so a label partly outside it is measured by its visible part
    // and no pixel outside the image is read.
    for (int y = std::max(0, int(area.top)); y < std::min(int(image.getHeight()), int(area.bottom)); ++y)
        for (int x = std::max(0, int(area.left)); x < std::min(int(image.getWidth()), int(area.right)); ++x) {
            const unsigned char* p = image.getPixelBytes(x, y);
            const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 ||
                              image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
            lights.push_back(luminance(bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f)
                                            : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f)));
        }
    // With nothing visible the ratio is 1, the lowest there is, so a label off the screen fails
    // the test.
    if (lights.empty())
        return 1.0f;
    std::vector<float> sorted = lights;
    // The median stands for the background, which holds as long as the text covers less than half
    // of the area. nth_element puts that one value in place without sorting the rest, and it works
    // on a copy.
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const float background = sorted[sorted.size() / 2];
    float text = background;
    // The distance is taken in both directions, so light text on dark and dark text on light are
    // measured alike.
    for (float light : lights)
        if (std::abs(light - background) > std::abs(text - background))
            text = light;
    // The brighter value goes on top, so the ratio is at least 1. White on black gives 1.05 / 0.05
    // = 21, and equal values give 1.
    return (std::max(text, background) + 0.05f) / (std::min(text, background) + 0.05f);
}

/// The area inside a widget, a few pixels in from its edges (and the bar's frame).
ZylGUI::Rectangle inside(const ZylGUI::Widget* widget)
{
    // Three pixels are left out on each side, since a frame darker or lighter than the text would
    // be mistaken for it as the furthest pixel.
    const ZylGUI::Rectangle r = widget->getScreenRectangle();
    return ZylGUI::Rectangle(r.left + 3.0f, r.top + 3.0f, r.right - 3.0f, r.bottom - 3.0f);
}

TEST_F(CreationPages, EveryStepLabelOfTheProgressStripCanBeReadOnEveryPage)
{
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    for (int step = 0; step <= 9; ++step) {
        SCOPED_TRACE(step);
        // Advances by one step per round, so the pages are passed in order and the names are
        // entered on the way from 5 to 6.
        walkTo(step);
        ASSERT_EQ(strip->getCurrentStep(), step);
        EXPECT_FLOAT_EQ(strip->getBar(step)->getValue(), 1.0f);
        frames(2, 0.0f);
        const ZylGraphics::Image image = screenPicture("demo-strip-page-" + std::to_string(step) + ".png");
        // The current step on its full bar, a step reached before it and one not reached yet.
        EXPECT_GE(textContrast(image, inside(strip->getLabel(step))), 4.5f) << "the current step";
        if (step > 0) {
            EXPECT_GE(textContrast(image, inside(strip->getLabel(step - 1))), 4.5f) << "a reached step";
        }
        // The last step has no label after it. Steps ahead are held to the lower limit of 3, the
        // current and reached ones to 4.5.
        if (step < 9) {
            EXPECT_GE(textContrast(image, inside(strip->getLabel(step + 1))), 3.0f) << "a step ahead";
        }
    }
}

TEST_F(CreationPages, OnTheSmallestScreenTheNameHeaderAndTheCameraBoxStayBesideTheStatistics)
{
    // The window size is shared by the suite, so the size from before is noted here and set again
    // at the end.
    const Vector2 before(float(ZylGraphics::Renderer::Get()->getDisplayMode().width),
                         float(ZylGraphics::Renderer::Get()->getDisplayMode().height));
    const Vector2 display(1280.0f, 720.0f);
    ASSERT_TRUE(DemoTest::resizeWindow(*app, display));
    // The origin with the longest title, and a name of the most letters an entry takes.
    std::string origin;
    size_t longest = 0;
    for (const auto& [id, record] : constants().getConstant("species.veskari.origins").getMap()) {
        const size_t length = ZylEngine::Tools::getValueFromMap(record.getMap(), "origin-title").getAsString().size();
        // A strict comparison, so the first of several equally long titles is taken. The length is
        // counted in bytes.
        if (length > longest) {
            longest = length;
            origin = id;
        }
    }
    walkTo(4);
    auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
    clickRow(list, entryIndex(list, origin));
    ASSERT_EQ(value("character.origin"), origin);
    walkTo(5);
    clear(window->getCharacterNameEntry());
    // Sixteen letters, the most the entry takes. The size check that follows confirms that none
    // was dropped.
    type(window->getCharacterNameEntry(), "quillathrenmoxvy");
    ASSERT_EQ(value("character.name").size(), 16u);
    frames(2, 0.0f);
    DemoTest::saveScreen("demo-creation-1280x720.png");

    const ZylGUI::Rectangle statistics = window->getStatisticsWindow()->getRectangle();
    const ZylGUI::Rectangle creation = window->getWindow()->getRectangle();
    auto inside = [&](const ZylGUI::Rectangle& r) {
        return r.left >= 0.0f && r.top >= 0.0f && r.right <= display.x && r.bottom <= display.y;
    };
    // The header lies between the two windows, and its text, laid out at its width, fits it.
    ZylGUI::TextWidget* header = window->getNameText();
    const ZylGUI::Rectangle text = header->getScreenRectangle();
    EXPECT_GE(text.left, creation.right);
    EXPECT_LE(text.right, statistics.left) << header->getText();
    ZylGraphics::Font* font = header->getRenderFont();
    ASSERT_NE(font, nullptr);
    // Measures the text wrapped at the header's width. If the wrapped lines are higher than the
    // header, the last ones would be cut off.
    EXPECT_LE(font->getTextHeight(header->getText(), text.getWidth()), text.getHeight()) << header->getText();
    // Wrapping cannot help a single word that is too wide, so the long name and the start of the
    // family name are measured alone.
    for (const char* word : {"Quillathrenmoxvy", "da'"})
        EXPECT_LE(font->getTextWidth(word), text.getWidth()) << word;
    // The camera box: inside the window, clear of both windows beside it.
    const ZylGUI::Rectangle box = state->getCameraControlsWindow()->getWindow()->getRectangle();
    EXPECT_TRUE(inside(box)) << box.left << ", " << box.top << " to " << box.right << ", " << box.bottom;
    EXPECT_GE(box.left, creation.right);
    EXPECT_LE(box.right, statistics.left);
    for (const ZylGUI::Rectangle& r : {statistics, creation, state->getProgressWindow()->getWindow()->getRectangle()})
        EXPECT_TRUE(inside(r)) << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom;
    // A failed ASSERT above leaves the test before this line, and the window then stays small for
    // the tests that follow.
    EXPECT_TRUE(DemoTest::resizeWindow(*app, before));
}

// --- Pages 5 to 9: name and family, education, personality, difficulty, description ---

TEST_F(CreationPages, NameAndFamilyPageHoldsThePlayerUntilTheCharacterAndBothParentsAreNamed)
{
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    while (window->getStep() < 5)
        next();
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "a new character is Unnamed";
    // Page 5 has been reached but not completed, so it is the furthest step, and the strip's
    // labels from 6 on are disabled.
    EXPECT_EQ(window->getMaxStep(), 5);
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(strip->getLabel(i)->getEnabled()) << "item " << i;

    // Letters only, at most 16, the first one upper-cased; every change is stored at once.
    ZylGUI::TextEntryWidget* name = window->getCharacterNameEntry();
    clear(name);
    // The space, the digit, the hyphen and the apostrophe are dropped and the first letter is
    // raised: "ilsa 7-x'" becomes "Ilsax".
    type(name, "ilsa 7-x'");
    EXPECT_EQ(value("character.name"), "Ilsax");
    EXPECT_EQ(window->getNameText()->getText(), "Ilsax da'Quessan");
    clear(name);
    // Seventeen letters; the "q" at the end is refused because the entry is full.
    type(name, "abcdefghijklmnopq");
    EXPECT_EQ(value("character.name"), "Abcdefghijklmnop");
    clear(name);
    type(name, "Unnamed");
    type(window->getFathersNameEntry(), "garan");
    type(window->getMothersNameEntry(), "mira");
    EXPECT_EQ(value("character.fathers-name"), "Garan");
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "\"Unnamed\" counts as no name";
    clear(name);
    type(name, "ilsa");
    EXPECT_TRUE(window->getNextButton()->getEnabled());

    // Reaching step 7, then coming back and clearing a parent's name, drops the reachable steps.
    next();
    next();
    click(strip->getLabel(5));
    ASSERT_EQ(window->getStep(), 5);
    // Going back through the strip keeps the furthest step reached. It is the edit below that
    // takes it away, not the visit.
    EXPECT_EQ(window->getMaxStep(), 7);
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    clear(window->getFathersNameEntry());
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    // With the father unnamed, the limit falls from 7 to the page being shown, so the player
    // cannot jump past the gap through the strip.
    EXPECT_EQ(window->getMaxStep(), 5);
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(strip->getLabel(i)->getEnabled()) << "item " << i;

    // The father's "G" draws a name into the entry, which stores it.
    std::vector<ZylGUI::Widget*> random;
    // The page has three such buttons, for the character, the father and the mother in that order,
    // which makes index 1 the father's.
    for (ZylGUI::Widget* button : find(window->getPage(5), "ButtonWidget"))
        if (button->getText() == "G")
            random.push_back(button);
    ASSERT_EQ(random.size(), 3u);
    click(random[1]);
    EXPECT_TRUE(isGivenName(value("character.fathers-name"))) << value("character.fathers-name");
    EXPECT_EQ(window->getFathersNameEntry()->getText(), value("character.fathers-name"));
    EXPECT_TRUE(window->getNextButton()->getEnabled());

    // The build stored the first occupation for both; a choice names the father in its pane.
    const ValueMap& occupations = constants().getConstant("species.veskari.parent-occupations").getMap();
    // Showing the first occupation in a select is not enough; the build has to write it, or a
    // player who does not touch the select would save no occupation.
    EXPECT_EQ(value("character.fathers-occupation"), occupations.begin()->first);
    EXPECT_EQ(value("character.mothers-occupation"), occupations.begin()->first);
    const std::string second = std::next(occupations.begin())->first;
    choose(window->getFathersOccupationSelect(), second);
    EXPECT_EQ(value("character.fathers-occupation"), second);
    EXPECT_GE(window->getFathersOccupationDescription()->getLineCount(), 1u);
}

TEST_F(CreationPages, ANamedCharacterWithoutParentsMayGoOnUntilTheFirstEdit)
{
    RefPointer<Serkala::SimulationObjectInstance> loaded(character->clone());
    loaded->setValue("character.name", Variant("Orla"));
    load(loaded.get());
    // Uses next() directly because the loaded character already has a name. walkTo() beyond page 5
    // would type the parents' names and spoil the case.
    while (window->getStep() < 5)
        next();
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    // The loaded character passes as it is, but a change on this page applies the full rule. The
    // mother is named now and the father is not, so Next is disabled.
    type(window->getMothersNameEntry(), "m");
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "the father is still unnamed";
    // The father's button is recognised by its position, 95 from the top of the page, since the
    // three have the same text.
    for (ZylGUI::Widget* button : find(window->getPage(5), "ButtonWidget"))
        if (button->getText() == "G" && button->getPosition().y == 95.0f)
            click(button);
    EXPECT_TRUE(window->getNextButton()->getEnabled());
}

TEST_F(CreationPages, EducationStoresTheFirstSchoolAndAcademyAndSplitsTheHeightBetweenItsPanes)
{
    walkTo(6);
    const ValueMap& schools = constants().getConstant("species.veskari.schools").getMap();
    const ValueMap& academies = constants().getConstant("species.veskari.academies").getMap();
    EXPECT_EQ(value("character.school"), schools.begin()->first);
    EXPECT_EQ(value("character.academy"), academies.begin()->first);
    EXPECT_GE(window->getSchoolDescription()->getLineCount(), 2u) << "the description and its effects";
    EXPECT_GE(window->getAcademyDescription()->getLineCount(), 2u);

    std::vector<ZylGUI::Widget*> selects = find(window->getPage(6), "SelectWidget");
    ASSERT_EQ(selects.size(), 2u);
    // Remembered so that the school's choice can be shown to rewrite its own pane and leave the
    // other alone.
    const size_t academyLines = window->getAcademyDescription()->getLineCount();
    choose(static_cast<ZylGUI::SelectWidget*>(selects[0]), "temple-school");
    EXPECT_EQ(value("character.school"), "temple-school");
    EXPECT_EQ(window->getAcademyDescription()->getLineCount(), academyLines) << "the academy pane stays";
    choose(static_cast<ZylGUI::SelectWidget*>(selects[1]), "smiths-hall");
    EXPECT_EQ(value("character.academy"), "smiths-hall");

    // A page 400 high: panes of 120, the second header at 190, its select at 220, its pane at 250.
    ZylGUI::ContainerWidget* page = window->getPage(6);
    // The page's size decides the height of the panes, so it is set to a round number for the
    // check and put back at the end.
    const ZylGUI::Vector2 size = page->getSize();
    page->setSize(size.x, 400.0f);
    // Called directly because a new size alone does not lay the page out again. The selects and
    // panes from before are replaced, so they are fetched anew afterwards.
    window->buildEducationPage();
    EXPECT_EQ(value("character.school"), "temple-school") << "a rebuild keeps the choice";
    EXPECT_FLOAT_EQ(window->getSchoolDescription()->getSize().y, 120.0f);
    EXPECT_FLOAT_EQ(window->getAcademyDescription()->getSize().y, 120.0f);
    EXPECT_FLOAT_EQ(window->getAcademyDescription()->getPosition().y, 250.0f);
    ZylGUI::Widget* header = findText(page, "Adult Education & Experience");
    ASSERT_NE(header, nullptr);
    EXPECT_FLOAT_EQ(header->getPosition().y, 190.0f);
    selects = find(page, "SelectWidget");
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_FLOAT_EQ(selects[1]->getPosition().y, 220.0f);
    page->setSize(size.x, size.y);
}

TEST_F(CreationPages, TheSpectrumStartsFromSeedFifteenAndEachExperienceAddsToItsOwnBins)
{
    // Experiences with a point at x 0.5, and a negative one at x 1, which falls past the last bin.
    addConstants({{"species",
                   map({{"veskari", map({{"positive-experiences", map({{"edge", experience({Vector2(0.5f, 1.0f)})}})},
                                         {"negative-experiences",
                                          map({{"edge", experience({Vector2(0.5f, 1.0f), Vector2(1.0f, 5.0f)})}})}})}})}});
    walkTo(7);
    // Repeats the window's own start: twelve draws between 0 and 0.25 from a generator with seed
    // 15, in bin order. Another draw in between, or another order, would shift the values.
    ZylEngine::Math::RandomGenerator random(15);
    std::array<float, 12> base{};
    for (float& bin : base)
        bin = random.randomRange(0.0f, 0.25f);
    // A point's x holds the strength of the bin and its y the place along the spectrum, from 0 for
    // bin 0 to 1 for bin 11; bin 5 lies at 5 / 11 = 0.455.
    auto expectCurve = [&](std::array<float, 12> expected, const char* what) {
        const std::vector<Vector2>& points = window->getSpectrumWidget()->getSpectrum().getPointList();
        ASSERT_EQ(points.size(), 12u) << what;
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_FLOAT_EQ(points[i].x, expected[i]) << what << " bin " << i;
            EXPECT_FLOAT_EQ(points[i].y, float(i) / 11.0f) << what << " bin " << i;
        }
    };
    expectCurve(base, "no experience");
    // Finds a select by the statistic it edits, because the page has many and their order is not
    // of interest here.
    auto select = [&](const std::string& stat) -> ZylGUI::SelectWidget* {
        for (ZylGUI::Widget* widget : find(window->getPage(7), "SelectWidget"))
            if (ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "personality-stat-id", Variant(""))
                    .getAsString() == stat)
                return static_cast<ZylGUI::SelectWidget*>(widget);
        return nullptr;
    };
    std::array<float, 12> positive = base;
    // A positive experience at 0.5 adds its 1.0 to bin 5.
    positive[5] += 1.0f;
    choose(select("personality.positive-experience"), "edge");
    EXPECT_EQ(value("character.personality.positive-experience"), "edge");
    expectCurve(positive, "positive at 0.5");
    std::array<float, 12> both = positive;
    // The same place in a negative experience lands in bin 6. Its second point, at x 1 with 5.0,
    // adds to no bin, so the rest of the curve stays as it was.
    both[6] += 1.0f;
    choose(select("personality.negative-experience"), "edge");
    expectCurve(both, "negative at 0.5 and 1");
    // Taking the experience away and choosing it again must give the same curve. Were the amounts
    // added to the last curve and not to a fresh start, bin 5 would now be too high.
    choose(select("personality.positive-experience"), "none");
    choose(select("personality.positive-experience"), "edge");
    expectCurve(both, "the same choices again");

    // A dragged slider writes its value; the build stored what the other selects show.
    std::vector<ZylGUI::Widget*> sliders = find(window->getPage(7), "ScrollWidget");
    ASSERT_EQ(sliders.size(), 8u);
    auto* social = static_cast<ZylGUI::ScrollWidget*>(sliders[0]);
    EXPECT_FLOAT_EQ(social->getValue(), 0.5f);
    dragToEnd(social, true);
    EXPECT_FLOAT_EQ(social->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(character->getValue("character.personality.social").getAsFloat(), 1.0f);
    EXPECT_EQ(value("character.personality.favorite-food"), "fish");

    // The favourite colour is stored and the backdrop fades to it.
    std::vector<ZylGUI::Widget*> colors = find(window->getPage(7), "ColorSelectWidget");
    ASSERT_EQ(colors.size(), 1u);
    // Calls the page's handler with the colour a chooser would send, since the test is about
    // storing it and about the backdrop.
    window->onFavoriteColorSelected(colors[0], ValueList{Variant(Color(0.0f, 1.0f, 0.0f, 1.0f))});
    EXPECT_TRUE(sameColor(character->getValue("character.favorite-color").getAsColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
    Serkala::SerkalaBackdropScene* backdrop = app->getCurentBackdropScene();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(sameColor(backdrop->getBackgroundTargetColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
    // After 1.4 seconds the fade of 1.5 is still running; 0.2 more bring it to 1.6 and past its
    // end.
    frames(1, 1.4f);
    EXPECT_TRUE(backdrop->getFading()) << "the fade takes 1.5 seconds";
    frames(1, 0.2f);
    EXPECT_FALSE(backdrop->getFading());
    EXPECT_TRUE(sameColor(backdrop->getCurrentBackgroundColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
}

TEST_F(CreationPages, BonusesBeyondThePointsHoldThePlayerOnTheDifficultyPage)
{
    // A level and a bonus without their optional keys.
    addConstants({{"difficulty-levels", map({{"plain", map({{"title", Variant("Plain")},
                                                            {"description", Variant("[[character.name]] walks.")}})}})},
                  {"species", map({{"veskari", map({{"bonuses", map({{"zz-free", map({{"title", Variant("Free")}})}})}})}})}});
    walkTo(8);
    ZylGUI::TextWidget* points = window->getBonusPointsText();
    EXPECT_EQ(points->getText(), "1") << "\"normal\" grants one point";
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(window->getDifficultyDescription()->getLineCount(), 4u);

    std::vector<ZylGUI::Widget*> lists = find(window->getPage(8), "CheckListWidget");
    ASSERT_EQ(lists.size(), 2u);
    auto* handicapList = static_cast<ZylGUI::CheckListWidget*>(lists[0]);
    auto* bonusList = static_cast<ZylGUI::CheckListWidget*>(lists[1]);
    // Rows are found through the table and not written as numbers, as the merged "zz-free" and any
    // new bonus change the list.
    const ValueMap& bonuses = constants().getConstant("species.veskari.bonuses").getMap();
    const ValueMap& handicaps = constants().getConstant("species.veskari.handicaps").getMap();
    check(bonusList, tableRow(bonuses, "quick-learner"));
    // The single point of "normal" minus the 2 that quick-learner costs. A negative balance turns
    // the text red and closes the way to step 9.
    EXPECT_EQ(points->getText(), "-1");
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 0.5f, 0.5f, 1.0f)));
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(window->getMaxStep(), 8);
    EXPECT_FALSE(state->getProgressWindow()->getLabel(9)->getEnabled());
    check(bonusList, tableRow(bonuses, "keen-nose"));
    // keen-nose costs 1 more, so -1 becomes -2. Unticking quick-learner returns its 2 points and
    // leaves 0, which is enough to go on.
    EXPECT_EQ(points->getText(), "-2");
    check(bonusList, tableRow(bonuses, "quick-learner"));
    EXPECT_EQ(points->getText(), "0");
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    // Being allowed to press Next does not by itself raise the furthest step; that happens when
    // step 9 is reached, at the end of this test.
    EXPECT_EQ(window->getMaxStep(), 8) << "the limit stays";
    ASSERT_EQ(character->getValue("character.bonuses").getType(), Variant::ValueType::List);
    const ValueList chosen = character->getValue("character.bonuses").getList();
    // The list holds the ticked bonuses alone: quick-learner was ticked and unticked and must not
    // remain in it.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].getAsString(), "keen-nose");

    // A handicap earns its points; another level recounts with the options kept.
    check(handicapList, tableRow(handicaps, "fear-of-water"));
    // fear-of-water earns 3 on top of the 0 left: 1 from the level, minus 1 for keen-nose, plus 3.
    EXPECT_EQ(points->getText(), "3");
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(8), "SelectWidget").at(0)), "hard");
    EXPECT_EQ(value("character.difficulty"), "hard");
    // "hard" grants no point where "normal" grants 1, so the same options now come to 0 - 1 + 3 =
    // 2.
    EXPECT_EQ(points->getText(), "2");
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(8), "SelectWidget").at(0)), "plain");
    EXPECT_EQ(points->getText(), "3") << "a level without bonus points grants one";
    EXPECT_EQ(window->getDifficultyDescription()->getLineCount(), 4u);
    check(bonusList, tableRow(constants().getConstant("species.veskari.bonuses").getMap(), "zz-free"));
    EXPECT_EQ(points->getText(), "3") << "a bonus without points costs nothing";
    next();
    EXPECT_EQ(window->getMaxStep(), 9);
}

TEST_F(CreationPages, TheDescriptionIsComposedOnceCutAtTheLimitAndCounted)
{
    walkTo(9);
    EXPECT_EQ(window->getNextButton()->getText(), "Save");
    // The text is composed when the page is first built, from the choices made on the way. It is
    // kept to compare with later presses of Generate.
    const std::string generated = value("character.description");
    EXPECT_NE(generated.find("Ilsa"), std::string::npos) << generated;
    EXPECT_EQ(window->getDescriptionEntry()->getText(), generated);
    std::vector<ZylGUI::Widget*> generate;
    for (ZylGUI::Widget* button : find(window->getPage(9), "ButtonWidget"))
        if (button->getText() == "Generate")
            generate.push_back(button);
    ASSERT_EQ(generate.size(), 1u);
    clear(window->getDescriptionEntry());
    EXPECT_EQ(value("character.description"), "");
    // Pressed twice so that two results in a row are covered; a text that depended on chance would
    // be likely to differ from the first.
    click(generate[0]);
    click(generate[0]);
    EXPECT_EQ(window->getDescriptionEntry()->getText(), generated) << "Generate draws nothing at random";

    const Color none(0.0f, 0.0f, 0.0f, 0.0f), orange(1.0f, 0.75f, 0.25f, 1.0f), red(1.0f, 0.25f, 0.25f, 1.0f);
    // The colours change at nine tenths of the limit and at the limit: 270 and 300 for the
    // description, 180 and 200 for the quote. The rows lie right at these borders and, for the
    // lower one, one character below it.
    const struct {
        bool quote;
        int length;
        Color color;
    } counts[] = {{false, 269, none}, {false, 270, orange}, {false, 299, orange}, {false, 300, red},
                  {true, 179, none},  {true, 180, orange},  {true, 200, red}};
    for (const auto& c : counts) {
        ZylGUI::TextEntryWidget* entry = c.quote ? window->getQuoteEntry() : window->getDescriptionEntry();
        ZylGUI::TextWidget* counter = c.quote ? window->getQuoteCounter() : window->getDescriptionCounter();
        // Cleared before each row, as type() adds to what is there and the counter would otherwise
        // count the previous row too.
        clear(entry);
        type(entry, std::string(size_t(c.length), 'a'));
        EXPECT_EQ(counter->getText(), std::to_string(c.length) + (c.quote ? " of 200 Characters" : " of 300 Characters"));
        EXPECT_TRUE(sameColor(counter->getColor(), c.color)) << c.length;
    }
    // The last row above left the quote full at 200 letters, so these four must be refused.
    type(window->getQuoteEntry(), "more");
    EXPECT_EQ(value("character.quote").size(), 200u) << "the quote takes 200 at most";

    // A composed text longer than the limit is cut there.
    addConstants({{"disciplines", map({{"zz-long", map({{"title", Variant("Long")},
                                                        {"brief-flavor-text", Variant(std::string(400, 'z'))}})}})}});
    // Gives the character the discipline just added, so its flavour text of 400 letters enters the
    // composed description and carries it past 300.
    character->setValue("character.disciplines.zz-long", Variant(50000.0f));
    click(generate[0]);
    EXPECT_EQ(value("character.description").size(), 300u);
    EXPECT_EQ(window->getDescriptionCounter()->getText(), "300 of 300 Characters");
}

TEST_F(CreationPages, ALoadedCharacterNamingDataTheLaterPagesLackIsLoggedAndThePageStillBuilds)
{
    const struct {
        int step;
        const char* name;
        Variant value;
        const char* logged;
    } rows[] = {
        {5, "character.fathers-occupation", Variant("lamplighter"), "species.veskari.parent-occupations.lamplighter"},
        {6, "character.school", Variant("sky-school"), "species.veskari.schools.sky-school"},
        {7, "character.personality.positive-experience", Variant("moon-walk"),
         "species.veskari.positive-experiences.moon-walk"},
        {8, "character.handicaps", Variant(ValueList{Variant("no-nose")}), "species.veskari.handicaps.no-nose"},
        {9, "character.species", Variant("tovvi"), "species.tovvi.brief-flavor-text"},
    };
    // The rows load copies of this one, so a row's unknown value is the only thing wrong with its
    // character.
    const RefPointer<Serkala::SimulationObjectInstance> base(character->clone());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RefPointer<Serkala::SimulationObjectInstance> loaded(base->clone());
        // A name is set in each row, so the missing data under test are what the page meets and
        // not an unnamed character.
        loaded->setValue("character.name", Variant("Orla"));
        loaded->setValue(row.name, row.value);
        load(loaded.get());
        errors->lines.clear();
        EXPECT_NO_THROW(window->setStep(row.step));
        EXPECT_EQ(window->getStep(), row.step);
        // The failure is caught inside the build, so the widgets made before it must still be
        // there.
        EXPECT_FALSE(window->getPage(row.step)->getChildren().empty()) << "the page keeps what it built";
        EXPECT_TRUE(logged(row.logged)) << (errors->lines.empty() ? std::string("nothing logged") : errors->lines.front());
        frames(2);
    }
}

// Last: saving leaves creation for the view of the character.
TEST_F(CreationPages, TheChoicesOfEveryLaterPageLandInTheSavedFile)
{
    const fs::path file = fs::path(app->getSaveGameDataLocation()) / "characters" / "v1" / "Ilsa.character.json";
    // A file left from an earlier run would satisfy the check for its existence without anything
    // having been saved.
    fs::remove(file);
    walkTo(5);
    // walkTo(5) stops on the page without naming anyone, so the names are entered here and the
    // same visit is used to choose an occupation.
    clear(window->getCharacterNameEntry());
    type(window->getCharacterNameEntry(), "ilsa");
    type(window->getFathersNameEntry(), "garan");
    type(window->getMothersNameEntry(), "mira");
    // The last occupation is chosen because the build stores the first one by itself. A saved
    // value equal to it therefore comes from the choice.
    choose(window->getMothersOccupationSelect(),
           std::prev(constants().getConstant("species.veskari.parent-occupations").getMap().end())->first);
    const std::string mothersOccupation = value("character.mothers-occupation");
    next();
    // The page's selects are the school and the academy, in that order, so index 1 is the academy.
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(6), "SelectWidget").at(1)), "hunters-lodge");
    next();
    for (ZylGUI::Widget* widget : find(window->getPage(7), "SelectWidget")) {
        const std::string stat =
            ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "personality-stat-id", Variant("")).getAsString();
        if (stat == "personality.negative-experience")
            choose(static_cast<ZylGUI::SelectWidget*>(widget), "great-flood");
        if (stat == "personality.favorite-season")
            choose(static_cast<ZylGUI::SelectWidget*>(widget), "winter");
    }
    // The seventh slider of the page. It writes "character.disposition.gods", which the saved file
    // is checked for below; its default is not 0, so the drag leaves a trace.
    auto* gods = static_cast<ZylGUI::ScrollWidget*>(find(window->getPage(7), "ScrollWidget").at(6));
    dragToEnd(gods, false);
    EXPECT_FLOAT_EQ(gods->getValue(), 0.0f);
    next();
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(8), "SelectWidget").at(0)), "easy");
    // The second check list holds the bonuses and the first the handicaps. "easy" is chosen
    // before, so the points cover the bonus and Next stays enabled.
    check(static_cast<ZylGUI::CheckListWidget*>(find(window->getPage(8), "CheckListWidget").at(1)),
          tableRow(constants().getConstant("species.veskari.bonuses").getMap(), "family-heirloom"));
    next();
    type(window->getQuoteEntry(), "The river remembers.");
    // Taken before saving, because the click leaves creation and the file is then compared with
    // this copy.
    const std::string description = value("character.description");
    click(window->getNextButton()); // Save
    ASSERT_TRUE(fs::exists(file));
    // The character is read back through the program's own reader, so the expectations cover
    // writing and reading together and do not depend on the layout of the file.
    RefPointer<Serkala::SimulationObjectInstance> saved(CharacterFile::read(file.string()));
    auto text = [&](const char* name) { return saved->getValue(name).getAsString(); };
    EXPECT_EQ(text("character.name"), "Ilsa");
    EXPECT_EQ(text("character.fathers-name"), "Garan");
    EXPECT_EQ(text("character.mothers-name"), "Mira");
    EXPECT_EQ(text("character.mothers-occupation"), mothersOccupation);
    EXPECT_EQ(text("character.academy"), "hunters-lodge");
    EXPECT_EQ(text("character.personality.negative-experience"), "great-flood");
    EXPECT_EQ(text("character.personality.favorite-season"), "winter");
    EXPECT_FLOAT_EQ(saved->getValue("character.disposition.gods").getAsFloat(), 0.0f);
    EXPECT_EQ(text("character.difficulty"), "easy");
    ASSERT_EQ(saved->getValue("character.bonuses").getType(), Variant::ValueType::List);
    ASSERT_EQ(saved->getValue("character.bonuses").getList().size(), 1u);
    EXPECT_EQ(saved->getValue("character.bonuses").getList()[0].getAsString(), "family-heirloom");
    EXPECT_EQ(text("character.quote"), "The river remembers.");
    EXPECT_EQ(text("character.description"), description);
    // Lets the change to the character view, which the save has asked for, take place before
    // TearDown asks for its own change of state.
    frames(1);
}

} // namespace
