/*
 * Draws a colour box and runs the popup in which hue, saturation, value and optionally alpha are
 * dragged. A left press splits the stored colour into hue, saturation and value and registers the
 * popup with the manager. Presses and motion in the popup then go through pick, which rebuilds the
 * colour and raises the callback if it changed. The popup's parts are laid out one from the next,
 * starting at the box on the screen, and picking and drawing share these rectangles, so changing
 * one moves both.
 */
#include "ZylGUI/ColorSelectWidget.h"

#include <algorithm>
#include <cmath>

#include "Style.h"
#include "WidgetDrawing.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Window.h"
#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI {

using namespace WidgetDrawing;
using ZylGraphics::Brush;
using ZylGraphics::Font;
using ZylGraphics::Texture;

namespace {

Color fromHsv(float h, float s, float v, float a)
{
    // Wraps the hue into 0 up to but not including 1, so 1.25 becomes 0.25 and 1.0 becomes 0.
    h = h - std::floor(h);
    const float c = v * s;
    // The hue circle has six sectors; c is the strongest channel, x the one rising or falling, and
    // m lifts all three towards grey. For h 0.25, s 0.5, v 0.8: c is 0.4, sector 1 gives x 0.2, m
    // is 0.4, and the result is (0.6, 0.8, 0.4).
    const float x = c * (1.0f - std::fabs(std::fmod(h * 6.0f, 2.0f) - 1.0f));
    const float m = v - c;
    float r = 0, g = 0, b = 0;
    switch (int(h * 6.0f) % 6) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    return Color(r + m, g + m, b + m, a);
}

void toHsv(const Color& c, float& h, float& s, float& v)
{
    const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    v = mx;
    const float d = mx - mn;
    // Black would divide by zero, so its saturation is set to 0.
    s = mx > 0.0f ? d / mx : 0.0f;
    // Greys have no hue; returning here also keeps d from dividing by zero below.
    if (d <= 0.0f) {
        h = 0.0f;
        return;
    }
    if (mx == c.r)
        h = std::fmod((c.g - c.b) / d, 6.0f);
    else if (mx == c.g)
        h = (c.b - c.r) / d + 2.0f;
    else
        h = (c.r - c.g) / d + 4.0f;
    h /= 6.0f;
    // Reds leaning to blue come out negative because fmod keeps the sign: (1, 0, 0.5) gives -0.5,
    // then -0.083, and ends as 0.917.
    if (h < 0.0f)
        h += 1.0f;
}

} // namespace

ColorSelectWidget::ColorSelectWidget(GuiManager* manager) : Widget(manager) { mColor = Color(1.0f, 1.0f, 1.0f, 1.0f); }

// The popup hangs below the box and flips above it when it would run off the display and 150
// pixels are free above. With a display height of 600 and a box from 480 to 500, it starts at 330.
// An unknown display size (0) leaves it below.
Rectangle ColorSelectWidget::getPopupRectangle() const
{
    const Rectangle box = getScreenRectangle();
    const float display = mManager ? mManager->getDisplaySize().y : 0.0f;
    float top = box.bottom;
    if (display > 0.0f && top + 150.0f > display && box.top >= 150.0f)
        top = box.top - 150.0f;
    return Rectangle(box.left, top, box.left + 200.0f, top + 150.0f);
}

Rectangle ColorSelectWidget::fieldRectangle() const
{
    const Rectangle p = getPopupRectangle();
    // The narrower field makes room for the alpha bar: the value bar then spans 150 to 170 and the
    // alpha bar 175 to 195 of the popup's 200. Without alpha the value bar spans 170 to 190.
    return Rectangle(p.left + 5.0f, p.top + 5.0f, p.left + (mShowAlpha ? 145.0f : 165.0f), p.bottom - 5.0f);
}

Rectangle ColorSelectWidget::valueRectangle() const
{
    const Rectangle f = fieldRectangle();
    return Rectangle(f.right + 5.0f, f.top, f.right + 25.0f, f.bottom);
}

