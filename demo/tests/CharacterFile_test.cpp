// The character file's names and folder rules, without a running program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "SerkalaCharacterDemo/CharacterFile.h"
#include "ZylEngine/Exception.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;

// Each name goes out through safeName and back in through isCharacterFileName, so the writer
// cannot make a file that the reader would skip. Dots have to go because the reader counts the
// parts between them: "Mr. Dot.character.json" has four, "Mr Dot.character.json" three.
TEST(CharacterFile, SafeNamesAreOneFileNameThatTheReaderLists)
{
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"Ilvenna", "Ilvenna"},
        {"a/b\\c:d", "abcd"},
        {"../../etc/passwd", "etcpasswd"},
        {"Mr. Dot", "Mr Dot"},
        {"  padded  ", "padded"},
        {"tab\tand\nline\x7f", "tabandline"},
        {"", "Unnamed"},
        {"...", "Unnamed"},
        {" / ", "Unnamed"},
        {std::string(80, 'x'), std::string(64, 'x')},
        // 63 ASCII bytes and a two-byte letter: the letter would be cut in half, so it goes.
        {std::string(63, 'y') + "\xc3\xa9" + "z", std::string(63, 'y')},
    };
    for (const auto& c : cases) {
        const std::string safe = CharacterFile::safeName(c.name);
        EXPECT_EQ(safe, c.safe) << testing::PrintToString(c.name);
        EXPECT_LE(safe.size(), CharacterFile::MaximumNameBytes);
        // Declared afresh for each case, so a key left from the case before cannot pass for this
        // one.
        std::string key;
        EXPECT_TRUE(CharacterFile::isCharacterFileName(safe + ".character.json", key)) << safe;
        EXPECT_EQ(key, safe);
    }
}

// Runs of dots count as one separator and dots at either end are ignored, so
// "Unnamed..character...json" still has three parts. ".character.json" has two and
// "Unnamed.character.json.bak" four. Upper and lower case differ.
TEST(CharacterFile, TheReaderKeepsThreePartNamesOnly)
{
    const struct {
        const char* file;
        bool kept;
        const char* key;
    } cases[] = {
        {"Unnamed.character.json", true, "Unnamed"},
        {"Unnamed..character...json", true, "Unnamed"},
        {".Unnamed.character.json.", true, "Unnamed"},
        {"Unnamed.character.json.bak", false, ""},
        {"Unnamed.json", false, ""},
        {"Unnamed.Character.json", false, ""},
        {"Mr. Dot.character.json", false, ""},
        {"Unnamed_Thumbnail.png", false, ""},
        {".character.json", false, ""},
    };
    for (const auto& c : cases) {
        std::string key;
        EXPECT_EQ(CharacterFile::isCharacterFileName(c.file, key), c.kept) << c.file;
        // For a refused name the key's content is left open, so a caller has to look at the result
        // first.
        if (c.kept) {
            EXPECT_EQ(key, c.key);
        }
    }
}

class CharacterFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps two runs at the same time apart. The tests of one process share
        // the path, so it is cleared here as well as in TearDown, and it does not exist when a
        // test begins.
        root = fs::temp_directory_path() / ("serkala-characters-" + std::to_string(::getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(CharacterFolder, PathsCreateTheFolderAndListingFindsOnlyCharacters)
{
    const std::string path = CharacterFile::characterPath(root.string(), "Mr. Dot");
    EXPECT_EQ(path, (root / "characters" / "v1" / "Mr Dot.character.json").string());
    EXPECT_EQ(CharacterFile::thumbnailPath(root.string(), ""), (root / "characters" / "v1" / "Unnamed_Thumbnail.png").string());
    // SetUp left no root behind, so the folder can come only from the path calls above.
    EXPECT_TRUE(fs::is_directory(root / "characters" / "v1"));
    CharacterFile::writeText(path, "{}");
    // Three near misses for the listing: a name with a fourth part, a thumbnail, and a folder
    // whose name fits but which is no file.
    std::ofstream(root / "characters" / "v1" / "Other.character.json.old") << "{}";
    std::ofstream(root / "characters" / "v1" / "Mr Dot_Thumbnail.png") << "png";
    fs::create_directories(root / "characters" / "v1" / "Folder.character.json");
    EXPECT_EQ(CharacterFile::listCharacters(root.string()), std::vector<std::string>{"Mr Dot"});
}

TEST_F(CharacterFolder, AFailedWriteKeepsTheOldFileAndAnUnreadableFileStillExists)
{
    const std::string path = CharacterFile::characterPath(root.string(), "Keeper");
    CharacterFile::writeText(path, "old text");
    // A folder standing where the file goes makes the replacement fail.
    const std::string blocked = CharacterFile::characterPath(root.string(), "Blocked");
    // The inner folder keeps this one from being empty, so a plain remove could not clear the way
    // either.
    fs::create_directories(fs::path(blocked) / "inside");
    EXPECT_THROW(CharacterFile::writeText(blocked, "new text"), ZylEngine::Exception);
    EXPECT_TRUE(fs::is_directory(fs::path(blocked) / "inside"));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old text");
    ::chmod(path.c_str(), 0);
    // Mode 0 keeps an ordinary user from opening the file, so the answer must not rest on opening
    // it.
    EXPECT_TRUE(CharacterFile::exists(path)) << "an unreadable file is asked about, not replaced";
    EXPECT_FALSE(CharacterFile::exists(CharacterFile::characterPath(root.string(), "Nobody")));
    ::chmod(path.c_str(), 0600);
}

} // namespace
