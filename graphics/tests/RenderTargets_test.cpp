/*
 * Checks targets that render to the back buffer or to a texture, and the named children a target
 * can hold. Preparing a target follows a fixed order: colour slot 0, slots 1 to 3 emptied, the
 * depth buffer, then a camera rectangle of the target's size. clear() sets the colour first,
 * prepares the target and clears last. The recorded calls show this order as well as cases where
 * nothing may happen.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using RecordingTest::RecordingEnvironment;
using RecordingTest::describe;

namespace {

class TargetTest : public ::testing::Test {
protected:
    RecordingEnvironment env;
    RecordingTest::RecordingRenderer& r = env.renderer();
};

TEST_F(TargetTest, PrimaryTargetBindsTheBackBufferAtTheCurrentDisplaySize)
{
    RefPointer<PrimaryRenderTarget> target(new PrimaryRenderTarget());
    r.open(DisplayMode(800, 600, false, 0), "", nullptr, true, Vector2(), true, true);
    // Opened again at another size, so the test fails if the target keeps the first size instead
    // of reading the current one.
    r.open(DisplayMode(1024, 768, false, 0), "", nullptr, true, Vector2(), true, true);
    r.clearCalls();
    target->clear(r, Color(1, 0, 0, 1), 3);
    // A null texture in slot 0 stands for the back buffer. Slots 1 to 3 are emptied so that no
    // texture from an earlier pass stays bound.
    EXPECT_EQ(r.calls(), (std::vector<std::string>{"setClearColor(1,0,0,1)", "setRenderTarget(0,null,0,true)",
                                                   "setRenderTarget(1,null,0,false)",
                                                   "setRenderTarget(2,null,0,false)",
                                                   "setRenderTarget(3,null,0,false)", "setDepthBuffer(null)",
                                                   "setCamera(0,0,1024,768)", "clear(3)"}));
    EXPECT_EQ(target->getTarget(), nullptr);
}

TEST_F(TargetTest, TextureTargetClearsIntoItsTexture)
{
    // With null as depth buffer, this constructor makes one of its own, in the size of the
    // texture.
    RefPointer<TextureRenderTarget> target(new TextureRenderTarget(256, 128, "__target", nullptr));
    Texture* texture = target->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getResourceID(), "__target");
    EXPECT_EQ(texture->getWidth(), 256);
    EXPECT_EQ(texture->getUsage(), 1);
    EXPECT_EQ(texture->getLevels(), 1);
    EXPECT_EQ(texture->getFormat(), PixelFormat::BGRA8);
    EXPECT_TRUE(target->getOwnDepthBuffer());
    ASSERT_NE(target->getDepthBuffer(), nullptr);
    EXPECT_EQ(target->getDepthBuffer()->getWidth(), 256);

    r.clearCalls();
    target->clear(r, Color(0, 0, 0, 1), 1);
    const std::vector<std::string> calls = r.calls();
    // An ASSERT, since the entries up to index 7 are read below.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[1], "setRenderTarget(0," + describe(texture) + ",0,true)");
    EXPECT_EQ(calls[5], "setDepthBuffer(" + describe(target->getDepthBuffer()) + ")");
    EXPECT_EQ(calls[6], "setCamera(0,0,256,128)");
    EXPECT_EQ(calls[7], "clear(1)");
}

TEST_F(TargetTest, TextureTargetRebuildsOnlyWhenTheSizeChanges)
{
    RefPointer<TextureRenderTarget> own(new TextureRenderTarget(256, 256, "own", nullptr));
    // Never initialised, so its width is 0. That makes it visible at the end if a resize touches
    // it.
    RefPointer<DepthBuffer> given(env.buffers().createDepthBuffer());
    RefPointer<TextureRenderTarget> shared(new TextureRenderTarget(256, 256, "shared", given));
    EXPECT_FALSE(shared->getOwnDepthBuffer());

    r.clearCalls();
    // An unchanged size must cause no calls at all, so nothing is rebuilt.
    own->resize(256, 256);
    EXPECT_TRUE(r.calls().empty());

    // Kept only to compare addresses. Do not dereference it after resize(), which replaces the
    // buffer.
    DepthBuffer* oldDepth = own->getDepthBuffer();
    own->resize(512, 256);
    EXPECT_EQ(own->getTexture()->getWidth(), 512);
    EXPECT_EQ(own->getTexture()->getHeight(), 256);
    EXPECT_NE(own->getDepthBuffer(), oldDepth);
    EXPECT_EQ(own->getDepthBuffer()->getWidth(), 512);

    shared->resize(512, 256);
    EXPECT_EQ(shared->getTexture()->getWidth(), 512);
    EXPECT_EQ(shared->getDepthBuffer(), given.get());
    // A depth buffer passed in belongs to the caller: resizing the target replaces the texture but
    // leaves this one as it was.
    EXPECT_EQ(given->getWidth(), 0);
}

TEST_F(TargetTest, TargetOverAnExistingTextureMakesNothing)
{
    RefPointer<Texture> texture(new RecordingTest::RecordingTexture(r.log()));
    texture->initialize(64, 32, 1, 1, PixelFormat::RGBA8, Texture::TextureType2D);
    r.clearCalls();
    // Unlike the constructor that takes a size, this one accepts a null depth buffer without
    // making its own.
    RefPointer<TextureRenderTarget> target(new TextureRenderTarget(texture.get(), nullptr));
    EXPECT_TRUE(r.calls().empty());
    EXPECT_FALSE(target->getOwnDepthBuffer());
    target->prepareRenderTargets(r);
    EXPECT_EQ(r.calls().back(), "setCamera(0,0,64,32)");

    // With no texture left, the camera rectangle falls back to the display size, here 320 by 200.
    target->set(nullptr, nullptr);
    r.open(DisplayMode(320, 200, false, 0), "", nullptr, true, Vector2(), true, true);
    r.clearCalls();
    target->prepareRenderTargets(r);
    EXPECT_EQ(r.calls().back(), "setCamera(0,0,320,200)");
}

TEST_F(TargetTest, ChildrenAreNamedAndCounted)
{
    RefPointer<PrimaryRenderTarget> root(new PrimaryRenderTarget());
    RefPointer<PrimaryRenderTarget> a(new PrimaryRenderTarget());
    a->addChild("inner", new PrimaryRenderTarget());
    root->addChild("a", a);
    root->addChild("b", new PrimaryRenderTarget());
    EXPECT_EQ(root->getChildCount(false), 2);
    // Two direct children plus "inner" below a. The flag decides whether deeper levels are
    // counted.
    EXPECT_EQ(root->getChildCount(true), 3);
    EXPECT_EQ(root->getChild("a"), a.get());
    EXPECT_THROW(root->getChild("missing"), std::out_of_range);

    // Reusing a name replaces the child. The old one loses the parent's reference, which leaves
    // only the local pointer.
    root->addChild("a", new PrimaryRenderTarget());
    EXPECT_EQ(a->getReferenceCount(), 1u);
    root->removeChild("a");
    // Removing an unknown name does nothing, whereas getChild() throws for one.
    root->removeChild("absent");
    EXPECT_EQ(root->getChildCount(true), 1);
}

} // namespace
