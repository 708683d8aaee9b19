// Reading a shader file: the nested-section text that `Shader::_finalize` turns into entries,
// techniques and passes.

#include <map>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/DataSection.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/Program.h"
#include "ZylGraphics/Render/RenderEnums.h"
#include "ZylGraphics/Render/RenderState.h"
#include "ZylGraphics/Render/SamplerState.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Shader.h"

using ZylEngine::Exception;
using ZylEngine::IO::DataComponent;
using ZylEngine::IO::DataSection;
using ZylEngine::Tools::Variant;
namespace Tools = ZylEngine::Tools;

namespace ZylGraphics {

namespace {

// Null here means the shader is read without the service's default states; it is not an error.
GraphicsService* findGraphicsService()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    return core ? dynamic_cast<GraphicsService*>(core->findService("GraphicsService")) : nullptr;
}

// A service of the wrong type raises std::bad_cast, because the cast is to a reference.
ZylEngine::Services::ResourceManager& resourceManager()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(
        *ZylEngine::Core::Get().getService("ResourceManager"));
}

// Without a core there is nowhere to log, and the message is dropped.
void logEvent(const std::string& message)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(message, ZylEngine::Services::Event);
}

// Needed just for render_state and sampler_state sections, so a file without them can be read with
// no renderer.
Renderer& currentRenderer()
{
    Renderer* renderer = Renderer::Get();
    if (!renderer)
        throw Exception("No renderer exists to create the states of a shader");
    return *renderer;
}

// The message in before ends with an open quote that is closed here: for the cull mode "side" it
// reads "Invalid cull mode name 'side'". Words must match exactly, including case.
template <class T>
T lookUp(const std::map<std::string, T>& names, const std::string& word, const std::string& before)
{
    auto it = names.find(word);
    if (it == names.end())
        throw Exception(before + word + "'");
    return it->second;
}

BlendMode blendFunction(const std::string& word)
{
    // Several words share one mode: "add" equals "additive", and "modulate", "modulative" and
    // "multiply" are the same. The table is built on the first call and kept.
    static const std::map<std::string, BlendMode> names = {
        {"additive", BlendAdditive}, {"add", BlendAdditive},          {"modulative", BlendModulative},
        {"modulate", BlendModulative}, {"multiply", BlendModulative}, {"modulate_alpha", BlendModulateAlpha},
        {"alpha", BlendAlpha},       {"keep_alpha", BlendKeepAlpha},  {"none", BlendNone},
        {"invert", BlendInvert},     {"one", BlendOne},
    };
    return lookUp(names, word, "Invalid blend function name '");
}

CompareFunction compareFunction(const std::string& word)
{
    static const std::map<std::string, CompareFunction> names = {
        {"always_pass", CompareAlwaysPass}, {"never_pass", CompareNeverPass}, {"greater_equal", CompareGreaterEqual},
        {"less_equal", CompareLessEqual},   {"equal", CompareEqual},          {"greater", CompareGreater},
        {"less", CompareLess},
    };
    return lookUp(names, word, "Invalid compare function name '");
}

CullMode cullMode(const std::string& word)
{
    static const std::map<std::string, CullMode> names = {{"front", CullFront}, {"back", CullBack}, {"none", CullNone}};
    return lookUp(names, word, "Invalid cull mode name '");
}

TextureAddressMode addressMode(const std::string& word)
{
    // "wrap" is a second word for "repeat".
    static const std::map<std::string, TextureAddressMode> names = {
        {"repeat", TextureAddressRepeat}, {"wrap", TextureAddressRepeat},
        {"mirror", TextureAddressMirror}, {"clamp", TextureAddressClamp}};
    return lookUp(names, word, "Invalid texture address mode '");
}

TextureFilterMode filterMode(const std::string& word)
{
    static const std::map<std::string, TextureFilterMode> names = {
        {"linear", TextureFilterLinear}, {"nearest", TextureFilterNearest}, {"none", TextureFilterNone}};
    return lookUp(names, word, "Invalid texture filter mode '");
}

// Compares the exact text, so "2" is not taken for "2.0". Unknown text gives ShaderProfileNone
// instead of an error.
ShaderProfile profileFromText(const std::string& text)
{
    if (text == "1.1")
        return ShaderProfile1_1;
    if (text == "2.0")
        return ShaderProfile2_0;
    if (text == "3.0")
        return ShaderProfile3_0;
    if (text == "4.0")
        return ShaderProfile4_0;
    return ShaderProfileNone;
}

