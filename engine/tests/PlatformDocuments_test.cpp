// The user's documents folder from the environment and user-dirs.dirs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "ZylEngine/Platform/System.h"

namespace {

namespace fs = std::filesystem;

/// Sets (or unsets) an environment variable for the test and restores it after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : mName(name)
    {
        // The old value is copied at once, because setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        // An empty mOld means the variable did not exist, so it is removed again rather than left
        // as an empty string.
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Kept as a bare pointer, so the name must outlive the object; the callers pass string
    // literals.
    const char* mName;
    std::optional<std::string> mOld;
};

struct Case {
    const char* name;
    std::optional<std::string> home;
    bool configHome;         // XDG_CONFIG_HOME set to <tmp>/cfg (else unset: $HOME/.config)
    const char* dirsFile;    // contents of user-dirs.dirs, or null for none
    std::string expected;    // "<tmp>" stands for the temporary folder
};

TEST(PlatformDocuments, FolderFollowsTheUserDirsFileAndFallsBackToHomeDocuments)
{
    const fs::path tmp = fs::temp_directory_path() / ("zyl-docs-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    const std::string t = tmp.string();
    // HOME matters twice: it replaces $HOME in the entry and is the base of the Documents
    // fallback. Without HOME an absolute entry still counts, while a $HOME entry gives an empty
    // result, as does a root or relative HOME with no dirs file.
    const Case cases[] = {
        {"home expanded", t, true, "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", t + "/Papers"},
        {"absolute path", t, true, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"config under home", t, false, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", t + "/Docs"},
        {"relative path ignored", t, true, "XDG_DOCUMENTS_DIR=\"Docs\"\n", t + "/Documents"},
        {"commented out", t, true, "  # XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", t + "/Documents"},
        {"no file", t, true, nullptr, t + "/Documents"},
        {"no home, absolute entry", std::nullopt, true, "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"no home at all", std::nullopt, true, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", ""},
        {"home is the root", std::string("/"), true, nullptr, ""},
        {"relative home", std::string("relative"), true, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cfg = c.configHome ? tmp / "cfg" : tmp / ".config";
        // Both possible config folders are cleared, so a dirs file left by the previous case
        // cannot answer for this one.
        fs::remove_all(tmp / "cfg");
        fs::remove_all(tmp / ".config");
        if (c.dirsFile) {
            fs::create_directories(cfg);
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before the folder is looked up.
            std::ofstream(cfg / "user-dirs.dirs") << c.dirsFile;
        }
        // Declared inside the loop, so the real environment is back before the next case saves it.
        ScopedVariable home("HOME", c.home);
        ScopedVariable config("XDG_CONFIG_HOME",
                              c.configHome ? std::optional<std::string>((tmp / "cfg").string()) : std::nullopt);
        EXPECT_EQ(ZylEngine::Platform::getUserDocumentsFolder(), c.expected);
    }
    fs::remove_all(tmp);
}

} // namespace
