/*
 * Carries bytes over one TCP connection, with an outgoing queue on the write side and a read-ahead
 * buffer on the read side. Writes with retry go through writeGathered, which either waits until
 * the socket has taken every byte or, in queued mode, keeps the rest in mQueue. Nothing sends that
 * queue in the background: it moves only when a later read, write or flush on this object gets to
 * it. Reads go through receive, which pumps the queue before it looks for incoming bytes. open
 * starts with close, so one object can serve several connections in turn.
 */
#include "ZylNetworking/NetSocket.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "NetLog.h"
#include "NetPlatform.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"

namespace ZylNetworking {

using namespace NetPlatform;
using ZylEngine::Services::Error;
using ZylEngine::Services::Warning;

namespace {
constexpr int SocketBufferBytes = 512000;
const char* const Library = "ZylNetworking";

// The thread id is cached per thread, so gettid runs once on each. Without a Core the answer is
// false, which makes Automatic write mode block instead of queue.
bool onMainThread()
{
    thread_local const int self = static_cast<int>(::gettid());
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    return core && core->getPrimaryThreadID() == self;
}
} // namespace

NetSocket::NetSocket() = default;

// Takes over a descriptor that is already connected, as NetServer::accept passes it; close, which
// the destructor runs too, gives it back.
NetSocket::NetSocket(int handle, const std::string& address) : mAddress(address), mHandle(handle), mEvent(true) {}

NetSocket::~NetSocket()
{
    close();
}

void NetSocket::open(const std::string& host, int port)
{
    // Mended: a socket reopened after a failed attempt used to keep its old descriptor open.
    close();
    mAddress = host;
    mTimedOut = false;
    mPeerClosed = false;
    uint32_t address = 0;
    if (!resolveIPv4(host, address))
        throw ZylEngine::Exception(
            "Error in NetSocket::open - could not get host by name.  (No Internet Connection Available)");
    mHandle = tcpSocket();
    if (mHandle == NoSocket)
        throw ZylEngine::Exception("Unable to open connection to " + host);
    setBuffers(mHandle, SocketBufferBytes);
    // Mended: the connect had no time limit, so an unanswered connect could hold a worker for minutes.
    const int limit = mDeadline > 0 ? std::max(remainingMs(), 0) : static_cast<int>(mConnectTimeout * 1000.0);
    // The limit is the time left to the deadline if one is set, otherwise mConnectTimeout; at 0 no
    // connect is tried. The port is checked before the cast to 16 bits, where 65616 would turn
    // into 80.
    if (limit == 0 || port < 0 || port > 65535 || !connectTo(mHandle, address, static_cast<uint16_t>(port), limit)) {
        // Only a spent deadline counts as timed out here; a connect that used up mConnectTimeout
        // leaves the flag false.
        if (mDeadline > 0 && remainingMs() <= 0)
            mTimedOut = true;
        closeSocket(mHandle);
        throw ZylEngine::Exception("Unable to open connection to " + host);
    }
    mEvent = true;
    // This must follow the connect, because connectTo expects a blocking-mode socket. From here on
    // the sends and receives rely on WouldBlock to come back at once.
    setNonBlocking(mHandle);
    setNoDelay(mHandle);
    mPartialCount = 0;
    mPartialActive = false;
    mPartialTarget = nullptr;
}

// Gives -1 without a deadline, which the wait functions take as no limit. The added 1 rounds up,
// so 0 means only that the deadline has passed: 0.0004 seconds left gives 1, not 0.
int NetSocket::remainingMs() const
{
    if (mDeadline <= 0)
        return -1;
    const double left = mDeadline - monotonicSeconds();
    return left <= 0 ? 0 : static_cast<int>(left * 1000.0) + 1;
}

bool NetSocket::queuedMode() const
{
    if (mWriteMode == WriteMode::Automatic)
        return onMainThread();
    return mWriteMode == WriteMode::Queued;
}

void NetSocket::stalled()
{
    Detail::netLog("Wait exceeded 5 seconds, client has been disconnected.", Error, Library, "NetSocket", "write");
    close();
}

// False means the stall limit ran out and the socket was closed. True can still leave bytes
// queued, so callers look at getQueuedBytes for what remains.
bool NetSocket::pumpQueue()
{
    while (mQueueOffset < mQueue.size()) {
        const IoResult r = sendSome(mHandle, mQueue.data() + mQueueOffset, mQueue.size() - mQueueOffset);
        if (r.status == Io::Ok && r.count > 0) {
            mQueueOffset += static_cast<size_t>(r.count);
            // Any progress restarts the stall clock, so a slow peer that keeps taking bytes is not
            // dropped for being slow.
            mStallStart = monotonicSeconds();
            continue;
        }
        // An Ok that took no bytes ends the loop too; going on would spin.
        if (r.status == Io::WouldBlock || r.status == Io::NoBuffers || r.status == Io::Ok)
            break;
        Detail::netLog("Unrecoverable Error Sending Packet - " + std::to_string(r.error), Error, Library, "NetSocket",
                       "write");
        mQueue.clear();
        mQueueOffset = 0;
        return true;
    }
    if (mQueueOffset >= mQueue.size()) {
        mQueue.clear();
        mQueueOffset = 0;
        return true;
    }
    // The sent front is cut off only when it is over 1 MiB and more than half of the queue, so
    // each cut moves fewer bytes than it frees. With 1.5 MiB sent of 2 MiB, 0.5 MiB moves; with
    // 1.5 MiB sent of 4 MiB, nothing does yet.
    if (mQueueOffset > (1u << 20) && mQueueOffset * 2 > mQueue.size()) {
        mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<long>(mQueueOffset));
        mQueueOffset = 0;
    }
    if (monotonicSeconds() - mStallStart > mStallLimit) {
        stalled();
        return false;
    }
    return true;
}

