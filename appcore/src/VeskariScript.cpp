// The game-world glyph script and the naming style of characters.
#include <algorithm>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCore/SerkalaCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Brush/Brush.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;

namespace {

/// A space advances the column by this many pixels.
constexpr float SpaceAdvance = 10.0f;

// Returns a reference, so callers need no null check: a missing service or one of another type
// throws instead.
ZylEngine::Services::ResourceManager& resourceManager(const ZylEngine::Core& core)
{
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(core.getService("ResourceManager"));
    if (!resources)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    return *resources;
}

} // namespace

// Fills the glyph table from the PNG files, keyed by lower-case file name without extension. The
// matcher lowers its candidates too, so a key with capitals would never be found. If two files
// give the same key, the later one replaces the earlier.
void SerkalaCore::loadVeskariScriptCharacters()
{
    auto& resources = resourceManager(*this);
    std::vector<std::string> files;
    resources.getFileList(files, "ui/veskariscript", "", false);
    for (const std::string& path : files) {
        std::string folder, name, extension;
        ZylEngine::Tools::SplitFilename(path, folder, name, extension, '/');
        name = ZylEngine::Tools::LowerString(name);
        // The extension is compared in lower case, so "Sha.PNG" is taken as well and becomes the
        // key "sha".
        if (ZylEngine::Tools::LowerString(extension) != "png" || name.empty())
            continue;
        // Loaded at once: a name rendered right after start-up finds every glyph with its size.
        auto* texture = dynamic_cast<ZylGraphics::Texture*>(
            resources.getFileResource("Texture", path, false, ZylEngine::Base::TaskPriorityAverage, nullptr));
        // A file that yields no texture gets no entry, and its name is then treated like any
        // unknown text.
        if (texture)
            mVeskariScriptTextures[name] = texture;
    }
}

void SerkalaCore::getVeskariScriptCharacters(const std::string& text, std::vector<std::string>& keys) const
{
    getVeskariScriptCharacters(mVeskariScriptTextures, text, keys);
}

// Splits the text greedily, trying the longest candidate first at each position. With glyphs "s",
// "sh" and "a", the text "Sha" gives "sh", "a" and not "s" followed by a skipped "h". Keys are
// appended, so what the caller's list already holds stays.
void SerkalaCore::getVeskariScriptCharacters(const GlyphTable& table, const std::string& text,
                                             std::vector<std::string>& keys)
{
    // No key is longer than the longest glyph name, so longer candidates need no look-up.
    size_t longest = 1;
    for (const auto& [key, texture] : table)
        longest = std::max(longest, key.size());
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        bool matched = false;
        // The smaller of the rest of the text and the longest key bounds the candidate. It starts
        // at 1 or more, since pos < n, and the loop ends when the unsigned length reaches 0,
        // before it could wrap.
        for (size_t length = std::min(n - pos, longest); length >= 1; --length) {
            const std::string candidate = ZylEngine::Tools::LowerString(text.substr(pos, length));
            // A space needs no glyph. It is passed on as its own key, which measuring and drawing
            // turn into a gap.
            if (candidate == " " || table.count(candidate)) {
                keys.push_back(candidate);
                pos += length;
                matched = true;
                break;
            }
        }
        // Nothing starts here, so one byte is dropped and the search goes on behind it.
        if (!matched)
            ++pos;
    }
}

// Glyphs stand in one column, so heights add up and the widest glyph sets the width. Glyphs of 20
// x 30 and 24 x 16 with a space between them need 24 x 56. The advances and skipped keys must
// match those in renderVeskariScript, or the column would not fit its texture.
Vector2 SerkalaCore::measureVeskariScript(const std::vector<std::string>& keys) const
{
    float width = 0.0f, height = 0.0f;
    for (const std::string& key : keys) {
        if (key == " ") {
            height += SpaceAdvance;
            continue;
        }
        auto it = mVeskariScriptTextures.find(key);
        if (it == mVeskariScriptTextures.end() || !it->second)
            continue;
        height += float(it->second->getHeight());
        width = std::max(width, float(it->second->getWidth()));
    }
    return Vector2(width, height);
}

// Splits and measures the text first, because the texture needs its size before it can be
// initialized and drawn on.
ZylGraphics::Texture* SerkalaCore::renderVeskariScript(const std::string& text, const Color& tint) const
{
    std::vector<std::string> keys;
    getVeskariScriptCharacters(text, keys);
    const Vector2 size = measureVeskariScript(keys);
    // Mended: a text without glyphs asked for a texture of 0 x 0, which no device makes; it
    // gets one transparent pixel instead.
    const int width = std::max(1, int(size.x)), height = std::max(1, int(size.y));
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(
        resourceManager(*this).createResource(ZylGraphics::Texture::getClassNameStatic(), ""));
    if (!texture)
        throw ZylEngine::Exception("The resource class Texture made no texture");
    texture->initialize(width, height, 1, 1, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
    renderVeskariScript(texture, keys, tint);
    return texture;
}

// Draws the keys from top to bottom, aligned to the left edge. The target must be initialized
// already, as its size sets the clip region.
void SerkalaCore::renderVeskariScript(ZylGraphics::Texture* target, std::vector<std::string>& keys,
                                      const Color& tint) const
{
    ZylGraphics::Brush brush;
    brush.setTarget(target, 1.0f);
    brush.begin();
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setClipRegion(Rectangle(0.0f, 0.0f, float(target->getWidth()), float(target->getHeight())));
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);
    brush.setOpacity(1.0f);
    // Clears to the tint's own colour at alpha 0. The background is transparent, yet glyph edges
    // that blend with it keep the tint's hue and do not darken.
    brush.setColor(tint * Color(1.0f, 1.0f, 1.0f, 0.0f));
    brush.clear();
    brush.setColor(tint);
    // The top of the next glyph: after one of height 30 and a space, it is 40.
    float y = 0.0f;
    for (const std::string& key : keys) {
        if (key == " ") {
            y += SpaceAdvance;
            continue;
        }
        auto it = mVeskariScriptTextures.find(key);
        if (it == mVeskariScriptTextures.end() || !it->second)
            continue;
        ZylGraphics::Texture* glyph = it->second.get();
        brush.setTexture(glyph);
        const float w = float(glyph->getWidth()), h = float(glyph->getHeight());
        brush.drawRectangle(Rectangle(0.0f, y, w, y + h), Rectangle(0.0f, 0.0f, 1.0f, 1.0f), true, 0.0f);
        y += h;
    }
    brush.setTexture(nullptr);
    brush.end();
}

// Joins name and origin title: "Tarek" with the title "Orun" becomes "Tarek da'Orun". The
// character must not be null.
std::string SerkalaCore::getCharacterName(SimulationObjectInstance* character)
{
    const std::string origin = character->getValue("character.origin").getAsString();
    auto* constants =
        dynamic_cast<ZylEngine::Services::ConstantsService*>(ZylEngine::Core::Get().getService("ConstantsService"));
    if (!constants)
        throw ZylEngine::Exception("The service ConstantsService is not a constants service");
    // The origin is part of the constant's path, so "north" reads
    // "species.veskari.origins.north.origin-title".
    const std::string title =
        constants->getConstant("species.veskari.origins." + origin + ".origin-title").getAsString();
    return character->getValue("character.name").getAsString() + " da'" + title;
}

} // namespace Serkala
