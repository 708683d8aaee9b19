// zyl-particles <media folder> <output folder>: writes textures/pollen.png and
// particlesystems/backdropscene{1,2,3}.particlesystem under the output folder.
#include <filesystem>
#include <string>

#include "ParticleBuilder.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace {

const char* const Usage =
    "zyl-particles <media folder> <output folder> [--quiet]\n"
    "  Writes the particle media: textures/pollen.png and\n"
    "  particlesystems/backdropscene1..3.particlesystem under the output folder (created when\n"
    "  missing; files of the same names are replaced). The media folder is the source tree's media/\n"
    "  (the particle shaders are read from it).\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-particles", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const std::vector<std::string> args = arguments.positional(2, 2);
        const std::string& media = args[0];
        const std::string& output = args[1];
        // Tested before the output folder is made, so a mistyped media path leaves nothing behind.
        if (!std::filesystem::is_directory(media))
            throw ZylTool::Failure(media + ": not a folder");
        std::filesystem::create_directories(output);
        // The output folder doubles as the generated media source, which is how the effects find
        // the sprite. Declared outside the loop, the environment outlives each system built in it.
        ParticleBuilder::BuildEnvironment environment(media, output);
        // Has to come before the loop: the effects look up textures/pollen.png while they are
        // built.
        ParticleBuilder::writePollenTexture(output + "/textures/pollen.png");
        // Keep the order 1, 2, 3: node IDs come from a counter that runs on from one effect to the
        // next, so another order would change the saved files.
        for (int number = 1; number <= 3; ++number) {
            auto system = ParticleBuilder::buildBackdrop(number);
            ParticleBuilder::saveSystem(*system, output + "/particlesystems/backdropscene" + std::to_string(number) +
                                                     ".particlesystem");
        }
        tool.summary("4 particle media files written to " + output + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    }));
}
