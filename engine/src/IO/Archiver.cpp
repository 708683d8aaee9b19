/*
 * Stores many named files in one archive file and finds them through an index held in memory. A
 * 12-byte header gives the signature, the index offset and the index size in blocks; data areas
 * and the index follow, reserved in whole blocks. Opening fills mEntries, which describe the
 * areas, and mFileTable, which maps lower-case names to entry numbers. writeFile puts data into
 * the archive at once, but the index is written only by save, which the destructor calls for
 * unsaved changes. Entry numbers must stay stable, so entries are marked free, not removed.
 */
#include "ZylEngine/IO/Archiver.h"

#include <cstdio>
#include <cstring>

#include "../Base/ResourceLog.h"
#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/MD5.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::IO {

namespace {

const char Magic[4] = {'A', 'L', 'Y', 'Z'};
// offset, blocks, size, free flag and an empty digest
constexpr uint64_t MinimumEntryBytes = 4 + 4 + 4 + 1 + 4;
// a name and its entry number
constexpr uint64_t MinimumNameBytes = 4 + 4;
constexpr uint32_t MaxDigestLength = 64;

std::string digestOf(const void* data, unsigned size)
{
    Tools::MD5 md5;
    md5.update(static_cast<const unsigned char*>(data), size);
    md5.finalize();
    return md5.getDigest().getString();
}

// The stream carries the value as an int, and the cast restores the upper half of the range:
// 4294967295 is stored as -1 and comes back as 4294967295.
uint32_t readU32(const Base::Stream& stream)
{
    int value = 0;
    ReadStream<int>(stream, value);
    return static_cast<uint32_t>(value);
}

void writeU32(Base::Stream& stream, uint32_t value)
{
    WriteStream<int>(stream, static_cast<int>(value));
}

} // namespace

Archiver::Archiver(const std::string& sourceID, const std::string& path, bool readOnly)
    : ResourceManagerSource(sourceID), mPath(path), mReadOnly(readOnly)
{
    initialize();
}

