#pragma once

#include <string>
#include <vector>

#include "Serkala/Client/MagicSpline.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Platform/CountdownTimer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

namespace Serkala {

/// One magic effect along one curve: a tube mesh built from the tessellated curve, a point light
/// at the tube's head while the effect activates, and up to three particle-system instances
/// (idle, activation of an open curve, activation of a closed ring) whose emitters follow the
/// curve. Activation runs "SplineStart" in the material from 0 to 1 at a fixed speed along the
/// curve (a closed ring shows whole for 0.1 s).
class MagicSplineRenderable : public ZylGraphics::SimpleRenderable {
public:
    enum State { StateIdle = 0, StateActivating = 1, StateComplete = 2 };

    /// Speed of the activation head in world units per second.
    static constexpr float DefaultSpeed = 400.0f;
    /// Seconds a closed ring shows during its activation.
    static constexpr float ClosedActivationTime = 0.1f;

    MagicSplineRenderable(const std::string& idleEffect, const std::string& activateEffect,
                          const std::string& activateClosedEffect, const ZylEngine::Tools::ValueMap& values,
                          bool light);
    MagicSplineRenderable(const MagicSplineRenderable& other);
    MagicSplineRenderable& operator=(const MagicSplineRenderable& other);
    ~MagicSplineRenderable() override;

    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    void update(float dt) override;
    using ZylGraphics::SimpleRenderable::getBounds;
    /// Extends box by the particle instances' bounds and the tube's bounds.
    void getBounds(ZylEngine::Math::AABB& box) const;

    /// Builds the tube, the particle points and the length (nothing below two control points).
    /// Tubes of more than 65,536 vertices get 32-bit indices.
    void setPoints(const std::vector<MagicSplinePoint>& points, int sides, int levels, bool closed);

    void activate();
    void reset();
    bool getActivationComplete() const { return mState == StateComplete; }
    int getState() const { return mState; }
    void setBegin(float begin) { mBegin = begin; }
    void setEnd(float end) { mEnd = end; }
    float getBegin() const { return mBegin; }
    bool getClosed() const { return mClosed; }
    bool getLight() const { return mLight; }

    /// 1 while the activation instance is being updated, else (end - begin) x curve length.
    float getLength() const;
    /// The length of the whole curve.
    float getCurveLength() const { return mLength; }
    /// Position and colour for the index-th of count particles emitted in one step; invalid
    /// when the curve offers none.
    MagicSplineParticlePoint _getNewParticleValues(int index, int count);

    const std::vector<MagicSplineParticlePoint>& getParticlePoints() const { return mParticlePoints; }
    ZylParticleSystem::ParticleSystemInstance* getIdleInstance() const { return mIdleInstance.get(); }
    ZylParticleSystem::ParticleSystemInstance* getActivateInstance() const { return mActivateInstance.get(); }
    ZylParticleSystem::ParticleSystemInstance* getActivateClosedInstance() const
    {
        return mActivateClosedInstance.get();
    }

private:
    void buildVertexDeclaration();
    void setSplineStart(float value);
    /// The particle point at curve parameter t (invalid below four points or a range under 0.01).
    MagicSplineParticlePoint particlePointAt(float t) const;
    void startInstance(ZylParticleSystem::ParticleSystemInstance* instance);
    static ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystemInstance>
    makeInstance(const std::string& effect);

    ZylEngine::Platform::CountdownTimer mTimer;
    ZylEngine::Math::RandomGenerator mRandom;
    std::vector<MagicSplineParticlePoint> mParticlePoints;
    float mBegin = 0.0f;
    float mPreviousBegin = 0.0f;
    float mEnd = 1.0f;
    float mSpeed = DefaultSpeed;
    float mLength = 0.0f;
    bool mFullLength = false;
    bool mLight = false;
    bool mClosed = false;
    int mState = StateIdle;
    ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystemInstance> mIdleInstance;
    ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystemInstance> mActivateInstance;
    ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystemInstance> mActivateClosedInstance;
    /// Curve points and sides of the tube the buffers hold (0 when they hold none whole).
    size_t mTubeRings = 0;
    int mTubeSides = 0;
};

} // namespace Serkala
