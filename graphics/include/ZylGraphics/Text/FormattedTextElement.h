#pragma once

#include <cstdint>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"

namespace ZylGraphics {

/// One laid-out piece of formatted text: a word in a font and colour, or an inline picture,
/// placed relative to the origin of the text. Elements keep their font and picture alive.
class FormattedTextElement : public ZylEngine::Base::RefCounted {
public:
    enum FormattedTextElementType : int32_t {
        FormattedText = 0,
        FormattedImage = 1,
    };

    /// A text element with empty texts, no font or picture, colour (0, 0, 0, 0) and a zero area.
    FormattedTextElement() = default;
    FormattedTextElement(FormattedTextElementType type, const std::string& text, const std::string& secondText,
                         Font* font, Texture* texture, const ZylEngine::Math::Color& color,
                         ZylEngine::Math::Rectangle area)
        : type(type), text(text), secondText(secondText), texture(texture), font(font), color(color), area(area)
    {
    }
    FormattedTextElement(const FormattedTextElement& other) = default;
    FormattedTextElement& operator=(const FormattedTextElement& other) = default;
    /// Releases the font, then the picture.
    ~FormattedTextElement() override = default;

    FormattedTextElementType type = FormattedText;
    /// The word of a text element, ending in one space; empty for a picture.
    std::string text;
    /// Carried along for callers; the layout leaves it empty.
    std::string secondText;
    ZylEngine::Tools::RefPointer<Texture> texture;
    ZylEngine::Tools::RefPointer<Font> font;
    ZylEngine::Math::Color color;
    /// The element's place in pixels.
    ZylEngine::Math::Rectangle area;
};

} // namespace ZylGraphics
