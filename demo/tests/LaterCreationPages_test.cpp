// The creation pages of names, education, personality, difficulty and description, run in the
// program started in-process (real window under the test's display, the renderer on OpenGL,
// OpenAL's null driver, the built archive's constants) and driven through their widgets'
// own input handlers: typed characters, clicks, a dragged slider, chosen entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// Keeps the text of the messages it receives so that a test can search them. One listener serves
// the whole suite; SetUp empties its lines before each test.
class CapturedLog : public ZylEngine::Services::LogListener {
public:
    std::vector<std::string> lines;
    // A substring match, so a caller can look for a constant's path without knowing the wording
    // around it.
    bool has(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

protected:
    // Level and the other arguments are dropped, so a match in lines says nothing about how severe
    // the message was.
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&,
                    const std::string&, const std::string&) override
    {
        lines.push_back(message);
    }
};

/// Every widget of the class under the widget, depth first in creation order.
template <class T>
void collect(ZylGUI::Widget* widget, std::vector<T*>& out)
{
    // The starting widget itself is not tested, just what lies below it. A match is pushed before
    // its own descendants, and the tests' fixed indexes rely on that order.
    for (const auto& child : widget->getChildren()) {
        // dynamic_cast also accepts classes derived from T, so the counts the tests expect include
        // them.
        if (auto* found = dynamic_cast<T*>(child.get()))
            out.push_back(found);
        collect(child.get(), out);
    }
}

// The pointers are borrowed from the widget tree. After a page is rebuilt they have to be gathered
// again, as the education test does.
template <class T>
std::vector<T*> widgetsOf(ZylGUI::Widget* widget)
{
    std::vector<T*> out;
    collect(widget, out);
    return out;
}

/// The first text widget under the widget with exactly that text.
ZylGUI::Widget* textWidget(ZylGUI::Widget* root, const std::string& text)
{
    // Returns null when nothing matches, so the caller has to check before using the result.
    for (ZylGUI::TextWidget* widget : widgetsOf<ZylGUI::TextWidget>(root))
        if (widget->getText() == text)
            return widget;
    return nullptr;
}

// Characters go in one at a time, so the entry's filter and its change handling run for each
// letter as they would at a keyboard. A null entry fails the test and returns from this helper
// alone; the calling test goes on.
void type(ZylGUI::TextEntryWidget* entry, const std::string& text)
{
    ASSERT_NE(entry, nullptr);
    for (char c : text)
        entry->onCharacter(c);
}

// Sends backspace (character 8) until the entry is empty. The loop ends because each backspace is
// expected to shorten the text, and the change handling sees each shorter text in turn.
void clear(ZylGUI::TextEntryWidget* entry)
{
    ASSERT_NE(entry, nullptr);
    while (!entry->getText().empty())
        entry->onCharacter(8);
}

/// Chooses the entry of the id as a player's choice would.
void choose(ZylGUI::SelectWidget* select, const std::string& id)
{
    ASSERT_NE(select, nullptr);
    for (int i = 0; i < int(select->getEntryCount()); ++i) {
        // Selecting with false is a probe to read the entry's id. The match is then selected again
        // with true, which is the call the tests expect to store the value in the character.
        select->setSelected(i, false);
        if (select->getSelectedEntry()->getID() == id) {
            select->setSelected(i, true);
            return;
        }
    }
    // Reached when no id matched; the select is then left on the last entry probed.
    FAIL() << "no entry " << id;
}

/// Clicks the check box of the check list's row (rows are found by clicking their texts, which
/// only makes a row the current one).
void check(ZylGUI::CheckListWidget* list, int row)
{
    ASSERT_NE(list, nullptr);
    // The row height is not assumed: the scan clicks one unit lower each time until the wanted row
    // becomes the current one, then clicks at the same height near the left edge, where the box
    // is. A row lying below the list's height is not reached and ends in the failure.
    for (float y = 1.0f; y < list->getSize().y; y += 1.0f) {
        list->onClicked(Vector2(100.0f, y));
        if (list->getCurrent() == row) {
            list->onClicked(Vector2(9.0f, y));
            return;
        }
    }
    FAIL() << "no row " << row;
}

/// The position of the id in the table's id order.
int rowOf(const ValueMap& table, const std::string& id)
{
    // Matches the list's row numbers because the rows follow the table's order. An id the table
    // lacks gives the table's size, for example 5 for five entries, which is one past the last
    // row, so check() reports it.
    return int(std::distance(table.begin(), table.find(id)));
}

