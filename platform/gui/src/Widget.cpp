/*
 * Implements the widget tree: parent and child links, screen geometry, inherited state, and the
 * containers that hold and scroll children. Positions are relative to the parent, and screen
 * rectangles are worked out on demand by walking up the tree, so moving a parent needs no update
 * of its children's positions. Window, theme, visibility and enabled state are likewise found
 * through the ancestors. attach and detach keep mChildren and mParent in step, so links should be
 * changed through them. A scrolling container adds mRange and mOffset, which its bar, wheel and
 * drag handling share.
 */
#include "ZylGUI/Widget.h"

#include <algorithm>
#include <cmath>

#include "Style.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Widgets.h"
#include "ZylGUI/Window.h"

namespace ZylGUI {

Widget::Widget(GuiManager* manager) : mManager(manager) {}

// A child held elsewhere outlives this widget, so its link back is cleared. Children that
// meanwhile point to another parent are left alone.
Widget::~Widget()
{
    for (auto& child : mChildren)
        if (child && child->mParent.get() == this)
            child->mParent.reset();
}

// The event climbs one level per call until an override uses it. It stops where there is no parent
// or the parent is not effectively enabled.
void Widget::onMouseScrolled(float amount)
{
    // Forward to the nearest ancestor that scrolls; a disabled one swallows nothing.
    RefPointer<Widget> parent = mParent.get();
    if (parent && parent->isEffectivelyEnabled())
        parent->onMouseScrolled(amount);
}

void Widget::clearChildren()
{
    // Detach over a copy: a child held elsewhere lives on and can be attached again.
    std::vector<RefPointer<Widget>> children = mChildren;
    // Generated children are kept; clearing removes just the ones that were added otherwise.
    for (auto& child : children)
        if (child && !child->mGenerated)
            detach(child.get());
}

void Widget::setPosition(const Vector2& position)
{
    if (position == mPosition)
        return;
    mPosition = position;
    onRectangleChanged();
}

void Widget::setSize(const Vector2& size)
{
    if (size == mSize)
        return;
    mSize = size;
    onRectangleChanged();
}

// The origin is the parent's client area plus its content offset, else the window's client area,
// else mOverlayOrigin. With a parent client area at (100, 50), content offset (0, -20), position
// (10, 30) and size (80, 20), the result runs from (110, 60) to (190, 80).
Rectangle Widget::getScreenRectangle() const
{
    Vector2 origin;
    if (Widget* parent = mParent.get()) {
        const Rectangle client = parent->getClientRectangle();
        origin = client.getPosition() + parent->getContentOffset();
    } else if (Window* window = mWindow.get()) {
        origin = window->getClientRectangle().getPosition();
    } else {
        origin = mOverlayOrigin;
    }
    return Rectangle(origin.x + mPosition.x, origin.y + mPosition.y, origin.x + mPosition.x + mSize.x,
                     origin.y + mPosition.y + mSize.y);
}

float Widget::getBorderInset() const
{
    if (!mBorderVisible)
        return 0.0f;
    return Style::border(getRenderTheme(), mBorder).width;
}

Rectangle Widget::getClientRectangle() const
{
    Rectangle r = getScreenRectangle();
    const float inset = getBorderInset();
    if (inset > 0.0f) {
        r.left += inset;
        r.top += inset;
        // A border thicker than the widget collapses the area to zero size instead of turning it
        // inside out: width 6 with inset 4 gives left 4 and right max(4, 2) = 4.
        r.right = std::max(r.left, r.right - inset);
        r.bottom = std::max(r.top, r.bottom - inset);
    }
    return r;
}

// Intersects the client areas of all ancestors and of the window. The widget's own rectangle is
// not part of it.
Rectangle Widget::getClipRectangle() const
{
    Rectangle clip;
    bool first = true;
    for (const Widget* ancestor = mParent.get(); ancestor; ancestor = ancestor->mParent.get()) {
        const Rectangle client = ancestor->getClientRectangle();
        clip = first ? client : clip.intersect(client);
        first = false;
    }
    if (Window* window = getWindow()) {
        const Rectangle client = window->getClientRectangle();
        clip = first ? client : clip.intersect(client);
        first = false;
    }
    // With neither ancestor nor window there is nothing to clip against, so the region is made
    // practically unlimited.
    if (first)
        clip = Rectangle(-1e9f, -1e9f, 1e9f, 1e9f);
    return clip;
}

void Widget::setText(const std::string& text) { mText = text; }

ZylGraphics::Font* Widget::getRenderFont() const { return Style::font(getRenderTheme(), mFont); }

Color Widget::getRenderColor() const
{
    // A colour with all four parts zero counts as not set. Images then get opaque white, other
    // widgets the theme's text colour.
    if (mColor.r != 0.0f || mColor.g != 0.0f || mColor.b != 0.0f || mColor.a != 0.0f)
        return mColor;
    if (dynamic_cast<const ImageWidget*>(this))
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    return Style::color(getRenderTheme(), "Text");
}

Theme* Widget::getRenderTheme() const
{
    // The window's theme goes before the manager's, which serves widgets outside any window. The
    // result can be null.
    if (Window* window = getWindow())
        return window->getRenderTheme();
    return mManager ? mManager->getTheme() : nullptr;
}

Color Widget::stateColor(const Color& color) const
{
    // Only interactive widgets are faded when disabled; others keep their colour even inside a
    // disabled parent.
    if (isInteractive() && !isEffectivelyEnabled())
        return Style::withAlpha(color, 0.5f);
    return color;
}

void Widget::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    mVisible = visible;
    // The manager is told about hiding but not about showing; setEnabled likewise reports
    // disabling only.
    if (!visible && mManager)
        mManager->_onWidgetChanged(this);
}

