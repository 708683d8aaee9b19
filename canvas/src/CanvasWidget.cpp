/*
 * Shows a canvas through a view that can be panned, zoomed and rotated, and turns mouse and key
 * input into view changes or tool callbacks. buildTransformMatrix combines pan, rotation and scale
 * for both coordinate conversions and the render cache, so drawing and pointer positions agree.
 * View changes end in updateView, which hands the matrix to the cache and asks for a redraw;
 * onDraw then refreshes the cache and draws its texture over the client area. The setters for pan,
 * zoom and rotation are silent, while the do methods and fitCanvasToView also report through
 * callbacks.
 */
#include "ZylInterface/CanvasWidget.h"

#include <algorithm>
#include <cmath>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylInput/InputManager.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float ZoomOutBase = 0.8f;
constexpr float ZoomInBase = 1.222222f;

// Turns the vertices collected in the stream into one render operation. The border and the grid
// share it, so both get the same alpha-blended material.
RefPointer<RenderOperation> operationOf(ZylEngine::IO::MemoryStream& stream)
{
    RefPointer<RenderOperation> operation(new RenderOperation());
    operation->initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    operation->initializeVertexDeclaration();
    operation->initializeVertexBufferFromStream(stream, nullptr, nullptr);
    return operation;
}

} // namespace

CanvasWidget::CanvasWidget(ZylGUI::GuiManager* manager) : ZylGUI::Widget(manager) {}

// Maps a zoom level to a factor, with a separate base for each direction: zoom 1 gives 1.222222,
// zoom -1 gives 0.8 and zoom -2 gives 0.8 * 0.8 = 0.64. The result stays above zero, which
// updateView relies on when it divides by mScale.
float CanvasWidget::calculateScale(float zoom)
{
    if (zoom == 0.0f)
        return 1.0f;
    if (zoom < 0.0f)
        return std::pow(ZoomOutBase, -zoom);
    return std::pow(ZoomInBase, zoom);
}

// Inverse of calculateScale, picking the base by the side of 1 on which the scale lies: 0.64 gives
// -log(0.64) / log(0.8) = -2. The scale must be above zero, as the logarithm has no finite value
// otherwise; fitCanvasToView sees to that before it calls.
float CanvasWidget::calculateZoom(float scale)
{
    if (scale == 1.0f)
        return 0.0f;
    if (scale > 1.0f)
        return std::log(scale) / std::log(ZoomInBase);
    return -std::log(scale) / std::log(ZoomOutBase);
}

// Falls back to the last usable size while either side of the client rectangle is zero or less, so
// a collapsed widget keeps a workable view.
Vector2 CanvasWidget::clientSize() const
{
    const Vector2 size = getClientRectangle().getSize();
    return size.x > 0.0f && size.y > 0.0f ? size : mLastSize;
}

int CanvasWidget::currentMods() const
{
    // The cast gives null when the service is of another type; that counts as no modifiers held.
    auto* input = dynamic_cast<ZylInput::InputManager*>(ZylEngine::Core::Get().getService("InputManager"));
    return input ? input->getCurrentMods() : 0;
}

// Maps canvas units to a space that runs from -1 to 1 across the client area. At a width of 800,
// mUnit is 2 / 800 = 0.0025, so with scale 1 and no pan or rotation a canvas x of 400 lands on 1,
// the right edge, and one unit covers one pixel. The aspect factor keeps units square: at 800 by
// 600 the y scale is 0.0025 * 800 / 600, and a y of 300 lands on 1 too.
void CanvasWidget::buildTransformMatrix(Matrix& out) const
{
    const Vector2 size = clientSize();
    const float s = mUnit * mScale;
    const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
    Matrix translation(true);
    translation.setPosition(Vector3(mPan.x, mPan.y, 0.0f));
    Matrix rotation(true);
    rotation.buildRotationZ(mRotation);
    Matrix scale(true);
    scale.setScale(Vector3(s, s * aspect, s));
    out = translation * rotation * scale;
}

Vector2 CanvasWidget::convertClientToCanvasSpace(const Vector2& point) const
{
    const Vector2 size = clientSize();
    if (size.x <= 0.0f || size.y <= 0.0f)
        return point;
    // Pixels count downwards from the top left while view space counts upwards: in an 800 by 600
    // area, (0, 0) becomes (-1, 1) and (400, 300) becomes (0, 0).
    const Vector3 n(2.0f * point.x / size.x - 1.0f, 2.0f * (size.y - point.y) / size.y - 1.0f, 0.0f);
    Matrix view;
    buildTransformMatrix(view);
    view.simpleInvert();
    const Vector3 canvas = view.transform(n);
    return Vector2(canvas.x, canvas.y);
}

