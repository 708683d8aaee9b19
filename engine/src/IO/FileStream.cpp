#include "ZylEngine/IO/FileStream.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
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
    // Nothing may throw here; whoever needs to know that the bytes arrived calls close().
    if (mFile)
        std::fclose(mFile);
}

void FileStream::open(const std::string& path, const std::string& mode)
{
    close();
    mFile = std::fopen(path.c_str(), mode.c_str());
    if (!mFile)
        throw Exception("Unable to open file '" + path + "'");
    mPath = path;
    mWriteError = 0;
    // Mended: a folder opens for reading like a file and then reports a size near 2^63, which
    // whole-file readers tried to allocate. A folder is not a file: it fails like a missing one.
    struct stat info {};
    if (fstat(fileno(mFile), &info) == 0 && S_ISDIR(info.st_mode)) {
        close();
        throw Exception("Unable to open file '" + path + "'");
    }
}

void FileStream::throwWriteError(int error) const
{
    throw Exception("Unable to write file '" + mPath + "': " + std::strerror(error));
}

// Mended: the result of fclose was dropped, and with it a full disk, whose "no space" error
// arrives only with the last buffered bytes: a truncated file passed for a written one.
void FileStream::close()
{
    if (!mFile)
        return;
    FILE* file = mFile;
    mFile = nullptr;
    int error = mWriteError;
    mWriteError = 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    if (error != 0)
        throwWriteError(error);
}

void FileStream::flush()
{
    if (mFile && std::fflush(mFile) != 0) {
        if (mWriteError == 0)
            mWriteError = errno != 0 ? errno : EIO;
        throwWriteError(mWriteError);
    }
}

long FileStream::writeData(const void* data, long count)
{
    if (count <= 0)
        return 0;
    errno = 0;
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(count), mFile);
    if (written < static_cast<size_t>(count) && mWriteError == 0)
        mWriteError = errno != 0 ? errno : EIO;
    return static_cast<long>(written);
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
// pass for success; close names the file and the reason.
void finishWrite(FileStream& file, long written, long expected, const std::string& path)
{
    file.close();
    if (written != expected)
        throw Exception("Unable to write file '" + path + "': the file was not written completely");
}

} // namespace

void FileStream::writeStringToFile(const std::string& path, const std::string& text)
{
    FileStream file;
    file.open(path, "wb");
    const long written = file.writeData(text.data(), static_cast<long>(text.size()));
    finishWrite(file, written, static_cast<long>(text.size()), path);
}

void FileStream::replaceFileWithString(const std::string& path, const std::string& text)
{
    replaceFileWithData(path, text.data(), text.size());
}

namespace {

[[noreturn]] void throwWriteFailure(const std::string& path, int error)
{
    throw Exception("Unable to write file '" + path + "': " + std::strerror(error));
}

/// Eleven letters and digits for a temporary's name: 64 random bits from the system, mixed with
/// the process and a count of this process's names so that they differ even without them. The
/// file is made with O_EXCL, so a name taken meanwhile is never shared.
std::string uniquePart()
{
    static std::atomic<uint64_t> count{0};
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bits ^= (static_cast<uint64_t>(::getpid()) << 32) ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string part(11, '0');
    for (char& c : part) {
        c = digits[bits % 62];
        bits /= 62;
    }
    return part;
}

} // namespace

// The new file is made beside the target under a name of its own, written whole and forced to
// disk. Mended: every writer used the one name "<path>.tmp", so two programs saving one file at
// once truncated and wrote each other's new file and renamed it into place half-written (or
// found it gone and failed); each now writes a file no other writer opens.
std::string FileStream::writeTemporaryFile(const std::string& path, const void* data, size_t size)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + "." + uniquePart() + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            throwWriteFailure(path, errno);
    }
    if (fd < 0)
        throwWriteFailure(path, EEXIST);
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    int error = 0;
    while (written < size && error == 0) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n > 0)
            written += static_cast<size_t>(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        std::remove(temporary.c_str());
        throwWriteFailure(path, error);
    }
    return temporary;
}

// The whole text goes to a new file beside the target, forced to disk and renamed over the
// target, so a crash leaves either the old file or the new one, never a truncated one.
// Mended: a failure to create the new file named it without a reason; every failure now names
// the target and the system's reason.
void FileStream::replaceFileWithData(const std::string& path, const void* data, size_t size)
{
    const std::string temporary = writeTemporaryFile(path, data, size);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throwWriteFailure(path, error);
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
    finishWrite(file, written, size, path);
}

} // namespace ZylEngine::IO
