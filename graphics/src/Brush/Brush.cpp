/*
 * Draws flat shapes, lines and textured quads by turning pixel positions with y downwards into
 * device coordinates from -1 to 1 with y upwards. Vertices go into one dynamic buffer that all
 * drawing shares, and submit() unlocks it and draws with the brush's material. One-shot shapes
 * lock, write and submit in a single call, while lines, triangles and glyphs collect between a
 * begin and an end call and flush themselves when full. Because buffer and batch count are shared,
 * finish one batch before starting another kind or a one-shot shape. Choose the target before
 * begin(), which derives camera and clipping from its size.
 */
#include "ZylGraphics/Brush/Brush.h"

#include <algorithm>
#include <cmath>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/Renderer.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;

namespace ZylGraphics {

namespace {

constexpr float TwoPi = 6.2831855f;

/// One vertex as the brush's declaration lays it out: position, colour, texture coordinate.
struct Vertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};
// Nine floats of four bytes make 36, and the field order must match the offsets 0, 12 and 28
// declared in setupBuffer.
static_assert(sizeof(Vertex) == Brush::VertexSize, "brush vertices are 36 bytes");

inline Vertex makeVertex(float x, float y, const Color& color, float u, float v)
{
    return Vertex{x, y, 0.0f, color.r, color.g, color.b, color.a, u, v};
}

// Indexed by the blend mode's numeric value, so the order must follow the enum. The filter suffix
// is appended, as in "alpha" + "_linear" = "alpha_linear".
const char* const BlendPrefixes[] = {"none",   "modulate", "discardalpha", "invert", "alpha",
                                     "blurred", "colorize", "add",          "erase"};

Renderer& renderer()
{
    // Looked up on each call rather than cached, and throws instead of giving callers a null
    // renderer.
    Renderer* active = Renderer::Get();
    if (!active)
        throw ZylEngine::Exception("The brush needs an active renderer");
    return *active;
}

} // namespace

Brush::Brush()
{
    setupBuffer();
    setupMaterial();
    // Gives the target size its first values from the display mode, which the coordinate
    // conversions divide by.
    setTarget(nullptr, 1.0f);
}

Brush::~Brush()
{
    mVertexDeclaration.release();
    mMaterial.release();
    mTexture.release();
    mVertexBuffer.release();
}

void Brush::setupBuffer()
{
    // The components must be added before the buffer is created, because its stride comes from the
    // declaration. Position takes bytes 0 to 11, colour 12 to 27 and the texture coordinate 28 to
    // 35.
    mVertexDeclaration.create();
    mVertexDeclaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    mVertexDeclaration->addComponent(0, SemanticColor, ComponentFloat4, 12, 0);
    mVertexDeclaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 28, 0);
    // Each batch is written from the start of the buffer, so VertexCount must cover the largest
    // one: six vertices per glyph, two per line, or the triangle vertex limit.
    mVertexBuffer = BufferManager::Get().createVertexBuffer(mVertexDeclaration->getVertexSize(), VertexCount,
                                                            BufferUsageDynamic | BufferUsageWriteOnly);
}

void Brush::setupMaterial()
{
    mMaterial = new Material();
    mMaterial->setShader("core/shaders/gui_brush.shader");
    mMaterial->setActiveTechnique("none_nearest");
}

// A null target selects the display, and only then does the scale count: a 1920 pixel wide mode at
// scale 2 gives a logical width of 960. The scale must not be zero. A texture target uses its own
// size.
void Brush::setTarget(Texture* target, float scale)
{
    Renderer& device = renderer();
    device.setRenderTarget(0, target, 0, true);
    device.setDepthBuffer(nullptr);
    if (target) {
        mTargetWidth = target->getWidth();
        mTargetHeight = target->getHeight();
    } else {
        const DisplayMode& mode = device.getDisplayMode();
        mTargetWidth = int32_t(float(mode.width) / scale);
        mTargetHeight = int32_t(float(mode.height) / scale);
    }
}

Texture* Brush::getTarget() const { return renderer().getRenderTarget(0); }

