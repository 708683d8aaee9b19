/*
 * Keeps a top-level window's geometry, title, focus and visibility, and hosts its widgets under
 * one root container. The frame inset and title height come from the manager's theme and feed the
 * title, close and client rectangles; layoutRoot then gives the client size to the root. Changes
 * of size, border or title presence therefore have to pass through layoutRoot. The manager is told
 * when the window is shown, hidden, disabled or destroyed, and an optional decorator is told of
 * new sizes and texts.
 */
#include "ZylGUI/Window.h"

#include <algorithm>

#include "Style.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {

bool WindowDecorator::getPointInTitle(Window& window, const Vector2& point)
{
    return point.x >= 0.0f && point.y >= 0.0f && point.x <= window.getSize().x && point.y <= window.getTitleHeight();
}

bool WindowDecorator::getPointInCloseButton(Window& window, const Vector2& point)
{
    return window.getPointInCloseBox(point);
}

void WindowDecorator::onCompositeWindow(Window& window, ZylGraphics::Brush& brush)
{
    ZylGraphics::Texture* texture = window._getDecorationTexture();
    if (!texture)
        return;
    const Vector2 p = window.getPosition();
    const Vector2 s = window.getSize();
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    Style::image(brush, texture, Rectangle(p.x, p.y, p.x + s.x, p.y + s.y), Rectangle(0.0f, 0.0f, 1.0f, 1.0f),
                 Color(1.0f, 1.0f, 1.0f, 1.0f));
}

Window::Window(GuiManager* manager, bool createFlag) : mManager(manager), mCreateFlag(createFlag)
{
    // The root draws no border of its own, since the frame belongs to the window and is already
    // taken off the client area.
    mRoot = new ContainerWidget(manager);
    mRoot->setBorderVisible(false);
    mRoot->_setWindow(this);
}

Window::~Window()
{
    // The root is reference counted and may outlive the window, so its back pointer is cleared
    // first.
    if (mRoot)
        mRoot->_setWindow(nullptr);
    if (mManager)
        mManager->_unregisterWindow(this);
}

Widget* Window::createWidget(const std::string& className) { return mRoot->createWidget(className); }

void Window::setPosition(const Vector2& position) { mPosition = position; }

void Window::setSize(const Vector2& size)
{
    // Each axis is clamped separately: with a minimum of 200 x 100, a request for 150 x 300 gives
    // 200 x 300.
    mSize = Vector2(std::max(size.x, mMinSize.x), std::max(size.y, mMinSize.y));
    layoutRoot();
    mDirty = true;
    if (mDecorator) {
        // The local reference keeps the decorator alive should its callback replace the window's
        // decorator.
        RefPointer<WindowDecorator> decorator = mDecorator;
        decorator->onWindowResized(*this);
    }
}

void Window::setMinSize(const Vector2& size)
{
    mMinSize = size;
    // Applying the current size again grows a window that is now too small; lowering the minimum
    // never shrinks it.
    setSize(mSize);
}

void Window::layoutRoot()
{
    const Rectangle client = getClientRectangle();
    mRoot->setPosition(Vector2());
    mRoot->setSize(client.getSize());
}

Rectangle Window::getRectangle() const
{
    return Rectangle(mPosition.x, mPosition.y, mPosition.x + mSize.x, mPosition.y + mSize.y);
}

float Window::getFrameInset() const
{
    return mBorderVisible ? Style::metric(getRenderTheme(), "window-frame") : 0.0f;
}

float Window::getTitleHeight() const
{
    return mBorderVisible && !mTitle.empty() ? Style::metric(getRenderTheme(), "title-height") : 0.0f;
}

Rectangle Window::getTitleRectangle() const
{
    const float inset = getFrameInset();
    return Rectangle(mPosition.x + inset, mPosition.y + inset, mPosition.x + mSize.x - inset,
                     mPosition.y + inset + getTitleHeight());
}

