#pragma once

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Plane.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"

#include <cstdint>

namespace ZylEngine::Math {

/// The axis-aligned bounding box. In memory and in its 124-byte stream form:
/// min (12 bytes), max (12), the eight cached corners (96), the one-byte dirty flag and 3
/// bytes of padding. The corner cache is rebuilt lazily by the constant operations that
/// need it; every change of min or max marks it dirty.
///
/// Corner order ((x, y, z), 0 = min component, 1 = max component): 0 = 000, 1 = 010,
/// 2 = 110, 3 = 100, 4 = 111, 5 = 011, 6 = 001, 7 = 101.
///
/// The empty box (default) has min = +FLT_MAX and max = -FLT_MAX on every axis.
class AABB {
public:
    static constexpr long StreamSize = 124;

    /// The empty box; corners zero; dirty.
    AABB();
    /// min and max of o; corners zero; dirty.
    AABB(const AABB& o);
    AABB(const Vector3& min, const Vector3& max);
    /// Copies min and max of o; dirty (the corners are not copied).
    AABB& operator=(const AABB& o);

    void set(const AABB& o);
    void set(const Vector3& min, const Vector3& max);
    /// The empty box; dirty.
    void reset();
    void setCenterExtent(const Vector3& center, const Vector3& extent);

    /// max >= min on all three axes (false for the empty box).
    bool isValid() const;
    /// max - min exactly 0 on all three axes.
    bool isZero() const;

    const Vector3& getMin() const { return mMin; }
    const Vector3& getMax() const { return mMax; }
    /// Rebuilds the corner cache when dirty; the eight corners in the order above.
    const Vector3* getCorners() const;
    bool getCornersDirty() const { return mCornersDirty != 0; }
    Vector3 getSize() const { return mMax - mMin; }
    Vector3 getExtent() const { return (mMax - mMin) * 0.5f; }
    Vector3 getCenter() const { return (mMax + mMin) * 0.5f; }

    void move(const Vector3& v);
    void expand(float d);
    void shrink(float d);
    /// Grows to include p (a component is replaced only when strictly beyond).
    void extend(const Vector3& p);
    void extend(const AABB& o);

    /// min <= p <= max on all axes (inclusive).
    bool pointInside(const Vector3& p) const;
    /// Touching boxes intersect.
    bool intersects(const AABB& o) const;
    /// min <= o.min and o.max <= max on all axes.
    bool contains(const AABB& o) const;
    /// min × m and max × m (with division by w), not reordered, tested against o.
    bool intersects(const AABB& o, const Matrix& m) const;
    /// Some corner lies on a different side of p than corner 0.
    bool intersects(const Plane& p) const;
    /// Slab test; the direction is not normalised. A ray starting strictly inside the box
    /// gives true with hit = the ray's origin.
    bool intersects(const Ray& r, Vector3& hit) const;
    /// The slab test in the box's own space (m maps the box's space to the ray's).
    bool intersects(const Ray& r, Vector3& hit, const Matrix& m) const;

    /// The box around the eight corners transformed by m (with division by w); an invalid
    /// box is left unchanged.
    void transform(const Matrix& m);
    /// The four quarters in the x–z plane, each with the full y range.
    void split(AABB& a, AABB& b, AABB& c, AABB& d) const;

    /// The 124-byte raw form; reading keeps the stored corners and flag.
    void writeRaw(uint8_t out[StreamSize]) const;
    void readRaw(const uint8_t in[StreamSize]);

private:
    void markDirty() { mCornersDirty = 1; }
    void updateCorners() const;

    Vector3 mMin;
    Vector3 mMax;
    mutable Vector3 mCorners[8];
    mutable uint8_t mCornersDirty;
};

static_assert(sizeof(AABB) == AABB::StreamSize, "the AABB's memory image is its 124-byte stream form");

} // namespace ZylEngine::Math

namespace ZylEngine::Base {
/// The 124-byte raw form in one writeData call; the padding is written as zero.
template <>
void WriteStream<Math::AABB>(Stream& stream, const Math::AABB& value);
/// Reads the 124-byte form in one readData call, keeping the stored corners and flag; a
/// short read leaves the missing bytes of an empty, dirty box.
template <>
Math::AABB& ReadStream<Math::AABB>(const Stream& stream, Math::AABB& value);
} // namespace ZylEngine::Base
