#pragma once

#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Base {
class Stream;
}
namespace ZylEngine::Tools {
class ValueMap;
}

namespace ZylEngine::Math {

/// Position, orientation and scale with the matrix built from them kept in a
/// cache that is rebuilt when asked for after a change. For a row vector v,
/// v × getMatrix() = (v scaled, then rotated by the orientation) + position.
///
/// Persistent forms: the value map ("position", "orientation", "scale"), the 40-byte stream
/// form (position, orientation x y z w, scale) and the 18-byte compressed XZ form.
class Transform {
public:
    static constexpr long StreamSize = 40;
    static constexpr long CompressedStreamSize = 18;

    /// Identity orientation, position (0, 0, 0), scale (1, 1, 1), identity matrix.
    Transform();
    Transform(const Transform&) = default;
    Transform& operator=(const Transform&) = default;

    void set(const Vector3& position, const Vector3& scale, const Quaternion& orientation);
    void setPosition(const Vector3& position);
    void translate(const Vector3& v);
    const Vector3& getPosition() const { return mPosition; }
    void setScale(const Vector3& scale);
    void setScale(float s);
    /// scale := scale × s per component.
    void scale(const Vector3& s);
    const Vector3& getScale() const { return mScale; }
    void setOrientation(const Quaternion& orientation);
    /// orientation := Quaternion::setRotation (angles), radians.
    void setRotationEuler(const Vector3& angles);
    /// orientation := orientation × q.
    void rotate(const Quaternion& q);
    /// orientation := orientation × (the quaternion of setRotation (angles)).
    void rotateEuler(const Vector3& angles);
    const Quaternion& getOrientation() const { return mOrientation; }

    /// Rebuilds the cached matrix when dirty.
    const Matrix& getMatrix() const;
    /// Takes position, row-sum scale and orientation from m and caches m itself until the
    /// next change.
    void setMatrix(const Matrix& m);
    bool isMatrixDirty() const { return mMatrixDirty; }

    /// The 40-byte stream form.
    void writeStream(Base::Stream& stream) const;
    /// Each field starts from zero (the orientation from the identity) before it is read.
    void readStream(const Base::Stream& stream);
    /// The 18-byte compressed form; x and z are 16-bit fractions of [min, max] (max > min).
    void writeStreamCompressedXZ(Base::Stream& stream, float min, float max) const;
    /// Fields missing from a short stream keep the defaults of readStream.
    void readStreamCompressedXZ(const Base::Stream& stream, float min, float max);

    /// Sets "position", "orientation" and "scale" (replacing values already there).
    void writeToValueMap(Tools::ValueMap& map) const;
    /// Reads the three keys with the defaults (0, 0, 0), identity and (1, 1, 1); a key of
    /// another kind throws the Variant's exception (components read before keep their value).
    void readFromValueMap(const Tools::ValueMap& map);

private:
    void flagDirty() { mMatrixDirty = true; }
    void updateMatrixCache() const;

    Quaternion mOrientation;
    Vector3 mPosition;
    Vector3 mScale;
    mutable bool mMatrixDirty;
    mutable Matrix mMatrix;
};

} // namespace ZylEngine::Math