Vector2 Brush::getScreenSize() const { return Vector2(float(mTargetWidth), float(mTargetHeight)); }

// The result is in device coordinates from -1 to 1, snapped as for drawing, and not in pixels.
Rectangle Brush::getScreenRectangle(const Rectangle& rectangle) const
{
    return calculateFinalRectangle(rectangle, true);
}

Rectangle Brush::getTargetRectangle() const
{
    return Rectangle(0.0f, 0.0f, float(mTargetWidth), float(mTargetHeight));
}

void Brush::setTexture(Texture* texture)
{
    // The material gets the resource manager's default texture in place of null, while mTexture
    // stays null. Other methods test mTexture to learn whether the caller chose a texture.
    Texture* bound = texture;
    if (!bound) {
        auto* resources =
            dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
        if (!resources)
            throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
        bound = dynamic_cast<Texture*>(resources->getDefaultResource("Texture"));
    }
    mMaterial->setTexture("image", bound);
    mTexture = texture;
}

// Sets both colour sources: mColor, used by rectangles, lines, triangles and clear(), and the four
// corner colours used by glyph quads. setColors changes only the corners.
void Brush::setColor(const Color& color)
{
    mColor = color;
    mTopLeftColor = color;
    mTopRightColor = color;
    mBottomLeftColor = color;
    mBottomRightColor = color;
}

void Brush::setColors(const Color& topLeft, const Color& topRight, const Color& bottomLeft, const Color& bottomRight)
{
    mTopLeftColor = topLeft;
    mTopRightColor = topRight;
    mBottomLeftColor = bottomLeft;
    mBottomRightColor = bottomRight;
}

void Brush::getColors(Color& topLeft, Color& topRight, Color& bottomLeft, Color& bottomRight) const
{
    topLeft = mTopLeftColor;
    topRight = mTopRightColor;
    bottomLeft = mBottomLeftColor;
    bottomRight = mBottomRightColor;
}

void Brush::setClipRegion(const Rectangle& region)
{
    // The kept copy lets drawTiledRectangle narrow the region and restore it. The device changes
    // at once, so vertices still waiting in an open batch are drawn with the region in force when
    // they are submitted.
    mClipRegion = region;
    renderer().setClippingRectangle(mClipRegion);
}

void Brush::setBlendMode(BrushBlendMode mode)
{
    mBlendMode = mode;
    switchTechnique();
}

void Brush::setFilterMode(BrushFilterMode mode)
{
    mFilterMode = mode;
    switchTechnique();
}

void Brush::switchTechnique()
{
    // Blurred has one technique for both filters, so it takes no suffix.
    if (mBlendMode == BrushBlendBlurred) {
        mMaterial->setActiveTechnique("blurred");
        return;
    }
    // Guards the array index below; an unknown blend or filter mode leaves the previous technique
    // active.
    if (mBlendMode < BrushBlendNone || mBlendMode > BrushBlendErase)
        return;
    if (mFilterMode != BrushFilterNearest && mFilterMode != BrushFilterLinear)
        return;
    std::string name = BlendPrefixes[mBlendMode];
    name += mFilterMode == BrushFilterNearest ? "_nearest" : "_linear";
    mMaterial->setActiveTechnique(name);
}

void Brush::begin()
{
    mColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    mOpacity = 1.0f;
    mBatchCount = 0;
    // Camera and clip region both cover the current target, so a later setTarget needs another
    // begin() to match them to the new size.
    renderer().setCamera(getTargetRectangle());
    setClipRegion(getTargetRectangle());
}

// Does not submit a pending batch; the caller must have closed it with its own end call.
void Brush::end()
{
    setTexture(nullptr);
    setClipRegion(getTargetRectangle());
}

void Brush::clear()
{
    Renderer& device = renderer();
    // The clear colour is mColor as it stands, without the brush opacity.
    device.setClearColor(mColor);
    device.clear(ClearColor);
}

// Coordinates

