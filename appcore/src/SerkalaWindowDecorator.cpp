/*
 * Draws a window's corner pictures, close button and title, and tells whether a point lies in the
 * title or on the button. The title rectangle is shared state: a resize or a text change computes
 * it, while drawing and the title's hit test only read it, so they see what the last of those
 * events left. The button's rectangle is not stored. Drawing and hit test both derive it from the
 * same helpers, which keeps the picture and its clickable area together.
 */
#include "SerkalaCore/SerkalaWindowDecorator.h"

#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Render/Texture.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;

namespace {

/// The shadow's spread: every offset from -2 to 2 pixels on both axes.
constexpr int kShadowReach = 2;

/// A rectangle of the size centred on the point.
Rectangle centredOn(const Vector2& centre, const Vector2& size)
{
    // Half the size goes to each side: centre (265, 17) and size (20, 20) give left 255, top 7,
    // right 275, bottom 27.
    return Rectangle(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.x + size.x * 0.5f,
                     centre.y + size.y * 0.5f);
}

// Draws the picture at its original size with its top left corner on the point. It sets white
// itself, so a colour left by earlier drawing does not tint it.
void drawCornerTexture(ZylGraphics::Brush& brush, ZylGraphics::Texture* texture, const Vector2& at)
{
    const Vector2 size = texture->getOriginalSize();
    brush.setColor(Color::White);
    brush.setTexture(texture);
    brush.drawRectangle(Rectangle(at.x, at.y, at.x + size.x, at.y + size.y), Rectangle(0.0f, 0.0f, 1.0f, 1.0f), true,
                        0.0f);
}

/// The close button's picture when the decoration shows one: the window is closeable and its
/// theme has both the font "WindowTitle" and the picture.
ZylGraphics::Texture* closeButtonTexture(ZylGUI::Window& window, ZylGUI::Theme* theme)
{
    // The theme is tested first because the other look-ups go through it. The result may be null,
    // and callers take that as "no button".
    if (!theme || !theme->getFont("WindowTitle") || !window.getCloseable())
        return nullptr;
    return theme->getWidgetTexture("Window", "CloseWindow", "CloseWindow");
}

/// The close button's centre: 35 pixels left of the right edge, in the title's band.
Vector2 closeButtonCentre(ZylGUI::Window& window)
{
    // In a window 300 pixels wide the centre is (265, 17).
    return Vector2(window.getSize().x - 35.0f, 17.0f);
}

} // namespace

// Picks black for bright colours and white for dark ones, both at alpha 0.1. The alpha is low
// because the shadow is drawn 25 times: where all copies overlap, alpha blending adds up to 1 -
// 0.9^25, about 0.93.
Color SerkalaWindowDecorator::getShadowColor(const Color& color)
{
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    color.getHSV(hue, saturation, value);
    // The HSV value is the largest of red, green and blue, so a grey of 0.5 gets the black shadow
    // and one of 0.2 the white. Exactly 0.25 counts as dark.
    return value > 0.25f ? Color(0.0f, 0.0f, 0.0f, 0.1f) : Color(1.0f, 1.0f, 1.0f, 0.1f);
}

// Leaves the old rectangle as it is when the theme or the title font is missing.
void SerkalaWindowDecorator::updateTitleRect(ZylGUI::Window& window)
{
    ZylGUI::Theme* theme = window.getRenderTheme();
    if (!theme || !theme->getFont("WindowTitle"))
        return;
    // A width of 300 gives a title 240 wide starting at x = 30, which ends at 270. The button's
    // centre at 265 is inside that range, so a point there can pass both hit tests.
    mTitleRectangle.setSize(window.getSize().x - 60.0f, 25.0f);
    mTitleRectangle.setPosition(30.0f, 5.0f);
}

void SerkalaWindowDecorator::onWindowResized(ZylGUI::Window& window)
{
    updateTitleRect(window);
}

// The title rectangle is relative to the window, so moving the window does not call for a new one.
void SerkalaWindowDecorator::onWindowMoveStarted(ZylGUI::Window& window)
{
    window.flagDirty();
}

