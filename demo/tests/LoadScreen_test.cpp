// The Load screen in the program's own process: the fixture characters listed by stem with their
// texts and previewed, an empty folder, a named pipe and oversized files beside them, Delete into
// the desktop trash, Edit into creation, the saved thumbnails over the rows' colours, and a
// thumbnail saved again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "support/CharacterScreensFixture.h"
#include "support/OutsideImages.h"

namespace CharacterScreensTest {
namespace {

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// A character whose scale reads as text that is no vector.
class UnscaledCharacter : public Serkala::SimulationObjectInstance {
public:
    Variant getValue(const std::string& path) const override
    {
        return path == "compositor.scale" ? Variant("none") : Serkala::SimulationObjectInstance::getValue(path);
    }
};

TEST_F(CharacterScreens, TheListShowsTheReadableCharactersByStemWithTheirTexts)
{
    const size_t corruptBefore = countOf(readFile(log), "'Broken.character.json' cannot be read");
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    ZylGUI::ImageListWidget* list = window->getList();
    ASSERT_EQ(list->getEntryCount(), 4u);
    const struct {
        const char* stem;
        const char* title;
        const char* kind;
        const char* quote;
        bool thumbnail;
    } expected[] = {{"Amy", "Amy da'Quessan", "Veskari Female Druna", "\"Hi\"", true},
                    {"Nomad", "Nomad da'Wanderer", "Veskari Female Druna", "", false},
                    {"Zed", "Zeddy da'Quessan", "Veskari Male Druna/Olven", "", true},
                    {"a", "a da'Quessan", "Veskari Female Olven", "", false}};
    for (int i = 0; i < 4; ++i) {
        const auto& e = expected[i];
        ZylGUI::ImageListWidgetEntry* entry = list->getEntry(i);
        EXPECT_EQ(stemOf(list, i), e.stem);
        EXPECT_EQ(entry->getTitle(), e.title);
        EXPECT_EQ(entry->getTexture() != nullptr, e.thumbnail) << e.stem;
        EXPECT_EQ(entry->getSelected(), i == 0) << e.stem;
        ASSERT_EQ(entry->getLines().size(), 3u) << "the quote's line is there also when empty";
        EXPECT_EQ(entry->getLines()[0]->getText(), e.kind);
        EXPECT_EQ(entry->getLines()[0]->getFontName(), "Italics");
        EXPECT_FLOAT_EQ(entry->getLines()[0]->getColor().a, list->getRenderColor().a * 0.5f);
        EXPECT_EQ(entry->getLines()[2]->getText(), e.quote);
        EXPECT_EQ(entry->getLines()[2]->getAlignment(), ZylGraphics::TextAlignCenter);
    }
    EXPECT_EQ(list->getEntry(0)->getLines()[1]->getText(), "Keeps bees.");
    // The corrupt file is told once per reading; the untitled origin once at all.
    EXPECT_EQ(countOf(readFile(log), "'Broken.character.json' cannot be read"), corruptBefore + 1);
    state->loadCharacters();
    window->refreshCharacterList();
    EXPECT_EQ(countOf(readFile(log), "'Broken.character.json' cannot be read"), corruptBefore + 2);
    EXPECT_EQ(countOf(readFile(log), "The origin 'wanderer' has no \"origin-title\""), 1u);
    frames(30);
    screen("load-list");
}

TEST_F(CharacterScreens, TheFirstCharacterStandsInThePreviewUntilAnotherIsChosen)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    RefPointer<Serkala::SimulationObjectInstance> preview(window->getPreview());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_TRUE(preview->isActiveClient());
    EXPECT_FALSE(state->getCharacters().at("Amy")->isActiveClient()) << "the listed instance is never shown";
    ZylGraphics::SceneNode* node = preview->getSceneNode();
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->getPosition().x, 0.3f, 1e-5f);
    EXPECT_NEAR(node->getPosition().y, -1.8f, 1e-5f);
    EXPECT_NEAR(node->getPosition().z, -1.0f, 1e-5f);
    EXPECT_NEAR(yawDegrees(node->getOrientation()), -30.0f, 1e-3f);
    for (ZylGUI::ButtonWidget* b : {window->getViewButton(), window->getShareButton(), window->getEditButton(),
                                    window->getDeleteButton()})
        EXPECT_TRUE(b->getEnabled()) << b->getText();

