/*
 * Converts the engine's math values to text and back. The StringTo functions take their numbers
 * from readNumbers, which throws when the text holds too few, and the writers other than the
 * matrix one share writeNumbers. A rectangle is held as four edges, while its usual text form
 * gives left, top, width and height, so that pair of functions converts between the two. A matrix
 * is only written, as a bordered table.
 */
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Math/Vector4.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::Tools {

namespace {

/// The first count numbers of text; fewer pieces than that throw with the type's name.
std::vector<float> readNumbers(const std::string& text, size_t count, const char* typeName)
{
    const StringList pieces = SplitString(text, ", ", false, true, false);
    if (pieces.size() < count)
        throw Exception(std::string("Not enough tokens in ") + typeName + " string");
    // The check above keeps pieces[i] in range; pieces after the first count are ignored, so three
    // numbers read as a vector2 give the first two.
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = StringToFloat(pieces[i]);
    return values;
}

std::string writeNumbers(std::initializer_list<float> values, const char* separator)
{
    std::string text;
    for (float value : values) {
        // Text is empty only before the first number, so separators fall between numbers and not
        // at either end.
        if (!text.empty())
            text += separator;
        text += FloatToString(value, 6);
    }
    return text;
}

} // namespace

Math::Vector2 StringToVector2(const std::string& text)
{
    const auto v = readNumbers(text, 2, "vector2");
    return Math::Vector2(v[0], v[1]);
}

std::string Vector2ToString(const Math::Vector2& value)
{
    return writeNumbers({value.x, value.y}, ", ");
}

Math::Vector3 StringToVector3(const std::string& text)
{
    const auto v = readNumbers(text, 3, "vector3");
    return Math::Vector3(v[0], v[1], v[2]);
}

std::string Vector3ToString(const Math::Vector3& value)
{
    return writeNumbers({value.x, value.y, value.z}, ",");
}

Math::Vector4 StringToVector4(const std::string& text)
{
    const auto v = readNumbers(text, 4, "vector4");
    return Math::Vector4(v[0], v[1], v[2], v[3]);
}

std::string Vector4ToString(const Math::Vector4& value)
{
    return writeNumbers({value.x, value.y, value.z, value.w}, ", ");
}

Math::Quaternion StringToQuaternion(const std::string& text)
{
    const auto v = readNumbers(text, 4, "vector4");
    return Math::Quaternion(v[0], v[1], v[2], v[3]);
}

std::string QuaternionToString(const Math::Quaternion& value)
{
    return writeNumbers({value.x, value.y, value.z, value.w}, ", ");
}

Math::Color StringToColor(const std::string& text)
{
    const auto v = readNumbers(text, 4, "color");
    return Math::Color(v[0], v[1], v[2], v[3]);
}

std::string ColorToString(const Math::Color& value)
{
    return writeNumbers({value.r, value.g, value.b, value.a}, ", ");
}

Math::Rectangle StringToRectangle(const std::string& text)
{
    const auto v = readNumbers(text, 4, "rectangle");
    // The last two numbers are sizes: 10, 20, 30, 40 gives the edges 10, 20, 40, 60.
    return Math::Rectangle(v[0], v[1], v[0] + v[2], v[1] + v[3]);
}

// The inverse of StringToRectangle: edges 10, 20, 40, 60 are written as 10, 20, 30, 40.
// StringToRectangleLTRB would take the last two as edges.
std::string RectangleToString(const Math::Rectangle& value)
{
    return writeNumbers({value.left, value.top, value.right - value.left, value.bottom - value.top}, ", ");
}

Math::Rectangle StringToRectangleLTRB(const std::string& text)
{
    const auto v = readNumbers(text, 4, "rectangle");
    return Math::Rectangle(v[0], v[1], v[2], v[3]);
}

std::string MatrixToString(const Math::Matrix& value, int width)
{
    // A negative width becomes 0 here; cast directly, it would wrap to a huge unsigned number.
    const unsigned int cell = width > 0 ? static_cast<unsigned int>(width) : 0u;
    // Four cells and five bars: a width of 10 gives 45 dashes.
    const std::string rule(4 * cell + 5, '-');
    std::string text = rule + "\r\n";
    for (int row = 0; row < 4; ++row) {
        text += "|";
        for (int column = 0; column < 4; ++column)
            text += StringPad(FloatToString(value.m[row * 4 + column], 6), cell, false, ' ') + "|";
        text += "\r\n";
    }
    return text + rule;
}

} // namespace ZylEngine::Tools
