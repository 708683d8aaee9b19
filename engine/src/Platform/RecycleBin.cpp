/*
 * Moves a file or folder into the user's trash, which keeps items in "files" and a .trashinfo
 * record for each in "info". The path is made absolute and checked, then numbered names are tried
 * until one is free. The record is written before the item moves, because creating it claims the
 * name. A rename does the move, with copy and remove as the way across file systems. When a move
 * fails, the record is deleted again unless something is left in "files".
 */
#include "ZylEngine/Platform/System.h"

#include "ZylEngine/Platform/PlatformLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ZylEngine::Platform {

namespace {

// Returns false so that callers can log and leave in one statement.
bool fail(const std::string& path, const std::string& reason)
{
    writePlatformLog(PlatformLogLevel::Error, "Unable to move '" + path + "' to the trash: " + reason);
    return false;
}

std::string homeFolder()
{
    // An empty HOME counts as unset, and the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

/// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that is unset or not absolute.
fs::path trashFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return fs::path(dataHome) / "Trash";
    const std::string home = homeFolder();
    if (home.empty())
        return fs::path();
    return fs::path(home) / ".local" / "share" / "Trash";
}

bool makeFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return false;
    // create_directories applies the umask, so the mode is set here; this also narrows a folder
    // that already existed. Parent folders keep their own modes.
    chmod(folder.c_str(), 0700);
    return fs::is_directory(folder, error);
}

/// Path= value: the path with every byte outside the unreserved set and "/" escaped.
std::string escapePath(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            // A space (0x20) becomes "%20". Bytes of multi-byte characters are escaped one by one,
            // which is why the loop reads unsigned char.
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::string deletionDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool writeAll(int file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten one.
        const ssize_t written = write(file, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

std::string candidateName(const fs::path& name, int number)
{
    if (number == 1)
        return name.string();
    // The number goes before the extension: "report.txt" with 2 becomes "report.2.txt". A name
    // such as ".bashrc" has no extension and becomes ".bashrc.2".
    const std::string stem = name.stem().string();
    const std::string extension = name.extension().string();
    return stem + "." + std::to_string(number) + extension;
}

/// Moves across file systems: copy, then remove the original. On a failed copy the
/// partial copy is removed and the original stays.
bool copyThenRemove(const fs::path& from, const fs::path& to, std::string& reason)
{
    std::error_code error;
    // copy_symlinks recreates links as links instead of copying what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        reason = "copy failed: " + error.message();
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return false;
    }
    // From here the copy is complete, so a failure to remove the original leaves the copy in
    // place; the caller relies on this when it decides about the info file.
    fs::remove_all(from, error);
    if (error) {
        reason = "copied, but the original could not be removed: " + error.message();
        return false;
    }
    return true;
}

} // namespace

bool moveFileToRecycleBin(std::string path)
{
    if (path.empty())
        return fail(path, "empty path");
    struct stat info;
    // lstat looks at a link itself, so a dangling link can be trashed too.
    if (lstat(path.c_str(), &info) != 0)
        return fail(path, std::strerror(errno));

    std::error_code error;
    fs::path original = fs::absolute(fs::path(path), error).lexically_normal();
    if (error)
        return fail(path, error.message());
    // "/tmp/a/" keeps its trailing slash after normalizing and so has no filename; the parent path
    // is "/tmp/a", which has the name needed below.
    if (!original.has_filename())
        original = original.parent_path();
    if (original == original.root_path())
        return fail(path, "refusing to trash the root folder");

    const fs::path trash = trashFolder();
    if (trash.empty())
        return fail(path, "no home folder for the trash");
    const fs::path files = trash / "files";
    const fs::path infos = trash / "info";
    // Never move the trash, or a folder holding it, into itself.
    const std::string trashText = trash.lexically_normal().string();
    const std::string originalText = original.string();
    // The added "/" limits the match to whole path components: trashing "/data/Tra" is not
    // mistaken for trashing a parent of "/data/Trash".
    if (trashText == originalText || trashText.rfind(originalText + "/", 0) == 0 ||
        originalText.rfind(trashText + "/", 0) == 0)
        return fail(path, "it is the trash or holds it");
    if (!makeFolder(files) || !makeFolder(infos))
        return fail(path, "cannot create the trash folders under " + trash.string());

    const std::string contents =
        "[Trash Info]\nPath=" + escapePath(originalText) + "\nDeletionDate=" + deletionDate() + "\n";
    const fs::path name = original.filename();
    for (int number = 1; number < 100000; ++number) {
        const std::string candidate = candidateName(name, number);
        const fs::path target = files / candidate;
        const fs::path infoFile = infos / (candidate + ".trashinfo");
        struct stat existing;
        // Catches an item that has no info file; rename could otherwise replace it. lstat also
        // sees a dangling link as taken.
        if (lstat(target.c_str(), &existing) == 0)
            continue;
        // The info file, created exclusively, reserves the name.
        const int file = open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file < 0) {
            // Another process may hold this name already, so the next number is tried.
            if (errno == EEXIST)
                continue;
            return fail(path, "cannot create " + infoFile.string() + ": " + std::strerror(errno));
        }
        const bool written = writeAll(file, contents);
        // A write error may be reported only at close, so its result counts as well.
        const bool closed = close(file) == 0;
        if (!written || !closed) {
            unlink(infoFile.c_str());
            return fail(path, "cannot write " + infoFile.string());
        }
        // Rename moves the entry itself, so a folder goes with its contents and a link is not
        // followed.
        if (rename(original.c_str(), target.c_str()) == 0)
            return true;
        // EXDEV means the trash is on another file system, the one failure that copying can solve.
        if (errno != EXDEV) {
            const std::string reason = std::strerror(errno);
            unlink(infoFile.c_str());
            return fail(path, reason);
        }
        std::string reason;
        if (copyThenRemove(original, target, reason))
            return true;
        // If the item was copied but the original could not be removed, the copy in the trash
        // still needs its record. symlink_status keeps a dangling link from looking absent.
        if (!fs::exists(fs::symlink_status(target, error)))
            unlink(infoFile.c_str());
        return fail(path, reason);
    }
    return fail(path, "no free name in the trash");
}

} // namespace ZylEngine::Platform