    // The figure is in the pixels: the frame without it differs where it stands.
    frames(3);
    const ZylGraphics::Image with = screen("load-preview");
    state->getScene()->removeSceneNode(node);
    frames(1, 0.0f);
    const ZylGraphics::Image without = screen("load-preview-hidden");
    state->getScene()->addSceneNode(node);
    const int w = with.getWidth(), h = with.getHeight();
    EXPECT_GT(differing(with, without, 570, 0, w, h), (w - 570) * h / 200) << "the figure covers part of the right side";

    // The same entry again changes nothing; forced, it is shown anew.
    const ZylGUI::ValueList same{Variant(0), window->getList()->getEntry(0)->getValue()};
    window->onCharacterSelected(window->getList(), same);
    EXPECT_EQ(window->getPreview(), preview.get());
    window->onCharacterSelected(window->getList(), ZylGUI::ValueList{Variant(0), same[1], Variant(true)});
    EXPECT_NE(window->getPreview(), preview.get());
    EXPECT_FALSE(preview->isActiveClient());

    // A character whose scale is no vector is selected without a preview; the old one goes.
    RefPointer<Serkala::SimulationObjectInstance> shown(window->getPreview());
    RefPointer<Serkala::SimulationObjectInstance> odd(new UnscaledCharacter());
    ValueMap data;
    data["object-id"] = Variant("Odd");
    data["simulation-object"] = Variant(static_cast<ZylEngine::Base::RefCounted*>(odd.get()));
    window->onCharacterSelected(window->getList(), ZylGUI::ValueList{Variant(1), Variant(data)});
    EXPECT_EQ(window->getPreview(), nullptr);
    EXPECT_EQ(window->getSelectedID(), "Odd");
    EXPECT_FALSE(shown->isActiveClient());
    EXPECT_FALSE(window->getDeleteButton()->getEnabled()) << "no file is listed under that stem";

    // A click on Zed's row previews Zed.
    choose(window->getList(), "Zed");
    EXPECT_EQ(window->getSelectedID(), "Zed");
    EXPECT_EQ(window->getPreview()->getValue("character.name").getAsString(), "Zeddy");
}

TEST_F(CharacterScreens, AnEmptyFolderPreviewsNothingAndDisablesTheButtons)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    RefPointer<Serkala::SimulationObjectInstance> preview(window->getPreview());
    ASSERT_NE(preview, nullptr);
    fs::remove_all(characters);
    state->loadCharacters();
    EXPECT_EQ(window->getList()->getEntryCount(), 0u);
    EXPECT_EQ(window->getPreview(), nullptr);
    EXPECT_FALSE(preview->isActiveClient()) << "the last preview leaves the scene";
    for (ZylGUI::ButtonWidget* b : {window->getViewButton(), window->getShareButton(), window->getEditButton(),
                                    window->getDeleteButton()})
        EXPECT_FALSE(b->getEnabled()) << b->getText();
    EXPECT_TRUE(window->getBackButton()->getEnabled());
    // Share and Delete without a preview do nothing.
    window->onSharePressed(nullptr, ValueList());
    window->onDeletePressed(nullptr, ValueList());
    EXPECT_EQ(window->getQuestion(), nullptr);
    // Back returns to the menu.
    const size_t states = app->getStateManager().getStateCount();
    click(window->getBackButton());
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states - 1);
    EXPECT_FALSE(window->getWindow()->getVisible());
}

