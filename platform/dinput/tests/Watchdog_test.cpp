// The watchdog ends a test program that stands still with abort(), which runs no destructor: the
// test's private X server and window manager must end with the program all the same, or every
// such end leaves an Xvfb (and a manager on it) running on the machine.

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "PrivateDisplay.h"
#include "Watchdog.h"
#include "WindowManager.h"

namespace {

using Clock = std::chrono::steady_clock;

bool onPath(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// Whether the process (a child of this one) has ended by the deadline; its zombie is reaped.
bool endsBy(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        const pid_t waited = waitpid(pid, nullptr, WNOHANG);
        if (waited == pid || (waited < 0 && errno == ECHILD))
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct Servers {
    pid_t display = -1;
    pid_t manager = -1;
    char trouble[200] = {};
};

} // namespace

TEST(Watchdog, AnAbortedTestProgramTakesItsXServerAndWindowManagerWithIt)
{
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "no Xvfb";
    // The watchdog's two ends: the signal to the thread it watches (which prints that thread's
    // stack and aborts), and its own abort 20 s later when that thread has the signal blocked.
    struct Case {
        const char* manager;
        bool signalBlocked;
    };
    for (const Case& c : {Case{"twm", false}, Case{"openbox", true}}) {
        SCOPED_TRACE(std::string(c.manager) + (c.signalBlocked ? ", the signal blocked" : ""));
        if (!onPath(c.manager)) {
            ADD_FAILURE() << c.manager << " is not installed";
            continue;
        }
        // The servers of the program forked below become this process's children once it ends,
        // so that their end can be seen (and they can be ended should they outlive it).
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            close(fds[0]);
            Servers servers;
            {
                ZylTestDisplay::PrivateDisplay display;
                ZylTestDisplay::WindowManager manager(display, c.manager);
                servers.display = display.pid();
                servers.manager = manager.pid();
                if (display.name().empty())
                    std::snprintf(servers.trouble, sizeof servers.trouble, "no Xvfb started");
                else if (!manager.ready())
                    std::snprintf(servers.trouble, sizeof servers.trouble, "%s", manager.trouble().c_str());
                if (servers.trouble[0] == 0) {
                    if (write(fds[1], &servers, sizeof servers) != sizeof servers)
                        _exit(3);
                    close(fds[1]);
                    if (c.signalBlocked) {
                        sigset_t blocked;
                        sigemptyset(&blocked);
                        sigaddset(&blocked, SIGUSR2);
                        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
                    }
                    ZylTestDisplay::Watchdog watchdog("a stretch that never ends", std::chrono::seconds(1));
                    for (;;)
                        pause();
                }
            }
            if (write(fds[1], &servers, sizeof servers) != sizeof servers)
                _exit(3);
            _exit(2);
        }
        close(fds[1]);
        Servers servers;
        pollfd readable{fds[0], POLLIN, 0};
        const bool told = poll(&readable, 1, 180000) > 0 && read(fds[0], &servers, sizeof servers) == sizeof servers;
        close(fds[0]);
        int status = 0;
        waitpid(program, &status, 0);
        EXPECT_TRUE(told) << "the program told nothing of its servers";
        EXPECT_EQ(servers.trouble[0], 0) << servers.trouble;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
            << "the program ended with status " << status << " instead of by the watchdog's abort";

        const struct {
            const char* what;
            pid_t pid;
        } ends[] = {{"Xvfb", servers.display}, {c.manager, servers.manager}};
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (const auto& end : ends)
            if (end.pid > 0 && !endsBy(end.pid, deadline))
                ADD_FAILURE() << end.what << " (process " << end.pid
                              << ") still runs 20 s after its test program was aborted";
        // Those left are ended here, so that a failure leaves nothing behind either.
        for (const auto& end : ends)
            if (end.pid > 0 && kill(end.pid, SIGKILL) == 0)
                waitpid(end.pid, nullptr, 0);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
}
