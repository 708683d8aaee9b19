/*
 * Declares a list widget whose rows are stored by value, each with its own texts, fonts, colours
 * and check state. Callers append rows, then read the state back by index.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// Rows with a check box, a text and a right-aligned text.
class CheckListWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(CheckListWidget)

    void setRightTextWidth(float width) { mRightWidth = width; }
    // Text, id and the font names are all plain strings, and checked and enabled are both bool, so
    // swapped arguments still compile.
    void addCheckOption(const std::string& text, const std::string& id, const Color& color,
                        const std::string& fontName, int spacing, bool checked, bool enabled,
                        const std::string& rightText, const Color& rightColor, const std::string& rightFontName);
    void clearOptions();
    size_t getOptionCount() const { return mOptions.size(); }
    bool getChecked(int index) const;
    int getCurrent() const { return mCurrent; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onClicked(const Vector2& position) override;
    void onMouseScrolled(float amount) override;
    /// "<name>.box<i>": each option's check box.
    void getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const override;

private:
    struct Option {
        std::string text, id, font, rightText, rightFont;
        Color color, rightColor;
        int spacing;
        bool checked, enabled;
    };
    // Taken per option, so rows may differ in height and a row's top cannot be assumed to be its
    // index times a constant.
    float rowHeight(const Option& option) const;
    std::vector<Option> mOptions;
    float mRightWidth = 30.0f;
    float mOffset = 0.0f;
    // Starts at -1, which is no valid row index.
    int mCurrent = -1;
};

} // namespace ZylGUI