TEST_F(CharacterScreens, APipeAndOversizedFilesAreLoggedAndTheOthersListedAtOnce)
{
    // Beside the fixtures: a named pipe under a character file's name, files of 50 MB and 2 MB
    // (their descriptions), and one under the size limit whose description is far longer than
    // a row shows.
    const fs::path pipe = characters / "Pipe.character.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto withDescription = [](const std::string& name, size_t bytes) {
        RefPointer<Serkala::SimulationObjectInstance> made =
            CharacterFixtures::character(name, "female", "druna", "druna", "ostrel");
        made->setValueClient("character.description", Variant(std::string(bytes, 'w')), nullptr);
        CharacterFixtures::writeCharacter(characters / (name + ".character.json"), *made);
    };
    withDescription("Huge", 50u << 20);
    withDescription("Long", 2u << 20);
    withDescription("Wordy", 64u << 10);
    const std::string before = readFile(log);

    bool stuck = false;
    SelectCharacterState* state = loadBesidePipe(pipe, stuck);
    EXPECT_FALSE(stuck) << "reading the folder waited on the pipe";
    ASSERT_NE(state, nullptr);
    ZylGUI::ImageListWidget* list = state->getWindow()->getList();
    ASSERT_EQ(list->getEntryCount(), 5u);
    EXPECT_EQ(stemOf(list, 2), "Wordy");
    const std::string& description = list->getEntry(2)->getLines()[1]->getText();
    EXPECT_EQ(description, std::string(300, 'w') + "...") << "the row gets what it shows";
    const std::string told = readFile(log).substr(before.size());
    EXPECT_NE(told.find("'Pipe.character.json' is not a regular file"), std::string::npos) << told;
    for (const char* file : {"Huge.character.json", "Long.character.json"})
        EXPECT_NE(told.find(std::string(file) + "' cannot be read and is not listed: '"), std::string::npos) << file;
    EXPECT_NE(told.find("more than the 1048576 a character file may have"), std::string::npos) << told;
    frames(2);
    screen("load-hostile");
}

TEST_F(CharacterScreens, APipeAnOversizedFileAndABrokenLinkAsThumbnailsListTheirRowsWithoutPictures)
{
    // Nomad's thumbnail is a named pipe, Amy's her own picture with 50 MB after it (a decoder
    // that stops at the picture's end would show it), Zed's a link to nothing; a's is a copy of
    // Zed's picture and shows.
    const fs::path pipe = characters / "Nomad_Thumbnail.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::copy_file(characters / "Zed_Thumbnail.png", characters / "a_Thumbnail.png");
    {
        std::ofstream grown(characters / "Amy_Thumbnail.png", std::ios::app | std::ios::binary);
        const std::string block(1u << 20, '\0');
        for (int i = 0; i < 50; ++i)
            grown << block;
    }
    fs::remove(characters / "Zed_Thumbnail.png");
    fs::create_symlink(characters / "nothing.png", characters / "Zed_Thumbnail.png");
    const std::string before = readFile(log);

    bool stuck = false;
    SelectCharacterState* state = loadBesidePipe(pipe, stuck);
    EXPECT_FALSE(stuck) << "listing waited on the pipe";
    ASSERT_NE(state, nullptr);
    ZylGUI::ImageListWidget* list = state->getWindow()->getList();
    ASSERT_EQ(list->getEntryCount(), 4u);
    const struct {
        const char* stem;
        bool picture;
    } rows[] = {{"Amy", false}, {"Nomad", false}, {"Zed", false}, {"a", true}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stemOf(list, i), rows[i].stem);
        EXPECT_EQ(list->getEntry(i)->getTexture() != nullptr, rows[i].picture) << rows[i].stem;
    }
    const std::string told = readFile(log).substr(before.size());
    EXPECT_NE(told.find("Nomad_Thumbnail.png' is not a regular file"), std::string::npos) << told;
    EXPECT_NE(told.find("Amy_Thumbnail.png' is " + std::to_string(fs::file_size(characters / "Amy_Thumbnail.png")) +
                        " bytes, more than the 4194304 a thumbnail may have"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("Zed_Thumbnail.png"), std::string::npos) << "a link to nothing is no thumbnail: " << told;
    frames(2);
    screen("load-hostile-thumbnails");
}

