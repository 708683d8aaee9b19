/*
 * Checks that Compressor writes and reads zlib streams, through Buffer objects as well as raw
 * memory areas, by comparing it with the system zlib loaded at run time. Inputs come from
 * repeatable generators as byte vectors, are wrapped in Buffers for the calls and turned back into
 * vectors to be compared. Streams cross in both directions, so an error that Compressor made the
 * same way when packing and unpacking would still show. Failures must arrive as exceptions with a
 * known message start, and the Buffer form must then leave its output as it was. The zlib function
 * table is loaded on first use and shared by the tests after that.
 */
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Compressor.h"
#include "ZylEngine/Platform/DynamicLibrary.h"
#include "ZylEngine/Tools/Buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

using ZylEngine::IO::Compressor;
using ZylEngine::Tools::Buffer;

namespace {

Buffer bufferOf(const std::vector<unsigned char>& bytes)
{
    Buffer buffer;
    // data() of an empty vector may be null, so nothing is copied then and the caller gets a
    // default Buffer, the form the empty-input test passes on.
    if (!bytes.empty())
        buffer.setCopy(bytes.data(), static_cast<unsigned>(bytes.size()));
    return buffer;
}

std::vector<unsigned char> bytesOf(const Buffer& buffer)
{
    return std::vector<unsigned char>(buffer.get(), buffer.get() + buffer.getSize());
}

// std::mt19937 is fully specified by the standard, so one seed gives the same bytes on every run
// and platform. The cast keeps the low eight bits of each number. Such bytes hardly compress,
// which keeps the packed form about as long as the input.
std::vector<unsigned char> randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

std::vector<unsigned char> textBytes(size_t size)
{
    const std::string words = "terrain page height normal ";
    std::vector<unsigned char> bytes(size);
    // The 27 letters are walked in steps of 7, which shares no factor with 27, and every 13 bytes
    // the walk shifts by one more. At i = 13 the index is (91 + 1) % 27 = 11, an 'e', where the
    // plain step would give 10. The whole pattern comes round after 13 * 27 = 351 bytes, so it
    // looks mixed over short stretches but still packs well.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(words[(i * 7 + i / 13) % words.size()]);
    return bytes;
}

// Compares only the start of the message, so whatever detail follows it may vary. A message
// shorter than the expected text fails, since substr then returns just what there is. Exceptions
// of other types pass through and are reported by the test framework.
void expectThrows(const std::function<void()>& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage().substr(0, message.size()), message);
    }
}

// zlib's own one-shot functions, taken from the system library at run time (the engine
// keeps zlib to itself).
struct Zlib {
    Zlib()
    {
        library.open("libz.so.1");
        // Inside the struct compress2 names the member, not the function from zlib.h, so the cast
        // follows the type of the field. The same holds for the two below.
        compress2 = reinterpret_cast<decltype(compress2)>(library.getProcedure("compress2"));
        uncompress = reinterpret_cast<decltype(uncompress)>(library.getProcedure("uncompress"));
        compressBound = reinterpret_cast<decltype(compressBound)>(library.getProcedure("compressBound"));
    }
    // The pointers below lead into this library, so it has to stay open for as long as they are
    // called.
    ZylEngine::Platform::DynamicLibrary library;
    // reinterpret_cast checks nothing, so these three signatures must match the declarations in
    // zlib.h exactly.
    int (*compress2)(Bytef*, uLongf*, const Bytef*, uLong, int) = nullptr;
    int (*uncompress)(Bytef*, uLongf*, const Bytef*, uLong) = nullptr;
    uLong (*compressBound)(uLong) = nullptr;
};

const Zlib& zlib()
{
    // Built on the first call and kept until the program ends, so the library is opened once and
    // its function pointers stay valid between tests.
    static Zlib instance;
    return instance;
}