Archiver::~Archiver()
{
    // Only unsaved changes to a writable, open archive are written. A failure is logged and
    // printed, since a destructor has no caller to report it to.
    if (mModified && !mReadOnly && mArchiveFile.getOpen()) {
        try {
            save();
        } catch (const Exception& e) {
            const std::string text = "Unsaved changes to archive " + mPath + " were lost: " + e.getMessage();
            Base::Detail::resourceLog(text, Services::Error, "ZylEngine", "Archiver", "~Archiver");
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }
    // A failed write was reported by save above; a destructor must not throw.
    try {
        mArchiveFile.close();
    } catch (const Exception&) {
    }
}

void Archiver::initialize()
{
    mFileTable.clear();
    mEntries.clear();
    mIndexOffset = 0;
    mIndexBlocks = 0;
    mModified = false;
    mIndexLoaded = false;
    try {
        mArchiveFile.open(mPath, mReadOnly ? "rb" : "r+b");
    } catch (const Exception&) {
        if (mReadOnly)
            throw Exception("Unable to open archive file '" + mPath + "'");
        // A writable archive that cannot be opened for update is created with a bare header.
        // Offset 0 tells readIndex that there is no index yet.
        mArchiveFile.open(mPath, "w+b");
        writeChecked(Magic, 4);
        writeU32(mArchiveFile, 0);
        writeU32(mArchiveFile, 0);
        mArchiveFile.flush();
        mIndexLoaded = true;
        return;
    }
    char magic[4] = {};
    mArchiveFile.seek(0);
    if (mArchiveFile.readData(magic, 4) != 4 || std::memcmp(magic, Magic, 4) != 0) {
        mArchiveFile.close();
        throw Exception("Invalid signature in archive file");
    }
    try {
        readIndex();
    } catch (...) {
        mArchiveFile.close();
        throw;
    }
}

void Archiver::corrupt(const std::string& what) const
{
    // Throws in every case, so the checks that call it need no return afterwards.
    throw Exception("Corrupt archive file '" + mPath + "': " + what);
}

void Archiver::loadIndex()
{
    if (!mIndexLoaded)
        readIndex();
}

void Archiver::readIndex()
{
    const uint64_t fileSize = static_cast<uint64_t>(mArchiveFile.getSize());
    // The header takes 12 bytes: the signature and two 32-bit fields.
    if (fileSize < 12)
        corrupt("the header is incomplete");
    mArchiveFile.seek(4);
    const uint32_t indexOffset = readU32(mArchiveFile);
    const uint32_t indexBlocks = readU32(mArchiveFile);
    // The index is parsed into locals and moved into the members at the end, so an exception on
    // the way leaves the members as they were.
    std::vector<Entry> entries;
    std::map<std::string, uint32_t> table;
    if (indexOffset != 0) {
        // The index must start behind the header and have room for its 4-byte entry count. The sum
        // is formed in 64 bits, because an offset near 4 GB would wrap in 32.
        if (indexOffset < 12 || uint64_t(indexOffset) + 4 > fileSize)
            corrupt("the index offset " + std::to_string(indexOffset) + " lies outside the file");
        // Read the index region whole; every count is then checked against the bytes left.
        const uint64_t reserved = uint64_t(indexBlocks) * BlockSize;
        const uint64_t available = fileSize - indexOffset;
        // Reads the reserved area but not past the end of the file, or the whole rest if no blocks
        // are recorded. For an index at 5000 in a file of 6000 bytes, 0 blocks or a reservation
        // above 1000 bytes both give 1000.
        const long length = static_cast<long>(reserved != 0 && reserved < available ? reserved : available);
        Tools::RefPointer<MemoryStream> index(new MemoryStream(length));
        mArchiveFile.seek(indexOffset);
        if (mArchiveFile.readData(index->getData(), length) != length)
            corrupt("the index cannot be read");
        try {
            const uint32_t entryCount = readU32(*index);
            // Checked before reserve, so that a wrong count cannot demand a huge allocation. At 17
            // bytes or more per entry, 170 bytes left allow a count of 10 but not 11.
            if (entryCount * MinimumEntryBytes > uint64_t(index->getBytesLeft()))
                corrupt("the index claims " + std::to_string(entryCount) + " entries");
            entries.reserve(entryCount);
            for (uint32_t i = 0; i < entryCount; ++i) {
                Entry entry;
                entry.offset = readU32(*index);
                entry.blocks = readU32(*index);
                entry.size = readU32(*index);
                ReadStream<bool>(*index, entry.free);
                ReadStream<std::string>(*index, entry.digest, MaxDigestLength);
                // Data must end inside the file, fit its own blocks and, unless empty, stay clear
                // of the header. readFile relies on this when it allocates the recorded size.
                if (uint64_t(entry.offset) + entry.size > fileSize || uint64_t(entry.size) > uint64_t(entry.blocks) * BlockSize ||
                    (entry.size != 0 && entry.offset < 12))
                    corrupt("entry " + std::to_string(i) + " (offset " + std::to_string(entry.offset) + ", size " +
                            std::to_string(entry.size) + ") lies outside the file or its blocks");
                entries.push_back(std::move(entry));
            }
            const uint32_t nameCount = readU32(*index);
            if (nameCount * MinimumNameBytes > uint64_t(index->getBytesLeft()))
                corrupt("the index claims " + std::to_string(nameCount) + " names");
            for (uint32_t i = 0; i < nameCount; ++i) {
                std::string name;
                ReadStream<std::string>(*index, name);
                const uint32_t number = readU32(*index);
                // findEntry uses the number as an index into mEntries without a check, so it has
                // to be valid here.
                if (number >= entryCount)
                    corrupt("the name '" + name + "' refers to the missing entry " + std::to_string(number));
                // Of two names that differ only in case, the later one wins.
                table[Tools::LowerString(name)] = number;
            }
        } catch (const Exception& e) {
            // The corrupt calls above throw the same exception type, so their messages are
            // recognised by their beginning and passed on unchanged. Other errors, such as a
            // failed stream read, are wrapped below.
            if (e.getMessage().rfind("Corrupt archive file", 0) == 0)
                throw;
            corrupt("the index is unreadable (" + e.getMessage() + ")");
        }
    }
    mIndexOffset = indexOffset;
    mIndexBlocks = indexBlocks;
    mEntries = std::move(entries);
    mFileTable = std::move(table);
    mIndexLoaded = true;
}

// Expects the name in lower case. The pointer leads into mEntries and may dangle once
// findAvailableEntry appends an entry.
const Archiver::Entry* Archiver::findEntry(const std::string& lowerName) const
{
    auto it = mFileTable.find(lowerName);
    return it == mFileTable.end() ? nullptr : &mEntries[it->second];
}

Base::Stream* Archiver::readFile(const std::string& name) const
{
    const std::string lower = Tools::LowerString(name);
    const Entry* entry = findEntry(lower);
    if (!entry)
        throw Exception("Unable to open file '" + lower + "'");
    // The whole file is copied into memory, so later reads from the stream do not move the
    // archive's file position.
    auto* stream = new MemoryStream(static_cast<long>(entry->size));
    mArchiveFile.seek(entry->offset);
    if (mArchiveFile.readData(stream->getData(), entry->size) != static_cast<long>(entry->size)) {
        delete stream;
        throw Exception("Unable to read file '" + lower + "' from archive '" + mPath + "': the archive is truncated");
    }
    return stream;
}

Base::Stream* Archiver::getResourceStream(const std::string& file) const
{
    try {
        return readFile(file);
    } catch (const Exception&) {
        // An unknown name and a failed read both become null here, where readFile throws.
        return nullptr;
    }
}

bool Archiver::resourceFileExists(const std::string& file) const
{
    return mFileTable.count(Tools::LowerString(file)) != 0;
}

const std::string& Archiver::getFileDigest(const std::string& name) const
{
    const Entry* entry = findEntry(Tools::LowerString(name));
    if (!entry)
        throw Exception("Unable to open file '" + name + "'");
    // Refers to the string inside the entry, so a caller that needs it beyond the next write must
    // copy it.
    return entry->digest;
}

void Archiver::writeChecked(const void* data, long count)
{
    // A count of 0 succeeds without writing, which lets empty files through. A short write counts
    // as a failure.
    if (count > 0 && mArchiveFile.writeData(data, count) != count)
        throw Exception("Unable to write to archive file '" + mPath + "'");
}

void Archiver::addPadding(unsigned count)
{
    static const char zeros[BlockSize] = {};
    // Padding goes to the end of the file, wherever the last write stopped. It is written in steps
    // of at most BlockSize, so two and a half blocks take two full steps and a half one.
    mArchiveFile.seek(mArchiveFile.getSize());
    while (count > 0) {
        const unsigned step = count < BlockSize ? count : BlockSize;
        writeChecked(zeros, step);
        count -= step;
    }
}

unsigned Archiver::findAvailableEntry(unsigned size)
{
    // The first free entry that is large enough is taken. It keeps all its blocks even if the data
    // needs fewer, so a larger file may fit there later.
    for (unsigned i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].free && uint64_t(mEntries[i].blocks) * BlockSize >= size)
            return i;
    const uint64_t end = static_cast<uint64_t>(mArchiveFile.getSize());
    const unsigned blocks = getRequiredBlocks(size);
    // Offsets are stored in 32 bits, so the new area has to end within that range.
    if (end + uint64_t(blocks) * BlockSize > UINT32_MAX)
        throw Exception("Archive file '" + mPath + "' would grow beyond 4 GB");
    Entry entry;
    entry.offset = static_cast<uint32_t>(end);
    entry.blocks = blocks;
    // Stays free until writeEntry fills it. The file has not grown yet either; writing the data
    // and padding it does that.
    entry.free = true;
    mEntries.push_back(entry);
    return static_cast<unsigned>(mEntries.size() - 1);
}

