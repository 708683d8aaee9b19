// What the character program's benchmarks run in: a private X server of their own (started with
// -displayfd, so no display number is guessed) and a temporary home and working folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace DemoBench {

/// An Xvfb started for the benchmark and stopped with it.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        mPid = ::fork();
        if (mPid < 0)
            throw std::runtime_error("fork failed");
        if (mPid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb did not start");
        }
        mName = ":" + number;
    }
    ~PrivateDisplay() { stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return mName; }

private:
    void stop()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
        mPid = -1;
    }
    pid_t mPid = -1;
    std::string mName;
};

/// A temporary folder with "home" and "work" in it, removed at the end; HOME, XDG_CONFIG_HOME
/// and OpenAL's null driver are set for everything started from here on.
class TempHome {
public:
    explicit TempHome(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        mRoot = pattern;
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(work());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
    }
    ~TempHome()
    {
        std::error_code error;
        std::filesystem::remove_all(mRoot, error);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path home() const { return mRoot / "home"; }
    std::filesystem::path work() const { return mRoot / "work"; }

private:
    std::filesystem::path mRoot;
};

/// The machine's one-minute load average, for the report.
inline double loadAverage()
{
    double load[1] = {0.0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

} // namespace DemoBench
