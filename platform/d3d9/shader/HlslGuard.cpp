// translate(): each new source goes through the checking process before it is translated here.
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "HlslChildProtocol.h"
#include "HlslTranslator.h"

extern char** environ;

namespace ZylHlsl {

namespace {

// A translation that takes longer than this in the checking process counts as a stalled one.
constexpr int kCheckTimeoutMs = 60000;

// Finished says only that the checking process survived the source, not that the shader compiled.
// Crashed also covers a reply outside the protocol or a socket that closed early.
enum class Outcome { Finished, Crashed, Stalled, Unavailable };

/// zyl-hlsl-check in the libexec/ folder beside the bin/ folder of the shared library or program
/// this code was linked into.
std::string checkerPath() {
  std::filesystem::path module;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&translateInThisProcess), &info) && info.dli_fname && info.dli_fname[0])
    module = info.dli_fname;
  std::error_code error;
  // The path from dladdr may not resolve from the current folder; the running program's own link
  // is used then. Two parents up from /opt/zyl/bin/app is /opt/zyl, which gives
  // /opt/zyl/libexec/zyl-hlsl-check.
  if (module.empty() || !std::filesystem::exists(module, error)) module = std::filesystem::read_symlink("/proc/self/exe", error);
  return (module.parent_path().parent_path() / "libexec" / "zyl-hlsl-check").string();
}

// Owns one child process and the socket to it, started on the first check and reused until it
// fails. It has no lock of its own: checkInChild calls it with sCheckMutex held.
class Checker {
 public:
  ~Checker() { stop(); }

  Outcome check(const std::string& source, const TranslateOptions& options, ShaderStage stage) {
    // One new start when the process the last source ended has gone in the meantime.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (mPid <= 0 && !start()) return Outcome::Unavailable;
      // A write fails when the child is gone or a text exceeds kMaxText. Any part already sent is
      // dropped with the old socket, and the second attempt sends the whole request afresh.
      if (send(source, options, stage)) return answer(options);
      stop();
    }
    return Outcome::Unavailable;
  }

 private:
  bool start() {
    const std::string path = checkerPath();
    int ends[2];
    // Close-on-exec keeps both ends out of other programs started here; the dup2 copy below lacks
    // that flag and reaches the child as descriptor 3. This side then closes ends[1], so that the
    // child's death shows as end of stream on ends[0].
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], Child::kSocket);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      return false;
    }
    mPid = pid;
    mSocket = ends[0];
    return true;
  }

  // Does nothing when no child runs. The wait after the kill reaps the child, which would
  // otherwise stay as a zombie.
  void stop() {
    if (mSocket >= 0) ::close(mSocket);
    mSocket = -1;
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      while (::waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    mPid = -1;
  }

  // Field order must match readRequest in the checking process, since the stream carries no field
  // names. The include handler cannot cross over, so only its presence is sent.
  bool send(const std::string& source, const TranslateOptions& options, ShaderStage stage) {
    const int fd = mSocket;
    const uint32_t macros = static_cast<uint32_t>(options.macros.size());
    bool sent = Child::writeByte(fd, 'T') && Child::writeByte(fd, stage == ShaderStage::Pixel ? 1 : 0) &&
                Child::writeText(fd, options.profile) && Child::writeText(fd, options.entryPoint) &&
                Child::writeText(fd, options.sourceName) && Child::writeAll(fd, &macros, 4);
    for (const auto& [name, definition] : options.macros)
      sent = sent && Child::writeText(fd, name) && Child::writeText(fd, definition);
    return sent && Child::writeByte(fd, options.includeHandler ? 1 : 0) &&
           Child::writeByte(fd, options.vertexFixup ? 1 : 0) && Child::writeByte(fd, options.alphaTest ? 1 : 0) &&
           Child::writeText(fd, source);
  }

  Outcome answer(const TranslateOptions& options) {
    // Serves include requests until the done message. The timeout applies to each wait for bytes
    // and starts again with the next one, so it does not bound the whole translation.
    for (;;) {
      bool timedOut = false;
      uint8_t kind = 0;
      if (!Child::readByte(mSocket, kind, kCheckTimeoutMs, &timedOut) || (kind != 'D' && kind != 'I')) {
        stop();
        return timedOut ? Outcome::Stalled : Outcome::Crashed;
      }
      if (kind == 'D') return Outcome::Finished;
      uint8_t system = 0;
      std::string name, text;
      if (!Child::readByte(mSocket, system, kCheckTimeoutMs, &timedOut) ||
          !Child::readText(mSocket, name, kCheckTimeoutMs, &timedOut)) {
        stop();
        return timedOut ? Outcome::Stalled : Outcome::Crashed;
      }
      bool found = false;
      try {
        // The handler runs here, in the caller's process, with sCheckMutex held, so it must not
        // call translate() in turn. An exception counts as an include that was not found.
        found = options.includeHandler && options.includeHandler(name, system != 0, text);
      } catch (...) {
        found = false;
      }
      if (!found) text.clear();
      if (!Child::writeByte(mSocket, found ? 1 : 0) || !Child::writeText(mSocket, text)) {
        stop();
        return Outcome::Crashed;
      }
    }
  }

  pid_t mPid = -1;
  int mSocket = -1;
};

