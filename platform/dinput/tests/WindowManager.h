// A window manager (twm, openbox) run on a test's X server; every test that wants one starts it
// here. The display is handed over once the manager frames windows: a probe window of the
// helper's own, mapped after the manager took the root's substructure redirection, has been
// reparented into a frame and shown (its MapNotify came), and is gone again. Include it after the
// engine's headers: Xlib's macros clash with their names.
//
// Mended: the display was handed over as soon as some client held the root's substructure
// redirection. Openbox takes it some tens of milliseconds before it handles requests (more on a
// busy machine; its _NET_SUPPORTING_WM_CHECK comes before that too), and a map request that
// arrives in that time is left waiting until some other event reaches openbox: a window a test
// made then never got its MapNotify, and SDL's window creation waited for it without end.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "PrivateDisplay.h"
#include "Watchdog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ZylTestDisplay {

class WindowManager {
public:
    /// Starts the program on the display and waits until it frames windows; without a program,
    /// nothing runs and the display stays unmanaged.
    WindowManager(const PrivateDisplay& privateDisplay, const char* program)
    {
        if (!program)
            return;
        mProgram = program;
        const std::string& display = privateDisplay.name();
        if (display.empty()) {
            mTrouble = "no X server to run " + mProgram + " on";
            return;
        }
        const pid_t parent = getpid();
        mPid = fork();
        if (mPid == 0) {
            // SIGKILL: a manager has nothing of its own to tidy away, and its server ends with it.
            endWithParent(parent, SIGKILL);
            setenv("DISPLAY", display.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (mPid < 0) {
            mTrouble = mProgram + " could not be started";
            return;
        }
        // Xlib's calls below wait for replies without end, and a manager that holds the server
        // (twm placing a window by hand does) would keep them waiting.
        Watchdog watchdog("starting " + mProgram + " on " + display, kDeadline + std::chrono::seconds(30));
        Display* x = XOpenDisplay(display.c_str());
        if (!x) {
            mTrouble = "no connection to " + display + " to watch " + mProgram + " start";
            return;
        }
        mTrouble = waitUntilFraming(x);
        XCloseDisplay(x);
    }
    ~WindowManager()
    {
        if (mPid > 0)
            endProcess(mPid);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    /// Whether the manager asked for (if any) frames the display's windows.
    bool ready() const { return mTrouble.empty(); }
    /// What did not come when it is not ready.
    const std::string& trouble() const { return mTrouble; }
    /// The manager's process, -1 when none runs.
    pid_t pid() const { return mPid; }

private:
    static constexpr std::chrono::seconds kDeadline{60};
    using Clock = std::chrono::steady_clock;

    /// Empty once the manager has framed and let go of a probe window; else what did not come.
    std::string waitUntilFraming(Display* x)
    {
        const auto deadline = Clock::now() + kDeadline;
        const ::Window root = DefaultRootWindow(x);
        // The frame's end is read from the root's children.
        XSelectInput(x, root, SubstructureNotifyMask);
        const std::string after = " within " + std::to_string(kDeadline.count()) + " s";

        // A window mapped before the redirection is taken would be mapped by the server itself.
        for (;;) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(x, root, &attributes) && (attributes.all_event_masks & SubstructureRedirectMask))
                break;
            if (const std::string gone = ended(); !gone.empty())
                return gone + " before it took the root's substructure redirection";
            if (Clock::now() > deadline)
                return mProgram + " took no substructure redirection of the root" + after;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }

        XSetWindowAttributes attributes{};
        attributes.event_mask = StructureNotifyMask;
        const ::Window probe = XCreateWindow(x, root, 10, 10, 16, 16, 0, CopyFromParent, InputOutput, CopyFromParent,
                                             CWEventMask, &attributes);
        // A place of the program's own: twm has the user place a window without one, holding the
        // server until a click.
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = 10;
        hints.y = 10;
        XSetWMNormalHints(x, probe, &hints);
        XStoreName(x, probe, "window manager probe");
        XMapWindow(x, probe);
        XFlush(x);

        // A request openbox took in before it handles requests waits for the next event that
        // reaches it: one it makes nothing of (a client message of no meaning to the root, which
        // goes to the redirection's holder) is sent every 50 ms until the probe is framed.
        const Atom wake = XInternAtom(x, "ZYL_TEST_WAKE", False);
        bool reparented = false, mapped = false;
        auto woken = Clock::now();
        while (!(reparented && mapped)) {
            takeEvents(x, [&](const XEvent& event) {
                if (event.type == ReparentNotify && event.xreparent.window == probe)
                    reparented = event.xreparent.parent != root;
                else if (event.type == MapNotify && event.xmap.window == probe)
                    mapped = true;
            });
            if (reparented && mapped)
                break;
            if (const std::string gone = ended(); !gone.empty())
                return gone + " before it framed a window";
            if (Clock::now() > deadline)
                return mProgram +
                       (reparented ? " framed a window mapped on the display but did not show it (no MapNotify)"
                        : mapped   ? " showed a window mapped on the display without framing it"
                                   : " neither framed nor showed a window mapped on the display") +
                       after;
            if (Clock::now() - woken >= std::chrono::milliseconds(50)) {
                XEvent poke{};
                poke.xclient.type = ClientMessage;
                poke.xclient.window = root;
                poke.xclient.message_type = wake;
                poke.xclient.format = 32;
                XSendEvent(x, root, False, SubstructureRedirectMask, &poke);
                XFlush(x);
                woken = Clock::now();
            }
        }

        // The frame: the probe's ancestor that is a child of the root.
        ::Window frame = probe;
        for (;;) {
            ::Window top = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x, frame, &top, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                break;
            frame = parent;
        }
        XDestroyWindow(x, probe);
        XFlush(x);
        // The manager ends the frame with the window; the test's window is then the only one.
        bool frameGone = false;
        while (!frameGone) {
            takeEvents(x, [&](const XEvent& event) {
                frameGone = frameGone || (event.type == DestroyNotify && event.xdestroywindow.window == frame);
            });
            if (frameGone)
                break;
            if (const std::string gone = ended(); !gone.empty())
                return gone + " before it let go of a window's frame";
            if (Clock::now() > deadline)
                return mProgram + " kept the frame of a window that was destroyed" + after;
        }
        return std::string();
    }

    /// Hands every event that has come, or comes within 50 ms, to `take`.
    template <class Take> static void takeEvents(Display* x, Take take)
    {
        if (!XPending(x)) {
            pollfd connection{ConnectionNumber(x), POLLIN, 0};
            poll(&connection, 1, 50);
        }
        for (int count = XPending(x); count > 0; --count) {
            XEvent event;
            XNextEvent(x, &event);
            take(event);
        }
    }

    /// "<program> ended ..." once the manager's process has; empty while it runs.
    std::string ended()
    {
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) != mPid)
            return std::string();
        mPid = -1;
        if (WIFEXITED(status))
            return mProgram + " ended with status " + std::to_string(WEXITSTATUS(status)) +
                   (WEXITSTATUS(status) == 127 ? " (not found)" : "");
        return mProgram + " ended by signal " + std::to_string(WTERMSIG(status));
    }

    std::string mProgram;
    pid_t mPid = -1;
    std::string mTrouble;
};

} // namespace ZylTestDisplay
