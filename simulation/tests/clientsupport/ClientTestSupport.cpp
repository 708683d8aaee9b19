/*
 * Sets up the graphics test environment with generated media and the magic particle nodes, and
 * reads single indices and floats out of recorded buffer bytes.
 */
#include "ClientTestSupport.h"

#include <cstring>

#include "Serkala/Client/MagicSplineParticles.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

namespace ClientTest {

void registerMagicNodes()
{
    ZylParticleSystem::ParticleAffector::addFactory("Emitters", "MagicSplineParticleEmitter",
                                                    &Serkala::MagicSplineParticleEmitter::factory);
    ZylParticleSystem::ParticleValue::addFactory("MagicSpline", &Serkala::MagicSplineParticleValue::create);
}

MagicEnvironment::MagicEnvironment()
{
    // The media source and particle factories are in place before the renderer starts.
    resources().addSource(
        new ZylEngine::IO::FileResourceManagerSource("generated", ZYL_TEST_BINARY_DIR "/generated-media"));
    ZylParticleSystem::ZylParticleSystemLibrary_Initialize(core());
    registerMagicNodes();
    startRenderer();
}

unsigned indexAt(const std::vector<uint8_t>& data, size_t k, bool wide)
{
    if (wide) {
        // Copying bytes avoids needing an aligned address. k counts elements, not bytes: k = 3
        // covers bytes 12 to 15 here, 6 and 7 below. The caller must keep k within the buffer.
        uint32_t v = 0;
        std::memcpy(&v, data.data() + k * 4, 4);
        return v;
    }
    uint16_t v = 0;
    std::memcpy(&v, data.data() + k * 2, 2);
    return v;
}

float floatAt(const std::vector<uint8_t>& data, size_t k)
{
    float v = 0;
    std::memcpy(&v, data.data() + k * 4, 4);
    return v;
}

} // namespace ClientTest
