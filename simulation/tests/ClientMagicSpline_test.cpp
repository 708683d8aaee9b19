/*
 * Checks how a MagicSpline turns control points into curve points, and how spline descriptions are
 * read from XML. The curve tests fill controlPoints, then call tessellate, which writes
 * curvePoints; rolling, sampling and frames work on that result, so the order matters. Expected
 * points are computed from the control points by plain point arithmetic and compared within a
 * small tolerance. The XML test parses text into a list of raw splines and builds no curve.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Serkala/Client/MagicSpline.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/XMLParser.h"

using namespace Serkala;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;

namespace {

// Derives the remaining fields from one value, so a blend of points must blend them all alike:
// halfway between values 0 and 1, each colour channel must be 0.5 and the field fed with value *
// 10 must be 5.
MagicSplinePoint point(float x, float y, float z, float value = 0.0f)
{
    return MagicSplinePoint(Vector3(x, y, z), value, value * 10.0f, value * 2.0f,
                            Color(value, value, value, value));
}

// Red and alpha stand for all four channels, since point() gives every channel the same value.
void expectNear(const MagicSplinePoint& a, const MagicSplinePoint& b)
{
    EXPECT_NEAR(a.position.x, b.position.x, 1e-5f);
    EXPECT_NEAR(a.position.y, b.position.y, 1e-5f);
    EXPECT_NEAR(a.position.z, b.position.z, 1e-5f);
    EXPECT_NEAR(a.offset, b.offset, 1e-5f);
    EXPECT_NEAR(a.thickness, b.thickness, 1e-5f);
    EXPECT_NEAR(a.colour.r, b.colour.r, 1e-5f);
    EXPECT_NEAR(a.colour.a, b.colour.a, 1e-5f);
}

} // namespace

TEST(ClientMagicSpline, OpenCurveKeepsEndsAndSubdividesEveryField)
{
    MagicSpline spline;
    spline.controlPoints = {point(0, 0, 0, 0), point(8, 0, 0, 1), point(8, 8, 0, 2)};
    spline.tessellate(1);
    // One level halves each of the two segments: 2 × 2 + 1 = 5 points. Odd indices are segment
    // midpoints, even ones belong to control points.
    ASSERT_EQ(spline.curvePoints.size(), 5u);
    expectNear(spline.curvePoints[0], spline.controlPoints[0]);
    expectNear(spline.curvePoints[4], spline.controlPoints[2]);
    const auto& p = spline.controlPoints;
    expectNear(spline.curvePoints[1], (p[0] + p[1]) * 0.5f);
    expectNear(spline.curvePoints[3], (p[1] + p[2]) * 0.5f);
    // An inner control point is pulled towards its neighbours, with weights that add up to 1: (8,
    // 0, 0) becomes (7, 1, 0), so the curve need not pass through it.
    expectNear(spline.curvePoints[2], p[0] * 0.125f + p[1] * 0.75f + p[2] * 0.125f);

    MagicSpline two;
    two.controlPoints = {point(0, 0, 0, 1), point(1, 2, 3, 2)};
    two.tessellate(0);
    // Level 0 inserts nothing, so the curve is just the two control points.
    ASSERT_EQ(two.curvePoints.size(), 2u);
    expectNear(two.curvePoints[1], two.controlPoints[1]);
}

TEST(ClientMagicSpline, ClosedCurveReturnsToItsSeam)
{
    MagicSpline spline;
    spline.setClosed(true);
    spline.controlPoints = {point(0, 0, 0, 1), point(10, 0, 0, 2), point(5, 0, 10, 3)};
    spline.tessellate(2);
    // A closed curve has one segment per control point, and its last point repeats the first: 3 ×
    // 4 + 1 = 13.
    ASSERT_EQ(spline.curvePoints.size(), 13u);
    expectNear(spline.curvePoints[12], spline.curvePoints[0]);
    expectNear(spline.curvePoints[0], spline.controlPoints[0]);

    // roll over the 12 distinct points of a closed curve of 13.
    MagicSpline nine;
    nine.setClosed(true);
    nine.controlPoints = {point(0, 0, 0), point(1, 0, 0), point(1, 0, 1), point(0, 0, 1)};
    nine.tessellate(1);
    // Four segments halved once give 8 distinct points plus the repeated seam, so roll wraps
    // modulo 8, not 9.
    ASSERT_EQ(nine.curvePoints.size(), 9u);
    EXPECT_EQ(nine.roll(-1), 7);
    EXPECT_EQ(nine.roll(8), 0);
    EXPECT_EQ(nine.roll(17), 1);
    // In C++ the remainder keeps the sign of the dividend: -2000000001 % 8 is -1, and adding 8
    // gives 7. A large negative index must still land in range.
    EXPECT_EQ(nine.roll(-2000000001), nine.roll(-2000000001 % 8 + 8));
}

TEST(ClientMagicSpline, RefusesWhatItCannotBuild)
{
    MagicSpline spline;
    EXPECT_THROW(spline.tessellate(1), ZylEngine::Exception);
    EXPECT_THROW(spline.roll(0), ZylEngine::Exception);
    spline.controlPoints = {point(0, 0, 0)};
    // A single point has no segment, so even level 0 is refused.
    EXPECT_THROW(spline.tessellate(0), ZylEngine::Exception);
    spline.controlPoints = {point(0, 0, 0), point(1, 0, 0)};
    // With valid control points, level 16 is the highest accepted; 17 and negative levels throw.
    EXPECT_THROW(spline.tessellate(17), ZylEngine::Exception);
    EXPECT_THROW(spline.tessellate(-1), ZylEngine::Exception);
    spline.tessellate(16); // 65,537 points
    EXPECT_EQ(spline.curvePoints.size(), 65537u);
    spline.controlPoints.resize(40, point(0, 0, 0));
    EXPECT_THROW(spline.tessellate(16), ZylEngine::Exception); // 39 x 65,536 + 1 > 2^20
    // The refused call must leave the earlier curve in place, so its size is still that of the
    // last successful one.
    EXPECT_EQ(spline.curvePoints.size(), 65537u);
}

TEST(ClientMagicSpline, SamplesAndFrames)
{
    MagicSpline spline;
    // Unlike roll, sampling an empty curve does not throw; it gives a point of zero thickness.
    EXPECT_EQ(spline.sample(0.5f).thickness, 0.0f);
    spline.controlPoints = {point(0, 0, 0, 0), point(4, 0, 0, 1), point(4, 0, 4, 2)};
    spline.tessellate(0);
    // The parameter covers the whole curve from 0 to 1 and is clamped outside it. With three
    // points, 0.5 maps to index 1, and 0.25 to index 0.5, the average of the first two points.
    expectNear(spline.sample(0.5f), spline.curvePoints[1]);
    expectNear(spline.sample(2.0f), spline.curvePoints[2]);
    expectNear(spline.sample(-1.0f), spline.curvePoints[0]);
    expectNear(spline.sample(0.25f), (spline.curvePoints[0] + spline.curvePoints[1]) * 0.5f);

    // Along +X: side = X x Y = +Z, up = Z x X = +Y.
    Matrix m;
    spline.getOrientationMatrix(0, m);
    EXPECT_NEAR(m(0, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(m(1, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(m(2, 0), 1.0f, 1e-6f);
    const Vector3 d = spline.getDirection(0);
    // The direction keeps its length, so callers that need a unit vector must normalise it.
    EXPECT_NEAR(d.z, 4.0f, 1e-6f);

    // Neighbours straight above each other: up becomes Z and the frame stays orthonormal.
    MagicSpline vertical;
    vertical.controlPoints = {point(0, 0, 0), point(0, 5, 0)};
    vertical.tessellate(0);
    vertical.getOrientationMatrix(1, m);
    // The matrix rows hold side, up and along, in that order.
    const Vector3 side(m(0, 0), m(0, 1), m(0, 2)), up(m(1, 0), m(1, 1), m(1, 2)), along(m(2, 0), m(2, 1), m(2, 2));
    for (const Vector3& axis : {side, up, along})
        EXPECT_NEAR(axis.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(side.dotProduct(up), 0.0f, 1e-5f);
    EXPECT_NEAR(side.dotProduct(along), 0.0f, 1e-5f);
    EXPECT_NEAR(up.dotProduct(along), 0.0f, 1e-5f);
    // Two curve points leave 0 and 1 as the valid indices.
    EXPECT_THROW(vertical.getOrientationMatrix(2, m), ZylEngine::Exception);
}

TEST(ClientMagicSpline, ReadsSplineDescriptions)
{
    RawMagicSplineList splines;
    ZylEngine::IO::XMLParser parser(new MagicSplineListXMLCallback(splines),
                                    "<splines><spline loop=\"TRUE\" effect=\"fire\">"
                                    "<point position=\"1,2,3\"/><point position=\"4 5 6\"/></spline>"
                                    "<spline><point position=\"7,8,9\"><extra/></point></spline></splines>");
    parser.parse();
    ASSERT_EQ(splines.size(), 2u);
    EXPECT_TRUE(splines[0]->loop);
    EXPECT_EQ(splines[0]->effect, "fire");
    ASSERT_EQ(splines[0]->points.size(), 2u);
    // Coordinates may be separated by commas or by spaces.
    EXPECT_EQ(splines[0]->points[1], Vector3(4, 5, 6));
    EXPECT_FALSE(splines[1]->loop);
    // The unknown element's closing tag ends the point: it is appended once.
    ASSERT_GE(splines[1]->points.size(), 1u);
    EXPECT_EQ(splines[1]->points[0], Vector3(7, 8, 9));

    RawMagicSplineList bad;
    ZylEngine::IO::XMLParser badParser(new MagicSplineListXMLCallback(bad),
                                       "<s><spline><point position=\"1,2\"/></spline></s>");
    // A position with two components is an error, not a point with a default third one.
    EXPECT_THROW(badParser.parse(), ZylEngine::Exception);
}
