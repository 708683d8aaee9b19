#include "ZylNetworking/PacketWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "NetLog.h"
#include "ZylEngine/IO/MemoryStream.h"

namespace ZylNetworking {

using ZylEngine::Services::Error;
using ZylEngine::Services::Warning;

namespace {
const char* const Library = "ZylNetworking";

void putU32(std::string& out, size_t at, uint32_t value)
{
    out[at] = static_cast<char>(value);
    out[at + 1] = static_cast<char>(value >> 8);
    out[at + 2] = static_cast<char>(value >> 16);
    out[at + 3] = static_cast<char>(value >> 24);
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

// A frame leaves in blocks of growing size: the first soon, so the peer can start on it, the
// later ones larger, so a large frame takes few sends. A frame that fits in the first block
// leaves in one send.
constexpr long FirstSendBlockBytes = 64 * 1024;
constexpr long LastSendBlockBytes = 512 * 1024;

// The block storage of a thread, kept from one frame to the next; a write made while another
// is under way on the same thread (from a log listener, say) takes a block of its own.
struct SendBlockStore {
    std::unique_ptr<unsigned char[]> block;
    long size = 0;
    bool busy = false;
};
thread_local SendBlockStore tSendBlocks;

// Thrown inside the encoder when a frame is longer than its length prefix can say.
struct FrameTooLarge {
    long length;
};

// Hands a frame to the socket a block at a time as the encoder fills it: the socket gets the
// same bytes in the same order as from one write of the whole frame. The length prefix must go
// first, so before the first block leaves, the encoder runs once over the frame counting (a
// value it cannot write fails then, before a byte is sent); a frame that fits in the first block
// needs no such pass. Runs of a block or more (a large byte block value) go to the socket from
// where they lie. After a failed write nothing more is sent.
class BlockSender : public ByteCount {
public:
    BlockSender(NetSocket& socket, const std::string& name, const ZylEngine::Tools::ValueMap& values)
        : mSocket(socket), mName(name), mValues(values), mShared(!tSendBlocks.busy)
    {
        reserve(FirstSendBlockBytes);
        if (mShared)
            tSendBlocks.busy = true;
        const unsigned char placeholder[4] = {0, 0, 0, 0};
        writeData(placeholder, 4);
    }
    ~BlockSender() override
    {
        if (mShared)
            tSendBlocks.busy = false;
    }
    BlockSender(const BlockSender&) = delete;
    BlockSender& operator=(const BlockSender&) = delete;

    long writeData(const void* data, long count) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        const long total = count;
        mSize += count;
        while (count > 0) {
            if (mFill == 0 && count >= mLimit) {
                send(bytes, count);
                break;
            }
            const long take = std::min(count, mLimit - mFill);
            std::memcpy(mBlock + mFill, bytes, static_cast<size_t>(take));
            mFill += take;
            bytes += take;
            count -= take;
            if (mFill == mLimit) {
                send(mBlock, mFill);
                mFill = 0;
                mLimit = std::min(mLimit * 2, std::max(mLength + 4 - mSent, FirstSendBlockBytes));
                mLimit = std::min(mLimit, LastSendBlockBytes);
                reserve(mLimit);
            }
        }
        return total;
    }
    /// Sends what is left; false when any write failed.
    bool finish()
    {
        if (mFill > 0)
            send(mBlock, mFill);
        mFill = 0;
        return !mFailed;
    }
    /// The payload length the prefix announced.
    long getLength() const { return mLength; }
    /// True once any of the frame went to the socket.
    bool getStarted() const { return mSent > 0; }

private:
    void send(const unsigned char* bytes, long count)
    {
        if (mSent == 0)
            setLength(bytes == mBlock);
        if (!mFailed)
            mFailed = mSocket.write(bytes, static_cast<int>(count), true) != static_cast<int>(count);
        mSent += count;
    }
    // Writes the length into the prefix at the start of the block: the length of what was
    // written when the whole frame is in the block (it is being sent from finish), else the
    // length of a counting pass.
    void setLength(bool fromBlock)
    {
        long length = mSize - 4;
        if (!fromBlock || mFill == mLimit) {
            ByteCount counter;
            writePayload(mName, mValues, counter);
            length = counter.getSize();
        }
        if (length > static_cast<long>(INT32_MAX) - 4)
            throw FrameTooLarge{length};
        mLength = length;
        const unsigned char prefix[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length >> 16),
                                         static_cast<unsigned char>(length >> 24)};
        std::memcpy(mBlock, prefix, 4);
    }
    // Makes the block hold at least size bytes; called while it holds none.
    void reserve(long size)
    {
        std::unique_ptr<unsigned char[]>& storage = mShared ? tSendBlocks.block : mOwn;
        long& storageSize = mShared ? tSendBlocks.size : mOwnSize;
        if (storageSize < size) {
            storage.reset(new unsigned char[static_cast<size_t>(size)]);
            storageSize = size;
        }
        mBlock = storage.get();
    }

