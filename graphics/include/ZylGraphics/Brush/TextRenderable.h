#pragma once

#include <string>

#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Primitives/SimpleRenderable.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylGraphics/Text/TextAlignmentMode.h"

namespace ZylGraphics {

class Texture;

/// A text drawn with a font's atlas as part of a 3D scene: two textured triangles per
/// character in one vertex buffer, with the "core/shaders/default.shader" material. Setters
/// only mark the geometry dirty; the next `render` rebuilds it.
class TextRenderable : public SimpleRenderable {
public:
    TextRenderable();
    ~TextRenderable() override = default;

    /// Rebuilds the geometry when dirty, then draws it. Throws without a font (and stays dirty).
    void render(Renderer& renderer, Camera& camera) override;

    void setText(const std::string& text) { mText = text; flagDirty(); }
    const std::string& getText() const { return mText; }
    void setFont(Font* font) { mFont = font; flagDirty(); }
    Font* getFont() const { return mFont.get(); }
    void setColor(const ZylEngine::Math::Color& color) { mColor = color; flagDirty(); }
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    /// The layout area in the renderable's local units.
    void setRectangle(const ZylEngine::Math::Rectangle& rectangle) { mRectangle = rectangle; flagDirty(); }
    const ZylEngine::Math::Rectangle& getRectangle() const { return mRectangle; }
    void setWrap(bool wrap) { mWrap = wrap; flagDirty(); }
    bool getWrap() const { return mWrap; }
    void setHorizontalAlignment(TextAlignmentMode mode) { mHorizontalAlignment = mode; flagDirty(); }
    TextAlignmentMode getHorizontalAlignment() const { return mHorizontalAlignment; }
    void setVerticalAlignment(TextAlignmentMode mode) { mVerticalAlignment = mode; flagDirty(); }
    TextAlignmentMode getVerticalAlignment() const { return mVerticalAlignment; }
    void flagDirty() { mDirty = true; }
    bool isDirty() const { return mDirty; }

private:
    void initalizeDefaultMaterial();
    void buildGeometry();
    void setTexture(Texture* texture);

    bool mDirty = true;
    std::string mText;
    ZylEngine::Math::Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    int mVertexCount = 0;
    bool mWrap = true;
    ZylEngine::Math::Rectangle mRectangle{0.0f, 0.0f, 1000.0f, 1000.0f};
    TextAlignmentMode mHorizontalAlignment = TextAlignLeft;
    TextAlignmentMode mVerticalAlignment = TextAlignTop;
    ZylEngine::Tools::RefPointer<Font> mFont;
};

} // namespace ZylGraphics
