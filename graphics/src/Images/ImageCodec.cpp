/*
 * Maps extension strings to codec factories in one shared table and builds a new codec per
 * request; registerImageCodecs fills in jpg and png, so it must run before images of those types
 * are read or written.
 */
#include "ZylGraphics/Images/ImageCodec.h"

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/JPGImageCodec.h"
#include "ZylGraphics/Images/PNGImageCodec.h"

namespace ZylGraphics {

ImageCodec::FactoryMap ImageCodec::mFactories;

// Reached when a codec overrides only the other direction.
void ImageCodec::decode(Image&, const ZylEngine::Base::Stream&)
{
    throw ZylEngine::Exception("Codec does not support decoding");
}

void ImageCodec::encode(const Image&, ZylEngine::Base::Stream&)
{
    throw ZylEngine::Exception("Codec does not support encoding");
}

const char* ImageCodec::getExtension() { return ""; }

// Registering an extension again replaces its earlier factory.
void ImageCodec::addFactory(const std::string& extension, Factory factory) { mFactories[extension] = factory; }

ImageCodec::FactoryMap& ImageCodec::getFactories() { return mFactories; }

ImageCodec* ImageCodec::create(const std::string& extension)
{
    // The match is exact, so "JPG" misses "jpg"; Image::open and Image::save lower-case the
    // extension first.
    const auto it = mFactories.find(extension);
    if (it == mFactories.end() || !it->second)
        throw ZylEngine::Exception("No image codec is registered for the type '" + extension + "'");
    return it->second();
}

void registerImageCodecs()
{
    ImageCodec::addFactory("jpg", &JPGImageCodec::create);
    ImageCodec::addFactory("png", &PNGImageCodec::create);
}

} // namespace ZylGraphics
