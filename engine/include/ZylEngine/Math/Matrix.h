#pragma once

#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"

namespace ZylEngine::Math {

/// The 4 × 4 float matrix, sixteen floats row-major (element i in row i / 4,
/// column i % 4), acting on row vectors: p' = p × M, translation in elements 12, 13, 14.
/// Products compose left to right (in A × B, A is applied first). Angles are radians.
///
/// The default constructor gives all-zero elements, so a read before the first write is
/// defined. A matrix
/// is the identity only when built with `Matrix(true)`, by `ident` or by a builder.
class Matrix {
public:
    float m[16];

    Matrix();
    /// The identity when the flag is true; all zero otherwise.
    explicit Matrix(bool identity);
    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;
    /// Elements 0 to 15 in row-major order.
    Matrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
           float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    /// The rotation of a quaternion (not normalised first); translation 0, element 15 = 1.
    explicit Matrix(const Quaternion& q);

    void set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
             float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    void set(const Quaternion& q);

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }
    const float* data() const { return m; }
    float* data() { return m; }

    void ident();
    void transpose();
    /// The determinant of the whole 4 × 4 matrix.
    float det() const;

    Vector3 getPosition() const { return Vector3(m[12], m[13], m[14]); }
    void setPosition(const Vector3& p) { m[12] = p.x; m[13] = p.y; m[14] = p.z; }
    void translate(const Vector3& v) { m[12] += v.x; m[13] += v.y; m[14] += v.z; }
    /// Writes the diagonal elements 0, 5 and 10; nothing else changes.
    void setScale(const Vector3& s) { m[0] = s.x; m[5] = s.y; m[10] = s.z; }
    /// M := M × diag(s.x, s.y, s.z, 1).
    void scale(const Vector3& s);
    /// The row sums of the upper 3 × 3 (the scale only for an unrotated matrix).
    Vector3 getScale() const;

    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }

    /// v × the upper 3 × 3.
    Vector3 rotateVector(const Vector3& v) const;
    Vector2 rotateVector(const Vector2& v) const;
    /// rotateVector (v) + translation; no division by w.
    Vector3 transform(const Vector3& v) const;
    Vector2 transform(const Vector2& v) const;
    /// The full projective transform of the point v with division by w.
    Vector3 operator*(const Vector3& v) const;

    /// this × o, full 4 × 4.
    Matrix operator*(const Matrix& o) const;
    const Matrix& operator*=(const Matrix& o);
    /// Affine product in place (upper 3 × 3 and translation; 3, 7, 11 := 0, 15 := 1).
    void simpleMultiply(const Matrix& o);
    /// General inverse in place; unchanged when the determinant is exactly 0.
    void invert();
    /// Affine inverse in place; unchanged when the determinant is exactly 0.
    void simpleInvert();
    /// Quaternion::setFromMatrix of this matrix.
    Quaternion getOrientation() const;

    void buildRotationX(float a);
    void buildRotationY(float a);
    void buildRotationZ(float a);
    void perspectiveFovLH(float fovY, float aspect, float zn, float zf);
    void perspectiveFovRH(float fovY, float aspect, float zn, float zf);
    void orthographicLH(float tx, float ty, float sx, float sy, float zn, float zf);
    void orthographicRH(float tx, float ty, float sx, float sy, float zn, float zf);
    /// The rotation part turned toward a target seen from the matrix's own translation.
    void lookAtLH(const Vector3& target, const Vector3& up);
    void lookAtRH(const Vector3& target, const Vector3& up);
    /// The rotation part turned along a direction.
    void lookDirectionLH(const Vector3& direction, const Vector3& up);
    void lookDirectionRH(const Vector3& direction, const Vector3& up);
};

} // namespace ZylEngine::Math
