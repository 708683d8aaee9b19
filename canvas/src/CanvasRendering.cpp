/*
 * Draws a canvas in three ways: into a texture kept between frames, as a render stage, and as a
 * listener that draws to the screen. Each holds a view matrix and an interface scale and hands
 * them to Canvas::render. The cache redraws when one of its settings or the canvas's version has
 * changed, and clears its texture first. The stage and the listener draw on every call without
 * clearing, so they add to what the target already shows. Their matrices are made by
 * buildViewMatrix, which has to be called again when the target's proportions change.
 */
#include "ZylInterface/CanvasRendering.h"

#include <algorithm>
#include <cmath>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/Renderer.h"

using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace ZylInterface {

namespace {

/// A brush made without moving the renderer's target (a new brush points it at the screen).
ZylGraphics::Brush* makeBrush(ZylGraphics::Renderer& renderer)
{
    // Read before the brush is made, because making it already changes the renderer's target.
    ZylGraphics::Texture* target = renderer.getRenderTarget(0);
    auto* brush = new ZylGraphics::Brush();
    renderer.setRenderTarget(0, target, 0, true);
    return brush;
}

} // namespace

// Moves a point by pan, rotates it, scales it by zoom and last stretches y by aspect, so that
// units look equally long on both axes. With pan (10, 0), zoom 0.5, no rotation and aspect 2,
// m[12] is 5, and the point (-8, 1) lands on x = -4 + 5 = 1 and y = 1.
Matrix buildCanvasViewMatrix(const Vector2& pan, float zoom, float rotation, float aspect)
{
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    Matrix m(false);
    m[0] = zoom * c;
    m[1] = -zoom * aspect * s;
    m[4] = zoom * s;
    m[5] = zoom * aspect * c;
    m[10] = zoom;
    m[12] = zoom * (pan.x * c + pan.y * s);
    m[13] = zoom * aspect * (-pan.x * s + pan.y * c);
    m[15] = 1.0f;
    return m;
}

// `last` is both fallback and memory. A size of 800 by 400 stores and returns 2; a following 0 by
// 400 leaves it alone and returns 2 again.
float canvasAspect(int width, int height, float& last)
{
    // Mended: a zero width or height (a minimised window, a headless display mode not set yet)
    // used to give an infinite or undefined aspect and a matrix that drew nothing.
    if (width > 0 && height > 0)
        last = float(width) / float(height);
    return last;
}

// Render cache

CanvasRenderCache::CanvasRenderCache(Canvas* canvas, const Vector2& size, ZylGraphics::PixelFormat format)
    : mCanvas(canvas)
{
    setTargetSize(size, format);
}

void CanvasRenderCache::setTargetSize(const Vector2& size, ZylGraphics::PixelFormat format)
{
    auto* resources =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(ZylEngine::Core::Get().getService("ResourceManager"));
    if (!resources)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    RefPointer<ZylGraphics::Texture> texture(
        dynamic_cast<ZylGraphics::Texture*>(resources->createResource(ZylGraphics::Texture::getClassNameStatic(), "")));
    if (!texture)
        throw ZylEngine::Exception("The resource manager made no texture for the canvas render cache");
    // The size is cut to whole pixels, so 99.9 becomes 99. The member is replaced after this call,
    // so if it throws the cache keeps its former texture.
    texture->initialize(int(size.x), int(size.y), 1, 1, format, ZylGraphics::Texture::TextureType2D);
    mTexture = texture;
}

ZylGraphics::PixelFormat CanvasRenderCache::getPixelFormat() const { return mTexture->getFormat(); }

Vector2 CanvasRenderCache::getTextureSize() const { return mTexture->getSize(); }

void CanvasRenderCache::setViewMatrix(const Matrix& matrix)
{
    mViewMatrix = matrix;
    // A region ID takes precedence in getViewMatrix, so it has to be emptied for the new matrix to
    // count.
    mRegionID.clear();
    mDirty = true;
}

// The ID is not looked up until getViewMatrix runs, so later changes to the region's rectangle are
// picked up at the next redraw. An empty ID goes back to the matrix stored by setViewMatrix.
void CanvasRenderCache::setViewMatrixToRegion(const std::string& regionId)
{
    mRegionID = regionId;
    mDirty = true;
}

void CanvasRenderCache::getViewMatrix(const Canvas::RegionMap& regions, Matrix& out) const
{
    if (mRegionID.empty()) {
        out = mViewMatrix;
        return;
    }
    // Throws when the canvas has no region of this ID, which ends the redraw before anything is
    // drawn.
    const Rectangle& area = regions.at(mRegionID)->getRectangle();
    const float width = std::fabs(area.getWidth());
    const float height = std::fabs(area.getHeight());
    float lastAspect = 1.0f;
    const float aspect =
        mTexture ? canvasAspect(mTexture->getWidth(), mTexture->getHeight(), lastAspect) : lastAspect;
    // The region's rectangle fills the texture along its tighter side, centred, undistorted.
    float zoom = 1.0f;
    // The visible range runs from -1 to 1, hence the 2, and y is also multiplied by aspect. A
    // region of 100 by 100 on a texture of 200 by 100 has aspect 2, so the choice is between 0.02
    // and 0.01. The smaller one wins: the region fills the height and half of the width. A side of
    // zero length is left out to avoid dividing by it, and with both zero zoom stays 1.
    if (width > 0.0f && height > 0.0f)
        zoom = std::min(2.0f / width, 2.0f / (height * aspect));
    else if (width > 0.0f)
        zoom = 2.0f / width;
    else if (height > 0.0f)
        zoom = 2.0f / (height * aspect);
    const Vector2 centre = area.getCenter();
    // The pan is the negated centre, which brings the middle of the region to the middle of the
    // texture.
    out = buildCanvasViewMatrix(Vector2(-centre.x, -centre.y), zoom, 0.0f, aspect);
}

void CanvasRenderCache::setInterfaceScale(float scale)
{
    mInterfaceScale = scale;
    mDirty = true;
}

void CanvasRenderCache::setFilterLayers(bool filter)
{
    mFilterLayers = filter;
    mDirty = true;
}

void CanvasRenderCache::setEnabledLayers(const std::vector<std::string>& layers)
{
    mEnabledLayers = layers;
    mDirty = true;
}

void CanvasRenderCache::render(ZylGraphics::Brush& brush, bool force, const RenderOperationList& first,
                               const RenderOperationList& last, const std::vector<std::string>& requiredTags,
                               const std::vector<std::string>& excludedTags)
{
    if (!mCanvas)
        return;
    Matrix view(false);
    getViewMatrix(mCanvas->getRegions(), view);
    mCanvas->render(mTexture.get(), view, mInterfaceScale, brush, first, last, requiredTags, excludedTags, force,
                    true);
    // Reached when drawing has succeeded; after an exception the cache stays dirty and is tried
    // again next time.
    mDirty = false;
    mRenderedVersion = mCanvas->getRenderCacheVersion();
}

void CanvasRenderCache::renderIfDirty(ZylGraphics::Brush& brush, bool forceRender, bool forceRebuild,
                                      const RenderOperationList& first, const RenderOperationList& last,
                                      const std::vector<std::string>& requiredTags,
                                      const std::vector<std::string>& excludedTags)
{
    if (!mCanvas)
        return;
    // forceRender redraws with the operations the elements already have, while forceRebuild also
    // makes them build new ones. The operation lists and tags play no part in this test, so a
    // caller that changes nothing else must force the redraw.
    if (!forceRender && !forceRebuild && !mDirty && mRenderedVersion == mCanvas->getRenderCacheVersion())
        return;
    render(brush, forceRebuild, first, last, requiredTags, excludedTags);
}

// Stage

CanvasRenderStage::CanvasRenderStage(ZylGraphics::RenderTarget* target, Canvas* canvas)
    : ZylGraphics::RenderStage(target), mCanvas(canvas)
{
}

void CanvasRenderStage::buildViewMatrix(const Vector2& pan, float zoom, float rotation)
{
    ZylGraphics::Texture* texture = mTarget ? mTarget->getTarget() : nullptr;
    float aspect = mAspect;
    if (texture) {
        // The stage's own texture decides the aspect; without one it is the display mode, and
        // without a renderer the last known value.
        aspect = canvasAspect(texture->getWidth(), texture->getHeight(), mAspect);
    } else if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get()) {
        const ZylGraphics::DisplayMode& mode = renderer->getDisplayMode();
        aspect = canvasAspect(mode.width, mode.height, mAspect);
    }
    mViewMatrix = buildCanvasViewMatrix(pan, zoom, rotation, aspect);
}

