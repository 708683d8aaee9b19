// Spline2 and Spline3.
#include "ZylEngine/Math/Spline2.h"
#include "ZylEngine/Math/Spline3.h"
#include "ZylEngine/Math/Spline.h"
#include "ZylEngine/Tools/RefPointer.h"

#include <gtest/gtest.h>

#include <vector>

using ZylEngine::Math::Spline2;
using ZylEngine::Math::Spline3;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

TEST(MathSpline, Spline2TessellatedOnce)
{
    Spline2 s;
    s.addPoint(Vector2(0, 0));
    s.addPoint(Vector2(1, 1));
    s.addPoint(Vector2(2, 0));
    // One level inserts the middle of each segment, then moves the inner control points. The
    // middles (0.5, 0.5) and (1.5, 0.5) average to (1, 0.5), and averaging that with the old point
    // (1, 1) gives (1, 0.75).
    const std::vector<Vector2>& t = s.tessellate(1);
    const std::vector<Vector2> expected = {{0, 0}, {0.5f, 0.5f}, {1, 0.75f}, {1.5f, 0.5f}, {2, 0}};
    EXPECT_EQ(t, expected);
    // The caller gets a reference to the spline's own list, so a later tessellate changes what it
    // sees.
    EXPECT_EQ(&t, &s.getTessellatePointList());
}

