/*
 * Each overload uses EXPECT_NEAR, which records a failure and carries on, so one call can report
 * several components. The tolerance eps is absolute, not scaled to the values.
 */
#pragma once

// Component-wise near-equality checks for the math types, shared by the math tests.
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector3.h"

#include <gtest/gtest.h>

inline void expectNear(const ZylEngine::Math::Vector3& a, const ZylEngine::Math::Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Signs count: q and -q stand for the same rotation but do not match here.
inline void expectNear(const ZylEngine::Math::Quaternion& a, const ZylEngine::Math::Quaternion& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

inline void expectNear(const ZylEngine::Math::Matrix& a, const ZylEngine::Math::Matrix& b, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}