// The count must match exactly. Callers check it before getParam, so that they do not ask for a
// word that is not there.
void requireCount(const DataComponent& component, unsigned count, const char* message)
{
    if (component.getParamCount() != count)
        throw Exception(message);
}

// The type is the word that opened the section, so a misspelt section kind with a value tag ends
// in the exception below.
Variant parameterValue(const std::string& type, const std::string& text)
{
    Variant value;
    if (type == "float")
        value.setFloat(Tools::StringToFloat(text));
    else if (type == "bool")
        value.setBool(Tools::StringToBool(text));
    else if (type == "int")
        value.setInteger(Tools::StringToInt(text));
    else if (type == "vector2")
        value.setVector2(Tools::StringToVector2(text));
    else if (type == "vector3")
        value.setVector3(Tools::StringToVector3(text));
    else if (type == "vector4")
        value.setVector4(Tools::StringToVector4(text));
    else if (type == "color")
        value.setColor(Tools::StringToColor(text));
    else if (type == "string")
        value.setString(text);
    else if (type == "matrix")
        value.setMatrix(ZylEngine::Math::Matrix(true));
    else
        throw Exception("Unknown value type '" + type + "'");
    return value;
}

} // namespace

// Names are resolved while reading, so the order in the file matters: a technique must come after
// the states, textures and parameters it uses. If a pass samples "diffuse" before the section
// "texture diffuse" has been read, the lookup fails and the whole read throws.
void Shader::_finalize(ZylEngine::Base::Stream* stream, void*)
{
    // Reading the shader again would otherwise fail on the first name as redefined. With a null
    // stream the shader simply ends up empty.
    clear();
    DataSection root;
    if (stream)
        root.read(*stream);

    for (unsigned i = 0; i < root.getSectionCount(); ++i) {
        const DataSection& section = root.getSection(i);
        const std::string& type = section.getType();
        // A section of any other type counts as a parameter, with its type word as the value type:
        // "float gloss" declares a parameter gloss of type float.
        if (type == "technique")
            readTechnique(section);
        else if (type == "render_state")
            readRenderState(section);
        else if (type == "sampler_state")
            readSamplerState(section);
        else if (type == "texture")
            readTexture(section);
        else
            readParameter(section);
    }

    // Tags at the top level that are not listed here are ignored.
    for (unsigned i = 0; i < root.getComponentCount(); ++i) {
        const DataComponent& component = root.getComponent(i);
        const std::string& name = component.getName();
        if (name == "name") {
            requireCount(component, 1, "Invalid token count in name tag. (usage: name value)");
            setFriendlyName(component.getParam(0));
        } else if (name == "group") {
            requireCount(component, 1, "Invalid token count in group tag. (usage group value)");
            setGroupName(component.getParam(0));
        } else if (name == "hardware_skinning") {
            requireCount(component, 1,
                         "Invalid token count in hardware_skinning tag. (usage: hardware_skinning true|false)");
            setHardwareSkinningProvided(component.getParamBool(0));
        }
    }

    // Runs last, when every technique and pass has been read.
    validate();
}

// Stricter than the sampler state reader: each tag needs exactly one word, and an unknown tag is
// an error.
void Shader::readRenderState(const DataSection& section)
{
    if (section.getParamCount() != 1)
        throw Exception("Invalid token count in render state tag. (usage: render_state name)");
    const std::string& name = section.getParam(0);
    if (findRenderStateEntry(name) >= 0)
        throw Exception("Render state with name '" + name + "' redefined");

    // The reference pointer owns the state until it is stored, so an error in a later tag releases
    // it and leaves no half-read entry behind.
    ZylEngine::Tools::RefPointer<RenderState> state = currentRenderer().createRenderState();
    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        const DataComponent& component = section.getComponent(i);
        const std::string& tag = component.getName();
        // One check serves all the tags below and has to come before word is read.
        if (component.getParamCount() != 1)
            throw Exception("Invalid param count in '" + tag + "' tag");
        const std::string& word = component.getParam(0);
        if (tag == "depth_test")
            state->setDepthTest(compareFunction(word));
        else if (tag == "alpha_test")
            state->setAlphaTest(compareFunction(word));
        else if (tag == "alpha_test_value")
            state->setAlphaTestValue(component.getParamFloat(0));
        else if (tag == "blend_mode")
            state->setBlendMode(blendFunction(word));
        else if (tag == "blend_mode_alpha")
            state->setBlendModeAlpha(blendFunction(word));
        else if (tag == "cull_mode")
            state->setCullMode(cullMode(word));
        else if (tag == "depth_bias")
            state->setDepthBias(component.getParamInt(0));
        else if (tag == "depth_write")
            state->setDepthWrite(Tools::StringToBool(word));
        else if (tag == "wireframe")
            state->setWireframe(Tools::StringToBool(word));
        else
            throw Exception("Invalid tag '" + tag + "' in state");
    }
    mRenderStates.push_back(ShaderRenderStateEntry{state, name});
}

