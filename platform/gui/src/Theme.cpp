/*
 * Turns a JSON text into tables of colours, metrics, border styles, font ids and texture paths,
 * and answers look-ups by name from them. Loading has two steps: parse fills the tables, then
 * loadMedia, run from _finalize, fetches the fonts and textures for the ids and paths that parse
 * stored. A value of the wrong type or out of range stops parse with an exception that names it,
 * while a font or picture that cannot be fetched just leaves a gap. The look-ups treat a missing
 * name as normal and return null, a fallback entry or the caller's default.
 */
#include "ZylGUI/Theme.h"

#include "Style.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"

namespace ZylGUI {

namespace {

// The theme is read from outside bytes: keep its parts bounded.
constexpr size_t MaxThemeBytes = 1 << 20;

// Null means the section is absent, which callers treat as nothing to read. A section that is
// present but not a map is an error. The pointer refers into the given map, so that map must
// outlive its use.
const ValueMap* section(const ValueMap& map, const std::string& name)
{
    auto found = map.find(name);
    if (found == map.end())
        return nullptr;
    if (found->second.getType() != Variant::ValueType::Map)
        throw ZylEngine::Exception("The theme section \"" + name + "\" is not a map.");
    return &found->second.getMap();
}

std::string textOf(const Variant& value, const std::string& what)
{
    if (value.getType() != Variant::ValueType::String)
        throw ZylEngine::Exception("The theme value " + what + " is not a text.");
    return value.getString();
}

// Accepts a value that is already a colour, or a text that the engine can parse as one.
Color colorOf(const Variant& value, const std::string& what)
{
    if (value.getType() == Variant::ValueType::Color)
        return value.getColor();
    const std::string text = textOf(value, what);
    // Mended: the engine's parse error named neither the key nor the text, so a typo in a theme
    // could not be found; the error now says which value failed.
    try {
        return Variant(text).getAsColor();
    } catch (const ZylEngine::Exception& e) {
        // The bad text is quoted up to 40 characters, with dots added when it was longer, so a
        // huge value cannot flood the message.
        throw ZylEngine::Exception("The theme value " + what + " is not a colour \"r, g, b, a\": \"" +
                                   text.substr(0, 40) + (text.size() > 40 ? "..." : "") + "\" (" + e.getMessage() + ").");
    }
}

float numberOf(const Variant& value, const std::string& what)
{
    // Only these four numeric types pass; a number written as a quoted text is refused.
    switch (value.getType()) {
    case Variant::ValueType::Integer:
    case Variant::ValueType::Long:
    case Variant::ValueType::Float:
    case Variant::ValueType::Double:
        break;
    default:
        throw ZylEngine::Exception("The theme value " + what + " is not a number.");
    }
    const float number = value.getAsFloat();
    // The test is written as a negated range so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(number >= -1e6f && number <= 1e6f))
        throw ZylEngine::Exception("The theme value " + what + " is out of range.");
    return number;
}

// Returns null when there is no core, or when the cast finds no ResourceManager; loadMedia then
// loads nothing.
ZylEngine::Services::ResourceManager* resources()
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (!core)
        return nullptr;
    return dynamic_cast<ZylEngine::Services::ResourceManager*>(core->findService("ResourceManager"));
}

} // namespace

Theme::Theme() = default;
Theme::~Theme() = default;

void* Theme::factory(const ValueMap&) { return new Theme(); }

void Theme::_loadStream(ZylEngine::Base::Stream* stream, void*, bool)
{
    std::string text;
    if (stream) {
        // The size is checked before reading, so an oversized stream is refused without pulling
        // its contents into memory.
        if (stream->getSize() > long(MaxThemeBytes))
            throw ZylEngine::Exception("The theme " + getResourceID() + " is larger than 1 MiB.");
        stream->getContents(text);
    }
    parse(text);
}

// Runs loadMedia over the names parse has stored, so _loadStream has to come first.
void Theme::_finalize(ZylEngine::Base::Stream*, void*) { loadMedia(); }

