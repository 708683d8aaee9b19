#pragma once
// An X server of the test program's own: windows of other tests running at the same time never
// take its keyboard focus. Starts Xvfb (when present) and points DISPLAY at it; without Xvfb the
// DISPLAY given stays, and without either the window tests skip.
//
// Mended: the server reset itself whenever its last client went (Xvfb's default), and a program
// that connected while it did was dropped: SDL then took its offscreen driver instead of X11 (a
// test that ends video and starts it again met this nearly every time, and on a loaded machine a
// window test now and then failed "not an X11 window"). The server runs with -noreset.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ZylTestDisplay {

class PrivateDisplay {
public:
    /// The screen as Xvfb takes it: width x height x depth.
    explicit PrivateDisplay(const char* screen = "1024x768x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (mPid < 0) {
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

private:
    void stop()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }
    pid_t mPid = -1;
};

} // namespace ZylTestDisplay
