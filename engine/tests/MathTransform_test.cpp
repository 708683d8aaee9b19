// Transforms, with the stream, compressed and value-map forms.
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Transform.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

#include "support/MathExpect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using ZylEngine::IO::MemoryStream;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Transform;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
namespace M = ZylEngine::Math;

namespace {
// Copies a T out of the stream's bytes. memcpy is needed because fields may be unaligned: the
// compressed form has a float at offset 2. T must be trivially copyable, and the caller must keep
// offset + sizeof(T) within the stream, as nothing is checked here.
template <class T>
T fieldAt(const MemoryStream& s, long offset)
{
    T v;
    std::memcpy(&v, s.getData() + offset, sizeof(T));
    return v;
}
} // namespace

TEST(MathTransform, Defaults)
{
    const Transform t;
    EXPECT_EQ(t.getMatrix(), Matrix(true));
    EXPECT_EQ(t.getPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(t.getScale(), Vector3(1, 1, 1));
    EXPECT_EQ(t.getOrientation(), Quaternion(0, 0, 0, 1));
    EXPECT_FALSE(t.isMatrixDirty());
}

TEST(MathTransform, WorkedExampleTable)
{
    // A worked example: position (1, 2, 3), scale 2, Euler (0, π/2, 0) maps (1, 0, 0)
    // to (1, 2, 1): scaled to (2, 0, 0), turned to (0, 0, -2), moved by (1, 2, 3).
    struct Case { Vector3 position; float scale; Vector3 euler; Vector3 in, out; };
    const Case cases[] = {
        {Vector3(1, 2, 3), 2, Vector3(0, M::HalfPi, 0), Vector3(1, 0, 0), Vector3(1, 2, 1)},
        {Vector3(1, 2, 3), 2, Vector3(0, M::HalfPi, 0), Vector3(0, 0, 0), Vector3(1, 2, 3)},
        {Vector3(0, 0, 0), 1, Vector3(M::HalfPi, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {Vector3(0, 0, 0), 3, Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(3, 3, 3)},
    };
    for (const Case& c : cases) {
        Transform t;
        t.setPosition(c.position);
        t.setScale(c.scale);
        t.setRotationEuler(c.euler);
        // The setters only change the components and mark the matrix. The getMatrix call below
        // rebuilds it and clears the mark, so the order of these three checks matters.
        EXPECT_TRUE(t.isMatrixDirty());
        expectNear(t.getMatrix().transform(c.in), c.out);
        EXPECT_FALSE(t.isMatrixDirty());
    }
}

TEST(MathTransform, ComponentOperations)
{
    Transform t;
    t.set(Vector3(1, 1, 1), Vector3(2, 3, 4), Quaternion());
    t.translate(Vector3(1, 0, 0));
    EXPECT_EQ(t.getPosition(), Vector3(2, 1, 1));
    // Scaling multiplies component by component: 2 · 0.5, 3 · 2 and 4 · 1.
    t.scale(Vector3(0.5f, 2, 1));
    EXPECT_EQ(t.getScale(), Vector3(1, 6, 4));
    t.setScale(Vector3(1, 1, 1));
    Quaternion q;
    q.setRotationY(0.3f);
    // Both turns are about y, so their angles simply add up to 0.5 and the order of multiplication
    // does not matter. The tolerance covers the rounding of the product.
    t.rotate(q);
    t.rotateEuler(Vector3(0, 0.2f, 0));
    Quaternion expected;
    expected.setRotationY(0.5f);
    EXPECT_NEAR(t.getOrientation().y, expected.y, 1e-6f);
    EXPECT_NEAR(t.getOrientation().w, expected.w, 1e-6f);
    t.setOrientation(Quaternion());
    EXPECT_EQ(t.getOrientation(), Quaternion());
    Transform copy = t;
    EXPECT_EQ(copy.getMatrix(), t.getMatrix());
}

TEST(MathTransform, SetMatrix)
{
    Matrix m(true);
    m.setPosition(Vector3(4, 5, 6));
    Transform t;
    t.setMatrix(m);
    EXPECT_EQ(t.getPosition(), Vector3(4, 5, 6));
    EXPECT_EQ(t.getScale(), Vector3(1, 1, 1));
    EXPECT_EQ(t.getOrientation(), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(t.getMatrix(), m);
    // A matrix that is not a pure transform is returned as given until the next change.
    Matrix odd = m;
    // A matrix built from position, scale and orientation has 0 in this element, so the value
    // cannot survive a rebuild.
    odd.m[3] = 0.5f;
    t.setMatrix(odd);
    EXPECT_EQ(t.getMatrix(), odd);
    // Even a zero move marks the matrix for rebuilding. The components hold no trace of the 0.5,
    // so it is gone afterwards.
    t.translate(Vector3(0, 0, 0));
    EXPECT_EQ(t.getMatrix().m[3], 0.0f);
}

TEST(MathTransform, StreamFormIs40Bytes)
{
    Transform t;
    Quaternion q;
    q.setRotation(Vector3(0.1f, 0.2f, 0.3f));
    t.set(Vector3(1.5f, -2, 3), Vector3(0.5f, 2, 7), q);
    MemoryStream s;
    t.writeStream(s);
    // Position takes 12 bytes, orientation 16 in the order x, y, z, w, and scale 12, so they start
    // at offsets 0, 12 and 28.
    ASSERT_EQ(s.getSize(), 40);
    EXPECT_EQ(fieldAt<float>(s, 0), 1.5f);
    EXPECT_EQ(fieldAt<float>(s, 12), q.x);
    EXPECT_EQ(fieldAt<float>(s, 24), q.w);
    EXPECT_EQ(fieldAt<float>(s, 36), 7.0f);
    // Writing leaves the stream at its end, so it has to be rewound before reading.
    s.seek(0);
    Transform r;
    r.readStream(s);
    EXPECT_EQ(r.getPosition(), t.getPosition());
    EXPECT_EQ(r.getOrientation(), t.getOrientation());
    EXPECT_EQ(r.getScale(), t.getScale());
    EXPECT_TRUE(r.isMatrixDirty());
    EXPECT_EQ(r.getMatrix(), t.getMatrix());

    // Short stream: fields start from zero (the orientation from the identity).
    MemoryStream shortStream(s.getData(), 12);
    Transform partial;
    partial.readStream(shortStream);
    EXPECT_EQ(partial.getPosition(), Vector3(1.5f, -2, 3));
    EXPECT_EQ(partial.getOrientation(), Quaternion());
    EXPECT_EQ(partial.getScale(), Vector3(0, 0, 0));
}

TEST(MathTransform, CompressedXZTable)
{
    struct Case { Vector3 position; uint16_t fieldX; float readX; };
    // x is mapped from the given range onto 0 to 65535 and truncated: (0 + 100) / 200 · 65535 =
    // 32767.5 becomes 32767. Positions outside the range are clamped to its ends. Reading must be
    // given the same range as writing, because the bytes do not contain it.
    const Case cases[] = {
        {Vector3(0, 7.25f, 0), 32767, -100.0f + 200.0f * (32767.0f / 65535.0f)},
        {Vector3(150, 7.25f, 0), 65535, 100.0f},
        {Vector3(-150, 7.25f, 0), 0, -100.0f},
        {Vector3(100, 7.25f, 0), 65535, 100.0f},
    };
    for (const Case& c : cases) {
        Transform t;
        t.setPosition(c.position);
        MemoryStream s;
        t.writeStreamCompressedXZ(s, -100, 100);
        // The fields are x in 2 bytes, y as a full float in 4, z in 2, the orientation in four
        // times 2 and one scale in 2, which makes 18.
        ASSERT_EQ(s.getSize(), 18);
        EXPECT_EQ(fieldAt<uint16_t>(s, 0), c.fieldX);
        EXPECT_EQ(fieldAt<float>(s, 2), 7.25f);
        s.seek(0);
        Transform r;
        r.readStreamCompressedXZ(s, -100, 100);
        EXPECT_EQ(r.getPosition().x, c.readX);
        EXPECT_EQ(r.getPosition().y, 7.25f); // exact
        EXPECT_TRUE(r.isMatrixDirty());
    }
    Transform zero;
    MemoryStream s;
    zero.writeStreamCompressedXZ(s, -100, 100);
    s.seek(0);
    Transform r;
    r.readStreamCompressedXZ(s, -100, 100);
    // One step is 200 / 65535, about 0.00305. Truncation lost half a step, so zero comes back as
    // about -0.0015.
    EXPECT_NEAR(r.getPosition().x, -0.0015f, 1e-4f);
}

TEST(MathTransform, CompressedOrientationAndScale)
{
    Transform t; // identity orientation: w = 1 -> 32768 -> low 16 bits -32768 -> -1
    MemoryStream s;
    t.writeStreamCompressedXZ(s, -100, 100);
    EXPECT_EQ(fieldAt<int16_t>(s, 14), -32768);
    s.seek(0);
    Transform r;
    r.readStreamCompressedXZ(s, -100, 100);
    EXPECT_EQ(r.getOrientation(), Quaternion(0, 0, 0, -1)); // the same rotation
    EXPECT_EQ(r.getScale(), Vector3(1, 1, 1));

    Transform h;
    // 0.5 is stored as 16384 and so returns exactly. The quaternion is not unit length, and x
    // still reads back as 0.5, so it is not normalized on the way.
    h.setOrientation(Quaternion(0.5f, 0, 0, 0.5f));
    h.setScale(Vector3(2, 3, 4));
    MemoryStream hs;
    h.writeStreamCompressedXZ(hs, 0, 1);
    hs.seek(0);
    Transform hr;
    hr.readStreamCompressedXZ(hs, 0, 1);
    EXPECT_EQ(hr.getOrientation().x, 0.5f);
    EXPECT_EQ(hr.getScale(), Vector3(2, 2, 2)); // one scale value only

    // The stored form keeps scale in 16 bits: 33 is written as 33000 and reads back as -32.536.
    Transform big;
    // Scale is stored in steps of 0.001 in a signed 16-bit field, so 32.767 is the largest value
    // that fits.
    big.setScale(33);
    MemoryStream bs;
    big.writeStreamCompressedXZ(bs, 0, 1);
    EXPECT_EQ(fieldAt<int16_t>(bs, 16), static_cast<int16_t>(33000 - 65536));
    bs.seek(0);
    Transform br;
    br.readStreamCompressedXZ(bs, 0, 1);
    EXPECT_EQ(br.getScale().x, -32.536f);

    // Short compressed stream: missing fields keep the defaults of readStream.
    MemoryStream partial(s.getData(), 6);
    Transform pr;
    pr.readStreamCompressedXZ(partial, -100, 100);
    EXPECT_EQ(pr.getPosition().y, 0.0f);
    EXPECT_EQ(pr.getOrientation(), Quaternion());
}

TEST(MathTransform, ValueMapForm)
{
    Transform t;
    Quaternion q;
    q.setRotationX(0.4f);
    t.set(Vector3(1, 2, 3), Vector3(4, 5, 6), q);
    ValueMap map;
    // An existing entry is replaced, while a key the transform does not use is left alone. The
    // three written keys plus "other" make four.
    map["scale"] = Variant(Vector3(9, 9, 9));
    map["other"] = Variant(Vector3(7, 7, 7));
    t.writeToValueMap(map);
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map["position"].getVector3(), Vector3(1, 2, 3));
    EXPECT_EQ(map["orientation"].getQuaternion(), q);
    EXPECT_EQ(map["scale"].getVector3(), Vector3(4, 5, 6));
    Transform r;
    r.readFromValueMap(map);
    EXPECT_EQ(r.getMatrix(), t.getMatrix());

    Transform e;
    e.setPosition(Vector3(5, 5, 5));
    // Missing keys reset their components to the defaults and do not keep the old values, so the
    // position (5, 5, 5) is lost.
    e.readFromValueMap(ValueMap());
    EXPECT_EQ(e.getPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(e.getScale(), Vector3(1, 1, 1));
    EXPECT_EQ(e.getOrientation(), Quaternion());
    EXPECT_EQ(e.getMatrix(), Matrix(true));

    ValueMap wrong;
    wrong["position"] = Variant(Vector3(1, 1, 1));
    wrong["orientation"] = Variant(Vector3(1, 1, 1));
    Transform w;
    // Builds and caches the identity matrix first. Without this call the last check could not tell
    // a stale cache from a fresh one.
    w.getMatrix();
    try {
        w.readFromValueMap(wrong);
        FAIL() << "a Vector3 under \"orientation\" must throw";
    } catch (const ZylEngine::Exception& ex) {
        EXPECT_EQ(std::string(ex.getMessage()), "Variant is not a quaternion");
    }
    // A failed read is not rolled back: entries read before the bad one stay applied.
    EXPECT_EQ(w.getPosition(), Vector3(1, 1, 1)); // read before the failure
    Matrix expected(true);
    expected.setPosition(Vector3(1, 1, 1));
    // For this to hold, the matrix must be marked for rebuilding before the orientation is read.
    // Marking it only at the end would be skipped by the throw, leaving the old identity matrix
    // next to the new position.
    EXPECT_EQ(w.getMatrix(), expected); // no stale cache after the throw
}
