// The creation pages' fixture: the program started once for the suite with the fixture species
// merged into the archive's constants, and the steps a player takes on the pages.
#include "CreationPagesFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Serkala/CompositeMeshComponent.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Render/Renderer.h"

namespace CreationPagesTest {

Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }

// The option lists are order-sensitive test data: tests rely on positions and on neighbours, so a
// new row can shift what follows it. The parameters "skin-color" and "markings" are used by more
// than one row on purpose of covering shared values.
ValueMap fixtureConstants()
{
    // Returns a plain map instead of a Variant so that a row such as the follower can be given
    // more keys before it is wrapped.
    auto color = [](const std::string& title, const std::string& category, const std::string& parameter) {
        return ValueMap{{"category", Variant(category)}, {"type", Variant("color")}, {"title", Variant(title)},
                        {"parameter", Variant(parameter)}};
    };
    // Its own colour goes to "belly-color", its mode to "belly-mode", and the colour it can match
    // is the parameter of the "Skin" row.
    ValueMap follower = color("Follower", "Alpha", "belly-color");
    follower["mode-parameter"] = Variant("belly-mode");
    follower["match-mode-enabled"] = Variant(true);
    follower["match-mode-parameter"] = Variant("skin-color");
    // Has both its own options and a source table. The source holds the single id "wrong", so a
    // result shows at once which of the two was used. "spots" asks for a bloodline that the
    // species lacks, "points" has no title, and the row's own requirement is a list that contains
    // "druna" but not "tarvi".
    ValueMap pictured{{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Pictured")},
                      {"parameter", Variant("markings")}, {"image", Variant("textures/creation/species/veskari.png")},
                      {"options-source", Variant("fixture-markings")},
                      {"options", map({{"stripes", map({{"title", Variant("Stripes")}})},
                                       {"spots", map({{"requirements", map({{"bloodline", Variant("nobody")}})}})},
                                       {"points", map({})}})},
                      {"requirements", map({{"bloodline", Variant(ValueList{Variant("x"), Variant("druna")})}})}};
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
    // Covers a morph without a range, one with a range of -1 to 2 that isn't centred on zero, and
    // a colour row among the morphs.
    ValueList bodyOptions{
        map({{"category", Variant("Body")}, {"type", Variant("morph")}, {"title", Variant("Plain")},
             {"parameter", Variant("build")}}),
        map({{"category", Variant("Body")}, {"type", Variant("morph")}, {"title", Variant("Ranged")},
             {"parameter", Variant("belly")}, {"range-min", Variant(-1.0f)}, {"range-max", Variant(2.0f)}}),
        map({{"category", Variant("Body")}, {"type", Variant("color")}, {"title", Variant("Colour row")},
             {"parameter", Variant("skin-color")}})};
    // "druna" sets a minimum without a maximum, and "tarvi" has a constants table with nothing in
    // it.
    ValueMap bloodlines{{"druna", map({{"constants", map({{"Build", map({{"min", Variant(0.0f)}})}})}})},
                        {"tarvi", map({{"constants", map({})}})}};
    ValueMap fixture{{"enabled", Variant(false)},
                     {"sexes", map({{"female", map({{"title", Variant("Female")}})}, {"male", map({})}})},
                     {"bloodlines", Variant(bloodlines)},
                     {"color-options", Variant(colorOptions)},
                     {"body-options", Variant(bodyOptions)}};
    // The two marking and hair tables sit beside "species" at the top level, under the names that
    // the options-source keys use.
    return ValueMap{{"species", map({{"fixture", Variant(fixture)}})},
                    {"fixture-hair", map({{"short", map({})}, {"long", map({})}})},
                    {"fixture-markings", map({{"wrong", map({})}})}};
}

// Adds to the text already in the entry, so call clear first to replace it. A failed assertion
// leaves this function but not its caller.
void type(ZylGUI::TextEntryWidget* entry, const std::string& text)
{
    ASSERT_NE(entry, nullptr);
    for (char c : text)
        entry->onCharacter(c);
}

void clear(ZylGUI::TextEntryWidget* entry)
{
    ASSERT_NE(entry, nullptr);
    // The loop ends when the entry reports empty text, so it relies on each character 8 taking
    // something away.
    while (!entry->getText().empty())
        entry->onCharacter(8);
}

// An id that isn't in the table gives the table's size, one past the last row, and not -1 as
// entryIndex does. In the fixture's sexes, "female" is 0 and "male" is 1.
int tableRow(const ValueMap& table, const std::string& id)
{
    return int(std::distance(table.begin(), table.find(id)));
}

void CreationPages::SetUpTestSuite()
{
    // Leaves app null, which SetUp, TearDown and TearDownTestSuite test for before they touch the
    // program.
    if (!std::getenv("DISPLAY"))
        return;
    folder = DemoTest::makeRunFolder("serkala-demo-pages");
    fs::create_directories(folder / "fixture" / "pagefixture");
    previous = DemoTest::enterRunFolder(folder);
    app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
    DemoTest::startProgram(*app);

    // The fixture species joins the archive's constants.
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(fixtureConstants(), text);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the service reads it below.
    std::ofstream(folder / "fixture" / "pagefixture" / "fixture.json", std::ios::binary) << text;
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
    // The source is rooted at the "fixture" folder, so the path given to the service is just
    // "pagefixture". It must be added before that call for the file to be found.
    resources.addSource(new ZylEngine::IO::FileResourceManagerSource("page-fixture", (folder / "fixture").string()));
    constants().initialize("pagefixture");

    errors = new ErrorLines();
    // Attached after the start and the merge, so error lines logged during those are not
    // collected.
    dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).addListener(errors.get());
    app->getDefaultGui().setPointerSource(&pointer);
    app->setShadowsEnabled(false);
}

