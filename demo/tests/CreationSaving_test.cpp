// Saving a created character in the program started in-process: the file and its opaque
// thumbnail, the question before one is replaced, a failed save that changes nothing on disk and
// keeps the last step, and the pictures of the figure over its favourite colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "ZylGraphics/Images/Image.h"
#include "support/ApplicationFixture.h"
#include "support/OutsideImages.h"

namespace ApplicationTest {
namespace {

// Hue in degrees, chosen by the largest channel. For (0.1, 0.8, 0.3) green leads with a spread of
// 0.7, so h is 0.2 / 0.7 + 2 = 2.286 and the hue is about 137. A grey, with next to no spread to
// divide by, gives 0.
float hueOf(const Color& c)
{
    const float maxc = std::max({c.r, c.g, c.b}), minc = std::min({c.r, c.g, c.b});
    if (maxc - minc < 1e-4f)
        return 0.0f;
    float h = 0.0f;
    if (maxc == c.r)
        h = std::fmod((c.g - c.b) / (maxc - minc), 6.0f);
    else if (maxc == c.g)
        h = (c.b - c.r) / (maxc - minc) + 2.0f;
    else
        h = (c.r - c.g) / (maxc - minc) + 4.0f;
    h *= 60.0f;
    // Only the red branch can come out negative: (1, 0, 0.5) gives -0.5, so -30 degrees, which
    // wraps to 330.
    return h < 0.0f ? h + 360.0f : h;
}

// The pixel's colour as floats from 0 to 1, with 1 in place of its alpha. The point must lie in
// the picture, which needs at least three bytes a pixel.
Color pixelAt(const ZylGraphics::Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    // These two formats are read as blue, green, red in memory; every other format is read as red
    // first.
    const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 || image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
    return bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f) : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
}

TEST_F(Application, SavingWritesTheFileAndThumbnailAndAsksBeforeReplacing)
{
    const fs::path file = root / "characters" / "v1" / "Unnamed.character.json";
    const fs::path thumbnail = root / "characters" / "v1" / "Unnamed_Thumbnail.png";
    // With both files gone, the first save has no question to ask, and finding them afterwards
    // proves that this save wrote them. Removing a file that is not there is no error.
    fs::remove(file);
    fs::remove(thumbnail);
    const size_t states = app->getStateManager().getStateCount();

    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    RefPointer<Serkala::SimulationObjectInstance> saved(state->getCharacter());
    // Nine clicks lead from step 0 to step 9, where the same button saves. The files are looked
    // for right after the tenth click, with no frame in between, so the click itself must write
    // them.
    for (int i = 0; i < 9; ++i)
        click(state->getCreationWindow()->getNextButton());
    click(state->getCreationWindow()->getNextButton());
    ASSERT_TRUE(fs::exists(file));
    ASSERT_TRUE(fs::exists(thumbnail));
    const std::string text = readFile(file);
    // Top-level keys in ascending order.
    size_t at = 0;
    // Each search starts where the key before it was found, so a key that stands only ahead of its
    // predecessor is not found and fails.
    for (const char* key : {"\"instance-id\"", "\"position\"", "\"state\"", "\"template-id\"", "\"values\""}) {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    RefPointer<Serkala::SimulationObjectInstance> back(CharacterFile::read(file.string()));
    EXPECT_TRUE(back->getValue("compositor.clothes-enabled").getAsBool());
    ValueMap savedMap, backMap;
    saved->writeToValueMap(savedMap);
    back->writeToValueMap(backMap);
    std::string savedText, backText;
    ZylEngine::Tools::writeValueMapToJSON(savedMap, savedText, true);
    ZylEngine::Tools::writeValueMapToJSON(backMap, backText, true);
    EXPECT_EQ(backText, savedText);
    EXPECT_EQ(CharacterFile::listCharacters(root.string()), std::vector<std::string>{"Unnamed"});

    // A PNG of 256 x 256: the signature, then the header's width and height (big-endian).
    const std::string png = readFile(thumbnail);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        // The bytes go through uint8_t first: a plain char may be signed, and a value from 128 up
        // would then spread its sign over the higher bits. The bytes 0, 0, 1, 0 give 1 << 8 = 256.
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 256u);
    EXPECT_EQ(be32(20), 256u);
    // Read by libpng: opaque everywhere (the Load rows draw it over their colour), and the
    // figure in its rendered colours, not the backdrop's.
    const DemoTest::OutsidePicture picture = DemoTest::decodePng(png);
    ASSERT_EQ(picture.error, "");
    int seeThrough = 0, lowest = 255, figure = 0;
    const uint8_t* corner = picture.at(0, 0);
    const uint8_t backdrop[3] = {corner[0], corner[1], corner[2]};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int alpha = picture.at(x, y)[3];
            // Counted rather than expected pixel by pixel, so a failure gives one message with the
            // lowest alpha instead of up to 65,536.
            seeThrough += alpha < 255 ? 1 : 0;
            lowest = std::min(lowest, alpha);
            figure += picture.distance(x, y, backdrop) > 0.15f ? 1 : 0;
        }
    EXPECT_EQ(seeThrough, 0) << "pixels under full alpha; the lowest alpha is " << lowest;
    EXPECT_GE(figure * 10, picture.width * picture.height) << "the figure covers at least a tenth";

