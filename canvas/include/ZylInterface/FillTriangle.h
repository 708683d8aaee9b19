#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylInterface {

/// One triangle of a shape's inside, as the fill styles read it: three vertices in order, each
/// with a position, a texture coordinate and a colour.
class FillTriangle : public ZylEngine::Base::RefCounted {
public:
    struct Vertex {
        ZylEngine::Math::Vector2 position;
        ZylEngine::Math::Vector2 texCoord;
        ZylEngine::Math::Color color;
    };

    FillTriangle() = default;
    FillTriangle(const Vertex& a, const Vertex& b, const Vertex& c) : vertices{a, b, c} {}
    ~FillTriangle() override = default;

    Vertex vertices[3];
};

using FillTriangleList = std::vector<ZylEngine::Tools::RefPointer<FillTriangle>>;

} // namespace ZylInterface
