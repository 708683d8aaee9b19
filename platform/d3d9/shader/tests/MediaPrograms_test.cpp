// Every HLSL program that a shader file under media/ names compiles for the profile its pass asks
// for, and offers every constant and sampler that the pass binds by name. The compiler drops
// constants a program never reads, so a name missing here would make the shader fail to load.
#include "HlslTranslator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

struct ProgramUse {
    std::string profile;            // "2.0" or "3.0"
    std::set<std::string> names;    // constants and samplers bound by the passes using it
    std::set<std::string> shaders;  // shader files naming it
};

std::map<std::string, ProgramUse> collectPrograms(const fs::path& media)
{
    std::map<std::string, ProgramUse> programs;
    for (const auto& entry : fs::recursive_directory_iterator(media)) {
        if (entry.path().extension() != ".shader")
            continue;
        std::ifstream in(entry.path());
        std::string line, program;
        std::vector<std::string> pending;
        auto flush = [&] {
            if (!program.empty())
                programs[program].names.insert(pending.begin(), pending.end());
            pending.clear();
            program.clear();
        };
        while (std::getline(in, line)) {
            line = trim(line);
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string a, b, c;
            words >> a >> b >> c;
            if (a == "begin" && b == "pass") {
                flush();
            } else if (a == "program") {
                program = c;
                programs[c].profile = b;
                programs[c].shaders.insert(fs::relative(entry.path(), media).string());
            } else if (a == "param") {
                pending.push_back(b);
            } else if (a == "begin" && b == "sampler") {
                pending.push_back(c);
            }
        }
        flush();
    }
    return programs;
}

// The media folders a program or an include is named from: the project's, then the libraries'.
const fs::path MediaRoots[] = {fs::path(ZYL_TEST_SOURCE_DIR) / "media", fs::path(ZYL_TEST_SOURCE_DIR) / "terrain/media"};

fs::path findMedia(const std::string& name)
{
    for (const fs::path& root : MediaRoots)
        if (fs::exists(root / name))
            return root / name;
    return MediaRoots[0] / name;
}

// The file's text with each "#include name" line replaced by the named media file, as the
// renderer's program reader does.
bool readWithIncludes(const fs::path& file, std::string& text, int depth = 0)
{
    std::ifstream in(file);
    if (!in || depth > 8)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, name;
        words >> first >> name;
        if (first == "#include") {
            if (!readWithIncludes(findMedia(name), text, depth + 1))
                return false;
        } else {
            text += line + "\n";
        }
    }
    return true;
}

// The program file holds a "[VertexCode:HLSL]" and a "[FragmentCode:HLSL]" section.
bool readStages(const fs::path& file, std::string& vertex, std::string& pixel)
{
    std::string text;
    if (!readWithIncludes(file, text))
        return false;
    std::istringstream in(text);
    std::string line, *current = nullptr;
    while (std::getline(in, line)) {
        std::string lower = trim(line);
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == "[vertexcode:hlsl]") {
            current = &vertex;
        } else if (lower == "[fragmentcode:hlsl]") {
            current = &pixel;
        } else if (current) {
            *current += line + "\n";
        }
    }
    return true;
}

} // namespace

TEST(MediaPrograms, EveryProgramCompilesAndOffersTheNamesItsPassesBind)
{
    const fs::path media = fs::path(ZYL_TEST_SOURCE_DIR) / "media";
    if (!fs::exists(media))
        GTEST_SKIP() << "no media folder";
    const auto programs = collectPrograms(media);
    ASSERT_FALSE(programs.empty());
    for (const auto& [program, use] : programs) {
        SCOPED_TRACE(program);
        std::string vertex, pixel;
        ASSERT_TRUE(readStages(findMedia(program), vertex, pixel)) << "missing program file";
        EXPECT_FALSE(vertex.empty() && pixel.empty());
        const std::string profile = use.profile == "3.0" ? "3_0" : "2_0";
        std::set<std::string> offered;
        for (const bool isPixel : {false, true}) {
            const std::string& source = isPixel ? pixel : vertex;
            if (source.empty())
                continue;
            ZylHlsl::TranslateOptions options;
            options.stage = isPixel ? ZylHlsl::ShaderStage::Pixel : ZylHlsl::ShaderStage::Vertex;
            options.profile = (isPixel ? "ps_" : "vs_") + profile;
            options.sourceName = program;
            const ZylHlsl::TranslateResult result = ZylHlsl::translate(source, options);
            ASSERT_TRUE(result.success) << (isPixel ? "pixel: " : "vertex: ") << result.errors;
            for (const auto& constant : result.shader.constants)
                offered.insert(constant.name);
        }
        for (const std::string& name : use.names)
            EXPECT_TRUE(offered.count(name)) << "no constant or sampler named " << name;
    }
}