Rectangle Brush::calculateFinalRectangle(const Rectangle& rectangle, bool snap) const
{
    // In an 800 by 600 target without texel offset, left 100, top 50, right 300, bottom 150 become
    // -0.75, 0.833, -0.25 and 0.5. The flip makes the result's top larger than its bottom.
    const float width = float(mTargetWidth);
    const float height = float(mTargetHeight);
    Rectangle out;
    if (snap) {
        Renderer& device = renderer();
        const float dx = device.getTexelXOffset();
        const float dy = device.getTexelYOffset();
        // Truncation comes before the texel offset, so the device's offset survives it. Y is
        // truncated after the flip: at height 600 a top of 10.4 gives 589, the same as 11, while a
        // left of 10.4 gives 10.
        out.left = std::trunc(rectangle.left) + dx;
        out.right = std::trunc(rectangle.right) + dx;
        out.top = std::trunc(height - rectangle.top) + dy;
        out.bottom = std::trunc(height - rectangle.bottom) + dy;
    } else {
        // Unsnapped edges keep their fractions and get no texel offset.
        out.left = rectangle.left;
        out.right = rectangle.right;
        out.top = height - rectangle.top;
        out.bottom = height - rectangle.bottom;
    }
    const float halfWidth = width * 0.5f;
    const float halfHeight = height * 0.5f;
    out.left = out.left / halfWidth - 1.0f;
    out.right = out.right / halfWidth - 1.0f;
    out.top = out.top / halfHeight - 1.0f;
    out.bottom = out.bottom / halfHeight - 1.0f;
    return out;
}

Vector2 Brush::calculateFinalPoint(const Vector2& point) const
{
    Renderer& device = renderer();
    const float width = float(mTargetWidth);
    const float height = float(mTargetHeight);
    // Only the flipped y is truncated here; x keeps its fraction, unlike the edges of a snapped
    // rectangle.
    const float x = point.x + device.getTexelXOffset();
    const float y = std::trunc(height - point.y) + device.getTexelYOffset();
    return Vector2(x / (width * 0.5f) - 1.0f, y / (height * 0.5f) - 1.0f);
}

Color Brush::withOpacity(const Color& color) const
{
    // Scales alpha only. It is applied as vertices are written, so a new opacity does not affect
    // those already in an open batch.
    return Color(color.r, color.g, color.b, color.a * mOpacity);
}

void Brush::buildColors(Color* colors) const
{
    // Fills six entries in the vertex order of writeQuad; the two must change together, or corners
    // swap colours.
    colors[0] = withOpacity(mBottomLeftColor);
    colors[1] = withOpacity(mBottomRightColor);
    colors[2] = withOpacity(mTopLeftColor);
    colors[3] = withOpacity(mBottomRightColor);
    colors[4] = withOpacity(mTopRightColor);
    colors[5] = withOpacity(mTopLeftColor);
}

Rectangle Brush::normaliseTextureArea(const Rectangle& area, bool normalised, float width, float height) const
{
    // Areas already in 0 to 1 pass unchanged. Otherwise texels are divided by the size the caller
    // gives: 64 to 128 in a width of 256 becomes 0.25 to 0.5.
    if (normalised || !mTexture)
        return area;
    Rectangle out;
    out.left = area.left / width;
    out.right = area.right / width;
    out.top = area.top / height;
    out.bottom = area.bottom / height;
    return out;
}

// Whole vertices (and whole quads) go into the buffer in one checked write each.
void Brush::writeVertex(float x, float y, const Color& color, float u, float v)
{
    const Vertex vertex = makeVertex(x, y, color, u, v);
    mVertexBuffer->write(&vertex, int(sizeof vertex));
}

void Brush::writeQuad(const Rectangle& device, const Rectangle& uv, const Color* colors)
{
    // Two triangles share the diagonal from bottom-right to top-left, so those two corners appear
    // twice.
    const Vertex quad[6] = {
        makeVertex(device.left, device.bottom, colors[0], uv.left, uv.bottom),
        makeVertex(device.right, device.bottom, colors[1], uv.right, uv.bottom),
        makeVertex(device.left, device.top, colors[2], uv.left, uv.top),
        makeVertex(device.right, device.bottom, colors[3], uv.right, uv.bottom),
        makeVertex(device.right, device.top, colors[4], uv.right, uv.top),
        makeVertex(device.left, device.top, colors[5], uv.left, uv.top),
    };
    mVertexBuffer->write(quad, int(sizeof quad));
}

