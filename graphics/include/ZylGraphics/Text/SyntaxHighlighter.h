#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"

namespace ZylGraphics {

/// Colours for code-like text: listed words, numbers, symbols, quoted text and comments.
/// Identifiers the word map does not list keep the colour the text is drawn in.
class SyntaxHighlighter : public ZylEngine::Base::RefCounted {
public:
    SyntaxHighlighter() = default;
    SyntaxHighlighter(const SyntaxHighlighter& other) = default;
    SyntaxHighlighter& operator=(const SyntaxHighlighter& other) = default;
    ~SyntaxHighlighter() override = default;

    /// Inserts the word or replaces its colour.
    void setWordColor(const std::string& word, const ZylEngine::Math::Color& color);
    /// The word's colour, or null when the word is not listed.
    const ZylEngine::Math::Color* getColor(const std::string& word) const;

    /// The comment start and its colour are set together.
    void setCommentColor(const std::string& start, const ZylEngine::Math::Color& color);
    const std::string& getCommentStart() const { return mCommentStart; }
    const ZylEngine::Math::Color& getCommentColor() const { return mCommentColor; }

    void setSymbolColor(const ZylEngine::Math::Color& color) { mSymbolColor = color; }
    const ZylEngine::Math::Color& getSymbolColor() const { return mSymbolColor; }
    void setNumberColor(const ZylEngine::Math::Color& color) { mNumberColor = color; }
    const ZylEngine::Math::Color& getNumberColor() const { return mNumberColor; }
    void setQuoteColor(const ZylEngine::Math::Color& color) { mQuoteColor = color; }
    const ZylEngine::Math::Color& getQuoteColor() const { return mQuoteColor; }

private:
    std::map<std::string, ZylEngine::Math::Color> mWordColors;
    ZylEngine::Math::Color mNumberColor;
    ZylEngine::Math::Color mSymbolColor;
    ZylEngine::Math::Color mCommentColor;
    std::string mCommentStart;
    ZylEngine::Math::Color mQuoteColor;
};

} // namespace ZylGraphics