Vector2 CanvasWidget::convertCanvasToClientSpace(const Vector2& point) const
{
    // Mended: the y of this conversion came out one unit above the inverse of the other, so
    // a point converted there and back drifted; the two are now exact inverses.
    const Vector2 size = clientSize();
    Matrix view;
    buildTransformMatrix(view);
    const Vector3 v = view.transform(Vector3(point.x, point.y, 0.0f));
    return Vector2((v.x + 1.0f) * 0.5f * size.x, size.y * (1.0f - v.y) * 0.5f);
}

// Leaves the request in mRedraw and mFullRedraw, which onDraw passes to the render cache and then
// clears.
void CanvasWidget::flagDirtyAndRedraw(bool full)
{
    mRedraw = true;
    mFullRedraw = full;
    flagDirty();
}

void CanvasWidget::updateView()
{
    Matrix view;
    buildTransformMatrix(view);
    if (mRenderCache) {
        mRenderCache->setViewMatrix(view);
        mRenderCache->setInterfaceScale(1.0f / mScale);
    }
    flagDirtyAndRedraw(false);
}

// Runs a change of zoom or rotation while keeping the canvas point under the pivot in place. Both
// conversions use the old pan, so their difference is exactly the shift the change caused.
// Example: width 800, no pan or rotation, pivot x 600. At scale 1 the pivot lies over canvas x
// 200, at scale 1.222222 over about 163.6, so the pan's x drops by about 36.4.
template <class Change>
void CanvasWidget::pivoted(const Vector2& pivot, Change&& change)
{
    const Vector2 before = convertClientToCanvasSpace(pivot);
    change();
    const Vector2 after = convertClientToCanvasSpace(pivot);
    mPan = mPan + (after - before);
    updateView();
}

void CanvasWidget::setPan(const Vector2& pan)
{
    mPan = pan;
    updateView();
}

void CanvasWidget::setZoom(float zoom)
{
    // mZoom and mScale must change together: the matrix reads only mScale, while later zoom steps
    // start from mZoom.
    pivoted(clientSize() * 0.5f, [&] {
        mZoom = ZylEngine::Math::clamp(zoom, -MaximumZoom, MaximumZoom);
        mScale = calculateScale(mZoom);
    });
}

void CanvasWidget::setRotation(float rotation)
{
    pivoted(clientSize() * 0.5f, [&] { mRotation = rotation; });
}

void CanvasWidget::doPan(const Vector2& motion, const Vector2&)
{
    // The motion is a distance, not a position, so the converted origin is subtracted; the current
    // pan and the centring cancel out, leaving only rotation and scale. Unrotated, a motion of 10
    // pixels pans by 10 units at scale 1 and by 12.5 at scale 0.8.
    mPan = mPan + (convertClientToCanvasSpace(motion) - convertClientToCanvasSpace(Vector2(0.0f, 0.0f)));
    updateView();
    doCallback({Variant(mPan)}, "onPan");
}

void CanvasWidget::doRotate(float amount)
{
    pivoted(mPointerPosition, [&] {
        // Only the sign of the amount counts, not its size. The clamp makes the rotation stop at
        // half a turn either way instead of wrapping round.
        mRotation = ZylEngine::Math::clamp(mRotation + (amount > 0.0f ? Pi / 32.0f : -Pi / 32.0f), -Pi, Pi);
    });
    doCallback({Variant(mRotation)}, "onRotate");
}

void CanvasWidget::doRotate(const Vector2&, const Vector2& position)
{
    pivoted(mPressPosition, [&] {
        // The rotation follows from the whole distance to the press point, not from the last
        // motion, one step per full 32 pixels. Pressed at x 100 and now at x 30, 70 / 32 truncates
        // to 2 steps, which is Pi / 16.
        const float steps = std::trunc((mPressPosition.x - position.x) / 32.0f);
        mRotation = ZylEngine::Math::clamp(steps * Pi / 32.0f, -Pi, Pi);
    });
    doCallback({Variant(mRotation)}, "onRotate");
}

void CanvasWidget::doScale(float amount)
{
    pivoted(mPointerPosition, [&] {
        mZoom = ZylEngine::Math::clamp(mZoom + (amount > 0.0f ? 1.0f : -1.0f), -MaximumZoom, MaximumZoom);
        mScale = calculateScale(mZoom);
    });
    doCallback({Variant(mZoom)}, "onZoom");
}

