#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ZylEngine/IO/Files.h"

using namespace ZylEngine::IO;
namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = fs::temp_directory_path() /
                ("zyl_files_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        mRoot = fs::canonical(mRoot);
        mPreviousDirectory = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(mPreviousDirectory);
        fs::remove_all(mRoot);
    }

    void touch(const fs::path& file) { std::ofstream(file) << "x"; }

    std::vector<std::string> names(const std::vector<DirectoryEntry>& entries)
    {
        std::vector<std::string> result;
        for (const DirectoryEntry& entry : entries)
            result.push_back(entry.name + (entry.type == DirectoryEntry::Directory ? "/"
                                           : entry.type == DirectoryEntry::Other   ? "?"
                                                                                   : ""));
        return result;
    }

    fs::path mRoot;
    fs::path mPreviousDirectory;
};

} // namespace

TEST_F(Files, ListingReportsKindsSortsAndKeepsWhatWasThere)
{
    std::vector<DirectoryEntry> entries = {DirectoryEntry("kept", DirectoryEntry::RegularFile)};
    EXPECT_FALSE(getDirectoryListing((mRoot / "missing").string(), entries, true, true));
    ASSERT_EQ(entries.size(), 1u);

    const fs::path empty = mRoot / "empty";
    fs::create_directory(empty);
    EXPECT_TRUE(getDirectoryListing(empty.string(), entries, false, false));
    std::vector<std::string> listed = names(entries);
    std::sort(listed.begin() + 1, listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"kept", "../", "./"}));

    entries.clear();
    EXPECT_TRUE(getDirectoryListing(empty.string(), entries, true, true));
    EXPECT_TRUE(entries.empty());

    const fs::path folder = mRoot / "folder";
    fs::create_directories(folder / "z");
    fs::create_directories(folder / "c");
    touch(folder / "b");
    touch(folder / "A");
    fs::create_directory_symlink(folder / "c", folder / "linkToDir");
    fs::create_symlink(folder / "b", folder / "linkToFile");
    // A named pipe and a link to nothing are neither folders nor regular files: a reader that
    // opened the pipe would wait for a writer for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink(folder / "missing", folder / "dangling");
    entries.clear();
    EXPECT_TRUE(getDirectoryListing(folder.string(), entries, true, true));
    EXPECT_EQ(names(entries), (std::vector<std::string>{"c/", "linkToDir/", "z/", "A", "b", "linkToFile", "dangling?",
                                                        "pipe?"}));

    // The empty name lists the current directory.
    fs::current_path(folder / "z");
    touch("inside");
    entries.clear();
    EXPECT_TRUE(getDirectoryListing("", entries, true, true));
    EXPECT_EQ(names(entries), (std::vector<std::string>{"inside"}));
}

TEST_F(Files, WorkingDirectoryCanBeReadAndChanged)
{
    EXPECT_TRUE(setCurrentWorkingDirectory(mRoot.string()));
    EXPECT_EQ(getCurrentWorkingDirectory(), mRoot.string());
    char buffer[4096];
    GetCWD(buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer), mRoot.string());
    char tiny[2] = {'x', 'x'};
    GetCWD(tiny, sizeof(tiny));
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_FALSE(setCurrentWorkingDirectory((mRoot / "missing").string()));
    EXPECT_EQ(getCurrentWorkingDirectory(), mRoot.string());

    // Paths longer than 255 characters come back whole.
    fs::path deep = mRoot;
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    EXPECT_TRUE(setCurrentWorkingDirectory(deep.string()));
    EXPECT_EQ(getCurrentWorkingDirectory(), deep.string());
}

TEST_F(Files, CreatesMissingDirectoriesAndKeepsAbsolutePathsAbsolute)
{
    const fs::path elsewhere = mRoot / "cwd";
    fs::create_directory(elsewhere);
    fs::current_path(elsewhere);

    const fs::path absolute = mRoot / "data" / "logs" / "today";
    createDirectoryIfMissing(absolute.string());
    EXPECT_TRUE(fs::is_directory(absolute));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    touch(absolute / "file");
    createDirectoryIfMissing(absolute.string() + "/");
    EXPECT_TRUE(fs::exists(absolute / "file"));

    createDirectoryIfMissing("rel\\sub//leaf");
    EXPECT_TRUE(fs::is_directory(elsewhere / "rel" / "sub" / "leaf"));
    createDirectoryIfMissing("");
}

TEST(SimplifyPath, ResolvesDotsAndSeparators)
{
    struct Case {
        std::string path, separator, result;
    };
    const Case cases[] = {
        {"a\\b\\..\\c\\.\\d", "/", "a/c/d"},
        {"", "/", ""},
        {"./.", "/", ""},
        {"a/../..", "/", ""},
        {"a//b", "/", "a/b"},
        {"../x", "/", "x"},
        {"x/y/", "/", "x/y"},
        {"a/b", "\\", "a\\b"},
        {"/x/y", "/", "/x/y"},
        {"\\x\\..\\..\\y", "/", "/y"},
        {"/", "/", "/"},
        {"//x//", "/", "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(simplifyPath(c.path, c.separator), c.result) << c.path;
}

TEST_F(Files, FileExistsOnlyForReadableFiles)
{
    touch(mRoot / "file.txt");
    EXPECT_TRUE(FileExists((mRoot / "file.txt").string()));
    EXPECT_FALSE(FileExists(mRoot.string()));
    EXPECT_FALSE(FileExists((mRoot / "missing.txt").string()));
    EXPECT_FALSE(FileExists(""));
}
