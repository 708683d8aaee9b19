// The character shaders load from the media tree with every pass bound to its program, and the
// skinned programs keep their palette inside the vertex constant budget.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HlslTranslator.h"
#include "support/ShadingSupport.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Pass.h"
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/Technique.h"

using namespace ZylGraphics;

namespace {

/// The program text with each "#include name" line replaced by the named media file, as the
/// renderer's program reader does.
std::string withIncludes(const std::string& text, int depth = 0)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, name;
        // Stream extraction skips leading blanks, so an indented include is recognised too. The
        // name is taken as it stands, up to the next blank, and is looked up from the media root
        // whatever folder the including file is in.
        words >> first >> name;
        // The depth limit stops a file that includes itself from recursing for ever. Depths 0 to 7
        // expand their includes; text reached at depth 8 keeps its include lines as they are.
        if (first == "#include" && depth < 8) {
            std::ifstream file(std::string(ZYL_TEST_SOURCE_DIR) + "/media/" + name);
            std::stringstream included;
            // A file that cannot be opened adds no characters, so its include line simply
            // disappears from the result.
            included << file.rdbuf();
            out += withIncludes(included.str(), depth + 1);
        } else {
            out += line + "\n";
        }
    }
    return out;
}

/// The vertex and pixel stages of a program file.
void splitStages(const std::string& text, std::string& vertex, std::string& pixel)
{
    // Includes are expanded before the split, so included lines join the stage that is current at
    // that point, and a stage marker inside an included file would switch stages as well.
    std::istringstream in(withIncludes(text));
    std::string line, *current = nullptr;
    while (std::getline(in, line)) {
        // A marker counts only at the very start of a line. Marker lines are not copied, and text
        // before the first marker belongs to no stage and is dropped. The stages are appended to,
        // so callers pass in empty strings.
        if (line.rfind("[vertexcode:hlsl]", 0) == 0)
            current = &vertex;
        else if (line.rfind("[fragmentcode:hlsl]", 0) == 0)
            current = &pixel;
        else if (current)
            *current += line + "\n";
    }
}

/// A recording program whose parameters are the constants our HLSL translator keeps for its
/// two stages, as the Direct3D 9 layer reports them: a name the compiler dropped is missing.
class TranslatingProgram : public RecordingTest::RecordingProgram {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new TranslatingProgram(); }

    void _loadStream(ZylEngine::Base::Stream* stream, void*, bool) override
    {
        // Names left from an earlier load would make a constant the compiler has since dropped
        // look present.
        parameterNames.clear();
        std::string vertex, pixel;
        splitStages(stream->readContentsIntoString(), vertex, pixel);
        // The vertex stage goes first, so a constant used by both stages keeps the place the
        // vertex stage gave it.
        for (const bool isPixel : {false, true}) {
            const std::string& source = isPixel ? pixel : vertex;
            // A program may have just one stage; the absent one is skipped instead of being
            // compiled as empty source.
            if (source.empty())
                continue;
            ZylHlsl::TranslateOptions options;
            options.stage = isPixel ? ZylHlsl::ShaderStage::Pixel : ZylHlsl::ShaderStage::Vertex;
            options.profile = isPixel ? "ps_2_0" : "vs_2_0";
            options.sourceName = getResourceID();
            const ZylHlsl::TranslateResult result = ZylHlsl::translate(source, options);
            // Throwing carries the compiler's messages out of the load, so a broken program is not
            // mistaken for one that has no parameters.
            if (!result.success)
                throw ZylEngine::Exception("Program " + getResourceID() + " does not compile: " + result.errors);
            // Both stages share one parameter list, so a name is added only when the lookup gives
            // a negative index.
            for (const auto& constant : result.shader.constants)
                if (getParameterIndex(constant.name) < 0)
                    addParameter(constant.name);
        }
    }
};

class CharacterShaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.renderer().shaderProfile = ShaderProfile2_0;
        // This has to precede the first load, since shaders loaded by the tests need their
        // programs created as TranslatingProgram for the constant checks to mean anything.
        ZylEngine::Services::ClassFactory::Get().addClass<TranslatingProgram>("Program", "RefCounted,Resource");
        // The providers a renderer's start-up registers for the automatic constants used here.
        env.service().setParameterProvider("skinPalette", new SkinPaletteProgramParamProvider());
        env.service().setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
    }

    Shader* load(const std::string& id)
    {
        // A resource of another type also gives null here, which the test's first assertion
        // catches.
        return dynamic_cast<Shader*>(env.resources().getFileResource("Shader", id));
    }

    ShadingTest::ShadingEnvironment env;
};

