// Color.
#include "ZylEngine/Math/Color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using ZylEngine::Math::Color;

namespace {
// Checks how Color packs, parses, converts and combines its four float channels r, g, b and a. The
// conversion tests go both ways: packed integers, hex text and HSV are written from a colour and
// read back into one. Expected values are mostly compared exactly; expectNear is for results that
// may carry rounding. The tests share no state, so they can run in any order.
uint32_t u(int v) { return static_cast<uint32_t>(v); }
void expectNear(const Color& a, const Color& b, float eps = 1e-6f)
{
    EXPECT_NEAR(a.r, b.r, eps);
    EXPECT_NEAR(a.g, b.g, eps);
    EXPECT_NEAR(a.b, b.b, eps);
    EXPECT_NEAR(a.a, b.a, eps);
}
} // namespace

TEST(MathColor, DefaultsAndConstants)
{
    EXPECT_EQ(Color(), Color(0, 0, 0, 0));
    EXPECT_EQ(Color::White, Color(1, 1, 1, 1));
    EXPECT_EQ(Color::Black, Color(0, 0, 0, 1));
    static_assert(sizeof(Color) == 16);
}

TEST(MathColor, PackingTable)
{
    EXPECT_EQ(Color(1, 1, 1, 1).getRGBA(), -1);
    // Channels are truncated, not rounded: 0.5 * 255 = 127.5 packs as 7F. Red takes the top byte
    // in RGBA order, alpha in ARGB order.
    EXPECT_EQ(u(Color(1, 0.5f, 0, 1).getRGBA()), 0xFF7F00FFu);
    EXPECT_EQ(u(Color(1, 0.5f, 0, 1).getARGB()), 0xFFFF7F00u);
    Color c;
    c.setRGBA(static_cast<int>(0xFF7F00FFu));
    EXPECT_EQ(c, Color(1, 127.0f / 255.0f, 0, 1));
    // The same bits read as ARGB: FF is alpha, 7F red, 00 green and FF blue.
    c.setARGB(static_cast<int>(0xFF7F00FFu));
    EXPECT_EQ(c, Color(127.0f / 255.0f, 0, 1, 1));
    // Out-of-range channels pack by their low 8 bits; NaN gives 0 instead of undefined.
    EXPECT_EQ(u(Color(2, 0, 0, 0).getRGBA()) >> 24, 0xFEu);
    EXPECT_EQ(u(Color(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0).getRGBA()), 0u);
}

