// The engine's own shader files load on a profile 2.0 device and offer the techniques their
// users ask for by name.

#include <filesystem>

#include <gtest/gtest.h>

#include "support/ShadingSupport.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;

namespace {

class MediaShaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile has to be set before the first load, because passes are skipped against it
        // while a shader file is read.
        env.renderer().shaderProfile = ShaderProfile2_0;
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("core-media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
    }

    Shader* load(const std::string& id)
    {
        // The cast gives null both for a null resource and for one of another type, so callers
        // assert the result before using it.
        return dynamic_cast<Shader*>(env.resources().getFileResource("Shader", id));
    }

    static std::vector<std::string> names(const std::vector<std::string>& prefixes,
                                          const std::vector<std::string>& suffixes)
    {
        // Joins each prefix with each suffix, in prefix order: "add_" and "keep" give "add_keep",
        // and two empty strings give the empty name.
        std::vector<std::string> out;
        for (const std::string& prefix : prefixes)
            for (const std::string& suffix : suffixes)
                out.push_back(prefix + suffix);
        return out;
    }

    ShadingTest::ShadingEnvironment env;
};

TEST_F(MediaShaderTest, EveryCoreShaderLoads)
{
    const std::filesystem::path folder = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "media/core/shaders";
    // Counted so that a folder without any shader file fails the test instead of passing with
    // nothing checked.
    int count = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (file.path().extension() != ".shader")
            continue;
        // The id is the path below the folder with forward slashes on every platform, so
        // sub/a.shader becomes core/shaders/sub/a.shader.
        const std::string id = "core/shaders/" + std::filesystem::relative(file.path(), folder).generic_string();
        SCOPED_TRACE(id);
        Shader* shader = load(id);
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(shader->isLoaded());
        EXPECT_GT(shader->getTechniqueCount(), 0u);
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST_F(MediaShaderTest, TechniquesAreFoundByTheNamesTheirUsersAsk)
{
    struct Case {
        std::string id;
        std::vector<std::string> techniques;
        std::vector<std::string> textures;
    };
    std::vector<std::string> brush = names({"none", "modulate", "discardalpha", "invert", "alpha", "colorize", "add",
                                            "erase"},
                                           {"_nearest", "_linear"});
    // This one has no filter suffix, so it is added after the 8 x 2 = 16 combined names.
    brush.push_back("blurred");
    const Case cases[] = {
        {"core/shaders/common.shader", {"Default", "Shadow"}, {"diffusetexture"}},
        {"core/shaders/default.shader", {"Default"}, {"image"}},
        {"core/shaders/gizmo_lines_partially_occluded.shader", {"Default"}, {}},
        {"core/shaders/gui_brush.shader", brush, {"image"}},
        {"core/shaders/composite.shader",
         names({"add_", "modulate_", "", "alpha_", "none_", "invert_", "one_"}, {"add", "modulate", "", "keep", "one"}),
         {"texture"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Shader* shader = load(c.id);
        ASSERT_NE(shader, nullptr);
        // Low quality is the strictest request, since techniques of a higher quality are passed
        // over. A result of 0 or more is the technique's index, and -1 means none fits.
        for (const std::string& technique : c.techniques)
            EXPECT_GE(shader->findSuitableTechnique(technique, TechniqueQualityLow, ShaderProfile2_0), 0) << technique;
        for (const std::string& texture : c.textures)
            EXPECT_GE(shader->findTextureEntry(texture), 0) << texture;
    }

    // A material on the common shader, as the graphics defaults make it, has its values.
    Material material;
    material.setShader("core/shaders/common.shader");
    EXPECT_EQ(material.getValue("shading").getColor(), ZylEngine::Math::Color(1, 1, 1, 1));
    EXPECT_EQ(material.getValue("specularstr").getFloat(), 0.0f);
    EXPECT_NE(material.getRenderTechnique(), nullptr);
    // The texture compositor's empty technique name is the first technique of its shader.
    Shader* composite = load("core/shaders/composite.shader");
    EXPECT_EQ(composite->getTechnique(0)->getName(), "");
}

} // namespace