Rectangle Window::getCloseRectangle() const
{
    const float inset = getFrameInset();
    // A 25 high title gives a 19 pixel box with 3 pixels above and below; the floor of 16 keeps it
    // at least 10.
    const float size = std::max(getTitleHeight(), 16.0f) - 6.0f;
    const float right = mPosition.x + mSize.x - inset - 3.0f;
    const float top = mPosition.y + inset + 3.0f;
    return Rectangle(right - size, top, right, top + size);
}

bool Window::getPointInCloseBox(const Vector2& windowLocalPoint) const
{
    return !mTitle.empty() && getCloseRectangle().pointInside(mPosition + windowLocalPoint);
}

Rectangle Window::getClientRectangle() const
{
    Rectangle r = getRectangle();
    if (!mBorderVisible)
        return r;
    const float inset = getFrameInset();
    r.left += inset;
    // A window narrower than its two frame sides gets an empty area, not an inverted one: 8 wide
    // with an inset of 5 gives left 5 and right max(5, 3) = 5.
    r.right = std::max(r.left, r.right - inset);
    // A title bar sits between two frame widths: 595 x 295 with a title gives 585 x 255.
    const float title = getTitleHeight();
    r.top += inset + (title > 0.0f ? title + inset : 0.0f);
    r.bottom = std::max(r.top, r.bottom - inset);
    return r;
}

void Window::centerX()
{
    const Vector2 display = mManager ? mManager->getDisplaySize() : Vector2();
    mPosition.x = (display.x - mSize.x) * 0.5f;
}

void Window::centerY()
{
    const Vector2 display = mManager ? mManager->getDisplaySize() : Vector2();
    mPosition.y = (display.y - mSize.y) * 0.5f;
}

void Window::setText(const std::string& title)
{
    const bool hadTitle = !mTitle.empty();
    mTitle = title;
    // Only the title's presence changes the client area, so replacing one non-empty title with
    // another needs no layout.
    if (hadTitle != !mTitle.empty())
        layoutRoot();
    mDirty = true;
    if (mDecorator) {
        RefPointer<WindowDecorator> decorator = mDecorator;
        decorator->onWindowTextChanged(*this);
    }
}

void Window::setBorderVisible(bool visible)
{
    mBorderVisible = visible;
    layoutRoot();
}

void Window::setEnabled(bool enabled)
{
    mEnabled = enabled;
    if (!enabled && mManager)
        mManager->_onWidgetChanged(mRoot.get());
}

void Window::show(bool fade, bool activate)
{
    const bool wasVisible = mVisible;
    mVisible = true;
    if (!wasVisible)
        layoutRoot();
    // Showing a visible window still notifies the manager, but asks for activation only when it
    // was hidden before.
    if (mManager)
        mManager->_onWindowShown(this, activate && !wasVisible);
}

void Window::hide(bool fade)
{
    if (!mVisible)
        return;
    mVisible = false;
    if (mManager)
        mManager->_onWindowHidden(this);
}

void Window::setFocused(Widget* widget)
{
    Widget* old = mFocused.get();
    if (old == widget)
        return;
    if (widget && widget->getWindow() != this)
        return;
    // The new focus is stored before either callback runs, so a handler that asks sees the new
    // state; the old widget loses focus before the new one gains it. Null clears the focus.
    mFocused = widget;
    if (old)
        old->onFocusChanged(false);
    if (widget)
        widget->onFocusChanged(true);
}

void Window::setDecorator(WindowDecorator* decorator)
{
    mDecorator = decorator;
    mDirty = true;
    if (decorator) {
        RefPointer<WindowDecorator> keep(decorator);
        // A new decorator hears of the current size at once, without waiting for the next resize.
        decorator->onWindowResized(*this);
    } else {
        mDecorationTexture.release();
    }
}

Theme* Window::getRenderTheme() const { return mManager ? mManager->getTheme() : nullptr; }

void Window::_setDecorationTexture(ZylGraphics::Texture* texture) { mDecorationTexture = texture; }

} // namespace ZylGUI
