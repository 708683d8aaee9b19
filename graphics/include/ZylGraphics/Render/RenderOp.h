#pragma once

#include <cstdint>

namespace ZylGraphics {

enum PrimitiveType : int32_t {
    PrimitiveTriangleList = 0,
    PrimitiveTriangleStrip = 1,
    PrimitiveTriangleFan = 2,
    PrimitiveLineList = 3,
    PrimitiveLineStrip = 4,
    PrimitivePointList = 5,
};

/// One draw: a range of the bound vertex (and index) buffer. Buffers are bound separately.
class RenderOp {
public:
    RenderOp() = default;

    /// Primitives a back-end draws for `count` elements (indices when indexed, else vertices).
    static int32_t getPrimitiveCount(PrimitiveType type, int32_t count);
    int32_t getPrimitiveCount() const { return getPrimitiveCount(primitiveType, indexed ? indexCount : vertexCount); }

    int32_t vertexStart = 0;
    int32_t vertexCount = 0;
    int32_t indexStart = 0;
    int32_t indexCount = 0;
    int32_t subMaterialIndex = 0;
    bool indexed = false;
    PrimitiveType primitiveType = PrimitiveTriangleList;
};

} // namespace ZylGraphics