// Undoes the setup while the program still exists: the GUI and the log let go of the test's
// objects first, then the states go, then the program. The run folder is left last, once nothing
// of the program is using it.
void CreationPages::TearDownTestSuite()
{
    if (!app)
        return;
    app->getDefaultGui().setPointerSource(nullptr);
    dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).removeListener(errors.get());
    errors.release();
    app->getStateManager().popAllStates();
    app->shutdown();
    delete app;
    app = nullptr;
    DemoTest::leaveRunFolder(folder, previous);
}

void CreationPages::SetUp()
{
    // The failure returns from SetUp and keeps the test body from running, but the framework still
    // calls TearDown.
    if (!app)
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    state = new CreateCharacterState(ValueMap());
    app->getStateManager().pushStateNextFrame(state.get());
    // The push takes effect with the next frame, so one has to run before the window and the
    // character are fetched.
    frames(1);
    window = state->getCreationWindow();
    character = state->getCharacter();
    // Drops what was logged while the state opened, so logged() answers for the test's own steps.
    errors->lines.clear();
}

void CreationPages::TearDown()
{
    if (!app)
        return;
    app->getStateManager().popStateNextFrame();
    // The frame carries out the pop while the fixture still holds its reference to the state.
    frames(1);
    state.release();
}

// Row rectangles count from the top of the client area: with the client at 200 and the row at 40,
// the click lands at 248. An index out of range, such as the -1 of entryIndex, makes at() throw.
// The list isn't scrolled first.
void CreationPages::clickRow(ZylGUI::ImageListWidget* list, int index)
{
    const ZylGUI::Rectangle client = list->getClientRectangle();
    const ZylGUI::Rectangle row = list->layoutRows().at(size_t(index));
    clickAt(Vector2(client.left + 150.0f, client.top + row.top + 8.0f));
}

// Moves the nearest scrolling ancestor and no other, by just the distance that sticks out. With
// the page ending at 600, the widget at 640 and an offset of 10, the new offset is 50. Without
// such an ancestor nothing happens.
void CreationPages::scrollIntoView(ZylGUI::Widget* widget)
{
    for (ZylGUI::Widget* up = widget->getParent(); up; up = up->getParent())
        if (auto* page = dynamic_cast<ZylGUI::ScrollingContainerWidget*>(up)) {
            const ZylGUI::Rectangle shown = page->getClientRectangle(), r = widget->getScreenRectangle();
            if (r.bottom > shown.bottom)
                page->setScrollOffset(page->getScrollOffset() + r.bottom - shown.bottom);
            else if (r.top < shown.top)
                page->setScrollOffset(page->getScrollOffset() - (shown.top - r.top));
            return;
        }
}