Rectangle ColorSelectWidget::alphaRectangle() const
{
    const Rectangle v = valueRectangle();
    return Rectangle(v.right + 5.0f, v.top, v.right + 25.0f, v.bottom);
}

void ColorSelectWidget::onMousePressed(MouseButtonID button, const Vector2&)
{
    if (button != Left || !mManager)
        return;
    // Dragging works on these three members and does not derive them again from mColor, so the hue
    // survives while the value is dragged down to black, where the colour alone no longer holds
    // it.
    toHsv(mColor, mHue, mSaturation, mValue);
    mOpen = true;
    mManager->_openPopup(this);
}

void ColorSelectWidget::onKeyPressed(KeyID key)
{
    if (key == ZylInput::KEY_ESCAPE && mOpen) {
        // The manager's _closePopup just forgets its owner, so the widget has to close its own
        // side as well.
        closePopup();
        if (mManager)
            mManager->_closePopup(this);
    }
}

void ColorSelectWidget::onPopupPressed(const Vector2& screen)
{
    // The part is chosen at the press and kept for the motion that follows, so a drag that slips
    // off the field goes on changing the field. A press in the gaps gives 0 and changes nothing.
    mDragPart = fieldRectangle().pointInside(screen) ? 1
                : valueRectangle().pointInside(screen) ? 2
                : (mShowAlpha && alphaRectangle().pointInside(screen)) ? 3
                                                                       : 0;
    pick(screen);
}

void ColorSelectWidget::onPopupMotion(const Vector2& screen)
{
    if (mDragPart)
        pick(screen);
}

void ColorSelectWidget::pick(const Vector2& screen)
{
    const Color before = mColor;
    float alpha = mColor.a;
    if (mDragPart == 1) {
        const Rectangle f = fieldRectangle();
        // Clamping holds the value at the edge when the pointer is dragged outside the part.
        mHue = std::clamp((screen.x - f.left) / f.getWidth(), 0.0f, 1.0f);
        mSaturation = 1.0f - std::clamp((screen.y - f.top) / f.getHeight(), 0.0f, 1.0f);
    } else if (mDragPart == 2) {
        const Rectangle v = valueRectangle();
        mValue = 1.0f - std::clamp((screen.y - v.top) / v.getHeight(), 0.0f, 1.0f);
    } else if (mDragPart == 3) {
        const Rectangle a = alphaRectangle();
        alpha = 1.0f - std::clamp((screen.y - a.top) / a.getHeight(), 0.0f, 1.0f);
    } else {
        return;
    }
    // A hue of 1.0 would wrap to 0 in fromHsv; the limit keeps it in the last sector, while mHue
    // itself stays at 1.0 and the marker at the right edge.
    mColor = fromHsv(std::min(mHue, 0.9999f), mSaturation, mValue, alpha);
    // Moving the hue of a grey changes mHue but not the colour, and so raises no callback.
    if (mColor.r != before.r || mColor.g != before.g || mColor.b != before.b || mColor.a != before.a)
        doCallback(ValueList{Variant(mColor)}, "Default");
}

void ColorSelectWidget::onDraw(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle outer = getScreenRectangle();
    const Rectangle client = getClientRectangle();
    if (mShowAlpha) {
        // A checkerboard shows through a translucent colour.
        const float cell = 6.0f;
        for (float y = client.top; y < client.bottom; y += cell)
            for (float x = client.left; x < client.right; x += cell) {
                const bool dark = (int((x - client.left) / cell) + int((y - client.top) / cell)) % 2 != 0;
                Style::fill(brush, Rectangle(x, y, std::min(x + cell, client.right), std::min(y + cell, client.bottom)),
                            dark ? Color(0.4f, 0.4f, 0.4f, 1.0f) : Color(0.75f, 0.75f, 0.75f, 1.0f));
            }
    }
    // Without the alpha bar the box is drawn opaque, though mColor keeps its own alpha.
    const Color shown = mShowAlpha ? mColor : Color(mColor.r, mColor.g, mColor.b, 1.0f);
    Style::fill(brush, client, stateColor(shown));
    if (mBorderVisible) {
        const BorderStyle style = Style::border(theme, mBorder);
        Style::frame(brush, outer, stateColor(style.color), style.width);
    }
}

