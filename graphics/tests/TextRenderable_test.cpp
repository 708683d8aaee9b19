/*
 * Drives a text drawable through a capturing renderer and checks what it leaves behind: vertex
 * layout and count, colours, bounds and the dirty flag. The tests give a new drawable a small
 * hand-made font, render it with a plain camera and then read either the renderer's recorded draws
 * or the drawable's own vertex buffer. Geometry is built during render, so vertex checks have to
 * follow a render call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BrushTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Brush/TextRenderable.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Shading/Material.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

/// A font of one 8 x 10 glyph "A" with an advance of 9 and a line height of 10.
RefPointer<Font> makeFont()
{
    RefPointer<Font> font(new Font());
    font->setGlyph('A', Glyph(Rectangle(0, 0, 8, 10), 9.0f, 0.0f, 0.0f));
    // The space has a zero-size area but still an advance of 4; it is a real glyph, not a gap in
    // the font.
    font->setGlyph(' ', Glyph(Rectangle(0, 0, 0, 0), 4.0f, 0.0f, 0.0f));
    font->setMaxGlyphHeight(10);
    font->setMaxBearingY(10);
    return font;
}

class TextRenderableTest : public ::testing::Test {
protected:
    BrushTest::BrushEnvironment env;
    // Bound to the renderer inside env, so env has to stay declared above it: members are
    // initialised in declaration order.
    BrushTest::CapturingRenderer& renderer = env.renderer();
    RefPointer<Camera> camera{new Camera()};

    /// The vertex buffer's contents, read back from its memory.
    std::vector<BrushTest::Vertex> vertices(TextRenderable& text)
    {
        // The cast gives null both for a missing buffer and for one of another type, and either
        // case returns an empty list.
        auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(text.getVertexBuffer());
        if (!buffer)
            return {};
        return BrushTest::readVertices(buffer->data.data(), buffer->getVertexCount());
    }
};

} // namespace

TEST_F(TextRenderableTest, ConstructionSetsFlagsLayoutMaterialAndFixedBounds)
{
    RefPointer<TextRenderable> text(new TextRenderable());
    EXPECT_TRUE(text->hasRenderFlag("translucent"));
    EXPECT_TRUE(text->isDirty());
    // Nine floats of 4 bytes: position 12, colour 16 and texture coordinate 8 make 36, and the
    // texture coordinate starts after the first two, at 12 + 16 = 28.
    EXPECT_EQ(text->getVertexDeclaration()->getVertexSize(), 36);
    EXPECT_EQ(text->getVertexDeclaration()->getComponentOffset(SemanticTextureCoordinate), 28);
    ASSERT_NE(text->getMaterial(), nullptr);
    EXPECT_EQ(text->getRectangle(), Rectangle(0, 0, 1000, 1000));
    EXPECT_EQ(text->getVerticalAlignment(), TextAlignTop);

    text->setFont(makeFont());
    // Two letters already advance 18 units, so bounds that followed the text would leave the fixed
    // cube from -10 to 10.
    text->setText("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    text->render(renderer, *camera);
    EXPECT_EQ(text->getBounds().getMin(), Vector3(-10, -10, -10));
    EXPECT_EQ(text->getBounds().getMax(), Vector3(10, 10, 10));
}

TEST_F(TextRenderableTest, RenderBuildsSixVerticesPerCharacterOnlyWhenDirty)
{
    RefPointer<TextRenderable> text(new TextRenderable());
    text->setFont(makeFont());
    text->setText("A A\n");
    text->setColor(Color(1, 0, 0, 1));
    text->render(renderer, *camera);
    EXPECT_FALSE(text->isDirty());
    ASSERT_FALSE(renderer.draws.empty());
    // A newline and a space still give six vertices each.
    EXPECT_EQ(renderer.draws.back().op.vertexCount, 24);
    EXPECT_EQ(text->getRenderOp().primitiveType, PrimitiveTriangleList);
    EXPECT_FALSE(text->getRenderOp().indexed);
    VertexBuffer* first = text->getVertexBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getVertexCount(), 24u);
    EXPECT_EQ(first->getUsage(), 1);
    for (const BrushTest::Vertex& v : vertices(*text))
        EXPECT_EQ(v.r + v.g + v.b + v.a, 2.0f);

    // Drawn again unchanged: no rebuild.
    text->render(renderer, *camera);
    // The same pointer stands for "not rebuilt", since a rebuild puts a new buffer in place, as
    // the colour change below shows.
    EXPECT_EQ(text->getVertexBuffer(), first);

    // Only the colour changes: the whole geometry is rebuilt with it.
    text->setColor(Color(0, 0, 1, 0.5f));
    EXPECT_TRUE(text->isDirty());
    text->render(renderer, *camera);
    EXPECT_NE(text->getVertexBuffer(), first);
    for (const BrushTest::Vertex& v : vertices(*text)) {
        EXPECT_EQ(v.b, 1.0f);
        EXPECT_EQ(v.a, 0.5f);
        EXPECT_EQ(v.r, 0.0f);
    }
}

TEST_F(TextRenderableTest, EmptyTextDrawsNothingAndMissingFontThrows)
{
    RefPointer<TextRenderable> text(new TextRenderable());
    try {
        text->render(renderer, *camera);
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "TextRenderable::buildGeometry() called without a font");
    }
    // The failed build leaves the flag set, so the next render, now with a font, tries again.
    EXPECT_TRUE(text->isDirty());

    text->setFont(makeFont());
    text->setText("AA");
    text->render(renderer, *camera);
    VertexBuffer* old = text->getVertexBuffer();
    text->setText("");
    text->render(renderer, *camera);
    // Empty text keeps the old buffer and only brings the count down to 0. The draw still reaches
    // the renderer: the last record would otherwise show the 12 vertices of "AA".
    EXPECT_EQ(text->getRenderOp().vertexCount, 0);
    EXPECT_EQ(renderer.draws.back().op.vertexCount, 0);
    EXPECT_EQ(text->getVertexBuffer(), old);
}
