/*
 * Draws an axis-aligned rectangle as a four-point line and two fill triangles, and saves and
 * restores it together with an optional texture ID. The corners are worked out from mRectangle at
 * each build, so setRectangle only has to store the new value and flag the shape dirty.
 */
#include "ZylInterface/Rectangle2D.h"

#include "ZylInterface/TextureResources.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

void* Rectangle2D::factory(const ValueMap&) { return new Rectangle2D(); }

void Rectangle2D::setRectangle(const ZylEngine::Math::Rectangle& rectangle)
{
    mRectangle = rectangle;
    flagDirty();
}

void Rectangle2D::onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                          const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                          CanvasResourceProvider* provider)
{
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    const Vector2 a(mRectangle.left, mRectangle.top), b(mRectangle.right, mRectangle.top),
        c(mRectangle.left, mRectangle.bottom), d(mRectangle.right, mRectangle.bottom);
    if (LineStyle* style = getLineStyle(lineStyles, defaultLineStyle, provider)) {
        // The corners go round the edge as a, b, d, c; in the order a, b, c, d the line would
        // cross the rectangle diagonally.
        const std::vector<Point2D> outline = {Point2D(a, 1.0f, white, Point2D::FreeHandle),
                                              Point2D(b, 1.0f, white, Point2D::FreeHandle),
                                              Point2D(d, 1.0f, white, Point2D::FreeHandle),
                                              Point2D(c, 1.0f, white, Point2D::FreeHandle)};
        buildLineStyle(*style, outline, true, true, true, std::string(), "0");
    }
    if (FillStyle* style = getFillStyle(fillStyles, defaultFillStyle, provider)) {
        const Color grey(0.5f, 0.5f, 0.5f, 1.0f);
        FillTriangleList triangles;
        // The two triangles share the diagonal from a to d. Texture v runs against y: for a
        // rectangle from (0, 0) to (10, 5), the top left corner (0, 0) gets (0, 1) and the bottom
        // right corner (10, 5) gets (1, 0).
        triangles.emplace_back(new FillTriangle({a, Vector2(0, 1), grey}, {b, Vector2(1, 1), grey},
                                                {d, Vector2(1, 0), grey}));
        triangles.emplace_back(new FillTriangle({d, Vector2(1, 0), grey}, {c, Vector2(0, 0), grey},
                                                {a, Vector2(0, 1), grey}));
        buildFillStyle(*style, triangles);
    }
}

void Rectangle2D::onWriteToValueMap(ValueMap& out) const
{
    // Mended: a rectangle without a texture (the usual case: the picture comes from its fill)
    // could not be written; it now writes "".
    out["texture"] = mTexture ? mTexture->getResourceID() : std::string();
    out["rectangle"] = mRectangle;
}

void Rectangle2D::onReadFromValueMap(const ValueMap& values)
{
    // Both values are fetched into locals before a member is touched, so a conversion that throws
    // leaves the rectangle and texture as they were.
    const std::string textureId = getValueFromMap(values, "texture", Variant("")).getString();
    const ZylEngine::Math::Rectangle rectangle = getValueFromMap(values, "rectangle").getRectangle();
    // A missing or empty ID, as written for a rectangle without a texture, skips the lookup and
    // keeps the texture already held.
    if (!textureId.empty())
        mTexture = findTextureResource(textureId);
    mRectangle = rectangle;
}

} // namespace ZylInterface
