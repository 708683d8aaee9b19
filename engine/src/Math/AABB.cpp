// The axis-aligned bounding box and its 124-byte stream form.
#include "ZylEngine/Math/AABB.h"

#include <cfloat>
#include <cstring>

namespace ZylEngine::Math {

// The empty box is inverted, with min at FLT_MAX and max at -FLT_MAX. isValid() is therefore
// false, and the first extend() with an ordinary point sets both ends to that point.
AABB::AABB()
    : mMin(FLT_MAX, FLT_MAX, FLT_MAX), mMax(-FLT_MAX, -FLT_MAX, -FLT_MAX), mCorners(), mCornersDirty(1)
{
}

// The corner cache is not copied: it starts dirty and is rebuilt from the copied min and max when
// getCorners() is first called.
AABB::AABB(const AABB& o) : mMin(o.mMin), mMax(o.mMax), mCorners(), mCornersDirty(1) {}

AABB::AABB(const Vector3& min, const Vector3& max) : mMin(min), mMax(max), mCorners(), mCornersDirty(1) {}

AABB& AABB::operator=(const AABB& o)
{
    set(o);
    return *this;
}

void AABB::set(const AABB& o)
{
    mMin = o.mMin;
    mMax = o.mMax;
    markDirty();
}

void AABB::set(const Vector3& min, const Vector3& max)
{
    mMin = min;
    mMax = max;
    markDirty();
}

void AABB::reset()
{
    mMin.set(FLT_MAX, FLT_MAX, FLT_MAX);
    mMax.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    markDirty();
}

// extent is a half size: centre 5 with extent 2 gives 3 to 7 on that axis.
void AABB::setCenterExtent(const Vector3& center, const Vector3& extent)
{
    mMin = center - extent;
    mMax = center + extent;
    markDirty();
}

// Equal ends pass, so a flat box or a single point is valid; a NaN coordinate fails.
bool AABB::isValid() const { return mMax.x >= mMin.x && mMax.y >= mMin.y && mMax.z >= mMin.z; }

bool AABB::isZero() const
{
    const Vector3 s = mMax - mMin;
    return s.x == 0.0f && s.y == 0.0f && s.z == 0.0f;
}

// Corners 0 to 3 go round the min z face and 4 to 7 round the max z face, but the second round
// starts at max x, max y, so corner 4 lies opposite corner 2, not corner 0. writeRaw() stores them
// in this order, so changing it changes the stream form.
void AABB::updateCorners() const
{
    const Vector3& a = mMin;
    const Vector3& b = mMax;
    mCorners[0].set(a.x, a.y, a.z);
    mCorners[1].set(a.x, b.y, a.z);
    mCorners[2].set(b.x, b.y, a.z);
    mCorners[3].set(b.x, a.y, a.z);
    mCorners[4].set(b.x, b.y, b.z);
    mCorners[5].set(a.x, b.y, b.z);
    mCorners[6].set(a.x, a.y, b.z);
    mCorners[7].set(b.x, a.y, b.z);
    mCornersDirty = 0;
}

// Returns the box's own array, which matches the box only until the next change: setters just mark
// it dirty, so call again after moving or resizing.
const Vector3* AABB::getCorners() const
{
    if (mCornersDirty)
        updateCorners();
    return mCorners;
}

void AABB::move(const Vector3& v)
{
    mMin += v;
    mMax += v;
    markDirty();
}

void AABB::expand(float d)
{
    mMin -= Vector3(d, d, d);
    mMax += Vector3(d, d, d);
    markDirty();
}

// Shrinking by more than half the size inverts the box: 0 to 4 shrunk by 3 becomes 3 to 1, and
// isValid() turns false.
void AABB::shrink(float d)
{
    mMin += Vector3(d, d, d);
    mMax -= Vector3(d, d, d);
    markDirty();
}

// Min and max are tested separately, without else, because the first point put into an empty box
// has to set both.
void AABB::extend(const Vector3& p)
{
    if (p.x < mMin.x) mMin.x = p.x;
    if (p.y < mMin.y) mMin.y = p.y;
    if (p.z < mMin.z) mMin.z = p.z;
    if (p.x > mMax.x) mMax.x = p.x;
    if (p.y > mMax.y) mMax.y = p.y;
    if (p.z > mMax.z) mMax.z = p.z;
    markDirty();
}

// o should be valid: the FLT_MAX corners of an empty box would stretch this one over the whole
// float range.
void AABB::extend(const AABB& o)
{
    extend(o.mMin);
    extend(o.mMax);
}

bool AABB::pointInside(const Vector3& p) const
{
    return mMin.x <= p.x && p.x <= mMax.x && mMin.y <= p.y && p.y <= mMax.y && mMin.z <= p.z && p.z <= mMax.z;
}

namespace {
float axis(const Vector3& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// Two boxes are apart as soon as one axis shows a gap between them. The comparisons are strict, so
// boxes that only touch, such as 0 to 1 and 1 to 2, overlap.
bool overlaps(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax)
{
    if (bMin.x > aMax.x || bMin.y > aMax.y || bMin.z > aMax.z)
        return false;
    if (aMin.x > bMax.x || aMin.y > bMax.y || aMin.z > bMax.z)
        return false;
    return true;
}
} // namespace

bool AABB::intersects(const AABB& o) const { return overlaps(mMin, mMax, o.mMin, o.mMax); }

bool AABB::contains(const AABB& o) const
{
    return mMin.x <= o.mMin.x && mMin.y <= o.mMin.y && mMin.z <= o.mMin.z && o.mMax.x <= mMax.x &&
           o.mMax.y <= mMax.y && o.mMax.z <= mMax.z;
}

bool AABB::intersects(const AABB& o, const Matrix& m) const
{
    return overlaps(m * mMin, m * mMax, o.mMin, o.mMax);
}

// The box crosses the plane when its corners do not all give the same side. OnPlane counts as a
// side of its own, so touching with one corner is enough.
bool AABB::intersects(const Plane& p) const
{
    const Vector3* corners = getCorners();
    const Plane::PlaneSide first = p.getSide(corners[0]);
    for (int i = 1; i < 8; ++i)
        if (p.getSide(corners[i]) != first)
            return true;
    return false;
}

bool AABB::intersects(const Ray& r, Vector3& hit) const
{
    const Vector3& o = r.origin;
    const Vector3& d = r.direction;
    if (o.x > mMin.x && o.x < mMax.x && o.y > mMin.y && o.y < mMax.y && o.z > mMin.z && o.z < mMax.z) {
        // Mended: hit was left unwritten here, so callers read a stale value.
        hit = o;
        return true;
    }
    // Faces in the order -x, +x, -y, +y, -z, +z; axis a, the two others b and c.
    for (int face = 0; face < 6; ++face) {
        const int a = face / 2;
        const bool upper = face % 2 == 1;
        const float oa = axis(o, a), da = axis(d, a);
        const float lo = axis(mMin, a), hi = axis(mMax, a);
        float plane;
        // A face is tried only if the origin lies beyond it and the ray heads towards it. This
        // skips faces seen from behind and keeps da from being zero in the division below. With lo
        // 0, oa -4 and da 2, t is 2.
        if (!upper && lo > oa && da > 0.0f)
            plane = lo;
        else if (upper && oa > hi && da < 0.0f)
            plane = hi;
        else
            continue;
        const float t = (plane - oa) / da;
        if (!(t > 0.0f))
            continue;
        // Written before the bounds are checked, so hit can change even when the result is false.
        hit = o + d * t;
        // The other two axes wrap round: for a = 1 they are 2 and 0.
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        const float hb = axis(hit, b), hc = axis(hit, c);
        if (hb >= axis(mMin, b) && hb <= axis(mMax, b) && hc >= axis(mMin, c) && hc <= axis(mMax, c))
            return true;
    }
    return false;
}

bool AABB::intersects(const Ray& r, Vector3& hit, const Matrix& m) const
{
    // The ray is taken into the box's own space, where the axis-aligned test applies. Its
    // direction is only rotated, since a translation must not alter it, and the hit point is
    // carried back through m.
    Matrix inverse = m;
    inverse.simpleInvert();
    const Ray local(inverse * r.origin, inverse.rotateVector(r.direction));
    Vector3 localHit = hit;
    if (!intersects(local, localHit)) {
        hit = localHit;
        return false;
    }
    hit = m * localHit;
    return true;
}

void AABB::transform(const Matrix& m)
{
    // An empty box has to stay empty; enclosing its moved corners would produce a huge valid one.
    if (!isValid())
        return;
    const Vector3* corners = getCorners();
    Vector3 lo = m * corners[0];
    Vector3 hi = lo;
    for (int i = 1; i < 8; ++i) {
        const Vector3 p = m * corners[i];
        if (p.x < lo.x) lo.x = p.x;
        if (p.y < lo.y) lo.y = p.y;
        if (p.z < lo.z) lo.z = p.z;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y > hi.y) hi.y = p.y;
        if (p.z > hi.z) hi.z = p.z;
    }
    mMin = lo;
    mMax = hi;
    markDirty();
}

// Quarters the box in x and z and keeps the full height in y. a and b take the low x half, c and d
// the high one, low z first in each pair. None of the four may be this box, as its min and max are
// still read after a is set.
void AABB::split(AABB& a, AABB& b, AABB& c, AABB& d) const
{
    const float mx = mMin.x + (mMax.x - mMin.x) * 0.5f;
    const float mz = mMin.z + (mMax.z - mMin.z) * 0.5f;
    a.set(Vector3(mMin.x, mMin.y, mMin.z), Vector3(mx, mMax.y, mz));
    b.set(Vector3(mMin.x, mMin.y, mz), Vector3(mx, mMax.y, mMax.z));
    c.set(Vector3(mx, mMin.y, mMin.z), Vector3(mMax.x, mMax.y, mz));
    d.set(Vector3(mx, mMin.y, mz), Vector3(mMax.x, mMax.y, mMax.z));
}

void AABB::writeRaw(uint8_t out[StreamSize]) const
{
    // Clears the three bytes after the flag, which nothing below writes, so equal boxes with equal
    // caches give equal bytes.
    std::memset(out, 0, StreamSize);
    std::memcpy(out + 0, &mMin, 12);
    std::memcpy(out + 12, &mMax, 12);
    // The cache is stored as it stands, even when stale; the flag at byte 120 tells the reader
    // whether to rebuild it.
    std::memcpy(out + 24, mCorners, 96);
    out[120] = mCornersDirty ? 1 : 0;
}

void AABB::readRaw(const uint8_t in[StreamSize])
{
    std::memcpy(&mMin, in + 0, 12);
    std::memcpy(&mMax, in + 12, 12);
    std::memcpy(mCorners, in + 24, 96);
    mCornersDirty = in[120] ? 1 : 0;
}

} // namespace ZylEngine::Math

namespace ZylEngine::Base {

template <>
void WriteStream<Math::AABB>(Stream& stream, const Math::AABB& value)
{
    uint8_t raw[Math::AABB::StreamSize];
    value.writeRaw(raw);
    stream.writeData(raw, Math::AABB::StreamSize);
}

template <>
Math::AABB& ReadStream<Math::AABB>(const Stream& stream, Math::AABB& value)
{
    uint8_t raw[Math::AABB::StreamSize];
    // The buffer starts as an empty box, so bytes that readData leaves untouched still hold
    // defined values.
    const Math::AABB empty;
    empty.writeRaw(raw);
    stream.readData(raw, Math::AABB::StreamSize);
    value.readRaw(raw);
    return value;
}

} // namespace ZylEngine::Base
