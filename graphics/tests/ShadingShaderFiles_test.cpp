// Shader files: what a well-formed file builds and the exact error of each malformed one.

#include <gtest/gtest.h>

#include "support/ShadingSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

// Feeds shader text from memory straight into the shader's parser and checks what comes out.
// Well-formed text must give the expected states, entries, techniques and passes, while malformed
// text must throw an exception with an exact message. The fixture writes a small program file,
// p.hlsl, which the texts name in their program lines and whose constants the param and sampler
// lines are matched against. The states come back as recording types, so the tests can read their
// fields directly.
class ShaderFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of the declarations fixes the constant indexes: world is 0, image is 1 and
        // copy is 2. The programIndex checks below rest on this, so a new constant belongs at the
        // end.
        env.writeFile("p.hlsl", "[vertexcode:hlsl]\nfloat4x4 world;\nsampler2D image;\nsampler2D copy;\n");
    }

    // Parses the text without going through the resource manager. An exception from _finalize
    // passes on to the caller, and the RefPointer releases the half-built shader on the way.
    RefPointer<Shader> load(const std::string& text)
    {
        RefPointer<Shader> shader = new Shader();
        // The id is what log messages call the shader, and the skipped-profile test looks for it
        // in the note.
        shader->setResourceID("test.shader");
        // The stream is built on the characters of the caller's string, which stays alive until
        // this call returns.
        ZylEngine::IO::MemoryStream stream(text.data(), long(text.size()));
        shader->_finalize(&stream, nullptr);
        return shader;
    }

    ShadingTest::ShadingEnvironment env;
};

TEST_F(ShaderFileTest, WellFormedFileBuildsStatesEntriesAndPasses)
{
    // Some lines are odd on purpose, to fix what the parser accepts. The unknown "colour" tag in
    // the sampler state is passed over, though an unknown tag in a render state is an error. In
    // the sampler block, "state missing" comes after a valid state and leaves that one in place,
    // whereas an unknown name with no valid state before it throws.
    RefPointer<Shader> shader = load(R"(
name "Test shader"   # friendly name
group Tests
hardware_skinning TRUE
begin render_state glass
	depth_test greater_equal
	alpha_test never_pass
	alpha_test_value 0.25
	blend_mode add
	blend_mode_alpha multiply
	cull_mode front
	depth_bias 3
	depth_write false
	wireframe true
end
begin sampler_state edge
	filter nearest
	address_mode wrap
	mipmaps false
	colour red
end
begin texture image
	title Picture
	editable false
end
begin matrix world
	value "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1"
end
begin vector3 offset
	title Offset
	options vector
	value "1, 2 3"
end
begin quaternion unused
end
begin technique
	begin pass
		program 2.a p.hlsl
		render_state glass
		param world world
		iterations many
		lighting false
		environment false
		begin sampler image
			state edge
			state missing
			texture image
		end
		begin sampler copy
			texture scene_copy
		end
	end
end
)");
    // The quotes are taken off, and the text after # is dropped as a comment.
    EXPECT_EQ(shader->getFriendlyName(), "Test shader");
    EXPECT_EQ(shader->getGroupName(), "Tests");
    // The upper-case TRUE in the file counts as true, unlike keywords such as "High" or "Add",
    // which must match in case.
    EXPECT_TRUE(shader->getHardwareSkinningProvided());

    // Entries are numbered in file order within their own kind, so index 0 is "glass" here and
    // "edge" for the sampler states. The cast also shows that the state was made by the recording
    // renderer.
    auto* state = dynamic_cast<RecordingTest::RecordingRenderState*>(shader->getRenderStateEntry(0).state.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->depthTest, CompareGreaterEqual);
    EXPECT_EQ(state->alphaTest, CompareNeverPass);
    EXPECT_EQ(state->alphaTestValue, 0.25f);
    EXPECT_EQ(state->blendMode, BlendAdditive);
    EXPECT_EQ(state->blendModeAlpha, BlendModulative);
    EXPECT_EQ(state->cullMode, CullFront);
    EXPECT_EQ(state->depthBias, 3);
    EXPECT_FALSE(state->depthWrite);
    EXPECT_TRUE(state->wireframe);

    auto* sampler = dynamic_cast<RecordingTest::RecordingSamplerState*>(shader->getSamplerStateEntry(0).state.get());
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->filter, TextureFilterNearest);
    // The file says "wrap", which is accepted as another word for repeat.
    EXPECT_EQ(sampler->addressMode, TextureAddressRepeat);
    EXPECT_FALSE(sampler->mipmaps);

    EXPECT_EQ(shader->getTextureEntry(0).title, "Picture");
    EXPECT_FALSE(shader->getTextureEntry(0).editable);
    EXPECT_EQ(shader->getParameterEntry(0).defaultValue.getMatrix(), ZylEngine::Math::Matrix(true));
    // Commas and spaces both separate components, so "1, 2 3" reads as three numbers.
    EXPECT_EQ(shader->getParameterEntry(1).defaultValue.getVector3(), ZylEngine::Math::Vector3(1, 2, 3));
    EXPECT_EQ(shader->getParameterEntry(1).options, "vector");
    // A quaternion can be declared, but without a value line its default stays empty. Giving it
    // one is an error, covered in the malformed cases.
    EXPECT_EQ(shader->getParameterEntry(2).defaultValue.getType(), Variant::ValueType::None);

    ASSERT_EQ(shader->getTechniqueCount(), 1u);
    Technique* technique = shader->getTechnique(0);
    // The technique line has no name and the block no quality line, which gives the empty name and
    // low quality.
    EXPECT_EQ(technique->getName(), "");
    EXPECT_EQ(technique->getQuality(), TechniqueQualityLow);
    Pass* pass = technique->getPass(0);
    EXPECT_EQ(pass->getMinimumProfile(), ShaderProfileNone); // "2.a" is not a profile here
    EXPECT_NE(pass->getProgram(), nullptr);
    EXPECT_EQ(pass->getRenderState(), shader->getRenderStateEntry(0).state.get());
    // "many" is not a number and counts as 0. The call takes a material because the count can also
    // come from a material value, through iteration_param.
    EXPECT_EQ(pass->getIterationCount(Material()), 0);
    EXPECT_FALSE(pass->getLightingEnabled());
    EXPECT_FALSE(pass->getEnvironmentEnabled());
    ASSERT_EQ(pass->getSamplers().size(), 2u);
    EXPECT_EQ(pass->getSamplers()[0].state.get(), shader->getSamplerStateEntry(0).state.get());
    EXPECT_EQ(pass->getSamplers()[0].programIndex, 1);
    // The name scene_copy is reserved: it sets this flag instead of being looked up among the
    // texture entries, so the texture index stays -1.
    EXPECT_TRUE(pass->getSamplers()[1].sceneCopy);
    EXPECT_EQ(pass->getSamplers()[1].textureIndex, -1);
    EXPECT_EQ(pass->getParameters()[0].programIndex, 0);
}

