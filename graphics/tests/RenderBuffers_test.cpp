/*
 * Fills vertex and index buffers made by a recording backend and checks the bytes stored, the lock
 * state and the exception messages. A test locks a buffer, writes through typed calls and unlocks;
 * the bytes written must match the buffer's size exactly, or the write or the unlock throws. The
 * buffer manager owns a reference to what it creates, so the fixture and the tests hold their own.
 * Destruction, release and restore are checked through the renderer's call log, where buffers
 * appear under their labels. Vertex declarations are checked for sizes and offsets without a
 * renderer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/VertexDeclaration.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using namespace ZylEngine::Math;
using ZylEngine::Tools::RefPointer;
using RecordingTest::RecordingEnvironment;
using RecordingTest::RecordingIndexBuffer;
using RecordingTest::RecordingVertexBuffer;

namespace {

// Turns a thrown engine exception into its text, so one comparison checks both that the action
// threw and why. When nothing is thrown the placeholder text makes that comparison fail;
// exceptions of other types pass through to the test framework.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZylEngine::Exception& e) {
        return e.getMessage();
    }
    return "(no exception)";
}

class BufferTest : public ::testing::Test {
protected:
    // Makes a buffer of 20 bytes by 6 vertices, 120 bytes in all. The returned reference stays
    // valid while held keeps the buffer; a second call in the same test replaces that reference.
    RecordingVertexBuffer& quadSizedBuffer()
    {
        auto* buffer = static_cast<RecordingVertexBuffer*>(env.buffers().createVertexBuffer(20, 6, 0));
        held = buffer;
        return *buffer;
    }

    // Each pair is 12 + 8 = 20 bytes, exactly one vertex of the fixture's buffer. The index goes
    // into the first and the last float, so a test can tell which vertex landed where.
    void writePairs(VertexBuffer& buffer, int pairs)
    {
        for (int i = 0; i < pairs; ++i) {
            buffer.writeVector3(Vector3(float(i), 2.0f, 3.0f));
            buffer.writeVector2(Vector2(0.5f, float(i)));
        }
    }

    // Declared before held, so it is destroyed after it: the buffer reference is dropped while the
    // environment still exists.
    RecordingEnvironment env;
    RefPointer<VertexBuffer> held;
};

TEST_F(BufferTest, SixPairsFillTheBufferAndUnlockCleanly)
{
    RecordingVertexBuffer& buffer = quadSizedBuffer();
    buffer.lockStream(LockNormal);
    writePairs(buffer, 6);
    buffer.unlockStream();

    EXPECT_FALSE(buffer.locked);
    EXPECT_EQ(buffer.getWrittenBytes(), 120u);
    ASSERT_EQ(buffer.data.size(), 120u);
    float last[5];
    // The last vertex starts at 5 * 20 = 100 and holds 5, 2, 3, 0.5, 5.
    std::memcpy(last, buffer.data.data() + 100, sizeof(last));
    EXPECT_EQ(last[0], 5.0f);
    EXPECT_EQ(last[2], 3.0f);
    EXPECT_EQ(last[3], 0.5f);
    EXPECT_EQ(last[4], 5.0f);
}

TEST_F(BufferTest, UnderwrittenFillThrowsAndLeavesTheBufferUnlocked)
{
    RecordingVertexBuffer& buffer = quadSizedBuffer();
    buffer.lockStream(LockNormal);
    writePairs(buffer, 5);
    // Five pairs make 100 of 120 bytes. The unlock still happens, once, and the exception follows
    // it, so a short fill does not leave the buffer locked.
    EXPECT_EQ(messageOf([&] { buffer.unlockStream(); }), "Underwrote Vertex Buffer.");
    EXPECT_FALSE(buffer.locked);
    EXPECT_EQ(buffer.unlockCount, 1);

    // The buffer can be filled again afterwards.
    buffer.lockStream(LockNormal);
    // Locking restarts the byte count; if the earlier 100 bytes still counted, the second pair
    // here would already overrun.
    writePairs(buffer, 6);
    EXPECT_NO_THROW(buffer.unlockStream());
}

TEST_F(BufferTest, OverwritingThrowsBeforeWritingPastTheEnd)
{
    RecordingVertexBuffer& buffer = quadSizedBuffer();
    buffer.lockStream(LockNormal);
    writePairs(buffer, 6);
    // The buffer is full at this point, so the copy shows whether the refused float changes any
    // byte.
    const std::vector<uint8_t> before = buffer.data;

    // The refused write unlocks the buffer itself, so the caller has no unlock left to do, and the
    // count stays at 120.
    EXPECT_EQ(messageOf([&] { buffer.writeFloat(1.0f); }), "Overwrote Vertex Buffer.");
    EXPECT_EQ(buffer.data, before);
    EXPECT_FALSE(buffer.locked);
    EXPECT_EQ(buffer.getWrittenBytes(), 120u);

    // A write that straddles the end is refused whole: nothing of it lands.
    buffer.lockStream(LockNormal);
    writePairs(buffer, 5);
    // Brings the count to 112, leaving 8 bytes. The next vector needs 12 and would end at 124, so
    // it is refused even though its first two floats would fit.
    buffer.writeVector3(Vector3(9.0f, 9.0f, 9.0f));
    std::vector<uint8_t> partial = buffer.data;
    EXPECT_EQ(messageOf([&] { buffer.writeVector3(Vector3(7.0f, 7.0f, 7.0f)); }), "Overwrote Vertex Buffer.");
    EXPECT_EQ(buffer.data, partial);
    EXPECT_FALSE(buffer.locked);
}

TEST_F(BufferTest, WritesAdvanceByTheirSizes)
{
    struct Case {
        const char* name;
        std::function<void(VertexBuffer&)> write;
        unsigned bytes;
    };
    // The byte counts are what each write must advance by. A color takes 16 bytes through
    // writeColor, unlike the 4 bytes of a packed color component in a vertex declaration.
    const Case cases[] = {
        {"float", [](VertexBuffer& b) { b.writeFloat(1.0f); }, 4},
        {"int32", [](VertexBuffer& b) { b.writeInt32(-1); }, 4},
        {"int16", [](VertexBuffer& b) { b.writeInt16(0x12345); }, 2},
        {"vector2", [](VertexBuffer& b) { b.writeVector2(Vector2()); }, 8},
        {"vector3", [](VertexBuffer& b) { b.writeVector3(Vector3()); }, 12},
        {"vector4", [](VertexBuffer& b) { b.writeVector4(Vector4(1, 2, 3, 4)); }, 16},
        {"color", [](VertexBuffer& b) { b.writeColor(Color(1, 2, 3, 4)); }, 16},
        {"matrix", [](VertexBuffer& b) { b.writeMatrix(Matrix(true)); }, 64},
        {"raw", [](VertexBuffer& b) { const char bytes[7] = {}; b.write(bytes, 7); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One vertex of exactly the expected size makes the test strict both ways: a larger write
        // would overrun and a smaller one would fail at unlock.
        auto* buffer = static_cast<RecordingVertexBuffer*>(env.buffers().createVertexBuffer(int(c.bytes), 1, 0));
        RefPointer<VertexBuffer> hold(buffer);
        buffer->lockStream(LockNormal);
        c.write(*buffer);
        EXPECT_EQ(buffer->getWrittenBytes(), c.bytes);
        EXPECT_NO_THROW(buffer->unlockStream());
    }
    auto* small = static_cast<RecordingVertexBuffer*>(env.buffers().createVertexBuffer(2, 1, 0));
    RefPointer<VertexBuffer> hold(small);
    small->lockStream(LockNormal);
    small->writeInt16(0x12345);
    // 0x12345 does not fit in 16 bits, so 0x2345 is kept, stored low byte first.
    EXPECT_EQ(small->data[0], 0x45);
    EXPECT_EQ(small->data[1], 0x23);
}

TEST_F(BufferTest, IndexBufferChecksAfterUnlocking)
{
    auto* buffer = static_cast<RecordingIndexBuffer*>(env.buffers().createIndexBuffer(3, Index16, 0));
    RefPointer<IndexBuffer> hold(buffer);
    // Three 16-bit indices take 3 * 2 = 6 bytes.
    ASSERT_EQ(buffer->data.size(), 6u);

    buffer->lockStream(LockNormal);
    buffer->writeInt32(1);
    // writeInt32 takes 4 bytes whatever the index format. After the first call 2 of the 6 bytes
    // are left, so the second is refused and the buffer is unlocked.
    EXPECT_EQ(messageOf([&] { buffer->writeInt32(2); }), "Overwrote Index Buffer.");
    EXPECT_FALSE(buffer->locked);

    buffer->lockStream(LockNormal);
    buffer->writeInt16(1);
    buffer->writeInt16(2);
    // Two 16-bit writes make 4 of 6 bytes; the count began again at the lock.
    EXPECT_EQ(messageOf([&] { buffer->unlockStream(); }), "Underwrote Index Buffer.");
    EXPECT_FALSE(buffer->locked);

    auto* wide = static_cast<RecordingIndexBuffer*>(env.buffers().createIndexBuffer(2, Index32, 0));
    RefPointer<IndexBuffer> holdWide(wide);
    wide->lockStream(LockNormal);
    // 70000 is above 65535, so it reads back intact only if all 32 bits are stored.
    wide->writeInt32(70000);
    wide->writeInt32(3);
    EXPECT_NO_THROW(wide->unlockStream());
    uint32_t first = 0;
    std::memcpy(&first, wide->data.data(), 4);
    EXPECT_EQ(first, 70000u);
}

TEST(VertexDeclarationTest, SizesOffsetsAndUnknownTypes)
{
    // Indexed by the component type's number; 10 and -1 below lie just outside the two ends of the
    // range.
    const int sizes[] = {4, 8, 12, 16, 2, 4, 6, 8, 4, 4};
    for (int type = 0; type < 10; ++type)
        EXPECT_EQ(VertexDeclaration::getComponentSize(type), sizes[type]) << type;
    EXPECT_EQ(messageOf([] { VertexDeclaration::getComponentSize(10); }), "Unknown component type:10");
    EXPECT_EQ(messageOf([] { VertexDeclaration::getComponentSize(-1); }), "Unknown component type:-1");

    RefPointer<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 12, 0);
    declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 20, 1);
    declaration->addComponent(1, SemanticColor, ComponentPackedColor, 0, 0);
    // The size sums all the components, including the one added with a different first argument.
    // The offset lookup returns the first match, 12 rather than 20, and gives -1 for a semantic
    // that was not added.
    EXPECT_EQ(declaration->getVertexSize(), 12 + 8 + 8 + 4);
    EXPECT_EQ(declaration->getComponentOffset(SemanticTextureCoordinate), 12);
    EXPECT_EQ(declaration->getComponentOffset(SemanticNormal), -1);
    EXPECT_EQ(declaration->getComponent(2).index, 1);

    // Adding an unknown type is accepted; the error comes when the size is computed.
    declaration->addComponent(0, SemanticNormal, VertexComponentType(42), 28, 0);
    EXPECT_EQ(messageOf([&] { declaration->getVertexSize(); }), "Unknown component type:42");
    declaration->clear();
    EXPECT_EQ(declaration->getComponentCount(), 0);
}

TEST_F(BufferTest, FlushDropsOnlyBuffersNobodyElseHolds)
{
    // Held by reference, so entries logged later in the test show up in it.
    auto& log = env.renderer().calls();
    RefPointer<VertexBuffer> kept(env.buffers().createVertexBuffer(4, 1, 0));
    const std::string keptLabel = static_cast<RecordingVertexBuffer*>(kept.get())->label;
    auto* dropped = static_cast<RecordingVertexBuffer*>(env.buffers().createVertexBuffer(4, 1, 0));
    // Copied now because the flush destroys this buffer, after which dropped must not be used.
    const std::string droppedLabel = dropped->label;
    env.buffers().createIndexBuffer(3, Index16, 0);
    env.buffers().createDepthBuffer();
    EXPECT_EQ(env.buffers().getVertexBufferCount(), 2u);

    env.buffers().flush();
    EXPECT_EQ(env.buffers().getVertexBufferCount(), 1u);
    EXPECT_EQ(env.buffers().getIndexBufferCount(), 0u);
    EXPECT_EQ(env.buffers().getDepthBufferCount(), 0u);
    EXPECT_NE(std::find(log.begin(), log.end(), "~" + droppedLabel), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "~" + keptLabel), log.end());

    // Giving up the last outside reference does not destroy the buffer, since the manager still
    // holds its own; the next flush does.
    kept.release();
    EXPECT_EQ(std::find(log.begin(), log.end(), "~" + keptLabel), log.end());
    env.buffers().flush();
    EXPECT_NE(std::find(log.begin(), log.end(), "~" + keptLabel), log.end());
}

TEST_F(BufferTest, ReleaseAndRestoreRunIndexThenVertexThenDepth)
{
    RefPointer<VertexBuffer> v(env.buffers().createVertexBuffer(4, 1, 0));
    RefPointer<IndexBuffer> i(env.buffers().createIndexBuffer(1, Index16, 0));
    RefPointer<DepthBuffer> d(env.buffers().createDepthBuffer());
    const std::string vl = static_cast<RecordingVertexBuffer*>(v.get())->label;
    const std::string il = static_cast<RecordingIndexBuffer*>(i.get())->label;
    const std::string dl = static_cast<RecordingTest::RecordingDepthBuffer*>(d.get())->label;
    env.renderer().clearCalls();
    env.buffers().releaseResources();
    env.buffers().restoreResources();
    // The buffers were created vertex first, so this order comes from the manager handling one
    // kind after another, not from creation order.
    EXPECT_EQ(env.renderer().calls(),
              (std::vector<std::string>{il + ".release", vl + ".release", dl + ".release", il + ".restore",
                                        vl + ".restore", dl + ".restore"}));
}

} // namespace