void CreationPages::choose(ZylGUI::SelectWidget* select, int row)
{
    // Has to come before the click, which aims at the widget's current place on the screen.
    scrollIntoView(select);
    click(select);
    ASSERT_TRUE(select->isOpen());
    const ZylGUI::Rectangle popup = select->getPopupRectangle();
    // The popup shows at most ten rows inside a border of one pixel above and below. A height of
    // 202 with 25 entries gives (202 - 2) / 10 = 20 per row, and row 3 is clicked 1 + 20 * 3.5 =
    // 71 below the top. The row must be under 10, since the popup isn't scrolled.
    const float height = (popup.getHeight() - 2.0f) / float(std::min<size_t>(select->getEntryCount(), 10));
    clickAt(Vector2(popup.left + 20.0f, popup.top + 1.0f + height * (float(row) + 0.5f)));
}

void CreationPages::dragToEnd(ZylGUI::ScrollWidget* slider, bool right)
{
    scrollIntoView(slider);
    const ZylGUI::Rectangle r = slider->getClientRectangle();
    const float span = slider->getRange().y - slider->getRange().x;
    // The press has to hit the thumb where it stands now. A range of -1 to 2 with value 0 gives
    // 1/3, and in a client area 308 wide the thumb is 4 + 300 / 3 = 104 from the left. A range
    // without width counts as 0 to avoid dividing by zero.
    const float fraction = span != 0.0f ? (slider->getValue() - slider->getRange().x) / span : 0.0f;
    const Vector2 thumb(r.left + 4.0f + (r.getWidth() - 8.0f) * fraction, (r.top + r.bottom) * 0.5f);
    press(thumb);
    // Moves in four steps of 150 pixels, as a drag would, and ends 600 from the start, beyond the
    // end of any narrower track.
    for (int i = 1; i <= 4; ++i)
        moveTo(Vector2(thumb.x + (right ? 1.0f : -1.0f) * 150.0f * float(i), thumb.y));
    release(pointer.at);
    frames(1, 0.0f);
}

// The root itself is not tested, and a match comes before the matches below it. Names are compared
// exactly, so a derived class with a name of its own isn't found under its base.
std::vector<ZylGUI::Widget*> CreationPages::find(ZylGUI::Widget* root, const std::string& className)
{
    std::vector<ZylGUI::Widget*> out;
    for (const auto& child : root->getChildren()) {
        if (child->getClassName() == className)
            out.push_back(child.get());
        for (ZylGUI::Widget* below : find(child.get(), className))
            out.push_back(below);
    }
    return out;
}

// Gives the first exact match in depth-first order, or null, which callers must test before
// clicking.
ZylGUI::Widget* CreationPages::findText(ZylGUI::Widget* root, const std::string& text)
{
    for (ZylGUI::Widget* widget : find(root, "TextWidget"))
        if (widget->getText() == text)
            return widget;
    return nullptr;
}

int CreationPages::entryIndex(ZylGUI::ImageListWidget* list, const std::string& id)
{
    for (size_t i = 0; i < list->getEntryCount(); ++i)
        if (list->getEntry(int(i))->getValue().getAsString() == id)
            return int(i);
    return -1;
}

ZylGraphics::Image CreationPages::picture()
{
    auto* compositor = dynamic_cast<Serkala::CompositeMeshComponent*>(character->getComponent("compositor"));
    // Reports work left while the compositor or one of its texture or mesh compositors is dirty or
    // waits for resources. Without a composite mesh component there is nothing to wait for and the
    // picture is taken after the last few frames.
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
    // Running out of time raises no failure: the picture is then taken as things stand. Frames of
    // zero seconds let loading advance without moving the animation.
    while (busy() && std::chrono::steady_clock::now() < deadline)
        frames(1, 0.0f);
    frames(3, 0.0f);
    const fs::path file = folder / "preview.png";
    // Each call overwrites the same file, but the result is read back into an image of its own, so
    // an earlier picture stays valid for compare.
    ZylGraphics::Renderer::Get()->saveScreenshot(file.string(), false);
    ZylGraphics::Image image;
    ZylEngine::IO::FileStream stream;
    stream.open(file.string(), "rb");
    image.read(stream, "png");
    return image;
}