TEST_F(ShaderFileTest, EmptyFileIsALoadedShaderWithoutTechniques)
{
    RefPointer<Shader> shader = load("");
    // load() only runs the parser, so the test sets the loaded flag itself. With no pass to hold
    // it back, the shader then reports itself as loaded.
    shader->setLoaded(true);
    EXPECT_EQ(shader->getTechniqueCount(), 0u);
    EXPECT_TRUE(shader->isLoaded());
}

TEST_F(ShaderFileTest, ProgramAboveTheDeviceProfileIsSkippedWithANote)
{
    env.renderer().shaderProfile = ShaderProfile2_0;
    std::vector<std::string> lines;
    // Keeps just the message text and ignores the level and the other arguments. It holds a
    // reference to the caller's vector, which is declared first and so outlives the listener.
    struct Listener : ZylEngine::Services::LogListener {
        explicit Listener(std::vector<std::string>& out) : out(out) {}
        void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&,
                        const std::string&, const std::string&) override
        {
            out.push_back(message);
        }
        std::vector<std::string>& out;
    };
    // A cast to a reference throws if the service has another type, so the test fails here instead
    // of going on with a null pointer.
    auto& log = dynamic_cast<ZylEngine::Services::LogService&>(*env.recording().core().getService("LogService"));
    RefPointer<Listener> listener = new Listener(lines);
    log.addListener(listener.get());
    // The first pass asks for 3.0 on a 2.0 device and the second for 2.0, so one technique holds a
    // skipped pass beside a usable one.
    RefPointer<Shader> shader = load("begin technique\n begin pass\n  program 3.0 p.hlsl\n end\n begin pass\n  "
                                     "program 2.0 p.hlsl\n end\nend\n");
    // Removed before the checks, so the vector holds only what was logged around the load.
    log.removeListener(listener.get());

    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "NOTE: Skipping compilation of incompatable shader profile (3.0) in shader test.shader"),
              lines.end());
    // A skipped pass has no program but keeps its profile. The technique takes the highest profile
    // of its passes, here 3.0, so it is not picked on a 2.0 device.
    Pass* skipped = shader->getTechnique(0)->getPass(0);
    EXPECT_EQ(skipped->getProgram(), nullptr);
    EXPECT_EQ(skipped->getMinimumProfile(), ShaderProfile3_0);
    EXPECT_EQ(shader->getTechnique(0)->getMinimumProfile(), int(ShaderProfile3_0));
}

