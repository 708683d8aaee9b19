/*
 * Holds a colour as four float channels, nominally 0 to 1, and converts it to and from packed
 * integers, hexadecimal text and hue, saturation and value. Writing to bytes truncates channel ×
 * 255, and reading divides the byte by 255. The packed forms keep only the low eight bits of a
 * channel while the text form clamps, so call saturate() before packing a colour that may be out
 * of range. Hue is a fraction of a full turn, not degrees. Hexadecimal text and getHSV() leave
 * alpha out.
 */
#include "ZylEngine/Math/Color.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ZylEngine::Math {

const Color Color::White(1.0f, 1.0f, 1.0f, 1.0f);
const Color Color::Black(0.0f, 0.0f, 0.0f, 1.0f);
const Color Color::Transparent(0.0f, 0.0f, 0.0f, 0.0f);

namespace {

/// trunc(channel × 255) as a whole number; NaN and values beyond the 32-bit range give 0
/// (a plain conversion to int is undefined there).
int64_t channelValue(float channel)
{
    const float v = channel * 255.0f;
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return 0;
    return static_cast<int64_t>(std::trunc(v));
}

// Wraps instead of clamping: 2.0 becomes 510, whose low byte is 254, and -1.0 becomes -255, which
// gives 1.
uint32_t channelByte(float channel) { return static_cast<uint32_t>(channelValue(channel)) & 0xFFu; }

// Keeps the value within a byte, so no channel can carry into its neighbour when getHex() adds
// them up.
uint32_t clampedChannelByte(float channel)
{
    const int64_t v = channelValue(channel);
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

float byteOf(uint32_t packed, int shift) { return static_cast<float>((packed >> shift) & 0xFFu) / 255.0f; }

} // namespace

void Color::setRGBA(int packed)
{
    // Shifting is done unsigned, since a top byte of 0x80 or more makes the int negative.
    const uint32_t p = static_cast<uint32_t>(packed);
    r = byteOf(p, 24);
    g = byteOf(p, 16);
    b = byteOf(p, 8);
    a = byteOf(p, 0);
}

void Color::setARGB(int packed)
{
    const uint32_t p = static_cast<uint32_t>(packed);
    a = byteOf(p, 24);
    r = byteOf(p, 16);
    g = byteOf(p, 8);
    b = byteOf(p, 0);
}

int Color::getRGBA() const
{
    const uint32_t p = (channelByte(r) << 24) | (channelByte(g) << 16) | (channelByte(b) << 8) | channelByte(a);
    return static_cast<int>(p);
}

int Color::getARGB() const
{
    const uint32_t p = (channelByte(a) << 24) | (channelByte(r) << 16) | (channelByte(g) << 8) | channelByte(b);
    return static_cast<int>(p);
}

// Gives six upper-case digits without a prefix: (1, 0.5, 0) becomes FF7F00, as 127.5 truncates to
// 127.
std::string Color::getHex() const
{
    const uint32_t value = (clampedChannelByte(r) << 16) + (clampedChannelByte(g) << 8) + clampedChannelByte(b);
    char text[16];
    std::snprintf(text, sizeof(text), "%06X", static_cast<unsigned>(value));
    return text;
}

void Color::setHex(const std::string& text)
{
    // "%X": leading white space, an optional sign, an optional "0x", then hexadecimal digits.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a digit follows it. In "0xg" the 0 itself is read as the
    // number, giving black.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    if (i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])))
        return; // no hexadecimal number: the colour stays as it is
    uint32_t value = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = text[i];
        const uint32_t digit = std::isdigit(static_cast<unsigned char>(c))
                                   ? static_cast<uint32_t>(c - '0')
                                   : static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
        // Digits fill from the right, so "123" means 000123. With more than six digits only the
        // last six count, as higher bits are shifted out or ignored.
        value = (value << 4) | digit;
    }
    // Negation wraps in 32 bits, so "-1" gives FFFFFF, white.
    if (negative)
        value = 0u - value;
    r = byteOf(value, 16);
    g = byteOf(value, 8);
    b = byteOf(value, 0);
}

void Color::setHSVA(float h, float s, float v, float alpha)
{
    // Hue is brought into one turn: 1.25 becomes 450 and then 90 degrees, -0.25 becomes -90 and
    // then 270.
    float H = h * 360.0f;
    if (H >= 360.0f)
        H = H - std::trunc(H / 360.0f) * 360.0f;
    if (H < 0.0f)
        H = H + (1.0f - std::trunc(H / 360.0f)) * 360.0f;

    if (s == 0.0f) {
        r = g = b = v;
        a = alpha;
        return;
    }

    // The turn has six sectors of 60 degrees; i is the sector and f the position in it. At 90
    // degrees x is 1.5, so with s and v at 1 sector 1 gives (0.5, 1, 0).
    const float x = static_cast<float>(static_cast<double>(H) / 60.0);
    const float fl = std::floor(x);
    // Converting NaN or a huge float to int is undefined, so such values become -1 and match no
    // case.
    const int i = (fl > -1000.0f && fl < 1000.0f) ? static_cast<int>(fl) : -1;
    const float f = x - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - f * s) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    // In each sector one channel holds v, one holds the low value p, and the third falls along q
    // or rises along t.
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
    default: break; // only when the wrapped hue is exactly 360 (or not a number)
    }
    a = alpha;
}

void Color::getHSV(float& h, float& s, float& v) const
{
    float mx = r, mn = r;
    if (g > mx) mx = g;
    if (b > mx) mx = b;
    if (g < mn) mn = g;
    if (b < mn) mn = b;
    v = mx;
    const float delta = mx - mn;
    // Black, and grey further down, have no hue; returning early avoids dividing by zero.
    if (mx == 0.0f) {
        s = 0.0f;
        h = 0.0f;
        return;
    }
    s = delta / mx;
    if (s == 0.0f) {
        h = 0.0f;
        return;
    }
    const float rc = (mx - r) / delta;
    const float gc = (mx - g) / delta;
    const float bc = (mx - b) / delta;
    // The largest channel picks the base, 0 for red, 2 for green and 4 for blue, and the other two
    // shift it by at most one sector. (0.5, 1, 0) gives 2 + 0.5 - 1 = 1.5, so 90 degrees, returned
    // as 0.25.
    if (r == mx)
        h = bc - gc;
    else if (g == mx)
        h = 2.0f + rc - bc;
    else
        h = 4.0f + gc - rc;
    h = h * 60.0f;
    if (h < 0.0f)
        h = h + 360.0f;
    h = h / 360.0f;
}

void Color::saturate()
{
    float* channels[4] = {&r, &g, &b, &a};
    for (float* c : channels) {
        if (*c < 0.0f)
            *c = 0.0f;
        else if (*c > 1.0f)
            *c = 1.0f;
    }
}

// Here t = 0 gives o and t = 1 keeps this colour, the reverse of the two-colour form below, where
// t = 0 gives its first argument.
void Color::lerp(const Color& o, float t) { *this = o + (*this - o) * t; }
void Color::lerp(const Color& ca, const Color& cb, float t) { *this = ca + (cb - ca) * t; }

} // namespace ZylEngine::Math
