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

} // namespace ZylEngine::IO
