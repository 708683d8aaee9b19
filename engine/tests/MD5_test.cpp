/*
 * Checks that a digest depends on the bytes alone and not on how they arrive: as one block, in
 * pieces, or from a stream, a buffer or a value map. An MD5 object follows a fixed order of calls,
 * with updates first, then one finalize, then getDigest, and the tests expect an exception when
 * that order is broken. Helpers build repeatable input and feed it piece by piece, and the
 * one-call getMD5 supplies the value that the step-by-step form must match.
 */
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/MD5.h"
#include "ZylEngine/Tools/ValueMap.h"

#include <gtest/gtest.h>

#include <string>

using ZylEngine::Tools::MD5;
using ZylEngine::Tools::MD5Digest;

namespace {

// pieceSize must not be 0, or the loop would not advance. The last piece may be shorter, since
// substr stops at the end: 65 bytes in pieces of 63 arrive as 63 and 2.
std::string digestOf(const std::string& data, size_t pieceSize)
{
    MD5 md5;
    for (size_t at = 0; at < data.size(); at += pieceSize) {
        const std::string piece = data.substr(at, pieceSize);
        md5.update(reinterpret_cast<const unsigned char*>(piece.data()), static_cast<unsigned>(piece.size()));
    }
    md5.finalize();
    return md5.getDigest().getString();
}

// Bytes vary with their position, so a lost, repeated or swapped piece changes the digest. At i =
// 7 the sum is 917 + 1 = 918, which the mask cuts to 0x96.
std::string patterned(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return data;
}

// Requires the exact message as well as the type. An exception of another type is not caught here
// and fails the test through gtest.
void expectThrows(const std::function<void()>& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), message);
    }
}

// A stream that never reports its end and delivers nothing.
class StuckStream : public ZylEngine::Base::Stream {
public:
    long writeData(const void*, long) override { return 0; }
    long readData(void*, long) const override { return 0; }
    void seek(long) const override {}
    long getPosition() const override { return 0; }
    // Claims ten bytes while the position stays at 0, so neither size nor position tells a reader
    // to stop.
    long getSize() const override { return 10; }
    bool getEndOfStream() const override { return false; }
};

} // namespace

