/*
 * Computes MD5 digests, either piece by piece or in one call. update gathers input into 64-byte
 * blocks and feeds full ones to transform, which folds them into the four words of mState.
 * finalize pads the message, appends its length in bits and writes the state out as 16 bytes.
 * mCount gives both the message length and the fill of mBuffer. The order is init, the updates,
 * finalize, then getDigest; reading the digest too early or adding bytes too late throws.
 */
#include "ZylEngine/Tools/MD5.h"

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylEngine/Tools/ValueMap.h"

#include <cstring>

namespace ZylEngine::Tools {

namespace {

// Selects bit by bit: where x is 1 the bit comes from y, elsewhere from z. G does the same with z
// choosing between x and y.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// 0x80000001 rotated by 4 gives 0x00000018. n has to stay within 1 to 31, because shifting a
// 32-bit value by 32 is undefined; the steps use 4 to 23.
constexpr uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The sums are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
template <uint32_t (*Round)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a += Round(b, c, d) + x + ac;
    a = rotateLeft(a, s) + b;
}

// The chunk size doesn't affect the digest, because update carries partial blocks over in mBuffer.
constexpr long kStreamChunk = 4096;

} // namespace

MD5Digest::MD5Digest() { std::memset(mBytes, 0, sizeof(mBytes)); }

std::string MD5Digest::getString() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // The high half comes first, so byte 0xA3 reads "a3".
        text[2 * i] = digits[mBytes[i] >> 4];
        text[2 * i + 1] = digits[mBytes[i] & 0x0F];
    }
    return text;
}

bool MD5Digest::operator==(const MD5Digest& other) const { return std::memcmp(mBytes, other.mBytes, 16) == 0; }

MD5::MD5() { init(); }

void MD5::init()
{
    mFinalized = false;
    // A 64-bit count of message bits, with the low word in element 0.
    mCount[0] = mCount[1] = 0;
    mState[0] = 0x67452301;
    mState[1] = 0xefcdab89;
    mState[2] = 0x98badcfe;
    mState[3] = 0x10325476;
    std::memset(mBuffer, 0, sizeof(mBuffer));
    mDigest = MD5Digest();
}

void MD5::checkNotFinalized() const
{
    if (mFinalized)
        throw Exception("Digest has already been finalized");
}

void MD5::update(const unsigned char* data, unsigned length)
{
    checkNotFinalized();
    // Bits divided by 8, modulo 64, gives the number of bytes waiting in mBuffer.
    unsigned index = (mCount[0] >> 3) & 0x3F;
    const uint32_t bits = static_cast<uint32_t>(length) << 3;
    // The sum is smaller than the added bits only when the low word has wrapped, and then one is
    // carried.
    if ((mCount[0] += bits) < bits)
        ++mCount[1];
    // Adds the bits that the shift by 3 pushed out: 2^29 bytes give bits = 0 here and add 1 to the
    // high word.
    mCount[1] += static_cast<uint32_t>(length) >> 29;

    const unsigned partLength = 64 - index;
    unsigned i = 0;
    // With 60 bytes waiting and 10 arriving, 4 complete the block, transform runs once and the
    // other 6 go to the front of mBuffer. Further whole blocks are read straight from the input.
    if (length >= partLength) {
        std::memcpy(mBuffer + index, data, partLength);
        transform(mBuffer);
        for (i = partLength; i + 63 < length; i += 64)
            transform(data + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(mBuffer + index, data + i, length - i);
}

void MD5::update(const std::string& text)
{
    update(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
}

void MD5::update(const Base::Stream& stream)
{
    if (stream.getEndOfStream())
        return;
    unsigned char chunk[kStreamChunk];
    for (;;) {
        const long got = stream.readData(chunk, kStreamChunk);
        // The inner update has this check too, but isn't reached when a read returns nothing.
        checkNotFinalized();
        if (got > 0)
            update(chunk, static_cast<unsigned>(got));
        // A stream that delivers nothing without reporting its end would loop for ever.
        if (got <= 0 || stream.getEndOfStream())
            return;
    }
}

void MD5::finalize()
{
    checkNotFinalized();
    // The remaining 63 bytes are zero. padLength stays between 1 and 64, so the array always
    // suffices and the 0x80 is always written.
    static const unsigned char padding[64] = {0x80};
    unsigned char bits[8];
    // The length has to be saved before padding, since update counts the padding as well.
    encode(bits, mCount, 8);
    const unsigned index = (mCount[0] >> 3) & 0x3F;
    // Padding stops at byte 56 to leave 8 for the length. With 3 bytes waiting it takes 53; with
    // 60 it takes 60 and runs into an extra block.
    const unsigned padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    update(bits, 8);
    encode(mDigest.mBytes, mState, 16);
    std::memset(mBuffer, 0, sizeof(mBuffer));
    // Set last, because the two updates above would throw on a finalized digest.
    mFinalized = true;
}

const MD5Digest& MD5::getDigest() const
{
    if (!mFinalized)
        throw Exception("Digest not finalized");
    return mDigest;
}

// Writes the low byte first whatever the host's byte order: 0x67452301 becomes 01 23 45 67. length
// counts bytes and has to be a multiple of 4.
void MD5::encode(unsigned char* output, const uint32_t* input, unsigned length)
{
    for (unsigned i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xFF);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xFF);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xFF);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xFF);
    }
}