// A timeout of 0 or less makes one attempt. The stall limit inside pumpQueue still applies, so a
// long flush can end early with the socket closed.
bool NetSocket::flush(int timeoutMs)
{
    const double end = monotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
        if (!pumpQueue())
            return false;
        if (getQueuedBytes() == 0)
            return true;
        const double left = end - monotonicSeconds();
        // A wait that merely times out is no failure: the loop pumps once more, and then the spent
        // time ends it.
        if (left <= 0 || waitWritable(mHandle, static_cast<int>(left * 1000.0) + 1) < 0)
            return false;
    }
}

// A place in the bytes of a list of pieces; empty pieces are passed over.
struct NetSocket::PieceCursor {
    // The cursor borrows the pieces and their bytes, which must outlive it. Between calls it
    // stands at the end or on a piece with bytes left, so done never misses a tail of empty
    // pieces.
    PieceCursor(const Piece* first, size_t count) : piece(first), end(first + count) { skipEmpty(); }
    bool done() const { return piece == end; }
    IoResult send(SocketHandle handle) const
    {
        return sendPieces(handle, piece, static_cast<size_t>(end - piece), offset);
    }
    // Moves past bytes the socket took, across piece borders. With pieces of 4 and 10 bytes,
    // advancing by 6 uses up the first and leaves offset 2 in the second.
    void advance(size_t count)
    {
        while (count > 0 && piece != end) {
            const size_t left = piece->size - offset;
            if (count < left) {
                offset += count;
                return;
            }
            count -= left;
            ++piece;
            offset = 0;
        }
        skipEmpty();
    }
    // Copies the bytes, so the caller's memory is free for reuse once a write has queued them.
    void appendRest(std::vector<unsigned char>& out)
    {
        for (; piece != end; ++piece, offset = 0) {
            const auto* bytes = static_cast<const unsigned char*>(piece->data);
            out.insert(out.end(), bytes + offset, bytes + piece->size);
        }
    }

private:
    void skipEmpty()
    {
        while (piece != end && piece->size == 0)
            ++piece;
    }
    const Piece* piece;
    const Piece* end;
    size_t offset = 0;
};

