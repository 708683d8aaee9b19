#include "ZylParticleSystem/Particle.h"

#include <mutex>

namespace ZylParticleSystem {

using ZylEngine::Math::Color;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

Particle::Particle() : mColor(1.0f, 1.0f, 1.0f, 1.0f) {}

void Particle::reset(ZylEngine::Math::RandomGenerator& random)
{
    mTransform.set(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    mBillboardRotation = 0.0f;
    mVelocity = Vector3();
    mAngularVelocity = Vector3();
    mAge = 0.0f;
    mRandom = random.randomFloat();
    mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    mActive = false;
}

void Particle::reset()
{
    // Mended: a generator seeded from the clock for every call gave equal numbers to resets
    // made within one clock tick; one generator serves every such call instead.
    static std::mutex guard;
    static ZylEngine::Math::RandomGenerator shared;
    std::lock_guard<std::mutex> lock(guard);
    reset(shared);
}

void Particle::update(float dt)
{
    mTransform.setPosition(mTransform.getPosition() + mVelocity * dt);
    // Turning by zero angles leaves the orientation exactly as it is; most particles never spin.
    if (mAngularVelocity.x != 0.0f || mAngularVelocity.y != 0.0f || mAngularVelocity.z != 0.0f)
        mTransform.rotateEuler(mAngularVelocity * dt);
    mBillboardRotation += mAngularVelocity.x * dt;
    mAge += dt;
}

} // namespace ZylParticleSystem
