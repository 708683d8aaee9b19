// Image files and the serialised image form, through the registered codecs.

#include <cstdint>
#include <string>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

using ZylEngine::Exception;

namespace ZylGraphics {

namespace {

/// The text after the last ".", lower-cased; empty without a ".".
std::string lowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

void writeU32(ZylEngine::Base::Stream& stream, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    stream.writeData(bytes, 4);
}

uint32_t readU32(const ZylEngine::Base::Stream& stream, const char* what)
{
    unsigned char bytes[4];
    stream.readExact(bytes, 4, what);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

const char* Image::getStreamType(PixelFormat format)
{
    switch (format) {
    case PixelFormat::ARGB8:
    case PixelFormat::Format3:
    case PixelFormat::RGBA8:
    case PixelFormat::RGBA16:
    case PixelFormat::RGBA32:
    case PixelFormat::BGRA8:
    case PixelFormat::RGBA32F:
    case PixelFormat::Format11:
    case PixelFormat::RGBA16B:
    case PixelFormat::RGBA16F:
    case PixelFormat::A8:
    case PixelFormat::A2R10G10B10:
        return "png";
    default:
        return "jpg";
    }
}

void Image::read(const ZylEngine::Base::Stream& stream, const std::string& type)
{
    ZylEngine::Tools::RefPointer<ImageCodec> codec(ImageCodec::create(type));
    codec->decode(*this, stream);
}

void Image::write(ZylEngine::Base::Stream& stream, const std::string& type) const
{
    ZylEngine::Tools::RefPointer<ImageCodec> codec(ImageCodec::create(type));
    codec->encode(*this, stream);
}

void Image::open(const std::string& path)
{
    // The media sources come first; a path they do not hold is read from the disk.
    ZylEngine::Tools::RefPointer<ZylEngine::Base::Stream> stream;
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer()) {
        auto* manager = static_cast<ZylEngine::Services::ResourceManager*>(core->findService("ResourceManager"));
        if (manager && manager->resourceFileExists(path))
            stream = manager->getResourceStream(path);
    }
    if (stream.isNull()) {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::FileStream> file(new ZylEngine::IO::FileStream());
        file->open(path, "rb");
        stream = file.get();
    }
    try {
        read(*stream, lowerExtension(path));
    } catch (const Exception& e) {
        throw Exception("Error while reading image file '" + path + "': " + e.getMessage());
    }
}

void Image::save(const std::string& path) const
{
    ZylEngine::IO::MemoryStream encoded;
    try {
        write(encoded, lowerExtension(path));
    } catch (const Exception& e) {
        throw Exception("Error while writing image file '" + path + "': " + e.getMessage());
    }
    // Mended: the file was emptied and written in place and its close went unchecked, so on a
    // full disk a truncated picture replaced the good one and the save reported success. It is
    // written beside the file and moved over it once it is complete; a failure keeps the old
    // file and names the file and the system's reason.
    ZylEngine::IO::FileStream::replaceFileWithData(path, encoded.getData(), static_cast<size_t>(encoded.getSize()));
}

void Image::writeWithType(ZylEngine::Base::Stream& stream, const std::string& type) const
{
    ZylEngine::IO::MemoryStream encoded;
    ZylEngine::Base::WriteStream<std::string>(stream, type);
    write(encoded, type);
    writeU32(stream, static_cast<uint32_t>(encoded.getSize()));
    stream.writeData(encoded.getData(), encoded.getSize());
}

void Image::readWithType(const ZylEngine::Base::Stream& stream)
{
    std::string type;
    ZylEngine::Base::ReadStream<std::string>(stream, type);
    const uint32_t size = readU32(stream, "the size of a serialised image");
    // The count comes from outside: never allocate more than the stream can still deliver.
    if (static_cast<long>(size) > stream.getBytesLeft())
        throw Exception("Serialised image of " + std::to_string(size) + " bytes is longer than the " +
                        std::to_string(stream.getBytesLeft()) + " bytes left in the stream");
    ZylEngine::IO::MemoryStream encoded(static_cast<long>(size));
    if (size > 0)
        stream.readExact(encoded.getData(), static_cast<long>(size), "a serialised image");
    read(encoded, type);
}

void Image::writeStream(ZylEngine::Base::Stream& stream) const { writeWithType(stream, getStreamType(mFormat)); }

void Image::readStream(const ZylEngine::Base::Stream& stream) { readWithType(stream); }

} // namespace ZylGraphics