// Sends all the cursor holds or returns false. The stall clock starts at the first refused send
// and is dropped at the next one that succeeds.
bool NetSocket::writeBlocking(PieceCursor& cursor)
{
    bool waiting = false;
    double stallStart = 0;
    while (!cursor.done()) {
        const IoResult r = cursor.send(mHandle);
        if (r.status == Io::Ok) {
            cursor.advance(static_cast<size_t>(r.count));
            waiting = false;
            continue;
        }
        if (r.status != Io::WouldBlock && r.status != Io::NoBuffers) {
            Detail::netLog("Unrecoverable Error Sending Packet - " + std::to_string(r.error), Error, Library,
                           "NetSocket", "write");
            return false;
        }
        const double now = monotonicSeconds();
        if (!waiting) {
            waiting = true;
            stallStart = now;
        }
        if (now - stallStart > mStallLimit) {
            stalled();
            return false;
        }
        // Unlike a stall, a passed deadline leaves the socket open; part of the bytes may already
        // have gone out.
        if (mDeadline > 0 && now >= mDeadline) {
            mTimedOut = true;
            return false;
        }
        // Mended: the retry spun at full speed; it now sleeps in poll until the socket takes bytes.
        int wait = static_cast<int>((mStallLimit - (now - stallStart)) * 1000.0) + 1;
        if (mDeadline > 0)
            wait = std::min(wait, remainingMs());
        if (r.status == Io::NoBuffers)
            wait = std::min(wait, 1);
        // The result is not needed, since the next round sends again and checks both limits. A
        // negative timeout would wait without limit, hence the floor of 0.
        waitWritable(mHandle, std::max(wait, 0));
    }
    return true;
}

// Without retry the result is what the socket took at once, possibly less than size, or -1 if it
// took nothing. With retry it is the whole size or 0.
int NetSocket::write(const void* data, int size, bool retry)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!retry) {
        if (getQueuedBytes() > 0 && (!pumpQueue() || getQueuedBytes() > 0))
            return -1; // the queue goes first, so nothing may overtake it
        const IoResult r = sendSome(mHandle, bytes, static_cast<size_t>(std::max(size, 0)));
        return r.status == Io::Ok ? static_cast<int>(r.count) : -1;
    }
    if (size <= 0)
        return 0;
    const Piece piece{data, static_cast<size_t>(size)};
    return writeGathered(&piece, 1);
}

// Returns the full total or 0, never a part. In queued mode the total means accepted, not yet
// sent: if the socket takes 4 of 10 bytes, 6 are queued and the result is 10.
int NetSocket::writeGathered(const Piece* pieces, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += pieces[i].size;
    // The total is returned as an int, so a larger one is refused before a byte is sent.
    if (total == 0 || total > static_cast<size_t>(INT_MAX))
        return 0;
    // A socket dropped (or never opened) takes nothing, without a line per write.
    if (mHandle < 0)
        return 0;
    PieceCursor cursor(pieces, count);
    if (!queuedMode()) {
        // Bytes may be waiting from an earlier queued write; they go out before the new pieces to
        // keep the stream in order.
        if (getQueuedBytes() > 0) {
            const Piece queued{mQueue.data() + mQueueOffset, getQueuedBytes()};
            PieceCursor queueCursor(&queued, 1);
            if (!writeBlocking(queueCursor))
                return 0;
            mQueue.clear();
            mQueueOffset = 0;
        }
        return writeBlocking(cursor) ? static_cast<int>(total) : 0;
    }
    // Mended: on the frame loop's thread a write that the socket cannot take at once is queued
    // and flushed at the next read or write, so one slow peer never stalls every other one.
    if (getQueuedBytes() > 0) {
        if (!pumpQueue())
            return 0;
        // Mended: a peer that kept asking (pings, say) and never read grew the queue without
        // end, hundreds of megabytes in seconds, as long as it took a byte now and then. Past
        // the limit it is dropped; one message of any size still fits behind a short queue.
        if (getQueuedBytes() > mQueueLimit) {
            Detail::netLog("Outgoing queue of " + std::to_string(getQueuedBytes()) + " bytes passed its limit of " +
                               std::to_string(mQueueLimit) + " bytes, client has been disconnected.",
                           Error, Library, "NetSocket", "write");
            close();
            return 0;
        }
    }
    // New bytes go straight to the socket only when nothing is queued ahead of them; otherwise
    // they join the end of the queue.
    if (getQueuedBytes() == 0) {
        while (!cursor.done()) {
            const IoResult r = cursor.send(mHandle);
            if (r.status == Io::Ok) {
                cursor.advance(static_cast<size_t>(r.count));
                continue;
            }
            if (r.status == Io::WouldBlock || r.status == Io::NoBuffers)
                break;
            Detail::netLog("Unrecoverable Error Sending Packet - " + std::to_string(r.error), Error, Library,
                           "NetSocket", "write");
            return 0;
        }
        if (!cursor.done())
            mStallStart = monotonicSeconds();
    }
    cursor.appendRest(mQueue);
    return static_cast<int>(total);
}

