#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Images/PixelFormat.h"
#include "ZylGraphics/Render/RenderListener.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/RenderStage.h"
#include "ZylInterface/Canvas.h"

namespace ZylInterface {

/// The view matrix of a canvas: canvas units straight to clip space, panned, rotated (radians)
/// and zoomed, y scaled by the aspect (width / height).
ZylEngine::Math::Matrix buildCanvasViewMatrix(const ZylEngine::Math::Vector2& pan, float zoom, float rotation,
                                              float aspect);
/// width / height, or `last` when either is not positive (a minimised window, a display mode
/// not known yet); a good aspect becomes the new `last`.
float canvasAspect(int width, int height, float& last);

/// Draws a canvas into a texture of its own, again only after the canvas or the cache's
/// settings changed.
class CanvasRenderCache : public ZylEngine::Base::RefCounted {
public:
    CanvasRenderCache(Canvas* canvas, const ZylEngine::Math::Vector2& size, ZylGraphics::PixelFormat format);
    ~CanvasRenderCache() override = default;

    /// A new texture of that size (truncated) and format; the cache is not marked dirty.
    virtual void setTargetSize(const ZylEngine::Math::Vector2& size, ZylGraphics::PixelFormat format);
    virtual ZylGraphics::Texture* getTexture() const { return mTexture.get(); }
    virtual ZylGraphics::PixelFormat getPixelFormat() const;
    virtual ZylEngine::Math::Vector2 getTextureSize() const;
    virtual void setViewMatrix(const ZylEngine::Math::Matrix& matrix);
    virtual void setViewMatrixToRegion(const std::string& regionId);
    /// The stored matrix, or with a region the matrix that shows the region's rectangle whole,
    /// centred and undistorted, on the texture.
    virtual void getViewMatrix(const Canvas::RegionMap& regions, ZylEngine::Math::Matrix& out) const;
    virtual const ZylEngine::Math::Matrix& getViewMatrix() const { return mViewMatrix; }
    virtual void setInterfaceScale(float scale);
    virtual float getInterfaceScale() const { return mInterfaceScale; }
    virtual void setFilterLayers(bool filter);
    virtual bool getFilterLayers() const { return mFilterLayers; }
    virtual void setEnabledLayers(const std::vector<std::string>& layers);
    virtual const std::vector<std::string>& getEnabledLayers() const { return mEnabledLayers; }
    /// Clears the texture with the canvas's clear colour and draws the canvas into it.
    virtual void render(ZylGraphics::Brush& brush, bool force, const RenderOperationList& first,
                        const RenderOperationList& last, const std::vector<std::string>& requiredTags,
                        const std::vector<std::string>& excludedTags);
    /// `render` when forced, dirty or behind the canvas's version; otherwise nothing.
    virtual void renderIfDirty(ZylGraphics::Brush& brush, bool forceRender, bool forceRebuild,
                               const RenderOperationList& first, const RenderOperationList& last,
                               const std::vector<std::string>& requiredTags,
                               const std::vector<std::string>& excludedTags);
    virtual void flagDirty() { mDirty = true; }
    virtual bool getDirty() const { return mDirty; }
    Canvas* getCanvas() const { return mCanvas.get(); }

private:
    ZylEngine::Tools::RefPointer<Canvas> mCanvas;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
    std::string mRegionID;
    ZylEngine::Math::Matrix mViewMatrix{false};
    float mInterfaceScale = 0.0f;
    bool mFilterLayers = false;
    std::vector<std::string> mEnabledLayers;
    bool mDirty = false;
    uint32_t mRenderedVersion = 0;
};

/// A stage of a viewport that draws its canvas into the stage's target (the screen when the
/// target has no texture) every time the viewport renders; it never clears the target.
class CanvasRenderStage : public ZylGraphics::RenderStage {
public:
    CanvasRenderStage(ZylGraphics::RenderTarget* target, Canvas* canvas);
    ~CanvasRenderStage() override = default;

    void setCanvas(Canvas* canvas) { mCanvas = canvas; }
    Canvas* getCanvas() const { return mCanvas.get(); }
    void setViewMatrix(const ZylEngine::Math::Matrix& matrix) { mViewMatrix = matrix; }
    const ZylEngine::Math::Matrix& getViewMatrix() const { return mViewMatrix; }
    /// Aspect from the target's texture, else from the display mode.
    void buildViewMatrix(const ZylEngine::Math::Vector2& pan, float zoom, float rotation);
    /// Draws nothing without a canvas.
    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera, ZylGraphics::Scene& scene) override;

private:
    ZylEngine::Tools::RefPointer<Canvas> mCanvas;
    ZylEngine::Math::Matrix mViewMatrix{true};
    float mInterfaceScale = 1.0f;
    float mAspect = 1.0f;
    ZylEngine::Tools::RefPointer<ZylGraphics::Brush> mBrush;
};

/// A listener of the render queue that draws its canvas onto the screen every time it is
/// called; it never clears.
class CanvasRenderListener : public ZylGraphics::RenderListener {
public:
    explicit CanvasRenderListener(Canvas* canvas);
    ~CanvasRenderListener() override = default;

    void setCanvas(Canvas* canvas) { mCanvas = canvas; }
    Canvas* getCanvas() const { return mCanvas.get(); }
    void setViewMatrix(const ZylEngine::Math::Matrix& matrix) { mViewMatrix = matrix; }
    const ZylEngine::Math::Matrix& getViewMatrix() const { return mViewMatrix; }
    /// Aspect from the display mode.
    void buildViewMatrix(const ZylEngine::Math::Vector2& pan, float zoom, float rotation);
    /// Draws nothing without a canvas.
    void render(ZylGraphics::Renderer& renderer) override;

private:
    ZylEngine::Tools::RefPointer<Canvas> mCanvas;
    ZylEngine::Math::Matrix mViewMatrix{true};
    float mInterfaceScale = 1.0f;
    float mAspect = 1.0f;
    ZylEngine::Tools::RefPointer<ZylGraphics::Brush> mBrush;
};

} // namespace ZylInterface