void Widget::setEnabled(bool enabled)
{
    if (mEnabled == enabled)
        return;
    mEnabled = enabled;
    if (!enabled && mManager)
        mManager->_onWidgetChanged(this);
}

void Widget::setTooltip(Widget* tooltip) { mTooltip = tooltip; }

bool Widget::hasMouseCallback() const
{
    return hasCallback("onMouseReleased") || hasCallback("onMouseEnter") || hasCallback("onMouseLeave") ||
           mTooltip.isValid();
}

void Widget::attach(Widget* child)
{
    // Attaching a widget to itself or to one of its own descendants would close a loop, and the
    // walks up through mParent would never end.
    if (!child || child == this || isInside(child))
        return;
    // Holds a reference while the old parent lets go of its own, which may be the last one. If the
    // old parent is this widget, the child simply moves to the end of the list.
    RefPointer<Widget> keep(child);
    if (Widget* old = child->mParent.get())
        old->detach(child);
    else if (Window* window = child->mWindow.get())
        if (window->getRoot() == child)
            return; // a window's root stays with its window
    child->mParent = this;
    // Only the top of a tree keeps a window link; getWindow relies on that.
    child->mWindow.reset();
    mChildren.push_back(keep);
    // The child's own position is unchanged, but its origin is now the new parent's.
    child->onRectangleChanged();
}

void Widget::detach(Widget* child)
{
    if (!child)
        return;
    auto found = std::find(mChildren.begin(), mChildren.end(), child);
    if (found == mChildren.end())
        return;
    // Keeps the child alive until the manager has been told, as the list may have held the last
    // reference.
    RefPointer<Widget> keep(child);
    mChildren.erase(found);
    child->mParent.reset();
    if (mManager)
        mManager->_onWidgetChanged(child);
}

Window* Widget::getWindow() const
{
    const Widget* top = this;
    while (Widget* parent = top->mParent.get())
        top = parent;
    return top->mWindow.get();
}

// Needs a visible window as well as visible ancestors, so a widget outside any window is not
// effectively visible. isShownInWindow checks the widgets alone.
bool Widget::isEffectivelyVisible() const
{
    if (!isShownInWindow())
        return false;
    Window* window = getWindow();
    return window && window->getVisible();
}

bool Widget::isShownInWindow() const
{
    for (const Widget* w = this; w; w = w->mParent.get())
        if (!w->mVisible)
            return false;
    return true;
}

bool Widget::isEffectivelyEnabled() const
{
    const Widget* top = this;
    for (const Widget* w = this; w; w = w->mParent.get()) {
        if (!w->mEnabled)
            return false;
        top = w;
    }
    Window* window = top->mWindow.get();
    // Unlike the visibility test, having no window counts as enabled.
    return !window || window->getEnabled();
}

