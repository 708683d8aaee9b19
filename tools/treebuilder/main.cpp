// zyl-trees: writes the tree media and tree files.

#include <cstdint>
#include <filesystem>
#include <string>

#include "TreeBuilder.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace {

// Tool receives this text as its usage. Modes, argument counts and the version range are repeated
// by hand in main, so both have to change together.
const char* const Usage =
    "zyl-trees <mode> ...\n"
    "  zyl-trees media <media folder> <generated folder>\n"
    "      the bark, frond and leaf-atlas textures, the clutter mesh and a sample generator file\n"
    "      (trees/sample.treegen) under the generated folder; the media folder is the source tree's\n"
    "      media/ (the tree shaders are read from it)\n"
    "  zyl-trees generator <output> [--version 4|5] [--clutter]\n"
    "      the sample generator file\n"
    "        --version 4|5  file version (default 5; 4 is the older form without clutter records)\n"
    "        --clutter      with clutter records (version 5 only)\n"
    "  zyl-trees bake <generator file> <seed> <output>\n"
    "      both levels of detail and the stand-in of the generator grown from the seed\n"
    "      (seed: a whole number from -2147483648 to 2147483647)\n"
    "  zyl-trees corpus <folder>\n"
    "      seed files for the fuzz targets of the tree readers, one folder per target\n"
    "Output folders are created when missing; files of the same names are replaced.\n"
    "options:\n"
    "  -h, --help this text\n";

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-trees", Usage);
    // Each mode checks its argument count before it builds an environment or writes a file, and
    // returns by itself.
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const auto versionText = arguments.option("--version");
        const bool clutter = arguments.flag("--clutter");
        // At least the mode word is required, which is what makes args[0] below valid.
        const std::vector<std::string> args = arguments.positional(1, 4);
        const std::string& mode = args[0];
        // The count includes the mode word, so media with its two folders expects 3.
        const auto expect = [&](size_t count) {
            if (args.size() != count)
                throw ZylTool::UsageError("wrong number of arguments for " + mode, true);
        };
        // Refused outright, so that an option without effect in the chosen mode is not silently
        // ignored.
        if (mode != "generator" && (versionText || clutter))
            throw ZylTool::UsageError("--version and --clutter belong to the generator mode", true);
        if (mode == "media") {
            expect(3);
            const std::string& media = args[1];
            const std::string& generated = args[2];
            // Only the media folder has to exist beforehand; the writers create the folders they
            // need under the generated one.
            if (!std::filesystem::is_directory(media))
                throw ZylTool::Failure(media + ": not a folder");
            // Declared before the generator in each mode, so it is destroyed after it and the core
            // outlives the objects made with it.
            TreeBuilder::BuildEnvironment environment(media, generated);
            TreeBuilder::writeBarkTexture(generated + "/textures/tree_bark.png");
            TreeBuilder::writeFrondTexture(generated + "/textures/tree_frond.png");
            TreeBuilder::writeLeafAtlas(generated + "/textures/tree_leaves.png");
            TreeBuilder::writeClutterMesh(generated + "/meshes/tree_clutter.mesh");
            // Comes after the texture writers because building the sample fetches those three
            // pictures by their paths under the generated folder.
            auto generator = TreeBuilder::sampleGenerator(true);
            TreeBuilder::saveGenerator(*generator, generated + "/trees/sample.treegen");
            return 0;
        }
        if (mode == "generator") {
            expect(2);
            // The limits 4 and 5 are enforced while parsing, so the narrowing cast cannot lose
            // anything.
            const int version = versionText ? static_cast<int>(ZylTool::parseInteger("--version", *versionText, 4, 5)) : 5;
            if (clutter && version == 4)
                throw ZylTool::UsageError("--clutter: version 4 files have no clutter records");
            // The folders are fixed at build time here, and the sample takes its textures from
            // them, not from the output path.
            TreeBuilder::BuildEnvironment environment(ZYL_SOURCE_MEDIA, ZYL_GENERATED_MEDIA);
            auto generator = TreeBuilder::sampleGenerator(clutter);
            TreeBuilder::saveGenerator(*generator, args[1], version);
            return 0;
        }
        if (mode == "corpus") {
            expect(2);
            TreeBuilder::BuildEnvironment environment(ZYL_SOURCE_MEDIA, ZYL_GENERATED_MEDIA);
            TreeBuilder::writeFuzzCorpus(args[1]);
            return 0;
        }
        if (mode == "bake") {
            expect(4);
            // The permitted range is exactly that of a 32-bit int, so the cast keeps every
            // accepted seed, negative ones included.
            const int seed = static_cast<int>(ZylTool::parseInteger("seed", args[2], INT32_MIN, INT32_MAX));
            TreeBuilder::BuildEnvironment environment(ZYL_SOURCE_MEDIA, ZYL_GENERATED_MEDIA);
            // Loading needs the environment above, in which the trees library has been
            // initialised.
            auto generator = TreeBuilder::loadGenerator(args[1]);
            TreeBuilder::bake(*generator, seed, args[3]);
            return 0;
        }
        // Reached only when no mode matched, since every branch above returns.
        throw ZylTool::UsageError("unknown mode '" + mode + "'", true);
    }));
}
