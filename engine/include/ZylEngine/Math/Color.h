#pragma once

#include <string>

namespace ZylEngine::Math {

/// Four float channels r, g, b, a (nominal range 0..1; nothing clamps except
/// saturate). The default is (0, 0, 0, 0). Packed forms hold one byte per channel, the low 8
/// bits of trunc(channel × 255).
class Color {
public:
    float r;
    float g;
    float b;
    float a;

    static const Color White;       // (1, 1, 1, 1)
    static const Color Black;       // (0, 0, 0, 1)
    static const Color Transparent; // (0, 0, 0, 0)

    Color() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    Color(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    Color(const Color&) = default;
    Color& operator=(const Color&) = default;

    void set(float nr, float ng, float nb, float na) { r = nr; g = ng; b = nb; a = na; }

    /// r = bits 24–31 / 255, g = 16–23, b = 8–15, a = 0–7.
    void setRGBA(int packed);
    /// a = bits 24–31 / 255, r = 16–23, g = 8–15, b = 0–7.
    void setARGB(int packed);
    int getRGBA() const;
    int getARGB() const;

    /// Six upper-case hexadecimal digits RRGGBB (alpha not included). Each channel byte is
    /// trunc(channel × 255) clamped to 0..255, so a channel outside 0..1 gives 00 or FF.
    std::string getHex() const;
    /// Reads one hexadecimal number as "%X" does (leading white space and "0x" skipped);
    /// r, g, b from bits 16–23, 8–15, 0–7; alpha unchanged. A text without a hexadecimal
    /// number leaves the colour unchanged.
    void setHex(const std::string& text);

    /// From hue (0..1, one turn, wrapped), saturation, value and alpha.
    void setHSVA(float h, float s, float v, float a);
    /// Hue (0..1), saturation and value; alpha is not reported.
    void getHSV(float& h, float& s, float& v) const;

    /// Clamps each of the four channels to [0, 1].
    void saturate();

    /// this := o + (this - o)·t on all four channels.
    void lerp(const Color& o, float t);
    /// this := a + (b - a)·t on all four channels.
    void lerp(const Color& a, const Color& b, float t);

    Color operator+(const Color& o) const { return Color(r + o.r, g + o.g, b + o.b, a + o.a); }
    Color operator-(const Color& o) const { return Color(r - o.r, g - o.g, b - o.b, a - o.a); }
    Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a * o.a); }
    Color& operator+=(const Color& o) { r += o.r; g += o.g; b += o.b; a += o.a; return *this; }
    Color& operator-=(const Color& o) { r -= o.r; g -= o.g; b -= o.b; a -= o.a; return *this; }
    Color& operator+=(float s) { r += s; g += s; b += s; a += s; return *this; }
    Color& operator-=(float s) { r -= s; g -= s; b -= s; a -= s; return *this; }
    Color operator*(float s) const { return Color(r * s, g * s, b * s, a * s); }
    Color& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

} // namespace ZylEngine::Math
