#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Serializable.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylGraphics/Images/PixelFormat.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

class ImageEffect;

/// CPU-side picture: `depth` slices of `height` rows of `width` pixels, top row first, pixels
/// of `getPixelSize(format)` bytes with no padding anywhere.
///
/// Colours map to bytes as trunc(channel × 255) after clamping the channel to 0..1, and bytes
/// to colours as byte / 255. The per-pixel operations understand `RGBA8`, `RGB8`, `BGRA8`,
/// `BGR8` and `A8` fully and read `RGBA32F`; other formats read as (0, 0, 0, 0) and ignore
/// writes.
class Image : public virtual ZylEngine::Base::RefCounted, public ZylEngine::Base::Serializable {
public:
    /// Largest pixel count (width × height × depth) an image may hold: 16384 × 16384.
    static constexpr long long MaxPixels = 16384LL * 16384LL;
    /// Largest pixel count a file decoder (PNG, JPEG) produces: 8192 × 4096 (128 MiB as RGBA).
    /// A few hundred bytes of a compressed file can claim any size, so decoding refuses more
    /// before allocating.
    static constexpr long long MaxDecodePixels = 8192LL * 4096LL;

    /// resize methods: nearest pixel, or box filter when shrinking and bilinear when growing.
    static constexpr int ResizeNearest = 0;
    static constexpr int ResizeFiltered = 1;

    Image();
    Image(const Image& other);
    Image& operator=(const Image& other);
    ~Image() override;

    std::string getClassName() const override;
    /// The serialised form: codec type text and the encoded file, each length-prefixed.
    void writeStream(ZylEngine::Base::Stream& stream) const override;
    void readStream(const ZylEngine::Base::Stream& stream) override;

    PixelFormat getFormat() const { return mFormat; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    int getDepth() const { return mDepth; }

    /// Bytes per pixel; 0 for formats without a CPU layout.
    static int getPixelSize(PixelFormat format);
    int getPixelSize() const { return getPixelSize(mFormat); }
    int getBytes() const;
    bool hasAlpha() const;

    /// Start of a slice and address of a pixel; neither checks its arguments.
    unsigned char* getData(int slice = 0);
    const unsigned char* getData(int slice = 0) const;
    unsigned char* getPixelBytes(int x, int y, int slice = 0);
    const unsigned char* getPixelBytes(int x, int y, int slice = 0) const;

    /// Resizes to width × height × depth pixels of the format. With data, copies it: rows of
    /// `pitch` bytes when pitch is non-zero and differs from the packed row (first slice only),
    /// else the whole block. Without data the bytes kept are the old prefix. Throws for a
    /// format without a CPU layout, a negative size or more than MaxPixels pixels, leaving
    /// the image unchanged.
    void setData(const void* data, int width, int height, int depth, PixelFormat format, int pitch = 0);
    void setData(const Image& other);

    ZylEngine::Math::Color getPixel(int x, int y, int slice = 0, bool wrap = false) const;
    void setPixel(int x, int y, const ZylEngine::Math::Color& color, int slice = 0);
    ZylEngine::Math::Color samplePixel(float x, float y, int slice = 0, bool wrap = false) const;
    ZylEngine::Math::Color sampleArea(int x, int y, int width, int height, int slice = 0) const;
    void fill(const ZylEngine::Math::Color& color);
    void setAlpha(float alpha);
    void crop(const ZylEngine::Math::Rectangle& rectangle);
    void flip(bool horizontal, bool vertical);
    void resize(int width, int height, int method = ResizeFiltered);
    void resizeProportionally(int maxWidth, int maxHeight, int method = ResizeFiltered);
    void convert(PixelFormat format);
    /// Packs one-byte images into this four-byte image as blue, green, red, alpha.
    void createCompositeAlphaImage(const Image* red, const Image* green = nullptr, const Image* blue = nullptr,
                                   const Image* alpha = nullptr);
    void applyEffect(ImageEffect& effect);

    /// Decodes the image from the stream with the codec registered for the type ("png", "jpg").
    void read(const ZylEngine::Base::Stream& stream, const std::string& type);
    /// Encodes the image into the stream with the codec registered for the type.
    void write(ZylEngine::Base::Stream& stream, const std::string& type) const;
    /// Loads an image file; the codec follows the lower-cased extension.
    void open(const std::string& path);
    /// Writes an image file; the codec follows the lower-cased extension. The image is encoded
    /// completely before the file is opened, so a failed encode leaves an existing file as it was.
    void save(const std::string& path) const;
    void writeWithType(ZylEngine::Base::Stream& stream, const std::string& type) const;
    void readWithType(const ZylEngine::Base::Stream& stream);

    /// The codec type an image of the format is serialised with: "png" or "jpg".
    static const char* getStreamType(PixelFormat format);

private:
    /// Sizes the buffer to getBytes().
    void createBuffer(ZylEngine::Tools::Buffer& buffer) const;

    ZylEngine::Tools::Buffer mData;
    PixelFormat mFormat = PixelFormat::Unknown;
    int mWidth = 0;
    int mHeight = 0;
    int mDepth = 0;
};

} // namespace ZylGraphics
