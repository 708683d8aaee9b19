#include "ZylEngine/IO/FileResourceManagerSource.h"

#include <cstdio>
#include <sys/stat.h>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/StringTools.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ZylEngine::IO {

namespace {

bool skipFolder(const std::string& name, bool includeUnderscored)
{
    return name == "." || name == ".." || name == ".svn" || (!includeUnderscored && !name.empty() && name[0] == '_');
}

std::string joinFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

FileResourceManagerSource::FileResourceManagerSource(const std::string& sourceID, const std::string& directory)
    : ResourceManagerSource(sourceID), mDirectory(directory)
{
}

std::string FileResourceManagerSource::getPath(const std::string& file) const
{
    std::string name;
    if (!simplifyResourcePath(file, name))
        return std::string();
    return mDirectory.empty() ? name : mDirectory + "/" + name;
}

Base::Stream* FileResourceManagerSource::getResourceStream(const std::string& file) const
{
    const std::string path = getPath(file);
    if (path.empty())
        return nullptr;
    // One open, one size query and reads straight into the stream's block. What cannot be
    // opened, or is no regular file (a folder), is missing.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return nullptr;
    struct Closer {
        int handle;
        ~Closer() { ::close(handle); }
    } closer{handle};
    struct stat info;
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    if (info.st_size > std::numeric_limits<long>::max() / 2)
        throw Exception("Unable to read file '" + path + "': too large");
    const long size = static_cast<long>(info.st_size);
    std::unique_ptr<MemoryStream> stream(new MemoryStream);
    stream->setUninitialized(size);
    long done = 0;
    while (done < size) {
        const ssize_t count = ::read(handle, stream->getData() + done, static_cast<size_t>(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw Exception("Unable to read file '" + path + "'");
        done += count;
    }
    return stream.release();
}

bool FileResourceManagerSource::resourceFileExists(const std::string& file) const
{
    const std::string path = getPath(file);
    return !path.empty() && FileExists(path);
}

void FileResourceManagerSource::saveResource(Base::Resource& resource)
{
    const std::string id = Tools::FilterStringOnlyCharacters(
        resource.getResourceID(),
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_\\/,.[] ");
    std::string name;
    if (!simplifyResourcePath(id, name))
        throw Exception("Unable to save resource '" + resource.getResourceID() +
                        "': its path leaves the source folder " + mDirectory);
    const std::string path = mDirectory.empty() ? name : mDirectory + "/" + name;

    std::string folder, fileName;
    Tools::SplitPath(path, folder, fileName, '/');
    if (!folder.empty())
        createDirectoryIfMissing(folder);

    // Mended: the file was emptied before the resource wrote itself, so a save failing half-way
    // lost what was stored; and the fixed temporary "<file>.tmp" was shared by two savers of one
    // file, so one could move the other's half-written file into place. The resource writes
    // itself into memory, and the whole is moved over the file through a temporary of its own.
    MemoryStream output;
    resource._saveStream(&output);
    try {
        FileStream::replaceFileWithData(path, output.getData(), static_cast<size_t>(output.getSize()));
    } catch (const Exception& error) {
        throw Exception("Unable to save resource '" + resource.getResourceID() + "' to " + path + ": " +
                        error.getMessage());
    }
}

void FileResourceManagerSource::listFolder(std::vector<std::string>& out, const std::string& folder,
                                           bool includeUnderscored, bool files) const
{
    // Mended: the folder was joined to the source folder as given, so ".." listed the files of
    // the parent; it is confined like a read or a save. The empty name and "." are the top.
    std::string start;
    if (!folder.empty() && folder != "." && !simplifyResourcePath(folder, start))
        return;
    std::set<std::pair<dev_t, ino_t>> visited;
    listFolder(out, start, includeUnderscored, files, visited);
}

void FileResourceManagerSource::listFolder(std::vector<std::string>& out, const std::string& folder,
                                           bool includeUnderscored, bool files,
                                           std::set<std::pair<dev_t, ino_t>>& visited) const
{
    std::string directory = mDirectory;
    if (!folder.empty())
        directory = mDirectory.empty() ? folder : mDirectory + "/" + folder;
    // Mended: a link back up the tree ("a/up -> ..") was followed forever; every folder on
    // disk is listed once, under the first name it was reached by.
    struct stat info {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &info) != 0 ||
        !visited.emplace(info.st_dev, info.st_ino).second)
        return;
    std::vector<DirectoryEntry> entries;
    getDirectoryListing(directory, entries, false, false);
    if (files)
        for (const DirectoryEntry& entry : entries)
            if (entry.type == DirectoryEntry::RegularFile)
                out.push_back(joinFolder(folder, entry.name));
    for (const DirectoryEntry& entry : entries) {
        if (entry.type != DirectoryEntry::Directory || skipFolder(entry.name, includeUnderscored))
            continue;
        const std::string sub = joinFolder(folder, entry.name);
        const size_t before = out.size();
        if (!files)
            out.push_back(sub);
        if (!listSubFolder(out, sub, includeUnderscored, files, visited) && !files)
            out.resize(before);
    }
}

bool FileResourceManagerSource::listSubFolder(std::vector<std::string>& out, const std::string& folder,
                                              bool includeUnderscored, bool files,
                                              std::set<std::pair<dev_t, ino_t>>& visited) const
{
    const std::string directory = mDirectory.empty() ? folder : mDirectory + "/" + folder;
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || visited.count({info.st_dev, info.st_ino}) != 0)
        return false;
    listFolder(out, folder, includeUnderscored, files, visited);
    return true;
}

void FileResourceManagerSource::getFileList(std::vector<std::string>& out, const std::string& folder,
                                            bool includeUnderscored) const
{
    listFolder(out, folder, includeUnderscored, true);
}

void FileResourceManagerSource::getDirectoryList(std::vector<std::string>& out, const std::string& folder,
                                                 bool includeUnderscored) const
{
    listFolder(out, folder, includeUnderscored, false);
}

} // namespace ZylEngine::IO