// Tags that are not known here are skipped without a message, and settings that are not mentioned
// keep what the renderer created the state with.
void Shader::readSamplerState(const DataSection& section)
{
    if (section.getParamCount() != 1)
        throw Exception("Invalid token count in sampler state tag. (usage: sampler_state name)");
    const std::string& name = section.getParam(0);
    if (findSamplerStateEntry(name) >= 0)
        throw Exception("Sampler state with name '" + name + "' redefined");

    ZylEngine::Tools::RefPointer<SamplerState> state = currentRenderer().createSamplerState();
    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        const DataComponent& component = section.getComponent(i);
        const std::string& tag = component.getName();
        if (tag == "filter") {
            requireCount(component, 1, "Invalid token count in filter tag (usage: filter linear|nearest|none)");
            state->setFilter(filterMode(component.getParam(0)));
        } else if (tag == "address_mode") {
            requireCount(component, 1,
                         "Invalid token count in address_mode tag (usage: address_mode repeat|clamp|mirror)");
            state->setAddressMode(addressMode(component.getParam(0)));
        } else if (tag == "mipmaps") {
            requireCount(component, 1, "Invalid token count in mipmaps tag (usage: mipmaps true|false)");
            state->setMipmaps(component.getParamBool(0));
        }
    }
    mSamplerStates.push_back(ShaderSamplerStateEntry{state, name});
}

// The entry is stored after its tags have been read, so its index is its place among the texture
// sections, the same index that samplers and Material's texture cache use.
void Shader::readTexture(const DataSection& section)
{
    if (section.getParamCount() != 1)
        throw Exception("Invalid token count in global texture tag. (usage: texture name)");
    ShaderTextureEntry entry;
    entry.name = section.getParam(0);
    if (findTextureEntry(entry.name) >= 0)
        throw Exception("Texture with name '" + entry.name + "' redefined");

    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        const DataComponent& component = section.getComponent(i);
        const std::string& tag = component.getName();
        if (tag == "title") {
            requireCount(component, 1, "Invalid token count in title tag. (usage: title text)");
            entry.title = component.getParam(0);
        } else if (tag == "value") {
            if (component.getParamCount() < 1)
                throw Exception("Invalid token count in texture tag. Usage: (value path [nomips])");
            const std::string& path = component.getParam(0);
            try {
                // The default texture is requested in the background, so reading does not wait for
                // it; areResourcesLoaded reports false until it has arrived.
                entry.defaultTexture = dynamic_cast<Texture*>(resourceManager().getFileResource(
                    "Texture", path, true, ZylEngine::Base::TaskPriorityAverage, nullptr));
            } catch (const Exception&) {
                // A missing default texture does not make the shader fail: the warning is logged,
                // and materials without a texture of their own get null. Exceptions of other types
                // still pass through.
                entry.defaultTexture = nullptr;
                logEvent("Warning: Could not load texture named " + path);
            }
        } else if (tag == "editable") {
            requireCount(component, 1, "Invalid token count in editable tag. Usage: (editable true|false)");
            entry.editable = component.getParamBool(0);
        }
    }
    mTextures.push_back(entry);
}

