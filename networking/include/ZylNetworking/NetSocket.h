#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"

namespace ZylNetworking {

namespace NetPlatform {
struct IoResult;
}

enum NetSocketReadState { Disconnected = 0, NoData = 1, Partial = 2, Complete = 3 };

/// The one TCP endpoint: non-blocking after open, polled once per frame.
class NetSocket : public ZylEngine::Base::RefCounted {
public:
    /// How a write with retry deals with a socket that takes no more bytes.
    enum class WriteMode {
        Automatic, ///< Queued on the core's main thread, Blocking elsewhere.
        Queued,    ///< Keep what the socket does not take; flushed at every later read and write.
        Blocking,  ///< Wait in poll until the socket takes the rest.
    };

    NetSocket();
    NetSocket(int handle, const std::string& address);
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;
    ~NetSocket() override;

    void open(const std::string& host, int port);
    int write(const void* data, int size, bool retry);
    int write(const std::string& text, bool retry);
    int writeWithSize(const void* data, int size, bool retry);
    /// Bytes in memory: one piece of a gathered write.
    struct Piece {
        const void* data;
        size_t size;
    };
    /// Writes the pieces' bytes one after the other as write(data, size, true) writes one block
    /// of them all, without copying them together first. Returns the total (at most INT_MAX),
    /// or 0 when the write failed or there was nothing to write.
    int writeGathered(const Piece* pieces, size_t count);
    int read(void* data, int size, bool waitForAll);
    NetSocketReadState readPart(void* target, int size);
    /// Bytes of the target of an unfinished readPart that have arrived (0 when none is under way).
    uint32_t getPartialCount() const { return mPartialActive ? mPartialCount : 0; }
    bool poll(int timeoutMs);
    void close();
    const std::string& getAddress() const { return mAddress; }

    bool isOpen() const { return mHandle >= 0; }
    int getHandle() const { return mHandle; }

    void setWriteMode(WriteMode mode) { mWriteMode = mode; }
    WriteMode getWriteMode() const { return mWriteMode; }
    /// Bytes accepted by a queued write that the socket has not taken yet.
    size_t getQueuedBytes() const { return mQueue.size() - mQueueOffset; }
    /// Most bytes a queued write keeps waiting: a write that finds more than this still queued
    /// drops the peer (default 8 MiB).
    void setQueueLimit(size_t bytes) { mQueueLimit = bytes; }
    size_t getQueueLimit() const { return mQueueLimit; }
    /// Sends queued bytes; waits at most timeoutMs for the socket to take them. True when empty.
    bool flush(int timeoutMs = 0);

    /// An absolute time (NetPlatform monotonic seconds) that bounds connect, waiting reads and
    /// blocking writes; 0 for none.
    void setDeadline(double deadline) { mDeadline = deadline; mTimedOut = false; }
    double getDeadline() const { return mDeadline; }
    /// True when the last waiting call stopped at the deadline.
    bool getTimedOut() const { return mTimedOut; }
    /// Limit of a connect when no deadline is set, in seconds (default 10).
    void setConnectTimeout(double seconds) { mConnectTimeout = seconds; }
    /// True once the peer closed its side in an orderly way.
    bool getPeerClosed() const { return mPeerClosed; }
    /// Seconds a write may make no progress before the peer is dropped (default 5).
    void setStallLimit(double seconds) { mStallLimit = seconds; }

private:
    enum class ReadOutcome { Data, NoData, Closed, Failed };
    ReadOutcome receive(void* data, int size, int& received);
    ReadOutcome outcome(const NetPlatform::IoResult& result, int& received);
    bool queuedMode() const;
    /// Sends queued bytes without waiting; false when the socket was dropped for stalling.
    bool pumpQueue();
    void stalled();
    struct PieceCursor;
    /// Sends the rest of the pieces, waiting in poll while the socket takes nothing; true once
    /// every byte went.
    bool writeBlocking(PieceCursor& cursor);
    int remainingMs() const;

    std::string mAddress;
    uint32_t mPartialCount = 0;
    bool mPartialActive = false;
    void* mPartialTarget = nullptr;
    int mHandle = -1;
    bool mEvent = false;

    WriteMode mWriteMode = WriteMode::Automatic;
    std::vector<unsigned char> mQueue;
    size_t mQueueOffset = 0;
    size_t mQueueLimit = 8u * 1024u * 1024u;
    double mStallStart = 0;
    double mStallLimit = 5.0;
    double mDeadline = 0;
    bool mTimedOut = false;
    double mConnectTimeout = 10.0;
    bool mPeerClosed = false;
    static constexpr size_t ReadAheadBytes = 65536;
    std::vector<unsigned char> mReadAhead;
    size_t mReadAheadStart = 0;
    size_t mReadAheadEnd = 0;
};

/// One socket as an engine stream; it cannot seek.
class NetStream : public ZylEngine::Base::Stream {
public:
    NetStream();
    NetStream(const std::string& host, int port);
    ~NetStream() override;

    void open(const std::string& host, int port);
    void close();
    long writeData(const void* data, long count) override;
    long readData(void* data, long count) const override;
    void seek(long position) const override;
    long getPosition() const override { return 0; }
    long getSize() const override { return 0; }
    bool getEndOfStream() const override { return false; }
    NetSocket& getSocket() { return mSocket; }

private:
    mutable NetSocket mSocket;
};

} // namespace ZylNetworking
