/*
 * Packs a font's name and size into one string, name|size, and takes such a string apart again.
 */
#include "ZylGraphics/Text/FontID.h"

#include "ZylEngine/Tools/StringTools.h"

namespace ZylGraphics {

FontID::FontID(const std::string& text) : size(8)
{
    const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(text, "|", false, true, false);
    if (!parts.empty())
        name = parts[0];
    // Without a second part the size stays at 8.
    if (parts.size() >= 2)
        size = ZylEngine::Tools::StringToInt(parts[1]);
}

FontID::FontID(const std::string& name, int size) : name(name), size(size) {}

FontID::operator std::string() const { return name + "|" + ZylEngine::Tools::IntToString(size); }

} // namespace ZylGraphics
