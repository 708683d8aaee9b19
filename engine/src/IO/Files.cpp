#include "ZylEngine/IO/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::IO {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The system's text for an error (strerror_r: the loaders may run on several threads).
std::string systemText(int error)
{
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

// What stat found of a path that is either missing or of the wrong kind: absent only when the
// name itself is not there (a dangling link is there, and its target may come back).
PathCheck checkMissingOrWrongKind(const std::string& path, bool wantFolder)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT && lstat(path.c_str(), &info) != 0 && errno == ENOENT)
            return {PathCheck::Absent, {}};
        return {PathCheck::Unknown, error == ENOENT ? "a link to a missing file" : systemText(error)};
    }
    if (wantFolder && !S_ISDIR(info.st_mode))
        return {PathCheck::Unknown, systemText(ENOTDIR)};
    if (!wantFolder && S_ISDIR(info.st_mode))
        return {PathCheck::Unknown, systemText(EISDIR)};
    if (!wantFolder && !S_ISREG(info.st_mode))
        return {PathCheck::Unknown, "not a regular file"};
    return {PathCheck::Readable, {}};
}

// Gone between the look and the opening: absent if it still is, else it cannot be said.
PathCheck openFailed(const std::string& path, bool wantFolder, int error)
{
    if (error == ENOENT) {
        PathCheck again = checkMissingOrWrongKind(path, wantFolder);
        if (again.state != PathCheck::Readable)
            return again;
    }
    return {PathCheck::Unknown, systemText(error)};
}

} // namespace

bool getDirectoryListing(const std::string& directory, std::vector<DirectoryEntry>& entries, bool sort,
                         bool skipDots)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return false;
    const int dirFd = dirfd(dir);
    while (const dirent* hit = readdir(dir)) {
        const std::string name = hit->d_name;
        if (skipDots && (name == "." || name == ".."))
            continue;
        // Mended: whatever was not a folder counted as a file, so a reader of the listing opened
        // a named pipe and waited on it for ever; pipes, sockets, devices and broken links are
        // told apart as Other.
        DirectoryEntry::EntryType type = hit->d_type == DT_DIR   ? DirectoryEntry::Directory
                                         : hit->d_type == DT_REG ? DirectoryEntry::RegularFile
                                                                 : DirectoryEntry::Other;
        if (hit->d_type == DT_UNKNOWN || hit->d_type == DT_LNK) {
            // The kind of a link is that of its target.
            struct stat info;
            type = fstatat(dirFd, hit->d_name, &info, 0) != 0 ? DirectoryEntry::Other
                   : S_ISDIR(info.st_mode)                    ? DirectoryEntry::Directory
                   : S_ISREG(info.st_mode)                    ? DirectoryEntry::RegularFile
                                                              : DirectoryEntry::Other;
        }
        entries.emplace_back(name, type);
    }
    closedir(dir);
    if (sort)
        std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
            if (a.type != b.type)
                return DirectoryEntry::compareType(a, b);
            return DirectoryEntry::compareName(a, b);
        });
    return true;
}

std::string getCurrentWorkingDirectory()
{
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool setCurrentWorkingDirectory(const std::string& path)
{
    return chdir(path.c_str()) == 0;
}

void GetCWD(char* buffer, unsigned int size)
{
    if (!buffer || size == 0)
        return;
    if (!getcwd(buffer, size))
        buffer[0] = '\0';
}

void createDirectoryIfMissing(const std::string& path)
{
    const Tools::StringList pieces = Tools::SplitString(path, "\\/", false, true, false);
    std::string prefix = !path.empty() && isSeparator(path[0]) ? "/" : "";
    bool first = true;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        if (!first)
            prefix += "/";
        prefix += piece;
        first = false;
        mkdir(prefix.c_str(), 0777);
    }
}

std::string simplifyPath(const std::string& path, const std::string& separator)
{
    const std::string text = Tools::StringSearchAndReplace(path, "\\", "/");
    std::vector<std::string> stack;
    for (const std::string& piece : Tools::SplitString(text, "/", false, true, false)) {
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!stack.empty())
                stack.pop_back();
            continue;
        }
        stack.push_back(piece);
    }
    const std::string joined = Tools::CombineStringList(stack, separator);
    return !text.empty() && text[0] == '/' ? separator + joined : joined;
}

bool FileExists(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info;
    const bool regular = fstat(fileno(file), &info) == 0 && !S_ISDIR(info.st_mode);
    std::fclose(file);
    return regular;
}

PathCheck checkFileForReading(const std::string& path)
{
    if (path.empty())
        return {PathCheck::Unknown, "an empty path"};
    PathCheck check = checkMissingOrWrongKind(path, false);
    if (check.state != PathCheck::Readable)
        return check;
    // Non-blocking, so a file replaced by a pipe since the look is not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return openFailed(path, false, error);
    }
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular ? check : PathCheck{PathCheck::Unknown, "not a regular file"};
}

PathCheck checkFolderForListing(const std::string& path)
{
    if (path.empty())
        return {PathCheck::Unknown, "an empty path"};
    PathCheck check = checkMissingOrWrongKind(path, true);
    if (check.state != PathCheck::Readable)
        return check;
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        const int error = errno;
        return openFailed(path, true, error);
    }
    closedir(dir);
    return check;
}

} // namespace ZylEngine::IO