// One program instance is shared by the tests of the suite, because starting it is the costly
// part; each test opens its own creation state in it. What a test changes in the program, such as
// added constants, therefore outlives that test.
class LaterCreationPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a display app stays null, which makes SetUp skip each test and TearDownTestSuite
        // return at once.
        if (!std::getenv("DISPLAY"))
            return;
        // The process id keeps test programs running side by side out of each other's folder; the
        // removal that follows clears what an earlier run with the same id may have left.
        folder = fs::temp_directory_path() / ("serkala-demo-later-pages-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "work");
        // Remembered so that the teardown can leave the folder before deleting it.
        previous = fs::current_path();
        fs::current_path(folder / "work");
        // The variables have to be set before the program is constructed, so that whatever it
        // looks up through them points into the test's folder. The final 1 overwrites a value that
        // is already set.
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "home" / ".config").c_str(), 1);
        // Read by OpenAL Soft when it opens a device; the null driver needs no sound hardware.
        setenv("ALSOFT_DRIVERS", "null", 1);
        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        // Has to come before initialize(), which needs the archive.
        app->setMediaArchivePath(ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data");
        app->initialize();
        log = new CapturedLog();
        // Added after initialize(), so messages logged during startup are not captured.
        static_cast<ZylEngine::Services::LogService*>(app->findService("LogService"))->addListener(log.get());
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        // The service was handed a plain pointer, so the listener is taken out before its
        // reference is let go and before the services shut down.
        static_cast<ZylEngine::Services::LogService*>(app->findService("LogService"))->removeListener(log.get());
        log.release();
        app->shutdown();
        delete app;
        // A null app is the fixture's sign that no program is running.
        app = nullptr;
        // The working directory lies inside the folder about to be deleted, so it is restored
        // first.
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    void SetUp() override
    {
        // The test body is then skipped, while TearDown still runs and finds no state to close.
        if (!app)
            GTEST_SKIP() << "no display";
        // A message from an earlier test must not satisfy this test's search.
        log->lines.clear();
    }
    void TearDown() override
    {
        // Also called directly by the test that opens several characters in a row. It does nothing
        // when the state was already released, which is how the saving test opts out of the
        // cancel.
        if (state) {
            state->getCreationWindow()->onCancelClicked(nullptr, ValueList());
            // The cancel takes effect in a frame, so one runs before the fixture drops its
            // reference.
            frames(1);
            state.release();
        }
    }

    // Each frame advances the program by a fixed sixtieth of a second, so the tests do not depend
    // on real time.
    static void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            app->runFrame(1.0f / 60.0f);
    }
    /// Pushes a creation state editing a clone of the character (a new one when null).
    CreateCharacterWindow* open(Serkala::SimulationObjectInstance* character = nullptr)
    {
        state = new CreateCharacterState(ValueMap());
        // The character is handed over before the state is pushed, because the window is built
        // from it.
        if (character)
            state->setCharacter(character);
        // The push is carried out in the next frame; the window is fetched after that frame has
        // run.
        app->getStateManager().pushStateNextFrame(state.get());
        frames(1);
        return state->getCreationWindow();
    }
    /// Presses Next, which must be enabled, as a player would.
    static void next(CreateCharacterWindow* window)
    {
        // A disabled button fails the test and returns without a click, so the step stays where it
        // was.
        ASSERT_TRUE(window->getNextButton()->getEnabled()) << "step " << window->getStep();
        window->getNextButton()->onClicked(Vector2(1.0f, 1.0f));
    }
    /// Walks a new character to the step, naming it and its parents on the way.
    static void walkTo(CreateCharacterWindow* window, int step)
    {
        // The names are typed when step 5 is about to be left, so walkTo(window, 5) stops there
        // with the names untouched. The character's own entry is cleared first because a new
        // character starts as "Unnamed".
        while (window->getStep() < step) {
            if (window->getStep() == 5) {
                clear(window->getCharacterNameEntry());
                type(window->getCharacterNameEntry(), "ilsa");
                type(window->getFathersNameEntry(), "garan");
                type(window->getMothersNameEntry(), "mira");
            }
            next(window);
        }
    }
    /// Adds constants files (merged over the archive's) from a folder of the test's own.
    static void addConstants(const ValueMap& values)
    {
        // The constants service loads a folder by name, so the file goes into a subfolder and the
        // source is rooted one level above it. The fixture has no step that takes added constants
        // out again, so their ids should be ones other tests do not count on.
        const fs::path constants = folder / "extra" / "testconstants";
        fs::create_directories(constants);
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(values, text);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the resource manager reads the file.
        std::ofstream(constants / "extra.json", std::ios::binary) << text;
        // Casting to a reference throws std::bad_cast if the service is of another type, instead
        // of giving a null pointer.
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
        resources.addSource(new ZylEngine::IO::FileResourceManagerSource("test-constants", (folder / "extra").string()));
        dynamic_cast<ZylEngine::Services::ConstantsService&>(*app->getService("ConstantsService")).initialize("testconstants");
        // The source goes before its folder is deleted. By now the constants have been loaded by
        // initialize(), so neither is needed any longer.
        resources.removeSource("test-constants");
        fs::remove_all(folder / "extra");
    }
    static const ZylEngine::Services::ConstantsService& constants()
    {
        return dynamic_cast<ZylEngine::Services::ConstantsService&>(*app->getService("ConstantsService"));
    }
    // Reads from the character being edited, not from the widget, so a test using it proves that
    // the input was stored.
    static std::string value(CreateCharacterWindow* window, const std::string& name)
    {
        return window->getCharacter()->getValue(name).getAsString();
    }

    // Null when there is no display; otherwise owned by the suite from SetUpTestSuite to
    // TearDownTestSuite.
    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline RefPointer<CapturedLog> log;
    static inline fs::path folder, previous;
    // Belongs to a single test, since GoogleTest creates a new fixture object for each one.
    RefPointer<CreateCharacterState> state;
};

} // namespace

