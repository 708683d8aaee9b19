// A program run by a process test as a person would run it: a child process under the test's
// display with an environment and working folder of its own, killed when the test ends first;
// the test reads its files and drives it with shell commands (xdotool).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ProcessTest {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs the command through the shell and returns what it printed (the commands are the test's own).
inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class ChildProgram {
public:
    /// Starts the program with the arguments. `prepare` runs in the child first (its environment
    /// and working folder); when it returns false the child ends with 126.
    ChildProgram(const std::string& program, std::vector<std::string> args, const std::function<bool()>& prepare)
    {
        mPid = ::fork();
        if (mPid == 0) {
            if (!prepare())
                ::_exit(126);
            std::string path = program;
            std::vector<char*> argv{path.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~ChildProgram()
    {
        if (mPid > 0 && !mDone) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    /// The exit status once it has ended within the seconds (128 + the signal when one ended
    /// it); -1 while it runs.
    int wait(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mDone = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    pid_t pid() const { return mPid; }

private:
    pid_t mPid = -1;
    bool mDone = false;
};

} // namespace ProcessTest
