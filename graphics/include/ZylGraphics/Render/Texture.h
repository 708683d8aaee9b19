#pragma once

#include <cstdint>
#include <string>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylGraphics/Images/PixelFormat.h"

namespace ZylGraphics {

class Image;

/// A device texture, loaded as a resource of class "Texture". The base holds the description;
/// a back-end makes the storage.
class Texture : public ZylEngine::Base::Resource {
public:
    enum TextureType : int32_t {
        TextureType2D = 1,
        /// An image whose depth is above 1.
        TextureTypeVolume = 2,
        /// A further kind the back-end creates with its own storage.
        TextureTypeOther = 3,
    };

    Texture() = default;
    ~Texture() override = default;

    static std::string getClassNameStatic() { return "Texture"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    /// Stores the description and marks the texture valid; a back-end makes device storage.
    virtual void initialize(int width, int height, int levels, int usage, PixelFormat format, TextureType type);
    virtual void upload(Image& image, bool defaultUsage) {}
    virtual void uploadAndConvert(Texture* source, PixelFormat format, bool flag) {}
    virtual void save(Image& image) {}
    virtual void generateMipMaps() {}

    /// Reads the texture back (`save(Image&)`) and writes it with the codec of the path.
    void save(const std::string& path);

    TextureType getTextureType() const { return mTextureType; }
    PixelFormat getFormat() const { return mFormat; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    int getOriginalWidth() const { return mOriginalWidth; }
    int getOriginalHeight() const { return mOriginalHeight; }
    int getLevels() const { return mLevels; }
    int getUsage() const { return mUsage; }
    bool getValid() const { return mValid; }
    ZylEngine::Math::Vector2 getSize() const { return ZylEngine::Math::Vector2(float(mWidth), float(mHeight)); }
    ZylEngine::Math::Vector2 getOriginalSize() const
    {
        return ZylEngine::Math::Vector2(float(mOriginalWidth), float(mOriginalHeight));
    }

    /// The smallest power of two from 8 to 2048 that is not below v, else 4096.
    static int getNearestPowerOfTwo(int v);

protected:
    TextureType mTextureType = TextureType2D;
    PixelFormat mFormat = PixelFormat::Default;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mOriginalWidth = 0;
    int32_t mOriginalHeight = 0;
    int32_t mLevels = 0;
    int32_t mUsage = 8;
    bool mValid = false;
    bool mDeviceFlag = false;
    /// An image decoded while loading, handed to the finishing step on the main thread.
    Image* mPendingImage = nullptr;
};

} // namespace ZylGraphics