void ColorSelectWidget::drawPopup(Brush& brush)
{
    Theme* theme = getRenderTheme();
    const Rectangle popup = getPopupRectangle();
    Style::fill(brush, popup, Style::widgetColor(theme, "Select", "Popup"));
    Style::frame(brush, popup, Style::border(theme, "").color, 1.0f);
    const Rectangle f = fieldRectangle();
    // Mended: the field was a few quads with a hue at each corner; each quad's two triangles
    // blended along their shared diagonal and drew diagonal bands. It is now one column per
    // display pixel, each a straight blend from its full hue at the top to grey at the bottom,
    // which is exact for every pixel (saturation is linear in the colour).
    const Color grey(mValue, mValue, mValue, 1.0f);
    brush.setTexture(nullptr);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f)); // vertex colours multiply the brush colour
    brush.beginTriangles();
    const float width = std::max(f.getWidth(), 1.0f);
    // Columns sit on whole display pixels and the outer two are cut to the field. With a left edge
    // of 10.5 the first column runs from 10.5 to 11, and its hue is taken at the pixel's centre.
    for (float px = std::floor(f.left); px < f.right; px += 1.0f) {
        const float x0 = std::max(px, f.left), x1 = std::min(px + 1.0f, f.right);
        const float hue = std::clamp((px + 0.5f - f.left) / width, 0.0f, 0.9999f);
        const Color top = fromHsv(hue, 1.0f, mValue, 1.0f);
        brush.addTriangleVertex(Vector2(x0, f.top), Vector2(), top);
        brush.addTriangleVertex(Vector2(x1, f.top), Vector2(), top);
        brush.addTriangleVertex(Vector2(x1, f.bottom), Vector2(), grey);
        brush.addTriangleVertex(Vector2(x0, f.top), Vector2(), top);
        brush.addTriangleVertex(Vector2(x1, f.bottom), Vector2(), grey);
        brush.addTriangleVertex(Vector2(x0, f.bottom), Vector2(), grey);
    }
    brush.endTriangles();
    const Rectangle v = valueRectangle();
    brush.setTexture(nullptr);
    // The bar starts from the present hue and saturation at full value, since the brightness is
    // what it chooses.
    brush.drawGradient(v, ZylGraphics::GradientTopToBottom, fromHsv(std::min(mHue, 0.9999f), mSaturation, 1.0f, 1.0f),
                       Color(0.0f, 0.0f, 0.0f, 1.0f));
    if (mShowAlpha) {
        const Color c(mColor.r, mColor.g, mColor.b, 1.0f);
        brush.drawGradient(alphaRectangle(), ZylGraphics::GradientTopToBottom, c, Color(c.r, c.g, c.b, 0.0f));
    }
    // Markers.
    const Vector2 at(f.left + mHue * f.getWidth(), f.top + (1.0f - mSaturation) * f.getHeight());
    Style::frame(brush, Rectangle(at.x - 3.0f, at.y - 3.0f, at.x + 3.0f, at.y + 3.0f), Color(1, 1, 1, 1), 1.0f);
    // Reverses the mapping in pick: a value of 0.25 puts the line three quarters of the way down.
    const float vy = v.top + (1.0f - mValue) * v.getHeight();
    Style::fill(brush, Rectangle(v.left - 2.0f, vy - 1.0f, v.right + 2.0f, vy + 1.0f), Color(1, 1, 1, 1));
}

} // namespace ZylGUI
