// zylparticles <media folder> <output folder>: writes textures/pollen.png and
// particlesystems/backdropscene{1,2,3}.particlesystem under the output folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ParticleBuilder.h"
#include "ZylEngine/Exception.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zylparticles <media folder> <output folder>\n");
        return 2;
    }
    const std::string media = argv[1];
    const std::string output = argv[2];
    try {
        std::filesystem::create_directories(output);
        ParticleBuilder::BuildEnvironment environment(media, output);
        ParticleBuilder::writePollenTexture(output + "/textures/pollen.png");
        for (int number = 1; number <= 3; ++number) {
            auto system = ParticleBuilder::buildBackdrop(number);
            ParticleBuilder::saveSystem(*system, output + "/particlesystems/backdropscene" + std::to_string(number) +
                                                     ".particlesystem");
        }
    } catch (const ZylEngine::Exception& error) {
        std::fprintf(stderr, "zylparticles: %s\n", error.getMessage().c_str());
        return 1;
    }
    std::printf("wrote the particle media into %s\n", output.c_str());
    return 0;
}