void Archiver::writeEntry(unsigned number, const void* data, unsigned size)
{
    Entry& entry = mEntries[number];
    mArchiveFile.seek(entry.offset);
    writeChecked(data, size);
    entry.free = false;
    entry.size = size;
    entry.digest = digestOf(data, size);
    // The file is extended to the end of the reserved area, because the next new entry starts at
    // the file's end and must not fall inside this one. An area ending at 9000 in a file ending at
    // 8300 gets 700 zero bytes.
    const uint64_t areaEnd = uint64_t(entry.offset) + uint64_t(entry.blocks) * BlockSize;
    const uint64_t fileEnd = static_cast<uint64_t>(mArchiveFile.getSize());
    if (areaEnd > fileEnd)
        addPadding(static_cast<unsigned>(areaEnd - fileEnd));
}

void Archiver::writeFile(const std::string& name, const void* data, unsigned size)
{
    if (mReadOnly)
        return;
    const std::string lower = Tools::LowerString(name);
    mModified = true;
    auto it = mFileTable.find(lower);
    if (it != mFileTable.end()) {
        Entry& entry = mEntries[it->second];
        // Data that fits the present area is rewritten in place and keeps its entry number, so the
        // table needs no change.
        if (uint64_t(entry.blocks) * BlockSize >= size) {
            writeEntry(it->second, data, size);
            return;
        }
        // This entry is too small, so the search below cannot pick it again for the same data.
        // That search may reallocate mEntries, so the reference must not be used after it.
        entry.free = true;
    }
    const unsigned number = findAvailableEntry(size);
    writeEntry(number, data, size);
    mFileTable[lower] = number;
}