void CanvasRenderStage::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera&, ZylGraphics::Scene&)
{
    // Mended: a stage without a canvas used to be drawn through a null pointer.
    if (!mCanvas)
        return;
    // Made at the first draw, since it needs a renderer, and then kept for later frames.
    if (!mBrush)
        mBrush = makeBrush(renderer);
    mCanvas->render(mTarget ? mTarget->getTarget() : nullptr, mViewMatrix, mInterfaceScale, *mBrush, {}, {}, {}, {},
                    false, false);
}

// Listener

CanvasRenderListener::CanvasRenderListener(Canvas* canvas) : mCanvas(canvas) {}

void CanvasRenderListener::buildViewMatrix(const Vector2& pan, float zoom, float rotation)
{
    float aspect = mAspect;
    if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get()) {
        const ZylGraphics::DisplayMode& mode = renderer->getDisplayMode();
        aspect = canvasAspect(mode.width, mode.height, mAspect);
    }
    mViewMatrix = buildCanvasViewMatrix(pan, zoom, rotation, aspect);
}

void CanvasRenderListener::render(ZylGraphics::Renderer& renderer)
{
    if (!mCanvas)
        return;
    if (!mBrush)
        mBrush = makeBrush(renderer);
    // The null target makes Canvas::render take its clip rectangle from the display mode, the same
    // source buildViewMatrix uses for the aspect.
    mCanvas->render(nullptr, mViewMatrix, mInterfaceScale, *mBrush, {}, {}, {}, {}, false, false);
}

} // namespace ZylInterface