void Brush::writeLineVertices(const Vector2& from, const Vector2& to)
{
    const Color color = withOpacity(mColor);
    const Vector2 a = calculateFinalPoint(from);
    const Vector2 b = calculateFinalPoint(to);
    writeVertex(a.x, a.y, color, 0.0f, 0.0f);
    writeVertex(b.x, b.y, color, 0.0f, 0.0f);
}

// Submission

void Brush::openBatch()
{
    // Discarding lets the buffer be refilled from its start without keeping earlier contents. Each
    // opening must be matched by one unlock, through submit or directly.
    mVertexBuffer->lockStream(LockDiscard);
    mBatchCount = 0;
}

void Brush::submit(int vertexCount, PrimitiveType type, bool noInstances)
{
    Renderer& device = renderer();
    // The buffer has to be unlocked before the device draws from it.
    mVertexBuffer->unlock();
    mRenderOp.vertexStart = 0;
    mRenderOp.vertexCount = vertexCount;
    mRenderOp.primitiveType = type;
    device.setVertexDeclaration(mVertexDeclaration);
    // With false, an instance buffer that is already bound stays in use for this draw.
    if (noInstances)
        device.setInstanceBuffer(nullptr);
    device.setVertexBuffer(mVertexBuffer);
    device.setIndexBuffer(nullptr);
    device.setMaterial(mMaterial);
    device.render(mRenderOp);
    // The operation object is reused, so the line list type must not carry over to later draws.
    mRenderOp.primitiveType = PrimitiveTriangleList;
}

void Brush::renderGlyphs()
{
    mRenderOp.subMaterialIndex = 0;
    mRenderOp.indexed = false;
    // The count is left as it is; openBatch resets it before more glyphs are added.
    submit(mBatchCount * 6, PrimitiveTriangleList, false);
}

// One-shot shapes

void Brush::drawRectangle(const Rectangle& area, const Rectangle& textureArea, bool textureAreaNormalised, float angle)
{
    const Rectangle uv = mTexture ? normaliseTextureArea(textureArea, textureAreaNormalised,
                                                         float(mTexture->getWidth()), float(mTexture->getHeight()))
                                  : textureArea;
    const Rectangle device = calculateFinalRectangle(area, true);
    // One colour for the whole quad: the corner colours are not used here.
    const Color color = withOpacity(mColor);
    // Quad order: bottom-left, bottom-right, top-left, bottom-right, top-right, top-left.
    Vector2 positions[6] = {{device.left, device.bottom}, {device.right, device.bottom}, {device.left, device.top},
                            {device.right, device.bottom}, {device.right, device.top},    {device.left, device.top}};
    const Vector2 texels[6] = {{uv.left, uv.bottom}, {uv.right, uv.bottom}, {uv.left, uv.top},
                               {uv.right, uv.bottom}, {uv.right, uv.top},    {uv.left, uv.top}};
    if (angle != 0.0f) {
        float minX = positions[0].x, maxX = positions[0].x, minY = positions[0].y, maxY = positions[0].y;
        for (const Vector2& p : positions) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // The pivot is the middle of the corners in device coordinates; edges at -0.75 and -0.25
        // give -0.5.
        const Vector2 centre((minX + maxX) * 0.5f, (minY + maxY) * 0.5f);
        ZylEngine::Math::Matrix rotation(true);
        rotation.buildRotationZ(angle);
        for (Vector2& p : positions) {
            // Subtracting the centre first makes the quad turn in place; otherwise it would swing
            // around the middle of the target.
            const Vector3 turned = rotation.rotateVector(Vector3(p.x - centre.x, p.y - centre.y, 0.0f));
            p = Vector2(centre.x + turned.x, centre.y + turned.y);
        }
    }
    mVertexBuffer->lockStream(LockDiscard);
    // Written corner by corner because turned corners no longer fit the edge-based rectangle that
    // writeQuad takes.
    Vertex quad[6];
    for (int i = 0; i < 6; ++i)
        quad[i] = makeVertex(positions[i].x, positions[i].y, color, texels[i].x, texels[i].y);
    mVertexBuffer->write(quad, int(sizeof quad));
    submit(6, PrimitiveTriangleList, false);
}

