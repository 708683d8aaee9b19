/*
 * Checks how a font file's bytes become a glyph atlas, the image that holds a cell for each drawn
 * character. Some tests go through the resource manager with an ID of file name, bar and point
 * size, and find the atlas in the texture that stood in for the device's; others call buildAtlas
 * on bytes and read the image it fills. Both routes end in the same check of cell bounds, spacing
 * and colours, and one test also compares alpha values with a separate FreeType rendering. Corpus
 * inputs carry a leading byte that selects the size, which must be cut off before the rest is used
 * as a font.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"
#include "support/RecordingRenderer.h"

namespace {

namespace fs = std::filesystem;
using ZylEngine::Tools::RefPointer;
using ZylGraphics::Font;
using ZylGraphics::Glyph;
using ZylGraphics::Image;

const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Codes 32 to 126, 95 characters. The glyph counts of 97 below are these plus the tab and the
// empty glyph.
const std::string PrintableAscii = [] {
    std::string text;
    for (char c = 32; c < 127; ++c)
        text += c;
    return text;
}();

// A path that can't be opened gives an empty vector, not an error, so the tests that read corpus
// files assert a minimum size before they touch the first byte.
std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Keeps the image the font uploads, as a device texture would.
class CapturedTexture : public ZylGraphics::Texture {
public:
    // SetUp registers this under the class name "Texture", so a font loaded there gets a texture
    // that atlasOf can cast back to this type.
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new CapturedTexture(); }
    // Pixels reach this class through upload alone, so a stream load has nothing to do.
    void _loadStream(ZylEngine::Base::Stream*, void*, bool) override {}
    void upload(Image& image, bool mipmaps) override
    {
        // The image belongs to the caller, so it is assigned to a member for the test to inspect
        // after the load has returned.
        uploaded = image;
        mipmapsRequested = mipmaps;
        ++uploads;
    }

    Image uploaded;
    // Starts as true so that a test expecting false passes only if an upload really asked for no
    // mipmaps.
    bool mipmapsRequested = true;
    int uploads = 0;
};

class SwitchableRenderer : public RecordingTest::RecordingRenderer {
public:
    // The default of false makes atlas sides powers of two; a test sets the flag between two
    // builds to get the other layout.
    bool getNonPowerOf2TexturesSupported() override { return nonPowerOfTwo; }
    bool nonPowerOfTwo = false;
};

// A power of two has a single bit set, so subtracting one clears it and sets those below: 64 & 63
// is 0, while 96 & 95 is 64. Zero would pass the bit test, hence the separate comparison.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

/// What every atlas must satisfy: cells inside the atlas and apart from each other, white
/// texels wherever there is coverage, and all four channels zero outside the cells, the
/// three columns right of and rows below each cell included.
void expectSoundAtlas(const Font& font, const Image& atlas)
{
    // A failed ASSERT leaves only this helper, and the calling test carries on. The format comes
    // first because the byte checks further down take index 3 as alpha.
    ASSERT_EQ(atlas.getFormat(), ZylGraphics::PixelFormat::BGRA8);
    const int width = atlas.getWidth();
    const int height = atlas.getHeight();
    EXPECT_GE(width, 16);
    EXPECT_GE(height, 16);

    // One entry per texel, row by row: 0 is free, 1 lies in a glyph's cell, 2 lies in the margin
    // right of or below a cell.
    std::vector<char> inCell(static_cast<size_t>(width) * height, 0);
    // The cast only gets at the map of a const font; the loop changes nothing in it.
    auto& glyphs = const_cast<Font&>(font).getGlyphMap();
    for (const auto& [code, glyph] : glyphs) {
        // The empty glyph and the tab claim no texels here, so they can neither collide with a
        // character's cell nor excuse coverage outside one.
        if (code == 0 || code == '\t')
            continue;
        const auto& a = glyph.area;
        // These four bounds must hold before any marking, since the loops below index inCell
        // without a check. The margin counts as part of the cell: in an atlas 64 wide, a cell may
        // end at 61 at the latest, because 61 + 3 = 64.
        ASSERT_GE(a.left, 0) << char(code);
        ASSERT_GE(a.top, 0) << char(code);
        ASSERT_LE(a.right + 3, width) << char(code);
        ASSERT_LE(a.bottom + 3, height) << char(code);
        for (int y = int(a.top); y < int(a.bottom) + 3; ++y)
            for (int x = int(a.left); x < int(a.right) + 3; ++x) {
                char& mark = inCell[static_cast<size_t>(y) * width + x];
                // Margins take part in the overlap test too, so neighbours can't share them. A 5 x
                // 9 cell claims 8 x 12 = 96 texels, 45 marked as glyph and 51 as margin.
                ASSERT_EQ(mark, 0) << "cells overlap at " << x << "," << y << " (" << char(code) << ")";
                mark = (x < int(a.right) && y < int(a.bottom)) ? 1 : 2;
            }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = atlas.getPixelBytes(x, y);
            // Margin texels, marked 2, are held to the same rule as unclaimed ones. Inside a cell,
            // a texel with zero alpha is left unchecked, as only covered texels must be white.
            if (inCell[static_cast<size_t>(y) * width + x] != 1) {
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) << "outside the glyphs at " << x << "," << y;
            } else if (p[3] != 0) {
                ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
            }
        }
}

/// One character as FreeType renders it by itself: its coverage, width × rows bytes, top row first.
struct FreeTypeGlyph {
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
};

/// Every printable character of the font file at the size in points (96 dots per inch), loaded
/// and rendered by FreeType with the auto-hinter, as the font resource loads its glyphs.
std::map<char, FreeTypeGlyph> renderedByFreeType(const std::string& path, int pointSize)
{
    // A character that fails to render stays out of the map, so the size comparison in
    // expectFreeTypeGlyphs stops before comparing an incomplete set.
    std::map<char, FreeTypeGlyph> glyphs;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        ADD_FAILURE() << "FreeType did not start";
        return glyphs;
    }
    FT_Face face = nullptr;
    // FreeType takes the size in 1/64 points, so 14 points is passed as 896, and a width of 0
    // means the same as the height. At 96 dots per inch that makes 14 * 96 / 72, about 18.7 pixels
    // per em. The size call is reached only when the face opened.
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pointSize) * 64, 96, 96) != 0) {
        ADD_FAILURE() << "FreeType did not open " << path << " at size " << pointSize;
    } else {
        for (char c : PrintableAscii) {
            // The load flags decide the exact pixels, so they have to match those the font
            // resource uses or the texel comparison fails.
            if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0) {
                ADD_FAILURE() << "FreeType did not render '" << c << "'";
                continue;
            }
            // The bitmap belongs to the face's glyph slot, and the next FT_Load_Char overwrites
            // it, so its rows are copied out within this pass.
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            EXPECT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_GRAY) << c;
            EXPECT_EQ(bitmap.num_grays, 256) << c;
            FreeTypeGlyph& glyph = glyphs[c];
            glyph.width = static_cast<int>(bitmap.width);
            glyph.rows = static_cast<int>(bitmap.rows);
            // Rows in FreeType's buffer lie pitch bytes apart, which can be more than the width.
            // Copying only the width of each row packs them, so texel (x, y) is found at y * width
            // + x. A blank such as the space has no rows and leaves coverage empty.
            for (int r = 0; r < glyph.rows; ++r)
                glyph.coverage.insert(glyph.coverage.end(), bitmap.buffer + r * bitmap.pitch,
                                      bitmap.buffer + r * bitmap.pitch + glyph.width);
        }
        FT_Done_Face(face);
    }
    // Comes last because it also destroys whatever faces the library still holds.
    FT_Done_FreeType(library);
    return glyphs;
}

/// Every character's cell in the atlas holds FreeType's own rendering of it: the cell as wide as
/// the bitmap, the bitmap's coverage in alpha from the cell's top row, and nothing in the rows
/// of the cell below it.
void expectFreeTypeGlyphs(const Font& font, const Image& atlas, const std::map<char, FreeTypeGlyph>& expected)
{
    ASSERT_EQ(expected.size(), PrintableAscii.size());
    for (const auto& [c, bitmap] : expected) {
        const Glyph& glyph = font.getGlyph(static_cast<unsigned char>(c));
        const auto& area = glyph.area;
        // The width must match exactly, but the height may be larger, since a cell can extend
        // below the bitmap's last row.
        ASSERT_EQ(int(area.getWidth()), bitmap.width) << "'" << c << "'";
        ASSERT_GE(int(area.getHeight()), bitmap.rows) << "'" << c << "'";
        ASSERT_LE(int(area.right), atlas.getWidth()) << "'" << c << "'";
        ASSERT_LE(int(area.bottom), atlas.getHeight()) << "'" << c << "'";
        int wrong = 0;
        std::string first;
        for (int y = 0; y < int(area.getHeight()); ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                // Rows past the bitmap expect zero alpha. For a bitmap 3 wide, row 1 column 2
                // reads coverage[5].
                const int want = y < bitmap.rows ? bitmap.coverage[size_t(y) * bitmap.width + x] : 0;
                const int got = atlas.getPixelBytes(int(area.left) + x, int(area.top) + y)[3];
                // The short circuit makes the counter move only on a mismatch, and the old value 0
                // picks out the first one for the message. Each character thus gives one failure
                // line instead of one per texel.
                if (got != want && wrong++ == 0)
                    first = "row " + std::to_string(y) + " column " + std::to_string(x) + ": alpha " +
                            std::to_string(got) + ", FreeType " + std::to_string(want);
            }
        EXPECT_EQ(wrong, 0) << "texels of '" << c << "' (" << bitmap.width << " x " << bitmap.rows
                            << ") differ from FreeType's rendering, first at " << first;
    }
}

/// A core with a resource manager reading a temp folder that holds a copy of DejaVu Sans.
class FontTest : public ::testing::Test {
protected:
    // The services go in before they are used: the manager has to exist before it gets a source,
    // and the class factory before classes are registered.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process ID keep test processes running side by side out of each other's
        // folder; the removal that follows clears leftovers from an earlier process with the same
        // ID.
        folder = fs::temp_directory_path() / ("zyl-fonts-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(DejaVuSans, folder / "DejaVuSans.ttf");

        core.reset(new ZylEngine::Core("FontTest"));
        core->addService("LogService", new ZylEngine::Services::LogService());
        core->addService("MessageService", new ZylEngine::Services::MessageService());
        core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        manager = new ZylEngine::Services::ResourceManager();
        core->addService("ResourceManager", manager);
        // Tests put further files in this folder after SetUp and load them through the same
        // source.
        manager->addSource(new ZylEngine::IO::FileResourceManagerSource("Fonts", folder.string()));
        ZylEngine::Services::ClassFactory::Get().addClass<CapturedTexture>("Texture", "RefCounted,Resource");
        Font::registerClass();
        ZylGraphics::registerImageCodecs();
        renderer = new SwitchableRenderer();
    }

    void TearDown() override
    {
        // The fixture's own references are dropped before the core, so none of them outlives it,
        // and the folder goes last, once nothing is left to read from it.
        renderer = nullptr;
        manager = nullptr;
        core.reset();
        fs::remove_all(folder);
    }

    RefPointer<Font> loadFont(const std::string& id)
    {
        // The cast yields null if the resource is not a Font, so tests assert the pointer before
        // using it.
        return RefPointer<Font>(dynamic_cast<Font*>(manager->getFileResource("Font", id)));
    }

    static CapturedTexture& atlasOf(Font& font)
    {
        auto* texture = dynamic_cast<CapturedTexture*>(font.getTexture());
        // A missing texture and one of another class both end up here, and the exception fails the
        // test instead of a null being dereferenced.
        if (!texture)
            throw ZylEngine::Exception("the font has no captured texture");
        return *texture;
    }

    void writeFile(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a load follows. An empty vector still creates the file, with no bytes in it.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    }

    /// The message of the exception getFileResource throws for the ID.
    std::string loadError(const std::string& id)
    {
        try {
            manager->getFileResource("Font", id);
        } catch (const ZylEngine::Exception& e) {
            return e.getMessage();
        }
        // This text contains none of the expected messages, so a load that wrongly succeeds shows
        // up as a failed search. Exceptions of other types are not caught and fail the test by
        // themselves.
        return "(no exception)";
    }

    fs::path folder;
    std::unique_ptr<ZylEngine::Core> core;
    RefPointer<ZylEngine::Services::ResourceManager> manager;
    RefPointer<SwitchableRenderer> renderer;
};

TEST_F(FontTest, LoadsDejaVuSansAsAResourceWithEveryPrintableCharacter)
{
    RefPointer<Font> font = loadFont("DejaVuSans.ttf|14");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isLoaded());
    EXPECT_EQ(font->getClassName(), "Font");

    // 95 characters, the tab and the empty glyph.
    EXPECT_EQ(font->getNumGlyphs(), 97u);
    for (char c : PrintableAscii)
        EXPECT_EQ(font->getGlyphMap().count(static_cast<unsigned char>(c)), 1u) << c;
    for (char c : std::string("AgW@|"))
        EXPECT_GT(font->getGlyph(static_cast<unsigned char>(c)).area.getWidth(), 0.0f) << c;

    const Glyph& space = font->getGlyph(' ');
    EXPECT_GT(space.advance, 0.0f);
    // A tab advances by four spaces.
    EXPECT_EQ(font->getGlyph('\t').advance, 4.0f * space.advance);
    // Codes outside the loaded range, the last being what byte 200 becomes when a signed char is
    // widened to 32 bits without a cast. Comparing addresses shows that they share the one glyph
    // stored under code 0.
    for (uint32_t missing : {uint32_t('\n'), 128u, 200u, 0xFFFFFFC8u}) {
        const Glyph& glyph = font->getGlyph(missing);
        EXPECT_EQ(&glyph, &font->getGlyph(0)) << missing;
        EXPECT_EQ(glyph.advance, 0.0f);
        EXPECT_EQ(glyph.area.getWidth(), 0.0f);
    }

    // At 14 points and 96 dots per inch the capitals stand about 14 pixels tall.
    EXPECT_GE(font->getMaxBearingY(), 12);
    EXPECT_LE(font->getMaxBearingY(), 20);
    EXPECT_GT(font->getMaxGlyphHeight(), static_cast<unsigned>(font->getMaxBearingY()));
    const Glyph& capital = font->getGlyph('H');
    // The maximum glyph height includes the three margin rows, while a cell's area leaves them
    // out.
    EXPECT_EQ(capital.area.getHeight(), float(font->getMaxGlyphHeight()) - 3.0f);
    EXPECT_LT(capital.yOffset, -10.0f);

    CapturedTexture& texture = atlasOf(*font);
    EXPECT_EQ(texture.uploads, 1);
    EXPECT_FALSE(texture.mipmapsRequested);
    EXPECT_TRUE(isPowerOfTwo(texture.uploaded.getWidth())) << texture.uploaded.getWidth();
    EXPECT_TRUE(isPowerOfTwo(texture.uploaded.getHeight())) << texture.uploaded.getHeight();
    expectSoundAtlas(*font, texture.uploaded);

    // The same font is shared by the manager.
    EXPECT_EQ(loadFont("DejaVuSans.ttf|14").get(), font.get());
}

// The atlas of fonts loaded as resources holds, texel for texel, the glyphs FreeType renders.
TEST_F(FontTest, AtlasCellsHoldFreeTypesOwnRenderingOfEachGlyph)
{
    // The other DejaVu faces are expected in the same system folder as DejaVu Sans.
    const fs::path fonts = fs::path(DejaVuSans).parent_path();
    struct Case {
        const char* file;
        int size;
    };
    // The size is part of the ID, so the two DejaVuSans.ttf cases are separate resources, each
    // with its own atlas.
    const Case cases[] = {{"DejaVuSans.ttf", 14}, {"DejaVuSans.ttf", 48}, {"DejaVuSerif-Italic.ttf", 9},
                          {"DejaVuSansMono-Bold.ttf", 20}};
    for (const Case& c : cases) {
        const std::string id = std::string(c.file) + "|" + std::to_string(c.size);
        SCOPED_TRACE(id);
        // SetUp has already placed DejaVuSans.ttf here, and copy_file throws if the target exists.
        if (!fs::exists(folder / c.file))
            fs::copy_file(fonts / c.file, folder / c.file);
        RefPointer<Font> font = loadFont(id);
        ASSERT_TRUE(font);
        const Image& atlas = atlasOf(*font).uploaded;
        expectSoundAtlas(*font, atlas);
        expectFreeTypeGlyphs(*font, atlas, renderedByFreeType((fonts / c.file).string(), c.size));
    }
}

TEST_F(FontTest, AtlasSavedAsPngReadsBackTheSameCoverage)
{
    RefPointer<Font> font = loadFont("DejaVuSans.ttf|14");
    const Image& atlas = atlasOf(*font).uploaded;
    const std::string path = (folder / "DejaVuSans-14-atlas.png").string();
    atlas.save(path);

    Image reread;
    reread.open(path);
    ASSERT_EQ(reread.getWidth(), atlas.getWidth());
    ASSERT_EQ(reread.getHeight(), atlas.getHeight());
    // Counts covered texels so that a blank atlas, which would also read back unchanged, can't
    // pass.
    int covered = 0;
    for (int y = 0; y < atlas.getHeight(); ++y)
        for (int x = 0; x < atlas.getWidth(); ++x) {
            ASSERT_EQ(reread.getPixel(x, y).a, atlas.getPixel(x, y).a) << x << "," << y;
            covered += atlas.getPixelBytes(x, y)[3] != 0;
        }
    EXPECT_GT(covered, 500);
}

TEST_F(FontTest, NonPowerOfTwoAtlasKeepsTheSameGlyphCells)
{
    const std::vector<unsigned char> bytes = fileBytes(DejaVuSans);
    RefPointer<Font> rounded(new Font()), exact(new Font());
    Image roundedAtlas, exactAtlas;
    rounded->buildAtlas(bytes.data(), bytes.size(), 14, roundedAtlas);
    // Set between the two builds, so that the renderer's answer is the only input that differs.
    renderer->nonPowerOfTwo = true;
    exact->buildAtlas(bytes.data(), bytes.size(), 14, exactAtlas);

    EXPECT_EQ(exactAtlas.getWidth() % 16, 0);
    EXPECT_LE(exactAtlas.getWidth(), roundedAtlas.getWidth());
    EXPECT_LE(exactAtlas.getHeight(), roundedAtlas.getHeight());
    // At least one side must not be a power of two, or the flag would have had no visible effect.
    EXPECT_FALSE(isPowerOfTwo(exactAtlas.getWidth()) && isPowerOfTwo(exactAtlas.getHeight()));
    expectSoundAtlas(*exact, exactAtlas);
    // Equal areas show that rounding the atlas up adds space without moving any cell, so texture
    // coordinates in texels hold for both layouts.
    for (const auto& [code, glyph] : rounded->getGlyphMap()) {
        const Glyph& other = exact->getGlyph(code);
        EXPECT_EQ(other.area, glyph.area) << code;
        EXPECT_EQ(other.advance, glyph.advance) << code;
    }
    // Walks the exact atlas only, as the rounded one is at least as large on both sides.
    for (int y = 0; y < exactAtlas.getHeight(); ++y)
        for (int x = 0; x < exactAtlas.getWidth(); ++x)
            ASSERT_EQ(exactAtlas.getPixel(x, y), roundedAtlas.getPixel(x, y)) << x << "," << y;
}

TEST_F(FontTest, AtlasesOfSmallAndLargeSizesAreSound)
{
    const std::vector<unsigned char> bytes = fileBytes(DejaVuSans);
    for (int size : {1, 6, 48, 120}) {
        SCOPED_TRACE(size);
        RefPointer<Font> font(new Font());
        Image atlas;
        font->buildAtlas(bytes.data(), bytes.size(), size, atlas);
        EXPECT_EQ(font->getNumGlyphs(), 97u);
        EXPECT_TRUE(isPowerOfTwo(atlas.getWidth()) && isPowerOfTwo(atlas.getHeight()));
        expectSoundAtlas(*font, atlas);
    }
}

TEST_F(FontTest, BadFontsAndSizesFailWithAClearMessage)
{
    writeFile("Empty.ttf", {});
    writeFile("Junk.ttf", std::vector<unsigned char>(4096, 0x5A));
    struct Case {
        const char* id;
        const char* message;
    };
    // The cases fail at different stages: finding the file, opening the font, setting the size and
    // fitting the atlas. 100000 points is refused as a size, while 1000 points, about 1333 pixels
    // per em, is accepted there and then fails because the glyphs exceed the largest atlas.
    const Case cases[] = {
        {"Missing.ttf|14", "A resource file for Missing.ttf could not be found."},
        {"Empty.ttf|14", "Unable to load font"},
        {"Junk.ttf|14", "Unable to load font"},
        {"DejaVuSans.ttf|0", "Unable to set font size"},
        {"DejaVuSans.ttf|-3", "Unable to set font size"},
        {"DejaVuSans.ttf|x", "Unable to set font size"},
        {"DejaVuSans.ttf|100000", "Unable to set font size"},
        {"DejaVuSans.ttf|1000", "do not fit in an atlas of 4096 x 4096 texels"},
    };
    for (const Case& c : cases) {
        const std::string message = loadError(c.id);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.id << ": " << message;
        // The error has to carry the full ID, and a failed load must leave no entry under that ID
        // in the manager.
        EXPECT_NE(message.find(c.id), std::string::npos) << message;
        EXPECT_EQ(manager->getResourcesByClassName("Font").count(c.id), 0u) << c.id;
    }
}

TEST_F(FontTest, AGlyphLargerThanTheAtlasIsRefusedBeforeItIsRendered)
{
    // The font_file fuzz target's input (its first byte picks 12 points): 50 units per em and a
    // glyph 0, which every character the font lacks maps to, some 9,000 × 18,000 texels at 12
    // points. Rendering that glyph once per character the font lacks took half a minute of the
    // loading thread; refused from its outline's size it takes next to nothing. The bound is
    // the thread's processor time, which a busy machine does not stretch, and far above it.
    const std::vector<unsigned char> input =
        fileBytes(std::string(ZYL_TEST_SOURCE_DIR) + "/fuzz/corpus/font_file/huge_glyph.ttf");
    ASSERT_GT(input.size(), 400u);
    // The size is 1 plus the first byte modulo 48, which gives 1 to 48; a byte of 11 or 59 gives
    // 12. This guards the size that the ID and the expected message below spell out.
    ASSERT_EQ(1 + input[0] % 48, 12);
    writeFile("Huge.ttf", std::vector<unsigned char>(input.begin() + 1, input.end()));

    auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double start = threadSeconds();
    const std::string message = loadError("Huge.ttf|12");
    const double spent = threadSeconds() - start;
    EXPECT_NE(message.find("The glyphs of the font at size 12 do not fit in an atlas of 4096 x 4096 texels"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Huge.ttf|12"), std::string::npos) << message;
    EXPECT_EQ(manager->getResourcesByClassName("Font").count("Huge.ttf|12"), 0u);
    EXPECT_LT(spent, 3.0) << "seconds of the loading thread";
}

// Inputs of the font_file fuzz target (the first byte picks the size): BDF fonts with a
// character whose box is 1 x 1 pixels but which has no BITMAP section, so FreeType gives a
// bitmap of a pixel without a buffer. Reading it crashed the program; the font is refused. The
// same font with its bitmap, or with an empty box (as a space has), loads. The refusal names
// the font's character whose glyph is damaged: in the two-character font that is 'B', its
// DEFAULT_CHAR, which FreeType draws for every character the font lacks ('1' is the first of
// those), and 'A' once 'A' is the default and 'B' is reached as itself.
TEST_F(FontTest, AGlyphBitmapWithoutPixelDataIsRefused)
{
    const std::string corpus = std::string(ZYL_TEST_SOURCE_DIR) + "/fuzz/corpus/font_file/";
    struct Case {
        const char* input;
        const char* from; // replaced in the file by `to`
        const char* to;
        const char* message; // "" when the font loads
        float width;         // then the width of the glyph's cell
    };
    const char* const noData = "The font's glyph for character code 0 (its glyph for the characters it lacks) at "
                               "size 6 is damaged: its bitmap of 1 x 1 pixels has no pixel data";
    const char* const defaultNoData = "The font's glyph for 'B' (its glyph for the characters it lacks) at size 6 is "
                                      "damaged: its bitmap of 1 x 1 pixels has no pixel data";
    const char* const ownNoData = "The font's glyph for 'B' at size 6 is damaged: its bitmap of 1 x 1 pixels has no "
                                  "pixel data";
    // The first four cases are refused, the last four load. In the BDF rows put in, hex 80 sets
    // the leftmost pixel of a one-bit row and FF is full coverage in the 8-bit font, so both
    // should end as alpha 255.
    const Case cases[] = {
        {"bdf_glyph_without_bitmap", "", "", noData, 0},
        {"bdf_8bit_glyph_without_bitmap", "", "", noData, 0},
        {"bdf_default_glyph_without_bitmap", "", "", defaultNoData, 0},
        {"bdf_default_glyph_without_bitmap", "DEFAULT_CHAR 66\n", "DEFAULT_CHAR 65\n", ownNoData, 0},
        {"bdf_default_glyph_without_bitmap", "BBX 1 1 0 0\nENDCHAR", "BBX 1 1 0 0\nBITMAP\n80\nENDCHAR", "", 1},
        {"bdf_glyph_without_bitmap", "BBX 1 1\n", "BBX 1 1\nBITMAP\n80\n", "", 1},
        {"bdf_8bit_glyph_without_bitmap", "BBX 1 1\n", "BBX 1 1\nBITMAP\nFF\n", "", 1},
        {"bdf_glyph_without_bitmap", "BBX 1 1\n", "BBX 0 0\n", "", 0},
    };
    int number = 0;
    for (const Case& c : cases) {
        std::vector<unsigned char> input = fileBytes(corpus + c.input);
        ASSERT_GT(input.size(), 90u) << c.input;
        std::string text(input.begin() + 1, input.end());
        if (*c.from) {
            const size_t at = text.find(c.from);
            // Without this check, a pattern that no longer occurs in the corpus file would leave
            // the input unedited and the case would test the wrong font.
            ASSERT_NE(at, std::string::npos) << c.input;
            text.replace(at, std::string(c.from).size(), c.to);
        }
        // Several cases start from the same corpus file, so each gets its own name; the manager
        // shares resources by ID and could otherwise return an earlier case's font.
        const std::string name = "Damaged" + std::to_string(++number) + ".bdf";
        writeFile(name, std::vector<unsigned char>(text.begin(), text.end()));
        // The first byte, already cut from the text, still sets the size: 5 gives 6, the size
        // named in the expected messages.
        const std::string id = name + "|" + std::to_string(1 + input[0] % 48);
        SCOPED_TRACE(id + " " + c.to);
        if (*c.message) {
            const std::string message = loadError(id);
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find(id), std::string::npos) << message;
            EXPECT_EQ(manager->getResourcesByClassName("Font").count(id), 0u);
            // A refused font has no atlas to look at.
            continue;
        }
        RefPointer<Font> font = loadFont(id);
        ASSERT_TRUE(font);
        const Image& atlas = atlasOf(*font).uploaded;
        expectSoundAtlas(*font, atlas);
        // Every character the font lacks is drawn with the one glyph: a full texel, or none.
        const auto& area = font->getGlyph('A').area;
        ASSERT_EQ(area.getWidth(), c.width);
        // A cell without width has no texel of its own, so reading one at its corner would prove
        // nothing.
        if (area.getWidth() > 0) {
            EXPECT_EQ(atlas.getPixelBytes(int(area.left), int(area.top))[3], 255);
        }
    }
}

TEST_F(FontTest, CharactersTheFontLacksAreDrawnWithItsGlyphZero)
{
    // The fuzz seed font has "A", "b" and the space; glyph 0 is a box.
    const std::vector<unsigned char> input =
        fileBytes(std::string(ZYL_TEST_SOURCE_DIR) + "/fuzz/corpus/font_file/tiny.ttf");
    ASSERT_GT(input.size(), 1u);
    RefPointer<Font> font(new Font());
    Image atlas;
    // Skips the byte that selects the size; this test fixes the size at 12 itself.
    font->buildAtlas(input.data() + 1, input.size() - 1, 12, atlas);
    expectSoundAtlas(*font, atlas);
    // The count is the full 97 although the font has three of the characters, because those it
    // lacks get entries too.
    EXPECT_EQ(font->getNumGlyphs(), 97u);

    // Lists a cell's alpha values row by row, so that glyphs stored in different places in the
    // atlas can be compared as plain vectors.
    auto alphaOf = [&](char c) {
        const auto& area = font->getGlyph(static_cast<unsigned char>(c)).area;
        std::vector<int> alpha;
        for (int y = int(area.top); y < int(area.bottom); ++y)
            for (int x = int(area.left); x < int(area.right); ++x)
                alpha.push_back(atlas.getPixelBytes(x, y)[3]);
        return alpha;
    };
    const std::vector<int> box = alphaOf('Z');
    // Makes sure the box is really drawn; otherwise the comparisons below could match one blank
    // cell with another.
    EXPECT_GT(std::count_if(box.begin(), box.end(), [](int a) { return a != 0; }), 20);
    for (char c : std::string("0z~?"))
        EXPECT_EQ(alphaOf(c), box) << c;
    EXPECT_NE(alphaOf('A'), box);
    EXPECT_NE(alphaOf('b'), box);
}

TEST_F(FontTest, FailedRebuildKeepsGlyphsAndTexture)
{
    RefPointer<Font> font = loadFont("DejaVuSans.ttf|14");
    ZylGraphics::Texture* texture = font->getTexture();
    // A copy, not a reference, because a rebuild may replace the map entry it came from.
    const Glyph before = font->getGlyph('A');

    const std::string junk(512, '\x7F');
    RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream(junk.data(), long(junk.size())));
    try {
        // Runs the finalizing step directly on a font that is already loaded, so there are glyphs
        // and a texture to lose.
        font->_finalize(stream, nullptr);
        ADD_FAILURE() << "junk bytes were accepted as a font";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unable to load font");
    }
    // The same texture pointer, glyph count and cell show that the failure left the earlier state
    // in place.
    EXPECT_EQ(font->getTexture(), texture);
    EXPECT_EQ(font->getNumGlyphs(), 97u);
    EXPECT_EQ(font->getGlyph('A').area, before.area);
}

TEST_F(FontTest, TruncatedFontLoadsWhatItCanOrFails)
{
    std::vector<unsigned char> bytes = fileBytes(DejaVuSans);
    // 12 bytes hold just the header of a TrueType file, 2000 a little more, and half the file cuts
    // into its tables. Either outcome is accepted, but a font that loads must have a sound atlas.
    for (size_t keep : {size_t(12), size_t(2000), bytes.size() / 2}) {
        SCOPED_TRACE(keep);
        RefPointer<Font> font(new Font());
        Image atlas;
        try {
            font->buildAtlas(bytes.data(), keep, 14, atlas);
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), "Unable to load font");
            // After a failed first build the font holds the empty glyph alone.
            EXPECT_EQ(font->getNumGlyphs(), 1u);
            continue;
        }
        expectSoundAtlas(*font, atlas);
    }
}

// Runs without the fixture, so there is no core or service behind these calls; they touch only the
// font's own glyph map.
TEST(FontGlyphMapTest, EmptyFontHoldsOnlyTheEmptyGlyph)
{
    RefPointer<Font> font(static_cast<Font*>(Font::factory(ZylEngine::Tools::ValueMap())));
    EXPECT_EQ(font->getNumGlyphs(), 1u);
    EXPECT_EQ(font->getTexture(), nullptr);
    EXPECT_EQ(font->getMaxGlyphHeight(), 0u);
    EXPECT_GE(font->getLines().capacity(), 256u);

    font->setGlyph('a', Glyph(ZylEngine::Math::Rectangle(0, 0, 5, 9), 6.0f, 0.0f, -8.0f));
    // Setting a code twice replaces its glyph: the count stays at 2, 'a' and the empty glyph, and
    // the advance is the later 7.
    font->setGlyph('a', Glyph(ZylEngine::Math::Rectangle(0, 0, 5, 9), 7.0f, 0.0f, -8.0f));
    EXPECT_EQ(font->getNumGlyphs(), 2u);
    EXPECT_EQ(font->getGlyph('a').advance, 7.0f);
    EXPECT_EQ(font->getGlyph('b').advance, 0.0f);
    // Clearing keeps the empty glyph, so a lookup still has something to return for 'a'.
    font->clearGlyphs();
    EXPECT_EQ(font->getNumGlyphs(), 1u);
    EXPECT_EQ(font->getGlyph('a').advance, 0.0f);
}

} // namespace
