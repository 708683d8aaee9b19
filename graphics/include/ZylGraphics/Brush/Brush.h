#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Material.h"
#include "ZylGraphics/Render/RenderOp.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "ZylGraphics/Text/LineInfo.h"
#include "ZylGraphics/Text/TextAlignmentMode.h"

namespace ZylGraphics {

class Font;
class FormattedTextElement;
class SyntaxHighlighter;

/// How brush pixels combine with the target: the prefix of the brush shader's technique.
enum BrushBlendMode : int32_t {
    BrushBlendNone = 0,
    BrushBlendModulate = 1,
    BrushBlendDiscardAlpha = 2,
    BrushBlendInvert = 3,
    BrushBlendAlpha = 4,
    BrushBlendBlurred = 5,
    BrushBlendColorize = 6,
    BrushBlendAdd = 7,
    BrushBlendErase = 8,
};

/// Texture sampling of the brush: the suffix of the technique name.
enum BrushFilterMode : int32_t {
    BrushFilterNearest = 0,
    BrushFilterLinear = 1,
};

/// 1 shades from top to bottom; every other value from left to right.
enum GradientType : int32_t {
    GradientLeftToRight = 0,
    GradientTopToBottom = 1,
};

/// Immediate-mode 2D drawing into the screen or a texture, in pixels of that target (origin
/// top-left, y downwards). Shapes become coloured, textured vertices in device coordinates
/// written into one dynamic buffer and drawn with the "core/shaders/gui_brush.shader"
/// material, whose technique follows the blend and filter modes.
///
/// The glyph, line and triangle batches share the buffer and its counter: at most one is open
/// at a time, and no one-shot shape may be drawn while one is. Colour and opacity are taken
/// when a vertex is added; texture, modes and clip region act when a batch is drawn.
class Brush : public ZylEngine::Base::RefCounted {
public:
    static constexpr int VertexCount = 9216;
    static constexpr int VertexSize = 36;
    static constexpr int MaxGlyphs = 256;
    static constexpr int MaxLines = 768;
    static constexpr int MaxTriangleVertices = 1536;

    Brush();
    Brush(const Brush& other) = default;
    Brush& operator=(const Brush& other) = default;
    ~Brush() override;

    /// Draws into the texture (its size), or with null into the screen (the display mode's
    /// size divided by scale).
    void setTarget(Texture* target, float scale = 1.0f);
    Texture* getTarget() const;
    ZylEngine::Math::Vector2 getScreenSize() const;
    /// The rectangle in device coordinates, snapped to pixels.
    ZylEngine::Math::Rectangle getScreenRectangle(const ZylEngine::Math::Rectangle& rectangle) const;

    /// Binds the texture as "image"; null binds the resource manager's default texture.
    void setTexture(Texture* texture);
    Texture* getTexture() const { return mTexture.get(); }

    /// Sets the brush colour and the four corner colours.
    void setColor(const ZylEngine::Math::Color& color);
    void setColors(const ZylEngine::Math::Color& topLeft, const ZylEngine::Math::Color& topRight,
                   const ZylEngine::Math::Color& bottomLeft, const ZylEngine::Math::Color& bottomRight);
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    void getColors(ZylEngine::Math::Color& topLeft, ZylEngine::Math::Color& topRight, ZylEngine::Math::Color& bottomLeft,
                   ZylEngine::Math::Color& bottomRight) const;
    void setOpacity(float opacity) { mOpacity = opacity; }
    float getOpacity() const { return mOpacity; }

    void setClipRegion(const ZylEngine::Math::Rectangle& region);
    const ZylEngine::Math::Rectangle& getClipRegion() const { return mClipRegion; }

    void setBlendMode(BrushBlendMode mode);
    BrushBlendMode getBlendMode() const { return mBlendMode; }
    void setFilterMode(BrushFilterMode mode);
    BrushFilterMode getFilterMode() const { return mFilterMode; }

    /// Black, opaque, the viewport and clip region over the whole target.
    void begin();
    /// No texture, clip region over the whole target.
    void end();
    /// Clears the target to the brush colour.
    void clear();

    // One-shot shapes, each drawn at once.
    void drawRectangle(const ZylEngine::Math::Rectangle& area, const ZylEngine::Math::Rectangle& textureArea,
                       bool textureAreaNormalised, float angle);
    /// Tiles the whole bound texture over the area.
    void drawTiledRectangle(const ZylEngine::Math::Rectangle& area);
    void drawTiledRectangle(const ZylEngine::Math::Rectangle& area, const ZylEngine::Math::Rectangle& textureArea);
    void drawColorRectangle(const ZylEngine::Math::Rectangle& area, const ZylEngine::Math::Color& topLeft,
                            const ZylEngine::Math::Color& topRight, const ZylEngine::Math::Color& bottomLeft,
                            const ZylEngine::Math::Color& bottomRight);
    void drawGradient(const ZylEngine::Math::Rectangle& area, GradientType type, const ZylEngine::Math::Color& first,
                      const ZylEngine::Math::Color& second);
    void drawLine(const ZylEngine::Math::Vector2& from, const ZylEngine::Math::Vector2& to);
    void drawLineRectangle(const ZylEngine::Math::Rectangle& rectangle, float angle);
    void drawCircle(const ZylEngine::Math::Vector2& centre, float radius, int segments);
    /// start and end in turns (1.0 is the full circle).
    void drawPieSlice(const ZylEngine::Math::Vector2& centre, float radius, float start, float end, int segments);
    void drawLineCircle(const ZylEngine::Math::Vector2& centre, float radius, int segments);

