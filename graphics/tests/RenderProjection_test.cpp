/*
 * Checks the matrices that perspective and orthographic projections build, the rays they cast from
 * screen pixels and the points they project. The fixture's renderer supplies the handedness. It is
 * read when a matrix is requested, so flipping the flag changes the next matrix from the same
 * projection object. Expected values come from direct calls to the matrix builders or from
 * geometry worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ZylGraphics/Render/OrthographicProjection.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;

namespace {

void expectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class ProjectionTest : public ::testing::Test {
protected:
    RecordingTest::RecordingRenderer renderer;
};

TEST_F(ProjectionTest, DefaultsAndMatricesFollowTheRendererHandedness)
{
    PerspectiveProjection perspective;
    EXPECT_EQ(perspective.getZNear(), 1.0f);
    EXPECT_EQ(perspective.getZFar(), 500000.0f);
    EXPECT_EQ(perspective.getAspectRatio(), 1.33333f);
    EXPECT_EQ(perspective.getFovY(), 0.78539812f);

    PerspectiveProjection p(2.0f, 300.0f, 1.5f, 0.9f);
    OrthographicProjection o(2.0f, 300.0f, 1.5f, 10.0f);
    Matrix expected(true), actual;

    expected.perspectiveFovRH(0.9f, 1.5f, 2.0f, 300.0f);
    p.getProjectionMatrix(actual);
    EXPECT_EQ(actual, expected);
    // Reset first, so that no element of the previous perspective matrix can survive in the
    // expected one.
    expected.ident();
    // The last constructor argument is half the view height: y scales by 1/10 and x by 1/(1.5 *
    // 10) = 1/15.
    expected.orthographicRH(0.0f, 0.0f, 1.0f / (1.5f * 10.0f), 1.0f / 10.0f, 2.0f, 300.0f);
    o.getProjectionMatrix(actual);
    EXPECT_EQ(actual, expected);

    renderer.rightHanded = false;
    expected.ident();
    expected.perspectiveFovLH(0.9f, 1.5f, 2.0f, 300.0f);
    p.getProjectionMatrix(actual);
    EXPECT_EQ(actual, expected);
    expected.ident();
    expected.orthographicLH(0.0f, 0.0f, 1.0f / (1.5f * 10.0f), 1.0f / 10.0f, 2.0f, 300.0f);
    o.getProjectionMatrix(actual);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(p.getFovY(), 0.9f);
}

TEST_F(ProjectionTest, PerspectiveRaysAndProjectedPoints)
{
    PerspectiveProjection p(1.0f, 100.0f, 2.0f, 0.8f);
    Matrix view(true);
    view.setPosition(Vector3(-3.0f, 0.0f, 0.0f)); // camera at x = 3

    Ray centre = p.castScreenRay(800, 400, 400, 200, view);
    expectNear(centre.origin, Vector3(3, 0, 0));
    expectNear(centre.direction, Vector3(0, 0, -1));

    // The top-left corner ray leans left and up by the frustum's half extents.
    Ray corner = p.castScreenRay(800, 400, 0, 0, Matrix(true));
    // Half of the 0.8 field of view. At depth 1 the frustum reaches tan(0.4) upwards and, with
    // aspect ratio 2, twice that sideways.
    const float ty = std::tan(0.4f);
    Vector3 expected(-ty * 2.0f, ty, -1.0f);
    expected.normalize();
    expectNear(corner.direction, expected);

    // A point on that corner ray projects to the corner of clip space.
    const Vector3 projected = p.project(Vector3(-ty * 2.0f * 10.0f, ty * 10.0f, -10.0f));
    // The frustum at depth 10 is ty * 20 wide to each side, so x = -20ty / 20ty = -1, and likewise
    // y = 10ty / 10ty = 1.
    EXPECT_NEAR(projected.x, -1.0f, 1e-5f);
    EXPECT_NEAR(projected.y, 1.0f, 1e-5f);
}

TEST_F(ProjectionTest, OrthographicRaysAreParallelAndOffset)
{
    OrthographicProjection o(1.0f, 100.0f, 1.5f, 10.0f);
    Ray corner = o.castScreenRay(300, 200, 0, 0, Matrix(true));
    Ray centre = o.castScreenRay(300, 200, 150, 100, Matrix(true));
    expectNear(corner.origin, Vector3(-15.0f, 10.0f, 0.0f));
    expectNear(corner.direction, Vector3(0, 0, -1));
    expectNear(centre.direction, corner.direction);

    Matrix view;
    view.buildRotationY(0.5f);
    view.setPosition(Vector3(1, 2, 3));
    Matrix inverse = view;
    inverse.invert();
    Ray moved = o.castScreenRay(300, 200, 0, 0, view);
    // The pixel's offset on the view plane is rotated into world space and then added to the
    // camera position, both taken from the inverted view.
    expectNear(moved.origin, inverse.getPosition() + inverse.rotateVector(Vector3(-15.0f, 10.0f, 0.0f)));

    // There is no divide by depth: 15/15 = 1, -10/10 = -1, and z passes through unchanged.
    expectNear(o.project(Vector3(15.0f, -10.0f, -7.0f)), Vector3(1.0f, -1.0f, -7.0f));
}

} // namespace
