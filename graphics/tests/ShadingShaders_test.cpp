// Shaders, techniques and passes: technique choice, load state, and what a draw binds.

#include <gtest/gtest.h>

#include "support/ShadingSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Shading/IterationParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

// Two "Default" techniques: the demanding one first, then a low-profile fallback.
const char* const TwoTechniqueShader = R"(
begin render_state solid
	cull_mode none
	blend_mode add
end
begin sampler_state clamped
	address_mode clamp
end
begin texture diffuse
	title Diffuse
end
begin float glow
	value 0.5
end
begin vector4 tint
	value "1 0 0 1"
end
begin quaternion spin
end
begin string label
	value hello
end
begin float repeat
end
begin technique Default
	quality high
	begin pass
		program 3.0 programs/high.hlsl
		render_state solid
		param glowAmount glow
		begin sampler diffuseMap
			state clamped
			texture diffuse
		end
	end
end
begin technique Default
	begin pass
		program 2.0 programs/low.hlsl
		render_state solid
		param glowAmount glow
		param tintColor tint
		param spinValue spin
		param labelText label
		iteration_param repeat
		begin sampler diffuseMap
			texture diffuse
		end
	end
end
)";

// Declares every constant the 3.0 pass names in its param and sampler lines, since a missing one
// throws when the program is set. The matrix is not named by the pass: it is filled by the
// provider registered under the same name.
const char* const HighProgram = R"([vertexcode:hlsl]
float4x4 modelViewProjMatrix;
float glowAmount;
float4 main(float4 p : POSITION) : POSITION { return mul(p, modelViewProjMatrix) * glowAmount; }
[fragmentcode:hlsl]
sampler2D diffuseMap;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(diffuseMap, uv); }
)";

// The matrix comes before iteration, and the draw test expects the providers to write in that
// order. labelText is a float tied to a string parameter, to show that a string value writes
// nothing.
const char* const LowProgram = R"([vertexcode:hlsl]
float4x4 modelViewProjMatrix;
int iteration;
float glowAmount;
float4 tintColor;
float4 spinValue;
float labelText;
float4 main(float4 p : POSITION) : POSITION { return mul(p, modelViewProjMatrix) + tintColor * glowAmount; }
[fragmentcode:hlsl]
sampler2D diffuseMap;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(diffuseMap, uv); }
)";

// Writes one shader file and its two programs, and registers providers for the constants that no
// param line names. The tests either load that shader through a material or build a shader by
// hand.
class ShaderDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.writeFile("shaders/two.shader", TwoTechniqueShader);
        env.writeFile("programs/high.hlsl", HighProgram);
        env.writeFile("programs/low.hlsl", LowProgram);
        // Providers are registered before any shader loads, because a pass looks them up by
        // constant name when its program is set.
        env.service().setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        env.service().setParameterProvider("iteration", new IterationParamProvider());
    }

    // Looks at the first pass only, so the technique needs at least one. The result is null if
    // that pass was skipped and has no program.
    RecordingTest::RecordingProgram* programOf(Technique* technique)
    {
        return dynamic_cast<RecordingTest::RecordingProgram*>(technique->getPass(0)->getProgram());
    }

    ShadingTest::ShadingEnvironment env;
};

