#pragma once
// A test server program of the build (bin/<program>) as a child process: it prints the port it
// listens on to its standard output, and is ended by its PID.

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace NetTest {

struct ServerProcess {
    explicit ServerProcess(const std::string& program)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string path = std::string(ZYL_TEST_BINARY_DIR) + "/bin/" + program;
            ::execl(path.c_str(), path.c_str(), "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* reader = ::fdopen(out[0], "r");
        if (std::fscanf(reader, "%d", &port) != 1)
            port = 0;
        std::fclose(reader);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { kill(); }
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
    int port = 0;
};

} // namespace NetTest