void Archiver::deleteFile(const std::string& name)
{
    auto it = mFileTable.find(Tools::LowerString(name));
    if (it == mFileTable.end())
        return;
    // The bytes stay in the file, and a later writeFile can reuse the blocks. Removing the entry
    // itself would shift the numbers that other names refer to.
    mEntries[it->second].free = true;
    mFileTable.erase(it);
    mModified = true;
}

void Archiver::save()
{
    if (mReadOnly)
        return;
    // Built in memory first, because its finished size decides where the index can go.
    Tools::RefPointer<MemoryStream> index(new MemoryStream());
    writeU32(*index, static_cast<uint32_t>(mEntries.size()));
    for (const Entry& entry : mEntries) {
        writeU32(*index, entry.offset);
        writeU32(*index, entry.blocks);
        writeU32(*index, entry.size);
        WriteStream<bool>(*index, entry.free);
        WriteStream<std::string>(*index, entry.digest);
    }
    writeU32(*index, static_cast<uint32_t>(mFileTable.size()));
    for (const auto& [name, number] : mFileTable) {
        WriteStream<std::string>(*index, name);
        writeU32(*index, number);
    }
    const unsigned size = static_cast<unsigned>(index->getSize());
    const unsigned required = getRequiredBlocks(size);
    // An index that outgrew its area moves to the end of the file; a new archive, with 0 index
    // blocks, does so on its first save. The header is changed last, when the index it points to
    // has been written.
    if (required > mIndexBlocks) {
        const uint64_t end = static_cast<uint64_t>(mArchiveFile.getSize());
        if (end + uint64_t(required) * BlockSize > UINT32_MAX)
            throw Exception("Archive file '" + mPath + "' would grow beyond 4 GB");
        mArchiveFile.seek(static_cast<long>(end));
        writeChecked(index->getData(), size);
        addPadding(required * BlockSize - size);
        mIndexOffset = static_cast<uint32_t>(end);
        mIndexBlocks = required;
        mArchiveFile.seek(4);
        writeU32(mArchiveFile, mIndexOffset);
        writeU32(mArchiveFile, mIndexBlocks);
    } else {
        // The index fits its old area, so the header stays as it is. Old bytes behind a shorter
        // index are not read, since the counts tell where it ends.
        mArchiveFile.seek(mIndexOffset);
        writeChecked(index->getData(), size);
    }
    mArchiveFile.flush();
    mModified = false;
}

void Archiver::searchFiles(const std::string& folder, std::vector<std::string>& out, bool includeUnderscored) const
{
    const std::string lower = Tools::LowerString(folder);
    const std::string rooted = "/" + lower;
    for (const auto& [name, number] : mFileTable) {
        // Compares leading text, with or without a slash in front: the folder maps finds both
        // maps/a.dat and /maps/a.dat. An empty folder matches every name.
        const bool inFolder = lower.empty() || name.compare(0, lower.size(), lower) == 0 ||
                              name.compare(0, rooted.size(), rooted) == 0;
        // The underscore test looks at the first character of the whole stored name, not of the
        // file part.
        if (inFolder && (includeUnderscored || name.empty() || name[0] != '_'))
            out.push_back(name);
    }
}

void Archiver::getFileList(std::vector<std::string>& out, const std::string& folder, bool includeUnderscored) const
{
    // Names are appended in the table's sorted order; what the list already holds is kept.
    searchFiles(folder, out, includeUnderscored);
}

void Archiver::getDirectoryList(std::vector<std::string>& out, const std::string& folder,
                                bool includeUnderscored) const
{
    std::vector<std::string> names;
    searchFiles(folder, names, includeUnderscored);
    for (const std::string& name : names) {
        std::string directory, file;
        Tools::SplitPath(name, directory, file, '/');
        std::string prefix;
        // Adds each parent folder once: a/b/c.dat yields a and then a/b. Empty pieces, such as the
        // one before a leading slash, are skipped.
        for (const std::string& piece : Tools::SplitString(directory, "/")) {
            if (piece.empty())
                continue;
            prefix = prefix.empty() ? piece : prefix + "/" + piece;
            if (!Tools::StringInList(prefix, out))
                out.push_back(prefix);
        }
    }
}

void Archiver::saveResource(Base::Resource& resource)
{
    Tools::RefPointer<MemoryStream> stream(new MemoryStream());
    // The resource is written to memory first, because writeFile needs the complete data and its
    // size to choose an area. On a read-only archive writeFile returns without storing it.
    resource._saveStream(stream);
    writeFile(resource.getResourceID(), stream->getData(), static_cast<unsigned>(stream->getSize()));
}

} // namespace ZylEngine::IO