void Brush::drawColorRectangle(const Rectangle& area, const Color& topLeft, const Color& topRight,
                               const Color& bottomLeft, const Color& bottomRight)
{
    const Rectangle device = calculateFinalRectangle(area, true);
    // Only the given colours and the opacity count; mColor and the brush's corner colours are
    // ignored.
    const Color colors[6] = {withOpacity(bottomLeft),  withOpacity(bottomRight), withOpacity(topLeft),
                             withOpacity(bottomRight), withOpacity(topRight),    withOpacity(topLeft)};
    mVertexBuffer->lockStream(LockDiscard);
    writeQuad(device, Rectangle(), colors);
    submit(6, PrimitiveTriangleList, true);
}

void Brush::drawGradient(const Rectangle& area, GradientType type, const Color& first, const Color& second)
{
    const Rectangle device = calculateFinalRectangle(area, true);
    const Color a = withOpacity(first);
    const Color b = withOpacity(second);
    // Corners in quad order: bottom-left, bottom-right, top-left, bottom-right, top-right, top-left.
    const Color vertical[6] = {b, b, a, b, a, a};
    // Left corners take the first colour and right corners the second. Every type other than
    // GradientTopToBottom uses this layout.
    const Color horizontal[6] = {a, b, a, b, b, a};
    mVertexBuffer->lockStream(LockDiscard);
    writeQuad(device, Rectangle(), type == GradientTopToBottom ? vertical : horizontal);
    submit(6, PrimitiveTriangleList, false);
}

void Brush::drawLine(const Vector2& from, const Vector2& to)
{
    mVertexBuffer->lockStream(LockDiscard);
    writeLineVertices(from, to);
    submit(2, PrimitiveLineList, true);
}

// Composite shapes

void Brush::drawTiledRectangle(const Rectangle& area)
{
    if (!mTexture)
        return;
    drawTiledRectangle(area, Rectangle(0.0f, 0.0f, float(mTexture->getWidth()), float(mTexture->getHeight())));
}

void Brush::drawTiledRectangle(const Rectangle& area, const Rectangle& textureArea)
{
    // Without a texture there is nothing to tile; a tile under one pixel would never fill the area.
    if (!mTexture)
        return;
    // Tiles advance by whole pixels: a texture area 16.7 wide gives 16 pixel tiles that still show
    // all 16.7 texels.
    const int tileWidth = int(std::trunc(textureArea.getWidth()));
    const int tileHeight = int(std::trunc(textureArea.getHeight()));
    if (tileWidth < 1 || tileHeight < 1)
        return;

    const Rectangle kept = mClipRegion;
    // Tiles are drawn whole, so clipping to the area cuts those that overhang its right and bottom
    // edges. Intersecting keeps the caller's own clip in force.
    setClipRegion(mClipRegion.intersect(area));
    beginGlyphs();
    const float originalWidth = float(mTexture->getOriginalWidth());
    const float originalHeight = float(mTexture->getOriginalHeight());
    Rectangle coordinates;
    coordinates.left = textureArea.left / originalWidth;
    coordinates.right = textureArea.right / originalWidth;
    coordinates.top = textureArea.top / originalHeight;
    coordinates.bottom = textureArea.bottom / originalHeight;
    // Rounding up covers the remainder: a width of 100 with 32 pixel tiles gives 4 columns, the
    // last from 96 to 128 and cut at 100. An empty area still gets one tile, left to the clip
    // region.
    const int columns = std::max(int(std::ceil(area.getWidth() / float(tileWidth))), 1);
    const int rows = std::max(int(std::ceil(area.getHeight() / float(tileHeight))), 1);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const float x = area.left + float(column * tileWidth);
            const float y = area.top + float(row * tileHeight);
            addGlyph(Rectangle(x, y, x + float(tileWidth), y + float(tileHeight)), coordinates, true, true);
        }
    }
    // The tiles must be submitted before the old clip region returns. Closing the batch also drops
    // the texture, so the caller has to set it again for the next textured draw.
    endGlyphs();
    setClipRegion(kept);
}

