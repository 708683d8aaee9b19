#pragma once
// A bound on a stretch of a test that calls into a library which can wait without end (SDL
// making a window waits for the X server's MapNotify, Xlib for a reply while another client
// holds the server): once the seconds pass and the stretch has not ended, the test program ends
// with a message naming it and the stack of the thread running it, instead of standing still
// until ctest's time limit. The test's own waits have deadlines of their own, shorter than this.
// The end runs no destructor: a PrivateDisplay's server and a WindowManager's manager end with
// the program through the kernel (PrivateDisplay.h, endWithParent).

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// AddressSanitizer's stack printer (symbolised); absent in a build without it.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace ZylTestDisplay {

class Watchdog {
public:
    /// Watches the calling thread from now until the end of this object's scope.
    Watchdog(std::string what, std::chrono::seconds bound) : mGuarded(pthread_self())
    {
        struct sigaction action {};
        action.sa_handler = &printStackAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(kSignal, &action, nullptr);
        mWatcher = std::thread([this, what = std::move(what), bound] {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mCondition.wait_for(lock, bound, [this] { return mEnded; }))
                return;
            std::fprintf(stderr, "\n[  FAILED  ] %s has not ended within %lld s; the thread running it stands here:\n",
                         what.c_str(), static_cast<long long>(bound.count()));
            std::fflush(stderr);
            pthread_kill(mGuarded, kSignal);
            // The signal ends the program; should the thread have it blocked, this does.
            if (!mCondition.wait_for(lock, std::chrono::seconds(20), [this] { return mEnded; }))
                std::abort();
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEnded = true;
        }
        mCondition.notify_all();
        mWatcher.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static constexpr int kSignal = SIGUSR2;

    static void printStackAndEnd(int)
    {
        if (__sanitizer_print_stack_trace) {
            __sanitizer_print_stack_trace();
        } else {
            void* frames[64];
            backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
        }
        std::abort();
    }

    pthread_t mGuarded;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mEnded = false;
    std::thread mWatcher;
};

} // namespace ZylTestDisplay
