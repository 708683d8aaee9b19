#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "ZylEngine/Base/ResourceManagerSource.h"

namespace ZylEngine::IO {

/// Resource source over a folder tree on disk. Files are read whole into memory streams;
/// names are paths relative to the folder and may not leave it.
class FileResourceManagerSource : public Base::ResourceManagerSource {
public:
    FileResourceManagerSource(const std::string& sourceID, const std::string& directory);
    FileResourceManagerSource(const FileResourceManagerSource& other) = default;
    FileResourceManagerSource& operator=(const FileResourceManagerSource& other) = default;
    ~FileResourceManagerSource() override = default;

    const std::string& getDirectory() const { return mDirectory; }

    Base::Stream* getResourceStream(const std::string& file) const override;
    bool resourceFileExists(const std::string& file) const override;
    /// Writes the resource's saved form to the folder under its filtered ID, creating the
    /// folders of the path first. Throws for an ID that would land outside the folder.
    void saveResource(Base::Resource& resource) override;
    /// Files under folder, recursively: each folder's own files before its sub-folders'.
    void getFileList(std::vector<std::string>& out, const std::string& folder,
                     bool includeUnderscored) const override;
    /// Folders under folder, recursively, each directly before its sub-folders.
    void getDirectoryList(std::vector<std::string>& out, const std::string& folder,
                          bool includeUnderscored) const override;

private:
    /// The path on disk of a resource name, or empty when the name would leave the folder.
    std::string getPath(const std::string& file) const;
    /// Lists under folder, which is confined to the source folder like a read (nothing when it
    /// would leave it); a folder reached again through a link is not listed again.
    void listFolder(std::vector<std::string>& out, const std::string& folder, bool includeUnderscored,
                    bool files) const;
    void listFolder(std::vector<std::string>& out, const std::string& folder, bool includeUnderscored, bool files,
                    std::set<std::pair<dev_t, ino_t>>& visited) const;
    /// Lists a sub-folder unless it was listed already; false when it was (or is gone).
    bool listSubFolder(std::vector<std::string>& out, const std::string& folder, bool includeUnderscored,
                       bool files, std::set<std::pair<dev_t, ino_t>>& visited) const;

    std::string mDirectory;
};

} // namespace ZylEngine::IO