// The options, title and editable flag end up in Material::getValueList. Without a value tag the
// default stays an unset Variant.
void Shader::readParameter(const DataSection& section)
{
    if (section.getParamCount() != 1)
        throw Exception("Invalid token count in shader param tag. (usage: type name)");
    ShaderParameterEntry entry;
    entry.name = section.getParam(0);
    if (findParameterEntry(entry.name) >= 0)
        throw Exception("Shader parameter with name '" + entry.name + "' redefined");

    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        const DataComponent& component = section.getComponent(i);
        const std::string& tag = component.getName();
        if (tag == "title") {
            requireCount(component, 1, "Invalid token count in title tag. (usage: title text)");
            entry.title = component.getParam(0);
        } else if (tag == "options") {
            requireCount(component, 1, "Invalid token count in options tag. (usage: options text)");
            entry.options = component.getParam(0);
        } else if (tag == "value") {
            requireCount(component, 1, "Invalid token count in value tag. (usage: value 'value')");
            // The text is converted by the section's type, so the type of the default decides
            // which setter Pass::setupParams calls as long as a material sets no value.
            entry.defaultValue = parameterValue(section.getType(), component.getParam(0));
        } else if (tag == "editable") {
            requireCount(component, 1, "Invalid token count in editable tag. (usage editable true|false)");
            entry.editable = component.getParamBool(0);
        }
    }
    mParameters.push_back(entry);
}

// The technique joins the shader before it is read, so after an error it stays in the list,
// incomplete, until the next clear(). The name is optional.
void Shader::readTechnique(const DataSection& section)
{
    Technique* technique = addTechnique();
    if (section.getParamCount() > 0)
        technique->setName(section.getParam(0));

    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        const DataComponent& component = section.getComponent(i);
        // This loop looks for the quality alone; when the tag is repeated, the last one counts.
        if (component.getName() != "quality")
            continue;
        requireCount(component, 1, "Invalid token count in quality tag (usage: quality low/medium/high)");
        const std::string& word = component.getParam(0);
        if (word == "low")
            technique->setQuality(TechniqueQualityLow);
        else if (word == "medium")
            technique->setQuality(TechniqueQualityMedium);
        else if (word == "high")
            technique->setQuality(TechniqueQualityHigh);
        else
            throw Exception("Invalid technique quality level: " + word);
    }

    for (unsigned i = 0; i < section.getSectionCount(); ++i) {
        const DataSection& child = section.getSection(i);
        // Child sections of other types are ignored. Passes keep their order in the file.
        if (child.getType() == "pass")
            readPass(*technique->addPass(), child);
    }
}

// Tags are handled in file order, and unknown ones are skipped. States, parameters and samplers
// are looked up in the shader's lists, so they must have been declared already.
void Shader::readPass(Pass& pass, const DataSection& section)
{
    for (unsigned i = 0; i < section.getComponentCount(); ++i) {
        const DataComponent& component = section.getComponent(i);
        const std::string& tag = component.getName();
        if (tag == "program") {
            readPassProgram(pass, component);
        } else if (tag == "render_state") {
            requireCount(component, 1, "Not enough tokens in state tag (usage: render_state name)");
            const std::string& name = component.getParam(0);
            const int index = findRenderStateEntry(name);
            if (index < 0)
                throw Exception("Invalid render state name: '" + name + "'");
            // The pass refers to the same state object as the shader's entry, so passes that name
            // one state share it.
            pass.setRenderState(mRenderStates[size_t(index)].state.get());
        } else if (tag == "param") {
            requireCount(component, 2,
                         "Invalid token count in param tag (usage: param program_param_name param_name)");
            // The program's name comes first and the shader's second: "param uGloss gloss" feeds
            // the shader parameter gloss to the program parameter uGloss.
            const std::string& name = component.getParam(1);
            PassParameterEntry entry;
            // This is the position in the shader's list, which Material's value cache uses as
            // well. The index within the program is a separate number that
            // Pass::updateParamIndexes fills in.
            entry.parameterIndex = findParameterEntry(name);
            if (entry.parameterIndex < 0)
                throw Exception("Invalid shader parameter name '" + name + "'");
            entry.programParameterName = component.getParam(0);
            pass.addParameter(entry);
        } else if (tag == "iterations") {
            requireCount(component, 1, "Not enough tokens in iterations tag (usage: iterations count)");
            pass.setIterationCount(component.getParamInt(0));
        } else if (tag == "iteration_param") {
            requireCount(component, 1, "Not enough tokens in iteration_param tag (usage: iteration_param param)");
            // Once set, this name overrides the iterations count, whichever tag comes first.
            pass.setIterationParam(component.getParam(0));
        } else if (tag == "lighting") {
            requireCount(component, 1, "Invalid token count in lighting tag (usage: lighting true|false)");
            pass.setLightingEnabled(component.getParamBool(0));
        } else if (tag == "environment") {
            requireCount(component, 1, "Invalid token count in environment tag (usage: environment true|false)");
            pass.setEnvironmentEnabled(component.getParamBool(0));
        }
    }

    for (unsigned i = 0; i < section.getSectionCount(); ++i) {
        const DataSection& child = section.getSection(i);
        if (child.getType() == "sampler")
            pass.addSampler(readSampler(child));
    }

    // Checked after the tags, so that the default does not replace a state the file names. Without
    // the service the pass keeps no render state.
    if (!pass.getRenderState()) {
        if (GraphicsService* service = findGraphicsService())
            pass.setRenderState(service->getDefaultRenderState());
    }
}

