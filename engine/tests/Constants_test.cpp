/*
 * Checks how ConstantsService gathers JSON files from the sources of the resource manager into one
 * map and looks values up in it. The fixture builds a core with a log kept in memory, a media
 * folder on disk and a packed archive. A test first writes its media files, then calls addSources,
 * and only then initialize, which reads through the sources registered with the core. Results are
 * checked through the merged constants and through the lines that reached the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"

using namespace ZylEngine;
using Services::ConstantsService;
using Tools::RefPointer;
using Tools::Variant;

namespace {

namespace fs = std::filesystem;

struct MemoryLogListener : Services::LogListener {
    std::vector<std::string> lines;
    void logMessage(const std::string& message, Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        // Only the text is kept, so the tests can tell what was logged but not at which level.
        lines.push_back(message);
    }
};

// A core with a log and a resource manager over a media folder ("MediaDirectory") and, read
// after it, a packed archive ("Patch").
struct ConstantsTest : ::testing::Test {
    // Process id and test name together keep test programs running side by side out of each
    // other's folders. The name is available here because the framework creates the fixture while
    // its test is the current one.
    fs::path dir = fs::temp_directory_path() /
                   ("zyl-constants-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Core core{"ConstantsTest"};
    RefPointer<MemoryLogListener> log{new MemoryLogListener};
    // Null until addSources has run. It is a plain pointer and holds no reference of its own.
    Services::ResourceManager* resources = nullptr;
    RefPointer<ConstantsService> constants{new ConstantsService};

    ConstantsTest()
    {
        // A folder left by an earlier run that had the same process id would otherwise add its
        // files to this test.
        fs::remove_all(dir);
        fs::create_directories(dir / "media" / "constants" / "sub");
        auto* logService = new Services::LogService;
        logService->addListener(log);
        core.addService("LogService", logService);
    }
    ~ConstantsTest() override
    {
        // Gives up the fixture's reference while the core, the log and the files are all still
        // there.
        constants = nullptr;
        fs::remove_all(dir);
    }

    void writeMedia(const std::string& name, const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before anything reads it.
        std::ofstream(dir / "media" / name, std::ios::binary) << text;
    }

    // The order of the two addSource calls matters: the archive comes second, so its values
    // replace those of the folder. The archive is filled and saved before it is handed over as a
    // source.
    void addSources(const std::map<std::string, std::string>& archiveFiles)
    {
        resources = new Services::ResourceManager;
        core.addService("ResourceManager", resources);
        resources->addSource(new IO::FileResourceManagerSource("MediaDirectory", (dir / "media").string()));
        RefPointer<IO::Archiver> archive(new IO::Archiver("Patch", (dir / "patch.data").string(), false));
        for (const auto& [name, text] : archiveFiles)
            archive->writeFile(name, text.data(), static_cast<unsigned>(text.size()));
        archive->save();
        resources->addSource(archive);
    }
};

TEST_F(ConstantsTest, MergesTheJsonFilesOfEverySource)
{
    writeMedia("constants/a.json", R"({ "speed" : 1 , "player" : { "hp" : 10 } , "drops" : [ "a" ] })");
    writeMedia("constants/b.json", R"({ "speed" : 2 , "player" : { "mana" : 5 } , "drops" : [ "b" ] })");
    // The extension is matched without regard to case, so this file counts. The three after it
    // must not be read: one ends in .bak, one lies in a subfolder and one outside the constants
    // folder.
    writeMedia("constants/values.JSON", R"({ "upper" : true })");
    writeMedia("constants/values.json.bak", R"({ "backup" : true })");
    writeMedia("constants/sub/deep.json", R"({ "deep" : true })");
    writeMedia("other.json", R"({ "other" : true })");
    addSources({{"constants/patch.json", R"({ "player" : { "hp" : 12 } , "jump" : 1.5 })"}});

    constants->initialize("constants");

    const Tools::ValueMap& all = constants->getConstants();
    for (const char* key : {"backup", "deep", "other"})
        EXPECT_EQ(all.count(key), 0u) << key;
    EXPECT_TRUE(constants->getConstant("upper").getBool());
    EXPECT_FLOAT_EQ(constants->getConstant("jump").getFloat(), 1.5f);

    // Within the folder the file listed later wins; the archive is read after the folder.
    std::vector<std::string> listed;
    // The order of a directory listing is not fixed, so the test asks the source for it and works
    // out from that which of the two files is read last.
    resources->getSource("MediaDirectory")->getFileList(listed, "constants", false);
    const bool aFirst = std::find(listed.begin(), listed.end(), "constants/a.json") <
                        std::find(listed.begin(), listed.end(), "constants/b.json");
    EXPECT_EQ(constants->getConstant("speed").getInteger(), aFirst ? 2 : 1);
    // Maps are merged entry by entry: the archive replaces hp, 10 by 12, while mana from the
    // folder stays beside it.
    EXPECT_EQ(constants->getConstant("player.hp").getInteger(), 12);
    EXPECT_EQ(constants->getConstant("player.mana").getInteger(), 5);
    const Tools::ValueList& drops = constants->getConstant("drops").getList();
    // Lists are joined rather than replaced, so both entries are there, in the order the files
    // were read.
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].getString(), aFirst ? "a" : "b");
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(ConstantsTest, BadFileIsLoggedAndTheOthersAreRead)
{
    writeMedia("constants/a.json", R"({ "speed" : 1 })");
    // Breaks off after a key that a.json also sets, so the check of speed shows that nothing of
    // the bad file gets in.
    writeMedia("constants/broken.json", R"({ "speed" : )");
    addSources({{"constants/z.json", "not json at all"}});

    constants->initialize("constants");

    EXPECT_EQ(constants->getConstant("speed").getInteger(), 1);
    ASSERT_EQ(log->lines.size(), 2u);
    // Sorting makes the checks independent of the order of reading; "broken.json" comes before
    // "z.json".
    std::sort(log->lines.begin(), log->lines.end());
    // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
    // parser's own message after it open.
    EXPECT_EQ(log->lines[0].rfind("Exception while parsing constants file.  Filename: constants/broken.json, Message: ",
                                  0),
              0u);
    EXPECT_EQ(log->lines[1].rfind("Exception while parsing constants file.  Filename: constants/z.json, Message: ", 0),
              0u);
}

TEST_F(ConstantsTest, LookupsByNameAndDottedPath)
{
    // The same path exists twice, as an entry inside a map and as a key that contains the dot
    // itself.
    writeMedia("constants/a.json", R"({ "player" : { "speed" : 4 } , "player.speed" : 9 })");
    addSources({});
    constants->initialize("constants");

    EXPECT_EQ(constants->getConstant("player.speed").getInteger(), 9); // the whole name first
    EXPECT_EQ(constants->getConstant("player").getMap().at("speed").getInteger(), 4);

    const Variant fallback(3);
    // The addresses are compared: the caller's own object comes back by reference, not a copy. A
    // fallback must therefore outlive the use of the result, and a temporary would not.
    EXPECT_EQ(&constants->getConstant("player.jump", fallback), &fallback);
    EXPECT_THROW(constants->getConstant("player.jump"), Exception);
    try {
        constants->getConstant("missing");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "A value named missing was not included in the VariantMap.");
    }
}

TEST_F(ConstantsTest, NeedsTheResourceManager)
{
    // addSources was not called, so the core has a log but no resource manager.
    EXPECT_THROW(constants->initialize("constants"), Exception);
}

} // namespace