TEST(MathSpline, Spline2SizesTable)
{
    struct Case { std::vector<Vector2> points; int levels; size_t size; };
    // Each level doubles the segments, so n points give (n - 1) · 2^levels + 1: three points at
    // level 2 give 9, four at level 3 give 25. One point has no segment and stays alone.
    const Case cases[] = {
        {{{0, 0}, {1, 1}, {2, 0}}, 0, 3},
        {{{0, 0}, {1, 1}, {2, 0}}, 2, 9},
        {{{0, 0}, {1, 1}, {2, 0}, {3, 3}}, 3, 25},
        {{{4, 4}}, 5, 1},
        {{}, 3, 0},
        {{{0, 0}, {1, 1}}, -2, 2}, // a negative count counts as 0
    };
    for (const Case& c : cases) {
        Spline2 s;
        s.setPoints(c.points);
        EXPECT_EQ(s.tessellate(c.levels).size(), c.size);
        // front and back are undefined on an empty vector.
        if (!c.points.empty()) {
            EXPECT_EQ(s.getTessellatePointList().front(), c.points.front()) << "ends kept";
            EXPECT_EQ(s.getTessellatePointList().back(), c.points.back()) << "ends kept";
        }
    }
    Spline2 copy;
    copy.setPoints({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(copy.tessellate(0), copy.getPointList());
    // Ends are never moved at any level.
    const std::vector<Vector2>& t = copy.tessellate(4);
    EXPECT_EQ(t.front(), Vector2(0, 0));
    EXPECT_EQ(t.back(), Vector2(2, 0));
}

TEST(MathSpline, Spline2EditingAndCopies)
{
    Spline2 s;
    s.addPoint(Vector2(0, 0));
    s.addPoint(Vector2(2, 2));
    s.insertPoint(1, Vector2(1, 1));
    s.insertPoint(3, Vector2(3, 3)); // index = size appends
    ASSERT_EQ(s.getPointList().size(), 4u);
    EXPECT_EQ(s.getPointList()[1], Vector2(1, 1));
    s.removePoint(0);
    s.removePoint(10); // invalid: nothing happens
    EXPECT_EQ(s.getPointList().front(), Vector2(1, 1));
    // Fills the second list, so that clear has something to leave behind.
    s.tessellate(1);
    s.clear();
    EXPECT_TRUE(s.getPointList().empty());
    EXPECT_FALSE(s.getTessellatePointList().empty()); // clear leaves the tessellated list

    // The copy takes the tessellated list along, although the control points of s are already
    // gone. RefPointer holds the only reference to the new object.
    ZylEngine::Tools::RefPointer<Spline2> owned(new Spline2(s));
    EXPECT_EQ(owned->getTessellatePointList(), s.getTessellatePointList());
    EXPECT_EQ(owned->getReferenceCount(), 1u);
}

TEST(MathSpline, Spline2SampleYTable)
{
    // sampleY looks up x for a given y. Halfway up the line, y = 0.5 gives x = 5, while values
    // below or above the line give the x of the nearer end.
    Spline2 s;
    s.setPoints({{0, 0}, {10, 1}});
    s.tessellate(0);
    struct Case { float y, x; };
    const Case cases[] = {{0.5f, 5}, {-1, 0}, {2, 10}, {0, 0}, {1, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(s.sampleY(c.y), c.x) << c.y;
    Spline2 empty;
    EXPECT_EQ(empty.sampleY(0.5f), 0.0f);
}

TEST(MathSpline, Spline3)
{
    Spline3 s;
    s.addPoint(Vector3(0, 0, 0), 0.0);
    s.addPoint(Vector3(4, 8, 0), 1.0);
    // Sampling reads the tessellated points, not the control points, so it gives the zero vector
    // until tessellate has run.
    EXPECT_EQ(s.sample(0.5), Vector3(0, 0, 0)); // before any tessellate
    // The times are halved along with the points: two levels cut the span from 0 to 1 into four
    // parts. With just two control points no inner one bends the path, so each result is the end
    // point times its time.
    const Spline3::PointMap& t = s.tessellate(2);
    ASSERT_EQ(t.size(), 5u);
    const double times[] = {0, 0.25, 0.5, 0.75, 1};
    int i = 0;
    for (const auto& [time, p] : t) {
        EXPECT_EQ(time, times[i]);
        EXPECT_EQ(p, Vector3(4, 8, 0) * static_cast<float>(times[i]));
        ++i;
    }
    EXPECT_EQ(s.sample(-1), Vector3(0, 0, 0));
    EXPECT_EQ(s.sample(5), Vector3(4, 8, 0));
    // Time 0.125 lies halfway between the keys 0 and 0.25, so the result is half of (1, 2, 0).
    EXPECT_EQ(s.sample(0.125), Vector3(0.5f, 1, 0));
    EXPECT_EQ(s.sample(0.25), Vector3(1, 2, 0));

    s.addPoint(Vector3(1, 1, 1), 2.0);
    // Points are keyed by time, and a second point at the same time replaces the first.
    s.addPoint(Vector3(2, 2, 2), 2.0);
    EXPECT_EQ(s.getPointList().size(), 3u);
    EXPECT_EQ(s.getPointList().at(2.0), Vector3(2, 2, 2));
    s.removePoint(2.0);
    s.removePoint(7.0);
    EXPECT_EQ(s.getPointList().size(), 2u);
    // Removing the point at 2.0 left two, so three levels give 8 segments and 9 points.
    EXPECT_EQ(s.tessellate(3).size(), 9u);

    // Unlike Spline2, a single point gives an empty tessellated list, and sampling falls back to
    // the zero vector.
    Spline3 one;
    one.addPoint(Vector3(1, 1, 1), 0.0);
    EXPECT_TRUE(one.tessellate(3).empty());
    EXPECT_EQ(one.sample(0), Vector3());
}

namespace {

/// A control point whose second field is interpolated like its position.
struct SizedPoint {
    Vector2 position;
    float size = 1.0f;
    // Marks where a point came from: the operators write 1 and sizedSpline writes 7, so 7 in the
    // output means an untouched control point.
    int tag = 1;
    SizedPoint operator+(const SizedPoint& o) const { return {position + o.position, size + o.size, 1}; }
    SizedPoint operator*(float s) const { return {position * s, size * s, 1}; }
};

// Sets the spline's public fields directly. Every control point starts with size 1 and tag 7.
ZylEngine::Math::Spline<SizedPoint> sizedSpline(const std::vector<Vector2>& positions, bool closed)
{
    ZylEngine::Math::Spline<SizedPoint> spline;
    for (const Vector2& p : positions)
        spline.mPoints.push_back({p, 1.0f, 7});
    spline.mClosed = closed;
    return spline;
}

} // namespace

TEST(MathSpline, SplineTemplateSubdivisionTable)
{
    const std::vector<Vector2> corner = {{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char* name;
        std::vector<Vector2> control;
        bool closed;
        int levels;
        std::vector<Vector2> expected;
    };
    // The corner (10, 0) has the segment middles (5, 0) and (10, 5), whose average is (7.5, 2.5);
    // averaged with the corner this gives (8.75, 1.25). In the closed form (0, 0) moves as well,
    // from the middles (5, 0) and (5, 5) to (2.5, 1.25), and that point is repeated at the end to
    // close the loop.
    const Case cases[] = {
        {"open level 1", corner, false, 1, {{0, 0}, {5, 0}, {8.75f, 1.25f}, {10, 5}, {10, 10}}},
        {"closed level 1", corner, true, 1, {{2.5f, 1.25f}, {5, 0}, {8.75f, 1.25f}, {10, 5}, {8.75f, 7.5f}, {5, 5},
                                             {2.5f, 1.25f}}},
        {"open level 0 copies", corner, false, 0, corner},
        {"closed level 0 closes", corner, true, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        {"one point any level", {{3, 4}}, false, 3, {{3, 4}}},
        {"empty", {}, true, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto spline = sizedSpline(c.control, c.closed);
        const std::vector<SizedPoint>& out = spline.tessellate(c.levels);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_FLOAT_EQ(out[i].position.x, c.expected[i].x) << i;
            EXPECT_FLOAT_EQ(out[i].position.y, c.expected[i].y) << i;
        }
        EXPECT_EQ(&out, &spline.mTessellatedPoints);
    }
}

TEST(MathSpline, SplineTemplateInterpolatesEveryFieldAndKeepsOpenEnds)
{
    auto spline = sizedSpline({{0, 0}, {10, 0}}, false);
    // Sizes 1 and 3 make the middle point's size 2, which shows that the blend goes through the
    // operators and not only the position.
    spline.mPoints[1].size = 3;
    const auto& out = spline.tessellate(1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[1].size, 2.0f);
    // The written middle point comes from the operators; the open ends stay the control points.
    EXPECT_EQ(out[1].tag, 1);
    EXPECT_EQ(out[0].tag, 7);
    EXPECT_EQ(out[2].tag, 7);
    // Sizes over levels: (n - 1) * 2^levels + 1 open, n * 2^levels + 1 closed.
    EXPECT_EQ(sizedSpline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false).tessellate(4).size(), 49u);
    // A closed spline has one more segment, back to the first point: 4 · 16 + 1 = 65, against 3 ·
    // 16 + 1 = 49 when open.
    EXPECT_EQ(sizedSpline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true).tessellate(4).size(), 65u);
}
