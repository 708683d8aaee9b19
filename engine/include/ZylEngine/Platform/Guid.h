#pragma once

#include <cstdint>
#include <string>

namespace ZylEngine::Platform {

/// 128-bit identifier. Its text form, 32 upper-case hexadecimal digits in stored byte
/// order without separators, names tasks, task groups, resources and many objects.
class Guid {
public:
    Guid();
    Guid(const Guid& other) = default;
    explicit Guid(const std::string& text);
    Guid& operator=(const Guid& other) = default;

    const unsigned char* getBytes() const { return mBytes; }

    void reset();
    bool isValid() const;
    /// A new random identifier (version 4 layout), from the kernel's random source.
    void generate();

    std::string getString() const;
    /// Exactly 32 characters: two hex digits per byte, either case, any other character
    /// counting as 0. Any other length gives the null identifier.
    void setString(const std::string& text);

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }
    /// Compares four unsigned 32-bit words read little-endian from the bytes, in order.
    bool operator<(const Guid& other) const;

    static std::string generateString();

private:
    unsigned char mBytes[16];
};

} // namespace ZylEngine::Platform
