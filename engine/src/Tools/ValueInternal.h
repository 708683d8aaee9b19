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

/// Float to int truncating toward zero; out-of-range values saturate and NaN gives 0.
int saturateToInt(double value);

} // namespace ZylEngine::Tools
