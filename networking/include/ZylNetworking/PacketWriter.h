#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/NetSocket.h"

namespace ZylEngine::IO {
class MemoryStream;
}

namespace ZylNetworking {

/// Largest payload a reader accepts unless told otherwise (16 MiB).
constexpr uint32_t DefaultMaxPayloadLength = 16u * 1024u * 1024u;

/// Named messages as length-prefixed frames: [u32 N][u32 L][name][value map].
class BasicPacketWriter : public ZylEngine::Base::RefCounted {
public:
    explicit BasicPacketWriter(NetSocket* socket);
    /// A copy of a writer in the middle of decoding a frame decodes that frame again from its
    /// start.
    BasicPacketWriter(const BasicPacketWriter& other);
    BasicPacketWriter& operator=(const BasicPacketWriter& other);
    ~BasicPacketWriter() override;

    int write(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    NetSocketReadState read(std::string& name, ZylEngine::Tools::ValueMap& values);

    /// Payload lengths above this are refused as a protocol error.
    void setMaxPayloadLength(uint32_t bytes) { mMaxPayloadLength = bytes; }
    uint32_t getMaxPayloadLength() const { return mMaxPayloadLength; }
    NetSocket* getSocket() const { return mSocket.get(); }

    /// Encodes one frame (length prefix included).
    static void encode(const std::string& name, const ZylEngine::Tools::ValueMap& values, std::string& frame);
    static void encode(const std::string& name, const ZylEngine::Tools::ValueMap& values,
                       ZylEngine::IO::MemoryStream& frame);
    /// Decodes one payload (without the length prefix); throws ZylEngine::Exception on bad bytes.
    static void decode(const unsigned char* payload, uint32_t length, std::string& name,
                       ZylEngine::Tools::ValueMap& values);

private:
    void decodeArrived(uint32_t arrived);
    NetSocketReadState decodeRest(std::string& name, ZylEngine::Tools::ValueMap& values);
    void resetFrame();

    /// Values of a frame (entries, and the elements of lists and maps in them) decoded at most
    /// in one call.
    static constexpr int EntriesPerCall = 16384;

    bool mPayloadStage = false;
    uint32_t mPayloadLength = 0;
    ZylEngine::Tools::Buffer mReceiveBuffer;
    ZylEngine::Tools::RefPointer<NetSocket> mSocket;
    uint32_t mMaxPayloadLength = DefaultMaxPayloadLength;
    bool mFailed = false;
    // The frame under way: its name and the text entries that have arrived whole are decoded
    // as its bytes come in; the rest when the frame is complete.
    bool mDecodeStage = false;   // the payload is whole; its entries are being decoded
    uint32_t mDecodedLength = 0; // payload bytes decoded; 0 until the name and count are
    int mEntriesLeft = 0;
    uint32_t mEntriesStart = 0; // where the entries begin: after the name and the count
    int mEntryCount = 0;
    std::unique_ptr<ZylEngine::Tools::ValueMapSliceReader> mSlices;
    long long mBudgetLeft = 0; // what the values of the frame under way may still take
    std::string mPendingName;
    ZylEngine::Tools::ValueMap mPending;
};

/// Raw byte blocks as length-prefixed frames: [u32 N][N bytes].
class BinaryPacketWriter : public ZylEngine::Base::RefCounted {
public:
    explicit BinaryPacketWriter(NetSocket* socket);
    BinaryPacketWriter(const BinaryPacketWriter&) = default;
    BinaryPacketWriter& operator=(const BinaryPacketWriter&) = default;
    ~BinaryPacketWriter() override;

    int write(const ZylEngine::Tools::Buffer& buffer);
    NetSocketReadState read(ZylEngine::Tools::Buffer& buffer);
    void setMaxPayloadLength(uint32_t bytes) { mMaxPayloadLength = bytes; }

private:
    bool mPayloadStage = false;
    uint32_t mPayloadLength = 0;
    ZylEngine::Tools::RefPointer<NetSocket> mSocket;
    uint32_t mMaxPayloadLength = DefaultMaxPayloadLength;
    bool mFailed = false;
};

} // namespace ZylNetworking
