/*
 * Records a texture's description, marks it valid, and saves it to disk through an Image.
 */
#include "ZylGraphics/Render/Texture.h"

#include "ZylGraphics/Images/Image.h"

namespace ZylGraphics {

void Texture::initialize(int width, int height, int levels, int usage, PixelFormat format, TextureType type)
{
    mWidth = width;
    mHeight = height;
    mLevels = levels;
    mUsage = usage;
    mFormat = format;
    mTextureType = type;
    mValid = true;
}

void Texture::save(const std::string& path)
{
    Image image;
    save(image);
    image.save(path);
}

// Rounds up, starting at 8: 5 gives 8, 300 gives 512, and everything above 2048 gives 4096.
int Texture::getNearestPowerOfTwo(int v)
{
    for (int p = 8; p <= 2048; p *= 2) {
        if (p >= v)
            return p;
    }
    return 4096;
}

} // namespace ZylGraphics
