#pragma once

#include "ZylParticleSystem/ParticleAffector.h"

namespace ZylParticleSystem {

/// The declarations every node class with attributes and a data block repeats.
#define ZYL_PARTICLE_NODE_COMMON(Class)                                                                    \
public:                                                                                                    \
    static ParticleAffector* factory() { return new Class(); }                                             \
    void getValueList(std::vector<ObjectValueEntry>& entries) const override;                              \
    void setValue(const std::string& key, const ZylEngine::Tools::Variant& value) override;                \
    ZylEngine::Tools::Variant getValue(const std::string& key) const override;                             \
    using ParticleAffector::readStream;                                                                    \
    using ParticleAffector::writeStream;                                                                   \
    void writeStream(ZylEngine::Base::Stream& stream) override;                                            \
    void readStream(ZylEngine::Base::Stream& stream) override;


/// A node with one particle input "in" and one particle output "out" that changes each
/// particle and hands it on: the forces, positioners and initialisers. A class whose rule reads
/// and changes only the particle it is handed (with the node's own fields, generator and value
/// nodes) declares BatchRole::PassesOn and so takes runs of particles.
class PassThroughAffector : public ParticleAffector {
public:
    bool verify() override { return getParticleOutputCount(PortNames::Out) > 0; }
    void getParticleInputs(AffectorPortList& out) const override { out.push_back(particleInput("in")); }
    void getParticleOutputs(AffectorPortList& out) const override { out.push_back(particleOutput("out")); }
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override
    {
        apply(instance, *particle, dt);
        callParticleOutput(instance, PortNames::Out, particle, dt);
    }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override
    {
        applyToAll(instance, particles, count, dt);
        callParticleBatch(instance, PortNames::Out, particles, count, dt);
    }

protected:
    /// The node's rule for one particle.
    virtual void apply(ParticleSystemInstance* instance, Particle& particle, float dt) = 0;
    /// The rule for each particle of a run, in order (nodes with a cheap rule do it in one loop).
    virtual void applyToAll(ParticleSystemInstance* instance, Particle* const* particles, size_t count, float dt)
    {
        for (size_t i = 0; i < count; ++i)
            apply(instance, *particles[i], dt);
    }
};



} // namespace ZylParticleSystem