TEST(MathColor, HexTable)
{
    // The text has six digits and leaves alpha out, so the 0.3 in the first row does not show.
    struct Case { Color c; const char* hex; };
    const Case cases[] = {
        {Color(1, 0.5f, 0, 0.3f), "FF7F00"},
        {Color(0, 0, 0, 0), "000000"},
        {Color(1, 1, 1, 1), "FFFFFF"},
        // Mended: a negative channel clamps to 00 (the digit loop once never ended), a
        // channel above 1 to FF.
        {Color(-0.5f, 0.5f, 2.0f, 1), "007FFF"},
        {Color(-100.0f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 1), "000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.c.getHex(), c.hex);
}

TEST(MathColor, SetHexTable)
{
    // A "0x" prefix, lower case and leading blanks are accepted, "#" is not. A six-digit text sets
    // r, g and b and keeps the old alpha of 0.4.
    struct Case { const char* text; bool parses; };
    const Case cases[] = {
        {"FF7F00", true}, {"ff7f00", true}, {"0xFF7F00", true}, {"  0XFF7F00", true}, {"#FF7F00", false}, {"", false}, {"zz", false},
    };
    for (const Case& c : cases) {
        Color col(0.1f, 0.2f, 0.3f, 0.4f);
        col.setHex(c.text);
        if (c.parses)
            EXPECT_EQ(col, Color(1, 127.0f / 255.0f, 0, 0.4f)) << c.text;
        else
            EXPECT_EQ(col, Color(0.1f, 0.2f, 0.3f, 0.4f)) << c.text; // unchanged
    }
}

TEST(MathColor, HsvTable)
{
    // Hue is counted in turns, not degrees: 1/3 is green, 2/3 blue. A hue of -0.5 wraps to 0.5,
    // and saturation 0 gives grey whatever the hue.
    struct Case { float h, s, v, a; Color expected; };
    const Case cases[] = {
        {0, 1, 1, 1, Color(1, 0, 0, 1)},
        {1.0f / 3.0f, 1, 1, 0.5f, Color(0, 1, 0, 0.5f)},
        {2.0f / 3.0f, 1, 1, 1, Color(0, 0, 1, 1)},
        {0.5f, 0, 0.7f, 1, Color(0.7f, 0.7f, 0.7f, 1)},
        {0.5f, 1, 1, 1, Color(0, 1, 1, 1)},
        {-0.5f, 1, 1, 1, Color(0, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        Color col;
        col.setHSVA(c.h, c.s, c.v, c.a);
        EXPECT_EQ(col, c.expected) << c.h;
    }
    Color a, b;
    a.setHSVA(1.25f, 0.8f, 0.6f, 1);
    b.setHSVA(0.25f, 0.8f, 0.6f, 1);
    EXPECT_EQ(a, b);
}

TEST(MathColor, GetHsv)
{
    // Starting at -1, outside the valid results, shows that getHSV writes 0 for black instead of
    // leaving the outputs alone.
    float h = -1, s = -1, v = -1;
    Color(0, 0, 0, 0.5f).getHSV(h, s, v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, 0.0f);
    Color(1, 0, 1, 0).getHSV(h, s, v);
    EXPECT_FLOAT_EQ(h, 300.0f / 360.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(v, 1.0f);
    // Grey has no hue of its own; it is reported as 0.
    Color(0.5f, 0.5f, 0.5f, 1).getHSV(h, s, v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, 0.5f);
    // Round trip.
    Color c;
    c.setHSVA(0.6f, 0.4f, 0.9f, 1);
    c.getHSV(h, s, v);
    EXPECT_NEAR(h, 0.6f, 1e-5f);
    EXPECT_NEAR(s, 0.4f, 1e-5f);
    EXPECT_NEAR(v, 0.9f, 1e-5f);
}

TEST(MathColor, ArithmeticAndSaturate)
{
    Color s(-0.5f, 0.5f, 1.5f, 2);
    s.saturate();
    EXPECT_EQ(s, Color(0, 0.5f, 1, 1));
    EXPECT_EQ(Color(1, 2, 3, 4) + Color(1, 1, 1, 1), Color(2, 3, 4, 5));
    EXPECT_EQ(Color(1, 2, 3, 4) - Color(1, 1, 1, 1), Color(0, 1, 2, 3));
    EXPECT_EQ(Color(1, 2, 3, 4) * Color(2, 2, 2, 0.5f), Color(2, 4, 6, 2));
    EXPECT_EQ(Color(1, 2, 3, 4) * 0.5f, Color(0.5f, 1, 1.5f, 2));
    // Scalars act on alpha too. Step by step: (2,1,1,1), (2,0,1,1), (3,1,2,2), (2.5,0.5,1.5,1.5),
    // then doubled to (5,1,3,3).
    Color c(1, 1, 1, 1);
    c += Color(1, 0, 0, 0);
    c -= Color(0, 1, 0, 0);
    c += 1.0f;
    c -= 0.5f;
    c *= 2.0f;
    EXPECT_EQ(c, Color(5, 1, 3, 3));
    Color l(1, 1, 1, 1);
    // The factor weighs the colour's own value, not the argument: 1 * 0.25 + 0 * 0.75 = 0.25.
    l.lerp(Color(0, 0, 0, 0), 0.25f);
    EXPECT_EQ(l, Color(0.25f, 0.25f, 0.25f, 0.25f));
    l.lerp(Color(0, 0, 0, 0), Color(1, 2, 3, 4), 0.5f);
    EXPECT_EQ(l, Color(0.5f, 1, 1.5f, 2));
    expectNear(l, Color(0.5f, 1, 1.5f, 2));
}