int NetSocket::write(const std::string& text, bool retry)
{
    return write(text.data(), static_cast<int>(text.size()), retry);
}

// The prefix is the length in little-endian order: 300 goes out as 44, 1, 0, 0. The result covers
// the data alone, without the 4 prefix bytes.
int NetSocket::writeWithSize(const void* data, int size, bool retry)
{
    if (size == 0)
        Detail::netLog("NetSocket::writeWithSize called with a zero length.", Error, Library, "NetSocket",
                       "writeWithSize");
    const uint32_t length = static_cast<uint32_t>(size);
    const unsigned char prefix[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    write(prefix, 4, retry);
    return write(data, size, retry);
}

// Makes at most one receive call and may give fewer bytes than asked: with 100 bytes held and 250
// wanted it returns 100. Callers that need them all must call again.
NetSocket::ReadOutcome NetSocket::receive(void* data, int size, int& received)
{
    received = 0;
    if (getQueuedBytes() > 0 && !pumpQueue())
        return ReadOutcome::Failed;
    if (size <= 0)
        return ReadOutcome::Data;
    // Small reads are served from one larger receive, so a burst of small frames costs one
    // system call instead of two per frame. The bytes stay in this object until asked for.
    if (mReadAheadStart == mReadAheadEnd) {
        mReadAheadStart = mReadAheadEnd = 0;
        // A large read goes directly into the caller's memory and saves a copy. That keeps the
        // order only because the read-ahead is empty at this point.
        if (size >= static_cast<int>(ReadAheadBytes)) {
            const IoResult r = recvSome(mHandle, data, static_cast<size_t>(size));
            return outcome(r, received);
        }
        if (mReadAhead.size() != ReadAheadBytes)
            mReadAhead.resize(ReadAheadBytes);
        int got = 0;
        const ReadOutcome result = outcome(recvSome(mHandle, mReadAhead.data(), ReadAheadBytes), got);
        if (result != ReadOutcome::Data)
            return result;
        mReadAheadEnd = static_cast<size_t>(got);
    }
    const size_t take = std::min(static_cast<size_t>(size), mReadAheadEnd - mReadAheadStart);
    std::memcpy(data, mReadAhead.data() + mReadAheadStart, take);
    mReadAheadStart += take;
    received = static_cast<int>(take);
    return ReadOutcome::Data;
}

NetSocket::ReadOutcome NetSocket::outcome(const NetPlatform::IoResult& r, int& received)
{
    switch (r.status) {
    case Io::Ok:
        received = static_cast<int>(r.count);
        return ReadOutcome::Data;
    case Io::WouldBlock:
        return ReadOutcome::NoData;
    case Io::Closed:
        mPeerClosed = true;
        return ReadOutcome::Closed;
    default:
        return ReadOutcome::Failed;
    }
}

int NetSocket::read(void* data, int size, bool waitForAll)
{
    auto* bytes = static_cast<unsigned char*>(data);
    // Here 0 stands for both no data yet and a closed peer; mPeerClosed tells them apart.
    if (!waitForAll) {
        int received = 0;
        switch (receive(bytes, size, received)) {
        case ReadOutcome::Data:
            return received;
        case ReadOutcome::NoData:
        case ReadOutcome::Closed:
            return 0;
        case ReadOutcome::Failed:
            Detail::netLog("Non-Graceful Disconnect Encountered.", Warning, Library, "NetSocket", "read");
            return -1;
        }
    }
    mTimedOut = false;
    int total = 0;
    while (total < size) {
        int received = 0;
        switch (receive(bytes + total, size - total, received)) {
        case ReadOutcome::Data:
            total += received;
            break;
        case ReadOutcome::Closed:
            return total;
        case ReadOutcome::Failed:
            Detail::netLog("Non-Graceful Disconnect Detected.", Warning, Library, "NetSocket", "read");
            return -1;
        case ReadOutcome::NoData: {
            const int wait = remainingMs();
            // Without a deadline the wait is -1, so it has no limit. A failed wait is not handled
            // here: the next receive reports what is wrong with the socket. On a time-out the
            // caller gets the bytes read so far.
            if (wait == 0 || waitReadable(mHandle, wait) == 0) {
                mTimedOut = true;
                return total;
            }
            break;
        }
        }
    }
    return total;
}

// Collects one object over several calls, each with the same target and size, and never waits. If
// 3 bytes of a 4-byte prefix arrive, the call returns Partial; the call that gets the last byte
// returns Complete. A size of 0 completes at once.
NetSocketReadState NetSocket::readPart(void* target, int size)
{
    if (!mPartialActive) {
        mPartialActive = true;
        mPartialCount = 0;
        mPartialTarget = target;
    } else if (target != mPartialTarget) {
        // mPartialCount belongs to the first target; carrying on in another would leave a gap at
        // its start.
        throw ZylEngine::Exception(
            "Object pased to NetSocket::readPart changed between reads. This indicates a programmer error.");
    }
    const int missing = std::max(size, 0) - static_cast<int>(mPartialCount);
    int received = 0;
    if (missing > 0) {
        switch (receive(static_cast<unsigned char*>(target) + mPartialCount, missing, received)) {
        case ReadOutcome::Data:
        case ReadOutcome::NoData:
            break;
        case ReadOutcome::Closed:
            // Mended: an orderly close (or half-close) of the peer used to read as "no data" for ever.
            return Disconnected;
        case ReadOutcome::Failed:
            Detail::netLog("Non-Graceful Disconnect Encountered.", Warning, Library, "NetSocket", "read");
            return Disconnected;
        }
    }
    mPartialCount += static_cast<uint32_t>(received);
    if (static_cast<int>(mPartialCount) >= size) {
        mPartialActive = false;
        return Complete;
    }
    return received > 0 ? Partial : NoData;
}

bool NetSocket::poll(int timeoutMs)
{
    if (mHandle == NoSocket || !mEvent)
        return false;
    // Bytes in the read-ahead have already left the kernel, so waiting on the descriptor could
    // miss them. A true result may also mean a hang-up, which the next read reports.
    if (mReadAheadStart < mReadAheadEnd)
        return true;
    return waitReadable(mHandle, timeoutMs < 0 ? -1 : timeoutMs) == 1;
}

// Queued bytes are dropped unsent, so call flush first if they matter. mTimedOut and mPeerClosed
// stay as they are and can still be read afterwards; open resets them.
void NetSocket::close()
{
    closeSocket(mHandle);
    mEvent = false;
    mPartialActive = false;
    mPartialCount = 0;
    mPartialTarget = nullptr;
    mQueue.clear();
    mQueueOffset = 0;
    mReadAheadStart = mReadAheadEnd = 0;
}

// NetStream

NetStream::NetStream() = default;

NetStream::NetStream(const std::string& host, int port)
{
    mSocket.open(host, port);
}

NetStream::~NetStream()
{
    mSocket.close();
}

void NetStream::open(const std::string& host, int port)
{
    mSocket.open(host, port);
}

void NetStream::close()
{
    mSocket.close();
}

// Passes no retry, so it can write fewer bytes than count, or return -1 when the socket takes
// none.
long NetStream::writeData(const void* data, long count)
{
    return mSocket.write(data, static_cast<int>(count), false);
}

// Does not wait for count bytes: a short result is normal, and 0 does not prove the end of the
// stream.
long NetStream::readData(void* data, long count) const
{
    return mSocket.read(data, static_cast<int>(count), false);
}

void NetStream::seek(long) const
{
    throw ZylEngine::Exception("NetStream does not support seek operations.");
}

} // namespace ZylNetworking