// The walk starts at the widget itself, so a widget is inside itself.
bool Widget::isInside(const Widget* ancestor) const
{
    for (const Widget* w = this; w; w = w->mParent.get())
        if (w == ancestor)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

Widget* ContainerWidget::createWidget(const std::string& className)
{
    if (!mManager)
        return nullptr;
    Widget* widget = mManager->createWidget(className);
    attach(widget);
    return widget;
}

void ContainerWidget::onDraw(ZylGraphics::Brush& brush)
{
    if (mBorderVisible)
        Style::panel(brush, getRenderTheme(), getScreenRectangle(), mBorder, 1.0f);
}

// ---------------------------------------------------------------------------------------------

void ScrollingContainerWidget::updateScrollRange()
{
    // The range is the lowest edge among visible children, plus a margin of 5, less the client
    // height. A lowest edge of 395 in a height of 300 gives 400 - 300 = 100. Must run again after
    // children or sizes change, since the other scroll methods use the stored mRange.
    float bottom = 0.0f;
    for (const auto& child : mChildren)
        if (child && child->getVisible())
            bottom = std::max(bottom, child->getPosition().y + child->getSize().y);
    bottom += 5.0f;
    mRange = std::max(0.0f, bottom - getClientRectangle().getHeight());
    mOffset = std::clamp(mOffset, 0.0f, mRange);
}

void ScrollingContainerWidget::setScrollOffset(float offset) { mOffset = std::clamp(offset, 0.0f, mRange); }

void ScrollingContainerWidget::onMouseScrolled(float amount)
{
    if (mRange <= 0.0f) {
        Widget::onMouseScrolled(amount);
        return;
    }
    const float step = Style::metric(getRenderTheme(), "wheel-step");
    // A positive amount scrolls towards the top, and an amount of 120 moves by one wheel-step.
    setScrollOffset(mOffset - amount / 120.0f * step);
}

Rectangle ScrollingContainerWidget::barRectangle() const
{
    const Rectangle client = getClientRectangle();
    const float width = Style::metric(getRenderTheme(), "scrollbar-width");
    return Rectangle(client.right - width, client.top, client.right, client.bottom);
}

Rectangle ScrollingContainerWidget::thumbRectangle() const
{
    const Rectangle bar = barRectangle();
    const float height = bar.getHeight();
    const float total = height + mRange;
    // The thumb's share of the bar equals the visible share of the content, but it is at least 20
    // high. With height 200, range 200 and offset 50, the thumb is 200 * 200 / 400 = 100, the
    // travel 100, and the top lies 25 below the bar's top.
    const float thumb = std::max(20.0f, height * height / std::max(total, 1.0f));
    const float travel = std::max(0.0f, height - thumb);
    const float top = bar.top + (mRange > 0.0f ? travel * mOffset / mRange : 0.0f);
    return Rectangle(bar.left, top, bar.right, top + thumb);
}

void ScrollingContainerWidget::onDraw(ZylGraphics::Brush& brush)
{
    ContainerWidget::onDraw(brush);
}

void ScrollingContainerWidget::onDrawOver(ZylGraphics::Brush& brush)
{
    if (mRange <= 0.0f)
        return;
    Theme* theme = getRenderTheme();
    Style::fill(brush, barRectangle(), Style::widgetColor(theme, "ScrollBar", "Track"));
    Style::fill(brush, thumbRectangle(), Style::widgetColor(theme, "ScrollBar", "Thumb"));
}

void ScrollingContainerWidget::onMousePressed(MouseButtonID button, const Vector2& position)
{
    if (button != ZylInput::MOUSE_LEFT_BUTTON || mRange <= 0.0f)
        return;
    const Rectangle client = getClientRectangle();
    // The position arrives relative to the client area, while the bar and thumb are in screen
    // coordinates.
    const Vector2 screen = client.getPosition() + position;
    if (!barRectangle().pointInside(screen))
        return;
    const Rectangle thumb = thumbRectangle();
    if (thumb.pointInside(screen)) {
        // A drag keeps its starting point and offset, and onMouseMotion computes from these, so
        // rounding does not build up over many small moves.
        mDragging = true;
        mDragStart = screen.y;
        mDragOffset = mOffset;
    } else {
        const float page = client.getHeight();
        // A press on the track beside the thumb moves by one client height towards the pointer.
        setScrollOffset(screen.y < thumb.top ? mOffset - page : mOffset + page);
    }
}

void ScrollingContainerWidget::onMouseReleased(MouseButtonID button, const Vector2& position) { mDragging = false; }

void ScrollingContainerWidget::onMouseMotion(const Vector2& motion, const Vector2& position)
{
    if (!mDragging)
        return;
    const Rectangle bar = barRectangle();
    const Rectangle thumb = thumbRectangle();
    const float travel = bar.getHeight() - thumb.getHeight();
    // Without travel the thumb cannot move, and the division below would be by zero.
    if (travel <= 0.0f)
        return;
    const float screenY = getClientRectangle().top + position.y;
    // Inverse of thumbRectangle: with travel 100 and range 200, dragging by 25 scrolls by 50.
    setScrollOffset(mDragOffset + (screenY - mDragStart) * mRange / travel);
}

} // namespace ZylGUI
