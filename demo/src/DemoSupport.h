// Small pieces the program's states, windows and pictures share.
#pragma once

#include <cstddef>
#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylGraphics/Render/Renderer.h"

namespace SerkalaCharacterDemo {

/// The renderer's display size in pixels; 1024 x 768 before a renderer exists.
inline ZylEngine::Math::Vector2 displaySize()
{
    if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get())
        return ZylEngine::Math::Vector2(float(renderer->getDisplayMode().width), float(renderer->getDisplayMode().height));
    return ZylEngine::Math::Vector2(1024.0f, 768.0f);
}

/// Whether the display is at least 1920 x 1080, the size the screens are laid out for: there a
/// few panels hang 15 pixels past its edges; on a smaller display every panel stays inside.
inline bool fullSizeDisplay()
{
    const ZylEngine::Math::Vector2 display = displaySize();
    return display.x >= 1920.0f && display.y >= 1080.0f;
}

/// A turn by the angle in degrees about the x axis (aboutX) or the y axis.
inline ZylEngine::Math::Quaternion turnAbout(float degrees, bool aboutX)
{
    ZylEngine::Math::Quaternion turn;
    turn.ident();
    if (aboutX)
        turn.setRotationX(ZylEngine::Math::degToRad(degrees));
    else
        turn.setRotationY(ZylEngine::Math::degToRad(degrees));
    return turn;
}

/// The text cut to at most the number of characters (UTF-8 sequences, never split) with "..."
/// in place of the rest: what a widget is given of a text that may be of any length.
inline std::string shownText(const std::string& text, size_t characters)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count++ == characters)
            return text.substr(0, i) + "...";
    }
    return text;
}

/// The text of the configuration option, or the fallback when it is empty, unreadable or there
/// is no core (the program's pieces also run alone in tests).
inline std::string configurationText(const char* key, const std::string& fallback)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return fallback;
    try {
        const std::string value = core->getConfigurationOption(key, ZylEngine::Tools::Variant(fallback)).getAsString();
        return value.empty() ? fallback : value;
    } catch (const ZylEngine::Exception&) {
        return fallback;
    }
}

} // namespace SerkalaCharacterDemo