Color CreationPages::pixel(const ZylGraphics::Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    // Both formats are read with blue in the first byte and red in the third. Bytes 0, 128, 255
    // then give red 1, green about 0.5 and blue 0. Alpha is ignored and returned as 1.
    const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 ||
                      image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
    return bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f)
                : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
}

// The light and red-minus-blue fields are sums over the counted pixels, so divide by pixels, when
// it isn't zero, to get a mean. The area comes from the first picture, so the second must be at
// least as large: at 1280 by 720 it spans 520 to 860 across and 130 to 590 down.
CreationPages::Difference CreationPages::compare(const ZylGraphics::Image& a, const ZylGraphics::Image& b)
{
    Difference d;
    const ZylGUI::Rectangle area = previewArea(a);
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x) {
            const Color ca = pixel(a, x, y), cb = pixel(b, x, y);
            // The limit applies to the three channels together: a change of 8/255 in each sums to
            // about 0.094 and is skipped, while 9/255 in each gives about 0.106 and counts.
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

// Entries are read through the selection, so the loop selects them in turn and puts the shown one
// back afterwards. It doesn't stop at a match: with duplicate ids the last one wins, and an
// unknown id gives -1.
int CreationPages::rowOf(ZylGUI::SelectWidget* select, const std::string& id)
{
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

void CreationPages::choose(ZylGUI::SelectWidget* select, const std::string& id)
{
    ASSERT_NE(select, nullptr);
    const int row = rowOf(select, id);
    // Stops an unknown id here, before a row of -1 could turn into a click above the popup.
    ASSERT_GE(row, 0) << id;
    choose(select, row);
}

void CreationPages::check(ZylGUI::CheckListWidget* list, int row)
{
    ASSERT_NE(list, nullptr);
    const ZylGUI::Rectangle client = list->getClientRectangle();
    // Probes downward a pixel at a time in the list's own coordinates until the wanted row becomes
    // current, which finds its upper edge. The real click then goes to the box near the left
    // border in screen coordinates, 2 pixels further down to be inside the row. Rows above become
    // current on the way.
    for (float y = 1.0f; y < client.getHeight(); y += 1.0f) {
        list->onClicked(Vector2(100.0f, y));
        if (list->getCurrent() == row) {
            clickAt(Vector2(client.left + 9.0f, client.top + y + 2.0f));
            return;
        }
    }
    FAIL() << "no row " << row;
}

void CreationPages::next()
{
    ASSERT_TRUE(window->getNextButton()->getEnabled()) << "step " << window->getStep();
    const int step = window->getStep();
    click(window->getNextButton());
    // Checks that the press moved exactly one step, so a page that refuses or skips is reported at
    // the step where it happens.
    ASSERT_EQ(window->getStep(), step + 1);
}

// Walks forward only: at or past the step it does nothing. Naming happens on step 5 before Next is
// pressed there, so a walk that starts later leaves the names as they are.
void CreationPages::walkTo(int step)
{
    while (window->getStep() < step) {
        if (window->getStep() == 5) {
            clear(window->getCharacterNameEntry());
            type(window->getCharacterNameEntry(), "ilsa");
            type(window->getFathersNameEntry(), "garan");
            type(window->getMothersNameEntry(), "mira");
        }
        next();
    }
}

// Nothing here takes the values out again, and the service belongs to the program that the whole
// suite shares, so use ids that other tests don't depend on.
void CreationPages::addConstants(const ValueMap& values)
{
    const fs::path extra = folder / "fixture" / "pageextra";
    fs::create_directories(extra);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(values, text);
    std::ofstream(extra / "extra.json", std::ios::binary) << text;
    constants().initialize("pageextra");
    // Removed once loaded, so the next call reads its own values and none from this one.
    fs::remove_all(extra);
}

// Looks for the text anywhere within a line, so a distinctive part of the message is enough.
bool CreationPages::logged(const std::string& text)
{
    return std::any_of(errors->lines.begin(), errors->lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace CreationPagesTest
