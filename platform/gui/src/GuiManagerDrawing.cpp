// The manager's drawing: windows bottom to top, their decorations, widget trees clipped to their
// parents, popups and the tooltip.
#include "ZylGUI/GuiManager.h"

#include <algorithm>

#include "Style.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {

namespace {

Rectangle clipTo(const Rectangle& a, const Rectangle& b)
{
    Rectangle r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool isEmpty(const Rectangle& r) { return r.getWidth() <= 0.0f || r.getHeight() <= 0.0f; }

} // namespace

void GuiManager::resetBrush(ZylGraphics::Brush& brush, const Rectangle& clip)
{
    brush.setClipRegion(clip);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);
    brush.setTexture(nullptr);
}

void GuiManager::render(ZylGraphics::Renderer& renderer)
{
    if (mDrawing)
        return;
    struct Drawing {
        bool& flag;
        explicit Drawing(bool& flag) : flag(flag) { flag = true; }
        ~Drawing() { flag = false; }
    } drawing(mDrawing);
    mThemeLooked = false;

    const std::vector<RefPointer<Window>> windows = snapshotWindows();
    // An open list is drawn above the windows of its own band and below any above it: a list
    // left in a window under a modal one never covers the modal window. Nothing is closed while
    // drawing; the next event or frame step does that.
    RefPointer<Widget> popup(mPopup.get());
    Window* popupWindow = popup ? popup->getWindow() : nullptr;
    if (popup && (!popup->hasPopup() || !popup->isEffectivelyVisible() || !popupWindow->getEnabled() ||
                  !windowAllowed(popupWindow, topModal())))
        popup = nullptr;
    if (windows.empty() && !popup && !mTooltipShown)
        return;
    if (!mBrush)
        mBrush = new ZylGraphics::Brush();
    ZylGraphics::Brush& brush = *mBrush;
    brush.setTarget(nullptr, 1.0f);
    brush.begin();
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);

    const Vector2 display = getDisplaySize();
    const Rectangle screen(0.0f, 0.0f, display.x, display.y);
    auto drawPopup = [&] {
        brush.setOpacity(1.0f);
        resetBrush(brush, screen);
        popup->drawPopup(brush);
        popup = nullptr;
    };
    for (const RefPointer<Window>& window : windows) {
        if (popup && bandOf(*window) > bandOf(*popupWindow))
            drawPopup();
        drawWindow(brush, *window);
    }
    if (popup)
        drawPopup();
    brush.setOpacity(1.0f);
    if (Widget* owner = mTooltipOwner.get(); owner && mTooltipShown && owner->getTooltip()) {
        RefPointer<Widget> tooltip(owner->getTooltip());
        const Vector2 size = tooltip->getSize();
        Vector2 at = mTooltipPosition;
        at.x = std::max(0.0f, std::min(at.x, display.x - size.x));
        at.y = std::max(0.0f, std::min(at.y, display.y - size.y));
        tooltip->_setOverlayOrigin(at - tooltip->getPosition());
        const Rectangle area = tooltip->getScreenRectangle();
        resetBrush(brush, screen);
        Style::fill(brush, area, Style::color(getTheme(), "Tooltip"));
        drawWidget(brush, *tooltip, screen, 1.0f);
    }
    brush.end();
}