TEST_F(CharacterScreens, DeleteMovesTheListedFilesToTheTrashOnYesOnly)
{
    const fs::path trash = folder / "home" / ".local" / "share" / "Trash";
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    choose(window->getList(), "Zed");
    ASSERT_EQ(window->getSelectedID(), "Zed");

    // "No": nothing goes, the list is read again.
    click(window->getDeleteButton());
    ZylGUI::Window* question = window->getQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Delete Character");
    click(button(question, "No"));
    EXPECT_TRUE(fs::exists(characters / "Zed.character.json"));
    EXPECT_EQ(window->getList()->getEntryCount(), 4u);
    EXPECT_EQ(window->getSelectedID(), "Amy") << "the rebuilt list previews its first entry";

    choose(window->getList(), "Zed");
    click(window->getDeleteButton());
    ASSERT_NE(window->getQuestion(), nullptr);
    click(button(window->getQuestion(), "Yes"));
    EXPECT_FALSE(fs::exists(characters / "Zed.character.json"));
    EXPECT_FALSE(fs::exists(characters / "Zed_Thumbnail.png"));
    EXPECT_TRUE(fs::exists(characters / "Zeddy_Thumbnail.png")) << "the name inside the file decides nothing";
    for (const char* name : {"Zed.character.json", "Zed_Thumbnail.png"}) {
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
        const std::string info = readFile(trash / "info" / (std::string(name) + ".trashinfo"));
        EXPECT_NE(info.find("Path=" + (characters / name).string()), std::string::npos) << info;
        EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
    }
    ASSERT_EQ(window->getList()->getEntryCount(), 3u);
    EXPECT_EQ(stemOf(window->getList(), 2), "a");
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_NE(window->getPreview(), nullptr);
}