void Brush::drawLineRectangle(const Rectangle& r, float angle)
{
    beginLines();
    if (angle == 0.0f) {
        const float left = std::trunc(r.left);
        const float right = std::trunc(r.right);
        const float top = std::trunc(r.top);
        const float bottom = std::trunc(r.bottom);
        // For left 10, top 20, right 110, bottom 70 this runs from (11, 21) to (110, 21). The
        // other lines lie at y 70, x 110 and x 11.
        addLine(Vector2(left + 1.0f, top + 1.0f), Vector2(right, top + 1.0f));
        addLine(Vector2(left + 1.0f, bottom), Vector2(right, bottom));
        addLine(Vector2(right, top + 1.0f), Vector2(right, bottom));
        addLine(Vector2(left + 1.0f, top), Vector2(left + 1.0f, bottom));
    } else {
        const Vector2 centre = r.getCenter();
        const float c = ZylEngine::Math::cos(angle);
        const float s = ZylEngine::Math::sin(angle);
        auto turn = [&](float x, float y) {
            const float dx = x - centre.x;
            const float dy = y - centre.y;
            // With y downwards, a quarter turn (c = 0, s = 1) moves a point 10 right of the centre
            // to 10 above it, so positive angles turn anticlockwise on screen.
            return Vector2(centre.x + c * dx + s * dy, centre.y - s * dx + c * dy);
        };
        const Vector2 topLeft = turn(r.left, r.top);
        const Vector2 topRight = turn(r.right, r.top);
        const Vector2 bottomLeft = turn(r.left, r.bottom);
        const Vector2 bottomRight = turn(r.right, r.bottom);
        addLine(topLeft, topRight);
        addLine(topLeft, bottomLeft);
        addLine(bottomLeft, bottomRight);
        addLine(topRight, bottomRight);
    }
    endLines();
}

void Brush::drawCircle(const Vector2& centre, float radius, int segments)
{
    // Zero or negative counts draw nothing, which also keeps the division below from using zero.
    if (segments <= 0)
        return;
    beginTriangles();
    const float step = TwoPi / float(segments);
    const Vector2 none(0.0f, 0.0f);
    // addTriangleVertex multiplies by mColor, so white leaves the brush colour unchanged.
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < segments; ++i) {
        const float a0 = float(i) * step;
        const float a1 = float(i + 1) * step;
        // Each segment is its own wedge of centre, later point and earlier point, which gives all
        // wedges the same winding. Eight segments make 24 vertices.
        addTriangleVertex(centre, none, white);
        addTriangleVertex(Vector2(centre.x + radius * ZylEngine::Math::cos(a1), centre.y + radius * ZylEngine::Math::sin(a1)),
                          none, white);
        addTriangleVertex(Vector2(centre.x + radius * ZylEngine::Math::cos(a0), centre.y + radius * ZylEngine::Math::sin(a0)),
                          none, white);
    }
    endTriangles();
}

void Brush::drawPieSlice(const Vector2& centre, float radius, float start, float end, int segments)
{
    if (segments <= 0)
        return;
    beginTriangles();
    // Start and end are fractions of a full turn. From 0.25 to 0.5 in 8 segments, the slice begins
    // at a quarter turn and each step is 1/32 turn. Angle 0 points right and, with y downwards,
    // 0.25 points down.
    const float step = (end - start) * (TwoPi / float(segments));
    const float first = start * TwoPi;
    const Vector2 none(0.0f, 0.0f);
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < segments; ++i) {
        const float a0 = first + float(i) * step;
        const float a1 = first + float(i + 1) * step;
        addTriangleVertex(centre, none, white);
        addTriangleVertex(Vector2(centre.x + radius * ZylEngine::Math::cos(a1), centre.y + radius * ZylEngine::Math::sin(a1)),
                          none, white);
        addTriangleVertex(Vector2(centre.x + radius * ZylEngine::Math::cos(a0), centre.y + radius * ZylEngine::Math::sin(a0)),
                          none, white);
    }
    endTriangles();
}

