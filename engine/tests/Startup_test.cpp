/*
 * Starts a complete core in a scratch folder and judges it from two sides: the live services while
 * it runs, and the log file read back afterwards. The first two tests write configuration and
 * extension lists under relative paths, call initialize() and shutdown(), and read the log once
 * the core is gone. The third makes one step throw and looks at what had been registered by then.
 * The working directory and the timer belong to the whole process, so the fixture's destructor
 * resets both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"
#include "plugin/TestPluginService.h"

using namespace ZylEngine;
using Tools::ValueMap;

namespace {

namespace fs = std::filesystem;

class StartupCore : public Core {
public:
    using Core::Core;
    const std::vector<std::string>& getServiceOrder() const { return mServiceOrder; }
};

// A core whose resource step fails.
class FailingCore : public StartupCore {
public:
    using StartupCore::StartupCore;

protected:
    // Throws in place of the base step, so start-up stops after the scheduler and before a
    // ResourceManager is registered.
    void intializeResources() override { throw Exception("no resources today"); }
};

// Counts calls without looking at the message name, so it must be added for just the message under
// test.
struct Counter : Base::MessageListener2 {
    int count = 0;
    void onMessage(const std::string&, const ValueMap&) override { ++count; }
};

// Runs each test in a fresh working directory of its own.
struct StartupTest : ::testing::Test {
    // Member initialisers run before the constructor body, so this holds the directory from before
    // the change below.
    fs::path previous = fs::current_path();
    fs::path dir;

    StartupTest()
    {
        // The process id separates runs at the same time, and the test name separates tests within
        // one process.
        dir = fs::temp_directory_path() / ("zyl-startup-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "media");
        fs::current_path(dir);
    }
    ~StartupTest() override
    {
        Platform::Timer::setTime(0);
        // Leave the folder before deleting it; otherwise the process would be left with a working
        // directory that no longer exists.
        fs::current_path(previous);
        fs::remove_all(dir);
    }

    // The temporary stream closes at the end of the statement, so the text is on file before the
    // core is started.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    static std::vector<std::string> logLines(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        // Each line is "HH:MM:SS - " followed by the level and the message.
        for (std::string line : Tools::SplitString(text.str(), "\n", false, false, false)) {
            line = Tools::TrimString(line, "\r");
            // In "12:34:56 - Event: x" the time fills indexes 0 to 7 and " - " fills 8 to 10, so
            // the text starts at 11. Lines without that stamp are kept whole.
            if (line.size() > 11 && line.compare(8, 3, " - ") == 0)
                line.erase(0, 11);
            lines.push_back(line);
        }
        return lines;
    }

    // Both ends must match on the same line, which lets a test skip a middle part such as a
    // parser's own wording.
    static bool hasLine(const std::vector<std::string>& lines, const std::string& prefix, const std::string& suffix = "")
    {
        for (const std::string& line : lines)
            if (Tools::StringStartWith(line, prefix) && Tools::StringEndsWith(line, suffix))
                return true;
        return false;
    }
};

TEST_F(StartupTest, RunsTheStepsInOrderAndLoadsTheListedPlugins)
{
    // The core's name picks its files: "StartupTest" leads to config/StartupTest.config,
    // config/StartupTest.extensions.xml and StartupTest.log.
    write("config/StartupTest.config", R"({ "Window" : { "Width" : 800 } })");
    write("config/common.extensions.xml", R"(<extension path="testplugins\ZylTestPlugin.dll">
  <configvalues><value name="greeting"><string data="hello"/></value></configvalues>
</extension>
)");
    // Set before the core exists, so the clean-up interval counts from 5000: at 5002.5 it is not
    // yet due, at 5003.5 it has passed 5003.
    Platform::Timer::setTime(5000.0);
    {
        // The enclosing block destroys the core before its log is read below.
        StartupCore core("StartupTest", "1.2");
        core.initialize();

        const std::vector<std::string> services = {"LogService",         "MessageService",   "ClassFactory",
                                                   "ThreadPool",         "ExtensionManager", "PerformanceMonitor",
                                                   "SchedulerService",   "ResourceManager",  "ZylTestPluginService"};
        // The plugin's service comes last because extensions are loaded after the built-in
        // services are registered.
        EXPECT_EQ(core.getServiceOrder(), services);

        auto* plugin = static_cast<TestPluginService*>(core.getService("ZylTestPluginService"));
        EXPECT_EQ(plugin->getValues().at("greeting").getString(), "hello");
        EXPECT_EQ(plugin->getDependencyValue(), 42);
        // The dotted name reaches Width inside Window. The fallback of 0 differs from 800, so a
        // failed lookup would show.
        EXPECT_EQ(core.getConfigurationOption("Window.Width", Tools::Variant(0)).getInteger(), 800);

        auto& factory = static_cast<Services::ClassFactory&>(*core.getService("ClassFactory"));
        for (const char* name : {"ZylEngine.Meters", "PagedPosition2D", "PagedPosition3D"})
            EXPECT_TRUE(factory.factoryExists(name)) << name;
        auto& resources = static_cast<Services::ResourceManager&>(*core.getService("ResourceManager"));
        EXPECT_NE(resources.getSource("MediaDirectory"), nullptr);

        // The clean-up message goes out every 3 seconds.
        Tools::RefPointer<Counter> cleanups(new Counter);
        static_cast<Services::MessageService*>(core.getService("MessageService"))
            ->addListener("Core.OnCleanUp", cleanups);
        auto* scheduler = static_cast<Services::SchedulerService*>(core.getService("SchedulerService"));
        Platform::Timer::setTime(5002.5);
        // The frame time passed is 0, yet the second call below sends the message: what is due
        // depends on the timer.
        scheduler->onFrameUpdate(core, 0.0f);
        EXPECT_EQ(cleanups->count, 0);
        Platform::Timer::setTime(5003.5);
        scheduler->onFrameUpdate(core, 0.0f);
        EXPECT_EQ(cleanups->count, 1);

        core.shutdown();
    }

    const std::vector<std::string> lines = logLines("StartupTest.log");
    std::vector<std::string> steps;
    // The cut-off prefix matches both "Initializing" and "Initialization"; substr(7) then drops
    // "Event: ".
    for (const std::string& line : lines)
        if (Tools::StringStartWith(line, "Event: Initializ"))
            steps.push_back(line.substr(7));
    const std::vector<std::string> expected = {
        "Initializing StartupTest v1.2",
        "Initializing Message Service...",
        "Initializing Class Factory Service...",
        "Initializing Thread Pool Service...",
        "Initializing Extensions Service...",
        "Initializing Performance Monitor Service...",
        "Initializing Default Message Callbacks...",
        "Initializing Scheduler Service...",
        "Initializing Default Scheduled Callbacks...",
        "Initializing Resource Manager Service...",
        "Initializing Resource Manager Sources...",
        "Initializing Static Libraries...",
        "Initializing Graphics Library...",
        "Initializing Input Library...",
        "Initializing Input Actions...",
        "Initializing GUI Library...",
        "Initializing Audio Library...",
        "Initializing Extensions...",
        "Initialization Complete",
    };
    EXPECT_EQ(steps, expected);

    const std::string cores = std::to_string(Services::ThreadPool::getCPUCount());
    EXPECT_TRUE(hasLine(lines, "Event: Creating ThreadPool with " + cores + " threads. (" + cores + " CPU Cores)"));
    EXPECT_TRUE(hasLine(lines, "Event: Extension loaded successfully: testplugins\\ZylTestPlugin.dll"));
    // No list was written under the core's own name. That is logged as an event, not as an error,
    // so the check for no "ERROR: " line can hold as well.
    EXPECT_TRUE(hasLine(lines, "Event: *** Unhandled exception setting up Extensions: ",
                        " from file config/StartupTest.extensions.xml ***"));
    EXPECT_FALSE(hasLine(lines, "ERROR: "));
}

TEST_F(StartupTest, BadConfigurationAndBadListsAreLoggedAndStartUpCompletes)
{
    // The JSON ends after the colon, so parsing fails and the configuration stays empty. A core
    // built without a name uses "ZylProject" for its files.
    write("config/ZylProject.config", "{ \"Window\" : ");
    write("config/ZylProject.extensions.xml", R"(<extension path="/usr/lib/evil.so"/>)");
    {
        StartupCore core;
        core.initialize();
        EXPECT_EQ(core.getConfigurationFile(), "config/ZylProject.config");
        EXPECT_TRUE(core.getConfiguration().empty());
        // The nine services of the test above without the plugin's.
        EXPECT_EQ(core.getServiceOrder().size(), 8u);
        core.shutdown();
    }

    const std::vector<std::string> lines = logLines("ZylProject.log");
    EXPECT_TRUE(hasLine(lines, "ERROR: Error while reading config file: "));
    EXPECT_TRUE(hasLine(lines, "Event: *** Unhandled exception setting up Extensions: ",
                        " from file config/common.extensions.xml ***"));
    // A refused entry is logged twice: as an error with the path, and as an event that names the
    // list it came from.
    EXPECT_TRUE(hasLine(lines, "ERROR: Refusing to load extension '/usr/lib/evil.so'"));
    EXPECT_TRUE(hasLine(lines, "Event: *** Unhandled exception setting up Extensions: Refusing to load extension",
                        " from file config/ZylProject.extensions.xml ***"));
    EXPECT_TRUE(hasLine(lines, "Event: Initialization Complete"));
}

TEST_F(StartupTest, FailingStepReachesTheCallerWithEarlierServicesRegistered)
{
    FailingCore core("FailingCore");
    try {
        core.initialize();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The exception leaves initialize() with its text unchanged.
        EXPECT_EQ(e.getMessage(), "no resources today");
    }
    const std::vector<std::string> services = {"LogService",       "MessageService",     "ClassFactory",    "ThreadPool",
                                               "ExtensionManager", "PerformanceMonitor", "SchedulerService"};
    EXPECT_EQ(core.getServiceOrder(), services);
    // Shutting down after a failed start must work too; an exception escaping here would fail the
    // test.
    core.shutdown();
}

} // namespace
