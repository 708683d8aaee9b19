/*
 * Writes an object with its class name, so that it can be created again from the stream alone. The
 * form is the class name, a byte count and the bytes made by the object's own writeStream. Reading
 * creates the object through the class factory and feeds it those bytes; clone does both in
 * memory.
 */
#include "ZylEngine/Base/Serializable.h"

#include <cstdint>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Base {

void Serializable::writeStreamCreatable(Stream& stream) const
{
    // Written to memory first, because the byte count has to stand before the bytes.
    IO::MemoryStream payload;
    writeStream(payload);
    WriteStream<std::string>(stream, getClassName());
    const uint32_t size = static_cast<uint32_t>(payload.getSize());
    WriteStream<uint32_t>(stream, size);
    if (size > 0)
        stream.writeData(payload.getData(), payload.getSize());
}

Serializable* Serializable::createFromStream(const Stream& stream)
{
    std::string className;
    ReadStream<std::string>(stream, className);
    Services::ClassFactory& factory = Services::ClassFactory::Get();
    Serializable* object = factory.createAs<Serializable>(className, Tools::ValueMap());
    if (!object)
        throw Exception("Unable to create an object of type " + className);
    try {
        uint32_t size = 0;
        stream.readExact(&size, static_cast<long>(sizeof(size)), "object size");
        // Checked before the buffer is allocated, so a damaged count can't ask for up to 4 GB.
        if (static_cast<long>(size) > stream.getBytesLeft())
            throw Exception("Unable to read object of type " + className + ": the stream ends inside it");
        Tools::Buffer bytes(size);
        if (size > 0)
            stream.readExact(bytes.get(), static_cast<long>(size), "object");
        // The object reads from a stream of its own. Even if it leaves bytes unread, the outer
        // stream stands right behind this object.
        IO::MemoryStream payload(bytes);
        object->readStream(payload);
    } catch (...) {
        // Taking and dropping this reference frees the half-read object before the exception goes
        // on.
        Tools::RefPointer<Serializable> discard(object);
        throw;
    }
    return object;
}

Serializable* Serializable::clone() const
{
    IO::MemoryStream stream;
    writeStreamCreatable(stream);
    // Writing left the position at the end; reading has to start at the class name.
    stream.seek(0);
    return createFromStream(stream);
}

} // namespace ZylEngine::Base
