#pragma once
// The messages between the translator and its checking process (zyl-hlsl-check), over one
// stream socket. Every text goes as a 32-bit length and its bytes.
//
//   request  'T' stage(1) profile entry name macro-count(4) {name definition} includes(1)
//            vertexFixup(1) alphaTest(1) source
//   include  'I' system(1) name        -> answer: found(1) text
//   done     'D'                          (the translation finished, whatever its outcome)

#include <cstdint>
#include <cstring>
#include <string>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace ZylHlsl::Child {

/// The socket the checking process talks on.
inline constexpr int kSocket = 3;
/// No text of the protocol is longer (sources and includes are far shorter).
inline constexpr uint32_t kMaxText = 64u << 20;

inline bool writeAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

/// Reads exactly size bytes; false on end, error or when no byte came for timeoutMs (-1: wait).
/// timedOut tells the last apart.
inline bool readAll(int fd, void* data, size_t size, int timeoutMs, bool* timedOut = nullptr) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (timedOut) *timedOut = true;
      return false;
    }
    if (ready < 0) return false;
    const ssize_t got = ::recv(fd, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

inline bool writeByte(int fd, uint8_t value) { return writeAll(fd, &value, 1); }

inline bool writeText(int fd, const std::string& text) {
  const uint32_t size = static_cast<uint32_t>(text.size());
  return text.size() <= kMaxText && writeAll(fd, &size, 4) && writeAll(fd, text.data(), text.size());
}

inline bool readByte(int fd, uint8_t& value, int timeoutMs, bool* timedOut = nullptr) {
  return readAll(fd, &value, 1, timeoutMs, timedOut);
}

inline bool readText(int fd, std::string& text, int timeoutMs, bool* timedOut = nullptr) {
  uint32_t size = 0;
  if (!readAll(fd, &size, 4, timeoutMs, timedOut) || size > kMaxText) return false;
  text.resize(size);
  return readAll(fd, text.data(), size, timeoutMs, timedOut);
}

}  // namespace ZylHlsl::Child