void SerkalaWindowDecorator::onWindowMoveEnded(ZylGUI::Window& window)
{
    window.flagDirty();
}

void SerkalaWindowDecorator::onWindowTextChanged(ZylGUI::Window& window)
{
    // The rectangle is brought up to date before the window is marked dirty, so that the next
    // drawing reads the new one.
    updateTitleRect(window);
    window.flagDirty();
}

bool SerkalaWindowDecorator::getPointInTitle(ZylGUI::Window&, const Vector2& windowLocalPoint)
{
    return mTitleRectangle.pointInside(windowLocalPoint);
}

bool SerkalaWindowDecorator::getPointInCloseButton(ZylGUI::Window& window, const Vector2& windowLocalPoint)
{
    ZylGraphics::Texture* close = closeButtonTexture(window, window.getRenderTheme());
    // Without a button picture there is no hit, so a window that is not closeable reports false
    // for every point.
    return close && centredOn(closeButtonCentre(window), close->getSize()).pointInside(windowLocalPoint);
}

// Paints from back to front: corners, button shadow, button, title shadow, title. Without the
// title font it draws nothing, not even the corners.
void SerkalaWindowDecorator::onDrawWindow(ZylGUI::Window& window, ZylGraphics::Brush& brush)
{
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    ZylGUI::Theme* theme = window.getRenderTheme();
    ZylGraphics::Font* font = theme ? theme->getFont("WindowTitle") : nullptr;
    if (!font)
        return;
    const std::string& text = window.getText();
    const Vector2 size = window.getSize();
    brush.setClipRegion(Rectangle(0.0f, 0.0f, size.x, size.y));

    if (ZylGraphics::Texture* topLeft = theme->getTexture("WindowDecorTL"))
        drawCornerTexture(brush, topLeft, Vector2(0.0f, 0.0f));
    if (ZylGraphics::Texture* bottomRight = theme->getTexture("WindowDecorBR"))
        drawCornerTexture(brush, bottomRight,
                          Vector2(size.x - bottomRight->getOriginalSize().x, size.y - bottomRight->getOriginalSize().y));

    if (ZylGraphics::Texture* close = closeButtonTexture(window, theme)) {
        const Color color = theme->getWidgetColor("Window", "CloseWindow", Color::White, &window);
        const Vector2 centre = closeButtonCentre(window);
        brush.setColor(getShadowColor(color));
        brush.setTexture(close);
        brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
        // Five offsets on each axis make 25 faint copies of the button's own picture, which blur
        // into a soft edge.
        for (int dx = -kShadowReach; dx <= kShadowReach; ++dx)
            for (int dy = -kShadowReach; dy <= kShadowReach; ++dy)
                brush.drawRectangle(centredOn(Vector2(centre.x + float(dx), centre.y + float(dy)), close->getSize()),
                                    Rectangle(0.0f, 0.0f, 1.0f, 1.0f), true, 0.0f);
        // The texture is still set from the shadow, so only the colour changes for the real button
        // on top.
        brush.setColor(color);
        brush.drawRectangle(centredOn(centre, close->getSize()), Rectangle(0.0f, 0.0f, 1.0f, 1.0f), true, 0.0f);
    }

    const Color title = theme->getWidgetColor("Window", "Title", Color(1.0f, 1.0f, 1.0f, 1.0f), &window);
    brush.setColor(getShadowColor(title));
    for (int dx = -kShadowReach; dx <= kShadowReach; ++dx)
        for (int dy = -kShadowReach; dy <= kShadowReach; ++dy) {
            // Shifts a copy, because the member must keep its place for the hit test and the final
            // text. With the title at (30, 5), the first copy lands at (28, 3).
            Rectangle moved = mTitleRectangle;
            moved.setPosition(mTitleRectangle.left + float(dx), mTitleRectangle.top + float(dy));
            brush.drawText(font, text, moved, false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, nullptr);
        }
    brush.setColor(title);
    brush.drawText(font, text, mTitleRectangle, false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, nullptr);
}

} // namespace Serkala