void MD5::decode(uint32_t* output, const unsigned char* input, unsigned length)
{
    for (unsigned i = 0, j = 0; j < length; ++i, j += 4)
        output[i] = uint32_t(input[j]) | uint32_t(input[j + 1]) << 8 | uint32_t(input[j + 2]) << 16 |
                    uint32_t(input[j + 3]) << 24;
}

void MD5::transform(const unsigned char block[64])
{
    // The rounds work on copies because the old state is still needed for the sums at the end.
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3], x[16];
    decode(x, block, 64);

    // Round 1
    step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
    // The four variables change places from step to step, so each one is updated every fourth
    // step.
    step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    step<F>(c, d, a, b, x[2], 17, 0x242070db);
    step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
    step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    step<F>(c, d, a, b, x[6], 17, 0xa8304613);
    step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    step<F>(a, b, c, d, x[8], 7, 0x698098d8);
    step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
    step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    step<F>(a, b, c, d, x[12], 7, 0x6b901122);
    step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    step<F>(c, d, a, b, x[14], 17, 0xa679438e);
    step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    // Round 2
    step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
    // This round takes the words five apart, starting at 1: 1, 6, 11, 0. Round 3 goes three apart
    // from 5, and round 4 seven apart from 0.
    step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
    step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
    step<G>(d, a, b, c, x[10], 9, 0x02441453);
    step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
    step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
    step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
    step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
    step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
    step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Round 3
    step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
    step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
    step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
    step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
    step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
    step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
    step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Round 4
    step<I>(a, b, c, d, x[0], 6, 0xf4292244);
    step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
    step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
    step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
    step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    step<I>(c, d, a, b, x[6], 15, 0xa3014314);
    step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
    step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

std::string MD5::getMD5(const std::string& text)
{
    MD5 md5;
    md5.update(text);
    md5.finalize();
    return md5.getDigest().getString();
}

std::string MD5::getMD5(const Buffer& buffer)
{
    MD5 md5;
    if (buffer.getSize() > 0)
        md5.update(buffer.get(), buffer.getSize());
    md5.finalize();
    return md5.getDigest().getString();
}

std::string MD5::getMD5(const ValueMap& values)
{
    IO::MemoryStream stream;
    writeValueMapToStream(values, stream);
    // Reading has to start again at the first byte written.
    stream.seek(0);
    MD5 md5;
    md5.update(stream);
    md5.finalize();
    return md5.getDigest().getString();
}

} // namespace ZylEngine::Tools
