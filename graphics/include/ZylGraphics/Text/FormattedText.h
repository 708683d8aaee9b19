#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Text/FormattedTextElement.h"

namespace ZylGraphics {

class Font;

/// The marker byte that opens and closes a tag of formatted text.
constexpr char FormattedTextTag = static_cast<char>(0xAD);

/// Lays out marked-up text into positioned elements appended to the list: words (each ending
/// in one space) wrapped at the maximum width, in the current colour and font, and inline
/// pictures. Tags are the marker byte, a body and the marker again (or the end of the text);
/// the body's parts are separated by ":":
///   color:<r g b a>            the colour of the words that follow
///   font:<file>:<text offset>  the "Font" resource of the file, and the words' vertical offset
///   image:<file>:<offset>      a picture of the "Texture" resource of the file, moved down
/// Other bodies are ignored. Bounds becomes (0, 0, maximum width, height of the laid-out text).
/// `Brush::formatText` is this layout.
void formatText(const std::string& text, Font* font, const ZylEngine::Math::Color& color, int textOffset,
                int maxWidth, std::vector<ZylEngine::Tools::RefPointer<FormattedTextElement>>& elements,
                ZylEngine::Math::Rectangle& bounds);

} // namespace ZylGraphics