TEST_F(ShaderFileTest, MalformedFilesGiveTheirMessages)
{
    // Wraps a single line in a technique and a pass: "param a" becomes a complete file whose only
    // mistake is that line.
    const std::string technique = "begin technique\nbegin pass\n";
    const std::string close = "end\nend\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // Messages are compared in full, including their uneven punctuation, so a reworded message
    // must be changed here too. The cases also fix some rules. Parameter names are shared across
    // types, so float f followed by int f is a redefinition. A render state must be defined above
    // the pass that names it. The first error ends the parse: a bare "state" line is reported
    // although the texture t after it is undefined as well.
    const Case cases[] = {
        {"begin render_state\nend\n", "Invalid token count in render state tag. (usage: render_state name)"},
        {"begin render_state a\nend\nbegin render_state a\nend\n", "Render state with name 'a' redefined"},
        {"begin sampler_state a b\nend\n", "Invalid token count in sampler state tag. (usage: sampler_state name)"},
        {"begin sampler_state a\nend\nbegin sampler_state a\nend\n", "Sampler state with name 'a' redefined"},
        {"begin texture\nend\n", "Invalid token count in global texture tag. (usage: texture name)"},
        {"begin texture t\nend\nbegin texture t\nend\n", "Texture with name 't' redefined"},
        {"begin float\nend\n", "Invalid token count in shader param tag. (usage: type name)"},
        {"begin float f\nend\nbegin int f\nend\n", "Shader parameter with name 'f' redefined"},
        {"name\n", "Invalid token count in name tag. (usage: name value)"},
        {"group a b\n", "Invalid token count in group tag. (usage group value)"},
        {"begin technique\nquality\nend\n", "Invalid token count in quality tag (usage: quality low/medium/high)"},
        {"begin technique\nquality High\nend\n", "Invalid technique quality level: High"},
        {technique + "param a\n" + close,
         "Invalid token count in param tag (usage: param program_param_name param_name)"},
        {technique + "param world nothing\n" + close, "Invalid shader parameter name 'nothing'"},
        {technique + "render_state\n" + close, "Not enough tokens in state tag (usage: render_state name)"},
        {technique + "render_state later\n" + close + "begin render_state later\nend\n",
         "Invalid render state name: 'later'"},
        {technique + "iterations\n" + close, "Not enough tokens in iterations tag (usage: iterations count)"},
        {technique + "iteration_param a b\n" + close,
         "Not enough tokens in iteration_param tag (usage: iteration_param param)"},
        {technique + "lighting\n" + close, "Invalid token count in lighting tag (usage: lighting true|false)"},
        {technique + "environment\n" + close,
         "Invalid token count in environment tag (usage: environment true|false)"},
        {technique + "program p.hlsl\n" + close, "Invalid token count for program tag (usage: program profile name)"},
        {technique + "begin sampler\nend\n" + close, "Invalid token count in sampler tag (usage: sampler name)"},
        {technique + "begin sampler s\nstate\ntexture t\nend\n" + close, "Invalid param count in state tag"},
        {technique + "begin sampler s\nstate none\nend\n" + close, "Invalid state name in sampler block 'none'"},
        {technique + "begin sampler s\nend\n" + close, "No texture defined in pass sampler"},
        {technique + "begin sampler s\ntexture\nend\n" + close, "Invalid param count in texture tag"},
        {technique + "begin sampler s\ntexture none\nend\n" + close, "Invalid texture name in sampler block 'none'"},
        {"begin render_state r\ncull_mode none back\nend\n", "Invalid param count in 'cull_mode' tag"},
        {"begin render_state r\nfog on\nend\n", "Invalid tag 'fog' in state"},
        {"begin render_state r\nblend_mode Add\nend\n", "Invalid blend function name 'Add'"},
        {"begin render_state r\ncull_mode both\nend\n", "Invalid cull mode name 'both'"},
        {"begin render_state r\ndepth_test sometimes\nend\n", "Invalid compare function name 'sometimes'"},
        {"begin sampler_state s\naddress_mode\nend\n",
         "Invalid token count in address_mode tag (usage: address_mode repeat|clamp|mirror)"},
        {"begin sampler_state s\nmipmaps\nend\n", "Invalid token count in mipmaps tag (usage: mipmaps true|false)"},
        {"begin sampler_state s\nfilter\nend\n", "Invalid token count in filter tag (usage: filter linear|nearest|none)"},
        {"begin sampler_state s\naddress_mode border\nend\n", "Invalid texture address mode 'border'"},
        {"begin sampler_state s\nfilter cubic\nend\n", "Invalid texture filter mode 'cubic'"},
        {"begin texture t\ntitle\nend\n", "Invalid token count in title tag. (usage: title text)"},
        {"begin texture t\nvalue\nend\n", "Invalid token count in texture tag. Usage: (value path [nomips])"},
        {"begin texture t\neditable\nend\n", "Invalid token count in editable tag. Usage: (editable true|false)"},
        {"begin float f\nvalue 1 2\nend\n", "Invalid token count in value tag. (usage: value 'value')"},
        {"begin float f\neditable\nend\n", "Invalid token count in editable tag. (usage editable true|false)"},
        {"begin quaternion q\nvalue \"0 0 0 1\"\nend\n", "Unknown value type 'quaternion'"},
        {technique + "program 2.0 p.hlsl\nbegin sampler missing\ntexture scene_copy\nend\n" + close,
         "Program 'p.hlsl' does not contain sampler 'missing'"},
        {"begin float f\nend\n" + technique + "program 2.0 p.hlsl\nparam nothing f\n" + close,
         "Program 'p.hlsl' does not contain parameter 'nothing'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            load(c.text);
            // Reached only if the load did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no exception, expected: " << c.message;
        } catch (const ZylEngine::Exception& e) {
            // Only the engine's own exception is caught; one of another type leaves the loop and
            // fails the whole test.
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
}

} // namespace