void Brush::drawLineCircle(const Vector2& centre, float radius, int segments)
{
    if (segments <= 0)
        return;
    beginLines();
    const float step = TwoPi / float(segments);
    for (int i = 0; i < segments; ++i) {
        const float a0 = float(i) * step;
        const float a1 = float(i + 1) * step;
        // Sine drives x and cosine y, so the outline starts straight below the centre.
        // Neighbouring segments compute their shared point from the same angle.
        addLine(Vector2(centre.x + radius * ZylEngine::Math::sin(a0), centre.y + radius * ZylEngine::Math::cos(a0)),
                Vector2(centre.x + radius * ZylEngine::Math::sin(a1), centre.y + radius * ZylEngine::Math::cos(a1)));
    }
    endLines();
}

// Batches

void Brush::beginLines() { openBatch(); }

void Brush::addLine(const Vector2& from, const Vector2& to)
{
    writeLineVertices(from, to);
    // A full batch is drawn and reopened here, so callers can add any number of lines and still
    // finish with one endLines().
    if (++mBatchCount >= MaxLines) {
        endLines();
        openBatch();
    }
}

void Brush::endLines() { submit(mBatchCount * 2, PrimitiveLineList, true); }

void Brush::beginTriangles() { openBatch(); }

void Brush::addTriangleVertex(const Vector2& position, const Vector2& textureCoordinate, const Color& color, bool)
{
    const Vector2 p = calculateFinalPoint(position);
    // The vertex colour tints mColor rather than replacing it. Texture coordinates are written as
    // given, without division by a texture size.
    writeVertex(p.x, p.y, withOpacity(mColor * color), textureCoordinate.x, textureCoordinate.y);
    // This batch counts vertices, not triangles. The limit must be a multiple of three, or a flush
    // would split a triangle between two draws.
    if (++mBatchCount >= MaxTriangleVertices) {
        endTriangles();
        openBatch();
    }
}

void Brush::endTriangles() { submit(mBatchCount, PrimitiveTriangleList, true); }

void Brush::beginGlyphs()
{
    // A repeated call joins the open batch; opening again would reset the count and lose the
    // glyphs already written.
    if (mGlyphsOpen)
        return;
    openBatch();
    mGlyphsOpen = true;
}

void Brush::addGlyph(const Rectangle& area, const Rectangle& textureArea, bool textureAreaNormalised, bool snap)
{
    const Rectangle device = calculateFinalRectangle(area, snap);
    const Rectangle uv = mTexture ? normaliseTextureArea(textureArea, textureAreaNormalised,
                                                         float(mTexture->getOriginalWidth()),
                                                         float(mTexture->getOriginalHeight()))
                                  : textureArea;
    // Glyph quads take the four corner colours, so setColors can shade each glyph across its cell.
    Color colors[6];
    buildColors(colors);
    writeQuad(device, uv, colors);
    if (++mBatchCount >= MaxGlyphs) {
        // Flushes without endGlyphs, which would clear the open flag and drop the texture while
        // the caller is still adding glyphs.
        renderGlyphs();
        openBatch();
    }
}

void Brush::endGlyphs()
{
    // Without an open batch nothing changes, and the current texture stays set.
    if (!mGlyphsOpen)
        return;
    // An empty batch skips the draw but must still unlock the buffer that openBatch locked.
    if (mBatchCount > 0)
        renderGlyphs();
    else
        mVertexBuffer->unlock();
    mGlyphsOpen = false;
    setTexture(nullptr);
}

} // namespace ZylGraphics
