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
    /// Closes the file. Throws "Unable to write file '" + path + "': " and the system's reason
    /// when a write, or the close that sends out the last buffered bytes, failed (a full disk
    /// shows only there). The destructor closes without throwing.
    void close();
    /// Sends buffered bytes to the system; throws as close does when that fails.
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
    /// replaceFileWithString for any bytes.
    static void replaceFileWithData(const std::string& path, const void* data, size_t size);
    /// The first half of a replacement: writes the bytes to a new file beside the target under
    /// a name no other writer shares ("<path>.<random letters and digits>.tmp", so readers that
    /// pick files by their ending pass it by), forces it to disk and returns that name, for the
    /// caller to rename over the target or remove. Throws as replaceFileWithString does,
    /// leaving nothing behind.
    static std::string writeTemporaryFile(const std::string& path, const void* data, size_t size);
    static void readFileIntoBuffer(const std::string& path, Tools::Buffer& out);
    static void writeBufferToFile(const std::string& path, const Tools::Buffer& data);

private:
    [[noreturn]] void throwWriteError(int error) const;

    FILE* mFile = nullptr;
    std::string mPath;
    /// The errno of the first write that fell short since the file was opened, or 0.
    int mWriteError = 0;
};

} // namespace ZylEngine::IO
