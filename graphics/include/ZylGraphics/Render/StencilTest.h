/*
 * Holds one stencil configuration as a plain value, without checking it or touching a device.
 */
#pragma once

#include <cstdint>

#include "ZylGraphics/Render/RenderEnums.h"

namespace ZylGraphics {

class StencilTest {
public:
    StencilTest() = default;
    // The three operations share a type, as do the three integers, so swapped arguments still
    // compile.
    StencilTest(CompareFunction function, StencilOp failOp, StencilOp depthFailOp, StencilOp passOp,
                int32_t reference, int32_t mask, int32_t writeMask)
        : function(function), failOp(failOp), depthFailOp(depthFailOp), passOp(passOp),
          reference(reference), mask(mask), writeMask(writeMask) {}

    // By default the comparison passes everywhere and each outcome keeps the stored stencil value.
    CompareFunction function = CompareAlwaysPass;
    StencilOp failOp = StencilOpKeep;
    StencilOp depthFailOp = StencilOpKeep;
    StencilOp passOp = StencilOpKeep;
    int32_t reference = 0;
    int32_t mask = 0;
    int32_t writeMask = 0;
};

} // namespace ZylGraphics
