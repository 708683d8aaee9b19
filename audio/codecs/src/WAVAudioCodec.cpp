#include "ZylAudioCodecs/WAVAudioCodec.h"

#include <climits>
#include <cstring>

#include "ZylEngine/Exception.h"

namespace ZylAudioCodecs {

namespace {

uint32_t readU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool readExactly(const ZylEngine::Base::Stream& stream, void* data, long count)
{
    return stream.readData(data, count) == count;
}

} // namespace

ZylAudio::AudioCodec* WAVAudioCodec::create() { return new WAVAudioCodec(); }

void WAVAudioCodec::prepare(ZylEngine::Base::Stream* stream)
{
    mStream = nullptr;
    mChannels = mSampleRate = mBitsPerSample = 0;
    mDataStart = mDataSize = mRemaining = 0;
    if (!stream)
        throw ZylEngine::Exception("No stream to read the WAV from");

    unsigned char header[12];
    if (!readExactly(*stream, header, 4) || std::memcmp(header, "RIFF", 4) != 0)
        throw ZylEngine::Exception("Invalid RIFF descriptor in WAV stream");
    if (!readExactly(*stream, header + 4, 4) || !readExactly(*stream, header + 8, 4) ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        throw ZylEngine::Exception("Invalid format name in WAV stream");

    // Mended: chunk sizes are outside bytes. A fmt chunk under 16 bytes used to seek backwards
    // (and so read the same chunk for ever), sizes past the end of the file wrapped the 32-bit
    // positions, and the pad byte after an odd-sized chunk was read as the next chunk's name.
    // Every chunk must now fit in the stream, and the pad byte is skipped.
    const long size = stream->getSize();
    if (size > INT32_MAX)
        throw ZylEngine::Exception("WAV stream is larger than 2 GiB");
    long dataStart = 0;
    long dataSize = 0;
    while (!stream->getEndOfStream()) {
        const long position = stream->getPosition();
        if (size - position < 8)
            break; // a few trailing bytes cannot hold a chunk
        unsigned char chunk[8];
        if (!readExactly(*stream, chunk, 8))
            throw ZylEngine::Exception("Unable to read a chunk header in WAV stream");
        long chunkSize = static_cast<long>(readU32(chunk + 4));
        const long body = position + 8;
        // Mended: a data chunk that claims more than the stream holds (a cut download, or a
        // streaming writer's 0xFFFFFFFF) was refused whole; it now ends with the stream, in whole
        // sample frames when the format is known. Other chunks must still fit.
        if (chunkSize > size - body && std::memcmp(chunk, "data", 4) == 0) {
            chunkSize = size - body;
            const long frame = static_cast<long>(mChannels) * (mBitsPerSample / 8);
            if (frame > 0)
                chunkSize -= chunkSize % frame;
        }
        if (chunkSize > size - body)
            throw ZylEngine::Exception("Chunk size past the end of the WAV stream");
        long next = body + chunkSize + (chunkSize & 1);
        if (next > size)
            next = size; // the last chunk's pad byte may be missing

        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16)
                throw ZylEngine::Exception("WAV fmt chunk is shorter than 16 bytes");
            unsigned char format[16];
            if (!readExactly(*stream, format, 16))
                throw ZylEngine::Exception("Unable to read the fmt chunk of WAV stream");
            if (readU16(format) != 1)
                throw ZylEngine::Exception("Invalid PCM format type in WAV stream (Is this a compressed stream?)");
            mChannels = static_cast<int16_t>(readU16(format + 2));
            const uint32_t rate = readU32(format + 4);
            mSampleRate = rate > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(rate);
            mBitsPerSample = static_cast<int16_t>(readU16(format + 14));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataStart = body;
            dataSize = chunkSize;
        }
        stream->seek(next);
    }

    mDataStart = static_cast<int32_t>(dataStart);
    mDataSize = static_cast<int32_t>(dataSize);
    stream->seek(mDataStart);
    mRemaining = mDataSize;
    mStream = stream;
}

int WAVAudioCodec::decode(int maxBytes, char* out)
{
    if (!mStream || mRemaining <= 0 || maxBytes <= 0)
        return 0;
    const int count = maxBytes < mRemaining ? maxBytes : mRemaining;
    const long read = mStream->readData(out, count);
    if (read < 0)
        return -1;
    mRemaining -= static_cast<int32_t>(read);
    return static_cast<int>(read);
}

void WAVAudioCodec::reset()
{
    if (!mStream)
        return;
    mStream->seek(mDataStart);
    mRemaining = mDataSize;
}

} // namespace ZylAudioCodecs
