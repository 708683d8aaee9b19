/*
 * Holds one drawable batch of canvas geometry and the helpers that produce it. The static write
 * functions append plain triangles to a stream in one fixed vertex layout;
 * initializeVertexBufferFromStream then copies that stream into a vertex buffer, and render draws
 * it with the material. The vertex declaration should be set up before the buffer is filled,
 * because the vertex size is taken from it. Nothing is indexed or shared, so each triangle costs
 * three full vertices.
 */
#include "ZylInterface/RenderOperation.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace ZylInterface {

namespace {

const char* const ShaderName = "shaders/canvas.shader";
// Indexed directly by the blend mode, so the entries must keep the order of the BrushBlendMode
// values, with BrushBlendNone at 0.
const char* const BlendNames[] = {"none", "modulate", "discardalpha", "invert", "alpha",
                                  "blurred", "colorize", "add", "erase"};
constexpr float Pi = 3.1415927f;

} // namespace

RenderOperation::~RenderOperation() = default;

// The offsets follow the nine floats of writeStandardVertex: position takes bytes 0 to 11, colour
// 12 to 27 and texture coordinates 28 to 35, 36 bytes in all. A change to one has to be made in
// the other.
void RenderOperation::initializeVertexDeclaration()
{
    mVertexDeclaration.create();
    mVertexDeclaration->addComponent(0, ZylGraphics::SemanticPosition, ZylGraphics::ComponentFloat3, 0, 0);
    mVertexDeclaration->addComponent(0, ZylGraphics::SemanticColor, ZylGraphics::ComponentFloat4, 12, 0);
    mVertexDeclaration->addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 28, 0);
}

std::string RenderOperation::getTechniqueName(ZylGraphics::BrushBlendMode blend, ZylGraphics::BrushFilterMode filter)
{
    // This mode has a single technique without a filter suffix, so it is settled before the names
    // are put together.
    if (blend == ZylGraphics::BrushBlendBlurred)
        return "blurred";
    // The range check protects the lookup in BlendNames below; a mode or filter outside the known
    // values falls back to a plain technique.
    if (blend < ZylGraphics::BrushBlendNone || blend > ZylGraphics::BrushBlendErase)
        return "none_nearest";
    if (filter != ZylGraphics::BrushFilterNearest && filter != ZylGraphics::BrushFilterLinear)
        return "none_nearest";
    return std::string(BlendNames[blend]) + (filter == ZylGraphics::BrushFilterNearest ? "_nearest" : "_linear");
}

// The material is set up completely before it replaces the old one. The texture may be null:
// buildHandleOverlay passes none, as its markers are drawn from vertex colours.
void RenderOperation::initializeDefaultMaterial(ZylGraphics::Texture* texture, ZylGraphics::BrushBlendMode blend,
                                                ZylGraphics::BrushFilterMode filter)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
    material->setShader(ShaderName);
    material->setActiveTechnique(getTechniqueName(blend, filter));
    material->setTexture("image", texture);
    mMaterial = material;
}

// The bounds start inside out, so the first point compared against them sets all four sides. If no
// point follows they stay inverted, with left greater than right, which a caller can test for.
Rectangle RenderOperation::emptyBounds()
{
    Rectangle bounds;
    bounds.left = FLT_MAX;
    bounds.top = FLT_MAX;
    bounds.right = -FLT_MAX;
    bounds.bottom = -FLT_MAX;
    return bounds;
}

