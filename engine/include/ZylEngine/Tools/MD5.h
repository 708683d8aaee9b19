#pragma once

#include <cstdint>
#include <string>

namespace ZylEngine::Base {
class Stream;
}

namespace ZylEngine::Tools {

class Buffer;
class ValueMap;

/// A 16-byte MD5 digest in RFC 1321 byte order.
class MD5Digest {
public:
    MD5Digest();
    MD5Digest(const MD5Digest& other) = default;
    MD5Digest& operator=(const MD5Digest& other) = default;

    /// 32 lower-case hex digits.
    std::string getString() const;
    const unsigned char* getBytes() const { return mBytes; }

    bool operator==(const MD5Digest& other) const;
    bool operator!=(const MD5Digest& other) const { return !(*this == other); }

private:
    friend class MD5;
    unsigned char mBytes[16];
};

/// MD5 as RFC 1321 defines it: `update` any number of times, then `finalize` once.
class MD5 {
public:
    MD5();
    MD5(const MD5& other) = default;
    MD5& operator=(const MD5& other) = default;

    void update(const unsigned char* data, unsigned length);
    void update(const std::string& text);
    /// Adds the stream's bytes from its current position to its end, 4096 at a time.
    void update(const Base::Stream& stream);
    void finalize();
    /// Throws "Digest not finalized" before `finalize`.
    const MD5Digest& getDigest() const;

    static std::string getMD5(const std::string& text);
    static std::string getMD5(const Buffer& buffer);
    /// Digest of the map's binary value-map form.
    static std::string getMD5(const ValueMap& values);

private:
    void init();
    void checkNotFinalized() const;
    void transform(const unsigned char block[64]);
    static void encode(unsigned char* output, const uint32_t* input, unsigned length);
    static void decode(uint32_t* output, const unsigned char* input, unsigned length);

    uint32_t mState[4];
    uint32_t mCount[2]; // bits added so far, low word first
    unsigned char mBuffer[64];
    MD5Digest mDigest;
    bool mFinalized;
};

} // namespace ZylEngine::Tools
