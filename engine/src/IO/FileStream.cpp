#include "ZylEngine/IO/FileStream.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/Buffer.h"

namespace ZylEngine::IO {

FileStream::FileStream(const FileStream& other) : Stream(other)
{
    if (other.mFile)
        throw Exception("Cannot copy a FileStream while it has a file open.");
}

FileStream& FileStream::operator=(const FileStream& other)
{
    if (this != &other) {
        if (other.mFile)
            throw Exception("Cannot copy a FileStream while it has a file open.");
        close();
    }
    return *this;
}

FileStream::~FileStream()
{
    close();
}

void FileStream::open(const std::string& path, const std::string& mode)
{
    close();
    mFile = std::fopen(path.c_str(), mode.c_str());
    if (!mFile)
        throw Exception("Unable to open file '" + path + "'");
    // Mended: a folder opens for reading like a file and then reports a size near 2^63, which
    // whole-file readers tried to allocate. A folder is not a file: it fails like a missing one.
    struct stat info {};
    if (fstat(fileno(mFile), &info) == 0 && S_ISDIR(info.st_mode)) {
        close();
        throw Exception("Unable to open file '" + path + "'");
    }
}

void FileStream::close()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
}

void FileStream::flush()
{
    std::fflush(mFile);
}

long FileStream::writeData(const void* data, long count)
{
    if (count <= 0)
        return 0;
    return static_cast<long>(std::fwrite(data, 1, static_cast<size_t>(count), mFile));
}

long FileStream::readData(void* data, long count) const
{
    if (count <= 0)
        return 0;
    return static_cast<long>(std::fread(data, 1, static_cast<size_t>(count), mFile));
}

void FileStream::seek(long position) const
{
    fseeko(mFile, static_cast<off_t>(position), SEEK_SET);
}

long FileStream::getPosition() const
{
    return static_cast<long>(ftello(mFile));
}

long FileStream::getSize() const
{
    const off_t position = ftello(mFile);
    fseeko(mFile, 0, SEEK_END);
    const off_t size = ftello(mFile);
    fseeko(mFile, position, SEEK_SET);
    return static_cast<long>(size);
}

bool FileStream::getEndOfStream() const
{
    return std::feof(mFile) != 0 || getPosition() >= getSize();
}

void FileStream::readFileIntoString(const std::string& path, std::string& out)
{
    FileStream file;
    file.open(path, "rb");
    out = file.readContentsIntoString();
}

namespace {

// A write that fell short or a close that failed (a full disk shows only there) must not
// pass for success.
void finishWrite(FileStream& file, FILE* handle, long written, long expected, const std::string& path)
{
    const bool flushed = std::fflush(handle) == 0;
    file.close();
    if (written != expected || !flushed)
        throw Exception("Unable to write file '" + path + "'");
}

} // namespace

void FileStream::writeStringToFile(const std::string& path, const std::string& text)
{
    FileStream file;
    file.open(path, "wb");
    const long written = file.writeData(text.data(), static_cast<long>(text.size()));
    finishWrite(file, file.mFile, written, static_cast<long>(text.size()), path);
}

// The whole text goes to a new file beside the target, forces it to disk and renames it over
// the target, so a crash leaves either the old file or the new one, never a truncated one.
void FileStream::replaceFileWithString(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Exception("Unable to open file '" + temporary + "': " + std::strerror(errno));
    size_t written = 0;
    bool ok = true;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw Exception("Unable to write file '" + path + "': " + reason);
    }
}

void FileStream::readFileIntoBuffer(const std::string& path, Tools::Buffer& out)
{
    FileStream file;
    file.open(path, "rb");
    const long size = file.getSize();
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul)
        throw Exception("Unable to read file '" + path + "'");
    out.allocate(static_cast<unsigned int>(size));
    if (file.readData(out.get(), size) != size)
        throw Exception("Unable to read file '" + path + "'");
}

void FileStream::writeBufferToFile(const std::string& path, const Tools::Buffer& data)
{
    FileStream file;
    file.open(path, "wb");
    const long size = static_cast<long>(data.getSize());
    const long written = file.writeData(data.get(), size);
    finishWrite(file, file.mFile, written, size, path);
}

} // namespace ZylEngine::IO
