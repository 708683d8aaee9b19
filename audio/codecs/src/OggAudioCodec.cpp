/*
 * Decodes Ogg Vorbis by letting vorbisfile pull bytes from an engine stream through four
 * callbacks. Call prepare first: it opens the stream, checks it and records the format, after
 * which decode hands out PCM and reset goes back to the start. The stream is borrowed and must
 * outlive its use here.
 */
#include "ZylAudioCodecs/OggAudioCodec.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "ZylEngine/Exception.h"

namespace ZylAudioCodecs {

namespace {

using ZylEngine::Base::Stream;

// Returns bytes, which equals the item count vorbisfile expects because it reads items of size 1.
// A failed read is reported as 0.
size_t readCallback(void* buffer, size_t size, size_t count, void* source)
{
    auto* stream = static_cast<Stream*>(source);
    if (stream->getEndOfStream())
        return 0;
    size_t total = size * count;
    if (total > static_cast<size_t>(LONG_MAX))
        total = static_cast<size_t>(LONG_MAX);
    const long read = stream->readData(buffer, static_cast<long>(total));
    return read > 0 ? static_cast<size_t>(read) : 0;
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<Stream*>(source);
    ogg_int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = stream->getPosition() + offset;
        break;
    case SEEK_END:
        target = stream->getSize() + offset;
        break;
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    // Seeks past the end are clamped: with 1000 bytes, SEEK_END and offset 10 lands on 1000.
    if (target > stream->getSize())
        target = stream->getSize();
    stream->seek(static_cast<long>(target));
    return 0;
}

// Keeps ov_clear from closing the stream, which belongs to the caller.
int closeCallback(void*) { return 0; }

long tellCallback(void* source) { return static_cast<Stream*>(source)->getPosition(); }

} // namespace

ZylAudio::AudioCodec* OggAudioCodec::create() { return new OggAudioCodec(); }

OggAudioCodec::~OggAudioCodec()
{
    if (mFile) {
        ov_clear(mFile);
        delete mFile;
    }
}

void OggAudioCodec::prepare(ZylEngine::Base::Stream* stream)
{
    if (mFile) {
        ov_clear(mFile);
        delete mFile;
        mFile = nullptr;
    }
    // Stays false until every check has passed, so after a failed prepare decode returns 0 and
    // reset does nothing.
    mReady = false;
    mChannels = mSampleRate = mSection = 0;
    if (!stream)
        throw ZylEngine::Exception("No stream to read the Ogg Vorbis data from");
    mFile = new OggVorbis_File;
    std::memset(mFile, 0, sizeof(OggVorbis_File));
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    const int result = ov_open_callbacks(stream, mFile, nullptr, 0, callbacks);
    if (result < 0) {
        switch (result) {
        case OV_EVERSION:
            throw ZylEngine::Exception("Bad vorbis version");
        case OV_EBADHEADER:
            throw ZylEngine::Exception("Bad vorbis header");
        case OV_ENOTVORBIS:
            throw ZylEngine::Exception("Stream is not in vorbis format");
        case OV_EFAULT:
            throw ZylEngine::Exception("Vorbis logic fault");
        case OV_EREAD:
            throw ZylEngine::Exception("Stream read error");
        default:
            throw ZylEngine::Exception("Unable to open the Ogg Vorbis stream (error " + std::to_string(result) + ")");
        }
    }
    vorbis_info* info = ov_info(mFile, -1);
    if (!info)
        throw ZylEngine::Exception("Unable to read the Ogg Vorbis stream information");
    // Only a difference is refused; streams that leave both bounds unset to the same value pass.
    if (info->bitrate_lower != info->bitrate_upper)
        throw ZylEngine::Exception("Ogg file does not use a fixed bitrate");
    mChannels = info->channels;
    mSampleRate = info->rate > INT_MAX ? 0 : static_cast<int>(info->rate);
    mSection = 0;
    mReady = true;
}

int OggAudioCodec::decode(int maxBytes, char* out)
{
    if (!mReady || maxBytes <= 0)
        return 0;
    // The arguments 0, 2, 1 mean little-endian, 2-byte, signed samples. One call may return fewer
    // bytes than asked for, 0 at the end, or a negative vorbisfile error, which is passed on.
    return static_cast<int>(ov_read(mFile, out, maxBytes, 0, 2, 1, &mSection));
}

void OggAudioCodec::reset()
{
    if (mReady)
        ov_raw_seek_lap(mFile, 0);
}

} // namespace ZylAudioCodecs
