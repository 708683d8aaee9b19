/*
 * Implements the state of a single particle: copying it, returning it to its defaults and moving
 * it forward in time. Position, scale and orientation live in plain fields until transformView
 * first builds a Transform from them. From then on the Transform holds the current values, and
 * reset and updateFully work on it instead of the plain fields.
 */
#include "ZylParticleSystem/Particle.h"

#include <mutex>

namespace ZylParticleSystem {

using ZylEngine::Math::Color;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;

// The build stops here if a new field makes the particle outgrow its slot or changes its
// alignment.
static_assert(sizeof(Particle) == 96 && alignof(Particle) == 32, "a slot is three 32-byte thirds");

Particle::Particle() : mColor(1.0f, 1.0f, 1.0f, 1.0f) {}

// Each copy gets a Transform of its own, so moving one particle never moves the other.
Particle::Particle(const Particle& other)
    : mPosition(other.mPosition), mActive(other.mActive), mInWorldSpace(other.mInWorldSpace),
      mTransform(other.mTransform ? std::make_unique<ZylEngine::Math::Transform>(*other.mTransform) : nullptr),
      mScale(other.mScale), mAge(other.mAge), mVelocity(other.mVelocity), mBillboardRotation(other.mBillboardRotation),
      mColor(other.mColor), mRandom(other.mRandom), mAngularVelocity(other.mAngularVelocity),
      mOrientation(other.mOrientation)
{
}

Particle& Particle::operator=(const Particle& other)
{
    if (this == &other)
        return *this;
    mPosition = other.mPosition;
    mVelocity = other.mVelocity;
    mAge = other.mAge;
    mRandom = other.mRandom;
    mActive = other.mActive;
    mInWorldSpace = other.mInWorldSpace;
    mColor = other.mColor;
    mBillboardRotation = other.mBillboardRotation;
    mScale = other.mScale;
    mAngularVelocity = other.mAngularVelocity;
    mOrientation = other.mOrientation;
    // An existing Transform is overwritten in place, which saves an allocation. If the source has
    // none, ours must go, or it would hide the plain fields just copied.
    if (!other.mTransform)
        mTransform.reset();
    else if (mTransform)
        *mTransform = *other.mTransform;
    else
        mTransform = std::make_unique<ZylEngine::Math::Transform>(*other.mTransform);
    return *this;
}

// The reference stays good until this particle is destroyed or assigned from one without a
// Transform.
ZylEngine::Math::Transform& Particle::transformView() const
{
    if (!mTransform) {
        mTransform = std::make_unique<ZylEngine::Math::Transform>();
        // The single scale is used for all three axes.
        mTransform->set(mPosition, Vector3(mScale, mScale, mScale), mOrientation);
    }
    return *mTransform;
}

// Keeps an allocated Transform and sets it to identity. Exactly one number is drawn per call, and
// the particle is left inactive.
void Particle::reset(ZylEngine::Math::RandomGenerator& random)
{
    if (mTransform) {
        mTransform->set(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    } else {
        mPosition = Vector3(0.0f, 0.0f, 0.0f);
        mScale = 1.0f;
        mOrientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    }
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
    // Drawing changes the shared generator, so the lock must cover the whole reset.
    std::lock_guard<std::mutex> lock(guard);
    reset(shared);
}

void Particle::updateFully(float dt)
{
    // An exact comparison is enough, as it only skips turns by exactly zero.
    const bool spins = mAngularVelocity.x != 0.0f || mAngularVelocity.y != 0.0f || mAngularVelocity.z != 0.0f;
    if (mTransform) {
        mTransform->setPosition(mTransform->getPosition() + mVelocity * dt);
        if (spins)
            mTransform->rotateEuler(mAngularVelocity * dt);
    } else {
        mPosition = mPosition + mVelocity * dt;
        // Turning by zero angles leaves the orientation exactly as it is; most particles never spin.
        if (spins) {
            Quaternion q;
            q.setRotation(mAngularVelocity * dt);
            mOrientation = mOrientation * q;
        }
    }
    // The billboard angle follows the x component of the angular velocity and is not wrapped to
    // one turn.
    mBillboardRotation += mAngularVelocity.x * dt;
    mAge += dt;
}

} // namespace ZylParticleSystem