namespace {

// Takes pairs in braces, so nested calls can spell out a whole tree of constants in one
// expression.
Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }

// Builds one entry of the experience tables. In each point x is the place on the spectrum and y
// the amount added there: (0.5, 1) adds 1 to a bin in the middle.
Variant experience(std::initializer_list<Vector2> points)
{
    ValueList list;
    for (const Vector2& point : points)
        list.push_back(Variant(point));
    return map({{"title", Variant("Edge")}, {"emotional-effect", map({{"points", Variant(list)}})}});
}

bool sameColor(const Color& a, const Color& b)
{
    // Compared with a small tolerance because the channels are floats. Alpha counts too, so a
    // transparent colour differs from an opaque one.
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f && std::abs(a.b - b.b) < 1e-5f &&
           std::abs(a.a - b.a) < 1e-5f;
}

/// Two to twelve letters, only the first upper-case.
bool isGivenName(const std::string& name)
{
    // The length is tested first so that name[0] exists. The cast is needed because isupper is
    // undefined for negative char values.
    if (name.size() < 2 || name.size() > 12 || !std::isupper(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The buttons come back in creation order, which is how the tests tell apart several buttons with
// the same text.
std::vector<ZylGUI::ButtonWidget*> buttonsNamed(ZylGUI::Widget* root, const std::string& text)
{
    std::vector<ZylGUI::ButtonWidget*> found;
    for (ZylGUI::ButtonWidget* button : widgetsOf<ZylGUI::ButtonWidget>(root))
        if (button->getText() == text)
            found.push_back(button);
    return found;
}

/// The select of the page whose custom data names the statistic.
ZylGUI::SelectWidget* statSelect(ZylGUI::Widget* page, const std::string& stat)
{
    // A select whose custom data lacks the key gets the fallback and does not match. If none
    // matches the result is null, which choose() reports as a failure.
    for (ZylGUI::SelectWidget* select : widgetsOf<ZylGUI::SelectWidget>(page))
        if (ZylEngine::Tools::getValueFromMap(select->getCustomData(), "personality-stat-id", Variant("")).getAsString() == stat)
            return select;
    return nullptr;
}

} // namespace

// Next depends on three names, so the test leaves out one at a time: first the character's, then
// the father's.
TEST_F(LaterCreationPages, NameAndFamilyPageHoldsThePlayerUntilTheCharacterAndBothParentsAreNamed)
{
    CreateCharacterWindow* window = open();
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    while (window->getStep() < 5)
        next(window);
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "a new character is Unnamed";
    // The highest step the player may reach. The strip's items beyond it have to be disabled as
    // well.
    EXPECT_EQ(window->getMaxStep(), 5);
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(strip->getLabel(i)->getEnabled()) << "item " << i;

    // Letters only, at most 16, the first one upper-cased; every change is stored at once.
    ZylGUI::TextEntryWidget* name = window->getCharacterNameEntry();
    clear(name);
    // The space, the 7, the hyphen and the apostrophe are dropped, leaving i, l, s, a and x,
    // stored as "Ilsax".
    type(name, "ilsa 7-x'");
    EXPECT_EQ(value(window, "character.name"), "Ilsax");
    clear(name);
    // Seventeen letters, a to q; the q exceeds the limit of 16 and is dropped.
    type(name, "abcdefghijklmnopq");
    EXPECT_EQ(value(window, "character.name"), "Abcdefghijklmnop");
    clear(name);
    // Both parents are named right after this, so the word "Unnamed" is then the one thing still
    // holding the button.
    type(name, "Unnamed");
    type(window->getFathersNameEntry(), "garan");
    type(window->getMothersNameEntry(), "mira");
    EXPECT_EQ(value(window, "character.fathers-name"), "Garan");
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "\"Unnamed\" counts as no name";
    clear(name);
    type(name, "ilsa");
    EXPECT_TRUE(window->getNextButton()->getEnabled());

    // Reaching step 7, then coming back and clearing a parent's name, drops the reachable steps.
    next(window);
    next(window);
    // Going back through the strip changes the current step but not the highest one, which remains
    // 7 until a name is cleared.
    strip->onStepClicked(strip->getLabel(5), ValueList());
    ASSERT_EQ(window->getStep(), 5);
    EXPECT_EQ(window->getMaxStep(), 7);
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    clear(window->getFathersNameEntry());
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(window->getMaxStep(), 5);
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(strip->getLabel(i)->getEnabled()) << "item " << i;

    // The father's "G" draws a name into the entry, which stores it.
    const std::vector<ZylGUI::ButtonWidget*> random = buttonsNamed(window->getPage(5), "G");
    // One button for each of the three names; index 1 is the father's.
    ASSERT_EQ(random.size(), 3u);
    random[1]->onClicked(Vector2(1.0f, 1.0f));
    // The drawn name is not predictable here, so its shape is checked and not its letters.
    EXPECT_TRUE(isGivenName(value(window, "character.fathers-name"))) << value(window, "character.fathers-name");
    EXPECT_EQ(window->getFathersNameEntry()->getText(), value(window, "character.fathers-name"));
    EXPECT_TRUE(window->getNextButton()->getEnabled());

    // The build stored the first occupation for both; a choice names the father in its pane.
    const ValueMap& occupations = constants().getConstant("species.veskari.parent-occupations").getMap();
    // The default is the first key in the table's order, taken from the constants so that the test
    // holds when the data changes.
    EXPECT_EQ(value(window, "character.fathers-occupation"), occupations.begin()->first);
    EXPECT_EQ(value(window, "character.mothers-occupation"), occupations.begin()->first);
    const std::string second = std::next(occupations.begin())->first;
    choose(window->getFathersOccupationSelect(), second);
    EXPECT_EQ(value(window, "character.fathers-occupation"), second);
    EXPECT_GE(window->getFathersOccupationDescription()->getLineCount(), 1u);
}

TEST_F(LaterCreationPages, ANamedCharacterWithoutParentsMayGoOnUntilTheFirstEdit)
{
    RefPointer<Serkala::SimulationObjectInstance> loaded(
        new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
    setNewCharacterValues(*loaded);
    // Set after setNewCharacterValues so that the defaults cannot replace it. The parents' names
    // stay unset.
    loaded->setValue("character.name", Variant("Orla"));
    CreateCharacterWindow* window = open(loaded.get());
    while (window->getStep() < 5)
        next(window);
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    // The first edit makes the page judge all three names. A single letter is enough for the
    // mother, since a name for the father alone then enables the button.
    type(window->getMothersNameEntry(), "m");
    EXPECT_FALSE(window->getNextButton()->getEnabled()) << "the father is still unnamed";
    buttonsNamed(window->getPage(5), "G")[1]->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
}

TEST_F(LaterCreationPages, EducationStoresTheFirstSchoolAndAcademyAndSplitsTheHeightBetweenItsPanes)
{
    CreateCharacterWindow* window = open();
    walkTo(window, 6);
    const ValueMap& schools = constants().getConstant("species.veskari.schools").getMap();
    const ValueMap& academies = constants().getConstant("species.veskari.academies").getMap();
    EXPECT_EQ(value(window, "character.school"), schools.begin()->first);
    EXPECT_EQ(value(window, "character.academy"), academies.begin()->first);
    EXPECT_GE(window->getSchoolDescription()->getLineCount(), 2u) << "the description and its effects";
    EXPECT_GE(window->getAcademyDescription()->getLineCount(), 2u);

    std::vector<ZylGUI::SelectWidget*> selects = widgetsOf<ZylGUI::SelectWidget>(window->getPage(6));
    ASSERT_EQ(selects.size(), 2u);
    // Taken before the school changes, to show that choosing a school does not touch the academy's
    // pane.
    const size_t academyLines = window->getAcademyDescription()->getLineCount();
    choose(selects[0], "temple-school");
    EXPECT_EQ(value(window, "character.school"), "temple-school");
    EXPECT_EQ(window->getAcademyDescription()->getLineCount(), academyLines) << "the academy pane stays";
    choose(selects[1], "smiths-hall");
    EXPECT_EQ(value(window, "character.academy"), "smiths-hall");

    // A page 400 high: panes of 120, the second header at 190, its select at 220, its pane at 250.
    ZylGUI::ContainerWidget* page = window->getPage(6);
    // The build derives the panes from the page's height, so the size is set before rebuilding.
    // Two panes of 120 use 240 of the 400 and leave 160 for headers, selects and gaps; the second
    // pane runs from 250 to 370.
    page->setSize(page->getSize().x, 400.0f);
    window->buildEducationPage();
    EXPECT_EQ(value(window, "character.school"), "temple-school") << "a rebuild keeps the choice";
    EXPECT_FLOAT_EQ(window->getSchoolDescription()->getSize().y, 120.0f);
    EXPECT_FLOAT_EQ(window->getAcademyDescription()->getSize().y, 120.0f);
    EXPECT_FLOAT_EQ(window->getAcademyDescription()->getPosition().y, 250.0f);
    ZylGUI::Widget* header = textWidget(page, "Adult Education & Experience");
    ASSERT_NE(header, nullptr);
    EXPECT_FLOAT_EQ(header->getPosition().y, 190.0f);
    // The rebuild makes new widgets, so the earlier pointers are replaced. A count of two also
    // shows that the old selects are gone.
    selects = widgetsOf<ZylGUI::SelectWidget>(page);
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_FLOAT_EQ(selects[1]->getPosition().y, 220.0f);
}

TEST_F(LaterCreationPages, TheSpectrumStartsFromSeedFifteenAndEachExperienceAddsToItsOwnBins)
{
    // Experiences with a point at x 0.5, and a negative one at x 1, which falls past the last bin.
    addConstants({{"species",
                   map({{"veskari", map({{"positive-experiences", map({{"edge", experience({Vector2(0.5f, 1.0f)})}})},
                                         {"negative-experiences",
                                          map({{"edge", experience({Vector2(0.5f, 1.0f), Vector2(1.0f, 5.0f)})}})}})}})}});
    CreateCharacterWindow* window = open();
    walkTo(window, 7);
    // Repeats the page's own draws to get the expected curve: the same seed, the same range and
    // one draw per bin in order. A change to any of these in the page has to be made here too.
    ZylEngine::Math::RandomGenerator random(15);
    random.seed(15);
    std::array<float, 12> base{};
    for (float& bin : base)
        bin = random.randomRange(0.0f, 0.25f);
    auto expectCurve = [&](std::array<float, 12> expected, const char* what) {
        const std::vector<Vector2>& points = window->getSpectrumWidget()->getSpectrum().getPointList();
        ASSERT_EQ(points.size(), 12u) << what;
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_FLOAT_EQ(points[i].x, expected[i]) << what << " bin " << i;
            // The amount lies on x and the bin's place on y, from 0 for bin 0 to 1 for bin 11; bin
            // 5 sits at 5/11, about 0.45.
            EXPECT_FLOAT_EQ(points[i].y, float(i) / 11.0f) << what << " bin " << i;
        }
    };
    expectCurve(base, "no experience");
    ZylGUI::ContainerWidget* page = window->getPage(7);
    std::array<float, 12> positive = base;
    // The same x of 0.5 lands in bin 5 for a positive experience and in bin 6 for a negative one.
    positive[5] += 1.0f;
    choose(statSelect(page, "personality.positive-experience"), "edge");
    EXPECT_EQ(value(window, "character.personality.positive-experience"), "edge");
    expectCurve(positive, "positive at 0.5");
    // Starts from the positive curve, because the second experience adds to the first. The
    // negative point at x 1 carries 5, so it would stand out in whichever bin it wrongly reached.
    std::array<float, 12> both = positive;
    both[6] += 1.0f;
    choose(statSelect(page, "personality.negative-experience"), "edge");
    expectCurve(both, "negative at 0.5 and 1");
    // Going to "none" and back must give the same curve. If choices piled up on the previous
    // curve, bin 5 would hold the base plus 2 here.
    choose(statSelect(page, "personality.positive-experience"), "none");
    choose(statSelect(page, "personality.positive-experience"), "edge");
    expectCurve(both, "the same choices again");

    // A dragged slider writes its value; the build stored what the other selects show.
    std::vector<ZylGUI::ScrollWidget*> sliders = widgetsOf<ZylGUI::ScrollWidget>(page);
    ASSERT_EQ(sliders.size(), 8u);
    EXPECT_FLOAT_EQ(sliders[0]->getValue(), 0.5f);
    // A drag is a press, a motion and a release, in that order. It ends far to the right, which
    // takes the slider from 0.5 to its maximum of 1.
    sliders[0]->onMousePressed(ZylInput::MOUSE_LEFT_BUTTON, Vector2(115.0f, 7.0f));
    sliders[0]->onMouseMotion(Vector2(200.0f, 0.0f), Vector2(400.0f, 7.0f));
    sliders[0]->onMouseReleased(ZylInput::MOUSE_LEFT_BUTTON, Vector2(400.0f, 7.0f));
    EXPECT_FLOAT_EQ(sliders[0]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(window->getCharacter()->getValue("character.personality.social").getAsFloat(), 1.0f);
    // Not chosen in this test: the value comes from building the page.
    EXPECT_EQ(value(window, "character.personality.favorite-food"), "fish");

    // The favourite colour is stored and the backdrop fades to it.
    std::vector<ZylGUI::ColorSelectWidget*> colors = widgetsOf<ZylGUI::ColorSelectWidget>(page);
    ASSERT_EQ(colors.size(), 1u);
    // The handler is called directly with the list it expects, the colour as first element,
    // instead of clicking in the colour field.
    window->onFavoriteColorSelected(colors[0], ValueList{Variant(Color(0.0f, 1.0f, 0.0f, 1.0f))});
    EXPECT_TRUE(sameColor(window->getCharacter()->getValue("character.favorite-color").getAsColor(),
                          Color(0.0f, 1.0f, 0.0f, 1.0f)));
    ASSERT_NE(app->getCurentBackdropScene(), nullptr);
    // The target is compared because the visible colour takes some frames to reach it.
    EXPECT_TRUE(sameColor(app->getCurentBackdropScene()->getBackgroundTargetColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
}

TEST_F(LaterCreationPages, BonusesBeyondThePointsHoldThePlayerOnTheDifficultyPage)
{
    CreateCharacterWindow* window = open();
    walkTo(window, 8);
    ZylGUI::TextWidget* points = window->getBonusPointsText();
    EXPECT_EQ(points->getText(), "1") << "\"normal\" grants one point";
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(window->getDifficultyDescription()->getLineCount(), 4u);

    std::vector<ZylGUI::CheckListWidget*> lists = widgetsOf<ZylGUI::CheckListWidget>(window->getPage(8));
    ASSERT_EQ(lists.size(), 2u);
    const ValueMap& bonuses = constants().getConstant("species.veskari.bonuses").getMap();
    const ValueMap& handicaps = constants().getConstant("species.veskari.handicaps").getMap();
    // Costs 2: the single point of "normal" becomes 1 - 2 = -1. A negative total turns the text
    // reddish, disables Next and closes step 9.
    check(lists[1], rowOf(bonuses, "quick-learner"));
    EXPECT_EQ(points->getText(), "-1");
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 0.5f, 0.5f, 1.0f)));
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(window->getMaxStep(), 8);
    EXPECT_FALSE(state->getProgressWindow()->getLabel(9)->getEnabled());
    // Costs 1, so -1 becomes -2. Options can still be ticked while the total is negative.
    check(lists[1], rowOf(bonuses, "keen-nose"));
    EXPECT_EQ(points->getText(), "-2");
    // A second click on the same box unticks it and returns its 2 points: -2 + 2 = 0. Zero is
    // enough to go on.
    check(lists[1], rowOf(bonuses, "quick-learner"));
    EXPECT_EQ(points->getText(), "0");
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    // Getting out of debt enables Next but does not reopen step 9; pressing Next does that.
    EXPECT_EQ(window->getMaxStep(), 8) << "the limit stays";
    // The type is asserted before the value is read as a list.
    ASSERT_EQ(window->getCharacter()->getValue("character.bonuses").getType(), Variant::ValueType::List);
    const ValueList chosen = window->getCharacter()->getValue("character.bonuses").getList();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].getAsString(), "keen-nose");

    // A handicap earns its points; another level recounts with the options kept.
    check(lists[0], rowOf(handicaps, "fear-of-water"));
    EXPECT_EQ(points->getText(), "3");
    // The total falls by one, from 3 to 2, because "hard" grants no point where "normal" grants
    // one: 0 - 1 + 3 = 2.
    choose(widgetsOf<ZylGUI::SelectWidget>(window->getPage(8)).at(0), "hard");
    EXPECT_EQ(value(window, "character.difficulty"), "hard");
    EXPECT_EQ(points->getText(), "2");
    next(window);
    EXPECT_EQ(window->getStep(), 9);
    EXPECT_EQ(window->getMaxStep(), 9);
}

