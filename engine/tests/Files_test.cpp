/*
 * Checks the file helpers against a real folder tree on disk: listing, working directory, creating
 * folders, simplifying paths and telling readable, absent and unknown paths apart. The fixture
 * gives each test an empty root folder and puts the working directory back afterwards, since some
 * tests change it for the whole process. Permission checks run in a forked child that gives up
 * root's rights and sends its answers back through a pipe. Only the path simplifier needs no disk,
 * so it is tested without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZylEngine/IO/Files.h"

using namespace ZylEngine::IO;
namespace fs = std::filesystem;

namespace {

// Owns one temporary folder per test; everything a test creates has to lie below mRoot to be
// removed again.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart. Ids are reused, so anything left
        // under the same name by an aborted run is deleted first.
        mRoot = fs::temp_directory_path() /
                ("zyl_files_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        // The temporary folder may be reached through a link, while the system reports the working
        // directory with links resolved. Without this step the string comparisons in the working
        // directory test could differ.
        mRoot = fs::canonical(mRoot);
        mPreviousDirectory = fs::current_path();
    }
    void TearDown() override
    {
        // Leave the folder before deleting it: otherwise the process would stand in a removed
        // directory and the next SetUp could not read its current path.
        fs::current_path(mPreviousDirectory);
        fs::remove_all(mRoot);
    }

    // Writes one byte, replacing what the file held. A relative name lands in the working
    // directory, and a failure to open passes silently.
    void touch(const fs::path& file) { std::ofstream(file) << "x"; }

    // Puts name and kind in one string: "c/" for a folder, "pipe?" for something that is neither
    // folder nor file, and the bare name for a regular file.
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
    // Starts with one entry to show that a failed listing leaves the vector alone and a successful
    // one appends to it.
    std::vector<DirectoryEntry> entries = {DirectoryEntry("kept", DirectoryEntry::RegularFile)};
    EXPECT_FALSE(getDirectoryListing((mRoot / "missing").string(), entries, true, true));
    ASSERT_EQ(entries.size(), 1u);

    const fs::path empty = mRoot / "empty";
    fs::create_directory(empty);
    // With both flags false the two dot entries are listed; the same folder with both flags true
    // gives nothing.
    EXPECT_TRUE(getDirectoryListing(empty.string(), entries, false, false));
    std::vector<std::string> listed = names(entries);
    // Only the appended part is sorted, so "kept" has to be first already. "../" sorts before "./"
    // because '.' is the smaller second character.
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
    // Links are reported as the kind of their target: linkToDir is listed among the folders and
    // linkToFile among the files.
    fs::create_directory_symlink(folder / "c", folder / "linkToDir");
    fs::create_symlink(folder / "b", folder / "linkToFile");
    // A named pipe and a link to nothing are neither folders nor regular files: a reader that
    // opened the pipe would wait for a writer for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink(folder / "missing", folder / "dangling");
    entries.clear();
    EXPECT_TRUE(getDirectoryListing(folder.string(), entries, true, true));
    // Three groups in a fixed order, folders, then files, then the rest, each sorted by name
    // inside its group.
    EXPECT_EQ(names(entries), (std::vector<std::string>{"c/", "linkToDir/", "z/", "A", "b", "linkToFile", "dangling?",
                                                        "pipe?"}));

    // The empty name lists the current directory.
    fs::current_path(folder / "z");
    // Relative on purpose, so the file appears in the directory that the empty name is about to
    // list.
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
    // Two characters cannot hold the path and its terminator. The result must be an empty string
    // and not a cut-off path; the buffer is filled with 'x' so that the terminator has to come
    // from the call.
    char tiny[2] = {'x', 'x'};
    GetCWD(tiny, sizeof(tiny));
    EXPECT_EQ(tiny[0], '\0');
    // A failed change leaves the process where it was.
    EXPECT_FALSE(setCurrentWorkingDirectory((mRoot / "missing").string()));
    EXPECT_EQ(getCurrentWorkingDirectory(), mRoot.string());

    // Paths longer than 255 characters come back whole.
    fs::path deep = mRoot;
    // Six names of 60 characters plus separators add 366 characters to the root, past 255 in
    // total, while each single name stays within the usual limit of 255.
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    EXPECT_TRUE(setCurrentWorkingDirectory(deep.string()));
    EXPECT_EQ(getCurrentWorkingDirectory(), deep.string());
}

TEST_F(Files, CreatesMissingDirectoriesAndKeepsAbsolutePathsAbsolute)
{
    const fs::path elsewhere = mRoot / "cwd";
    // An empty working directory acts as a detector: had the absolute path been treated as a
    // relative one, folders would appear here.
    fs::create_directory(elsewhere);
    fs::current_path(elsewhere);

    const fs::path absolute = mRoot / "data" / "logs" / "today";
    createDirectoryIfMissing(absolute.string());
    EXPECT_TRUE(fs::is_directory(absolute));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // The marker file shows that a second call on an existing folder, now with a trailing slash,
    // keeps its contents.
    touch(absolute / "file");
    createDirectoryIfMissing(absolute.string() + "/");
    EXPECT_TRUE(fs::exists(absolute / "file"));

    createDirectoryIfMissing("rel\\sub//leaf");
    EXPECT_TRUE(fs::is_directory(elsewhere / "rel" / "sub" / "leaf"));
    // Nothing is checked afterwards; the empty path just has to come back without throwing.
    createDirectoryIfMissing("");
}

TEST(SimplifyPath, ResolvesDotsAndSeparators)
{
    struct Case {
        std::string path, separator, result;
    };
    // Both kinds of slash split the input, and the second column is what joins the output. In the
    // first row "b" is removed by ".." and "." is skipped, leaving a/c/d. A ".." with nothing left
    // to remove disappears, so "../x" gives "x", and after a leading slash the root stays: "/y".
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
    // A folder exists but is not a file, so the answer is no.
    EXPECT_FALSE(FileExists(mRoot.string()));
    EXPECT_FALSE(FileExists((mRoot / "missing.txt").string()));
    EXPECT_FALSE(FileExists(""));
}

namespace {

/// The checks of the paths, made by a process without the right to read others' files: root
/// reads a file of mode 000, so a process running as root checks in a child that has taken
/// uid and gid 65534 first. Each answer is "<state> <reason>".
std::vector<std::string> checkWithoutPrivilege(const std::vector<std::pair<fs::path, bool>>& paths)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // Groups go first and the user id last, since a process that has given up root may no
        // longer change its groups. Failure ends the child with status 3.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        std::string text;
        for (const auto& [path, folder] : paths) {
            const PathCheck check = folder ? checkFolderForListing(path.string()) : checkFileForReading(path.string());
            text += std::to_string(check.state) + " " + check.reason + "\n";
        }
        // The text must go out in one complete write; a short one gives status 4. The child leaves
        // by _exit so that it does not run the exit handlers or flush the buffers it copied from
        // the test program.
        const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // Reading ends when the last write end is closed, which is why the parent has just closed its
    // own copy; otherwise this loop would wait for ever.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    // Waited for only after the pipe is drained, so the child cannot be stuck on a full pipe while
    // the parent waits for it.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> answers;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        answers.push_back(text.substr(start, end - start));
    return answers;
}

} // namespace

// Only a name the system says is not there is absent: one that cannot be read, or that a folder
// on the way hides, may be there and must not be taken for missing.
TEST_F(Files, APathIsAbsentOnlyWhenTheSystemSaysSoAndUnreadableIsUnknown)
{
    // Set explicitly because the child may run as another user and has to pass through the root
    // whatever the umask took away.
    fs::permissions(mRoot, fs::perms(0755));
    touch(mRoot / "file");
    touch(mRoot / "locked");
    fs::permissions(mRoot / "locked", fs::perms::none);
    fs::create_directories(mRoot / "shut" / "inside");
    touch(mRoot / "shut" / "kept");
    // Closed only after its contents exist. Mode none also stops the owner, so the case works when
    // the tests do not run as root.
    fs::permissions(mRoot / "shut", fs::perms::none);
    fs::create_directories(mRoot / "blind");
    touch(mRoot / "blind" / "kept");
    fs::permissions(mRoot / "blind", fs::perms(0311)); // searchable, not listable
    fs::create_directory(mRoot / "folder");
    fs::create_symlink(mRoot / "gone", mRoot / "dangling");
    // Its mode allows reading, so the refusal expected below is about the kind of file and not
    // about permission.
    ASSERT_EQ(::mkfifo((mRoot / "pipe").c_str(), 0644), 0);
    struct Case {
        fs::path path;
        bool folder;
        PathCheck::State state;
        const char* reason;
    };
    // Compare the two folders: in "blind" names can be searched, so a name that is not there is
    // Absent, whereas "shut" hides the answer and the same question gives Unknown. The "folder"
    // and "dangling" paths are asked both as file and as folder, as the wanted kind changes the
    // answer.
    const Case cases[] = {
        {mRoot / "file", false, PathCheck::Readable, ""},
        {mRoot / "missing", false, PathCheck::Absent, ""},
        {mRoot / "no-folder" / "missing", false, PathCheck::Absent, ""},
        {mRoot / "locked", false, PathCheck::Unknown, "Permission denied"},
        {mRoot / "shut" / "kept", false, PathCheck::Unknown, "Permission denied"},
        {mRoot / "shut" / "missing", false, PathCheck::Unknown, "Permission denied"},
        {mRoot / "shut" / "no-folder" / "missing", false, PathCheck::Unknown, "Permission denied"},
        {mRoot / "blind" / "kept", false, PathCheck::Readable, ""},
        {mRoot / "blind" / "missing", false, PathCheck::Absent, ""},
        {mRoot / "file" / "under-a-file", false, PathCheck::Unknown, "Not a directory"},
        {mRoot / "folder", false, PathCheck::Unknown, "Is a directory"},
        {mRoot / "dangling", false, PathCheck::Unknown, "a link to a missing file"},
        {mRoot / "pipe", false, PathCheck::Unknown, "not a regular file"},
        {"", false, PathCheck::Unknown, "an empty path"},
        {mRoot / "folder", true, PathCheck::Readable, ""},
        {mRoot / "missing", true, PathCheck::Absent, ""},
        {mRoot / "no-folder" / "missing", true, PathCheck::Absent, ""},
        {mRoot / "shut", true, PathCheck::Unknown, "Permission denied"},
        {mRoot / "shut" / "inside", true, PathCheck::Unknown, "Permission denied"},
        {mRoot / "blind", true, PathCheck::Unknown, "Permission denied"},
        {mRoot / "file", true, PathCheck::Unknown, "Not a directory"},
        {mRoot / "dangling", true, PathCheck::Unknown, "a link to a missing file"},
        {"", true, PathCheck::Unknown, "an empty path"},
    };
    std::vector<std::pair<fs::path, bool>> paths;
    for (const Case& c : cases)
        paths.emplace_back(c.path, c.folder);
    const std::vector<std::string> answers = checkWithoutPrivilege(paths);
    // Must hold before the loop below, which pairs answers and cases by index. A child that failed
    // gives fewer answers.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], std::to_string(cases[i].state) + " " + cases[i].reason)
            << cases[i].path << (cases[i].folder ? " as a folder" : " as a file");
    // Opened again so that TearDown can list and delete what is inside when it does not run as
    // root.
    fs::permissions(mRoot / "shut", fs::perms(0755));
    fs::permissions(mRoot / "blind", fs::perms(0755));
}