TEST(MD5, Rfc1321TestSuite)
{
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MD5::getMD5(std::string(c.text)), c.digest) << '"' << c.text << '"';
    // Many blocks, and a bit count beyond 32 bits' worth of bytes / 8.
    EXPECT_EQ(MD5::getMD5(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, PiecesGiveTheSameDigestAsOneBlock)
{
    // Lengths around the padding and block edges, cut at awkward piece sizes.
    for (size_t size : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        // Padding needs one byte and the length eight, so 55 bytes still fit a 64-byte block (55 +
        // 1 + 8) and 56 need a second one. 119 and 120 are the same edge one block later.
        const std::string data = patterned(size);
        const std::string whole = digestOf(data, size);
        for (size_t piece : {1u, 3u, 63u, 64u, 65u})
            EXPECT_EQ(digestOf(data, piece), whole) << size << "/" << piece;
    }
    // A copy made half-way carries on independently.
    MD5 first;
    first.update("hello ");
    // The six bytes of "hello " do not fill a block, so the copy must take over the pending bytes
    // as well as the running state.
    MD5 second(first);
    first.update("world");
    second.update("there");
    first.finalize();
    second.finalize();
    EXPECT_EQ(first.getDigest().getString(), MD5::getMD5("hello world"));
    EXPECT_EQ(second.getDigest().getString(), MD5::getMD5("hello there"));
}

TEST(MD5, StreamsFromPositionInChunks)
{
    const std::string data = patterned(10000); // spans several 4096-byte chunks
    ZylEngine::IO::MemoryStream stream(data.data(), static_cast<long>(data.size()));
    MD5 md5;
    md5.update(stream);
    md5.finalize();
    EXPECT_EQ(md5.getDigest().getString(), MD5::getMD5(data));
    EXPECT_TRUE(stream.getEndOfStream());

    // update reads from the current position, not from the start: the remaining 5000 bytes come as
    // 4096 and 904.
    stream.seek(5000);
    MD5 tail;
    tail.update(stream);
    tail.finalize();
    EXPECT_EQ(tail.getDigest().getString(), MD5::getMD5(data.substr(5000)));

    // A finalized digest given a stream already at its end does not throw; with data it does.
    tail.update(stream);
    // Rewinding puts data in front of the finalized digest again, and that is what makes the next
    // update throw.
    stream.seek(0);
    expectThrows([&] { tail.update(stream); }, "Digest has already been finalized");

    // A stream that delivers nothing but never ends does not hang.
    StuckStream stuck;
    MD5 empty;
    // The loop has to stop on a read of 0 bytes, since the end is never reported. Nothing was
    // added, so the digest is that of empty input.
    empty.update(stuck);
    empty.finalize();
    EXPECT_EQ(empty.getDigest().getString(), MD5::getMD5(""));
}

TEST(MD5, FinalizeOnceAndDigestOnlyAfter)
{
    MD5 md5;
    expectThrows([&] { md5.getDigest(); }, "Digest not finalized");
    md5.update("abc");
    md5.finalize();
    expectThrows([&] { md5.finalize(); }, "Digest has already been finalized");
    expectThrows([&] { md5.update("x"); }, "Digest has already been finalized");
    const unsigned char byte = 1;
    // The pointer overload is tried separately from the string one above.
    expectThrows([&] { md5.update(&byte, 1); }, "Digest has already been finalized");
    EXPECT_EQ(md5.getDigest().getString(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5.getDigest().getBytes()[0], 0x90);
}

TEST(MD5Digest, ComparesAllBytes)
{
    auto digest = [](const std::string& text) {
        MD5 md5;
        md5.update(text);
        md5.finalize();
        // The lambda returns a copy, so the digest outlives the local md5.
        return md5.getDigest();
    };
    EXPECT_TRUE(digest("same") == digest("same"));
    EXPECT_FALSE(digest("same") != digest("same"));
    EXPECT_TRUE(digest("same") != digest("samf"));
    const MD5Digest zero;
    EXPECT_EQ(zero.getString(), std::string(32, '0'));
    MD5Digest copy = digest("abc");
    EXPECT_TRUE(copy == digest("abc"));
}

TEST(MD5, BuffersAndValueMaps)
{
    const std::string data = patterned(300);
    ZylEngine::Tools::Buffer buffer;
    buffer.setCopy(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
    EXPECT_EQ(MD5::getMD5(buffer), MD5::getMD5(data));
    EXPECT_EQ(MD5::getMD5(ZylEngine::Tools::Buffer()), "d41d8cd98f00b204e9800998ecf8427e");

    ZylEngine::Tools::ValueMap map, same, other;
    map["name"] = ZylEngine::Tools::Variant(std::string("zyl"));
    map["count"] = ZylEngine::Tools::Variant(3);
    // Filled in the opposite order to map. The equal digests below show that the order of
    // insertion has no effect.
    same["count"] = ZylEngine::Tools::Variant(3);
    same["name"] = ZylEngine::Tools::Variant(std::string("zyl"));
    other = same;
    other["count"] = ZylEngine::Tools::Variant(4);

    ZylEngine::IO::MemoryStream written;
    ZylEngine::Tools::writeValueMapToStream(map, written);
    // Built with an explicit length, because the stream form may contain zero bytes that would cut
    // a C string short.
    const std::string bytes(written.getData(), static_cast<size_t>(written.getSize()));
    EXPECT_EQ(MD5::getMD5(map), MD5::getMD5(bytes));
    EXPECT_EQ(MD5::getMD5(map), MD5::getMD5(same));
    EXPECT_NE(MD5::getMD5(map), MD5::getMD5(other));
}
