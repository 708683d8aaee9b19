#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/Variant.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "ZylGraphics/Scene/Renderable.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylParticleSystem/Particle.h"

namespace ZylParticleSystem {

class ParticleSystem;

/// One emitter's part of a running instance: its particle slots, buffer and material.
class ParticleSetInstance {
public:
    ParticleSetInstance();
    ParticleSetInstance(const ParticleSetInstance&) = default;
    ParticleSetInstance& operator=(const ParticleSetInstance&) = default;

    /// Fills the vertex buffer from the active slots and draws them in one call.
    void render(ZylGraphics::Renderer& renderer);
    /// Appends one particle's six vertices; false (and nothing written) when the buffer is full.
    bool writeParticle(Particle* particle, ZylGraphics::VertexBuffer* buffer);

    /// Makes the set ready to draw `slots` billboards: the 52-byte billboard vertex declaration,
    /// that many freshly reset slots and a dynamic buffer of six vertices per slot (none for no
    /// slots). Returns the declaration's vertex size. Every emitter kind starts its set this way.
    int prepareBillboards(int slots);
    /// Adds `perSecond` × dt to the carried fraction and takes the whole particles out of it
    /// (negative when the rate is; NaN and absurd rates give what the slots allow).
    int takeEmissionCount(float perSecond, float dt);

    /// The emission step every emitter kind shares: up to `count` particles, and at most as many
    /// as there are slots, go into free slots.
    /// For each, `wanted(i)` may decline it (the slot stays free); otherwise the particle is
    /// reset from the set's generator, made active and given to `handOn`, which places and
    /// passes it on. The search for a free slot resumes after the slot just filled (a particle
    /// that ended its journey inactive frees its slot again) and ends when none is left.
    template <class Wanted, class HandOn>
    void emitParticles(int count, Wanted wanted, HandOn handOn)
    {
        // Mended: a huge rate whose particles die where they are handed on freed their slots as
        // fast as they were filled, so one step ran a billion resets. More than the slots in one
        // step cannot all be alive at its end anyway.
        if (count > int(mParticles.size()))
            count = int(mParticles.size());
        size_t from = 0;
        for (int i = 0; i < count; ++i) {
            while (from < mParticles.size() && mParticles[from].getActive())
                ++from;
            if (from >= mParticles.size())
                return;
            if (!wanted(i))
                continue;
            Particle& particle = mParticles[from];
            particle.reset(mRandom);
            particle.setActive(true);
            handOn(particle);
            if (particle.getActive())
                ++from;
        }
    }

    /// The set's own generator for particle resets (one per emitter and instance).
    ZylEngine::Math::RandomGenerator& getRandom() { return mRandom; }

    ZylGraphics::VertexDeclarationRef mVertexDeclaration;
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> mVertexBuffer;
    ZylGraphics::RenderOp mRenderOp;
    std::vector<Particle> mParticles;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
    /// The emitter's carried fraction of a particle, kept per instance.
    float mEmissionAccumulator = 0.0f;

private:
    ZylEngine::Math::RandomGenerator mRandom;
};

/// One running copy of a particle system in a scene.
class ParticleSystemInstance : public ZylGraphics::Renderable {
public:
    explicit ParticleSystemInstance(ParticleSystem* system = nullptr);
    ParticleSystemInstance(const ParticleSystemInstance& other);
    ~ParticleSystemInstance() override;

    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override { return mBounds; }
    bool isReady() const override { return true; }
    void update(float dt) override;

    ParticleSetInstance& getParticleSet(const ZylEngine::Platform::Guid& id);
    const std::map<ZylEngine::Platform::Guid, ParticleSetInstance>& getParticleSets() const { return mParticleSets; }
    ParticleSystem* getParticleSystem() const { return mParticleSystem.get(); }
    void setParticleSystem(ParticleSystem* system);
    void clear();
    void setBounds(const ZylEngine::Math::AABB& bounds) { mBounds = bounds; }
    void setActive(bool active) { mActive = active; }
    bool getActive() const { return mActive; }

    const ZylEngine::Tools::Variant& getAffectorValue(const std::string& owner, const std::string& name);
    /// The same by the whole key (owner + "." + name), for nodes that keep their key.
    const ZylEngine::Tools::Variant& getAffectorValueByKey(const std::string& key) { return mAffectorValues[key]; }
    /// The same without inserting an entry; null when there is none.
    const ZylEngine::Tools::Variant* findAffectorValue(const std::string& owner, const std::string& name) const;
    void setAffectorValue(const std::string& owner, const std::string& name, const ZylEngine::Tools::Variant& value);
    void clearAffectorValues() { mAffectorValues.clear(); }
    const std::map<std::string, ZylEngine::Tools::Variant>& getAffectorValues() const { return mAffectorValues; }

    const ZylEngine::Tools::Variant* getValue(const std::string& name) const;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value);

    /// Number of active particles over all sets.
    int getActiveParticleCount() const;

private:
    ZylEngine::Tools::RefPointer<ParticleSystem> mParticleSystem;
    std::map<ZylEngine::Platform::Guid, ParticleSetInstance> mParticleSets;
    std::map<std::string, ZylEngine::Tools::Variant> mAffectorValues;
    std::map<std::string, ZylEngine::Tools::Variant> mValues;
    ZylEngine::Math::AABB mBounds;
    bool mActive = false;
};

} // namespace ZylParticleSystem