TEST_F(CharacterScreens, TheButtonsActOnTheHighlightedRowOnlyWhenItCannotBePreviewed)
{
    // Beside the fixtures: Zed's file holds a name only (no scale: listed, never previewed), and
    // Able's the same, so that it is the list's first row.
    const std::string bare = R"({"values": {"character.name": "Zed"}})";
    std::ofstream(characters / "Zed.character.json", std::ios::trunc) << bare;
    std::ofstream(characters / "Able.character.json") << bare;
    const fs::path trash = folder / "home" / ".local" / "share" / "Trash";
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    SelectCharacterWindow* window = state->getWindow();
    ZylGUI::ImageListWidget* list = window->getList();
    ASSERT_EQ(list->getEntryCount(), 5u);
    ASSERT_EQ(stemOf(list, 0), "Able");
    auto buttons = [&] {
        std::string on;
        for (ZylGUI::ButtonWidget* b : {window->getViewButton(), window->getShareButton(), window->getEditButton(),
                                        window->getDeleteButton()})
            on += b->getEnabled() ? b->getText() + " " : "";
        return on;
    };
    auto visibleWindows = [&] {
        size_t count = 0;
        for (ZylGUI::Window* shown : app->getDefaultGui().getWindowOrder())
            count += shown->getVisible() ? 1 : 0;
        return count;
    };
    // The first row cannot be shown: no preview, Delete only.
    EXPECT_EQ(window->getSelectedID(), "Able");
    EXPECT_EQ(window->getPreview(), nullptr);
    EXPECT_EQ(buttons(), "Delete ");

    // Amy's row previews Amy; Zed's row then takes her preview away and offers Delete only.
    choose(list, "Amy");
    RefPointer<Serkala::SimulationObjectInstance> amy(window->getPreview());
    ASSERT_NE(amy, nullptr);
    EXPECT_EQ(buttons(), "View Share Edit Delete ");
    choose(list, "Zed");
    EXPECT_EQ(window->getSelectedID(), "Zed");
    EXPECT_EQ(window->getPreview(), nullptr);
    EXPECT_FALSE(amy->isActiveClient()) << "the character shown before left the scene";
    EXPECT_EQ(buttons(), "Delete ");
    EXPECT_EQ(window->getCharacterFilePath(), (characters / "Zed.character.json").string());

    // View, Share and Edit, reached past their disabled buttons, do nothing.
    const size_t states = app->getStateManager().getStateCount(), windows = visibleWindows();
    window->onViewPressed(nullptr, ValueList());
    window->onSharePressed(nullptr, ValueList());
    window->onEditPressed(nullptr, ValueList());
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states);
    EXPECT_EQ(window->getViewState(), nullptr);
    EXPECT_EQ(visibleWindows(), windows) << "nothing asked to share";

    // Delete -> Yes: Zed's own files go; Amy's stay.
    click(window->getDeleteButton());
    ASSERT_NE(window->getQuestion(), nullptr);
    click(button(window->getQuestion(), "Yes"));
    for (const char* name : {"Zed.character.json", "Zed_Thumbnail.png"}) {
        EXPECT_FALSE(fs::exists(characters / name)) << name;
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
    }
    for (const char* name : {"Amy.character.json", "Amy_Thumbnail.png"}) {
        EXPECT_TRUE(fs::exists(characters / name)) << name;
        EXPECT_FALSE(fs::exists(trash / "files" / name)) << name;
    }
    ASSERT_EQ(list->getEntryCount(), 4u);

    // Amy deleted while her preview stands: the rebuilt list's first row (Able) cannot be shown,
    // and her preview goes with her.
    choose(list, "Amy");
    amy = window->getPreview();
    ASSERT_NE(amy, nullptr);
    click(window->getDeleteButton());
    ASSERT_NE(window->getQuestion(), nullptr);
    click(button(window->getQuestion(), "Yes"));
    EXPECT_FALSE(fs::exists(characters / "Amy.character.json"));
    ASSERT_EQ(list->getEntryCount(), 3u);
    EXPECT_EQ(window->getSelectedID(), "Able");
    EXPECT_EQ(window->getPreview(), nullptr);
    EXPECT_FALSE(amy->isActiveClient()) << "the deleted character's preview left the scene";
    EXPECT_EQ(buttons(), "Delete ");
    frames(2);
    screen("load-unpreviewable");
}

TEST_F(CharacterScreens, EditReplacesTheListWithTheCreationOfTheChosenCharacter)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    const size_t states = app->getStateManager().getStateCount();
    choose(state->getWindow()->getList(), "Zed");
    click(state->getWindow()->getEditButton());
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states) << "creation takes the list's place";
    EXPECT_FALSE(state->getWindow()->getWindow()->getVisible());
    EXPECT_EQ(ZylGraphics::RenderQueue::Get().getOrders(state->getViewport()), std::vector<int>{});
    bool editing = false;
    for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
        editing = editing || (window->getVisible() && window->getText() == "Create Character");
    EXPECT_TRUE(editing);
    EXPECT_FALSE(state->getCharacters().at("Zed")->isActiveClient()) << "creation edits a clone";
}

/// The hue of the colour in degrees (0 for a grey).
float hueOf(const Color& c)
{
    const float high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    if (high - low < 1e-4f)
        return 0.0f;
    float h = high == c.r ? std::fmod((c.g - c.b) / (high - low), 6.0f)
              : high == c.g ? (c.b - c.r) / (high - low) + 2.0f
                            : (c.r - c.g) / (high - low) + 4.0f;
    h *= 60.0f;
    return h < 0.0f ? h + 360.0f : h;
}