std::mutex sCheckMutex;

Outcome checkInChild(const std::string& source, const TranslateOptions& options, ShaderStage stage) {
  static Checker checker;
  static std::map<std::string, Outcome> known;
  // Without includes the source and the options decide the outcome; with them the included texts
  // may differ from one call to the next, so such sources are checked every time.
  std::string key;
  if (!options.includeHandler) {
    // sourceName is not part of the key; translate() puts the caller's own name into the message
    // even when the outcome is a remembered one.
    key = options.profile + '\n' + options.entryPoint + '\n' + (stage == ShaderStage::Pixel ? "p" : "v") +
          (options.vertexFixup ? "f" : "-") + (options.alphaTest ? "a" : "-") + '\n';
    for (const auto& [name, definition] : options.macros) key += name + '\0' + definition + '\n';
    key += '\0' + source;
  }
  std::lock_guard<std::mutex> lock(sCheckMutex);
  if (!key.empty()) {
    auto it = known.find(key);
    if (it != known.end()) return it->second;
  }
  const Outcome outcome = checker.check(source, options, stage);
  // Stalled and Unavailable may pass, so they are tried again at the next call. Clearing at 4096
  // entries bounds the memory and costs only repeated checks.
  if (!key.empty() && (outcome == Outcome::Finished || outcome == Outcome::Crashed)) {
    if (known.size() >= 4096) known.clear();
    known.emplace(std::move(key), outcome);
  }
  return outcome;
}

}  // namespace

TranslateResult translate(const std::string& source, const TranslateOptions& options) {
  const std::optional<ShaderStage> stage = stageOf(options);
  if (!stage) return translateInThisProcess(source, options);
  const Outcome outcome = checkInChild(source, options, *stage);
  // The source is translated a second time here, because the child sends back no GLSL or messages,
  // only the fact that it got through.
  if (outcome == Outcome::Finished) return translateInThisProcess(source, options);
  TranslateResult refused;
  refused.shader.stage = *stage;
  const std::string& name = options.sourceName;
  switch (outcome) {
    case Outcome::Crashed: refused.errors = name + ": error: the HLSL front end failed on this source\n"; break;
    case Outcome::Stalled:
      refused.errors = name + ": error: the HLSL front end did not finish this source within " +
                       std::to_string(kCheckTimeoutMs / 1000) + " seconds\n";
      break;
    default: refused.errors = name + ": error: the HLSL checking program " + checkerPath() + " could not be started\n";
  }
  return refused;
}

}  // namespace ZylHlsl
