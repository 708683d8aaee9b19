/*
 * Checks how key binding text files become bindings in an InputManager. The tests write small
 * files into a temporary directory, load them through the manager and compare the result with
 * plain expected values. The fixture holds the core, the directory and the manager, and gtest
 * builds it anew for each test, so bindings do not carry over between tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "ZylInput/InputManager.h"

using namespace ZylInput;
using ZylEngine::Tools::RefPointer;

namespace {

struct Expected {
    std::string device, element, action;
    float scale;
    bool invert;
};

struct KeyBindingsFileTest : ::testing::Test {
    // Members are destroyed in reverse order, so the manager's reference goes before the directory
    // and the core fixture.
    ZylInputTest::CoreFixture<> fixture;
    ZylInputTest::TempDir dir;
    RefPointer<InputManager> manager{new InputManager};

    std::string write(const std::string& name, const std::string& bytes)
    {
        const auto path = dir.path / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps the line endings exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::vector<Expected> bindings() const
    {
        std::vector<Expected> out;
        for (const auto& b : manager->getBindings())
            out.push_back({b.getDeviceName(), b.getElementName(), b.getActionName(), b.getScale(), b.getInvert()});
        return out;
    }
};

} // namespace

TEST_F(KeyBindingsFileTest, LinesGiveBindings)
{
    struct Case {
        const char* text;
        std::vector<Expected> expected;
    };
    // Empty fields are dropped, so "Keyboard::W:Camera.Move Up" still has three; lines with two or
    // six fields give no binding. Scale defaults to 1, and "abc" gives 0. Invert accepts "TRUE"
    // but not "yes". A repeated device, element and action updates the first entry: scale 3
    // becomes 0.25 with invert set, so three lines leave two bindings.
    const Case cases[] = {
        {"Keyboard:W:Camera.Move Forward", {{"Keyboard", "W", "Camera.Move Forward", 1.0f, false}}},
        {"Mouse:Y Axis:Camera.Pitch:0.5:true\n", {{"Mouse", "Y Axis", "Camera.Pitch", 0.5f, true}}},
        {"Keyboard::W:Camera.Move Up", {{"Keyboard", "W", "Camera.Move Up", 1.0f, false}}},
        {":Keyboard:W:Jump:", {{"Keyboard", "W", "Jump", 1.0f, false}}},
        {"Keyboard:W\na:b:c:d:e:f\n\n", {}},
        {"Keyboard:W:Jump:abc", {{"Keyboard", "W", "Jump", 0.0f, false}}},
        {"Keyboard:W:Jump:2:TRUE", {{"Keyboard", "W", "Jump", 2.0f, true}}},
        {"Keyboard:W:Jump:2:yes", {{"Keyboard", "W", "Jump", 2.0f, false}}},
        {"Keyboard: W:Jump", {{"Keyboard", " W", "Jump", 1.0f, false}}},
        {"Keyboard:W:Jump:3\nKeyboard:W:Jump:0.25:true\nKeyboard:W:Fire",
         {{"Keyboard", "W", "Jump", 0.25f, true}, {"Keyboard", "W", "Fire", 1.0f, false}}},
        {"# comment:looks:like a binding", {{"# comment", "looks", "like a binding", 1.0f, false}}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        manager->removeAllBindings();
        // A "\r" left on a line would turn "true" into "true\r", so each text must give the same
        // bindings with both endings.
        for (const std::string ending : {"\n", "\r\n"}) {
            manager->removeAllBindings();
            std::string text = c.text, converted;
            for (char ch : text)
                converted += ch == '\n' ? ending : std::string(1, ch);
            manager->loadMapping(write("case" + std::to_string(index++) + ".keys.config", converted));
            const auto got = bindings();
            // Leaves the whole test on a mismatch, so the loop below cannot index past the shorter
            // list.
            ASSERT_EQ(got.size(), c.expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].device, c.expected[i].device);
                EXPECT_EQ(got[i].element, c.expected[i].element);
                EXPECT_EQ(got[i].action, c.expected[i].action);
                EXPECT_FLOAT_EQ(got[i].scale, c.expected[i].scale);
                EXPECT_EQ(got[i].invert, c.expected[i].invert);
            }
            EXPECT_TRUE(manager->getConfigFileFound());
        }
    }
}

TEST_F(KeyBindingsFileTest, EmptyFileIsFoundAndMissingFileIsLogged)
{
    manager->loadMapping(write("empty.keys.config", ""));
    EXPECT_TRUE(manager->getConfigFileFound());
    EXPECT_TRUE(manager->getBindings().empty());

    // A second manager is needed because the first already reports its file as found.
    RefPointer<InputManager> other(new InputManager);
    other->setBinding("Keyboard", "W", "Kept");
    other->loadMapping((dir.path / "missing.keys.config").string());
    EXPECT_FALSE(other->getConfigFileFound());
    EXPECT_TRUE(fixture.logged("No Key Bindings specified.  No bindings set."));
    EXPECT_EQ(other->getBindings().size(), 1u);
}

TEST_F(KeyBindingsFileTest, InitializeReadsTheApplicationFileAndSaveWritesNothing)
{
    const auto previous = std::filesystem::current_path();
    // The manager looks for its file by a relative path, so the working directory must change
    // before initialize.
    std::filesystem::current_path(dir.path);
    std::filesystem::create_directories("config");
    std::ofstream("config/InputTest.keys.config") << "Keyboard:W:Camera.Move Forward\n";
    manager->initialize(fixture.core);
    EXPECT_EQ(manager->getConfigFile(), "config/InputTest.keys.config");
    EXPECT_TRUE(manager->getConfigFileFound());
    EXPECT_EQ(manager->getBindings().size(), 1u);

    // The config directory exists by now, so a missing directory cannot be why no file appears.
    manager->saveMapping("config/saved.keys.config");
    EXPECT_FALSE(std::filesystem::exists("config/saved.keys.config"));
    std::filesystem::current_path(previous);
}