TEST_F(LaterCreationPages, TheDescriptionIsComposedOnceCutAtTheLimitAndCounted)
{
    CreateCharacterWindow* window = open();
    walkTo(window, 9);
    EXPECT_EQ(window->getNextButton()->getText(), "Save");
    // The text composed when the page was built; later presses of Generate are compared with it.
    const std::string generated = value(window, "character.description");
    EXPECT_NE(generated.find("Ilsa"), std::string::npos) << generated;
    EXPECT_EQ(window->getDescriptionEntry()->getText(), generated);
    ZylGUI::ButtonWidget* generate = buttonsNamed(window->getPage(9), "Generate").at(0);
    clear(window->getDescriptionEntry());
    EXPECT_EQ(value(window, "character.description"), "");
    // Pressed twice so that a second composition would show up if it were appended or varied.
    generate->onClicked(Vector2(1.0f, 1.0f));
    generate->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_EQ(window->getDescriptionEntry()->getText(), generated) << "Generate draws nothing at random";

    const Color none(0.0f, 0.0f, 0.0f, 0.0f), orange(1.0f, 0.75f, 0.25f, 1.0f), red(1.0f, 0.25f, 0.25f, 1.0f);
    // The lengths sit on both sides of each threshold. Orange starts at nine tenths of the limit,
    // 270 of 300 and 180 of 200, and red at the limit itself.
    const struct {
        bool quote;
        int length;
        Color color;
    } counts[] = {{false, 269, none}, {false, 270, orange}, {false, 299, orange}, {false, 300, red},
                  {true, 179, none},  {true, 180, orange},  {true, 200, red}};
    for (const auto& c : counts) {
        ZylGUI::TextEntryWidget* entry = c.quote ? window->getQuoteEntry() : window->getDescriptionEntry();
        ZylGUI::TextWidget* counter = c.quote ? window->getQuoteCounter() : window->getDescriptionCounter();
        // The entry still holds the previous row's letters, which would otherwise be counted too.
        clear(entry);
        type(entry, std::string(size_t(c.length), 'a'));
        EXPECT_EQ(counter->getText(), std::to_string(c.length) + (c.quote ? " of 200 Characters" : " of 300 Characters"));
        EXPECT_TRUE(sameColor(counter->getColor(), c.color)) << c.length;
    }
    // The last row of the table left 200 letters in the quote, so these four must be refused.
    type(window->getQuoteEntry(), "more");
    EXPECT_EQ(value(window, "character.quote").size(), 200u) << "the quote takes 200 at most";

    // A composed text longer than the limit is cut there.
    addConstants({{"disciplines", map({{"zz-long", map({{"title", Variant("Long")},
                                                        {"brief-flavor-text", Variant(std::string(400, 'z'))}})}})}});
    // Gives the character the added discipline, so that composing picks up its text. The window is
    // already open, so this counts on Generate looking the constants up at the click.
    window->getCharacter()->setValue("character.disciplines.zz-long", Variant(50000.0f));
    generate->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_EQ(value(window, "character.description").size(), 300u);
    EXPECT_EQ(window->getDescriptionCounter()->getText(), "300 of 300 Characters");
}

