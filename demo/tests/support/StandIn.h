// The web site stand-in (tools/webservice/server.py) as a child process on a free port, seeded
// with the seed the build writes, with its test control; ended by its PID.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZylEngine/Tools/ValueMap.h"
#include "ZylNetworking/WebServiceConnection.h"

namespace DemoTest {

class StandIn {
public:
    explicit StandIn(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        const std::string database = (folder / "site.db").string();
        const std::string server = ZYL_TEST_SOURCE_DIR "/tools/webservice/server.py";
        const std::string seed = ZYL_TEST_BINARY_DIR "/fixtures/webservice-seed";
        int out[2];
        if (::pipe(out) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execlp("python3", "python3", server.c_str(), "--port", "0", "--db", database.c_str(), "--seed",
                     seed.c_str(), "--test-control", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* reader = ::fdopen(out[0], "r");
        char line[256] = {};
        if (reader && std::fgets(line, sizeof line, reader)) {
            const std::string first = line;
            const std::string prefix = "listening on ";
            if (first.rfind(prefix, 0) == 0)
                mAddress = first.substr(prefix.size(), first.find_last_not_of("\r\n") + 1 - prefix.size());
        }
        if (reader)
            std::fclose(reader);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    const std::string& address() const { return mAddress; }

    /// One command to the test control; its answer.
    ZylEngine::Tools::ValueMap control(const std::string& json) const
    {
        ZylEngine::Tools::ValueMap answer;
        ZylNetworking::WebServiceConnection::postVars(answer, mAddress + "/_control", {{"command", json}}, {}, 80);
        return answer;
    }

private:
    pid_t mPid = -1;
    std::string mAddress;
};

/// An address on which nothing listens: a port the system handed out and that was closed again.
inline std::string closedAddress()
{
    int port = 9;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace DemoTest
