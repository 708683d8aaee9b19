/*
 * Exercises plug-in loading through the extension manager: by single path, by XML list and by
 * whole folder, with real shared libraries from the testplugins folder. Every test starts from a
 * new core holding a log service and a manager. Results are read back from three places: the
 * manager's list of extensions, the services that plug-ins leave in the core, and the log lines a
 * listener has kept. Most failure tests therefore check both the exception and that no extension
 * was added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Tools/Variant.h"
#include "plugin/TestPluginService.h"

using namespace ZylEngine;
using Services::ExtensionManager;
using Tools::RefPointer;
using Tools::ValueMap;
using Tools::Variant;

namespace {

// Keeps the text and level of each line in the order logged and drops the other three arguments,
// so tests can compare a whole log at once.
struct MemoryLogListener : Services::LogListener {
    std::vector<std::pair<std::string, Services::LogLevel>> lines;
    void logMessage(const std::string& message, Services::LogLevel level, const std::string&, const std::string&,
                    const std::string&) override
    {
        lines.emplace_back(message, level);
    }
};

// A core with a log and an extension manager over the test plug-ins beside the test program.
struct ExtensionsTest : ::testing::Test {
    Core core{"ExtensionsTest"};
    // Counted pointer, because the test goes on reading the lines after the listener has also been
    // given to the log service.
    RefPointer<MemoryLogListener> log{new MemoryLogListener};
    // The fixture does not delete this: the constructor hands it to the core, and the raw pointer
    // is used only while the core member exists.
    ExtensionManager* manager = new ExtensionManager;

    ExtensionsTest()
    {
        auto* logService = new Services::LogService;
        // The listener is attached before any service reaches the core. The first test compares
        // the complete log with five load lines, so registering the services must not log
        // anything.
        logService->addListener(log);
        core.addService("LogService", logService);
        core.addService("ExtensionManager", manager);
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& line : log->lines)
            out.push_back(line.first);
        return out;
    }

    // Matches a complete line, not a part of one, so the path in the line has to be spelled
    // exactly as it was logged.
    bool logged(const std::string& message) const
    {
        const auto all = messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    // Plug-ins register under their own name plus "Service": "ZylTestPlugin" is found as
    // "ZylTestPluginService". The cast is unchecked, but a null result stays null, which tests use
    // to show that nothing was registered.
    TestPluginService* pluginService(const std::string& name) const
    {
        return static_cast<TestPluginService*>(core.findService(name + "Service"));
    }

    std::vector<std::string> extensionNames() const
    {
        std::vector<std::string> names;
        for (const auto& extension : manager->getExtensions())
            names.emplace_back(extension->getName());
        return names;
    }

    // The callback works on the fixture's core while parse() runs, so extensions are loaded during
    // the call and a failed load reaches the caller as an exception from here.
    void parseList(const std::string& xml)
    {
        RefPointer<IO::XMLParser> parser(
            new IO::XMLParser(new Services::ExtensionConfigXMLParserCallback(core), xml));
        parser->parse();
    }
};

TEST_F(ExtensionsTest, LoadsPluginAfterItsDependencyAndPassesConfigValues)
{
    ValueMap values;
    values["greeting"] = Variant("hello");
    // Written as in a list made for the other platform: backslash and ".dll".
    manager->loadExtension("testplugins\\ZylTestPlugin.dll", values);

    TestPluginService* service = pluginService("ZylTestPlugin");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->getValues().at("greeting").getString(), "hello");
    EXPECT_EQ(service->getDependencyValue(), 42);
    EXPECT_EQ(std::string(manager->getExtension("ZylTestPlugin")->getVersion()), "1.0");
    // The dependency is opened as a library only. It shows up in the log below but gets no entry
    // of its own in the manager's list.
    EXPECT_EQ(extensionNames(), std::vector<std::string>{"ZylTestPlugin"});

    // The dependency's lines must fall between the start and the success line of the plug-in that
    // needs it. Paths are logged as they were passed in, so the plug-in keeps its backslash and
    // ".dll".
    const std::vector<std::string> expected = {
        "Loading extension: testplugins\\ZylTestPlugin.dll",
        "Loading dependencies for: testplugins\\ZylTestPlugin.dll",
        "Loading extension: testplugins/ZylTestPluginDependency.so",
        "Dependency library loaded: testplugins/ZylTestPluginDependency.so",
        "Extension loaded successfully: testplugins\\ZylTestPlugin.dll",
    };
    EXPECT_EQ(messages(), expected);
}

TEST_F(ExtensionsTest, PathIsLoadedOnceIgnoringCaseAndStaysMarkedAfterClear)
{
    manager->loadExtension("testplugins/ZylTestPlugin.so", ValueMap());
    // Both numbers are taken after the first load; the repeated loads below must leave them
    // unchanged, which shows that a repeat neither logs nor initializes.
    const size_t lines = log->lines.size();
    const int initialized = pluginService("ZylTestPlugin")->getInitializeCount();

    manager->loadExtension("TestPlugins/zyltestplugin.SO", ValueMap());
    // A leading "./", a doubled slash and the other platform's ending still name the same plug-in.
    manager->loadExtension("./testplugins//ZylTestPlugin.dll", ValueMap());
    EXPECT_EQ(manager->getExtensions().size(), 1u);

    // clear() empties the list but not the record of loaded paths, so the next load returns
    // quietly without a new entry. The plug-in's service also stays in the core, which is why it
    // can still be asked for its count.
    manager->clear();
    EXPECT_TRUE(manager->getExtensions().empty());
    manager->loadExtension("testplugins/ZylTestPlugin.so", ValueMap());
    EXPECT_TRUE(manager->getExtensions().empty());
    EXPECT_EQ(log->lines.size(), lines);
    EXPECT_EQ(pluginService("ZylTestPlugin")->getInitializeCount(), initialized);
}

TEST_F(ExtensionsTest, RefusesPathsOutsideThePluginFolder)
{
    // Names a plug-in that other tests load, so its refusal comes from the path being absolute and
    // not from a file that cannot be found.
    const std::string inside = manager->getPluginDirectory() + "/testplugins/ZylTestPlugin.so";
    // The third path would end inside the plug-in folder once resolved, yet it is refused too: a
    // ".." step is enough.
    for (const std::string& path : {inside, std::string("../bin/testplugins/ZylTestPlugin.so"),
                                   std::string("testplugins/../testplugins/ZylTestPlugin.so"),
                                   std::string("testplugins\\..\\..\\x.dll"), std::string("")}) {
        SCOPED_TRACE(path);
        log->lines.clear();
        try {
            manager->loadExtension(path, ValueMap());
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_NE(e.getMessage().find("Refusing to load extension '" + path + "'"), std::string::npos);
        }
        // A single line at error level means the refusal came before the usual "Loading extension"
        // line was logged.
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines[0].second, Services::Error);
    }
    EXPECT_TRUE(manager->getExtensions().empty());
    EXPECT_EQ(pluginService("ZylTestPlugin"), nullptr);
}

TEST_F(ExtensionsTest, FailuresThrowAndLeaveThePathLoadableLater)
{
    const struct {
        std::string path;
        bool failInitialize;
        std::string message;
    } cases[] = {
        {"testplugins/Missing.so", false, "Unable to load library 'testplugins/Missing.so'"},
        {"testplugins/ZylTestPluginDependency.so", false,
         "Factory function missing in extension: testplugins/ZylTestPluginDependency.so"},
        {"testplugins/ZylTestPluginB.so", true, "ZylTestPluginB failed to initialize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ValueMap values;
        // Passed in each case, but true only in the third, where it makes the plug-in's own
        // initialize throw.
        values["fail"] = Variant(c.failInitialize);
        try {
            manager->loadExtension(c.path, values);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
        EXPECT_FALSE(logged("Extension loaded successfully: " + c.path));
    }
    EXPECT_TRUE(manager->getExtensions().empty());

    // The plug-in whose initialize threw is tried again.
    manager->loadExtension("testplugins/ZylTestPluginB.so", ValueMap());
    // This time no "fail" value is passed. The path loads because only a finished load marks it,
    // in contrast to the path that stays marked after clear().
    EXPECT_EQ(extensionNames(), std::vector<std::string>{"ZylTestPluginB"});
}

TEST_F(ExtensionsTest, MissingDependencyEndsTheListButNotThePlugin)
{
    // ZylTestPluginB lists Missing.dll before the dependency library.
    manager->loadExtension("testplugins/ZylTestPluginB.so", ValueMap());
    EXPECT_EQ(extensionNames(), std::vector<std::string>{"ZylTestPluginB"});
    EXPECT_TRUE(logged("Loading extension: testplugins/Missing.dll"));
    // The first dependency that fails ends the walk through the list, so the second is not even
    // started, while the plug-in itself still counts as loaded.
    EXPECT_FALSE(logged("Loading extension: testplugins/ZylTestPluginDependency.so"));
}

TEST_F(ExtensionsTest, GetExtensionMatchesNamesExactly)
{
    manager->loadExtension("testplugins/ZylTestPluginB.so", ValueMap());
    EXPECT_EQ(std::string(manager->getExtension("ZylTestPluginB")->getName()), "ZylTestPluginB");
    try {
        // Loading ignores case in paths, but looking up by name does not, and an unknown name
        // throws instead of giving null.
        manager->getExtension("zyltestpluginb");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "No extension loaded with name 'zyltestpluginb'");
    }
}

TEST_F(ExtensionsTest, ListLoadsEntriesInOrderUntilOneFails)
{
    // Three top-level elements with no common root. Tag and attribute are accepted as "Extension
    // Path" and as "extension path", and the notes element is skipped. The second entry fails, so
    // the third is not reached.
    const std::string xml = R"(<Extension Path="testplugins\ZylTestPluginB.dll">
  <notes author="x"><note/></notes>
  <ConfigValues>
    <value name="speed"><integer data="7"/></value>
    <value name="player"><valuemap><value name="name"><string data="Ann"/></value></valuemap></value>
  </ConfigValues>
</Extension>
<extension path="testplugins/Missing.dll"/>
<extension path="testplugins/ZylTestPlugin.dll"/>
)";
    try {
        parseList(xml);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unable to load library 'testplugins/Missing.dll'");
    }
    EXPECT_EQ(extensionNames(), std::vector<std::string>{"ZylTestPluginB"});
    const ValueMap& values = pluginService("ZylTestPluginB")->getValues();
    // Only the two entries under ConfigValues count; the skipped notes add nothing.
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("speed").getInteger(), 7);
    EXPECT_EQ(values.at("player").getMap().at("name").getString(), "Ann");
}

TEST_F(ExtensionsTest, ListWithAnotherRootElementLoadsNothing)
{
    try {
        // The inner entry would load by itself, so what is refused here is the wrapping element.
        parseList(R"(<extensions><extension path="testplugins/ZylTestPluginB.so"/></extensions>)");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unsupported tag encountered in StudioConfigXMLParserCallback - extensions");
    }
    EXPECT_TRUE(manager->getExtensions().empty());
}

TEST_F(ExtensionsTest, LoadDirectoryLoadsEveryPluginAndLogsTheRest)
{
    manager->loadDirectory("testplugins");
    std::vector<std::string> names = extensionNames();
    // Sorted first because the order in which a folder is walked is no part of the check. The
    // dependency library lies in the same folder but has no factory function, so it is not among
    // the names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ZylTestPlugin", "ZylTestPluginB"}));
    EXPECT_EQ(pluginService("ZylTestPlugin")->getDependencyValue(), 42);

    log->lines.clear();
    manager->loadDirectory("../testplugins");
    manager->loadDirectory("no-such-folder");
    EXPECT_EQ(manager->getExtensions().size(), 2u);
    // Neither call throws or adds an extension, and together they log one error, so one of the two
    // returns without a word.
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0].second, Services::Error);
}

} // namespace