void CanvasWidget::doScale(const Vector2& motion, const Vector2& position)
{
    pivoted(position, [&] {
        // Each motion event moves the zoom by one whole level whatever its length; a purely
        // sideways motion leaves it alone.
        const float step = motion.y > 0.0f ? 1.0f : (motion.y < 0.0f ? -1.0f : 0.0f);
        mZoom = ZylEngine::Math::clamp(mZoom + step, -MaximumZoom, MaximumZoom);
        mScale = calculateScale(mZoom);
    });
    doCallback({Variant(mZoom)}, "onZoom");
}

void CanvasWidget::fitCanvasToView()
{
    const Vector2 size = clientSize();
    mPan = Vector2(0.0f, 0.0f);
    mRotation = 0.0f;
    // The smaller ratio wins, so a square of 800 units fits both ways: a 1600 by 800 area gives
    // min(2, 1) = 1.
    mScale = std::min(size.x / 800.0f, size.y / 800.0f);
    // Written as a negation so that a NaN is caught along with zero and negative scales.
    if (!(mScale > 0.0f))
        mScale = 1.0f;
    mZoom = calculateZoom(mScale);
    updateView();
    doCallback({Variant(mRotation)}, "onRotate");
    doCallback({Variant(mZoom)}, "onZoom");
    doCallback({Variant(mPan)}, "onPan");
}

void CanvasWidget::setBorderEnabled(bool enabled, const Rectangle& area, const Color& borderColor,
                                    const Color& outsideColor, float lineWidth)
{
    if (!enabled) {
        mBorder = nullptr;
        return;
    }
    ZylEngine::IO::MemoryStream stream(0);
    if (outsideColor.a > 0.0f) {
        // The rectangle is pushed out by half of the 100000 line width, so a line centred on it
        // has its inner edge on the area and covers only what lies outside. The border below is
        // offset in the same way.
        const Rectangle outside(area.left - 50000.0f, area.top - 50000.0f, area.right + 50000.0f,
                                area.bottom + 50000.0f);
        RenderOperation::writeLineRectangle(stream, outside, 100000.0f, outsideColor);
    }
    const float half = lineWidth * 0.5f;
    RenderOperation::writeLineRectangle(
        stream, Rectangle(area.left - half, area.top - half, area.right + half, area.bottom + half), lineWidth,
        borderColor);
    mBorder = operationOf(stream);
}

void CanvasWidget::setGridEnabled(bool enabled, const Rectangle& area, float overlayDivisions, float divisions,
                                  const Color& overlayColor, const Color& lineColor, float lineWidth)
{
    if (!enabled) {
        mGrid = nullptr;
        return;
    }
    ZylEngine::IO::MemoryStream stream(0);
    const Rectangle whole(0.0f, 0.0f, 1.0f, 1.0f);
    auto lines = [&](float count, const Color& colour) {
        const float n = std::trunc(count);
        // The negated test also rejects a NaN, and the upper limit bounds the number of rectangles
        // written. A count of 4.7 is cut to 4.
        if (!(n >= 1.0f) || n > 100000.0f)
            return;
        const Vector2 cell(area.getWidth() / n, area.getHeight() / n);
        // Runs to n inclusive so that the far edges get a line too: 4 divisions of an 800 wide
        // area give lines at offsets 0, 200, 400, 600 and 800.
        for (int i = 0; float(i) <= n; ++i) {
            const float x = area.left + float(i) * cell.x;
            const float y = area.top + float(i) * cell.y;
            RenderOperation::writeRectangle(stream, Rectangle(x, area.top, x + lineWidth, area.bottom), colour, whole);
            RenderOperation::writeRectangle(stream, Rectangle(area.left, y, area.right, y + lineWidth), colour, whole);
        }
    };
    lines(divisions, lineColor);
    if (overlayDivisions > 0.0f)
        lines(overlayDivisions, overlayColor);
    mGrid = operationOf(stream);
}

void CanvasWidget::setCanvas(Canvas* canvas)
{
    mCanvas = canvas;
    intiailizeCanvasRenderCache();
}

void CanvasWidget::intiailizeCanvasRenderCache()
{
    if (!mCanvas) {
        mRenderCache = nullptr;
        return;
    }
    const Vector2 size = clientSize();
    // The target has twice the client size each way, and at least one pixel so that an empty
    // widget still asks for a valid size.
    const Vector2 target(std::max(1.0f, size.x * 2.0f), std::max(1.0f, size.y * 2.0f));
    mRenderCache = new CanvasRenderCache(mCanvas.get(), target, ZylGraphics::PixelFormat::RGBA32F);
    updateView();
}

