#pragma once

#include <string>

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylParticleSystem/ParticleSystem.h"

#include "RecordingRenderer.h"

/// The particle media of the program, made by code: the sprite and the backdrop effects.
namespace ParticleBuilder {

/// A core in which particle nodes can be made without a device: recording resources, programs
/// that declare the constants of their HLSL, the graphics and particle libraries entered, and
/// media from the given folders (the generated one may be empty until the sprite is written).
class BuildEnvironment {
public:
    BuildEnvironment(const std::string& mediaFolder, const std::string& generatedFolder);
    RecordingTest::RecordingEnvironment& recording() { return mRecording; }

private:
    RecordingTest::RecordingEnvironment mRecording;
};

/// Writes the soft round sprite (white in the middle, colour and alpha falling off to the rim) as a PNG.
void writePollenTexture(const std::string& path, int size = 64);

/// Backdrop effect 1 (drifting motes tinted by the values "Color1" to "Color4"), 2 (rising
/// sparks) or 3 (slow haze). Needs a core whose resource manager finds the particle shader
/// and "textures/pollen.png".
ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystem> buildBackdrop(int number);

/// Adds a new node of type T to the system.
template <class T>
T* add(ZylParticleSystem::ParticleSystem& system)
{
    T* node = new T();
    system.addAffector(node);
    return node;
}

/// Links a node's particle output to another node's particle input.
void link(ZylParticleSystem::ParticleSystem& system, ZylParticleSystem::ParticleAffector* from,
          const std::string& output, ZylParticleSystem::ParticleAffector* to, const std::string& input = "in");

/// Saves a system in its file form.
void saveSystem(ZylParticleSystem::ParticleSystem& system, const std::string& path);

} // namespace ParticleBuilder