    // The next frame pops creation and shows the view.
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states + 1);
    // The view names the character and is left by its side panel's "Done".
    EXPECT_TRUE(leaveView("Unnamed da'Quessan"));
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states);
    gCreated.clear();

    // The same name again: "No" keeps both files and step 9, "Yes" replaces them.
    const std::string oldText = readFile(file), oldPicture = readFile(thumbnail);
    state = createNew();
    ASSERT_NE(state, nullptr);
    for (int i = 0; i < 9; ++i)
        click(state->getCreationWindow()->getNextButton());
    // The changed quote makes the new character's text differ from the file on disk. Without it a
    // replaced file could look like an untouched one, and neither answer would prove anything.
    state->getCharacter()->setValueClient("character.quote", Variant("Again"), nullptr);
    click(state->getCreationWindow()->getNextButton());
    ZylGUI::Window* question = gui().getActiveWindow();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getText(), "Save Character");
    click(findButton(question, "No"));
    frames(1);
    EXPECT_EQ(readFile(file), oldText);
    EXPECT_EQ(readFile(thumbnail), oldPicture);
    EXPECT_EQ(state->getCreationWindow()->getStep(), 9);
    EXPECT_EQ(app->getStateManager().getStateCount(), states + 1);
    click(state->getCreationWindow()->getNextButton());
    question = gui().getActiveWindow();
    ASSERT_NE(question, nullptr);
    click(findButton(question, "Yes"));
    EXPECT_NE(readFile(file), oldText);
    EXPECT_NE(readFile(file).find("Again"), std::string::npos);
    frames(1);
    EXPECT_TRUE(leaveView("Unnamed da'Quessan"));
    frames(1);
    EXPECT_EQ(app->getStateManager().getStateCount(), states);
    gCreated.clear();
}

// Joins the texts of the window's direct TextWidget children in their order, with nothing between
// them. Texts nested deeper and those of other widget classes are left out.
std::string textOf(ZylGUI::Window* window)
{
    std::string text;
    for (const auto& child : window->getRoot()->getChildren())
        if (child->getClassName() == "TextWidget")
            text += child->getText();
    return text;
}

