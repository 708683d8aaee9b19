#pragma once

#include <cstddef>

namespace ZylEngine::Platform {

enum class RandomResult { Ok, NoSource, Failed };

/// Fills `size` bytes from the kernel's random source, retrying on interruption.
RandomResult fillRandomBytes(void* data, size_t size);

} // namespace ZylEngine::Platform
