// Transforms.
#include "ZylEngine/Math/Transform.h"

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

#include <cmath>
#include <cstdint>

namespace ZylEngine::Math {

// The cache starts clean because the matrix already matches the default position, scale and
// orientation.
Transform::Transform() : mOrientation(), mPosition(0, 0, 0), mScale(1, 1, 1), mMatrixDirty(false), mMatrix(true) {}

void Transform::set(const Vector3& position, const Vector3& scale, const Quaternion& orientation)
{
    mPosition = position;
    mScale = scale;
    mOrientation = orientation;
    // A change to position, scale or orientation has to be followed by flagDirty, or getMatrix
    // keeps handing out the old matrix.
    flagDirty();
}

void Transform::setPosition(const Vector3& position)
{
    mPosition = position;
    flagDirty();
}

void Transform::translate(const Vector3& v)
{
    mPosition += v;
    flagDirty();
}

void Transform::setScale(const Vector3& scale)
{
    mScale = scale;
    flagDirty();
}

void Transform::setScale(float s)
{
    mScale.set(s, s, s);
    flagDirty();
}

void Transform::scale(const Vector3& s)
{
    mScale = mScale * s;
    flagDirty();
}

void Transform::setOrientation(const Quaternion& orientation)
{
    mOrientation = orientation;
    flagDirty();
}

void Transform::setRotationEuler(const Vector3& angles)
{
    mOrientation.setRotation(angles);
    flagDirty();
}

void Transform::rotate(const Quaternion& q)
{
    // q goes on the right of the current orientation. The order matters: swapped factors give a
    // different rotation in general.
    mOrientation = mOrientation * q;
    flagDirty();
}

void Transform::rotateEuler(const Vector3& angles)
{
    Quaternion q;
    q.setRotation(angles);
    mOrientation = mOrientation * q;
    flagDirty();
}

// Const, yet it writes the cached matrix and its flag, so even a getMatrix call can modify the
// object. Threads that share a transform have to allow for that.
void Transform::updateMatrixCache() const
{
    Matrix scaled(true);
    scaled.m[0] = mScale.x;
    scaled.m[5] = mScale.y;
    scaled.m[10] = mScale.z;
    mMatrix = scaled * Matrix(mOrientation);
    // Written after the product, so scale and rotation do not alter the translation.
    mMatrix.m[12] = mPosition.x;
    mMatrix.m[13] = mPosition.y;
    mMatrix.m[14] = mPosition.z;
    mMatrixDirty = false;
}

const Matrix& Transform::getMatrix() const
{
    if (mMatrixDirty)
        updateMatrixCache();
    return mMatrix;
}

void Transform::setMatrix(const Matrix& m)
{
    mPosition.set(m.m[12], m.m[13], m.m[14]);
    mScale = m.getScale();
    mOrientation.setFromMatrix(m);
    // Keeps m itself, so getMatrix returns it exactly until the next change. The rebuild after
    // that uses only the three parts, and whatever they cannot express, such as shear, is gone.
    mMatrix = m;
    mMatrixDirty = false;
}

// ---------------------------------------------------------------------------- streams

void Transform::writeStream(Base::Stream& stream) const
{
    // readStream takes the fields in this same order; change both together.
    Base::WriteStream(stream, mPosition);
    Base::WriteStream(stream, mOrientation);
    Base::WriteStream(stream, mScale);
}

void Transform::readStream(const Base::Stream& stream)
{
    Base::ReadStream(stream, mPosition);
    Base::ReadStream(stream, mOrientation);
    Base::ReadStream(stream, mScale);
    flagDirty();
}

namespace {

/// trunc(v) as a 64-bit whole number; NaN gives 0 and values beyond the range saturate
/// (a plain 32-bit conversion is undefined there).
int64_t truncated(float v)
{
    if (std::isnan(v))
        return 0;
    // 9.2e18 lies just under 2^63, about 9.223e18, so the cast at the end stays in range.
    if (v >= 9.2e18f)
        return INT64_MAX;
    if (v <= -9.2e18f)
        return INT64_MIN;
    return static_cast<int64_t>(std::trunc(v));
}

// Maps min..max to 0..65535 and clamps what lies outside. With -100 and 100, a value of 50 gives
// 0.75, then 49151.25, stored as 49151; reading it returns about 49.999.
uint16_t fraction16(float value, float min, float max)
{
    float f = (value - min) / (max - min);
    if (!(f >= 0.0f)) // below 0, and also not a number
        f = 0.0f;
    else if (f >= 1.0f)
        f = 1.0f;
    return static_cast<uint16_t>(truncated(f * 65535.0f) & 0xFFFF);
}

int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

/// One readData call for a plain value; false when the stream ended early.
template <class T>
bool readField(const Base::Stream& stream, T& value)
{
    return stream.readData(&value, static_cast<long>(sizeof(T))) == static_cast<long>(sizeof(T));
}

} // namespace

// min and max are not stored, so the reader must be given the same pair. A narrower range gives
// finer steps in x and z, while y stays a full float.
void Transform::writeStreamCompressedXZ(Base::Stream& stream, float min, float max) const
{
    const uint16_t x = fraction16(mPosition.x, min, max);
    const uint16_t z = fraction16(mPosition.z, min, max);
    Base::WriteStream(stream, x);
    Base::WriteStream(stream, mPosition.y);
    Base::WriteStream(stream, z);
    // Components are stored in steps of 1/32768. An exact 1 gives 32768, which low16 wraps to
    // -32768 and reading turns into -1; with the other three at 0 that is the negated quaternion,
    // which describes the same rotation.
    Base::WriteStream(stream, low16(truncated(mOrientation.x * 32768.0f)));
    Base::WriteStream(stream, low16(truncated(mOrientation.y * 32768.0f)));
    Base::WriteStream(stream, low16(truncated(mOrientation.z * 32768.0f)));
    Base::WriteStream(stream, low16(truncated(mOrientation.w * 32768.0f)));
    // Only the x scale is stored, in thousandths, so this suits uniform scales from -32.768 to
    // 32.767: 1.5 is stored as 1500.
    Base::WriteStream(stream, low16(truncated(mScale.x * 1000.0f)));
}

void Transform::readStreamCompressedXZ(const Base::Stream& stream, float min, float max)
{
    // Each field keeps the default of readStream (zero, the orientation the identity)
    // when the stream ends before it.
    mPosition = Vector3();
    mOrientation = Quaternion();
    mScale = Vector3();
    // Comes before the first read, so the early returns below also leave the cache marked for a
    // rebuild.
    flagDirty();

    const float range = max - min;
    uint16_t x = 0, z = 0;
    float y = 0.0f;
    int16_t q[4] = {0, 0, 0, 0};
    int16_t s = 0;
    if (!readField(stream, x))
        return;
    mPosition.x = range * (static_cast<float>(x) / 65535.0f) + min;
    if (!readField(stream, y))
        return;
    mPosition.y = y;
    if (!readField(stream, z))
        return;
    mPosition.z = range * (static_cast<float>(z) / 65535.0f) + min;
    // The order x, y, z, w must match the one in writeStreamCompressedXZ.
    float* components[4] = {&mOrientation.x, &mOrientation.y, &mOrientation.z, &mOrientation.w};
    for (int i = 0; i < 4; ++i) {
        if (!readField(stream, q[i]))
            return;
        *components[i] = static_cast<float>(q[i]) * (1.0f / 32768.0f);
    }
    if (!readField(stream, s))
        return;
    const float uniform = static_cast<float>(s) / 1000.0f;
    mScale.set(uniform, uniform, uniform);
}

// ---------------------------------------------------------------------------- value map

void Transform::writeToValueMap(Tools::ValueMap& map) const
{
    // readFromValueMap looks up these same three keys.
    map["position"] = Tools::Variant(mPosition);
    map["orientation"] = Tools::Variant(mOrientation);
    map["scale"] = Tools::Variant(mScale);
}

void Transform::readFromValueMap(const Tools::ValueMap& map)
{
    // Marked dirty first, so a throw part-way leaves no stale cached matrix behind.
    flagDirty();
    // A missing key falls back to the neutral transform with scale 1, whereas a compressed stream
    // that ends early leaves the scale at 0.
    const Tools::Variant defaultPosition(Vector3(0, 0, 0));
    const Tools::Variant defaultOrientation(Quaternion(0, 0, 0, 1));
    const Tools::Variant defaultScale(Vector3(1, 1, 1));
    mPosition = Tools::getValueFromMap(map, "position", defaultPosition).getVector3();
    mOrientation = Tools::getValueFromMap(map, "orientation", defaultOrientation).getQuaternion();
    mScale = Tools::getValueFromMap(map, "scale", defaultScale).getVector3();
}

} // namespace ZylEngine::Math
