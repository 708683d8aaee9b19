// Font files as the font resource builds its atlas from them: the first byte picks the size in
// points, the rest is the file. A font that builds is then used to lay out a text.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Text/Font.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ZylEngine::Tools::RefPointer<ZylGraphics::Font> font(new ZylGraphics::Font());
    ZylGraphics::Image atlas;
    try {
        font->buildAtlas(data + 1, size - 1, 1 + data[0] % 48, atlas);
    } catch (const ZylEngine::Exception&) {
        return 0;
    }
    std::vector<ZylGraphics::LineInfo> lines;
    font->processText("Ab c\nde fgh ij", true, 30.0f, lines);
    font->getTextWidth("The quick brown fox");
    font->getCharacterIndexAt(lines, ZylEngine::Math::Vector2(0, 0), ZylEngine::Math::Vector2(12, 5));
    return 0;
}