TEST_F(ShaderDrawTest, TechniqueFollowsTheDeviceProfile)
{
    struct Case {
        ShaderProfile device;
        int technique;
        bool noteLogged;
    };
    int number = 0;
    for (const Case& c : {Case{ShaderProfile2_0, 1, true}, Case{ShaderProfile3_0, 0, false}}) {
        SCOPED_TRACE(int(c.device));
        // Each case loads its own copy of the file, so the device profile applies afresh.
        const std::string id = "shaders/case" + std::to_string(++number) + ".shader";
        env.writeFile(id, TwoTechniqueShader);
        // Must come before setShader, which loads the file and decides which passes are skipped.
        env.renderer().shaderProfile = c.device;
        env.renderer().clearCalls();

        RefPointer<Material> material = new Material();
        material->setShader(id);
        // A pass skipped for its profile does not keep the shader from loading.
        EXPECT_TRUE(material->getShader()->isLoaded());
        // On a 2.0 device the first technique needs 3.0 and falls out, leaving index 1. On a 3.0
        // device both fit and the first one wins.
        EXPECT_EQ(material->getRenderTechnique(), material->getShader()->getTechnique(unsigned(c.technique)));
        // Despite the field's name no log is read here: the flag says whether the first
        // technique's pass was left without a program.
        EXPECT_EQ(material->getShader()->getTechnique(0)->getPass(0)->getProgram() == nullptr, c.noteLogged);
    }
}

TEST_F(ShaderDrawTest, SuitableTechniqueByNameQualityAndProfile)
{
    RefPointer<Shader> shader = new Shader();
    // Adds one pass for each profile listed, and none for an empty list. Techniques are numbered
    // in the order of the calls, from Default at 0 to Empty at 3.
    auto addTechnique = [&](const std::string& name, TechniqueQuality quality, std::vector<ShaderProfile> profiles) {
        Technique* technique = shader->addTechnique();
        technique->setName(name);
        technique->setQuality(quality);
        for (ShaderProfile profile : profiles)
            technique->addPass()->setMinimumProfile(profile);
    };
    addTechnique("Default", TechniqueQualityHigh, {ShaderProfile3_0});
    addTechnique("Default", TechniqueQualityLow, {ShaderProfile2_0});
    addTechnique("Mixed", TechniqueQualityLow, {ShaderProfile2_0, ShaderProfile3_0});
    addTechnique("Empty", TechniqueQualityLow, {});

    struct Case {
        const char* name;
        TechniqueQuality quality;
        ShaderProfile profile;
        int expected;
    };
    // The first technique that matches the name exactly and exceeds neither the quality nor the
    // profile is returned. At medium quality and 3.0, index 0 is passed over for its high quality
    // and index 1 is taken. The lower-case "default" finds nothing, and a technique without passes
    // is not chosen even on profile 4.0.
    const Case cases[] = {
        {"Default", TechniqueQualityHigh, ShaderProfile2_0, 1},
        {"Default", TechniqueQualityHigh, ShaderProfile3_0, 0},
        {"Default", TechniqueQualityMedium, ShaderProfile3_0, 1},
        {"default", TechniqueQualityHigh, ShaderProfile3_0, -1},
        // A technique needs the profile of its most demanding pass.
        {"Mixed", TechniqueQualityHigh, ShaderProfile2_0, -1},
        {"Mixed", TechniqueQualityHigh, ShaderProfile3_0, 2},
        {"Empty", TechniqueQualityHigh, ShaderProfile4_0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.quality) + " " + std::to_string(c.profile));
        EXPECT_EQ(shader->findSuitableTechnique(c.name, c.quality, c.profile), c.expected);
    }
    EXPECT_EQ(shader->getTechnique(2)->getMinimumProfile(), int(ShaderProfile3_0));
    // With no pass that could lack a program, an empty technique counts as loaded although it is
    // never suitable above.
    EXPECT_TRUE(shader->getTechnique(3)->isLoaded());
    EXPECT_EQ(shader->findTextureEntry("x"), -1);
}

TEST_F(ShaderDrawTest, PassWithoutProgramKeepsTheShaderUnloaded)
{
    RefPointer<Shader> shader = new Shader();
    shader->setLoaded(true);
    EXPECT_TRUE(shader->isLoaded());
    Pass* pass = shader->addTechnique()->addPass();
    // The loaded flag alone is not enough: a pass without a program holds the whole shader back.
    EXPECT_FALSE(shader->isLoaded());
    // Marking the pass as skipped excuses the missing program, and the shader's answer changes at
    // once, with no new setLoaded call.
    pass->setSkippedForProfile(true);
    EXPECT_TRUE(shader->isLoaded());
}

