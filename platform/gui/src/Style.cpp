#include "Style.h"

#include <map>

#include "ZylGraphics/Render/Texture.h"

namespace ZylGUI::Style {

namespace {

// The built-in look: the same numbers as the default theme file.
const std::map<std::string, Color>& builtInColors()
{
    static const std::map<std::string, Color> colors = {
        {"Text", Color(0.92f, 0.92f, 0.95f, 1.0f)},
        {"_WINDOW_PRIMARY_", Color(0.45f, 0.2f, 0.6f, 1.0f)},
        {"Selection", Color(0.45f, 0.2f, 0.6f, 0.6f)},
        {"Hover", Color(1.0f, 1.0f, 1.0f, 0.12f)},
        {"Tooltip", Color(0.05f, 0.05f, 0.08f, 0.92f)},
    };
    return colors;
}

const std::map<std::string, Color>& builtInWidgetColors()
{
    static const std::map<std::string, Color> colors = {
        {"Window/Title", Color(1.0f, 1.0f, 1.0f, 1.0f)},
        {"Window/TitleBar", Color(0.45f, 0.2f, 0.6f, 0.55f)},
        {"Window/CloseWindow", Color(1.0f, 1.0f, 1.0f, 0.8f)},
        {"Window/Background", Color(0.06f, 0.05f, 0.09f, 0.85f)},
        {"Button/Normal", Color(0.18f, 0.15f, 0.24f, 0.9f)},
        {"Button/Hover", Color(0.3f, 0.22f, 0.4f, 0.95f)},
        {"Button/Pressed", Color(0.45f, 0.2f, 0.6f, 1.0f)},
        {"Entry/Background", Color(0.02f, 0.02f, 0.04f, 0.8f)},
        {"Entry/Caret", Color(1.0f, 1.0f, 1.0f, 1.0f)},
        {"Select/Background", Color(0.1f, 0.09f, 0.14f, 0.95f)},
        {"Select/Popup", Color(0.08f, 0.07f, 0.11f, 0.98f)},
        {"Slider/Track", Color(0.02f, 0.02f, 0.04f, 0.8f)},
        {"Slider/Thumb", Color(0.6f, 0.45f, 0.75f, 1.0f)},
        {"ScrollBar/Track", Color(0.0f, 0.0f, 0.0f, 0.35f)},
        {"ScrollBar/Thumb", Color(0.6f, 0.55f, 0.7f, 0.8f)},
        {"List/Header", Color(0.2f, 0.12f, 0.28f, 0.8f)},
        {"Tab/Normal", Color(0.12f, 0.1f, 0.16f, 0.9f)},
        {"Tab/Active", Color(0.45f, 0.2f, 0.6f, 0.9f)},
        {"Check/Box", Color(0.02f, 0.02f, 0.04f, 0.9f)},
        {"Check/Mark", Color(0.8f, 0.7f, 0.95f, 1.0f)},
        {"Progress/Fill", Color(0.45f, 0.2f, 0.6f, 1.0f)},
    };
    return colors;
}

const std::map<std::string, float>& builtInMetrics()
{
    static const std::map<std::string, float> metrics = {
        {"window-frame", 5.0f},     {"title-height", 25.0f},    {"scrollbar-width", 12.0f},
        {"tooltip-delay", 0.5f},    {"caret-blink", 0.5f},      {"key-repeat-delay", 0.4f},
        {"key-repeat-interval", 0.05f}, {"wheel-step", 40.0f},  {"popup-rows", 10.0f},
    };
    return metrics;
}

} // namespace

Color color(const Theme* theme, const std::string& name)
{
    auto found = builtInColors().find(name);
    const Color fallback = found != builtInColors().end() ? found->second : Color(1.0f, 1.0f, 1.0f, 1.0f);
    return theme ? theme->getColor(name, fallback, nullptr) : fallback;
}

Color widgetColor(const Theme* theme, const std::string& kind, const std::string& state)
{
    auto found = builtInWidgetColors().find(kind + "/" + state);
    const Color fallback = found != builtInWidgetColors().end() ? found->second : Color(1.0f, 1.0f, 1.0f, 1.0f);
    return theme ? theme->getWidgetColor(kind, state, fallback, nullptr) : fallback;
}

float metric(const Theme* theme, const std::string& name)
{
    auto found = builtInMetrics().find(name);
    const float fallback = found != builtInMetrics().end() ? found->second : 0.0f;
    return theme ? theme->getMetric(name, fallback) : fallback;
}

BorderStyle border(const Theme* theme, const std::string& name)
{
    if (theme)
        return theme->getBorderStyle(name);
    BorderStyle style;
    if (name == "Dark") {
        style.color = Color(0.0f, 0.0f, 0.0f, 0.6f);
        style.background = Color(0.0f, 0.0f, 0.0f, 0.35f);
        style.hasBackground = true;
    } else if (name == "Light") {
        style.color = Color(1.0f, 1.0f, 1.0f, 0.6f);
    } else {
        style.color = Color(0.55f, 0.45f, 0.7f, 0.8f);
    }
    return style;
}

ZylGraphics::Font* font(const Theme* theme, const std::string& name)
{
    if (!theme)
        return nullptr;
    if (ZylGraphics::Font* named = theme->getFont(name))
        return named;
    return theme->getFont("");
}

void fill(ZylGraphics::Brush& brush, const Rectangle& area, const Color& color)
{
    if (color.a <= 0.0f || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    brush.setTexture(nullptr);
    brush.drawColorRectangle(area, color, color, color, color);
}

void frame(ZylGraphics::Brush& brush, const Rectangle& area, const Color& color, float width)
{
    if (width <= 0.0f || color.a <= 0.0f)
        return;
    fill(brush, Rectangle(area.left, area.top, area.right, area.top + width), color);
    fill(brush, Rectangle(area.left, area.bottom - width, area.right, area.bottom), color);
    fill(brush, Rectangle(area.left, area.top + width, area.left + width, area.bottom - width), color);
    fill(brush, Rectangle(area.right - width, area.top + width, area.right, area.bottom - width), color);
}

void text(ZylGraphics::Brush& brush, ZylGraphics::Font* font, const std::string& text, const Rectangle& area,
          bool wrap, ZylGraphics::TextAlignmentMode horizontal, ZylGraphics::TextAlignmentMode vertical,
          const Color& color)
{
    if (!font || text.empty() || color.a <= 0.0f)
        return;
    brush.setColor(color);
    brush.drawText(font, text, area, wrap, horizontal, vertical, nullptr);
}

void panel(ZylGraphics::Brush& brush, const Theme* theme, const Rectangle& area, const std::string& style,
           float alpha)
{
    const BorderStyle b = border(theme, style);
    if (b.hasBackground)
        fill(brush, area, withAlpha(b.background, alpha));
    frame(brush, area, withAlpha(b.color, alpha), b.width);
}

void image(ZylGraphics::Brush& brush, ZylGraphics::Texture* texture, const Rectangle& area, const Rectangle& uv,
           const Color& tint)
{
    if (!texture || !texture->getValid() || tint.a <= 0.0f)
        return;
    brush.setTexture(texture);
    brush.setColor(tint);
    brush.drawRectangle(area, uv, true, 0.0f);
}

Color withAlpha(const Color& color, float factor) { return Color(color.r, color.g, color.b, color.a * factor); }

float lineHeight(ZylGraphics::Font* font)
{
    return font ? static_cast<float>(font->getMaxGlyphHeight()) : 16.0f;
}

} // namespace ZylGUI::Style
