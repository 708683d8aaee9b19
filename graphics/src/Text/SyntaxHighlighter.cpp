/*
 * Stores the colours looked up while text is drawn: one per exactly matching word, plus the
 * comment marker and its colour. An unlisted word yields null, leaving the fallback to the caller.
 */
#include "ZylGraphics/Text/SyntaxHighlighter.h"

namespace ZylGraphics {

void SyntaxHighlighter::setWordColor(const std::string& word, const ZylEngine::Math::Color& color)
{
    mWordColors[word] = color;
}

const ZylEngine::Math::Color* SyntaxHighlighter::getColor(const std::string& word) const
{
    const auto found = mWordColors.find(word);
    return found == mWordColors.end() ? nullptr : &found->second;
}

void SyntaxHighlighter::setCommentColor(const std::string& start, const ZylEngine::Math::Color& color)
{
    mCommentStart = start;
    mCommentColor = color;
}

} // namespace ZylGraphics
