// The link token at rest (sealed under a key file of the user's own) and the check of a pasted
// token, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SerkalaCharacterDemo/LinkToken.h"
#include "ZylEngine/Exception.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;

// Each test gets an empty folder of its own, and SetUp only composes the key's path: the two
// folders above token.key do not exist yet, so protect has to make them.
class LinkTokenAtRest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Ids are reused, so
        // whatever an earlier run left under the same name is removed first.
        folder = fs::temp_directory_path() / ("serkala-link-token-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        key = (folder / "data" / "SerkalaCharacterCreationDemo" / "token.key").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    // The permission bits alone. A failed stat gives 01000, which lies outside the 0777 mask, so a
    // missing file can never equal an expected mode.
    static unsigned modeOf(const std::string& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 0777) : 01000u;
    }

    fs::path folder;
    std::string key;
};

TEST_F(LinkTokenAtRest, TheKeyPathFollowsTheDataHome)
{
    // The values are copied because setenv may invalidate what getenv returned. Afterwards oldData
    // serves only as a flag that the variable was set, so an unset one stays unset at the end.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedData = oldData ? oldData : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(LinkToken::keyFilePath(), "/data/home/SerkalaCharacterCreationDemo/token.key");
    // A relative data home is passed over, and the path is built from HOME instead.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(LinkToken::keyFilePath(), "/home/someone/.local/share/SerkalaCharacterCreationDemo/token.key");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "", 1);
    EXPECT_EQ(LinkToken::keyFilePath(), "");
    setenv("HOME", savedHome.c_str(), 1);
    if (oldData)
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST_F(LinkTokenAtRest, ASealedTokenOpensUnderItsKeyOnly)
{
    const std::string token = "Serkala:12:7f3a9c2e41d8b605";
    EXPECT_FALSE(fs::exists(key));
    const std::string stored = LinkToken::protect(token, key);
    ASSERT_TRUE(LinkToken::isProtected(stored));
    EXPECT_EQ(stored.find(token), std::string::npos);
    EXPECT_EQ(stored.find("7f3a9c2e41d8b605"), std::string::npos);
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_EQ(modeOf(fs::path(key).parent_path().string()), 0700u);
    EXPECT_EQ(fs::file_size(key), 32u);
    // A new nonce each time, the same key.
    const std::string again = LinkToken::protect(token, key);
    EXPECT_NE(again, stored);

    std::string opened;
    ASSERT_TRUE(LinkToken::open(stored, key, opened));
    EXPECT_EQ(opened, token);
    // Both texts open under the one file, so the second protect used the existing key and did not
    // replace it.
    ASSERT_TRUE(LinkToken::open(again, key, opened));
    EXPECT_EQ(opened, token);
    // An empty token is sealed and opened like any other, so success is told by the return value
    // and not by the text.
    EXPECT_TRUE(LinkToken::open(LinkToken::protect("", key), key, opened));
    EXPECT_EQ(opened, "");

    // What does not open counts as none, and opening never makes a key.
    const std::string other = (folder / "other" / "token.key").string();
    // The changed character becomes A, or B where it was A already, so it always differs. Cutting
    // 8 characters removes two whole base64 groups, which leaves the length valid for decoding.
    const struct {
        const char* what;
        std::string text;
        std::string keyFile;
    } failures[] = {
        {"another key file, missing", stored, other},
        {"plain text", token, key},
        {"prefix alone", LinkToken::ProtectedPrefix, key},
        {"not base64", std::string(LinkToken::ProtectedPrefix) + "%%%%", key},
        {"too short", std::string(LinkToken::ProtectedPrefix) + "AAAA", key},
        {"one character changed", stored.substr(0, 20) + (stored[20] == 'A' ? "B" : "A") + stored.substr(21), key},
        {"cut short", stored.substr(0, stored.size() - 8), key},
    };
    for (const auto& failure : failures) {
        // The preset text shows that a failed open leaves the caller's string as it was.
        std::string out = "untouched";
        EXPECT_FALSE(LinkToken::open(failure.text, failure.keyFile, out)) << failure.what;
        EXPECT_EQ(out, "untouched") << failure.what;
    }
    EXPECT_FALSE(fs::exists(other));

    // A key of its own in another place cannot open it either.
    LinkToken::protect("x", other);
    EXPECT_FALSE(LinkToken::open(stored, other, opened));
}

TEST_F(LinkTokenAtRest, AnUnusableKeyFileIsReplacedAndAnOpenOneMadePrivate)
{
    const std::string stored = LinkToken::protect("Serkala:7:abc", key);
    ::chmod(key.c_str(), 0644);
    std::string opened;
    ASSERT_TRUE(LinkToken::open(stored, key, opened));
    EXPECT_EQ(modeOf(key), 0600u) << "a key others may read is made the owner's alone";

    // A key of the wrong size is no key: the old token no longer opens, a new key is made.
    std::ofstream(key, std::ios::trunc) << "short";
    // The temporary stream closed at the end of its statement, so the five bytes are on disk
    // before open reads them.
    EXPECT_FALSE(LinkToken::open(stored, key, opened));
    const std::string renewed = LinkToken::protect("Serkala:7:abc", key);
    EXPECT_EQ(fs::file_size(key), 32u);
    ASSERT_TRUE(LinkToken::open(renewed, key, opened));
    EXPECT_EQ(opened, "Serkala:7:abc");

    // A link in the key's place is not followed.
    const fs::path target = folder / "elsewhere.key";
    // The target holds the very key that just opened the text, so the failure below can only come
    // from the link.
    fs::copy_file(key, target);
    fs::remove(key);
    fs::create_symlink(target, key);
    EXPECT_FALSE(LinkToken::open(renewed, key, opened));

    // No folder for the key: protecting throws, naming no token.
    try {
        // An empty path is also what keyFilePath gives when neither variable is usable.
        LinkToken::protect("Serkala:7:abc", "");
        ADD_FAILURE() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage().find("abc"), std::string::npos);
    }
}

TEST(PastedLinkToken, OnlyThreePartsOfSafeCharactersBehindTheMarkerAreTokens)
{
    // The limit is 256 characters in all: "W:a:" is 4, so 252 more pass and 253 do not. "W:a::b"
    // passes where "W:a:b:c" fails: an empty piece between colons does not count as a part.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"W:a:b", true},
        {"W:a::b", true},
        {"W:12:7f3a-9c2e_41d8", true},
        {"W:a", false},
        {"W:a:b:c", false},
        {"w:a:b", false},
        {"X:a:b", false},
        {"WW:a:b", false},
        {"", false},
        {"W::", false},
        {"W:a b:c", false},
        {"W:a:b\n", false},
        {"W:a:b&query=x", false},
        {"W:a:%41", false},
        {"W:a:\xc3\xa9", false},
        {"W:a:" + std::string(252, 'b'), true},
        {"W:a:" + std::string(253, 'b'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkToken::isWellFormed(c.text, "W"), c.accepted) << c.text;
}

} // namespace
