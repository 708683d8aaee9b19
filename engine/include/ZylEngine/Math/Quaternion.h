#pragma once

#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Math {

class Matrix;

/// An orientation as x, y, z (vector part) and w (scalar part), 32-bit floats.
/// The default is the identity (0, 0, 0, 1). Positive angles turn right-handedly: a quarter
/// turn about y takes the x axis to -z. Operations do not normalise unless they say so.
class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;
    /// setRotation (angles): from Euler angles in radians.
    explicit Quaternion(const Vector3& angles);

    void set(float nx, float ny, float nz, float nw) { x = nx; y = ny; z = nz; w = nw; }
    void ident() { x = 0.0f; y = 0.0f; z = 0.0f; w = 1.0f; }
    /// The conjugate: negates x, y and z (the inverse only for unit quaternions).
    void invert() { x = -x; y = -y; z = -z; }
    void scale(float s) { x *= s; y *= s; z *= s; w *= s; }
    /// x² + y² + z² + w².
    float norm() const { return x * x + y * y + z * z + w * w; }
    /// sqrt(norm) when norm > 0, else 0.
    float magnitude() const;
    /// Divides by the length when the squared length and the length are both > 0;
    /// otherwise becomes the identity.
    void normalize();

    /// q v q*; the quaternion is not normalised first.
    Vector3 rotate(const Vector3& v) const;

    /// (axis · sin(angle/2), cos(angle/2)); the axis is not normalised first.
    void fromAxisAngle(const Vector3& axis, float angle);
    void setRotationX(float a);
    void setRotationY(float a);
    void setRotationZ(float a);
    /// From Euler angles (radians): qY(angles.y) × qX(angles.x) × qZ(angles.z).
    void setRotation(const Vector3& angles);
    /// Euler angles back from the quaternion (not the inverse of setRotation).
    Vector3 getRotationVector() const;
    /// The shortest rotation from one unit direction to another.
    void setFromAxes(const Vector3& from, const Vector3& to);
    /// The rotation whose column-vector matrix has the three axes as its columns.
    void fromAxes(Vector3 xAxis, Vector3 yAxis, Vector3 zAxis);
    /// The rotation of the upper 3 × 3 of m read as a matrix acting on column vectors: for a
    /// unit q, setFromMatrix(Matrix(q)) gives the conjugate of q.
    void setFromMatrix(const Matrix& m);

    /// this := spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc,
    /// linear weights when 1 - cos < 0.05; not normalised.
    void slerp(const Quaternion& a, const Quaternion& b, float t);
    /// Exactly slerp (a, b, t).
    void lerp(const Quaternion& a, const Quaternion& b, float t) { slerp(a, b, t); }

    /// The Hamilton product this × o (rotating by it applies o first, then this).
    Quaternion operator*(const Quaternion& o) const;
    const Quaternion& operator*=(const Quaternion& o);
    /// Multiplies all four components of THIS quaternion by s in place and returns it
    /// (it does not make a new quaternion).
    Quaternion& operator*(float s) { scale(s); return *this; }
    const Quaternion& operator+=(const Quaternion& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    const Quaternion& operator-=(const Quaternion& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }

    bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }
};

} // namespace ZylEngine::Math
