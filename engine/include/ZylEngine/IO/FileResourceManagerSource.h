#pragma once

#include <string>
#include <vector>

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
    void listFolder(std::vector<std::string>& out, const std::string& folder, bool includeUnderscored,
                    bool files) const;

    std::string mDirectory;
};

} // namespace ZylEngine::IO
