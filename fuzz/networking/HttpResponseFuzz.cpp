// A server's whole answer (head, length or chunked body) through the web client's reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylNetworking/NetSocket.h"
#include "ZylNetworking/WebServiceConnection.h"
#include <chrono>

using namespace ZylNetworking;

// Plays a server on one end of a socket pair while the web client's reader takes the answer from
// the other, then parses the body as JSON. The sender has its own thread because the sockets
// block: an answer larger than the socket buffer could not be sent in full before reading starts.
// Closing the reading end must come before the join.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    std::thread server([&] {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fds[1], SHUT_WR);
    });
    {
        NetSocket socket(fds[0], "fuzz");
        // The deadline is an absolute time in steady-clock seconds, five seconds from now.
        socket.setDeadline(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + 5.0);
        ZylEngine::IO::MemoryStream body;
        try {
            WebServiceConnection::readResponse(socket, "fuzz", body);
            std::string text(static_cast<size_t>(body.getSize()), '\0');
            if (!text.empty())
                body.readData(text.data(), static_cast<long>(text.size()));
            ZylEngine::Tools::ValueMap values;
            ZylEngine::Tools::readValueMapFromJSON(text, values, false, false, false);
        } catch (const ZylEngine::Exception&) {
        }
        socket.close(); // unblocks a sender still waiting on a full socket
    }
    // The thread uses fds and data by reference, so it must end before its descriptor is closed.
    server.join();
    ::close(fds[1]);
    return 0;
}
