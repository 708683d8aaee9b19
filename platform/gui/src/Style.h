#pragma once

// Drawing helpers and theme lookups with the built-in fallbacks, shared by windows and widgets.

#include <string>

#include "ZylGUI/Theme.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/Font.h"

namespace ZylGUI::Style {

/// A theme colour by name, or the built-in one of the default look.
Color color(const Theme* theme, const std::string& name);
/// "kind/state" colour of a widget kind, or the built-in one.
Color widgetColor(const Theme* theme, const std::string& kind, const std::string& state);
float metric(const Theme* theme, const std::string& name);
BorderStyle border(const Theme* theme, const std::string& name);
/// The named font, else the default font, else null.
ZylGraphics::Font* font(const Theme* theme, const std::string& name);

void fill(ZylGraphics::Brush& brush, const Rectangle& area, const Color& color);
void frame(ZylGraphics::Brush& brush, const Rectangle& area, const Color& color, float width);
void text(ZylGraphics::Brush& brush, ZylGraphics::Font* font, const std::string& text, const Rectangle& area,
          bool wrap, ZylGraphics::TextAlignmentMode horizontal, ZylGraphics::TextAlignmentMode vertical,
          const Color& color);
/// Draws a bordered panel in a style: background when the style has one, then the frame.
void panel(ZylGraphics::Brush& brush, const Theme* theme, const Rectangle& area, const std::string& style,
           float alpha);
void image(ZylGraphics::Brush& brush, ZylGraphics::Texture* texture, const Rectangle& area, const Rectangle& uv,
           const Color& tint);
Color withAlpha(const Color& color, float factor);
float lineHeight(ZylGraphics::Font* font);

} // namespace ZylGUI::Style
