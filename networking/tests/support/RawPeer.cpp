/*
 * Acts as the client end of a loopback TCP connection, sending encoded messages or arbitrary bytes
 * and taking frames back without blocking. An incoming frame is a four-byte length followed by
 * that many bytes of message. Both nextFrame and closedByServer first drain the socket through
 * pull into mPending, so asking about closure loses no data, and complete frames that came before
 * the close can still be taken.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTestSupport.h"
#include "ZylNetworking/PacketWriter.h"

namespace NetTest {

RawPeer::RawPeer(int port, int receiveBuffer)
{
    if (receiveBuffer == 0) {
        mFd = connectLoopback(port);
        return;
    }
    mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(mFd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
        closeFd(mFd);
}

RawPeer::~RawPeer()
{
    close();
}

std::string RawPeer::u32(uint32_t v)
{
    // Lowest byte first: 0x01020304 becomes the bytes 04 03 02 01.
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string RawPeer::frame(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    std::string bytes;
    ZylNetworking::BasicPacketWriter::encode(name, values, bytes);
    return bytes;
}

void RawPeer::sendFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    sendRaw(frame(name, values));
}

void RawPeer::sendRaw(const std::string& bytes)
{
    sendAll(mFd, bytes);
}

void RawPeer::pull()
{
    char block[65536];
    for (;;) {
        const ssize_t n = ::recv(mFd, block, sizeof block, MSG_DONTWAIT);
        if (n > 0) {
            mPending.append(block, static_cast<size_t>(n));
            continue;
        }
        // A result of 0 is the peer's orderly end; an error such as a reset counts as closed too,
        // while an empty socket or an interrupted call does not.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            mClosed = true;
        return;
    }
}

bool RawPeer::nextFrame(std::string& name, ZylEngine::Tools::ValueMap& values)
{
    if (mFd < 0)
        return false;
    // Mended: every frame taken erased it from the front of all that had arrived, so megabytes
    // waiting took quadratic time to read. Frames are taken from an offset now, and the read
    // part is dropped once it is the larger half.
    if (mStart > 0 && mStart * 2 >= mPending.size()) {
        // With 60 of 100 bytes read, 120 >= 100 holds and only the 40 unread bytes move, never
        // more than were already consumed.
        mPending.erase(0, mStart);
        mStart = 0;
    }
    pull();
    const size_t available = mPending.size() - mStart;
    if (available < 4)
        return false;
    uint32_t length = 0;
    std::memcpy(&length, mPending.data() + mStart, 4);
    // An incomplete frame stays put for a later call: a length of 10 needs 14 bytes, so 13 give
    // false and mStart does not move.
    if (available < 4 + static_cast<size_t>(length))
        return false;
    values.clear();
    ZylNetworking::BasicPacketWriter::decode(reinterpret_cast<const unsigned char*>(mPending.data()) + mStart + 4,
                                             length, name, values);
    mStart += 4 + static_cast<size_t>(length);
    return true;
}

bool RawPeer::closedByServer()
{
    if (mFd < 0)
        return true;
    pull();
    return mClosed;
}

void RawPeer::halfClose()
{
    ::shutdown(mFd, SHUT_WR);
}

void RawPeer::close()
{
    closeFd(mFd);
}

} // namespace NetTest