std::vector<unsigned char> zlibCompress(const std::vector<unsigned char>& data)
{
    // compressBound gives the largest size the packed form can take, so compress2 cannot run out
    // of room. The variable goes in as the capacity and comes back as the length really written,
    // to which the vector is then cut.
    uLongf size = zlib().compressBound(static_cast<uLong>(data.size()));
    std::vector<unsigned char> out(size);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(zlib().compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(Compressor, BufferRoundTripsInZlibFormat)
{
    const std::vector<std::vector<unsigned char>> inputs = {
        {42},
        textBytes(1000),
        std::vector<unsigned char>(300000, 0), // output many work areas long
        randomBytes(100000, 1),                // compressed form many work areas long
    };
    // Kept across all inputs, while the other calls use a fresh object each time. Comparing the
    // two results shows whether state left from one operation leaks into the next.
    Compressor reused;
    for (const auto& input : inputs) {
        Buffer compressed, restored;
        Compressor().compress(bufferOf(input), compressed);
        Compressor().decompress(compressed, restored);
        EXPECT_EQ(bytesOf(restored), input) << input.size();

        // zlib itself reads what we write, and we read what zlib writes.
        uLongf size = static_cast<uLongf>(input.size());
        // Sized to the input exactly, so zlib returns Z_OK only if the stream unpacks into no more
        // than that.
        std::vector<unsigned char> plain(input.size());
        ASSERT_EQ(zlib().uncompress(plain.data(), &size, compressed.get(), compressed.getSize()), Z_OK);
        EXPECT_EQ(plain, input);
        Buffer fromZlib;
        Compressor().decompress(bufferOf(zlibCompress(input)), fromZlib);
        EXPECT_EQ(bytesOf(fromZlib), input);

        // One object may serve several operations in a row.
        Buffer again, againRestored;
        reused.compress(bufferOf(input), again);
        reused.decompress(again, againRestored);
        // The packed bytes themselves are compared, not just the restored data: a used object must
        // write the same stream as a new one.
        EXPECT_EQ(bytesOf(again), bytesOf(compressed));
        EXPECT_EQ(bytesOf(againRestored), input);
    }
}

// Empty input is neither an error nor a reason to clear the output, in both directions. The bytes
// 1, 2, 3 stand for earlier contents that would be missed.
TEST(Compressor, EmptyInputLeavesOutputAlone)
{
    Buffer output = bufferOf({1, 2, 3});
    Compressor().compress(Buffer(), output);
    EXPECT_EQ(bytesOf(output), (std::vector<unsigned char>{1, 2, 3}));
    Compressor().decompress(Buffer(), output);
    EXPECT_EQ(bytesOf(output), (std::vector<unsigned char>{1, 2, 3}));
}

TEST(Compressor, DamagedDataThrowsAndKeepsOutput)
{
    const std::vector<unsigned char> input = textBytes(50000);
    Buffer compressed;
    Compressor().compress(bufferOf(input), compressed);
    const std::vector<unsigned char> good = bytesOf(compressed);

    std::vector<unsigned char> badHeader = good, badBody = good, badTrailer = good;
    // The low four bits of the first zlib header byte hold the method, 8 for deflate. Flipping all
    // four gives 7, which is no valid method.
    badHeader[0] ^= 0x0F;
    badBody[good.size() / 2] ^= 0xFF;
    // The stream ends with the Adler-32 checksum of the plain data. With one bit of it changed the
    // body still decodes in full, so only the final comparison can find the damage.
    badTrailer.back() ^= 0x01;
    const std::vector<std::vector<unsigned char>> damaged = {
        badHeader,
        badBody,
        badTrailer,
        std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), // truncated
        std::vector<unsigned char>(good.begin(), good.end() - 1),                 // trailer cut
        {0x78},
        randomBytes(5000, 7),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        // A new marker for each case, so that a partly written or cleared output shows up in the
        // case that caused it.
        Buffer output = bufferOf({9});
        expectThrows([&] { Compressor().decompress(bufferOf(damaged[i]), output); }, "zlib decompression error");
        EXPECT_EQ(bytesOf(output), (std::vector<unsigned char>{9})) << i;
    }
}

TEST(Compressor, DecompressionStopsAtOutputLimit)
{
    const std::vector<unsigned char> input(1 << 20, 'z'); // 1 MiB from about a kilobyte
    Buffer compressed;
    Compressor().compress(bufferOf(input), compressed);
    // Makes sure the packed form is tiny, so the errors below come from the size of the output and
    // not of the input.
    ASSERT_LT(compressed.getSize(), 5000u);

    Buffer output = bufferOf({9});
    expectThrows([&] { Compressor().decompress(compressed, output, 100000); }, "zlib decompression error");
    EXPECT_EQ(bytesOf(output), (std::vector<unsigned char>{9}));
    // One byte short of the 1048576 needed. The limit has to hold to the byte, not just to the
    // next full work area.
    expectThrows([&] { Compressor().decompress(compressed, output, (1 << 20) - 1); }, "zlib decompression error");

    Compressor().decompress(compressed, output, 1 << 20); // exactly the limit is fine
    EXPECT_EQ(output.getSize(), 1u << 20);
}

TEST(Compressor, RawAreas)
{
    const std::vector<unsigned char> input = textBytes(20000);
    // Room for the worst case, so the first compress call cannot fail for lack of space.
    std::vector<unsigned char> packed(zlib().compressBound(static_cast<uLong>(input.size())));
    Compressor compressor;
    // The raw form returns the number of bytes written; the rest of the area is not part of the
    // stream and must not be passed on to decompress.
    const unsigned packedSize = compressor.compress(input.data(), static_cast<unsigned>(input.size()), packed.data(),
                                                    static_cast<unsigned>(packed.size()));
    ASSERT_GT(packedSize, 0u);
    ASSERT_LT(packedSize, input.size());

    std::vector<unsigned char> restored(input.size());
    EXPECT_EQ(compressor.decompress(packed.data(), packedSize, restored.data(), static_cast<unsigned>(restored.size())),
              input.size());
    EXPECT_EQ(restored, input);

    // Half of what the same input was just seen to need, so compress has to run out of room.
    std::vector<unsigned char> small(packedSize / 2);
    expectThrows([&] { compressor.compress(input.data(), static_cast<unsigned>(input.size()), small.data(),
                                           static_cast<unsigned>(small.size())); },
                 "zlib compression error");
    expectThrows([&] { compressor.decompress(packed.data(), packedSize, restored.data(), 100); },
                 "zlib decompression error");
    // Here the output area is large enough and the input ends too early, the opposite of the case
    // before.
    expectThrows([&] { compressor.decompress(packed.data(), packedSize / 2, restored.data(),
                                             static_cast<unsigned>(restored.size())); },
                 "zlib decompression error");
    // Still usable after the errors.
    EXPECT_EQ(compressor.decompress(packed.data(), packedSize, restored.data(), static_cast<unsigned>(restored.size())),
              input.size());
}

TEST(Compressor, CopiesOwnTheirStreams)
{
    const std::vector<unsigned char> input = textBytes(3000);
    // Held by a plain pointer so that it can be destroyed before the copies are first used.
    auto* original = new Compressor;
    Compressor copy(*original);
    Compressor assigned;
    // Assigns over an object that already exists, which runs the assignment operator; the line
    // that makes copy runs the copy constructor.
    assigned = *original;
    delete original; // the copies must not lose anything with it
    Buffer packed, restored;
    copy.compress(bufferOf(input), packed);
    assigned.decompress(packed, restored);
    EXPECT_EQ(bytesOf(restored), input);
}

// The raw-area form decodes whole streams in one go; it must read every stream zlib writes
// (any level, stored blocks, more room than needed, bytes after the stream) as zlib does, and
// refuse what zlib refuses.
TEST(Compressor, RawAreaDecodesLikeZlib)
{
    std::vector<unsigned char> heights(200000);
    // Groups of four bytes share a value from 0 to 6, with 60 added to the last of each. Bytes 4
    // to 7 are 1, 1, 1, 61, and the pattern returns after 28 bytes, which gives many matches at
    // short distances.
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = static_cast<unsigned char>((i / 4) % 7 + (i % 4 == 3 ? 60 : 0));
    const std::vector<std::vector<unsigned char>> inputs = {{0}, textBytes(70000), heights, randomBytes(90000, 3)};
    Compressor compressor;
    for (const auto& input : inputs) {
        for (int level : {0, 1, 6, 9}) {
            uLongf packedSize = zlib().compressBound(static_cast<uLong>(input.size()));
            // compress2 lowers packedSize to the true length, so the filler starts right behind
            // the stream and at least 16 bytes of it are there to read.
            std::vector<unsigned char> packed(packedSize + 16, 0xAB); // bytes after the stream
            ASSERT_EQ(zlib().compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), level),
                      Z_OK);
            std::vector<unsigned char> expected(input.size() + 100), ours(input.size() + 100, 0);
            uLongf expectedSize = static_cast<uLongf>(expected.size());
            ASSERT_EQ(zlib().uncompress(expected.data(), &expectedSize, packed.data(), packedSize), Z_OK);
            expected.resize(expectedSize);
            // The same stream is decoded with its exact length and with 16 filler bytes counted
            // in; the result must not differ.
            for (unsigned extra : {0u, 16u}) {
                const unsigned size = compressor.decompress(packed.data(), static_cast<unsigned>(packedSize) + extra,
                                                            ours.data(), static_cast<unsigned>(ours.size()));
                // The size returned is that of the decoded data, not of the area, which is 100
                // bytes longer.
                ASSERT_EQ(size, expected.size()) << input.size() << " level " << level;
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ours.begin()));
            }
        }

        // Damage anywhere is a clear error, never a silent wrong result.
        uLongf packedSize = zlib().compressBound(static_cast<uLong>(input.size()));
        std::vector<unsigned char> packed(packedSize);
        ASSERT_EQ(zlib().compress2(packed.data(), &packedSize, input.data(), static_cast<uLong>(input.size()), 6), Z_OK);
        // Cuts off the unused room, so that back() below is the last byte of the checksum.
        packed.resize(packedSize);
        std::vector<unsigned char> header = packed, trailer = packed, dictionary = packed;
        header[0] ^= 0x0F;
        trailer.back() ^= 0x01;
        // A preset dictionary we never have, with a valid header check.
        const int flags = (dictionary[1] & 0xC0) | 0x20;
        // The two header bytes, read as one big-endian number, must be a multiple of 31. For 0x78
        // 0x9C, flags becomes 0xA0, and 30720 + 160 leaves 4, so 27 is added: 0x78 0xBB is 30907 =
        // 31 * 997. The outer % 31 turns 31 into 0 when the number already fits. The low five bits
        // of flags are clear, so the OR acts as an addition.
        dictionary[1] = static_cast<unsigned char>(flags | (31 - (dictionary[0] * 256 + flags) % 31) % 31);
        // Large enough for the undamaged data, so lack of room cannot be what causes the errors.
        // The one compressor is kept through all of them and must go on working for the next
        // input.
        std::vector<unsigned char> output(input.size());
        const std::vector<std::vector<unsigned char>> damaged = {
            header, trailer, dictionary, std::vector<unsigned char>(packed.begin(), packed.end() - 1),
            std::vector<unsigned char>(packed.begin(), packed.begin() + packed.size() / 2)};
        for (size_t i = 0; i < damaged.size(); ++i) {
            SCOPED_TRACE(std::to_string(input.size()) + " bytes, damage " + std::to_string(i));
            expectThrows([&] { compressor.decompress(damaged[i].data(), static_cast<unsigned>(damaged[i].size()),
                                                     output.data(), static_cast<unsigned>(output.size())); },
                         "zlib decompression error");
        }
    }
}
