// zylparticles <media folder> <output folder>: writes textures/pollen.png and
// particlesystems/backdropscene{1,2,3}.particlesystem under the output folder.
#include <cstdio>
#include <string>

#include "ParticleBuilder.h"
#include "RecordingRenderer.h"
#include "ShadingSupport.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zylparticles <media folder> <output folder>\n");
        return 2;
    }
    const std::string media = argv[1];
    const std::string output = argv[2];
    try {
        // Nodes load their shader and texture when made; a recording renderer's resources
        // stand in for a device.
        RecordingTest::RecordingEnvironment environment;
        environment.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("media", media));
        // Programs declare the constants their HLSL declares, as a device would report them.
        ZylEngine::Services::ClassFactory::Get().addClass<ShadingTest::DeclaringProgram>("Program", "RefCounted,Resource");
        ZylGraphics::ZylGraphicsLibrary_Initialize(environment.core());
        dynamic_cast<ZylGraphics::GraphicsService&>(*environment.core().getService("GraphicsService"))
            .setRenderer(environment.core(), &environment.renderer());
        ParticleBuilder::writePollenTexture(output + "/textures/pollen.png");
        environment.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("generated", output));
        ZylParticleSystem::ZylParticleSystemLibrary_Initialize(environment.core());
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
