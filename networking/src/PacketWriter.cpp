#include "ZylNetworking/PacketWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "NetLog.h"
#include "ZylEngine/IO/MemoryStream.h"

namespace ZylNetworking {

using ZylEngine::Services::Error;
using ZylEngine::Services::Warning;

namespace {
const char* const Library = "ZylNetworking";

// A frame's length prefix: four bytes, little-endian.
void putU32(void* at, uint32_t value)
{
    auto* bytes = static_cast<unsigned char*>(at);
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t fromLittleEndian(uint32_t raw)
{
    const auto* b = reinterpret_cast<const unsigned char*>(&raw);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Reads bytes in place: a received payload is parsed without another copy.
class ByteView : public ZylEngine::Base::Stream {
public:
    ByteView(const unsigned char* data, long size) : mData(data), mSize(size) {}
    long writeData(const void*, long) override { return 0; }
    long readData(void* data, long count) const override
    {
        if (count <= 0 || mPosition >= mSize)
            return 0;
        if (count > mSize - mPosition)
            count = mSize - mPosition;
        std::memcpy(data, mData + mPosition, static_cast<size_t>(count));
        mPosition += count;
        return count;
    }
    void seek(long position) const override { mPosition = position < 0 ? 0 : position > mSize ? mSize : position; }
    long getPosition() const override { return mPosition; }
    long getSize() const override { return mSize; }
    bool getEndOfStream() const override { return mPosition >= mSize; }
    const char* readInPlace(long count) const override
    {
        if (count < 0 || mPosition > mSize || count > mSize - mPosition)
            return nullptr;
        const char* bytes = reinterpret_cast<const char*>(mData) + mPosition;
        mPosition += count;
        return bytes;
    }

private:
    const unsigned char* mData;
    long mSize;
    mutable long mPosition = 0;
};

// Counts what the encoder writes, keeping nothing; a stream that is only written to.
class ByteCount : public ZylEngine::Base::Stream {
public:
    long writeData(const void*, long count) override
    {
        mSize += count;
        return count;
    }
    long readData(void*, long) const override { return 0; }
    void seek(long) const override {}
    long getPosition() const override { return mSize; }
    long getSize() const override { return mSize; }
    bool getEndOfStream() const override { return true; }

protected:
    long mSize = 0;
};

// The payload: the name, then the value map.
void writePayload(const std::string& name, const ZylEngine::Tools::ValueMap& values, ZylEngine::Base::Stream& stream)
{
    ZylEngine::WriteStream<std::string>(stream, name);
    ZylEngine::Tools::writeValueMapToStream(values, stream);
}

// The storage a thread encodes frames in, kept from one frame to the next; a write made while
// another is under way on the same thread (from a log listener, say) encodes in storage of its
// own.
struct EncodeStore {
    std::unique_ptr<unsigned char[]> bytes;
    size_t capacity = 0;
    // A long run written in place: its bytes, and where in the encoded bytes it belongs.
    struct Run {
        const void* data;
        size_t at;
        size_t size;
    };
    std::vector<Run> runs;
    std::vector<NetSocket::Piece> sendList;
    bool busy = false;
};
thread_local EncodeStore tEncode;

// A thread keeps at most this much of each kind of encode storage between frames: enough for
// the copied bytes of a frame of a few MiB, so steady traffic of large maps allocates nothing.
constexpr size_t KeptEncodeBytes = 4u << 20;
// Runs written in place from this many bytes up (a long text, a byte block) are sent from where
// they lie; shorter ones are copied. The socket pays for every piece of a gathered send, so a
// map of a few thousand texts of a few hundred bytes each went out in more time as pieces than
// copying them once takes; only runs long enough to outweigh a piece stay where they lie.
constexpr long InPlaceBytes = 4096;

// The copy of a short run into the encoded bytes, kept out of line: inlined where the run's
// length is known to be short, the compiler copies eight bytes a step (rep movsq), which took
// several times as long for texts of a few hundred bytes as the library's vector copy.
[[gnu::noinline]] void copyBytes(unsigned char* to, const void* from, size_t count)
{
    std::memcpy(to, from, count);
}

// Thrown inside the encoder when a frame is longer than its length prefix can say.
struct FrameTooLarge {
    long length;
};

// Encodes a frame in one pass for one gathered send: the length prefix and the encoder's short
// writes copied together, its long runs left where they lie.
class FrameEncoder : public ByteCount {
public:
    FrameEncoder() : mShared(!tEncode.busy)
    {
        if (mShared)
            tEncode.busy = true;
        mStore = mShared ? &tEncode : &mOwn;
        mStore->runs.clear();
        const unsigned char placeholder[4] = {0, 0, 0, 0};
        writeData(placeholder, 4);
    }
    ~FrameEncoder() override
    {
        if (!mShared)
            return;
        if (mStore->capacity > KeptEncodeBytes) {
            mStore->bytes.reset();
            mStore->capacity = 0;
        }
        if (mStore->runs.capacity() * sizeof(EncodeStore::Run) > KeptEncodeBytes) {
            std::vector<EncodeStore::Run>().swap(mStore->runs);
            std::vector<NetSocket::Piece>().swap(mStore->sendList);
        }
        tEncode.busy = false;
    }
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    long writeData(const void* data, long count) override
    {
        if (count <= 0)
            return 0;
        counted(count);
        if (static_cast<size_t>(count) > mStore->capacity - mFill)
            reserve(mFill + static_cast<size_t>(count));
        copyBytes(mStore->bytes.get() + mFill, data, static_cast<size_t>(count));
        mFill += static_cast<size_t>(count);
        return count;
    }
    long writeDataInPlace(const void* data, long count) override
    {
        if (count < InPlaceBytes)
            return writeData(data, count);
        counted(count);
        mStore->runs.push_back({data, mFill, static_cast<size_t>(count)});
        return count;
    }
    /// Puts the payload length into the prefix and sends the frame; false when the send failed.
    bool send(NetSocket& socket)
    {
        unsigned char* bytes = mStore->bytes.get();
        putU32(bytes, static_cast<uint32_t>(mSize - 4));
        std::vector<NetSocket::Piece>& list = mStore->sendList;
        list.clear();
        size_t at = 0;
        for (const EncodeStore::Run& run : mStore->runs) {
            if (run.at > at)
                list.push_back({bytes + at, run.at - at});
            list.push_back({run.data, run.size});
            at = run.at;
        }
        if (mFill > at)
            list.push_back({bytes + at, mFill - at});
        return socket.writeGathered(list.data(), list.size()) == static_cast<int>(mSize);
    }

private:
    // Counts the bytes; a frame too long for its prefix stops the encoder at once.
    void counted(long count)
    {
        mSize += count;
        if (mSize - 4 > static_cast<long>(INT32_MAX) - 4)
            throw FrameTooLarge{mSize - 4};
    }
    void reserve(size_t size)
    {
        const size_t capacity = std::max({size, mStore->capacity * 2, size_t(64 * 1024)});
        std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
        if (mFill > 0)
            std::memcpy(grown.get(), mStore->bytes.get(), mFill);
        mStore->bytes = std::move(grown);
        mStore->capacity = capacity;
    }

    bool mShared;
    EncodeStore mOwn;
    EncodeStore* mStore;
    size_t mFill = 0;
};

// Checks an announced payload length; false (after the log line) for a protocol error.
bool lengthAccepted(uint32_t length, uint32_t minimum, uint32_t maximum, const char* className)
{
    if (length == 0 && minimum > 0) {
        Detail::netLog("Error reading packet.  Packet size is zero.", Error, Library, className, "read");
        return false;
    }
    if (length < minimum || length > maximum) {
        Detail::netLog("Error reading packet.  Packet size " + std::to_string(length) + " is outside " +
                           std::to_string(minimum) + " to " + std::to_string(maximum) + " bytes.",
                       Error, Library, className, "read");
        return false;
    }
    return true;
}
} // namespace

BasicPacketWriter::BasicPacketWriter(NetSocket* socket) : mSocket(socket) {}

BasicPacketWriter::~BasicPacketWriter() = default;

BasicPacketWriter::BasicPacketWriter(const BasicPacketWriter& other) : ZylEngine::Base::RefCounted()
{
    *this = other;
}

BasicPacketWriter& BasicPacketWriter::operator=(const BasicPacketWriter& other)
{
    if (this == &other)
        return *this;
    mPayloadStage = other.mPayloadStage;
    mPayloadLength = other.mPayloadLength;
    mReceiveBuffer = other.mReceiveBuffer;
    mSocket = other.mSocket;
    mMaxPayloadLength = other.mMaxPayloadLength;
    mFailed = other.mFailed;
    mDecodeStage = other.mDecodeStage;
    mDecodedLength = other.mDecodedLength;
    mEntriesLeft = other.mEntriesLeft;
    mEntriesStart = other.mEntriesStart;
    mEntryCount = other.mEntryCount;
    mBudgetLeft = other.mBudgetLeft;
    mPendingName = other.mPendingName;
    mPending = other.mPending;
    mSlices.reset();
    if (mDecodeStage) {
        // The values half read lie in the other writer's map: the frame's entries are read again.
        mPending.clear();
        mDecodedLength = mEntriesStart;
        mEntriesLeft = mEntryCount;
        mBudgetLeft = ZylEngine::Tools::ValueReadBudget::forPayload(mPayloadLength);
    }
    return *this;
}

void BasicPacketWriter::encode(const std::string& name, const ZylEngine::Tools::ValueMap& values, std::string& frame)
{
    ZylEngine::IO::MemoryStream stream;
    encode(name, values, stream);
    frame.assign(stream.getData(), static_cast<size_t>(stream.getSize()));
}

void BasicPacketWriter::encode(const std::string& name, const ZylEngine::Tools::ValueMap& values,
                               ZylEngine::IO::MemoryStream& stream)
{
    stream.allocate(static_cast<long>(256 + name.size()));
    const uint32_t placeholder = 0;
    stream.writeData(&placeholder, 4);
    writePayload(name, values, stream);
    putU32(stream.getData(), static_cast<uint32_t>(stream.getSize() - 4));
}

int BasicPacketWriter::write(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    if (!mSocket)
        return 0;
    // The frame is encoded in one pass before a byte is sent, so a value that cannot be written
    // fails with nothing sent, and the prefix always gives the length of what follows.
    FrameEncoder frame;
    try {
        writePayload(name, values, frame);
    } catch (const FrameTooLarge& tooLarge) {
        Detail::netLog("Packet of " + std::to_string(tooLarge.length) + " bytes is too large to send.", Error,
                       Library, "BasicPacketWriter", "write");
        return 0;
    }
    if (!frame.send(*mSocket))
        return 0;
    return static_cast<int>(frame.getSize() - 4);
}

namespace {
void noteName(const std::string& name)
{
    if (name.size() > 40)
        Detail::netLog("Long packet type detected.", Error);
}
} // namespace

void BasicPacketWriter::decode(const unsigned char* payload, uint32_t length, std::string& name,
                               ZylEngine::Tools::ValueMap& values)
{
    ByteView stream(payload, static_cast<long>(length));
    ZylEngine::ReadStream<std::string>(stream, name, ZylEngine::Base::MaxStreamStringLength);
    noteName(name);
    // Network bytes create no engine objects but those of the classes registered as safe: every
    // other embedded object stays as its bytes. What the values take stays in proportion to the
    // payload, so a frame of millions of tiny values is refused instead of built.
    long long budget = ZylEngine::Tools::ValueReadBudget::forPayload(length);
    ZylEngine::Tools::ValueReadBudget limit(budget);
    ZylEngine::Tools::readValueMapFromStream(stream, values, false);
}

// Decodes what has arrived of the frame under way: the name and entry count once they are
// whole, then every text entry that is whole. Nothing here fails: bytes it does not take as
// they stand are left to the reading of the complete frame, which reports them.
void BasicPacketWriter::decodeArrived(uint32_t arrived)
{
    const unsigned char* payload = mReceiveBuffer.get();
    if (mDecodedLength == 0) {
        if (arrived < 8)
            return;
        uint32_t nameLength = 0;
        std::memcpy(&nameLength, payload, 4);
        nameLength = fromLittleEndian(nameLength);
        if (nameLength > ZylEngine::Base::MaxStreamStringLength || nameLength > arrived - 8)
            return;
        mPendingName.assign(reinterpret_cast<const char*>(payload) + 4, nameLength);
        noteName(mPendingName);
        uint32_t count = 0;
        std::memcpy(&count, payload + 4 + nameLength, 4);
        mEntriesLeft = std::max(static_cast<int>(fromLittleEndian(count)), 0);
        mEntryCount = mEntriesLeft;
        mDecodedLength = 8 + nameLength;
        mEntriesStart = mDecodedLength;
        // A count the frame's bytes cannot pay for is refused as soon as it is known.
        ZylEngine::Tools::ValueReadBudget limit(mBudgetLeft);
        ZylEngine::Tools::ValueReadBudget::checkMapEntries(mEntriesLeft);
    }
    // What a frame not yet whole holds stays in proportion to its bytes (an entry for every 64
    // of them at most), so a peer that never finishes a frame of tiny entries holds no more than
    // a few times its size; the rest waits for the whole frame, as it always did.
    const long room = std::min(static_cast<long>(arrived / 64) - static_cast<long>(mPending.size()),
                               static_cast<long>(EntriesPerCall));
    if (room <= 0)
        return;
    ByteView stream(payload, static_cast<long>(arrived));
    stream.seek(mDecodedLength);
    ZylEngine::Tools::ValueReadBudget limit(mBudgetLeft);
    mEntriesLeft -= ZylEngine::Tools::readValueMapTextEntries(
        stream, mPending, static_cast<int>(std::min<long>(mEntriesLeft, room)));
    mDecodedLength = static_cast<uint32_t>(stream.getPosition());
}

void BasicPacketWriter::resetFrame()
{
    mPayloadStage = false;
    mDecodeStage = false;
    mPayloadLength = 0;
    mDecodedLength = 0;
    mEntriesLeft = 0;
    mEntriesStart = 0;
    mEntryCount = 0;
    mSlices.reset();
    mPendingName.clear();
    mPending.clear();
}

NetSocketReadState BasicPacketWriter::read(std::string& name, ZylEngine::Tools::ValueMap& values)
{
    if (!mSocket || mFailed)
        return Disconnected;
    if (!mPayloadStage) {
        const NetSocketReadState state = mSocket->readPart(&mPayloadLength, 4);
        if (state == Disconnected) {
            Detail::netLog("Lost connection.", Warning, Library, "BasicPacketWriter", "read");
            return Disconnected;
        }
        if (state != Complete)
            return state;
        mPayloadLength = fromLittleEndian(mPayloadLength);
        // Mended: a length below the smallest message (8 bytes) made the next call parse an empty
        // payload, and any length up to 4 GiB was allocated on the peer's word. Both now end the
        // connection before anything is allocated.
        if (!lengthAccepted(mPayloadLength, 8, mMaxPayloadLength, "BasicPacketWriter")) {
            mFailed = true;
            return Disconnected;
        }
        mReceiveBuffer.allocate(mPayloadLength);
        mBudgetLeft = ZylEngine::Tools::ValueReadBudget::forPayload(mPayloadLength);
        mPayloadStage = true;
        return Partial;
    }
    if (!mDecodeStage) {
        const NetSocketReadState state = mSocket->readPart(mReceiveBuffer.get(), static_cast<int>(mPayloadLength));
        if (state != Partial && state != Complete)
            return state;
        try {
            decodeArrived(state == Complete ? mPayloadLength : mSocket->getPartialCount());
        } catch (...) {
            // The rest of the frame is never read: the connection cannot be read on. A whole
            // frame is done with, so the next one is read as usual.
            if (state == Complete)
                resetFrame();
            else
                mFailed = true;
            throw;
        }
        if (state != Complete)
            return state;
        if (mDecodedLength == 0) {
            // Name or count unreadable: the whole payload is read once more, to report it.
            const uint32_t length = mPayloadLength;
            resetFrame();
            decode(mReceiveBuffer.get(), length, name, values);
            return Complete;
        }
        mDecodeStage = true;
    }
    return decodeRest(name, values);
}

// Mended: a whole frame was decoded in one call, so a frame under the size cap made of a
// million small entries held the frame loop for seconds. Its values are now decoded a slice
// per call, the elements of lists and maps inside an entry too, so one entry holding a map of
// 300,000 values costs no more per call than 300,000 entries (the frame is reported Partial
// meanwhile); every peer's frames go on meanwhile.
NetSocketReadState BasicPacketWriter::decodeRest(std::string& name, ZylEngine::Tools::ValueMap& values)
{
    ByteView stream(mReceiveBuffer.get(), static_cast<long>(mPayloadLength));
    stream.seek(mDecodedLength);
    bool done = false;
    try {
        if (!mSlices)
            mSlices = std::make_unique<ZylEngine::Tools::ValueMapSliceReader>(mPending, mEntriesLeft, false);
        ZylEngine::Tools::ValueReadBudget limit(mBudgetLeft);
        done = mSlices->read(stream, EntriesPerCall);
    } catch (...) {
        resetFrame();
        throw;
    }
    mDecodedLength = static_cast<uint32_t>(stream.getPosition());
    if (!done)
        return Partial;
    std::string pendingName = std::move(mPendingName);
    ZylEngine::Tools::ValueMap pending = std::move(mPending);
    resetFrame();
    name = std::move(pendingName);
    // The frame's entries replace those of the same name and leave the others, as reading it
    // into the map directly does; there an entry without a value keeps what the map held.
    if (values.empty()) {
        values.swap(pending);
    } else {
        for (auto& [key, value] : pending) {
            if (value.getType() == ZylEngine::Tools::Variant::ValueType::None)
                values.try_emplace(key);
            else
                values.insert_or_assign(key, std::move(value));
        }
    }
    return Complete;
}

BinaryPacketWriter::BinaryPacketWriter(NetSocket* socket) : mSocket(socket) {}

BinaryPacketWriter::~BinaryPacketWriter() = default;

int BinaryPacketWriter::write(const ZylEngine::Tools::Buffer& buffer)
{
    if (!mSocket)
        return 0;
    unsigned char prefix[4];
    putU32(prefix, buffer.getSize());
    const NetSocket::Piece frame[2] = {{prefix, 4}, {buffer.get(), buffer.getSize()}};
    const int sent = mSocket->writeGathered(frame, 2);
    return sent == static_cast<int>(4 + buffer.getSize()) ? sent - 4 : 0;
}

NetSocketReadState BinaryPacketWriter::read(ZylEngine::Tools::Buffer& buffer)
{
    if (!mSocket || mFailed)
        return Disconnected;
    if (!mPayloadStage) {
        const NetSocketReadState state = mSocket->readPart(&mPayloadLength, 4);
        if (state != Complete)
            return state;
        mPayloadLength = fromLittleEndian(mPayloadLength);
        if (!lengthAccepted(mPayloadLength, 0, mMaxPayloadLength, "BinaryPacketWriter")) {
            mFailed = true;
            return Disconnected;
        }
        buffer.allocate(mPayloadLength);
        mPayloadStage = true;
        return Partial;
    }
    const NetSocketReadState state = mSocket->readPart(buffer.get(), static_cast<int>(mPayloadLength));
    if (state != Complete)
        return state;
    mPayloadStage = false;
    mPayloadLength = 0;
    return Complete;
}

} // namespace ZylNetworking
