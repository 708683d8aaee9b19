#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Base {
class Stream;
}

namespace ZylGraphics {

class Image;

/// Base of the image codecs, with the registry that maps a lower-case file extension to the
/// factory of its codec. The registry is filled once at start-up (see registerImageCodecs)
/// and only read afterwards, also from loader threads.
class ImageCodec : public ZylEngine::Base::RefCounted {
public:
    using Factory = ImageCodec* (*)();
    using FactoryMap = std::map<std::string, Factory>;

    ImageCodec() = default;
    ~ImageCodec() override = default;

    /// The base throws "Codec does not support decoding".
    virtual void decode(Image& image, const ZylEngine::Base::Stream& stream);
    /// The base throws "Codec does not support encoding".
    virtual void encode(const Image& image, ZylEngine::Base::Stream& stream);
    virtual const char* getExtension();

    /// Sets (or replaces) the factory of an extension.
    static void addFactory(const std::string& extension, Factory factory);
    static FactoryMap& getFactories();
    /// A new codec for the extension; throws `ZylEngine::Exception` when none is registered.
    static ImageCodec* create(const std::string& extension);

private:
    static FactoryMap mFactories;
};

/// Registers the graphics library's codecs: "jpg" and then "png".
void registerImageCodecs();

} // namespace ZylGraphics
