/*
 * Draws and handles two colour pickers, a hue and saturation field and a luminance strip, plus a
 * display of a spectrum as coloured bars. The pickers paint a grid of cells with a colour at each
 * corner and put a marker at the current value. A press or drag goes through pick, which turns the
 * position into clamped values, marks the widget dirty and runs the callback. The setters store
 * and mark dirty without a callback, so a handler can pass one picker's result to the other
 * without setting off a second round.
 */
#include "SerkalaCore/ColorFieldWidgets.h"

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGraphics/Brush/Brush.h"

namespace Serkala {

using ZylEngine::Math::saturate;
using ZylGUI::Color;
using ZylGUI::Rectangle;
using ZylGUI::ValueList;
using ZylGUI::Variant;
using ZylGUI::Vector2;

namespace {

// Steps per direction: the hue field has 32 * 32 cells, or 2048 triangles, and the luminance strip
// has 32 rows.
constexpr int Cells = 32;

Color hsva(float hue, float saturation, float value)
{
    Color color;
    color.setHSVA(hue, saturation, value, 1.0f);
    return color;
}

/// The two triangles of a cell: top-left, bottom-left, top-right; top-right, bottom-left,
/// bottom-right, with the colours of its four corners.
void addCell(ZylGraphics::Brush& brush, float x0, float y0, float x1, float y1, const Color& topLeft,
             const Color& topRight, const Color& bottomLeft, const Color& bottomRight)
{
    // The pickers clear the texture before they add cells, so one texture coordinate serves every
    // vertex.
    const Vector2 uv(0.0f, 0.0f);
    brush.addTriangleVertex(Vector2(x0, y0), uv, topLeft, false);
    brush.addTriangleVertex(Vector2(x0, y1), uv, bottomLeft, false);
    brush.addTriangleVertex(Vector2(x1, y0), uv, topRight, false);
    brush.addTriangleVertex(Vector2(x1, y0), uv, topRight, false);
    brush.addTriangleVertex(Vector2(x0, y1), uv, bottomLeft, false);
    brush.addTriangleVertex(Vector2(x1, y1), uv, bottomRight, false);
}

/// The marker: an inverted ring of radius 8 with a disc of the picked colour inside.
void drawMarker(ZylGraphics::Brush& brush, const Vector2& centre, const Color& inner)
{
    brush.setBlendMode(ZylGraphics::BrushBlendInvert);
    brush.setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    brush.drawCircle(centre, 8.0f, 16);
    brush.setColor(inner);
    brush.drawCircle(centre, 5.0f, 16);
    // Puts back plain drawing in white, so that whatever uses the brush next is not inverted or
    // tinted.
    brush.setBlendMode(ZylGraphics::BrushBlendNone);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
}

} // namespace

// Hue runs from 0 at the left to 1 at the right, saturation from 1 at the top to 0 at the bottom,
// all at full value. Cell i = 8, r = 0 spans hue 0.25 to 0.28125 and saturation 1 to 0.96875.
void HueSelectWidget::onDraw(ZylGraphics::Brush& brush)
{
    const Rectangle area = getClientRectangle();
    const float w = area.getWidth(), h = area.getHeight();
    brush.setBlendMode(ZylGraphics::BrushBlendNone);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    brush.setTexture(nullptr);
    brush.beginTriangles();
    for (int i = 0; i < Cells; ++i) {
        // Each edge is computed from its index rather than by adding up widths, so neighbouring
        // cells meet without gaps and the last one ends at the border.
        const float x0 = area.left + w * float(i) / Cells, x1 = area.left + w * float(i + 1) / Cells;
        const float h0 = float(i) / Cells, h1 = float(i + 1) / Cells;
        for (int r = 0; r < Cells; ++r) {
            const float y0 = area.top + h * float(r) / Cells, y1 = area.top + h * float(r + 1) / Cells;
            const float s0 = float(Cells - r) / Cells, s1 = float(Cells - 1 - r) / Cells;
            addCell(brush, x0, y0, x1, y1, hsva(h0, s0, 1.0f), hsva(h1, s0, 1.0f), hsva(h0, s1, 1.0f),
                    hsva(h1, s1, 1.0f));
        }
    }
    brush.endTriangles();
    // The reverse of the mapping in pick: in an area of 320 by 200, hue 0.25 and saturation 0.75
    // put the marker 80 from the left and 50 from the top. The two must be changed together.
    drawMarker(brush, Vector2(area.left + w * mHue, area.top + h * (1.0f - mSaturation)),
               hsva(mHue, mSaturation, 1.0f));
}

// The position is taken relative to the client area's top left corner, since left and top are not
// subtracted. An area without width or height returns early, which avoids dividing by zero and
// runs no callback. A drag past the border is clamped: x = 400 in a width of 320 gives hue 1.
void HueSelectWidget::pick(const Vector2& position)
{
    const Rectangle area = getClientRectangle();
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    mHue = saturate(position.x / area.getWidth());
    mSaturation = saturate(1.0f - position.y / area.getHeight());
    flagDirty();
    doCallback(ValueList{Variant(mHue), Variant(mSaturation)}, "Default");
}

// Any button starts a drag, and the press itself already picks.
void HueSelectWidget::onMousePressed(ZylGUI::MouseButtonID, const Vector2& position)
{
    mDragging = true;
    pick(position);
}

void HueSelectWidget::onMouseReleased(ZylGUI::MouseButtonID, const Vector2&)
{
    mDragging = false;
}

// Ignored unless a press came first, so merely hovering changes nothing.
void HueSelectWidget::onMouseMotion(const Vector2&, const Vector2& position)
{
    if (mDragging)
        pick(position);
}

// The colour's brightness is dropped, because this field always draws at full value.
void HueSelectWidget::setSelectedColor(const Color& color)
{
    float value = 0.0f;
    color.getHSV(mHue, mSaturation, value);
    flagDirty();
}

// Stored without clamping, unlike in pick: the caller keeps it within 0 to 1, or the marker is
// drawn outside the field.
void HueSelectWidget::setHue(float hue)
{
    mHue = hue;
    flagDirty();
}

void HueSelectWidget::setSaturation(float saturation)
{
    mSaturation = saturation;
    flagDirty();
}

// Both corners of a row's edge share one colour, so the shade changes only downwards, from value 1
// to 0 in the current hue and saturation. Row 16 runs from 0.5 to 0.46875.
void LuminanceSelectWidget::onDraw(ZylGraphics::Brush& brush)
{
    const Rectangle area = getClientRectangle();
    const float h = area.getHeight();
    brush.setBlendMode(ZylGraphics::BrushBlendNone);
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    brush.setTexture(nullptr);
    brush.beginTriangles();
    for (int r = 0; r < Cells; ++r) {
        const float y0 = area.top + h * float(r) / Cells, y1 = area.top + h * float(r + 1) / Cells;
        const Color top = hsva(mHue, mSaturation, float(Cells - r) / Cells);
        const Color bottom = hsva(mHue, mSaturation, float(Cells - 1 - r) / Cells);
        addCell(brush, area.left, y0, area.right, y1, top, top, bottom, bottom);
    }
    brush.endTriangles();
    drawMarker(brush, Vector2(area.left + area.getWidth() * 0.5f, area.top + h * (1.0f - mLuminance)),
               hsva(mHue, mSaturation, mLuminance));
}

// Only the height counts; the horizontal position is ignored. The callback carries three values,
// hue and saturation included, where the hue field sends two.
void LuminanceSelectWidget::pick(const Vector2& position)
{
    const Rectangle area = getClientRectangle();
    if (area.getHeight() <= 0.0f)
        return;
    mLuminance = saturate(1.0f - position.y / area.getHeight());
    flagDirty();
    doCallback(ValueList{Variant(mHue), Variant(mSaturation), Variant(mLuminance)}, "Default");
}

void LuminanceSelectWidget::onMousePressed(ZylGUI::MouseButtonID, const Vector2& position)
{
    mDragging = true;
    pick(position);
}

void LuminanceSelectWidget::onMouseReleased(ZylGUI::MouseButtonID, const Vector2&)
{
    mDragging = false;
}

void LuminanceSelectWidget::onMouseMotion(const Vector2&, const Vector2& position)
{
    if (mDragging)
        pick(position);
}

// Takes over all three parts, so the marker moves along with the strip's shades.
void LuminanceSelectWidget::setColor(const Color& color)
{
    color.getHSV(mHue, mSaturation, mLuminance);
    flagDirty();
}

void LuminanceSelectWidget::setColor(float hue, float saturation, float luminance)
{
    mHue = hue;
    mSaturation = saturation;
    mLuminance = luminance;
    flagDirty();
}

void LuminanceSelectWidget::setLuminance(float luminance)
{
    mLuminance = luminance;
    flagDirty();
}

void OlvennSpectrumWidget::setSpectrum(const ZylEngine::Math::Spline2& spectrum)
{
    mSpectrum = spectrum;
    flagDirty();
}

void OlvennSpectrumWidget::setAffectors(std::vector<Vector2> affectors)
{
    mAffectors = std::move(affectors);
    flagDirty();
}

// Lays out 48 columns with a margin of 10 at each side. At a width of 500 a column takes 10, of
// which 2 are gap, so column 3 covers 40 to 48 from the left border.
void OlvennSpectrumWidget::onDraw(ZylGraphics::Brush& brush)
{
    const Rectangle area = getClientRectangle();
    const float w = area.getWidth(), h = area.getHeight();
    mSpectrum.tessellate(3);
    const float columnWidth = (w - 20.0f) / 48.0f;
    const float startX = area.left + 10.0f;
    const float centreY = area.top + h / 2.0f;
    const float halfHeight = h / 2.0f - 5.0f;
    const Rectangle whole(0.0f, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < 48; ++i) {
        const float t = float(i) / 48.0f;
        // The sample is not clamped: values from 0 to 1 keep the bar inside the area. At a height
        // of 110, halfHeight is 50 and a sample of 0.5 reaches 25 up and 25 down.
        const float a = halfHeight * mSpectrum.sampleY(t);
        const float x0 = startX + float(i) * columnWidth, x1 = x0 + columnWidth - 2.0f;
        const Color bright = hsva(t, 1.0f, 1.0f), dark = hsva(t, 1.0f, 0.1f);
        brush.setColor(bright);
        brush.setColor(dark);
        brush.drawColorRectangle(Rectangle(x0, centreY - a, x1, centreY), bright, bright, dark, dark);
        // The colour pairs are swapped against the upper half, so the two halves mirror each other
        // about the centre line.
        brush.drawColorRectangle(Rectangle(x0, centreY, x1, centreY + a), dark, dark, bright, bright);
    }
    if (!mAffectors.empty()) {
        brush.setColor(Color(1.0f, 1.0f, 1.0f, 0.5f));
        for (const Vector2& v : mAffectors) {
            const float m = v.y * (w - 20.0f) + 5.0f;
            brush.drawRectangle(Rectangle(startX + m, area.top + 5.0f, startX + m + 2.0f, area.top + h - 5.0f), whole,
                                true, 0.0f);
        }
    }
    // Back to opaque after the half-transparent affector lines; the centre line is drawn last and
    // so lies over the bars.
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    brush.drawRectangle(Rectangle(area.left + 5.0f, centreY - 1.0f, area.left + w - 5.0f, centreY + 1.0f), whole, true,
                        0.0f);
}

} // namespace Serkala
