#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylParticleSystem/ParticleValue.h"
#include "ZylParticleSystem/PassThroughAffector.h"

namespace ZylParticleSystem {

/// A frame queue's state in one running instance.
class FrameQueueData : public ZylEngine::Base::RefCounted {
public:
    FrameQueueData();
    FrameQueueData(const FrameQueueData& other);
    FrameQueueData& operator=(const FrameQueueData& other);

    std::vector<Particle*> incoming;
    std::vector<Particle*> processing;
    ParticleListParticleValue listValue;
};

/// Keeps particles alive from one step to the next: collects what arrives, and on its update
/// advances each collected particle by the step and hands it to "out" again.
class FrameQueue : public ParticleAffector {
public:
    static ParticleAffector* factory() { return new FrameQueue(); }
    std::string getClassName() const override { return "FrameQueue"; }
    std::string getName() const override { return "Render Queue"; }
    std::string getFlowBorder() const override { return "purple"; }
    bool verify() override { return getParticleOutputCount("out") > 0; }
    void getParticleInputs(AffectorPortList& out) const override;
    void getParticleOutputs(AffectorPortList& out) const override;
    void getValueOutputs(AffectorPortList& out) const override;
    void onStart(ParticleSystemInstance* instance) override;
    void onStop(ParticleSystemInstance* instance) override;
    void update(ParticleSystemInstance* instance, ZylEngine::Math::AABB& bounds, float dt) override;
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;
    BatchRole getBatchRole() const override { return roleOf<FrameQueue>(BatchRole::Collects); }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override;
    const ParticleValue* onRequestValue(ParticleSystemInstance* instance, const std::string& outputName) override;

    void setID(const std::string& id) override;

private:
    FrameQueueData* getData(ParticleSystemInstance* instance);
    /// Advances and hands on the particles as runs: each run holds no particle twice (a
    /// particle listed twice starts the next run, so it is advanced again only after its
    /// first journey, as one at a time would do).
    void handOnInRuns(ParticleSystemInstance* instance, const std::vector<Particle*>& particles, float dt);

    /// The key of the queue's per-instance data: its ID text, "." and "Data".
    std::string mDataKey = getOwnerKey() + ".Data";
    /// While the queue's own step runs, the instance and data it works on: most particles come
    /// back to the queue within that step and need no look-up.
    ParticleSystemInstance* mStepInstance = nullptr;
    FrameQueueData* mStepData = nullptr;
};

/// Ends a particle's life: its slot becomes free for the emitter.
class KillParticle : public ParticleAffector {
public:
    static ParticleAffector* factory() { return new KillParticle(); }
    std::string getClassName() const override { return "KillParticle"; }
    std::string getName() const override { return "Kill Particle"; }
    std::string getFlowBorder() const override { return "red"; }
    bool verify() override { return true; }
    void getParticleInputs(AffectorPortList& out) const override { out.push_back(particleInput("in", 999)); }
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override
    {
        particle->setActive(false);
    }
    BatchRole getBatchRole() const override { return roleOf<KillParticle>(BatchRole::Ends); }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override
    {
        for (size_t i = 0; i < count; ++i)
            particles[i]->setActive(false);
    }
};

/// Sends each particle to one of four outputs by its own random number against four
/// relative frequencies.
class Splitter : public ParticleAffector {
    ZYL_PARTICLE_NODE_COMMON(Splitter)
    std::string getClassName() const override { return "Splitter"; }
    std::string getName() const override { return "Splitter"; }
    std::string getFlowBorder() const override { return "yellow"; }
    ZylEngine::Math::Vector2 getFlowRectangleSize() const override { return ZylEngine::Math::Vector2(100.0f, 30.0f); }
    bool verify() override;
    void getParticleInputs(AffectorPortList& out) const override { out.push_back(particleInput("in")); }
    void getParticleOutputs(AffectorPortList& out) const override;
    void onParticleInput(ParticleSystemInstance* instance, const std::string& inputName, Particle* particle,
                         float dt) override;
    BatchRole getBatchRole() const override { return roleOf<Splitter>(BatchRole::PassesOn); }
    void onParticleBatch(ParticleSystemInstance* instance, const std::string& inputName, Particle* const* particles,
                         size_t count, float dt) override;

    void setPercentage(int index, float value) { mFrequencies[index] = value; }
    float getPercentage(int index) const { return mFrequencies[index]; }
    /// The output a particle with this random number takes.
    std::string chooseOutput(float random) const;
    /// The same as an index 0-3.
    int chooseOutputIndex(float random) const;

private:
    float mFrequencies[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace ZylParticleSystem
