#pragma once
// The test host as a child process: started with a working folder holding the save folder "save"
// and "accounts.json"; its first output line is the port, the rest of its output is kept for
// reading; ended by its PID.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ServerHost {

// The host, its first output line the port, the rest of its output kept for reading.
class Host {
public:
    /// `user`, when not -1, is the user (and group) a host started by root runs as, without
    /// supplementary groups or capabilities: root reads any file whatever its mode. A host started
    /// by another user runs as that one.
    Host(const std::string& program, const std::filesystem::path& root, std::vector<std::string> extra = {},
         int user = -1)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        std::vector<std::string> args{program, "--root", root.string(), "--save", "save", "--port", "0",
                                      "--accounts", (root / "accounts.json").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (user >= 0 && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                 ::setresuid(user, user, user) != 0))
                ::_exit(126);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        mReader = ::fdopen(out[0], "r");
        if (std::fscanf(mReader, "%d", &port) != 1)
            port = 0;
        mDrain = std::thread([this] {
            char line[4096];
            while (std::fgets(line, sizeof line, mReader)) {
                std::lock_guard lock(mMutex);
                mOutput += line;
            }
        });
    }
    ~Host() { kill(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void kill(int signal = SIGKILL)
    {
        if (mPid > 0) {
            ::kill(mPid, signal);
            int status = 0;
            ::waitpid(mPid, &status, 0);
            exitStatus = status;
            mPid = -1;
        }
        if (mDrain.joinable())
            mDrain.join();
        if (mReader) {
            std::fclose(mReader);
            mReader = nullptr;
        }
    }
    /// Waits up to `seconds` for the host to end by itself; true, with exitStatus set, when it did.
    bool waitForExit(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (mPid > 0) {
            int status = 0;
            const pid_t done = ::waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                exitStatus = status;
                mPid = -1;
            } else if (done < 0 || std::chrono::steady_clock::now() >= until) {
                return false;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        kill();
        return true;
    }
    /// Sends the signal and waits up to `seconds` for the host to end; true when it did. A host
    /// still running then is killed (SIGKILL).
    bool stopWithin(int signal, double seconds)
    {
        if (mPid <= 0)
            return false;
        ::kill(mPid, signal);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(mPid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ended != mPid) {
            kill();
            return false;
        }
        exitStatus = status;
        mPid = -1;
        kill();
        return true;
    }
    /// Whether the host has ended (its status is then in exitStatus); does not wait.
    bool ended()
    {
        if (mPid <= 0)
            return true;
        int status = 0;
        if (::waitpid(mPid, &status, WNOHANG) != mPid)
            return false;
        exitStatus = status;
        mPid = -1;
        return true;
    }
    /// Sends a signal without waiting for the host to end.
    void send(int signal)
    {
        if (mPid > 0)
            ::kill(mPid, signal);
    }
    /// Sets the host's soft limit on the size of the files it writes (RLIMIT_FSIZE): 0 makes
    /// every write to a file fail as on a full disk, RLIM_INFINITY ends that. False when the
    /// host is not running or the limit cannot be set.
    bool setFileSizeLimit(rlim_t bytes)
    {
        if (mPid <= 0)
            return false;
        rlimit limit{};
        if (::prlimit(mPid, RLIMIT_FSIZE, nullptr, &limit) != 0)
            return false;
        limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : std::min(bytes, limit.rlim_max);
        return ::prlimit(mPid, RLIMIT_FSIZE, &limit, nullptr) == 0;
    }
    int count(const std::string& part)
    {
        std::lock_guard lock(mMutex);
        int n = 0;
        for (size_t at = mOutput.find(part); at != std::string::npos; at = mOutput.find(part, at + 1))
            ++n;
        return n;
    }
    std::string output()
    {
        std::lock_guard lock(mMutex);
        return mOutput;
    }

    int port = 0;
    int exitStatus = -1;

private:
    pid_t mPid = -1;
    FILE* mReader = nullptr;
    std::thread mDrain;
    std::mutex mMutex;
    std::string mOutput;
};

} // namespace ServerHost
