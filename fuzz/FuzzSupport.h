// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Platform/PlatformLog.h"

namespace Fuzz {

/// The input as a memory stream of its own bytes.
inline ZylEngine::IO::MemoryStream streamOf(const uint8_t* data, size_t size)
{
    return ZylEngine::IO::MemoryStream(data, static_cast<long>(size));
}

/// Log lines the readers write for bad input are expected; they are dropped so a fuzzing run
/// stays readable.
inline void quietLog()
{
    ZylEngine::Platform::setPlatformLogHandler([](ZylEngine::Platform::PlatformLogLevel, const std::string&) {});
}

/// A private folder under the system's temporary folder, removed when the program ends.
inline const std::filesystem::path& tempFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zyl_fuzz_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(tempFolder(), error);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace Fuzz
