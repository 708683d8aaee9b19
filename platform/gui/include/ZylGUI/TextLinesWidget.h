/*
 * Holds lines of text as records with their own colour, font name and spacing, together with a
 * scroll offset that the wheel hook serves. Lines come in singly or as a list of shared TextLine
 * objects, and getLineCount reports the stored records.
 */
#pragma once

#include <list>
#include <string>
#include <vector>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// Stacked, wrapped lines of text in their own colours and fonts.
class TextLinesWidget : public Widget {
public:
    class TextLine : public ZylEngine::Base::RefCounted {
    public:
        // Nothing can change a TextLine after construction, so several holders can share one
        // through RefPointer. It carries no spacing, unlike addTextLine.
        TextLine(const std::string& text, const Color& color, const std::string& fontName)
            : mText(text), mColor(color), mFont(fontName)
        {
        }
        const std::string& getText() const { return mText; }
        const Color& getColor() const { return mColor; }
        const std::string& getFontName() const { return mFont; }

    private:
        std::string mText;
        Color mColor;
        std::string mFont;
    };

    ZYL_GUI_WIDGET_CLASS(TextLinesWidget)

    void clearLines();
    void addTextLine(const std::string& text, const Color& color, const std::string& fontName, int spacing);
    void addTextLines(const std::list<RefPointer<TextLine>>& lines);
    size_t getLineCount() const { return mLines.size(); }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMouseScrolled(float amount) override;
    // Unlike TextWidget, this is a pointer target even without a callback or tooltip, so the wheel
    // can reach it.
    bool takesMouse() const override { return true; }
    bool takesFocus() const override { return false; }
    bool isInteractive() const override { return false; }

private:
    // Owns its strings, so a stored line does not depend on any TextLine staying alive.
    struct Line {
        std::string text;
        Color color;
        std::string font;
        int spacing;
    };
    float contentHeight() const;
    std::vector<Line> mLines;
    float mOffset = 0.0f;
};

} // namespace ZylGUI