    // Batches.
    void beginLines();
    void addLine(const ZylEngine::Math::Vector2& from, const ZylEngine::Math::Vector2& to);
    void endLines();
    void beginTriangles();
    /// The colour multiplies the brush colour; the flag has no effect.
    void addTriangleVertex(const ZylEngine::Math::Vector2& position, const ZylEngine::Math::Vector2& textureCoordinate,
                           const ZylEngine::Math::Color& color, bool flag = false);
    void endTriangles();
    /// Opens the glyph batch unless it is open.
    void beginGlyphs();
    void addGlyph(const ZylEngine::Math::Rectangle& area, const ZylEngine::Math::Rectangle& textureArea,
                  bool textureAreaNormalised, bool snap);
    /// Draws the glyph batch, then binds no texture.
    void endGlyphs();

    // Text. The font lays out and places the glyphs; the brush draws them as one glyph batch,
    // so no other batch may be open. The font must not be null.

    /// Breaks the text into the font's own line list (wrapped at the area's width when wrap is
    /// set) and draws it aligned in the area with the font's atlas.
    void drawText(Font* font, const std::string& text, const ZylEngine::Math::Rectangle& area, bool wrap,
                  TextAlignmentMode horizontal, TextAlignmentMode vertical, SyntaxHighlighter* highlighter);
    /// Draws lines broken beforehand; with selection set, untextured boxes in the brush colour
    /// over the characters from selectionStart up to, not including, selectionEnd.
    void drawText(Font* font, const std::vector<LineInfo>& lines, const ZylEngine::Math::Rectangle& area,
                  TextAlignmentMode horizontal, TextAlignmentMode vertical, bool selection, int selectionStart,
                  int selectionEnd, SyntaxHighlighter* highlighter);
    /// Lays out marked-up text into elements appended to the list (see `ZylGraphics::formatText`).
    static void formatText(const std::string& text, Font* font, const ZylEngine::Math::Color& color, int textOffset,
                           int maxWidth, std::vector<ZylEngine::Tools::RefPointer<FormattedTextElement>>& elements,
                           ZylEngine::Math::Rectangle& bounds);
    /// Draws laid-out elements moved by the area's top-left corner: words left- and
    /// bottom-aligned in their element's font and colour, pictures stretched over their area in
    /// white. Words without a font are skipped. The brush keeps the last element's colour, and
    /// after a picture its texture stays bound.
    void drawText(const std::vector<ZylEngine::Tools::RefPointer<FormattedTextElement>>& elements,
                  const ZylEngine::Math::Rectangle& area);

    Material* getMaterial() const { return mMaterial.get(); }
    VertexBuffer* getVertexBuffer() const { return mVertexBuffer.get(); }
    VertexDeclaration* getVertexDeclaration() const { return mVertexDeclaration.get(); }

private:
    void setupBuffer();
    void setupMaterial();
    void switchTechnique();
    ZylEngine::Math::Rectangle calculateFinalRectangle(const ZylEngine::Math::Rectangle& rectangle, bool snap) const;
    ZylEngine::Math::Vector2 calculateFinalPoint(const ZylEngine::Math::Vector2& point) const;
    /// Vertex colours of a quad in quad order, alpha times opacity.
    void buildColors(ZylEngine::Math::Color* colors) const;
    /// Texture coordinates of an area given in texels or already normalised.
    ZylEngine::Math::Rectangle normaliseTextureArea(const ZylEngine::Math::Rectangle& area, bool normalised, float width,
                                                    float height) const;
    void writeQuad(const ZylEngine::Math::Rectangle& device, const ZylEngine::Math::Rectangle& uv,
                   const ZylEngine::Math::Color* colors);
    void writeVertex(float x, float y, const ZylEngine::Math::Color& color, float u, float v);
    void writeLineVertices(const ZylEngine::Math::Vector2& from, const ZylEngine::Math::Vector2& to);
    ZylEngine::Math::Color withOpacity(const ZylEngine::Math::Color& color) const;
    void openBatch();
    void renderGlyphs();
    void submit(int vertexCount, PrimitiveType type, bool noInstances);
    ZylEngine::Math::Rectangle getTargetRectangle() const;

    ZylEngine::Tools::RefPointer<VertexBuffer> mVertexBuffer;
    ZylEngine::Tools::RefPointer<Texture> mTexture;
    ZylEngine::Tools::RefPointer<Material> mMaterial;
    VertexDeclarationRef mVertexDeclaration;
    RenderOp mRenderOp;
    int32_t mTargetWidth = 0;
    int32_t mTargetHeight = 0;
    ZylEngine::Math::Color mTopRightColor;
    ZylEngine::Math::Color mBottomRightColor;
    ZylEngine::Math::Color mTopLeftColor;
    ZylEngine::Math::Color mBottomLeftColor;
    ZylEngine::Math::Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mOpacity = 1.0f;
    ZylEngine::Math::Rectangle mClipRegion;
    BrushBlendMode mBlendMode = BrushBlendNone;
    BrushFilterMode mFilterMode = BrushFilterNearest;
    bool mGlyphsOpen = false;
    int32_t mBatchCount = 0;
};

} // namespace ZylGraphics
