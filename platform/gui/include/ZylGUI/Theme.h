#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/Resource.h"
#include "ZylGUI/GuiElement.h"

namespace ZylGraphics {
class Font;
class Texture;
} // namespace ZylGraphics

namespace ZylGUI {

class Window;

/// A frame style: line colour and width, and an optional background.
struct BorderStyle {
    Color color{1.0f, 1.0f, 1.0f, 0.35f};
    float width = 1.0f;
    Color background;
    bool hasBackground = false;
};

/// The GUI's look: fonts, colours, textures, border styles and metrics, read from a JSON value map.
class Theme : public ZylEngine::Base::Resource {
public:
    Theme();
    ~Theme() override;

    static void* factory(const ValueMap& values);
    static std::string getClassNameStatic() { return "Theme"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void _loadStream(ZylEngine::Base::Stream* stream, void* userData, bool background) override;
    void _finalize(ZylEngine::Base::Stream* stream, void* userData) override;

    /// Parses the theme text; throws ZylEngine::Exception on malformed text or values. Loads nothing.
    void parse(const std::string& text);
    /// Loads the fonts and textures named by the parsed text through the resource manager;
    /// an item that fails to load is left out.
    void loadMedia();

    ZylGraphics::Font* getFont(const std::string& name) const;
    ZylGraphics::Texture* getTexture(const std::string& name) const;
    ZylGraphics::Texture* getWidgetTexture(const std::string& kind, const std::string& name,
                                           const std::string& fallbackName) const;
    Color getWidgetColor(const std::string& kind, const std::string& name, const Color& defaultColor,
                         Window* window) const;
    Color getColor(const std::string& name, const Color& defaultColor, Window* window) const;
    bool hasColor(const std::string& name) const { return mColors.count(name) != 0; }
    float getMetric(const std::string& name, float defaultValue) const;
    /// The named style, else the default style "", else the built-in one.
    BorderStyle getBorderStyle(const std::string& name) const;
    bool hasBorderStyle(const std::string& name) const { return mBorders.count(name) != 0; }
    bool hasFontName(const std::string& name) const { return mFontIDs.count(name) != 0; }

private:
    std::map<std::string, std::string> mFontIDs;
    std::map<std::string, std::string> mTexturePaths;
    std::map<std::string, Color> mColors;
    std::map<std::string, std::map<std::string, Color>> mWidgetColors;
    std::map<std::string, std::map<std::string, std::string>> mWidgetTexturePaths;
    std::map<std::string, BorderStyle> mBorders;
    std::map<std::string, float> mMetrics;
    std::map<std::string, RefPointer<ZylGraphics::Font>> mFonts;
    std::map<std::string, RefPointer<ZylGraphics::Texture>> mTextures;
    std::map<std::string, RefPointer<ZylGraphics::Texture>> mWidgetTextures;
};

} // namespace ZylGUI
