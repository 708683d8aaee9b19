// Where the game core puts the user's data: the documents folder, else the home folder, else
// the working folder, with a warning for each fallback, never the filesystem root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "SerkalaCore/SerkalaCore.h"

namespace {

namespace fs = std::filesystem;

// Runs the core's path setup once per table row against a scratch tree in the temp directory,
// steering it through HOME, a user-dirs.dirs file and the working folder. The subclass exposes the
// setup call and its warning list to the test. Each row builds a new core, so warnings never add
// up across rows. Environment and working folder belong to the whole process, so HOME and the
// folder are saved first and put back after the loop.
class PathCore : public Serkala::SerkalaCore {
public:
    using Serkala::SerkalaCore::initializeDataPaths;
    const std::vector<std::string>& warnings() const { return mDataPathWarnings; }
};

void setOrUnset(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

TEST(DataPaths, DocumentsThenHomeThenTheWorkingFolder)
{
    const fs::path root = fs::temp_directory_path() / ("serkala-paths-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "work");
    // A plain file where the documents folder should be: nothing can be made inside it.
    fs::create_directories(root / "cfg");
    std::ofstream(root / "blocked") << "not a folder";
    const fs::path previous = fs::current_path();
    const char* oldHome = std::getenv("HOME");
    // Copied into a string because later setenv calls may invalidate the pointer from getenv.
    const std::optional<std::string> home = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    fs::current_path(root / "work");

    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> documentsEntry; // XDG_DOCUMENTS_DIR; none: no user-dirs file
        fs::path expected;
        size_t warnings;
    };
    // One warning per fallback: a blocked documents folder gives 1, while a missing or root home
    // rules out both earlier choices and gives 2.
    const Case cases[] = {
        {"documents", (root / "home").string(), std::nullopt, root / "home" / "Documents" / "Serkala", 0},
        {"configured documents", (root / "home").string(), std::string("\"$HOME/Papers\""), root / "home" / "Papers" / "Serkala", 0},
        {"documents unusable", (root / "home").string(), "\"" + (root / "blocked").string() + "\"",
         root / "home" / "Serkala", 1},
        {"no home", std::nullopt, std::nullopt, root / "work" / "Serkala", 2},
        {"home is the root", std::string("/"), std::nullopt, root / "work" / "Serkala", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's entry, which would otherwise steer rows that expect none; a
        // missing file is no error here.
        fs::remove(root / "cfg" / "user-dirs.dirs");
        if (c.documentsEntry)
            std::ofstream(root / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=" << *c.documentsEntry << "\n";
        setOrUnset("HOME", c.home);
        setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        PathCore core;
        core.initializeDataPaths();
        EXPECT_EQ(core.getSaveGameDataLocation(), c.expected.string());
        EXPECT_EQ(core.getLogFilePath(), (c.expected / "Serkala").string());
        EXPECT_EQ(core.getConfigurationFilePath(), (c.expected / "Serkala.config.json").string());
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(core.warnings().size(), c.warnings);
        // Searching from position 0 matches only a prefix, so a result of 0 would mean a folder
        // directly under the root.
        EXPECT_NE(core.getSaveGameDataLocation().rfind("/Serkala", 0), 0u);
    }
    // Leaves the scratch tree before it is deleted.
    fs::current_path(previous);
    setOrUnset("HOME", home);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
}

} // namespace
