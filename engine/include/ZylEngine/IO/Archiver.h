#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/ResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"

namespace ZylEngine::IO {

/// Many resource files packed in one archive file: a 12-byte header ("ALYZ", index offset,
/// index blocks), the files' bytes in areas reserved in 512-byte blocks, and an index of the
/// areas (offset, blocks, size, free flag, MD5 digest) and of the lower-case names.
///
/// Names are case-insensitive. Writes change the data areas at once and the index on `save`;
/// a writable archive that still has unsaved changes when it is destroyed saves them (and
/// logs an error when that fails). An index that points outside the file is rejected.
class Archiver : public Base::ResourceManagerSource {
public:
    static constexpr uint32_t BlockSize = 512;

    struct Entry {
        uint32_t offset = 0;
        uint32_t blocks = 0;
        uint32_t size = 0;
        std::string digest;
        bool free = false;
    };

    /// Opens the archive, or creates an empty one when it is writable and missing. A missing
    /// archive opened read-only throws and nothing is created.
    Archiver(const std::string& sourceID, const std::string& path, bool readOnly);
    Archiver(const Archiver&) = delete;
    Archiver& operator=(const Archiver&) = delete;
    ~Archiver() override;

    void initialize();

    /// A new memory stream with the file's bytes (no reference taken); throws for an unknown name.
    Base::Stream* readFile(const std::string& name) const;
    Base::Stream* getResourceStream(const std::string& file) const override;
    bool resourceFileExists(const std::string& file) const override;
    unsigned getFileCount() const { return static_cast<unsigned>(mFileTable.size()); }
    /// The MD5 of the file's bytes as 32 lower-case hex digits.
    const std::string& getFileDigest(const std::string& name) const;

    /// Stores the bytes under the name, in place while they fit its blocks. Nothing when read-only.
    void writeFile(const std::string& name, const void* data, unsigned size);
    /// Forgets the name; its area stays for reuse.
    void deleteFile(const std::string& name);
    /// Writes the index. Nothing when read-only.
    void save();
    /// The archive never shrinks.
    void vaccuum() {}

    /// Names (ascending) that start with folder or with "/" and folder; names starting with
    /// an underscore only with includeUnderscored.
    void searchFiles(const std::string& folder, std::vector<std::string>& out, bool includeUnderscored) const;
    void getFileList(std::vector<std::string>& out, const std::string& folder,
                     bool includeUnderscored) const override;
    /// Every folder level of the selected names, as full paths, in order of first appearance.
    void getDirectoryList(std::vector<std::string>& out, const std::string& folder,
                          bool includeUnderscored) const override;
    void saveResource(Base::Resource& resource) override;

    const std::string& getPath() const { return mPath; }
    bool getReadOnly() const { return mReadOnly; }
    /// True when files were written or deleted since the index was last saved.
    bool getModified() const { return mModified; }
    const std::vector<Entry>& getEntries() const { return mEntries; }

private:
    /// The index is read once, when the archive is opened; reading it again when the archive
    /// is added to a resource manager would lose unsaved changes, so that call does nothing.
    void loadIndex() override;
    void readIndex();
    [[noreturn]] void corrupt(const std::string& what) const;

    unsigned getRequiredBlocks(unsigned size) const { return (size + BlockSize - 1) / BlockSize; }
    unsigned findAvailableEntry(unsigned size);
    void writeEntry(unsigned entry, const void* data, unsigned size);
    /// Extends the file by count zero bytes.
    void addPadding(unsigned count);
    void writeChecked(const void* data, long count);
    const Entry* findEntry(const std::string& lowerName) const;

    std::map<std::string, uint32_t> mFileTable;
    std::vector<Entry> mEntries;
    uint32_t mIndexOffset = 0;
    uint32_t mIndexBlocks = 0;
    FileStream mArchiveFile;
    std::string mPath;
    bool mReadOnly;
    bool mModified = false;
    bool mIndexLoaded = false;
};

} // namespace ZylEngine::IO