/// Of the coloured pixels of the backdrop beside the figure's legs (the same places on the
/// creation and the view screens), the share whose hue lies within 30 degrees of the colour's.
/// Mended: one patch 3 % of the screen wide, left of the legs, could lie wholly under the
/// backdrop's drifting bokeh, whose places are seeded from the clock ("0.223461 vs 0.6" on a
/// green backdrop); the patches on both sides are five times as large.
float backdropShareOfHue(const ZylGraphics::Image& image, const Color& colour)
{
    const int w = image.getWidth(), h = image.getHeight();
    const int top = h * 63 / 100, bottom = h * 76 / 100;
    int coloured = 0, near = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = w * 42 / 100; x < w * 66 / 100; ++x) {
            if (x >= w * 46 / 100 && x < w * 58 / 100)
                continue;
            const Color c = image.getPixel(x, y);
            const float high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
            if (high < 0.2f || high - low < 0.2f * high)
                continue;
            ++coloured;
            const float off = std::abs(hueOf(c) - hueOf(colour));
            near += std::min(off, 360.0f - off) < 30.0f ? 1 : 0;
        }
    return coloured == 0 ? 0.0f : float(near) / float(coloured);
}

// Edit from the list and the view its Save leads to show the character's favourite colour behind
// it, as View from the list does (the menu passed on the way faded the backdrop to its default).
TEST_F(CharacterScreens, EditAndTheViewAfterItsSaveShowTheFavouriteColourLikeView)
{
    const Color standard = Serkala::SerkalaBackdropScene::DefaultBackgroundColor;
    // The fade takes 1.5 seconds: 1.8 seconds in long frames.
    const auto shown = [&](const char* what, const std::string& name) {
        frames(12, 0.15f);
        const ZylGraphics::Image image = screen(name);
        const float favourite = backdropShareOfHue(image, CharacterFixtures::AmyColour);
        EXPECT_GT(favourite, 0.6f) << what << ": the favourite colour's share of the backdrop; the default's is "
                                   << backdropShareOfHue(image, standard);
    };
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    shown("View from the list", "backdrop-view");
    click(view->getWindow()->getDoneButton());
    frames(1);

    SelectCharacterState* state = gSelects.back().get();
    choose(state->getWindow()->getList(), "Amy");
    click(state->getWindow()->getEditButton());
    frames(1);
    ZylGUI::Window* creation = nullptr;
    for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
        if (window->getVisible() && window->getText() == "Create Character")
            creation = window;
    ASSERT_NE(creation, nullptr);
    shown("Edit from the list", "backdrop-edit");

    // Save (Next on the last page), over the file it was read from: the view.
    ZylGUI::Widget* next = button(creation, "Next");
    for (int i = 0; i < 10; ++i) {
        click(next);
        frames(1);
    }
    ZylGUI::Window* question = app->getDefaultGui().getActiveWindow();
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(question->getText(), "Save Character");
    click(button(question, "Yes"));
    frames(1);
    bool viewing = false;
    for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
        viewing = viewing || (window->getVisible() && DemoTest::findButton(window, "Done"));
    ASSERT_TRUE(viewing);
    shown("the view after Save", "backdrop-saved");
}