void Theme::parse(const std::string& text)
{
    // Checks the length of the text itself, which also covers text that did not come through
    // _loadStream.
    if (text.size() > MaxThemeBytes)
        throw ZylEngine::Exception("The theme is larger than 1 MiB.");
    // The JSON goes into a local map before the members are cleared, so an exception from the
    // reader leaves the earlier tables untouched.
    ValueMap map;
    ZylEngine::Tools::readValueMapFromJSON(text, map);

    // A new text replaces the old theme completely; entries it does not mention are not carried
    // over.
    mFontIDs.clear();
    mTexturePaths.clear();
    mColors.clear();
    mWidgetColors.clear();
    mWidgetTexturePaths.clear();
    mBorders.clear();
    mMetrics.clear();

    if (const ValueMap* fonts = section(map, "fonts"))
        for (const auto& [name, value] : *fonts)
            mFontIDs[name] = textOf(value, "fonts/" + name);
    if (const ValueMap* colors = section(map, "colors"))
        for (const auto& [name, value] : *colors)
            mColors[name] = colorOf(value, "colors/" + name);
    if (const ValueMap* textures = section(map, "textures"))
        for (const auto& [name, value] : *textures)
            mTexturePaths[name] = textOf(value, "textures/" + name);
    if (const ValueMap* widgets = section(map, "widgets")) {
        // Each widget kind holds its own optional colors and textures sections, stored under the
        // kind and then the name. A kind with neither adds no entry.
        for (const auto& [kind, value] : *widgets) {
            if (value.getType() != Variant::ValueType::Map)
                throw ZylEngine::Exception("The theme widget kind \"" + kind + "\" is not a map.");
            const ValueMap& entry = value.getMap();
            if (const ValueMap* colors = section(entry, "colors"))
                for (const auto& [name, c] : *colors)
                    mWidgetColors[kind][name] = colorOf(c, "widgets/" + kind + "/colors/" + name);
            if (const ValueMap* textures = section(entry, "textures"))
                for (const auto& [name, t] : *textures)
                    mWidgetTexturePaths[kind][name] = textOf(t, "widgets/" + kind + "/textures/" + name);
        }
    }
    if (const ValueMap* borders = section(map, "borders")) {
        for (const auto& [name, value] : *borders) {
            if (value.getType() != Variant::ValueType::Map)
                throw ZylEngine::Exception("The theme border style \"" + name + "\" is not a map.");
            const ValueMap& entry = value.getMap();
            // Starts from BorderStyle's own defaults, so a key left out of the entry keeps its
            // default value.
            BorderStyle style;
            if (auto c = entry.find("color"); c != entry.end())
                style.color = colorOf(c->second, "borders/" + name + "/color");
            if (auto w = entry.find("width"); w != entry.end()) {
                style.width = numberOf(w->second, "borders/" + name + "/width");
                // Narrower than numberOf's general limits: a border width must lie in 0..64, both
                // ends allowed.
                if (style.width < 0.0f || style.width > 64.0f)
                    throw ZylEngine::Exception("The theme border width of \"" + name + "\" is out of range.");
            }
            if (auto b = entry.find("background"); b != entry.end()) {
                style.background = colorOf(b->second, "borders/" + name + "/background");
                // Records that a background was given at all, since its colour alone could not
                // tell that.
                style.hasBackground = true;
            }
            mBorders[name] = style;
        }
    }
    if (const ValueMap* metrics = section(map, "metrics"))
        for (const auto& [name, value] : *metrics)
            mMetrics[name] = numberOf(value, "metrics/" + name);
}

void Theme::loadMedia()
{
    // Cleared before the manager is looked up, so without a manager the media tables end up empty
    // rather than holding resources from an earlier theme.
    mFonts.clear();
    mTextures.clear();
    mWidgetTextures.clear();
    ZylEngine::Services::ResourceManager* manager = resources();
    if (!manager)
        return;
    // A font or picture that fails to load is left out; the manager has logged why.
    for (const auto& [name, id] : mFontIDs) {
        // The try sits inside the loop so that one failing font does not stop the rest. A resource
        // that is not a Font casts to null, and getFont then returns null just as for an unknown
        // name.
        try {
            mFonts[name] = dynamic_cast<ZylGraphics::Font*>(manager->getFileResource("Font", id));
        } catch (const ZylEngine::Exception&) {
        }
    }
    auto loadTexture = [&](const std::string& path) -> ZylGraphics::Texture* {
        try {
            return dynamic_cast<ZylGraphics::Texture*>(manager->getFileResource("Texture", path));
        } catch (const ZylEngine::Exception&) {
            return nullptr;
        }
    };
    for (const auto& [name, path] : mTexturePaths)
        if (ZylGraphics::Texture* texture = loadTexture(path))
            mTextures[name] = texture;
    // The two levels are flattened into one key, so kind "Button" and name "Normal" become
    // "Button/Normal"; getWidgetTexture must build its key the same way. Null textures are not
    // stored, which lets the look-up there move on to its fallback name.
    for (const auto& [kind, paths] : mWidgetTexturePaths)
        for (const auto& [name, path] : paths)
            if (ZylGraphics::Texture* texture = loadTexture(path))
                mWidgetTextures[kind + "/" + name] = texture;
}

ZylGraphics::Font* Theme::getFont(const std::string& name) const
{
    // An empty name asks for the font called "Default". An unknown name does not fall back to it
    // and gives null.
    auto found = mFonts.find(name.empty() ? "Default" : name);
    return found == mFonts.end() ? nullptr : found->second.get();
}

ZylGraphics::Texture* Theme::getTexture(const std::string& name) const
{
    auto found = mTextures.find(name);
    return found == mTextures.end() ? nullptr : found->second.get();
}

ZylGraphics::Texture* Theme::getWidgetTexture(const std::string& kind, const std::string& name,
                                              const std::string& fallbackName) const
{
    // The fallback name is tried within the same kind only; the general textures table is not
    // consulted.
    auto found = mWidgetTextures.find(kind + "/" + name);
    if (found == mWidgetTextures.end())
        found = mWidgetTextures.find(kind + "/" + fallbackName);
    return found == mWidgetTextures.end() ? nullptr : found->second.get();
}

Color Theme::getWidgetColor(const std::string& kind, const std::string& name, const Color& defaultColor,
                            Window*) const
{
    auto k = mWidgetColors.find(kind);
    if (k == mWidgetColors.end())
        return defaultColor;
    auto c = k->second.find(name);
    return c == k->second.end() ? defaultColor : c->second;
}

Color Theme::getColor(const std::string& name, const Color& defaultColor, Window*) const
{
    auto found = mColors.find(name);
    return found == mColors.end() ? defaultColor : found->second;
}

float Theme::getMetric(const std::string& name, float defaultValue) const
{
    auto found = mMetrics.find(name);
    return found == mMetrics.end() ? defaultValue : found->second;
}

BorderStyle Theme::getBorderStyle(const std::string& name) const
{
    // Looks for the named style, then for the theme's own fallback entry, and last asks Style for
    // a border. The null theme passed there keeps that call from being answered by this theme
    // again.
    auto found = mBorders.find(name);
    if (found == mBorders.end())
        found = mBorders.find("");
    if (found != mBorders.end())
        return found->second;
    return Style::border(nullptr, name);
}

} // namespace ZylGUI
