#pragma once
// Another program run beside the test (an X client such as xclip): its standard input is given
// text, its standard output is collected while the test keeps its own event loop going.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace WindowTest {

class ChildProcess {
 public:
  /// Starts argv[0] (looked up on PATH); `input` is written to its standard input, then closed.
  /// Its error output is dropped.
  ChildProcess(const std::vector<std::string>& argv, const std::string& input = "") {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    mOut = out[0];
    fcntl(mOut, F_SETFL, O_NONBLOCK);
    for (size_t done = 0; mPid > 0 && done < input.size();) {
      const ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(in[1]);
  }
  ~ChildProcess() {
    if (running()) kill(mPid, SIGTERM);
    if (mPid > 0 && !mExited) waitpid(mPid, nullptr, 0);
    if (mOut >= 0) close(mOut);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return mPid > 0; }
  bool running() {
    if (mPid <= 0 || mExited) return false;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
      mExited = true;
      mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      drain();
      return false;
    }
    drain();
    return true;
  }
  /// Standard output so far.
  const std::string& output() const { return mOutput; }
  int exitCode() const { return mExitCode; }

 private:
  void drain() {
    char buffer[4096];
    ssize_t n;
    while (mOut >= 0 && (n = read(mOut, buffer, sizeof buffer)) > 0) mOutput.append(buffer, size_t(n));
  }

  pid_t mPid = -1;
  int mOut = -1;
  bool mExited = false;
  int mExitCode = -1;
  std::string mOutput;
};

/// Calls step() until done() holds; false when it still does not after the time given.
inline bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step, double seconds = 30.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
    poll(nullptr, 0, 5);  // let the other program run
  }
  return true;
}

/// True when the program is found on PATH.
inline bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace WindowTest