TEST_F(LaterCreationPages, ALoadedCharacterNamingDataTheConstantsLackIsLoggedAndThePageStillBuilds)
{
    // Each row plants one value that the constants do not know and pairs it with the page that
    // looks it up. The expected log text is the path of the failed lookup.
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
    for (const auto& row : rows) {
        // SetUp runs once for the whole test, so each row clears the log itself; otherwise a
        // message from an earlier row could pass for this one.
        log->lines.clear();
        RefPointer<Serkala::SimulationObjectInstance> loaded(
            new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
        setNewCharacterValues(*loaded);
        loaded->setValue("character.name", Variant("Orla"));
        loaded->setValue(row.name, row.value);
        CreateCharacterWindow* window = open(loaded.get());
        // Jumps straight to the page, so the conditions on Next of the pages before it play no
        // part.
        EXPECT_NO_THROW(window->setStep(row.step)) << row.name;
        EXPECT_EQ(window->getStep(), row.step);
        EXPECT_FALSE(window->getPage(row.step)->getChildren().empty()) << "the page keeps what it built";
        EXPECT_TRUE(log->has(row.logged)) << row.logged;
        // Cancels this row's state before the next one opens. GoogleTest's own call after the last
        // row then finds nothing to close.
        TearDown();
    }
}

TEST_F(LaterCreationPages, TheChoicesOfEveryPageLandInTheSavedFile)
{
    const fs::path file = fs::path(app->getSaveGameDataLocation()) / "characters" / "v1" / "Ilsa.character.json";
    // Removed first, so that finding the file later proves this save wrote it. The file is named
    // after the stored name, "Ilsa", though "ilsa" is typed.
    fs::remove(file);
    CreateCharacterWindow* window = open();
    // Stops on the names page without filling it in, so the names are typed below.
    walkTo(window, 5);
    clear(window->getCharacterNameEntry());
    type(window->getCharacterNameEntry(), "ilsa");
    type(window->getFathersNameEntry(), "garan");
    type(window->getMothersNameEntry(), "mira");
    // The last entry, because the first is what the page stores by itself; a different value shows
    // that the choice was saved.
    choose(window->getMothersOccupationSelect(),
           std::prev(constants().getConstant("species.veskari.parent-occupations").getMap().end())->first);
    const std::string mothersOccupation = value(window, "character.mothers-occupation");
    next(window);
    choose(widgetsOf<ZylGUI::SelectWidget>(window->getPage(6)).at(1), "hunters-lodge");
    next(window);
    ZylGUI::ContainerWidget* personality = window->getPage(7);
    choose(statSelect(personality, "personality.negative-experience"), "great-flood");
    choose(statSelect(personality, "personality.favorite-season"), "winter");
    // Index 6 in creation order is the slider stored as character.disposition.gods.
    ZylGUI::ScrollWidget* gods = widgetsOf<ZylGUI::ScrollWidget>(personality).at(6);
    // A press near the left end without a drag lowers the value. The exact result is read back
    // from the slider and later compared with the file.
    gods->onMousePressed(ZylInput::MOUSE_LEFT_BUTTON, Vector2(1.0f, 7.0f));
    gods->onMouseReleased(ZylInput::MOUSE_LEFT_BUTTON, Vector2(1.0f, 7.0f));
    const float godsValue = gods->getValue();
    EXPECT_LT(godsValue, 0.5f);
    next(window);
    choose(widgetsOf<ZylGUI::SelectWidget>(window->getPage(8)).at(0), "easy");
    // Next is pressed right after this, so the points of "easy" have to cover this bonus.
    check(widgetsOf<ZylGUI::CheckListWidget>(window->getPage(8)).at(1),
          rowOf(constants().getConstant("species.veskari.bonuses").getMap(), "family-heirloom"));
    next(window);
    type(window->getQuoteEntry(), "The river remembers.");
    const std::string description = value(window, "character.description");
    next(window); // Save
    ASSERT_TRUE(fs::exists(file));
    // Read back from disk, so the checks below do not depend on what the window still holds in
    // memory.
    RefPointer<Serkala::SimulationObjectInstance> saved(CharacterFile::read(file.string()));
    auto text = [&](const char* name) { return saved->getValue(name).getAsString(); };
    EXPECT_EQ(text("character.name"), "Ilsa");
    EXPECT_EQ(text("character.fathers-name"), "Garan");
    EXPECT_EQ(text("character.mothers-name"), "Mira");
    EXPECT_EQ(text("character.mothers-occupation"), mothersOccupation);
    EXPECT_EQ(text("character.academy"), "hunters-lodge");
    EXPECT_EQ(text("character.personality.negative-experience"), "great-flood");
    EXPECT_EQ(text("character.personality.favorite-season"), "winter");
    EXPECT_FLOAT_EQ(saved->getValue("character.disposition.gods").getAsFloat(), godsValue);
    EXPECT_EQ(text("character.difficulty"), "easy");
    ASSERT_EQ(saved->getValue("character.bonuses").getType(), Variant::ValueType::List);
    ASSERT_EQ(saved->getValue("character.bonuses").getList().size(), 1u);
    EXPECT_EQ(saved->getValue("character.bonuses").getList()[0].getAsString(), "family-heirloom");
    EXPECT_EQ(text("character.quote"), "The river remembers.");
    EXPECT_EQ(text("character.description"), description);

    // Saving left creation for the view of the character: back to the menu from there.
    frames(1);
    // There may be no active window; in that case there is nothing to click.
    if (ZylGUI::Window* view = app->getDefaultGui().getActiveWindow())
        for (ZylGUI::ButtonWidget* back : buttonsNamed(view->getRoot(), "Back"))
            back->onClicked(Vector2(1.0f, 1.0f));
    frames(1);
    // Creation has already been left by saving, so the state is dropped here and TearDown does not
    // press Cancel on it.
    state.release();
}
