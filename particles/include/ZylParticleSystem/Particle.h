#pragma once

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylParticleSystem {

/// One particle slot of an emitter's set. Nodes hand particles on by pointer and change them in
/// place; slots are never allocated one by one during a run.
class Particle {
public:
    Particle();
    Particle(const Particle&) = default;
    Particle& operator=(const Particle&) = default;
    ~Particle() = default;

    void setColor(const ZylEngine::Math::Color& color) { mColor = color; }
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    void setPosition(const ZylEngine::Math::Vector3& position) { mTransform.setPosition(position); }
    const ZylEngine::Math::Vector3& getPosition() const { return mTransform.getPosition(); }
    void setOrientation(const ZylEngine::Math::Quaternion& q) { mTransform.setOrientation(q); }
    const ZylEngine::Math::Quaternion& getOrientation() const { return mTransform.getOrientation(); }
    void rotate(const ZylEngine::Math::Quaternion& q) { mTransform.rotate(q); }
    const ZylEngine::Math::Matrix& getMatrix() const { return mTransform.getMatrix(); }
    ZylEngine::Math::Transform& getTransform() { return mTransform; }
    const ZylEngine::Math::Transform& getTransform() const { return mTransform; }

    void setAngularVelocity(const ZylEngine::Math::Vector3& v) { mAngularVelocity = v; }
    const ZylEngine::Math::Vector3& getAngularVelocity() const { return mAngularVelocity; }
    void addAngularVelocity(const ZylEngine::Math::Vector3& v) { mAngularVelocity += v; }
    void setScale(float s) { mTransform.setScale(ZylEngine::Math::Vector3(s, s, s)); }
    float getScale() const { return mTransform.getScale().x; }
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
    void transform(const ZylEngine::Math::Matrix&) {}

    /// A fresh, inactive particle whose random number comes from the generator given: the
    /// emitter hands in the one generator of its set, so resets in the same instant still get
    /// different numbers.
    void reset(ZylEngine::Math::RandomGenerator& random);
    /// The same with a process-wide generator seeded once from the clock.
    void reset();
    /// Position, orientation, billboard rotation and age advanced by dt seconds.
    void update(float dt);

private:
    ZylEngine::Math::Transform mTransform;
    ZylEngine::Math::Vector3 mVelocity;
    ZylEngine::Math::Vector3 mAngularVelocity;
    float mBillboardRotation = 0.0f;
    float mAge = 0.0f;
    ZylEngine::Math::Color mColor;
    float mRandom = 0.0f;
    bool mActive = false;
    bool mInWorldSpace = false;
};

} // namespace ZylParticleSystem