TEST_F(CharacterShaderTest, EveryCharacterShaderLoadsWithItsNamesBound)
{
    // The skinned flag is both the expected answer of the shader and the switch for the palette
    // checks on each pass.
    struct Case {
        std::string id;
        bool skinned;
        std::vector<std::string> textures;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"shaders/common.shader",
         false,
         {"diffusetexture", "speculartexture"},
         {"shading", "specularstr", "backlightingstr", "backlightingsize", "backlightstr", "backlightsize",
          "cutoutprojection"}},
        {"shaders/fur_base.shader", true, {"diffusetexture"}, {"shading"}},
        {"shaders/fur.shader", true, {"diffusetexture"}, {"shading"}},
        {"shaders/eye.shader", true, {"diffusetexture"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Shader* shader = load(c.id);
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(shader->isLoaded());
        EXPECT_EQ(shader->getHardwareSkinningProvided(), c.skinned);
        for (const std::string& texture : c.textures)
            EXPECT_GE(shader->findTextureEntry(texture), 0) << texture;
        for (const std::string& parameter : c.parameters)
            EXPECT_GE(shader->findParameterEntry(parameter), 0) << parameter;
        for (const char* technique : {"Default", "Shadow"}) {
            const int index = shader->findSuitableTechnique(technique, TechniqueQualityLow, ShaderProfile2_0);
            ASSERT_GE(index, 0) << technique;
            // Compares the name as well, so another technique returned in place of the requested
            // one fails.
            EXPECT_EQ(shader->getTechnique(unsigned(index))->getName(), technique);
        }
        // Every pass has its program, every bound name resolved to a constant of it, and the
        // skinned ones take the palette from the renderer.
        for (unsigned t = 0; t < shader->getTechniqueCount(); ++t) {
            Technique* technique = shader->getTechnique(t);
            for (int p = 0; p < technique->getPassCount(); ++p) {
                Pass* pass = technique->getPass(p);
                ASSERT_NE(pass->getProgram(), nullptr);
                // The program lists only constants that survived translation, so a pass that binds
                // a misspelt or optimised-away name shows up here as a negative index.
                for (const PassParameterEntry& entry : pass->getParameters())
                    EXPECT_GE(entry.programIndex, 0) << entry.programParameterName;
                for (const PassSamplerEntry& entry : pass->getSamplers())
                    EXPECT_GE(entry.programIndex, 0);
                if (c.skinned) {
                    const int palette = pass->getProgram()->getParameterIndex("skinPalette");
                    ASSERT_GE(palette, 0);
                    bool bound = false;
                    // Having the constant in the program is not enough: one of the pass's
                    // automatic bindings must target that same parameter index.
                    for (const auto& binding : pass->getAutoBindings())
                        bound = bound || binding.second == palette;
                    EXPECT_TRUE(bound) << "skinPalette has no provider";
                }
            }
        }
        // A material on the shader picks its default technique and takes its default values.
        Material material;
        material.setShader(c.id);
        EXPECT_NE(material.getRenderTechnique(), nullptr);
        // Nothing was set on the material, so white has to come from the shader's own default.
        EXPECT_EQ(material.getValue("shading").getColor(), ZylEngine::Math::Color(1, 1, 1, 1));
    }
}

// Reads the program straight from disk, without the resource manager, and discards the pixel
// stage. A missing file gives an empty string, which the caller asserts against.
std::string vertexStage(const std::string& file)
{
    std::ifstream in(std::string(ZYL_TEST_SOURCE_DIR) + "/media/shaders/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string vertex, pixel;
    splitStages(text.str(), vertex, pixel);
    return vertex;
}

TEST(CharacterShaderPrograms, SkinnedPalettesFitTheShaderModel3VertexConstants)
{
    for (const char* file : {"skinned_fur.hlsl", "skinned_eye.hlsl", "skinned_shadow.hlsl"}) {
        SCOPED_TRACE(file);
        const std::string source = vertexStage(file);
        ASSERT_FALSE(source.empty());
        for (const char* profile : {"vs_2_0", "vs_3_0"}) {
            ZylHlsl::TranslateOptions options;
            options.stage = ZylHlsl::ShaderStage::Vertex;
            options.profile = profile;
            options.sourceName = file;
            const ZylHlsl::TranslateResult result = ZylHlsl::translate(source, options);
            ASSERT_TRUE(result.success) << result.errors;
            unsigned registers = 0;
            // Points into the result's constant list, so it is valid only within this profile's
            // iteration.
            const ZylHlsl::ConstantDesc* palette = nullptr;
            for (const auto& constant : result.shader.constants) {
                // Takes the end of the highest constant, not the sum of sizes, so gaps count too:
                // a 99-register palette starting at register 10 gives 109.
                if (constant.registerSet == ZylHlsl::RegisterSet::Float4)
                    registers = std::max(registers, constant.registerIndex + constant.registerCount);
                if (constant.name == "skinPalette")
                    palette = &constant;
            }
            // Must be an assertion that stops the test, because the pointer is dereferenced below.
            ASSERT_NE(palette, nullptr);
            // 4 x 3 matrices, enough for the 33 character bones, three registers each.
            EXPECT_EQ(palette->rows, 4u);
            EXPECT_EQ(palette->columns, 3u);
            // With 33 elements the palette may take at most 3 x 33 = 99 registers, leaving 157 of
            // the 256 for everything else.
            EXPECT_GE(palette->elements, 33u);
            EXPECT_LE(palette->registerCount, 3u * palette->elements);
            EXPECT_LE(registers, 256u);
        }
    }
}

} // namespace
