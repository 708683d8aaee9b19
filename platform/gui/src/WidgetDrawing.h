#pragma once

// Small helpers the widget kinds share: loading a picture, text colours and sizes, clipping and
// the scroll bar of a scrolled list.

#include <string>

#include "ZylGUI/Theme.h"
#include "ZylGUI/Widget.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/Font.h"

namespace ZylGUI::WidgetDrawing {

const MouseButtonID Left = ZylInput::MOUSE_LEFT_BUTTON;

/// A foreground texture load; a failed load gives null (the resource manager has logged it).
ZylGraphics::Texture* loadTexture(const std::string& path);
bool isZero(const Color& c);
/// The colour, or the theme's text colour when it is all zero.
Color orText(const Color& c, const Theme* theme);
/// Narrows the brush clip to the area (the widget's own content).
void narrowClip(ZylGraphics::Brush& brush, const Rectangle& area);
float wrappedHeight(ZylGraphics::Font* font, const std::string& text, float width);
/// The text with line breaks put into each word wider than the width (after its last path
/// separator that fits, else after the last character that fits), so that wrapping at the width
/// keeps every word inside: the font wraps between words only.
std::string breakWideWords(ZylGraphics::Font* font, const std::string& text, float width);
float textWidth(ZylGraphics::Font* font, const std::string& text);
void drawScrollBar(ZylGraphics::Brush& brush, const Theme* theme, const Rectangle& client, float offset,
                   float content);
/// The scroll offset after a wheel turn, kept within the content.
float scrolled(float offset, float amount, float content, float height, const Theme* theme);

} // namespace ZylGUI::WidgetDrawing
