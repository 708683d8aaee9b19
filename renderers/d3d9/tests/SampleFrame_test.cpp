// The sample's first real frame under the X display: the screenshot it saves matches the
// checked-in picture, and on its own shows the clear colour, the light and the texture's marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "support/RendererEnvironment.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace {

struct Rgb {
    int r, g, b, a;
};

Rgb at(const ZylGraphics::Image& image, int x, int y)
{
    const uint32_t p = RendererTest::pixelOf(image, x, y);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24)};
}

/// The brightest pixel of the patch: a light checker square under the face's lighting.
double brightness(const ZylGraphics::Image& image, int x0, int y0, int size)
{
    double best = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const Rgb c = at(image, x, y);
            best = std::max(best, (c.r + c.g + c.b) / 3.0);
        }
    return best;
}

int redPixels(const ZylGraphics::Image& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb c = at(image, x, y);
            count += c.r > 120 && c.g < 60 && c.b < 60;
        }
    return count;
}

} // namespace

TEST(SampleFrame, ScreenshotMatchesTheExpectedPicture)
{
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    ZylGraphics::registerImageCodecs();
    std::random_device random;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zyl-sample-frame-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    const std::string command = "cd '" + folder.string() + "' && '" ZYL_TEST_BINARY_DIR "/bin/zyl-sample' --frames 10 " +
                                "--screenshot shots/frame.png > output.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << (folder / "output.txt");
    ZylGraphics::Image frame, expected;
    frame.open((folder / "shots" / "frame.png").string());
    expected.open(ZYL_TEST_SOURCE_DIR "/tools/sample/expected.png");
    frame.convert(ZylGraphics::PixelFormat::BGRA8);
    expected.convert(ZylGraphics::PixelFormat::BGRA8);
    ASSERT_EQ(frame.getWidth(), 320);
    ASSERT_EQ(frame.getHeight(), 240);
    ASSERT_EQ(expected.getWidth(), 320);

    int close = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const Rgb a = at(frame, x, y), b = at(expected, x, y);
            close += std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
        }
    EXPECT_GE(close, 320 * 240 * 99 / 100);

    // The viewport's clear colour (0.2, 0.3, 0.45) in every corner; every pixel opaque.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}}) {
        const Rgb c = at(frame, x, y);
        EXPECT_NEAR(c.r, 51, 1);
        EXPECT_NEAR(c.g, 76, 1);
        EXPECT_NEAR(c.b, 114, 1);
    }
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 7)
            ASSERT_EQ(at(frame, x, y).a, 255);
    // The front face, towards the light, is brighter than the right face.
    EXPECT_GT(brightness(frame, 125, 125, 24), brightness(frame, 192, 120, 16) + 40.0);
    // The marker sits in the front face's top-left corner, where the texture's (0, 0) is.
    EXPECT_GT(redPixels(frame, 90, 80, 130, 130), 100);
    EXPECT_EQ(redPixels(frame, 140, 140, 180, 185), 0);
    EXPECT_EQ(redPixels(frame, 90, 150, 130, 185), 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
