// Bytes from a peer through the named-message and raw-block readers; each message read is
// written back out and must leave as its encoded bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylNetworking/PacketWriter.h"

using namespace ZylNetworking;

namespace {

// Sends the bytes at most `piece` at a time, reading after each send.
template <class Read>
void feed(const uint8_t* data, size_t size, size_t piece, Read read)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    ZylEngine::Tools::RefPointer<NetSocket> socket(new NetSocket(fds[0], "fuzz"));
    size_t written = 0;
    bool closed = false;
    // Every call either takes bytes or reports what it has, so the loop is bounded.
    for (size_t calls = 0; calls < 4 * size + 64; ++calls) {
        if (written < size) {
            const ssize_t n = ::send(fds[1], data + written, std::min(size - written, piece), MSG_NOSIGNAL);
            if (n > 0)
                written += static_cast<size_t>(n);
        } else if (!closed) {
            ::shutdown(fds[1], SHUT_WR);
            closed = true;
        }
        NetSocketReadState state = NoData;
        try {
            state = read(socket.get());
        } catch (const ZylEngine::Exception&) {
            continue; // a clear error for bad bytes; the reader starts over
        }
        if (state == Disconnected)
            break;
    }
    ::close(fds[1]);
}

// A message read back out through the writer leaves as exactly its encoded bytes, however the
// writer splits it into sends.
void checkWrittenBack(const std::string& name, const ZylEngine::Tools::ValueMap& values)
{
    std::string expected;
    try {
        BasicPacketWriter::encode(name, values, expected);
    } catch (const ZylEngine::Exception&) {
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    ZylEngine::Tools::RefPointer<NetSocket> socket(new NetSocket(fds[0], "fuzz-out"));
    socket->setWriteMode(NetSocket::WriteMode::Queued);
    BasicPacketWriter writer(socket);
    if (writer.write(name, values) != static_cast<int>(expected.size()) - 4)
        __builtin_trap();
    std::string received;
    char block[65536];
    for (size_t calls = 0; received.size() < expected.size() && calls < expected.size() + 64; ++calls) {
        socket->flush(0);
        const ssize_t n = ::recv(fds[1], block, sizeof block, MSG_DONTWAIT);
        if (n > 0)
            received.append(block, static_cast<size_t>(n));
    }
    ::close(fds[1]);
    if (received != expected)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Named messages both as one burst and in small pieces, which their reader decodes as
    // they arrive.
    for (size_t piece : {size, 1 + size % 7}) {
        ZylEngine::Tools::RefPointer<BasicPacketWriter> messages;
        feed(data, size, piece, [&](NetSocket* socket) {
            if (!messages)
                messages = new BasicPacketWriter(socket);
            std::string name;
            ZylEngine::Tools::ValueMap values;
            const NetSocketReadState state = messages->read(name, values);
            if (state == Complete && piece == size)
                checkWrittenBack(name, values);
            return state;
        });
    }
    ZylEngine::Tools::RefPointer<BinaryPacketWriter> blocks;
    feed(data, size, size, [&](NetSocket* socket) {
        if (!blocks)
            blocks = new BinaryPacketWriter(socket);
        static ZylEngine::Tools::Buffer kept; // the block must stay in place between calls
        return blocks->read(kept);
    });
    return 0;
}
