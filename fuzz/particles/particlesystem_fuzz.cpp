// Particle-system files: read, validate, save again; small valid systems also run a few steps.
// The game's magic-spline emitter and value are registered as the game registers them.
#include <cstdint>

#include "ParticleBuilder.h"
#include "Serkala/Client/MagicSplineParticles.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Made on first use, so it goes before the recording renderer's own tables at exit.
    static ParticleBuilder::BuildEnvironment environment(ZYL_TEST_SOURCE_DIR "/media",
                                                         ZYL_TEST_BINARY_DIR "/generated-media");
    ZylParticleSystem::ParticleAffector::addFactory("Emitters", "MagicSplineParticleEmitter",
                                                    &Serkala::MagicSplineParticleEmitter::factory);
    ZylParticleSystem::ParticleValue::addFactory("MagicSpline", &Serkala::MagicSplineParticleValue::create);
    return 0;
}

namespace {
void runOne(const uint8_t* data, size_t size)
{
    using namespace ZylParticleSystem;
    ZylEngine::Tools::RefPointer<ParticleSystem> system(new ParticleSystem());
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
            new ZylEngine::IO::MemoryStream(data, long(size)));
        system->_finalize(stream.get(), nullptr);
    } catch (const ZylEngine::Exception&) {
        return;
    }
    try {
        ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> out(new ZylEngine::IO::MemoryStream());
        system->_saveStream(out.get());
        if (!system->validate())
            return;
        for (const auto& node : system->getAffectorList())
            if (auto* emitter = dynamic_cast<Emitter*>(node.get()); emitter && emitter->getMaxParticleCount() > 2000)
                return;
            else if (auto* magic = dynamic_cast<Serkala::MagicSplineParticleEmitter*>(node.get());
                     magic && magic->getValue("maxcount").getAsInteger() > 2000)
                return;
        ZylEngine::Tools::RefPointer<ParticleSystemInstance> instance(new ParticleSystemInstance(system.get()));
        system->start(instance.get());
        for (int i = 0; i < 10; ++i)
            instance->update(0.05f);
        system->stop(instance.get());
    } catch (const ZylEngine::Exception&) {
        // Running a strange graph may meet a broken link; a clear error is the answer.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runOne(data, size);
    // The frame loop drops the device buffers nobody holds any more once a frame; without it
    // every run's particle buffers would pile up in the manager.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    return 0;
}