// Replaces the buffer with the whole content of the stream, whatever its current position. The
// size check comes first, so a throw leaves the operation as it was; with 36-byte vertices, 108
// bytes make 3 vertices and 110 bytes throw. The bounds are filled in only when a collision list
// is given as well.
void RenderOperation::initializeVertexBufferFromStream(ZylEngine::Base::Stream& stream,
                                                       std::vector<Triangle>* collision, Rectangle* bounds)
{
    const int vertexSize = mVertexDeclaration ? mVertexDeclaration->getVertexSize() : VertexSize;
    const long streamSize = stream.getSize();
    if (vertexSize <= 0 || streamSize % vertexSize != 0)
        throw ZylEngine::Exception(
            "Error in CanvasShapeRenderOperation::initializeVertexBufferFromStream - Size of Stream is not a multiple "
            "of the vertex size.  (This indicates an error in the geometry building logic.)");
    const int count = int(streamSize / vertexSize);
    // Mended: an operation without vertices used to ask the device for a buffer of none; it
    // now holds no buffer and draws nothing.
    if (count > 0) {
        ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> buffer(ZylGraphics::BufferManager::Get().createVertexBuffer(
            vertexSize, count, ZylGraphics::BufferUsageDynamic | ZylGraphics::BufferUsageWriteOnly));
        void* memory = buffer->lock(ZylGraphics::LockDiscard);
        // Writing leaves the stream at its end, so it has to be rewound before the copy.
        stream.seek(0);
        stream.readData(memory, streamSize);
        buffer->unlock();
        mVertexBuffer = buffer;
    } else {
        mVertexBuffer = nullptr;
    }
    mRenderOp = ZylGraphics::RenderOp();
    mRenderOp.vertexCount = count;
    if (collision)
        initializeCollisionTrianglesFromStream(stream, *collision, bounds);
}

// Appends one triangle for every three vertices and replaces the bounds. Positions are read at
// steps of VertexSize, not of the declaration's size, so the stream must hold the standard layout.
// One or two vertices left over at the end form no triangle but still widen the bounds.
void RenderOperation::initializeCollisionTrianglesFromStream(ZylEngine::Base::Stream& stream,
                                                             std::vector<Triangle>& triangles, Rectangle* bounds)
{
    Rectangle extent = emptyBounds();
    const long size = stream.getSize();
    triangles.reserve(triangles.size() + size_t(size / VertexSize / 3));
    // A memory stream is read in place; another one vertex by vertex.
    auto* memory = dynamic_cast<ZylEngine::IO::MemoryStream*>(&stream);
    Vector3 corners[3];
    int corner = 0;
    for (long at = 0; at + VertexSize <= size; at += VertexSize) {
        float xyz[3];
        if (memory) {
            // Only the position at the front of each vertex is needed, so the colour and texture
            // coordinates are skipped.
            std::memcpy(xyz, memory->getData() + at, sizeof xyz);
        } else {
            stream.seek(at);
            stream.readData(xyz, long(sizeof xyz));
        }
        corners[corner] = Vector3(xyz[0], xyz[1], xyz[2]);
        // As Rectangle::extend, spelt out for the compiler to keep in the loop.
        if (extent.left > xyz[0])
            extent.left = xyz[0];
        if (extent.top > xyz[1])
            extent.top = xyz[1];
        if (xyz[0] > extent.right)
            extent.right = xyz[0];
        if (xyz[1] > extent.bottom)
            extent.bottom = xyz[1];
        if (++corner == 3) {
            triangles.emplace_back(corners[0], corners[1], corners[2], 0);
            corner = 0;
        }
    }
    // Leaves either kind of stream at its end, so that later writes append instead of overwriting
    // vertices.
    stream.seek(size);
    if (bounds)
        *bounds = extent;
}

void RenderOperation::render(const ZylEngine::Math::Matrix& view)
{
    // Tested before the renderer is fetched, so an empty operation returns quietly even where no
    // renderer is active.
    if (!mVertexBuffer || mRenderOp.vertexCount <= 0)
        return;
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("A canvas render operation needs an active renderer");
    renderer->setVertexDeclaration(mVertexDeclaration);
    // The instance and index buffers are cleared because the renderer keeps state between draws,
    // and this geometry uses neither.
    renderer->setInstanceBuffer(nullptr);
    renderer->setVertexBuffer(mVertexBuffer);
    renderer->setIndexBuffer(nullptr);
    renderer->setTransform(view, ZylGraphics::TransformView);
    renderer->render(mRenderOp, mMaterial);
}

void RenderOperation::writeStandardVertex(ZylEngine::Base::Stream& stream, const Vector2& position, const Color& color,
                                          const Vector2& texCoord)
{
    const float vertex[9] = {position.x, position.y, 0.0f, color.r, color.g, color.b, color.a, texCoord.x, texCoord.y};
    stream.writeData(vertex, long(sizeof vertex));
}

// A full circle is a slice from 0 to 1. Few segments give a polygon: with 4, the rim points lie at
// 0, 90, 180 and 270 degrees and make a diamond, which buildHandleOverlay uses for control
// handles.
void RenderOperation::writeCircle(ZylEngine::Base::Stream& stream, const Vector2& centre, float radius,
                                  const Color& color, int segments)
{
    writePieSlice(stream, centre, radius, color, 0.0f, 1.0f, segments);
}

