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
// A window manager (twm, openbox) may run on the display as well: the display is handed out once
// the manager has taken charge of its windows (it holds the root's substructure redirection, as
// xwininfo reads it), so a window made then is framed by it.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace ZylTestDisplay {

class PrivateDisplay {
public:
    /// The screen as Xvfb takes it: width x height x depth; with a window manager's program, that
    /// manager runs on it too (see managed()).
    explicit PrivateDisplay(const char* screen = "1024x768x24", const char* windowManager = nullptr)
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
        if (windowManager)
            startWindowManager(windowManager);
    }
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /// The display's name (":N"), empty when no server started.
    const std::string& name() const { return mDisplay; }
    /// Whether the window manager asked for runs and has taken charge of the display's windows.
    bool managed() const { return mManaged; }

private:
    /// Whether some client (the manager) holds the root window's substructure redirection.
    bool redirected() const
    {
        FILE* pipe = popen(("xwininfo -display " + mDisplay + " -root -events 2>/dev/null").c_str(), "r");
        if (!pipe)
            return false;
        std::string text;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
        return text.find("SubstructureRedirect") != std::string::npos;
    }
    void startWindowManager(const char* program)
    {
        mManagerPid = fork();
        if (mManagerPid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (mManagerPid < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (redirected()) {
                mManaged = true;
                return;
            }
            if (waitpid(mManagerPid, nullptr, WNOHANG) == mManagerPid) {
                mManagerPid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void stop()
    {
        if (mManagerPid > 0) {
            kill(mManagerPid, SIGTERM);
            waitpid(mManagerPid, nullptr, 0);
            mManagerPid = -1;
        }
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }
    pid_t mPid = -1;
    pid_t mManagerPid = -1;
    std::string mDisplay;
    bool mManaged = false;
};

} // namespace ZylTestDisplay
