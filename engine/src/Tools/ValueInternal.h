#pragma once

#include <string>

namespace ZylEngine::Tools {

/// Deepest nesting of lists and maps the readers accept; deeper input is refused instead of
/// running the stack out.
inline constexpr int MaxValueNesting = 256;

/// What the C library's atof reads (leading white space, the longest numeric prefix, 0 when
/// there is none), independent of the process locale.
double parseDoublePrefix(const std::string& text);
double parseDoublePrefix(const char* text);

/// The value of one hexadecimal digit in either case, -1 for any other byte.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Appends the UTF-8 bytes of one Unicode code point (up to 0x10FFFF; nothing for larger).
void AppendUTF8(std::string& out, unsigned int codePoint);

/// Float to int truncating toward zero; out-of-range values saturate and NaN gives 0.
int saturateToInt(double value);

} // namespace ZylEngine::Tools