// Start and end are fractions of a full turn, not radians. From 0.25 to 0.5 in 2 segments, the rim
// points lie at 90, 135 and 180 degrees. Each segment writes one triangle from the centre, and a
// count of zero or less writes nothing.
void RenderOperation::writePieSlice(ZylEngine::Base::Stream& stream, const Vector2& centre, float radius,
                                    const Color& color, float start, float end, int segments)
{
    if (segments <= 0)
        return;
    const Vector2 none(0.0f, 0.0f);
    auto rim = [&](int k) {
        const float angle = (float(k) / float(segments)) * Pi * 2.0f * (end - start) + start * Pi * 2.0f;
        return centre + Vector2(std::cos(angle) * radius, std::sin(angle) * radius);
    };
    for (int i = 0; i < segments; ++i) {
        writeStandardVertex(stream, centre, color, none);
        writeStandardVertex(stream, rim(i), color, none);
        writeStandardVertex(stream, rim(i + 1), color, none);
    }
}

void RenderOperation::writeRectangle(ZylEngine::Base::Stream& stream, const Rectangle& rect, const Color& color,
                                     const Rectangle& texRect)
{
    const Vector2 lt(rect.left, rect.top), rt(rect.right, rect.top), lb(rect.left, rect.bottom),
        rb(rect.right, rect.bottom);
    const Vector2 tlt(texRect.left, texRect.top), trt(texRect.right, texRect.top), tlb(texRect.left, texRect.bottom),
        trb(texRect.right, texRect.bottom);
    // Two triangles that share the diagonal from lb to rt and wind the same way; six vertices in
    // all.
    writeStandardVertex(stream, lt, color, tlt);
    writeStandardVertex(stream, rt, color, trt);
    writeStandardVertex(stream, lb, color, tlb);
    writeStandardVertex(stream, lb, color, tlb);
    writeStandardVertex(stream, rt, color, trt);
    writeStandardVertex(stream, rb, color, trb);
}

// The frame is centred on the rectangle's edge, half of its width inside and half outside. It is
// made of eight pieces that meet without overlapping, so a translucent colour is not blended twice
// at the corners. This holds while both sides are at least as long as the width.
void RenderOperation::writeLineRectangle(ZylEngine::Base::Stream& stream, const Rectangle& rect, float width,
                                         const Color& color)
{
    const float h = width * 0.5f;
    const Rectangle unit(0.0f, 0.0f, 1.0f, 1.0f);
    const Vector2 corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.left, rect.bottom},
                                {rect.right, rect.bottom}};
    for (const Vector2& c : corners)
        writeRectangle(stream, Rectangle(c.x - h, c.y - h, c.x + h, c.y + h), color, unit);
    // The edges stop where the corner squares begin: for a rectangle from 0 to 10 and width 2, the
    // top left square spans -1 to 1 and the top edge runs from 1 to 9.
    writeRectangle(stream, Rectangle(rect.left + h, rect.top - h, rect.right - h, rect.top + h), color, unit);
    writeRectangle(stream, Rectangle(rect.left + h, rect.bottom - h, rect.right - h, rect.bottom + h), color, unit);
    writeRectangle(stream, Rectangle(rect.left - h, rect.top + h, rect.left + h, rect.bottom - h), color, unit);
    writeRectangle(stream, Rectangle(rect.right - h, rect.top + h, rect.right + h, rect.bottom - h), color, unit);
}

void RenderOperation::writeSquareHandle(ZylEngine::Base::Stream& stream, const Vector2& centre, float size, float border,
                                        const Color& fillColor, const Color& borderColor)
{
    const float h = size * 0.5f;
    const float o = h + border;
    const Rectangle unit(0.0f, 0.0f, 1.0f, 1.0f);
    // The border is a larger square laid down first, with the fill written over it, so this order
    // matters. The border adds to the size: size 8 with border 2 covers 12 by 12.
    writeRectangle(stream, Rectangle(centre.x - o, centre.y - o, centre.x + o, centre.y + o), borderColor, unit);
    writeRectangle(stream, Rectangle(centre.x - h, centre.y - h, centre.x + h, centre.y + h), fillColor, unit);
}

} // namespace ZylInterface