// Sets the pass's minimum profile in either case, but loads the program just for profiles the
// device can run.
void Shader::readPassProgram(Pass& pass, const DataComponent& component)
{
    requireCount(component, 2, "Invalid token count for program tag (usage: program profile name)");
    const std::string& profileText = component.getParam(0);
    const ShaderProfile profile = profileFromText(profileText);
    pass.setMinimumProfile(profile);

    Renderer* renderer = Renderer::Get();
    // Without a renderer the device counts as ShaderProfileNone, so a pass that asks for a higher
    // profile is skipped.
    const int deviceProfile = renderer ? int(renderer->getShaderProfile()) : int(ShaderProfileNone);
    // The comparison relies on the enum values rising with the profile version, as
    // Shader::findSuitableTechnique does too.
    if (int(profile) > deviceProfile) {
        // The pass remains in its technique without a program, and the flag keeps
        // areResourcesLoaded from waiting for one.
        pass.setSkippedForProfile(true);
        logEvent("NOTE: Skipping compilation of incompatable shader profile (" + profileText + ") in shader " +
                 getResourceID());
        return;
    }
    pass.setSkippedForProfile(false);
    // Loads in the foreground, because setProgram asks the program for its parameters straight
    // away.
    ZylEngine::Base::Resource* resource = resourceManager().getFileResource(
        "Program", component.getParam(1), false, ZylEngine::Base::TaskPriorityAverage, nullptr);
    // A resource of another type becomes null here, and the pass is then left without a program.
    pass.setProgram(dynamic_cast<Program*>(resource));
}

// A texture is required and a state is optional. The program's index for the sampler is not known
// here; Pass::updateParamIndexes looks it up by name.
PassSamplerEntry Shader::readSampler(const DataSection& section)
{
    if (section.getParamCount() != 1)
        throw Exception("Invalid token count in sampler tag (usage: sampler name)");
    PassSamplerEntry entry;
    entry.programSamplerName = section.getParam(0);

    if (const DataComponent* state = section.findComponent("state")) {
        if (state->getParamCount() != 1)
            throw Exception("Invalid param count in state tag");
        const std::string& name = state->getParam(0);
        const int index = findSamplerStateEntry(name);
        if (index < 0)
            throw Exception("Invalid state name in sampler block '" + name + "'");
        entry.state = mSamplerStates[size_t(index)].state;
    } else if (GraphicsService* service = findGraphicsService()) {
        entry.state = service->getDefaultSamplerState();
    }

    const DataComponent* texture = section.findComponent("texture");
    if (!texture)
        throw Exception("No texture defined in pass sampler");
    if (texture->getParamCount() != 1)
        throw Exception("Invalid param count in texture tag");
    const std::string& name = texture->getParam(0);
    // This name is reserved: it selects the texture that Pass::setupSamplers gets from the
    // graphics service, so a shader texture called scene_copy cannot be reached from a sampler.
    if (name == "scene_copy") {
        entry.sceneCopy = true;
    } else {
        // The index is the place in the shader's texture list, by which Material::getCacheTexture
        // finds the material's own texture or the default.
        entry.textureIndex = findTextureEntry(name);
        if (entry.textureIndex < 0)
            throw Exception("Invalid texture name in sampler block '" + name + "'");
    }
    return entry;
}

} // namespace ZylGraphics
