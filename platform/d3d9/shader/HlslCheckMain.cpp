// zyl-hlsl-check: translates the sources the translator sends it on socket 3, one after another,
// and answers "done" after each. It exists to be the process that ends when the HLSL front end
// crashes on a source, so the program that asked only sees a refused shader.
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "HlslChildProtocol.h"
#include "HlslTranslator.h"

using namespace ZylHlsl;

namespace {

bool readRequest(TranslateOptions& options, bool& includes, std::string& source) {
  const int fd = Child::kSocket;
  uint8_t kind = 0, stage = 0, wantIncludes = 0, fixup = 0, alpha = 0;
  uint32_t macros = 0;
  if (!Child::readByte(fd, kind, -1) || kind != 'T' || !Child::readByte(fd, stage, -1) ||
      !Child::readText(fd, options.profile, -1) || !Child::readText(fd, options.entryPoint, -1) ||
      !Child::readText(fd, options.sourceName, -1) || !Child::readAll(fd, &macros, 4, -1))
    return false;
  options.stage = stage ? ShaderStage::Pixel : ShaderStage::Vertex;
  for (uint32_t i = 0; i < macros; ++i) {
    std::string name, definition;
    if (!Child::readText(fd, name, -1) || !Child::readText(fd, definition, -1)) return false;
    options.macros.emplace_back(std::move(name), std::move(definition));
  }
  if (!Child::readByte(fd, wantIncludes, -1) || !Child::readByte(fd, fixup, -1) || !Child::readByte(fd, alpha, -1))
    return false;
  includes = wantIncludes != 0;
  options.vertexFixup = fixup != 0;
  options.alphaTest = alpha != 0;
  return Child::readText(fd, source, -1);
}

}  // namespace

int main(int argc, char** argv) {
  // Started by hand (arguments, or no socket from the translator): say what this is and refuse.
  struct stat socket {};
  if (argc > 1 || ::fstat(Child::kSocket, &socket) != 0 || !S_ISSOCK(socket.st_mode)) {
    std::fprintf(stderr,
                 "%s: the shader translator's checking process, started by the translator with its "
                 "socket as descriptor %d; it is not run by hand\n",
                 argc > 0 ? argv[0] : "zyl-hlsl-check", Child::kSocket);
    return 2;
  }
  // A crash is the answer this process gives: it ends by the signal, without a report.
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, SIG_DFL);
  // Only the socket is kept from the program that started this one.
  ::close_range(Child::kSocket + 1, ~0u, 0);
  for (;;) {
    TranslateOptions options;
    bool includes = false;
    std::string source;
    // Ended without the exit handlers: the program that started this one reports, not this one.
    if (!readRequest(options, includes, source)) ::_exit(0);
    if (includes) {
      options.includeHandler = [](const std::string& name, bool system, std::string& text) {
        uint8_t found = 0;
        if (!Child::writeByte(Child::kSocket, 'I') || !Child::writeByte(Child::kSocket, system ? 1 : 0) ||
            !Child::writeText(Child::kSocket, name) || !Child::readByte(Child::kSocket, found, -1) ||
            !Child::readText(Child::kSocket, text, -1))
          ::_exit(0);
        return found != 0;
      };
    }
    translateInThisProcess(source, options);
    if (!Child::writeByte(Child::kSocket, 'D')) ::_exit(0);
  }
}