// The saved thumbnails are drawn over the rows' colours, the highlighted row's (Amy) and a plain
// one (Zed): where the file shows the figure, the screen shows it too and never the row's colour
// through it.
TEST_F(CharacterScreens, TheRowsShowTheSavedThumbnailsWithoutTheirColourThroughThem)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    ZylGUI::ImageListWidget* list = state->getWindow()->getList();
    ASSERT_EQ(stemOf(list, 0), "Amy");
    ASSERT_EQ(stemOf(list, 2), "Zed");
    ASSERT_TRUE(list->getEntry(0)->getSelected());
    // The rows' pictures are read when the list is made and drawn from its first frame, unfaded.
    for (const int index : {0, 2})
        ASSERT_TRUE(list->getEntry(index)->getTexture() && list->getEntry(index)->getTexture()->getValid()) << index;
    frames(1);
    const ZylGraphics::Image shown = screen("load-thumbnails");
    const std::vector<ZylGUI::Rectangle> rows = list->layoutRows();
    // The list's client area is where its rows are drawn, in the display's pixels.
    const ZylGUI::Rectangle client = list->getClientRectangle();
    // The window gives its pictures a width of 120; the thumbnails are square.
    const int side = 120;
    for (const auto& [index, stem] : {std::pair<int, std::string>{0, "Amy"}, {2, "Zed"}}) {
        SCOPED_TRACE(stem);
        const DemoTest::OutsidePicture file = DemoTest::decodePng(readFile(characters / (stem + "_Thumbnail.png")));
        ASSERT_EQ(file.error, "");
        // Mended: the row's corner was cut to whole pixels, but the rows lie on half pixels
        // (Zed's at 226.5), where the picture begins a pixel lower: the test's top line of the
        // picture was the row's colour, and its "figure" pixels there, as many as the picture's
        // random turn put there (about 80 to 93 for Zed), were counted as holes. The picture's
        // pixels are those whose centres it covers; its outermost ring is left out, where a
        // half-pixel edge falls either way.
        const int rowLeft = int(std::floor(client.left + rows[size_t(index)].left + 0.5f));
        const int rowTop = int(std::floor(client.top + rows[size_t(index)].top + 0.5f));
        // The row's own colour, left of its picture.
        const Color rowColour = shown.getPixel(rowLeft + 2, rowTop + side / 2);
        const uint8_t row[3] = {uint8_t(rowColour.r * 255.0f + 0.5f), uint8_t(rowColour.g * 255.0f + 0.5f),
                                uint8_t(rowColour.b * 255.0f + 0.5f)};
        const uint8_t* corner = file.at(0, 0);
        const uint8_t backdrop[3] = {corner[0], corner[1], corner[2]};
        int figure = 0, holes = 0;
        for (int y = 1; y < side - 1; ++y)
            for (int x = 1; x < side - 1; ++x) {
                const int fx = x * file.width / side, fy = y * file.height / side;
                // Pixels of the figure whose colour the row's could not be taken for.
                if (file.distance(fx, fy, backdrop) < 0.3f || file.distance(fx, fy, row) < 0.3f)
                    continue;
                ++figure;
                const Color c = shown.getPixel(rowLeft + 5 + x, rowTop + 5 + y);
                const float off = std::abs(c.r - rowColour.r) + std::abs(c.g - rowColour.g) + std::abs(c.b - rowColour.b);
                holes += off < 0.1f ? 1 : 0;
            }
        EXPECT_GE(figure * 10, side * side) << "the figure covers at least a tenth of the picture";
        EXPECT_LE(holes * 100, figure) << holes << " of the figure's " << figure
                                       << " pixels show the row's colour " << rowColour.r << "," << rowColour.g << ","
                                       << rowColour.b;
    }
}

TEST_F(CharacterScreens, AThumbnailSavedAgainShowsItsNewPicture)
{
    SelectCharacterState* state = load();
    ASSERT_NE(state, nullptr);
    ZylGUI::ImageListWidget* list = state->getWindow()->getList();
    ZylGraphics::Image before;
    list->getEntry(0)->getTexture()->save(before);
    // A plain red picture over Amy's thumbnail, and a file that does not decode over Zed's.
    ZylGraphics::Image red;
    red.setData(nullptr, 64, 64, 1, ZylGraphics::PixelFormat::BGRA8);
    red.fill(Color(1.0f, 0.0f, 0.0f, 1.0f));
    red.save((characters / "Amy_Thumbnail.png").string());
    std::ofstream(characters / "Zed_Thumbnail.png", std::ios::trunc) << "not a picture";
    state->getWindow()->refreshCharacterList();
    ASSERT_NE(list->getEntry(0)->getTexture(), nullptr);
    ZylGraphics::Image after;
    list->getEntry(0)->getTexture()->save(after);
    EXPECT_EQ(after.getWidth(), 64);
    const Color centre = after.getPixel(32, 32);
    EXPECT_GT(centre.r, 0.9f);
    EXPECT_LT(centre.g, 0.1f);
    EXPECT_EQ(list->getEntry(2)->getTexture(), nullptr) << "a thumbnail that does not decode gives no image";
}

} // namespace
} // namespace CharacterScreensTest
