#include <cstddef>
#include <cstdint>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylGUI/Theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZylEngine::Tools::RefPointer<ZylGUI::Theme> theme(new ZylGUI::Theme());
    try {
        theme->parse(text);
    } catch (const ZylEngine::Exception&) {
        return 0; // a clear error is the right answer to bad bytes
    }
    // Lookups on whatever was read must stay safe.
    (void)theme->getColor("Text", ZylEngine::Math::Color(), nullptr);
    (void)theme->getWidgetColor("Window", "Title", ZylEngine::Math::Color(), nullptr);
    (void)theme->getBorderStyle("Dark");
    (void)theme->getMetric("title-height", 25.0f);
    (void)theme->getFont("");
    return 0;
}