    NetSocket& mSocket;
    const std::string& mName;
    const ZylEngine::Tools::ValueMap& mValues;
    bool mShared;
    std::unique_ptr<unsigned char[]> mOwn;
    long mOwnSize = 0;
    unsigned char* mBlock = nullptr;
    long mLimit = FirstSendBlockBytes;
    long mFill = 0;
    long mLength = 0;
    long mSent = 0;
    bool mFailed = false;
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
    const uint32_t length = static_cast<uint32_t>(stream.getSize() - 4);
    const unsigned char prefix[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    std::memcpy(stream.getData(), prefix, 4);
}

int BasicPacketWriter::write(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    if (!mSocket)
        return 0;
    // The frame goes out in blocks as they fill, so the peer starts on a large frame while the
    // rest is still being encoded. A value that writes other bytes the second time, or fails
    // only then, (an object whose form changed meanwhile) leaves the peer out of step with the
    // frames: the connection cannot go on.
    const auto outOfStep = [&] {
        Detail::netLog("Packet changed while it was sent; the connection is closed.", Error, Library,
                       "BasicPacketWriter", "write");
        mSocket->close();
    };
    BlockSender out(*mSocket, name, values);
    try {
        writePayload(name, values, out);
        if (!out.finish())
            return 0;
    } catch (const FrameTooLarge& tooLarge) {
        Detail::netLog("Packet of " + std::to_string(tooLarge.length) + " bytes is too large to send.", Error,
                       Library, "BasicPacketWriter", "write");
        return 0;
    } catch (...) {
        if (out.getStarted())
            outOfStep();
        throw;
    }
    if (out.getSize() != out.getLength() + 4) {
        outOfStep();
        return 0;
    }
    return static_cast<int>(out.getLength());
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
    // Network bytes never create engine objects: embedded objects stay as their bytes.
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
        mDecodedLength = 8 + nameLength;
    }
    // What a frame not yet whole holds stays in proportion to its bytes (an entry for every 64
    // of them at most), so a peer that never finishes a frame of tiny entries holds no more than
    // a few times its size; the rest waits for the whole frame, as it always did.
    const long room = static_cast<long>(arrived / 64) - static_cast<long>(mPending.size());
    if (room <= 0)
        return;
    ByteView stream(payload, static_cast<long>(arrived));
    stream.seek(mDecodedLength);
    mEntriesLeft -= ZylEngine::Tools::readValueMapTextEntries(
        stream, mPending, static_cast<int>(std::min<long>(mEntriesLeft, room)));
    mDecodedLength = static_cast<uint32_t>(stream.getPosition());
}

void BasicPacketWriter::resetFrame()
{
    mPayloadStage = false;
    mPayloadLength = 0;
    mDecodedLength = 0;
    mEntriesLeft = 0;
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
        mPayloadStage = true;
        return Partial;
    }
    const NetSocketReadState state = mSocket->readPart(mReceiveBuffer.get(), static_cast<int>(mPayloadLength));
    if (state == Partial)
        decodeArrived(mSocket->getPartialCount());
    if (state != Complete)
        return state;
    const uint32_t length = mPayloadLength;
    const uint32_t decoded = mDecodedLength;
    const int entriesLeft = mEntriesLeft;
    std::string pendingName = std::move(mPendingName);
    ZylEngine::Tools::ValueMap pending = std::move(mPending);
    resetFrame();
    if (decoded == 0) {
        decode(mReceiveBuffer.get(), length, name, values);
        return Complete;
    }
    ByteView stream(mReceiveBuffer.get(), static_cast<long>(length));
    stream.seek(decoded);
    ZylEngine::Tools::readValueMapEntries(stream, pending, entriesLeft, false);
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
    std::string frame(4 + buffer.getSize(), '\0');
    putU32(frame, 0, buffer.getSize());
    if (buffer.getSize() > 0)
        std::memcpy(frame.data() + 4, buffer.get(), buffer.getSize());
    const int sent = mSocket->write(frame, true);
    return sent == static_cast<int>(frame.size()) ? sent - 4 : 0;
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