TEST_F(ShaderDrawTest, DrawBindsStateProvidersValuesSamplersThenProgram)
{
    env.renderer().shaderProfile = ShaderProfile2_0;
    RefPointer<Material> material = new Material();
    material->setShader("shaders/two.shader");
    // Overrides the 0.5 from the file. The tint is left unset, so its file default of 1 0 0 1 is
    // what must reach the program.
    material->setValue("glow", Variant(0.25));                // Double -> setFloat
    material->setValue("spin", Variant(Quaternion(0, 0, 0, 1))); // Quaternion -> setVector4
    material->setValue("label", Variant("text"));             // String: nothing
    // The text is read as a number and cut to a whole count, so "3.7" gives iterations 0, 1 and 2.
    material->setValue("repeat", Variant("3.7"));             // three iterations
    RefPointer<Texture> texture = new RecordingTest::RecordingTexture();
    material->setTexture("diffuse", texture);

    Matrix model(true), view(true), projection(true);
    // Mixes scales with translations, so a product taken in another order would not match the
    // matrix checked at the end.
    model.m[12] = 1.0f;
    model.m[0] = 2.0f;
    view.m[13] = -3.0f;
    view.m[5] = 0.5f;
    projection.m[0] = 1.5f;
    projection.m[11] = -1.0f;
    projection.m[14] = 0.25f;
    env.renderer().setTransform(projection, TransformProjection);
    env.renderer().setTransform(view, TransformView);
    env.renderer().setTransform(model, TransformModel);

    Technique* technique = material->getRenderTechnique();
    ASSERT_EQ(technique, material->getShader()->getTechnique(1));
    RecordingTest::RecordingProgram* program = programOf(technique);
    ASSERT_NE(program, nullptr);
    const std::string p = program->label + ".";
    const std::string state = RecordingTest::describe(material->getShader()->getRenderStateEntry(0).state.get());

    // Drops the calls recorded during loading and setup, so the list compared below starts with
    // the draw.
    env.renderer().clearCalls();
    RenderOp op;
    op.vertexCount = 3;
    env.renderer().render(op, material.get());

    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        // The order matters. The iteration number is set first because the iteration provider
        // reads it back from the renderer. Then come the render state, provider values, material
        // values and samplers, and the program itself last before the draw. The sampler shows null
        // for its state because the low-profile pass names none. Ten calls in each of three
        // iterations make 30 entries.
        const std::vector<std::string> draw = {
            "setRenderIteration(" + std::to_string(i) + ")",
            "setRenderState(" + state + ")",
            p + "setMatrix4(modelViewProjMatrix,matrix)",
            p + "setInt(iteration," + std::to_string(i) + ")",
            p + "setFloat(glowAmount,0.25)",
            p + "setVector4(tintColor,1 0 0 1)",
            p + "setVector4(spinValue,0 0 0 1)",
            p + "setSamplerState(diffuseMap,null " + RecordingTest::describe(texture.get()) + ")",
            "setProgram(" + program->label + ")",
            "render(0,3,0,0,0,false,0)",
        };
        expected.insert(expected.end(), draw.begin(), draw.end());
    }
    EXPECT_EQ(env.renderer().calls(), expected);
    // The string value was set on the material, yet no write to this constant may appear.
    EXPECT_EQ(program->values.count("labelText"), 0u);
    EXPECT_EQ(program->matrices.at("modelViewProjMatrix"), model * view * projection);
}

