/*
 * Names the choices for depth, alpha, blend, cull, texture and stencil state. The enumerators
 * carry explicit numbers on a fixed 32-bit type, so reordering the lines changes no value.
 */
#pragma once

#include <cstdint>

namespace ZylGraphics {

/// Depth and alpha comparisons; the names in comments are those of shader files.
enum CompareFunction : int32_t {
    CompareAlwaysPass = 0,   // "always_pass"
    CompareNeverPass = 1,    // "never_pass"
    CompareGreaterEqual = 2, // "greater_equal"
    CompareLessEqual = 3,    // "less_equal"
    CompareEqual = 4,        // "equal"
    CompareGreater = 5,      // "greater"
    CompareLess = 6,         // "less"
};

// A zeroed value means additive blending; turning blending off takes BlendNone, which is 5.
enum BlendMode : int32_t {
    BlendAdditive = 0,
    BlendModulative = 1,
    BlendModulateAlpha = 2,
    BlendAlpha = 3,
    BlendKeepAlpha = 4,
    BlendNone = 5,
    BlendInvert = 6,
    BlendOne = 7,
};

// Names the faces that are dropped: CullBack leaves front faces visible, and 0 drops the front
// ones.
enum CullMode : int32_t {
    CullFront = 0,
    CullBack = 1,
    CullNone = 2,
};

enum TextureAddressMode : int32_t {
    TextureAddressRepeat = 0,
    TextureAddressMirror = 1,
    TextureAddressClamp = 2,
};

enum TextureFilterMode : int32_t {
    TextureFilterLinear = 0,
    TextureFilterNearest = 1,
    TextureFilterNone = 2,
};

// Numbering starts at 1, so a zeroed value matches no operation here; keeping the stencil needs
// StencilOpKeep set explicitly.
enum StencilOp : int32_t {
    StencilOpKeep = 1,
    StencilOpZero = 2,
    StencilOpReplace = 3,
    StencilOpIncrementSaturate = 4,
    StencilOpDecrementSaturate = 5,
    StencilOpInvert = 6,
    StencilOpIncrement = 7,
    StencilOpDecrement = 8,
};

} // namespace ZylGraphics
