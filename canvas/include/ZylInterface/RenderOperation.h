#pragma once

#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"

namespace ZylInterface {

/// One draw of the 2D canvas: non-indexed triangles of canvas vertices (36 bytes: x, y, z = 0,
/// r, g, b, a, u, v as floats) in a vertex buffer of their own, drawn with the canvas material
/// ("shaders/canvas.shader", technique from the brush blend and filter modes, texture "image")
/// and the view matrix given at drawing time. Also the writers of canvas shapes into streams.
class RenderOperation : public ZylEngine::Base::RefCounted {
public:
    static constexpr int VertexSize = 36;

    RenderOperation() = default;
    RenderOperation(const RenderOperation& other) = default;
    RenderOperation& operator=(const RenderOperation& other) = default;
    ~RenderOperation() override;

    /// A new declaration: position (3 floats at 0), colour (4 floats at 12), texture coordinate
    /// (2 floats at 28), all in stream 0.
    virtual void initializeVertexDeclaration();
    /// A new canvas material with the technique of the blend and filter mode ("none_nearest"
    /// for pairs outside the table) and the texture as "image" (null: none).
    virtual void initializeDefaultMaterial(ZylGraphics::Texture* texture, ZylGraphics::BrushBlendMode blend,
                                           ZylGraphics::BrushFilterMode filter);
    /// Copies the stream's whole vertices into a new dynamic buffer and sets the draw record;
    /// with a collision list, appends the triangles and stores the bounds. A stream that is
    /// not whole vertices throws and changes nothing; an empty one makes no device buffer.
    virtual void initializeVertexBufferFromStream(ZylEngine::Base::Stream& stream,
                                                  std::vector<ZylEngine::Math::Triangle>* collision,
                                                  ZylEngine::Math::Rectangle* bounds);
    /// Draws the triangles with the matrix as the view transform; without vertices, nothing.
    virtual void render(const ZylEngine::Math::Matrix& view);

    /// The technique name of a blend and filter mode pair, "none_nearest" outside the table.
    static std::string getTechniqueName(ZylGraphics::BrushBlendMode blend, ZylGraphics::BrushFilterMode filter);
    /// The empty bounds: left and top at the largest float, right and bottom at its negative.
    static ZylEngine::Math::Rectangle emptyBounds();

    static void initializeCollisionTrianglesFromStream(ZylEngine::Base::Stream& stream,
                                                       std::vector<ZylEngine::Math::Triangle>& triangles,
                                                       ZylEngine::Math::Rectangle* bounds);
    static void writeStandardVertex(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Vector2& position,
                                    const ZylEngine::Math::Color& color, const ZylEngine::Math::Vector2& texCoord);
    static void writeCircle(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Vector2& centre, float radius,
                            const ZylEngine::Math::Color& color, int segments);
    static void writePieSlice(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Vector2& centre, float radius,
                              const ZylEngine::Math::Color& color, float start, float end, int segments);
    static void writeRectangle(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Rectangle& rect,
                               const ZylEngine::Math::Color& color, const ZylEngine::Math::Rectangle& texRect);
    static void writeLineRectangle(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Rectangle& rect, float width,
                                   const ZylEngine::Math::Color& color);
    static void writeSquareHandle(ZylEngine::Base::Stream& stream, const ZylEngine::Math::Vector2& centre, float size,
                                  float border, const ZylEngine::Math::Color& fillColor,
                                  const ZylEngine::Math::Color& borderColor);

    ZylGraphics::VertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    ZylGraphics::Material* getMaterial() const { return mMaterial.get(); }
    ZylGraphics::VertexDeclaration* getVertexDeclaration() const { return mVertexDeclaration.get(); }
    const ZylGraphics::RenderOp& getRenderOp() const { return mRenderOp; }

protected:
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> mVertexBuffer;
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> mMaterial;
    ZylGraphics::VertexDeclarationRef mVertexDeclaration;
    ZylGraphics::RenderOp mRenderOp;
};

using RenderOperationList = std::vector<ZylEngine::Tools::RefPointer<RenderOperation>>;

} // namespace ZylInterface
