/*
 * Finds the global constants of HLSL text and builds the shading test environment around them.
 * When a program resource loads, its stream is read, its includes are expanded through the
 * resource manager and the names found become the program's parameters. The environment serves
 * those files from a temporary folder of its own, which `writeFile()` fills and the destructor
 * deletes.
 */
#include "ShadingSupport.h"

#include <fstream>
#include <random>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;

namespace ShadingTest {

std::vector<std::string> declaredConstants(const std::string& text)
{
    static const std::vector<std::string> types = {
        "float", "float2", "float3", "float4", "float3x3", "float4x4", "int", "int2", "int3", "int4",
        "bool", "sampler", "sampler2D", "samplerCUBE", "half", "half2", "half3", "half4"};
    std::vector<std::string> names;
    int depth = 0;
    std::string line;
    // With `<=` a last line without a newline is still read: `end` becomes the text size and
    // `start` one more, which ends the loop. Empty text gives one empty line, skipped below.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        line = ZylEngine::Tools::TrimString(text.substr(start, end - start));
        start = end + 1;
        // The depth at the start of the line decides, so the "};" that closes a block still counts
        // as inside it.
        const int before = depth;
        for (char c : line)
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (before != 0 || line.empty() || line.back() != ';' || line.find('(') != std::string::npos)
            continue;
        // "uniform float4x4 bones[40];" splits into uniform, float4x4, bones and "40]"; `at` stops
        // at 1, the type, and the name is the token after it.
        auto tokens = ZylEngine::Tools::TokenizeString(line, " \t;:[");
        size_t at = 0;
        while (at < tokens.size() && (tokens[at] == "uniform" || tokens[at] == "static" || tokens[at] == "const"))
            ++at;
        // A line with an initialiser, such as "static const float k = 2;", is not counted as a
        // constant to be set.
        if (at + 1 < tokens.size() && std::find(types.begin(), types.end(), tokens[at]) != types.end() &&
            line.find('=') == std::string::npos)
            names.push_back(tokens[at + 1]);
    }
    return names;
}

void* DeclaringProgram::factory(const ZylEngine::Tools::ValueMap&)
{
    return new DeclaringProgram();
}

namespace {

/// The program text with each "#include name" line replaced by the named resource, as the
/// renderer's program reader does.
std::string withIncludes(const std::string& text, int depth = 0)
{
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(
        ZylEngine::Core::Get().getService("ResourceManager"));
    std::string out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string trimmed = ZylEngine::Tools::TrimString(line);
        const auto tokens = trimmed.empty() || trimmed[0] != '#'
                                ? ZylEngine::Tools::StringList()
                                : ZylEngine::Tools::TokenizeString(trimmed.substr(1), " \t\r");
        // The depth limit ends the recursion when a file includes itself; at depth 8 the line is
        // kept as plain text. An include whose resource is not found is dropped without an error.
        if (tokens.size() >= 2 && tokens[0] == "include" && resources && depth < 8) {
            ZylEngine::Tools::RefPointer<ZylEngine::Base::Stream> included(resources->getResourceStream(tokens[1]));
            if (included)
                out += withIncludes(included->readContentsIntoString(), depth + 1);
            continue;
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

void DeclaringProgram::_loadStream(ZylEngine::Base::Stream* stream, void*, bool)
{
    // A second load starts from an empty list instead of adding to the names of the first.
    parameterNames.clear();
    for (const std::string& name : declaredConstants(withIncludes(stream->readContentsIntoString())))
        addParameter(name);
}

void DrawingRenderer::render(const RenderOp& op)
{
    // The qualified call runs the base's logging draw; an unqualified one would come back to this
    // override and recurse without end.
    renderPasses(op, [&] { RecordingRenderer::render(op); });
}

ShadingEnvironment::ShadingEnvironment()
{
    // The random suffix keeps test processes running side by side out of each other's folder.
    std::random_device random;
    mFolder = std::filesystem::temp_directory_path() / ("zyl-shading-" + std::to_string(random()));
    std::filesystem::create_directories(mFolder);
    ZylEngine::Services::ClassFactory::Get().addClass<DeclaringProgram>("Program", "RefCounted,Resource");
    ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
    resources().addSource(new ZylEngine::IO::FileResourceManagerSource("media", mFolder.string()));
    mService = new GraphicsService();
    mEnvironment.core().addService("GraphicsService", mService);
    mRenderer = new DrawingRenderer();
}

ShadingEnvironment::~ShadingEnvironment()
{
    // Resources go first: they hold device objects of the renderer.
    resources().cleanup(true);
    // Released by hand while the recording environment still exists; as the first member declared,
    // it is destroyed last.
    mRenderer.release();
    // The overload with an error code does not throw, so a folder that cannot be deleted does not
    // end the test run from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
}

void ShadingEnvironment::writeFile(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = mFolder / name;
    // The name may contain subfolders, which are created on demand.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace ShadingTest
