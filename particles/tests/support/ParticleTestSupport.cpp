/*
 * Sets up the graphics environment for particle tests, joins nodes through their named ports and
 * turns systems into bytes and back. A probe placed in the chain logs each arrival in four
 * parallel lists, one entry per call, then passes the same particle on. Saving and loading both go
 * through a memory stream, so a round trip needs no file on disk.
 */
#include "ParticleTestSupport.h"

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

namespace ParticleTest {

using namespace ZylParticleSystem;

ParticleEnvironment::ParticleEnvironment()
{
    resources().addSource(
        new ZylEngine::IO::FileResourceManagerSource("generated", ZYL_TEST_BINARY_DIR "/generated-media"));
    ZylParticleSystemLibrary_Initialize(core());
    startRenderer();
}

void link(ParticleSystem& system, ParticleAffector* from, const std::string& output, ParticleAffector* to,
          const std::string& input)
{
    system.addParticleOutputConnection(from->getID().getString(), output, to->getID().getString(), input);
}

void ProbeNode::getParticleInputs(AffectorPortList& out) const { out.push_back(particleInput("in")); }
void ProbeNode::getParticleOutputs(AffectorPortList& out) const { out.push_back(particleOutput("out")); }

void ProbeNode::onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                                float dt)
{
    // Copied before the particle is handed on, because later nodes get the same pointer and could
    // change it.
    seen.push_back(*particle);
    pointers.push_back(particle);
    steps.push_back(dt);
    inputs.push_back(inputName);
    callParticleOutput(instance, "out", particle, dt);
}

std::string saveToBytes(ParticleSystem& system)
{
    ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream());
    system._saveStream(stream.get());
    // Writing leaves the position at the end, so without this rewind the read below would start
    // past the data.
    stream->seek(0);
    std::string bytes(size_t(stream->getSize()), '\0');
    stream->readData(bytes.data(), long(bytes.size()));
    return bytes;
}

ZylEngine::Tools::RefPointer<ParticleSystem> loadFromBytes(const std::string& bytes)
{
    ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
        new ZylEngine::IO::MemoryStream(bytes.data(), long(bytes.size())));
    ZylEngine::Tools::RefPointer<ParticleSystem> system(new ParticleSystem());
    system->_finalize(stream.get(), nullptr);
    return system;
}

} // namespace ParticleTest
