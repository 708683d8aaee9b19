#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZylEngine::IO {

/// One entry of a directory listing: its name alone, without the directory path, and its kind
/// (a link counts as what it leads to; a broken link, a pipe, a socket or a device is Other).
struct DirectoryEntry {
    enum EntryType : int32_t { Directory = 0, RegularFile = 1, Other = 2 };

    DirectoryEntry(const std::string& name, EntryType type) : type(type), name(name) {}

    /// Directories before regular files, and those before the other kinds.
    static bool compareType(const DirectoryEntry& a, const DirectoryEntry& b) { return a.type < b.type; }
    /// Byte-wise name order (upper-case letters before lower-case ones).
    static bool compareName(const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; }

    EntryType type;
    std::string name;
};

/// Appends the entries of directory (empty means ".") to entries, in the system's order, or
/// with sort directories first and then files, each by name. skipDots leaves out "." and
/// "..". False, with entries untouched, when the directory cannot be read.
bool getDirectoryListing(const std::string& directory, std::vector<DirectoryEntry>& entries, bool sort,
                         bool skipDots);

std::string getCurrentWorkingDirectory();
bool setCurrentWorkingDirectory(const std::string& path);
/// The current directory into the caller's buffer of size bytes (empty when it does not fit).
void GetCWD(char* buffer, unsigned int size);

/// Creates every missing directory of path ('\\' and '/' both separate). An absolute path
/// stays absolute. Failures are ignored.
void createDirectoryIfMissing(const std::string& path);

/// Resolves "." and ".." and repeated separators; pieces are joined with separator. A
/// leading separator (the root) is kept; ".." above the start is dropped.
std::string simplifyPath(const std::string& path, const std::string& separator = "/");

/// True when path is a file that can be opened for reading right now.
bool FileExists(const std::string& path);

/// What a look at a path for reading found.
struct PathCheck {
    enum State : int32_t {
        /// A regular file that opens for reading, or a folder that can be listed.
        Readable = 0,
        /// No such name: the system says so of the name itself (ENOENT, each folder on the way
        /// searchable up to one that is missing). A link whose target is missing is not absent.
        Absent = 1,
        /// Neither can be said: a folder on the way cannot be searched (EACCES) or is a file
        /// (ENOTDIR), the name cannot be read, is of the wrong kind, or a link leads nowhere.
        Unknown = 2,
    };
    State state;
    /// For Unknown, why, in the system's words ("Permission denied").
    std::string reason;
};

/// Whether path is a regular file that can be read now, is known to be absent, or neither (a
/// pipe is not opened to wait on it).
PathCheck checkFileForReading(const std::string& path);
/// Whether path is a folder that can be listed now, is known to be absent, or neither.
PathCheck checkFolderForListing(const std::string& path);

} // namespace ZylEngine::IO
