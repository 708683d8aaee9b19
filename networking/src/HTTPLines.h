#pragma once

#include <string>

namespace ZylNetworking::Detail {

/// Whether the field line text[begin, end) of a head (a line after the start line, without its
/// CR LF) has a blank where a field name may hold none: at its start (a folded line, which
/// other readers join to the line before it) or anywhere before its colon ("Transfer-Encoding :
/// chunked", which other readers take for another field). Either could frame one answer two
/// ways. A line without a colon is no field and none of this rule's business.
inline bool blankInFieldName(const std::string& text, size_t begin, size_t end)
{
    if (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        return true;
    const size_t colon = text.find(':', begin);
    if (colon == std::string::npos || colon >= end)
        return false;
    for (size_t i = begin; i < colon; ++i)
        if (text[i] == ' ' || text[i] == '\t')
            return true;
    return false;
}

/// Whether every CR in the text is followed by a LF and every LF follows a CR.
inline bool onlyCrLfBreaks(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

} // namespace ZylNetworking::Detail
