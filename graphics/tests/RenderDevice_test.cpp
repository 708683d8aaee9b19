/*
 * Checks how texture dimensions are rounded to a power of two and what a texture reports before
 * and after initialize, using a recording texture in place of a real one.
 */
#include <gtest/gtest.h>

#include "ZylGraphics/Render/Texture.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using ZylEngine::Tools::RefPointer;

namespace {

// The using-declaration makes the static function callable from the test; no object of this class
// is created.
class PowerOfTwo : public Texture {
public:
    using Texture::getNearestPowerOfTwo;
    void _loadStream(ZylEngine::Base::Stream*, void*, bool) override {}
};

TEST(TextureTest, NearestPowerOfTwoStaysBetween8And4096)
{
    // Values are rounded up and kept within the limits: 9 gives 16, 2049 gives 4096, while -5 is
    // raised to 8 and 100000 is cut to 4096.
    const std::pair<int, int> cases[] = {{-5, 8},    {0, 8},       {8, 8},      {9, 16},   {100, 128},
                                         {1024, 1024}, {2048, 2048}, {2049, 4096}, {100000, 4096}};
    for (auto [in, out] : cases)
        EXPECT_EQ(PowerOfTwo::getNearestPowerOfTwo(in), out) << in;
}

TEST(TextureTest, DescriptionBeforeAndAfterInitialize)
{
    RefPointer<Texture> texture(new RecordingTest::RecordingTexture(nullptr));
    EXPECT_EQ(texture->getClassName(), "Texture");
    EXPECT_FALSE(texture->getValid());
    EXPECT_EQ(texture->getSize().x, 0.0f);
    EXPECT_EQ(texture->getSize().y, 0.0f);
    EXPECT_EQ(texture->getOriginalSize().x, 0.0f);
    EXPECT_EQ(texture->getUsage(), 8);
    EXPECT_EQ(texture->getFormat(), PixelFormat::Default);
    EXPECT_EQ(texture->getTextureType(), Texture::TextureType2D);

    // Every argument differs from the default checked above, so a value that initialize failed to
    // store would show.
    texture->initialize(64, 32, 3, 1, PixelFormat::R32F, Texture::TextureTypeVolume);
    EXPECT_TRUE(texture->getValid());
    EXPECT_EQ(texture->getWidth(), 64);
    EXPECT_EQ(texture->getHeight(), 32);
    EXPECT_EQ(texture->getLevels(), 3);
    EXPECT_EQ(texture->getUsage(), 1);
    EXPECT_EQ(texture->getFormat(), PixelFormat::R32F);
    EXPECT_EQ(texture->getTextureType(), Texture::TextureTypeVolume);
}

} // namespace
