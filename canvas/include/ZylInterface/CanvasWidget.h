#pragma once

#include "ZylEngine/Math/Matrix.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/CanvasRendering.h"

namespace ZylInterface {

/// A canvas in a GUI window: drawn through a render cache of twice the widget's size, viewed
/// through pan, zoom step and rotation (wheel: zoom about the pointer, with Alt rotation;
/// button 2 drags pan) and handing every other event to tools as "onToolMode..." callbacks
/// with client and canvas positions.
class CanvasWidget : public ZylGUI::Widget {
public:
    enum InteractionState : int { Idle = 0, ToolPress = 1, Pan = 2, RotateDrag = 3, ZoomDrag = 4 };
    static constexpr float MaximumZoom = 20.0f;

    explicit CanvasWidget(ZylGUI::GuiManager* manager);
    ~CanvasWidget() override = default;

    static ZylGUI::Widget* factory(ZylGUI::GuiManager* manager) { return new CanvasWidget(manager); }
    static const char* getClassNameStatic() { return "ZylInterface.CanvasWidget"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onRectangleChanged() override;
    void onMousePressed(ZylGUI::MouseButtonID button, const ZylEngine::Math::Vector2& position) override;
    void onMouseReleased(ZylGUI::MouseButtonID button, const ZylEngine::Math::Vector2& position) override;
    void onMouseMotion(const ZylEngine::Math::Vector2& motion, const ZylEngine::Math::Vector2& position) override;
    void onMouseScrolled(float amount) override;
    void onKeyPressed(ZylGUI::KeyID key) override;
    void onKeyReleased(ZylGUI::KeyID key) override;

    virtual void setCanvas(Canvas* canvas);
    Canvas* getCanvas() const { return mCanvas.get(); }
    CanvasRenderCache* getRenderCache() const { return mRenderCache.get(); }
    virtual void buildTransformMatrix(ZylEngine::Math::Matrix& out) const;
    virtual ZylEngine::Math::Vector2 convertCanvasToClientSpace(const ZylEngine::Math::Vector2& point) const;
    virtual ZylEngine::Math::Vector2 convertClientToCanvasSpace(const ZylEngine::Math::Vector2& point) const;
    virtual void flagDirtyAndRedraw(bool full);
    virtual void setPan(const ZylEngine::Math::Vector2& pan);
    virtual ZylEngine::Math::Vector2 getPan() const { return mPan; }
    virtual void setZoom(float zoom);
    virtual float getZoom() const { return mZoom; }
    virtual float getScale() const { return mScale; }
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return mRotation; }
    virtual void fitCanvasToView();
    virtual void setBorderEnabled(bool enabled, const ZylEngine::Math::Rectangle& area,
                                  const ZylEngine::Math::Color& borderColor, const ZylEngine::Math::Color& outsideColor,
                                  float lineWidth);
    /// Mended: a division count below 1 divided the area by zero or less; such a grid is not
    /// drawn.
    virtual void setGridEnabled(bool enabled, const ZylEngine::Math::Rectangle& area, float overlayDivisions,
                                float divisions, const ZylEngine::Math::Color& overlayColor,
                                const ZylEngine::Math::Color& lineColor, float lineWidth);
    virtual void intiailizeCanvasRenderCache();
    virtual void buildRenderOperationLists(RenderOperationList& first, RenderOperationList& last) const;
    virtual void doPan(const ZylEngine::Math::Vector2& motion, const ZylEngine::Math::Vector2& position);
    virtual void doRotate(float amount);
    virtual void doRotate(const ZylEngine::Math::Vector2& motion, const ZylEngine::Math::Vector2& position);
    virtual void doScale(float amount);
    virtual void doScale(const ZylEngine::Math::Vector2& motion, const ZylEngine::Math::Vector2& position);

    static float calculateScale(float zoom);
    static float calculateZoom(float scale);

    InteractionState getInteractionState() const { return mState; }
    RenderOperation* getBorderOperation() const { return mBorder.get(); }
    RenderOperation* getGridOperation() const { return mGrid.get(); }

protected:
    /// Client width and height; while either is 0 the last non-zero size stands in, so the
    /// view keeps its unit and aspect.
    ZylEngine::Math::Vector2 clientSize() const;
    int currentMods() const;
    void updateView();
    /// Keeps the client point where it is on the canvas across the change.
    template <class Change>
    void pivoted(const ZylEngine::Math::Vector2& pivot, Change&& change);

    ZylEngine::Tools::RefPointer<Canvas> mCanvas;
    ZylEngine::Tools::RefPointer<CanvasRenderCache> mRenderCache;
    InteractionState mState = Idle;
    ZylEngine::Math::Vector2 mPan;
    float mScale = 1.0f;
    float mZoom = 0.0f;
    float mUnit = 0.0f;
    float mRotation = 0.0f;
    ZylEngine::Math::Vector2 mPressPosition;
    ZylEngine::Math::Vector2 mPointerPosition;
    ZylEngine::Math::Vector2 mLastSize;
    bool mRedraw = false;
    bool mFullRedraw = false;
    ZylEngine::Tools::RefPointer<RenderOperation> mBorder;
    ZylEngine::Tools::RefPointer<RenderOperation> mGrid;
    /// The lists a frame hands the render cache, kept so that a clean frame allocates nothing.
    RenderOperationList mFrameFirst;
    RenderOperationList mFrameLast;
};

} // namespace ZylInterface
