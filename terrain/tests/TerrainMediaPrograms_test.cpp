// The library's own media folder lies outside the project's media/, which the shared program
// check scans: every program its shaders name compiles, and offers the names their passes bind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "HlslTranslator.h"

namespace fs = std::filesystem;

namespace {

// Carriage returns are stripped too, because getline leaves them on lines with Windows line ends
// and a section marker would then not compare equal. A line of blanks alone gives an empty string.
std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace

TEST(TerrainMediaPrograms, EveryProgramCompilesAndOffersItsBoundNames)
{
    const fs::path media = fs::path(ZYL_TEST_SOURCE_DIR) / "terrain" / "media";
    int programs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(media)) {
        if (entry.path().extension() != ".shader")
            continue;
        std::ifstream shader(entry.path());
        std::string line, program;
        std::set<std::string> bound;
        while (std::getline(shader, line)) {
            // Reads up to three words; absent ones stay empty. "program" takes its third word as
            // the file, "param" its second as the bound name, and "begin sampler X" binds X.
            std::istringstream words(trim(line));
            std::string a, b, c;
            words >> a >> b >> c;
            if (a == "program")
                program = c;
            else if (a == "param")
                bound.insert(b);
            else if (a == "begin" && b == "sampler")
                bound.insert(c);
        }
        SCOPED_TRACE(entry.path().string());
        ASSERT_FALSE(program.empty());
        // The program path is relative to the media root, not to the folder of the shader that
        // names it.
        std::ifstream source(media / program);
        ASSERT_TRUE(source) << program;
        std::string vertex, pixel, *current = nullptr;
        // Splits the file at its two section markers. Text before the first marker belongs to
        // neither stage and is dropped, as are the marker lines.
        while (std::getline(source, line)) {
            const std::string t = trim(line);
            if (t == "[vertexcode:hlsl]")
                current = &vertex;
            else if (t == "[fragmentcode:hlsl]")
                current = &pixel;
            else if (current)
                *current += line + "\n";
        }
        // Names from both stages go into one set, since a bound name may be used by the vertex or
        // the pixel code alone.
        std::set<std::string> offered;
        for (const bool isPixel : {false, true}) {
            ZylHlsl::TranslateOptions options;
            options.stage = isPixel ? ZylHlsl::ShaderStage::Pixel : ZylHlsl::ShaderStage::Vertex;
            options.profile = isPixel ? "ps_2_0" : "vs_2_0";
            options.sourceName = program;
            const ZylHlsl::TranslateResult result = ZylHlsl::translate(isPixel ? pixel : vertex, options);
            ASSERT_TRUE(result.success) << result.errors;
            for (const auto& constant : result.shader.constants)
                offered.insert(constant.name);
        }
        // The check runs one way: a constant that no pass binds is allowed.
        for (const std::string& name : bound)
            EXPECT_TRUE(offered.count(name)) << name;
        ++programs;
    }
    // Counts the .shader files visited, so a scan that finds nothing cannot pass. Adding a shader
    // to the folder means changing this number.
    EXPECT_EQ(programs, 2);
}

TEST(TerrainMediaPrograms, NoProgramIsKeptTwice)
{
    // The generated pages' shader draws with the library's terrain program; no program text
    // of the terrain media is repeated in the project's media.
    std::map<std::string, fs::path> seen;
    for (const fs::path& root : {fs::path(ZYL_TEST_SOURCE_DIR) / "terrain" / "media", fs::path(ZYL_TEST_SOURCE_DIR) / "media"})
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".hlsl")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The whole text is the key, so a second file with identical contents is not inserted,
            // and at then points to the first one found. Files that differ by a single character
            // count as different.
            const auto [at, fresh] = seen.emplace(text.str(), entry.path());
            EXPECT_TRUE(fresh) << entry.path() << " repeats " << at->second;
        }
    // Makes sure the scan really met several programs.
    EXPECT_GE(seen.size(), 3u);
}
