/*
 * Pairs a comparison function with the value it uses; by default that is CompareAlwaysPass with 0.
 */
#pragma once

#include "ZylGraphics/Render/RenderEnums.h"

namespace ZylGraphics {

class AlphaTest {
public:
    AlphaTest() = default;
    AlphaTest(CompareFunction function, float value) : function(function), value(value) {}

    CompareFunction function = CompareAlwaysPass;
    float value = 0.0f;
};

} // namespace ZylGraphics
