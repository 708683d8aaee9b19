/*
 * Checks the Core object: its registry of services, the global access to the current core, the
 * configuration tree and its file, the start-up steps for log and messages, and the hooks through
 * which lower layers log. Tests that touch files run in a temporary working directory, since the
 * core uses relative paths such as config/Game.config. Several tests end the life of a core on
 * purpose, to see what remains afterwards of files, services and global state. Log output is
 * watched through a listener that keeps its lines in memory.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;
using Tools::RefPointer;
using Tools::ValueMap;
using Tools::Variant;

namespace {

namespace fs = std::filesystem;

struct NamedService : Base::Service {
    explicit NamedService(std::string name) : name(std::move(name)) {}
    std::string getClassName() const override { return name; }
    std::string name;
};

// The level is stored as a plain int, which the tests compare directly with the enumerators of
// Services.
struct Line {
    std::string message;
    int level;
};

struct MemoryLogListener : Services::LogListener {
    std::vector<Line> lines;
    void logMessage(const std::string& message, Services::LogLevel level, const std::string&, const std::string&,
                    const std::string&) override
    {
        lines.push_back({message, static_cast<int>(level)});
    }
};

// Opens the protected start-up steps to the tests.
class TestCore : public Core {
public:
    using Core::Core;
    using Core::initializeConfiguration;
    using Core::initializeLog;
    using Core::initializeMessageService;
};

// Reads in binary so that "\r\n" line ends can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs each test in a fresh working directory of its own.
struct InTempDir : ::testing::Test {
    // Taken by the member initializer, before the constructor body changes the directory.
    fs::path previous = fs::current_path();
    fs::path dir;
    InTempDir()
    {
        dir = fs::temp_directory_path() / ("zyl-core-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The tests write into config with std::ofstream, which creates files but no folders.
        fs::create_directories(dir / "config");
        // The working directory belongs to the whole process, so tests with this fixture must not
        // run at the same time in several threads of it.
        fs::current_path(dir);
    }
    ~InTempDir() override
    {
        // Leaves the folder before deleting it, so the process is not left in a directory that is
        // gone. Cores local to the test body are destroyed earlier, while the temporary directory
        // is still current.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
};

TEST(Core, RegistersServicesByUniqueName)
{
    RefPointer<Core> core(new Core("Registry"));
    RefPointer<NamedService> first(new NamedService("Alpha"));
    core->addService("Alpha", first);
    EXPECT_EQ(core->getService("Alpha"), first.get());
    // One reference is held here and one by the core.
    EXPECT_EQ(first->getReferenceCount(), 2u);

    RefPointer<NamedService> second(new NamedService("Alpha"));
    try {
        core->addService("Alpha", second);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Service of type 'Alpha' already exists");
    }
    EXPECT_EQ(core->getService("Alpha"), first.get());
    // Back to the caller's single reference: a refused service is not held on to, and the one
    // registered first stays in place.
    EXPECT_EQ(second->getReferenceCount(), 1u);

    try {
        core->getService("Beta");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error - A service named Beta does not exist.");
    }
    // findService reports a missing name with null where getService throws. Names are also
    // case-sensitive, as the next line shows.
    EXPECT_EQ(core->findService("Beta"), nullptr);
    EXPECT_THROW(core->getService("alpha"), Exception);
}

TEST(Core, GetReturnsTheNewestLiveCore)
{
    RefPointer<Core> a(new Core("A"));
    EXPECT_EQ(&Core::Get(), a.get());
    {
        RefPointer<Core> b(new Core("B", "2.0"));
        // A newer core takes over as the current one while the older is still alive.
        EXPECT_EQ(&Core::Get(), b.get());
        EXPECT_EQ(Core::Get().getApplicationVersion(), "2.0");
    }
    // The destroyed core is never handed out again.
    EXPECT_EQ(Core::GetPointer(), nullptr);
    // When the newest core dies, access does not fall back to the older one, although a still
    // exists. GetPointer then gives null and Get throws.
    EXPECT_THROW(Core::Get(), Exception);
    a.release();
    EXPECT_EQ(Core::GetPointer(), nullptr);

    Core plain;
    EXPECT_EQ(plain.getApplicationName(), "ZylProject");
    // The primary thread is the one that constructs the core, given as the kernel's thread id.
    EXPECT_EQ(plain.getPrimaryThreadID(), static_cast<int>(::gettid()));
    EXPECT_TRUE(plain.getFrameCapEnabled());
    EXPECT_EQ(plain.getFrameCapMaxFPS(), 120.0f);
    EXPECT_EQ(plain.getTotalFrames(), 0.0f);
}

TEST(Core, ConfigurationPathsCreateNestedMaps)
{
    Core core("Config");
    // Each part of the dotted path but the last names a map, and missing ones are created on the
    // way: graphics, then window inside it, then the value under width.
    core.setConfigurationOption("graphics.window.width", Variant(800));
    EXPECT_EQ(core.getConfigurationOption("graphics.window.width", Variant(0)).getInteger(), 800);
    EXPECT_EQ(core.getConfiguration().at("graphics").getMap().at("window").getMap().size(), 1u);
    // The maps exist here but the last key does not, so the fallback is returned.
    EXPECT_EQ(core.getConfigurationOption("graphics.window.height", Variant(600)).getInteger(), 600);

    core.setConfigurationOption("graphics.window.width", Variant(1024));
    EXPECT_EQ(core.getConfigurationOption("graphics.window.width", Variant(0)).getInteger(), 1024);

    // With a number stored under "a", a path such as "a.b" would need a map in its place. Setting
    // and clearing both refuse this with an exception, and the number stays.
    core.setConfigurationOption("a", Variant(5));
    try {
        core.setConfigurationOption("a.b", Variant(1));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error in Core::setConfigurationOption - Attempt to add child to non-map entry.  "
                                  "Path:a.b, Non-Map Entry: a");
    }
    EXPECT_THROW(core.clearConfigurationOption("a.b.c"), Exception);
    EXPECT_EQ(core.getConfigurationOption("a", Variant(0)).getInteger(), 5);

    // Clearing a path that was never set still creates the maps leading to it, so x appears as an
    // empty map.
    core.clearConfigurationOption("x.y");
    ASSERT_EQ(core.getConfiguration().count("x"), 1u);
    EXPECT_TRUE(core.getConfiguration().at("x").getMap().empty());

    // Only the last entry is removed; the maps above it stay even when they become empty.
    core.clearConfigurationOption("graphics.window.width");
    EXPECT_TRUE(core.getConfiguration().at("graphics").getMap().at("window").getMap().empty());
}

TEST_F(InTempDir, ConfigurationRoundTripsThroughItsFile)
{
    {
        TestCore core("Game");
        core.initializeConfiguration(""); // no file yet: logged, nothing else
        // An empty file name makes the core derive one from the application name.
        EXPECT_EQ(core.getConfigurationFile(), "config/Game.config");
        EXPECT_TRUE(core.getConfiguration().empty());
        core.setConfigurationOption("graphics.window.width", Variant(800));
        core.setConfigurationOption("name", Variant("Zyl"));
        // Saved explicitly, and the core is gone before the second one reads, so the values can
        // only come from the file.
        core.saveConfiguration();
    }
    EXPECT_TRUE(fs::exists("config/Game.config"));
    // A successful save leaves neither a temporary file nor a backup behind.
    for (const auto& entry : fs::directory_iterator("config"))
        EXPECT_EQ(entry.path().filename(), "Game.config") << "nothing is left beside the file";

    TestCore again("Game");
    again.initializeConfiguration("");
    EXPECT_EQ(again.getConfigurationOption("graphics.window.width", Variant(0)).getInteger(), 800);
    EXPECT_EQ(again.getConfigurationOption("name", Variant("")).getString(), "Zyl");
}

TEST_F(InTempDir, MalformedConfigurationIsKeptAsideAndLoggedAsError)
{
    // The entry for width is valid and comes before the error, so a reader that took over values
    // as it went would be caught by the check for an empty configuration.
    const std::string broken = "{\r\n   \"width\" : 800,\r\n   \"height\" : oops\r\n";
    { std::ofstream("config/Game.config", std::ios::binary) << broken; }

    TestCore core("Game");
    // The log has to be up, with the listener attached, before the configuration is read;
    // otherwise the error message could not be seen here.
    core.initializeLog({}, "", ".log");
    RefPointer<MemoryLogListener> memory(new MemoryLogListener);
    static_cast<Services::LogService*>(core.getService("LogService"))->addListener(memory);
    core.initializeConfiguration("");

    // An ASSERT, because the next lines index the first entry.
    ASSERT_GE(memory->lines.size(), 1u);
    EXPECT_EQ(memory->lines[0].message.rfind("Error while reading config file: ", 0), 0u) << memory->lines[0].message;
    EXPECT_EQ(memory->lines[0].level, Services::Error);
    // Nothing half-read is taken over, and the user's file survives a later save.
    EXPECT_TRUE(core.getConfiguration().empty());
    EXPECT_EQ(readFile("config/Game.config.bak"), broken);

    core.setConfigurationOption("volume", Variant(3));
    core.saveConfiguration();
    // The save writes a new Game.config but must not touch the backup, which holds the only copy
    // of the user's text.
    EXPECT_EQ(readFile("config/Game.config.bak"), broken);
    EXPECT_NE(readFile("config/Game.config").find("volume"), std::string::npos);
}

TEST_F(InTempDir, FailedSaveLeavesTheOldFileWhole)
{
    TestCore core("Game");
    core.initializeConfiguration("config/Game.config");
    core.setConfigurationOption("a", Variant(1));
    core.saveConfiguration();
    // The file as the good save left it, to be compared after the failing one.
    const std::string saved = readFile("config/Game.config");

    // A limit on the size of the files this process writes makes the new file fall short, so
    // the save fails before the rename (the limit's signal ignored, the write reports EFBIG).
    core.setConfigurationOption("b", Variant(2));
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit drops, to 8 bytes. The hard limit stays, since a process without
    // privileges could not raise it again.
    const struct rlimit small = {8, limit.rlim_max};
    // By default SIGXFSZ ends the process, and the test program with it, before the write could
    // return an error.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // An EXPECT, so that the test goes on and puts the limit back even if nothing is thrown.
    EXPECT_THROW(core.saveConfiguration(), Exception);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The limit is lifted before the old handling returns, so no write can meet the small limit
    // with the signal active again.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(readFile("config/Game.config"), saved);
    for (const auto& entry : fs::directory_iterator("config"))
        EXPECT_EQ(entry.path().filename(), "Game.config") << "nothing is left beside the file";
}

TEST_F(InTempDir, LogStepWritesTheApplicationLogAndLibraryLogs)
{
    {
        TestCore core("Demo");
        // Libraries named in the list get a log file of their own beside the main one, here
        // Demo-ZylAudio.log. With an empty log name the application name is used for the files.
        core.initializeLog({"ZylAudio"}, "", ".log");
        auto* log = static_cast<Services::LogService*>(core.getService("LogService"));
        // Written without library, class or method, so the line ends right after the message. The
        // next one carries all three and gets the "Encountered in" part in the main log.
        log->write("general", Services::Event, "", "", "");
        log->write("sound", Services::Warning, "ZylAudio", "Sound", "play");
    }
    const std::string main = readFile("Demo.log");
    EXPECT_NE(main.find("Event: general\r\n"), std::string::npos) << main;
    EXPECT_NE(main.find("Warning: sound        [Encountered in ZylAudio::Sound::play]\r\n"), std::string::npos);
    const std::string audio = readFile("Demo-ZylAudio.log");
    // The library log takes only the lines of its own library, while the main log holds both.
    EXPECT_EQ(audio.find("general"), std::string::npos);
    EXPECT_NE(audio.find(" - Warning: sound"), std::string::npos) << audio;

    TestCore named("Demo");
    // A given name replaces the application name, and the extension is passed with its dot.
    named.initializeLog({}, "Custom", ".txt");
    EXPECT_TRUE(fs::exists("Custom.txt"));
    EXPECT_EQ(named.getService("LogService")->getClassName(), "LogService");
}

TEST(Core, WindowClosedMessageQuits)
{
    RefPointer<TestCore> core(new TestCore("Window"));
    core->initializeMessageService();
    EXPECT_FALSE(core->getQuit());
    // The message is handled before broadcastMessage returns, so the quit flag can be checked
    // straight away without running a frame.
    static_cast<Services::MessageService*>(core->getService("MessageService"))
        ->broadcastMessage("Window.OnClosed", ValueMap());
    EXPECT_TRUE(core->getQuit());
}

TEST(Core, MessageServiceOutlivingItsCoreDoesNotCallIntoIt)
{
    // This reference keeps the service alive after its core is destroyed. A listener still
    // registered then would lead the broadcast below into a dead object.
    RefPointer<Services::MessageService> kept;
    {
        TestCore core("Window");
        core.initializeMessageService();
        kept = static_cast<Services::MessageService*>(core.getService("MessageService"));
    }
    kept->broadcastMessage("Window.OnClosed", ValueMap());
    // The core took its listener away, and the node that held it went with it.
    EXPECT_EQ(kept->getListenerMap().findChild("Window"), nullptr);
}

TEST(Core, LowerLayersLogThroughTheCoresLogService)
{
    // Declared outside the block, so the collected lines can still be read once the core and its
    // log service are gone.
    RefPointer<MemoryLogListener> memory(new MemoryLogListener);
    {
        Core core("Hooks");
        RefPointer<Services::LogService> log(new Services::LogService);
        log->addListener(memory);
        core.addService("LogService", log);

        // Each hook finds the log service through the current core. The platform hook carries its
        // level over to the log, while the other two take only a text, and the value hook's line
        // arrives as an Event.
        Platform::writePlatformLog(Platform::PlatformLogLevel::Error, "platform failed");
        Platform::writePlatformLog(Platform::PlatformLogLevel::Warning, "platform warned");
        Tools::valueLogEvent("value note");
        IO::logXMLMessage("xml note");
    }
    ASSERT_EQ(memory->lines.size(), 4u);
    EXPECT_EQ(memory->lines[0].message, "platform failed");
    EXPECT_EQ(memory->lines[0].level, Services::Error);
    EXPECT_EQ(memory->lines[1].level, Services::Warning);
    EXPECT_EQ(memory->lines[2].message, "value note");
    EXPECT_EQ(memory->lines[2].level, Services::Event);
    EXPECT_EQ(memory->lines[3].message, "xml note");

    // Without a core the lines go to stderr and nowhere else.
    ::testing::internal::CaptureStderr();
    Platform::writePlatformLog(Platform::PlatformLogLevel::Error, "no core");
    Tools::valueLogEvent("no core either");
    IO::logXMLMessage("nor here");
    // Both the prefix and the order are fixed: the platform hook writes "ERROR: " and the other
    // two write "Event: ". The listener's count, still four, shows that no line took the old way.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: no core\nEvent: no core either\nEvent: nor here\n");
    EXPECT_EQ(memory->lines.size(), 4u);
}

} // namespace
