#pragma once

#include <cstdint>
#include <memory>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylParticleSystem {

/// One particle slot of an emitter's set. Nodes hand particles on by pointer and change them in
/// place; slots are never allocated one by one during a run.
///
/// Every step walks all slots several times, so a slot keeps its placement compactly (no
/// cached matrix). A full Transform is made only when asked for (getTransform, getMatrix); from
/// then on that Transform holds the particle's placement, so changes made through it count.
class alignas(32) Particle {
public:
    Particle();
    Particle(const Particle& other);
    Particle& operator=(const Particle& other);
    Particle(Particle&&) noexcept = default;
    Particle& operator=(Particle&&) noexcept = default;
    ~Particle() = default;

    void setColor(const ZylEngine::Math::Color& color) { mColor = color; }
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    void setPosition(const ZylEngine::Math::Vector3& position)
    {
        if (mTransform)
            mTransform->setPosition(position);
        else
            mPosition = position;
    }
    const ZylEngine::Math::Vector3& getPosition() const { return mTransform ? mTransform->getPosition() : mPosition; }
    void setOrientation(const ZylEngine::Math::Quaternion& q)
    {
        if (mTransform)
            mTransform->setOrientation(q);
        else
            mOrientation = q;
    }
    const ZylEngine::Math::Quaternion& getOrientation() const
    {
        return mTransform ? mTransform->getOrientation() : mOrientation;
    }
    void rotate(const ZylEngine::Math::Quaternion& q)
    {
        if (mTransform)
            mTransform->rotate(q);
        else
            mOrientation = mOrientation * q;
    }
    const ZylEngine::Math::Matrix& getMatrix() const { return transformView().getMatrix(); }
    ZylEngine::Math::Transform& getTransform() { return transformView(); }
    const ZylEngine::Math::Transform& getTransform() const { return transformView(); }

    void setAngularVelocity(const ZylEngine::Math::Vector3& v) { mAngularVelocity = v; }
    const ZylEngine::Math::Vector3& getAngularVelocity() const { return mAngularVelocity; }
    void addAngularVelocity(const ZylEngine::Math::Vector3& v) { mAngularVelocity += v; }
    void setScale(float s)
    {
        if (mTransform)
            mTransform->setScale(ZylEngine::Math::Vector3(s, s, s));
        else
            mScale = s;
    }
    float getScale() const { return mTransform ? mTransform->getScale().x : mScale; }
    void setVelocity(const ZylEngine::Math::Vector3& v) { mVelocity = v; }
    const ZylEngine::Math::Vector3& getVelocity() const { return mVelocity; }
    void addVelocity(const ZylEngine::Math::Vector3& v) { mVelocity += v; }
    void setAge(float age) { mAge = age; }
    float getAge() const { return mAge; }
    void setRandom(float r) { mRandom = r; }
    float getRandom() const { return mRandom; }
    void setActive(bool active) { mActive = active; }
    bool getActive() const { return mActive; }
    void setBillboardRotation(float r) { mBillboardRotation = r; }
    float getBillboardRotation() const { return mBillboardRotation; }
    /// The billboard spin lives in the x component of the angular velocity.
    void setBillboardRotationVelocity(float v) { mAngularVelocity.x = v; }
    float getBillboardRotationVelocity() const { return mAngularVelocity.x; }
    void setInWorldSpace(bool w) { mInWorldSpace = w; }
    bool getInWorldSpace() const { return mInWorldSpace; }
    /// The mark of the last run of particles a frame queue handed on with this one in it (a
    /// queue finds a particle listed twice by it). Not part of the particle's state: copies
    /// leave it alone.
    uint16_t getRunMark() const { return mRunMark; }
    void setRunMark(uint16_t mark) { mRunMark = mark; }
    void transform(const ZylEngine::Math::Matrix&) {}

    /// A fresh, inactive particle whose random number comes from the generator given: the
    /// emitter hands in the one generator of its set, so resets in the same instant still get
    /// different numbers.
    void reset(ZylEngine::Math::RandomGenerator& random);
    /// The same with a process-wide generator seeded once from the clock.
    void reset();
    /// Position, orientation, billboard rotation and age advanced by dt seconds.
    void update(float dt)
    {
        // The common case, a particle without a made Transform that does not spin, is done
        // here; the arithmetic is the same as in the full form.
        if (mTransform || mAngularVelocity.x != 0.0f || mAngularVelocity.y != 0.0f || mAngularVelocity.z != 0.0f) {
            updateFully(dt);
            return;
        }
        mPosition = mPosition + mVelocity * dt;
        mBillboardRotation += mAngularVelocity.x * dt;
        mAge += dt;
    }

private:
    void updateFully(float dt);
    /// The full Transform, made from the compact placement the first time it is asked for.
    ZylEngine::Math::Transform& transformView() const;

    // Slots are 96 bytes on a 32-byte boundary, so each third below never straddles a cache
    // line. The first holds what the bounds read (and the rest of what the vertex fill reads
    // is in the second); the third holds what only some nodes read.
    ZylEngine::Math::Vector3 mPosition{0.0f, 0.0f, 0.0f};
    bool mActive = false;
    bool mInWorldSpace = false;
    uint16_t mRunMark = 0;
    /// Null until getTransform or getMatrix; then it holds position, orientation and scale.
    mutable std::unique_ptr<ZylEngine::Math::Transform> mTransform;
    /// Without a made Transform the scale is uniform (setScale is the only way to change it).
    float mScale = 1.0f;
    float mAge = 0.0f;

    ZylEngine::Math::Vector3 mVelocity;
    float mBillboardRotation = 0.0f;
    ZylEngine::Math::Color mColor;

    float mRandom = 0.0f;
    ZylEngine::Math::Vector3 mAngularVelocity;
    ZylEngine::Math::Quaternion mOrientation;
};

} // namespace ZylParticleSystem
