/*
 * Checks an archive format from three sides: through Archiver calls, through the zyl-pack program
 * run in a shell, and through the raw bytes on disk. Tests put their input in a TempDir, pack or
 * write it, then read it back and compare contents, digests and entry lists. The TempDir is
 * declared first in each test, so it is destroyed last, after the archives that live in it. The
 * figures used rest on data blocks of 512 bytes and on names that ignore case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/MD5.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"

using namespace ZylEngine;
using IO::Archiver;
using Tools::RefPointer;

namespace {

namespace fs = std::filesystem;

// The process id and the test name keep runs at the same time apart. It needs a running test,
// because current_test_info() is null outside one.
struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("zyl-archive-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an older run are cleared before the
        // folder is made.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Makes the parent folders first, so nested names work. Binary mode keeps "\r\n" and zero bytes as
// given, and the temporary stream closes at the end of its statement, so the bytes are on disk on
// return.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so existence has
// to be checked with fs::exists.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string streamBytes(Base::Stream* stream)
{
    // Holds the stream until return, also when readExact throws. The caller must not use its raw
    // pointer after this call.
    RefPointer<Base::Stream> held(stream);
    std::string bytes(static_cast<size_t>(held->getSize()), '\0');
    held->readExact(bytes.data(), static_cast<long>(bytes.size()), "test bytes");
    return bytes;
}

// Reads a little-endian number by going from the highest byte down: bytes 04 02 00 00 give 0, 0, 2
// and then 2 * 256 + 4 = 516. The cast stops bytes above 0x7F from being sign-extended, and at()
// throws if the file ends too early.
uint32_t readU32At(const fs::path& path, long position)
{
    const std::string bytes = readFile(path);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(position + i));
    return value;
}

void patchU32At(const fs::path& path, long position, uint32_t value)
{
    // Opening for both in and out keeps the old contents; out alone would cut the file to nothing.
    // The low byte goes first, so 513 is stored as 01 02 00 00.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(position);
    for (int i = 0; i < 4; ++i)
        file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Returns the raw status of std::system, so callers compare it with 0 only. The shell splits the
// arguments at spaces, so paths passed in must not contain any.
int runPacker(const std::string& arguments)
{
    const std::string command = std::string(ZYL_TEST_BINARY_DIR) + "/bin/zyl-pack " + arguments + " > /dev/null 2>&1";
    return std::system(command.c_str());
}

// Mixed files: text, binary with zero bytes, empty, several blocks long, nested, mixed case.
std::map<std::string, std::string> mixedFiles()
{
    std::string binary;
    // 7 shares no factor with 256, so the first 256 steps already produce every byte value, zero
    // included. 1500 bytes take three blocks.
    for (int i = 0; i < 1500; ++i)
        binary.push_back(static_cast<char>(i * 7 % 256));
    // The PNG entry gives its length of 10 because the string constructor would otherwise stop at
    // the first zero byte and keep only 4.
    return {
        {"readme.txt", "plain text\r\n"},
        {"Shared.txt", "archive version"},
        {"data/blob.bin", binary},
        {"data/empty.dat", ""},
        {"Textures/Stone.PNG", std::string("\x89PNG\0\0fake", 10)},
        {"deep/er/still/leaf.json", "{\"a\" : 1 }"},
        {"_private.cfg", "hidden=1"},
    };
}

TEST(Archive, PackedFolderReadsBackThroughTheManagerAfterAFolderSource)
{
    TempDir dir;
    const auto files = mixedFiles();
    for (const auto& [name, bytes] : files)
        writeFile(dir.path / "media" / name, bytes);
    writeFile(dir.path / "folder" / "shared.txt", "folder version");
    writeFile(dir.path / "folder" / "only-in-folder.txt", "folder only");
    const fs::path archivePath = dir.path / "media.data";
    ASSERT_EQ(runPacker("pack " + (dir.path / "media").string() + " " + archivePath.string()), 0);

    RefPointer<Archiver> archive(new Archiver("Media", archivePath.string(), true));
    // The archive is read directly first, so a fault in packing shows up apart from one in the
    // manager.
    ASSERT_EQ(archive->getFileCount(), files.size());
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(streamBytes(archive->readFile(name)), bytes);
        EXPECT_EQ(archive->getFileDigest(name), Tools::MD5::getMD5(bytes));
    }

    RefPointer<Services::ResourceManager> manager(new Services::ResourceManager());
    manager->addSource(new IO::FileResourceManagerSource("Folder", (dir.path / "folder").string()));
    // The order matters: both sources hold shared.txt, and the one added last answers for it.
    manager->addSource(archive);
    // Counted again because adding the archive to a manager must not enter its files a second
    // time.
    EXPECT_EQ(archive->getFileCount(), files.size());
    EXPECT_EQ(archive->getEntries().size(), files.size());

    EXPECT_EQ(streamBytes(manager->getResourceStream("shared.txt")), "archive version");
    EXPECT_EQ(manager->getResourceSourceID("SHARED.TXT"), "Media");
    EXPECT_EQ(streamBytes(manager->getResourceStream("only-in-folder.txt")), "folder only");
    EXPECT_EQ(streamBytes(manager->getResourceStream("textures/STONE.png")), files.at("Textures/Stone.PNG"));
    // The lookups above succeeded although this index stays empty, so they do not depend on it.
    EXPECT_TRUE(archive->getIndex().empty());
}

TEST(Archive, PackerListsAndExtractsAndFailsClearly)
{
    TempDir dir;
    for (const auto& [name, bytes] : mixedFiles())
        writeFile(dir.path / "media" / name, bytes);
    const fs::path archivePath = dir.path / "media.data";
    ASSERT_EQ(runPacker("pack " + (dir.path / "media").string() + " " + archivePath.string()), 0);
    EXPECT_EQ(runPacker("list " + archivePath.string()), 0);
    ASSERT_EQ(runPacker("extract " + archivePath.string() + " " + (dir.path / "out").string()), 0);
    // Extraction writes lower-case names, so Textures/Stone.PNG is looked for as
    // textures/stone.png.
    for (const auto& [name, bytes] : mixedFiles())
        EXPECT_EQ(readFile(dir.path / "out" / Tools::LowerString(name)), bytes) << name;

    EXPECT_NE(runPacker(""), 0);
    EXPECT_NE(runPacker("list " + (dir.path / "missing.data").string()), 0);
    // Listing must open the archive read-only, since a writable open would create the missing
    // file.
    EXPECT_FALSE(fs::exists(dir.path / "missing.data"));
    EXPECT_NE(runPacker("pack " + (dir.path / "no-such-folder").string() + " " + (dir.path / "x.data").string()), 0);
    // On a case-sensitive file system these are two files, but in an archive they are one name.
    // Packing has to fail and leave no archive behind.
    writeFile(dir.path / "clash" / "a.txt", "1");
    writeFile(dir.path / "clash" / "A.txt", "2");
    EXPECT_NE(runPacker("pack " + (dir.path / "clash").string() + " " + (dir.path / "clash.data").string()), 0);
    EXPECT_FALSE(fs::exists(dir.path / "clash.data"));

    // A name that climbs out of the target folder is refused on extraction.
    {
        // The inner scope releases the archive before the packer opens the same file.
        RefPointer<Archiver> evil(new Archiver("Evil", (dir.path / "evil.data").string(), false));
        evil->writeFile("../escaped.txt", "x", 1);
        evil->save();
    }
    EXPECT_NE(runPacker("extract " + (dir.path / "evil.data").string() + " " + (dir.path / "target").string()), 0);
    // This is where target/../escaped.txt would end up.
    EXPECT_FALSE(fs::exists(dir.path / "escaped.txt"));
}

// The third constructor argument means read-only. With true a missing file throws and stays
// missing; with false an empty archive is written at once.
TEST(Archive, OpeningAMissingFile)
{
    TempDir dir;
    const fs::path path = dir.path / "new.data";
    EXPECT_THROW(Archiver("A", path.string(), true), Exception);
    EXPECT_FALSE(fs::exists(path));

    { Archiver created("A", path.string(), false); }
    // The length of 12 is needed for the zeros: a 4-byte signature, then 8 zero bytes, the first
    // four of which are the index offset.
    EXPECT_EQ(readFile(path), std::string("ALYZ\0\0\0\0\0\0\0\0", 12));

    writeFile(dir.path / "bad.data", "NOPE and more bytes");
    try {
        Archiver bad("B", (dir.path / "bad.data").string(), false);
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "a wrong signature must be rejected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Invalid signature in archive file");
    }
    // Opened as writable, yet unchanged: when a constructor throws, the object's destructor does
    // not run, so nothing is saved over the foreign file.
    EXPECT_EQ(readFile(dir.path / "bad.data"), "NOPE and more bytes");
}

// Damages one good archive in a different way per case and expects the constructor to reject it
// without changing the file.
TEST(Archive, CorruptIndexIsRejected)
{
    TempDir dir;
    const fs::path good = dir.path / "good.data";
    {
        Archiver archive("A", good.string(), false);
        archive.writeFile("one.txt", "first file", 10);
        archive.writeFile("two.txt", std::string(700, 'b').data(), 700);
        archive.save();
    }
    const uint32_t indexOffset = readU32At(good, 4);
    // The index starts with a 4-byte entry count, and the first entry follows it.
    const long firstEntry = indexOffset + 4;
    const uint32_t fileSize = static_cast<uint32_t>(fs::file_size(good));

    struct Case {
        const char* name;
        long position;
        uint32_t value;
    };
    // The first entry is one.txt, 10 bytes in one block, so a size of 513 is one byte more than
    // its block can hold. An offset equal to fileSize points just behind the last byte.
    const Case cases[] = {
        {"index offset past the end", 4, fileSize + 10},
        {"index offset inside the header", 4, 2},
        {"entry count beyond the index", indexOffset, 0x10000000},
        {"entry offset past the end", firstEntry, fileSize},
        {"entry size beyond its blocks", firstEntry + 8, 513},
        {"entry size past the end", firstEntry + 4, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path bad = dir.path / "bad.data";
        // Each case starts from a fresh copy, so the damage does not add up.
        fs::copy_file(good, bad, fs::copy_options::overwrite_existing);
        patchU32At(bad, c.position, c.value);
        // Both fields are raised together, so that the size is not already too large for the
        // entry's own blocks and only the end of the file is exceeded.
        if (std::string(c.name) == "entry size past the end")
            patchU32At(bad, firstEntry + 8, 0xFFFFFF);
        const std::string before = readFile(bad);
        try {
            Archiver archive("A", bad.string(), true);
            // Unlike FAIL this does not return, so the remaining cases still run.
            ADD_FAILURE() << "the corrupt index was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(e.getMessage().find("Corrupt archive file"), std::string::npos) << e.getMessage();
        }
        EXPECT_EQ(readFile(bad), before);
    }

}

TEST(Archive, SpaceIsReusedByBlocks)
{
    TempDir dir;
    Archiver archive("A", (dir.path / "a.data").string(), false);
    const std::string big(1024, 'x');
    archive.writeFile("file", big.data(), 600); // 2 blocks
    const uint32_t offset = archive.getEntries()[0].offset;

    // Another spelling of the same name, so the entry is overwritten in place. 1024 bytes fill the
    // two blocks exactly.
    archive.writeFile("FILE", big.data(), 1024); // still fits its blocks
    EXPECT_EQ(archive.getEntries().size(), 1u);
    EXPECT_EQ(archive.getEntries()[0].offset, offset);
    EXPECT_EQ(archive.getEntries()[0].size, 1024u);

    // 1025 bytes need a third block. The old entry stays in the list marked free, and the file
    // gets a new entry further back.
    archive.writeFile("file", (big + "y").data(), 1025); // outgrows them
    ASSERT_EQ(archive.getEntries().size(), 2u);
    EXPECT_TRUE(archive.getEntries()[0].free);
    EXPECT_GT(archive.getEntries()[1].offset, offset);
    EXPECT_EQ(streamBytes(archive.readFile("File")), big + "y");

    // A freed 1-block area takes a 300-byte file but not a 600-byte one.
    Archiver reuse("B", (dir.path / "b.data").string(), false);
    reuse.writeFile("one", big.data(), 100);
    reuse.writeFile("two", big.data(), 100);
    reuse.deleteFile("ONE");
    EXPECT_FALSE(reuse.resourceFileExists("one"));
    // Entry 0 has one block and 600 bytes need two, so a third entry is added and entry 0 stays
    // free.
    reuse.writeFile("six-hundred", big.data(), 600);
    ASSERT_EQ(reuse.getEntries().size(), 3u);
    EXPECT_TRUE(reuse.getEntries()[0].free);
    // 300 bytes fit one block, so entry 0 is taken again and the count stays at 3.
    reuse.writeFile("three-hundred", big.data(), 300);
    EXPECT_EQ(reuse.getEntries().size(), 3u);
    EXPECT_FALSE(reuse.getEntries()[0].free);
    // Shows that filling the freed area did not run into the other file.
    EXPECT_EQ(streamBytes(reuse.readFile("two")), big.substr(0, 100));

    archive.writeFile("zero", "", 0);
    archive.writeFile("zero", "", 0);
    EXPECT_EQ(streamBytes(archive.readFile("zero")), "");
    EXPECT_EQ(archive.getFileDigest("zero"), Tools::MD5::getMD5(""));
}

TEST(Archive, SaveReopenAndUnsavedChanges)
{
    TempDir dir;
    const fs::path path = dir.path / "a.data";
    {
        Archiver archive("A", path.string(), false);
        archive.writeFile("kept.txt", "kept", 4);
        archive.writeFile("gone.txt", "", 0); // no blocks: nothing later fits its entry
        archive.deleteFile("gone.txt");
        archive.save();
        EXPECT_FALSE(archive.getModified());
        const uint32_t indexOffset = readU32At(path, 4);
        archive.writeFile("more.txt", "more", 4);
        archive.save();
        EXPECT_EQ(readU32At(path, 4), indexOffset); // a few more names still fit the index blocks
        // Written but never saved: the destructor saves it.
        archive.writeFile("late.txt", "late", 4);
    }
    RefPointer<Archiver> reopened(new Archiver("A", path.string(), false));
    // Four names were written and one deleted. The deleted one is saved as a free entry, which
    // gives 3 files but 4 entries.
    EXPECT_EQ(reopened->getFileCount(), 3u);
    EXPECT_EQ(streamBytes(reopened->readFile("late.txt")), "late");
    EXPECT_EQ(reopened->getEntries().size(), 4u);
    EXPECT_TRUE(reopened->getEntries()[1].free);
    EXPECT_EQ(reopened->getFileDigest("kept.txt"), Tools::MD5::getMD5("kept"));

    // Adding a writable archive with unsaved files to a manager keeps them and does not
    // double the entries that a later save writes.
    reopened->writeFile("unsaved.txt", "u", 1);
    {
        // The manager goes away at the end of this scope, while the archive lives on through
        // reopened and can still be saved.
        RefPointer<Services::ResourceManager> manager(new Services::ResourceManager());
        manager->addSource(reopened);
        EXPECT_EQ(streamBytes(manager->getResourceStream("unsaved.txt")), "u");
    }
    EXPECT_EQ(reopened->getEntries().size(), 5u);
    reopened->save();
    // Lets go of the writable archive before the same file is opened read-only.
    reopened = nullptr;
    Archiver last("A", path.string(), true);
    EXPECT_EQ(last.getEntries().size(), 5u);
    EXPECT_EQ(last.getFileCount(), 4u);
}

TEST(Archive, FolderListings)
{
    TempDir dir;
    Archiver archive("A", (dir.path / "a.data").string(), false);
    for (const char* name : {"Models/Hero.mesh", "models2/x.mesh", "/models/rooted.mesh", "_hidden.txt", "a/b/c/deep.txt"})
        archive.writeFile(name, "x", 1);

    struct Case {
        const char* folder;
        bool underscored;
        std::vector<std::string> expected;
    };
    // The folder is a plain prefix, so "models" also finds models2/x.mesh and only the closing
    // slash keeps it out. Case and a leading slash in the stored name do not count. Results come
    // in lower case and sorted, and names starting with an underscore appear only when asked for.
    const Case cases[] = {
        {"models", false, {"/models/rooted.mesh", "models/hero.mesh", "models2/x.mesh"}},
        {"MODELS/", false, {"/models/rooted.mesh", "models/hero.mesh"}},
        {"", false, {"/models/rooted.mesh", "a/b/c/deep.txt", "models/hero.mesh", "models2/x.mesh"}},
        {"_", true, {"_hidden.txt"}},
        {"_", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        archive.getFileList(out, c.folder, c.underscored);
        EXPECT_EQ(out, c.expected) << c.folder;
    }
    // The "a" already in the list stays there once. a/b is listed although it holds no file
    // itself, only the folder c.
    std::vector<std::string> folders{"a"};
    archive.getDirectoryList(folders, "a/", false);
    EXPECT_EQ(folders, (std::vector<std::string>{"a", "a/b", "a/b/c"}));
}

} // namespace
