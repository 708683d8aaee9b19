#pragma once

#include <string>
#include <vector>

#include "ServiceEnvironment.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylParticleSystem/ParticleAffector.h"
#include "ZylParticleSystem/ParticleSystem.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

/// A recording graphics environment with the particle library entered: media come from the
/// project's media folder and the generated media of the build (the sprite and backdrops).
namespace ParticleTest {

class ParticleEnvironment : public ServiceTest::ServiceEnvironment {
public:
    ParticleEnvironment();
};

/// Adds a node of type T to the system.
template <class T>
T* add(ZylParticleSystem::ParticleSystem& system)
{
    T* node = new T();
    system.addAffector(node);
    return node;
}

void link(ZylParticleSystem::ParticleSystem& system, ZylParticleSystem::ParticleAffector* from,
          const std::string& output, ZylParticleSystem::ParticleAffector* to, const std::string& input = "in");

/// A node that records the particles it receives (a copy of each) and hands them on to "out".
class ProbeNode : public ZylParticleSystem::ParticleAffector {
public:
    std::string getClassName() const override { return "Probe"; }
    std::string getName() const override { return "Probe"; }
    bool verify() override { return true; }
    void getParticleInputs(ZylParticleSystem::AffectorPortList& out) const override;
    void getParticleOutputs(ZylParticleSystem::AffectorPortList& out) const override;
    void onParticleInput(ZylParticleSystem::ParticleSystemInstance* instance, const std::string& inputName,
                         ZylParticleSystem::Particle* particle, float dt) override;

    std::vector<ZylParticleSystem::Particle> seen;
    std::vector<ZylParticleSystem::Particle*> pointers;
    std::vector<float> steps;
    std::vector<std::string> inputs;
};

/// The system's file bytes.
std::string saveToBytes(ZylParticleSystem::ParticleSystem& system);
/// A new system read from bytes (its _finalize); throws what the reader throws.
ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystem> loadFromBytes(const std::string& bytes);

} // namespace ParticleTest