void GuiManager::drawWindow(ZylGraphics::Brush& brush, Window& window)
{
    const float opacity = window.getOpacity();
    if (opacity <= 0.0f)
        return;
    brush.setOpacity(opacity);
    const Rectangle outer = window.getRectangle();
    Theme* theme = getTheme();
    if (WindowDecorator* decorator = window.getDecorator()) {
        RefPointer<WindowDecorator> held(decorator);
        drawDecoration(brush, window);
        brush.setOpacity(opacity);
    } else if (window.getBorderVisible()) {
        resetBrush(brush, outer);
        // Mended: a modal window took the theme's translucent background, so the menu and the
        // pictures behind it showed through its text. It covers what lies behind it.
        Color background = Style::widgetColor(theme, "Window", "Background");
        if (window.getModal())
            background.a = 1.0f;
        Style::fill(brush, outer, background);
        const BorderStyle style = Style::border(theme, window.getBorder());
        Style::frame(brush, outer, style.color, style.width);
        if (!window.getText().empty()) {
            const Rectangle title = window.getTitleRectangle();
            Style::fill(brush, title, Style::widgetColor(theme, "Window", "TitleBar"));
            Rectangle textArea = title;
            textArea.left += 6.0f;
            Style::text(brush, Style::font(theme, "WindowTitle"), window.getText(), textArea, false,
                        ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignCenter,
                        Style::widgetColor(theme, "Window", "Title"));
            if (window.getCloseable()) {
                const Rectangle box = window.getCloseRectangle();
                const Color color = Style::widgetColor(theme, "Window", "CloseWindow");
                if (ZylGraphics::Texture* texture = theme ? theme->getWidgetTexture("Window", "CloseWindow", "CloseWindow")
                                                          : nullptr)
                    Style::image(brush, texture, box, Rectangle(0.0f, 0.0f, 1.0f, 1.0f), color);
                else
                    Style::frame(brush, box, color, 2.0f);
            }
        }
    }
    drawWidget(brush, *window.getRoot(), window.getClientRectangle(), opacity);
}

void GuiManager::drawDecoration(ZylGraphics::Brush& brush, Window& window)
{
    WindowDecorator* decorator = window.getDecorator();
    const Vector2 size = window.getSize();
    if (size.x >= 1.0f && size.y >= 1.0f && (window.isDirty() || !window._getDecorationTexture())) {
        // The decorator draws in window-local pixels into a texture of the window's size.
        ZylGraphics::Texture* texture = window._getDecorationTexture();
        if (!texture || texture->getWidth() != int(size.x) || texture->getHeight() != int(size.y)) {
            texture = nullptr;
            if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get()) {
                RefPointer<ZylGraphics::Texture> made(renderer->createTexture());
                if (made) {
                    made->initialize(int(size.x), int(size.y), 1, 1, static_cast<ZylGraphics::PixelFormat>(8),
                                     ZylGraphics::Texture::TextureType2D);
                    window._setDecorationTexture(made.get());
                    texture = made.get();
                }
            }
        }
        if (texture) {
            brush.setTarget(texture, 1.0f);
            brush.setClipRegion(Rectangle(0.0f, 0.0f, size.x, size.y));
            brush.setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
            brush.clear();
            brush.setOpacity(1.0f);
            brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
            decorator->onDrawWindow(window, brush);
            brush.setTarget(nullptr, 1.0f);
        }
        window._clearDirty();
    }
    resetBrush(brush, Rectangle(0.0f, 0.0f, getDisplaySize().x, getDisplaySize().y));
    brush.setOpacity(window.getOpacity());
    decorator->onCompositeWindow(window, brush);
}

void GuiManager::drawWidget(ZylGraphics::Brush& brush, Widget& widget, const Rectangle& clip, float opacity)
{
    if (!widget.getVisible() || isEmpty(clip))
        return;
    // A widget wholly outside the visible area is skipped with its subtree. Text may run a little
    // past its own rectangle (labels are smaller than a line), hence the margin.
    Rectangle reach = widget.getScreenRectangle();
    reach.expand(32.0f);
    if (isEmpty(clipTo(reach, clip)))
        return;
    RefPointer<Widget> held(&widget);
    resetBrush(brush, clip);
    brush.setOpacity(opacity);
    widget.onDraw(brush);
    // A custom widget may have drawn into a texture of its own: restore the screen.
    if (brush.getTarget() != nullptr)
        brush.setTarget(nullptr, 1.0f);
    // The children are taken after onDraw: a widget may rebuild them while drawing.
    const std::vector<RefPointer<Widget>> children = widget.getChildren();
    const Rectangle inner = clipTo(clip, widget.getClientRectangle());
    if (!isEmpty(inner))
        for (const RefPointer<Widget>& child : children)
            if (child && child->getParent() == &widget)
                drawWidget(brush, *child, inner, opacity);
    resetBrush(brush, clip);
    brush.setOpacity(opacity);
    widget.onDrawOver(brush);
}

} // namespace ZylGUI
