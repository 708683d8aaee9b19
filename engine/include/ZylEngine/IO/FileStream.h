#pragma once

#include <cstdio>
#include <string>

#include "ZylEngine/Base/Stream.h"

namespace ZylEngine::Tools {
class Buffer;
}

namespace ZylEngine::IO {

/// Stream over a C runtime file it owns. A closed stream may be copied; copying an open
/// one throws, so two streams never own one file handle.
class FileStream : public Base::Stream {
public:
    FileStream() = default;
    FileStream(const FileStream& other);
    FileStream& operator=(const FileStream& other);
    ~FileStream() override;

    /// Closes any open file, then opens path with the C mode text ("rb", "wb", "r+b", "w+b").
    void open(const std::string& path, const std::string& mode);
    void close();
    void flush();
    bool getOpen() const { return mFile != nullptr; }

    long writeData(const void* data, long count) override;
    long readData(void* data, long count) const override;
    void seek(long position) const override;
    long getPosition() const override;
    long getSize() const override;
    bool getEndOfStream() const override;

    /// The file's text up to its first NUL byte.
    static void readFileIntoString(const std::string& path, std::string& out);
    static void writeStringToFile(const std::string& path, const std::string& text);
    /// Writes the text to a new file beside the target, forces it to disk and renames it over
    /// the target: a crash leaves the old file or the new one, never a truncated one. Throws
    /// "Unable to write file '" + path + "': " and the reason, leaving the target as it was.
    static void replaceFileWithString(const std::string& path, const std::string& text);
    static void readFileIntoBuffer(const std::string& path, Tools::Buffer& out);
    static void writeBufferToFile(const std::string& path, const Tools::Buffer& data);

private:
    FILE* mFile = nullptr;
};

} // namespace ZylEngine::IO