TEST_F(ShaderDrawTest, SamplerFallsBackToTheShaderDefaultTexture)
{
    env.renderer().shaderProfile = ShaderProfile2_0;
    RefPointer<Shader> shader = new Shader();
    ShaderTextureEntry entry;
    entry.name = "diffuse";
    entry.defaultTexture = new RecordingTest::RecordingTexture();
    shader->addTextureEntry(entry);
    Pass* pass = shader->addTechnique()->addPass();
    PassSamplerEntry sampler;
    sampler.textureIndex = 0;
    sampler.programSamplerName = "s";
    pass->addSampler(sampler);
    PassSamplerEntry beyond = sampler;
    // The shader has a single texture entry, so index 5 points past the end. Such a sampler is
    // still written, but with a null texture.
    beyond.textureIndex = 5;
    beyond.programSamplerName = "t";
    pass->addSampler(beyond);
    RefPointer<RecordingTest::RecordingProgram> program = new RecordingTest::RecordingProgram();
    // Both names must be in the program before setProgram, which looks them up and throws on a
    // missing one. Samplers and parameters share this one list in the recording program.
    program->addParameter("s");
    program->addParameter("t");
    pass->setProgram(program.get());

    Material material;
    material.setShader(shader.get());
    // The pass is activated directly rather than through a render call, so the test brings the
    // material's cache up to date itself.
    material.updateCache();
    pass->activate(0, env.renderer(), material);
    // The first word is the sampler state, which was not set, and the second part is the texture.
    // The material has no texture of its own, so the entry's default is used.
    EXPECT_EQ(program->values.at("s"), "null " + RecordingTest::describe(entry.defaultTexture.get()));
    EXPECT_EQ(program->values.at("t"), "null null");
}

TEST_F(ShaderDrawTest, MissingProgramConstantsThrowWhenTheProgramIsSet)
{
    RefPointer<Shader> shader = new Shader();
    RefPointer<RecordingTest::RecordingProgram> program = new RecordingTest::RecordingProgram();
    program->setResourceID("p.hlsl");
    program->addParameter("known");

    Pass* pass = shader->addTechnique()->addPass();
    // Adding an entry with an unknown name is accepted. The check comes when a program is set,
    // which is why only that call sits in the try block.
    pass->addParameter(PassParameterEntry{0, -1, "unknown"});
    try {
        pass->setProgram(program.get());
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Program 'p.hlsl' does not contain parameter 'unknown'");
    }

    // A second pass is needed because the first still holds the unknown parameter, and its error
    // would hide the one for the sampler.
    Pass* second = shader->getTechnique(0)->addPass();
    PassSamplerEntry sampler;
    sampler.programSamplerName = "noSampler";
    second->addSampler(sampler);
    try {
        second->setProgram(program.get());
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Program 'p.hlsl' does not contain sampler 'noSampler'");
    }
}

TEST_F(ShaderDrawTest, ProviderBindingsFollowTheProgramsConstantNames)
{
    RefPointer<Shader> shader = new Shader();
    RefPointer<RecordingTest::RecordingProgram> program = new RecordingTest::RecordingProgram();
    // Differs from the registered provider name only in its first letter. Names are matched with
    // case, so this constant gets no binding, and the only one left is for iteration at index 1.
    program->addParameter("ModelViewProjMatrix");
    program->addParameter("iteration");
    Pass* pass = shader->addTechnique()->addPass();
    pass->setProgram(program.get());
    ASSERT_EQ(pass->getAutoBindings().size(), 1u);
    EXPECT_EQ(pass->getAutoBindings()[0].second, 1);

    // A provider registered later reaches passes only when they resolve again.
    RefPointer<ProgramParamProvider> replacement = new IterationParamProvider();
    env.service().setParameterProvider("iteration", replacement.get());
    // The pass keeps the provider it found when its program was set, so the new registration does
    // not show yet.
    EXPECT_NE(pass->getAutoBindings()[0].first.get(), replacement.get());
    // Looks the providers up again by name, which swaps in the replacement without setting the
    // program a second time.
    pass->validate();
    EXPECT_EQ(pass->getAutoBindings()[0].first.get(), replacement.get());
}

} // namespace
