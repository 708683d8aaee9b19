// zyltrees: writes the tree media and tree files.
//
//   zyltrees media <media folder> <generated folder>
//       the bark, frond and leaf-atlas textures, the clutter mesh and a sample generator file
//   zyltrees generator <output> [--version 4|5] [--clutter]
//       the sample generator (version 4: the older form without clutter records)
//   zyltrees bake <generator file> <seed> <output>
//       both levels of detail and the stand-in of the generator grown from the seed

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "TreeBuilder.h"
#include "ZylEngine/Exception.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: zyltrees media <media folder> <generated folder>\n"
                         "       zyltrees generator <output> [--version 4|5] [--clutter]\n"
                         "       zyltrees bake <generator file> <seed> <output>\n");
    return 2;
}

bool parseInt(const char* text, int& value)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "media" && argc == 4) {
            const std::string media = argv[2];
            const std::string generated = argv[3];
            TreeBuilder::BuildEnvironment environment(media, generated);
            TreeBuilder::writeBarkTexture(generated + "/textures/tree_bark.png");
            TreeBuilder::writeFrondTexture(generated + "/textures/tree_frond.png");
            TreeBuilder::writeLeafAtlas(generated + "/textures/tree_leaves.png");
            TreeBuilder::writeClutterMesh(generated + "/meshes/tree_clutter.mesh");
            auto generator = TreeBuilder::sampleGenerator(true);
            TreeBuilder::saveGenerator(*generator, generated + "/trees/sample.treegen");
            return 0;
        }
        if (command == "generator") {
            const std::string output = argv[2];
            int version = 5;
            bool clutter = false;
            for (int i = 3; i < argc; ++i) {
                const std::string arg = argv[i];
                if (arg == "--version" && i + 1 < argc) {
                    if (!parseInt(argv[++i], version) || (version != 4 && version != 5))
                        return usage();
                } else if (arg == "--clutter") {
                    clutter = true;
                } else {
                    return usage();
                }
            }
            if (clutter && version == 4)
                return usage();
            TreeBuilder::BuildEnvironment environment(ZYL_SOURCE_MEDIA, ZYL_GENERATED_MEDIA);
            auto generator = TreeBuilder::sampleGenerator(clutter);
            TreeBuilder::saveGenerator(*generator, output, version);
            return 0;
        }
        if (command == "bake" && argc == 5) {
            int seed = 0;
            if (!parseInt(argv[3], seed))
                return usage();
            TreeBuilder::BuildEnvironment environment(ZYL_SOURCE_MEDIA, ZYL_GENERATED_MEDIA);
            auto generator = TreeBuilder::loadGenerator(argv[2]);
            TreeBuilder::bake(*generator, seed, argv[4]);
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zyltrees: %s\n", error.what());
        return 1;
    } catch (const ZylEngine::Exception& error) {
        std::fprintf(stderr, "zyltrees: %s\n", error.what());
        return 1;
    }
    return usage();
}
