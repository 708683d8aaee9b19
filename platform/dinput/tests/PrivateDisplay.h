#pragma once
// An X server of the test program's own: windows of other tests running at the same time never
// take its keyboard focus. Starts Xvfb (when present) and points DISPLAY at it; without Xvfb the
// DISPLAY given stays, and without either the window tests skip.
//
// Mended: the server reset itself whenever its last client went (Xvfb's default), and a program
// that connected while it did was dropped: SDL then took its offscreen driver instead of X11 (a
// test that ends video and starts it again met this nearly every time, and on a loaded machine a
// window test now and then failed "not an X11 window"). The server runs with -noreset.
//
// A window manager runs on it through WindowManager.h.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace ZylTestDisplay {

/// Ends a child process: asked to, then killed when it has not ended within 10 seconds.
inline void endProcess(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// Called in a child just forked from `parent`: the kernel sends the child `signal` once the
/// thread that forked it ends, so the child ends with the test program however that ends. The
/// thread that makes a PrivateDisplay or WindowManager must therefore outlive it (every user's
/// does: the main thread makes them). Should the parent be gone already, the child ends now.
///
/// Mended: the servers were ended by destructors alone, and a test program ended by the
/// watchdog's abort() (or a crash, or ctest's kill at its time limit) runs none: its Xvfb and
/// window manager went on running, one pair more for every such end.
inline void endWithParent(pid_t parent, int signal)
{
    prctl(PR_SET_PDEATHSIG, signal);
    if (getppid() != parent)
        _exit(1);
}

class PrivateDisplay {
public:
    /// The screen as Xvfb takes it: width x height x depth.
    explicit PrivateDisplay(const char* screen = "1024x768x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t parent = getpid();
        mPid = fork();
        if (mPid == 0) {
            // SIGTERM: Xvfb then removes its lock file and socket as it ends.
            endWithParent(parent, SIGTERM);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            // -r: no key repeats, which a starved machine would make of a typed key held down
            // between xdotool's press and release.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                   "-r", static_cast<char*>(nullptr));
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
        mDisplay = ":" + number;
    }
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /// The display's name (":N"), empty when no server started.
    const std::string& name() const { return mDisplay; }
    /// The server's process, -1 when none runs.
    pid_t pid() const { return mPid; }

private:
    void stop()
    {
        if (mPid > 0)
            endProcess(mPid);
        mPid = -1;
    }
    pid_t mPid = -1;
    std::string mDisplay;
};

} // namespace ZylTestDisplay