void CanvasWidget::onRectangleChanged()
{
    const Vector2 size = getClientRectangle().getSize();
    // An unusable size leaves mUnit and mLastSize as they were, which also avoids a division by
    // zero.
    if (size.x > 0.0f && size.y > 0.0f) {
        mLastSize = size;
        mUnit = 2.0f / size.x;
    }
    mPointerPosition = clientSize() * 0.5f;
    intiailizeCanvasRenderCache();
    flagDirtyAndRedraw(false);
}

void CanvasWidget::buildRenderOperationLists(RenderOperationList& first, RenderOperationList& last) const
{
    if (mGrid)
        first.push_back(mGrid);
    if (mBorder)
        last.push_back(mBorder);
}

void CanvasWidget::onDraw(ZylGraphics::Brush& brush)
{
    if (!mCanvas || !mRenderCache)
        return;
    ZylGraphics::Texture* target = brush.getTarget();
    // buildRenderOperationLists only appends, so without clearing, the grid and border would pile
    // up with every frame.
    mFrameFirst.clear();
    mFrameLast.clear();
    buildRenderOperationLists(mFrameFirst, mFrameLast);
    mRenderCache->renderIfDirty(brush, mRedraw, mFullRedraw, mFrameFirst, mFrameLast, {}, {});
    // The canvas gives the brush its target back; it is set again only when it was not.
    if (brush.getTarget() != target)
        brush.setTarget(target, 1.0f);
    brush.setColor(Color(1, 1, 1, 1));
    // With blending off, the texture replaces what the target holds instead of mixing with it.
    brush.setBlendMode(ZylGraphics::BrushBlendNone);
    brush.setTexture(mRenderCache->getTexture());
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);
    brush.drawRectangle(getClientRectangle(), Rectangle(0.0f, 0.0f, 1.0f, 1.0f), true, 0.0f);
    brush.setTexture(nullptr);
    brush.setColor(Color(1, 1, 1, 1));
    brush.setFilterMode(ZylGraphics::BrushFilterNearest);
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    // Reached only after a draw; the early return without a canvas keeps the request pending.
    mRedraw = false;
    mFullRedraw = false;
}

void CanvasWidget::onMousePressed(ZylGUI::MouseButtonID button, const Vector2& position)
{
    mPressPosition = position;
    // This button drags the view, and the tool hears nothing of its press or release.
    if (int(button) == 2) {
        mState = Pan;
        return;
    }
    mState = ToolPress;
    doCallback({Variant(int(button)), Variant(position), Variant(convertClientToCanvasSpace(position)),
                Variant(currentMods())},
               "onToolModeMousePressed");
}

void CanvasWidget::onMouseReleased(ZylGUI::MouseButtonID button, const Vector2& position)
{
    // Only a press that was reported to the tool gets a matching release.
    if (mState == ToolPress)
        doCallback({Variant(int(button)), Variant(position), Variant(convertClientToCanvasSpace(position)),
                    Variant(currentMods())},
                   "onToolModeMouseReleased");
    mState = Idle;
}

void CanvasWidget::onMouseMotion(const Vector2& motion, const Vector2& position)
{
    mPointerPosition = position;
    switch (mState) {
    case Pan:
        doPan(motion, position);
        return;
    case RotateDrag:
        doRotate(motion, position);
        return;
    case ZoomDrag:
        doScale(motion, position);
        // Unlike the pan and rotate drags, a zoom drag still reports the motion to the tool below.
        break;
    default:
        break;
    }
    doCallback({Variant(position), Variant(convertClientToCanvasSpace(position)), Variant(currentMods())},
               "onToolModeMouseMotion");
}

void CanvasWidget::onMouseScrolled(float amount)
{
    const int mods = currentMods();
    // The bit tested first wins: with both bits set the wheel rotates and the tool is not told.
    if (mods & 4)
        doRotate(amount);
    else if (mods & 1)
        doCallback({Variant(amount), Variant(mods)}, "onToolModeMouseScrolled");
    else
        doScale(amount);
}

void CanvasWidget::onKeyPressed(ZylGUI::KeyID key)
{
    doCallback({Variant(int(key)), Variant(currentMods())}, "onToolModeKeyPressed");
}

void CanvasWidget::onKeyReleased(ZylGUI::KeyID key)
{
    doCallback({Variant(int(key)), Variant(currentMods())}, "onToolModeKeyReleased");
}

} // namespace ZylInterface