// A save that fails changes nothing on disk, says which file and why, and keeps the last step.
// A folder stands where one of the two files goes, for a new name or for an older character of
// the name, whose other file then stays byte for byte.
TEST_F(Application, AFailedSaveChangesNothingOnDiskAndSaysWhy)
{
    const fs::path characters = root / "characters" / "v1";
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    for (int i = 0; i < 9; ++i)
        click(state->getCreationWindow()->getNextButton());
    // Taken with creation already open, so an unchanged count means creation is still there and no
    // view was pushed.
    const size_t states = app->getStateManager().getStateCount();
    // Each case has one blocked path and one other path. For "Elder" the picture is blocked and
    // the character file holds "older Elder"; for "Pictured" it is the other way round.
    const struct {
        const char* name;
        bool pictureBlocked; // else the character file is blocked
        bool older;          // an older character's other file is on disk
    } cases[] = {
        {"Newcomer", true, false},
        {"Elder", true, true},
        {"Blocked", false, false},
        {"Pictured", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = characters / (std::string(c.name) + ".character.json");
        const fs::path picture = characters / (std::string(c.name) + "_Thumbnail.png");
        const fs::path blocked = c.pictureBlocked ? picture : file;
        const fs::path other = c.pictureBlocked ? file : picture;
        // The folder gets one of its own inside, so it is not empty and neither a rename over it
        // nor a plain remove can take it away.
        fs::create_directories(blocked / "inside");
        const std::string older = std::string("older ") + c.name;
        if (c.older)
            std::ofstream(other, std::ios::binary) << older;
        state->getCharacter()->setValueClient("character.name", Variant(c.name), nullptr);
        // Only the character file's path counts, and a folder there counts too. So "Newcomer" is
        // saved without a question, while the other three are asked about first.
        const bool asked = fs::exists(file);
        click(state->getCreationWindow()->getNextButton());
        if (asked) {
            // Something by the name exists: the question comes first and "Yes" tries the save.
            ZylGUI::Widget* yes = findButton(gui().getActiveWindow(), "Yes");
            ASSERT_NE(yes, nullptr);
            click(yes);
        }
        ZylGUI::Window* message = state->getCreationWindow()->getMessageWindow();
        ASSERT_NE(message, nullptr);
        const std::string text = textOf(message);
        EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
        EXPECT_NE(text.find(blocked.string()), std::string::npos) << text;
        EXPECT_NE(text.find(std::strerror(EISDIR)), std::string::npos) << text;
        EXPECT_EQ(state->getCreationWindow()->getStep(), 9);

        EXPECT_TRUE(fs::is_directory(blocked / "inside"));
        // Compared as a truth value, because on a mismatch EXPECT_EQ would print the whole
        // content, which may be a picture; the message shows 40 characters at most.
        if (c.older)
            EXPECT_TRUE(readFile(other) == older) << other << " now begins " << readFile(other).substr(0, 40);
        else
            EXPECT_FALSE(fs::exists(other)) << other;
        for (const auto& entry : fs::directory_iterator(characters))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

        click(findButton(message, "OK"));
        frames(1);
        EXPECT_EQ(app->getStateManager().getStateCount(), states) << "nothing is pushed or popped";
        fs::remove_all(blocked);
        fs::remove(other);
    }
    click(state->getCreationWindow()->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, PicturesShowTheFigureOverTheFavouriteColour)
{
    RefPointer<Serkala::SimulationObjectInstance> character(
        new Serkala::SimulationObjectInstance("new", "player.simulationobject.json", "default"));
    setNewCharacterValues(*character);
    // Its hue of about 137 is far from the 285 of a new character's own colour, (0.75, 0, 1), so a
    // picture that ignored the value would fail.
    const Color favourite(0.1f, 0.8f, 0.3f, 1.0f);
    character->setValueClient("character.favorite-color", Variant(favourite), nullptr);
    auto image = [](ZylGraphics::Texture* texture) {
        ZylGraphics::Image picture;
        texture->save(picture);
        return picture;
    };
    // The ASSERTs end only this lambda, not the test. It returns nothing, as they require.
    auto check = [&](const ZylGraphics::Image& picture, int width, int height) {
        ASSERT_EQ(picture.getWidth(), width);
        ASSERT_EQ(picture.getHeight(), height);
        for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
            // Hue alone is compared, so the backdrop may be lighter or darker than the colour. A
            // plain difference will do, as 137 lies far from the wrap at 360.
            const float hue = hueOf(pixelAt(picture, x, y));
            EXPECT_LT(std::abs(hue - hueOf(favourite)), 10.0f) << x << "," << y << " hue " << hue;
        }
        const Color corner = pixelAt(picture, 0, 0);
        int figure = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Color c = pixelAt(picture, x, y);
                // The three channel differences are added up. The limit of 0.15 is about 38 steps
                // of 255 in all, which keeps slight shading of the backdrop from counting as
                // figure.
                if (std::abs(c.r - corner.r) + std::abs(c.g - corner.g) + std::abs(c.b - corner.b) > 0.15f)
                    ++figure;
            }
        EXPECT_GE(figure * 10, width * height) << "the figure covers at least a tenth";
    };
    RefPointer<ZylGraphics::Texture> thumbA = app->renderCharacterThumbnail(character.get(), Vector2(256.0f, 256.0f));
    const ZylGraphics::Image a = image(thumbA.get());
    check(a, 256, 256);
    RefPointer<ZylGraphics::Texture> thumbB = app->renderCharacterThumbnail(character.get(), Vector2(256.0f, 256.0f));
    const ZylGraphics::Image b = image(thumbB.get());
    // Other than 0 means at least one byte differs, although character and size are the same in
    // both calls.
    EXPECT_NE(std::memcmp(a.getData(), b.getData(), size_t(256 * 256 * a.getPixelSize())), 0)
        << "each thumbnail turns the figure a little";
    RefPointer<ZylGraphics::Texture> fullA = app->renderCharacterImage(character.get(), Vector2(512.0f, 1024.0f));
    const ZylGraphics::Image c = image(fullA.get());
    check(c, 512, 1024);
    RefPointer<ZylGraphics::Texture> fullB = app->renderCharacterImage(character.get(), Vector2(512.0f, 1024.0f));
    const ZylGraphics::Image d = image(fullB.get());
    // The full picture, unlike the thumbnail, has to repeat byte for byte, so nothing from the
    // first call may carry over into the second.
    EXPECT_EQ(std::memcmp(c.getData(), d.getData(), size_t(512 * 1024 * c.getPixelSize())), 0);
    EXPECT_FALSE(character->isActiveClient()) << "the pictures use clones";
}

} // namespace
} // namespace ApplicationTest
