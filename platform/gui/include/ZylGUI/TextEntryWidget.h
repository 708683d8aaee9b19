#pragma once

#include <string>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

/// An editable line or block of ASCII text.
class TextEntryWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(TextEntryWidget)

    /// Keeps the text as given and raises "Default".
    void setText(const std::string& text) override;
    void setMaxCharacters(int count) { mMaxCharacters = count; }
    int getMaxCharacters() const { return mMaxCharacters; }
    void setAllowedCharacters(const std::string& characters) { mAllowed = characters; }
    void setAutoCapitalize(bool enabled) { mAutoCapitalize = enabled; }
    void setMultiLine(bool enabled) { mMultiLine = enabled; }
    void setEnableReturn(bool enabled) { mEnableReturn = enabled; }
    void setWrap(bool wrap) { mWrap = wrap; }
    void setLocked(bool locked) { mLocked = locked; }
    bool getLocked() const { return mLocked; }
    void setMasked(bool masked) { mMasked = masked; }
    int getCaret() const { return mCaret; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onKeyPressed(KeyID key) override;
    void onCharacter(int code) override;
    void onFocusChanged(bool focused) override;
    bool takesFocus() const override { return !mLocked; }
    void onMouseScrolled(float amount) override;

    // Layer-internal: the caret blink, advanced by the frame step.
    void _advance(float seconds);

private:
    /// The character as it would be inserted at the caret, or 0 when refused.
    int filter(int code, size_t position) const;
    bool insert(int code);
    void changed();
    std::string shownText() const;
    Rectangle textArea() const;

    std::string mAllowed;
    int mMaxCharacters = 256;
    int mCaret = 0;
    float mBlink = 0.0f;
    float mScrollX = 0.0f;
    float mScrollY = 0.0f;
    bool mFocused = false;
    bool mAutoCapitalize = false;
    bool mMultiLine = false;
    bool mEnableReturn = false;
    bool mWrap = false;
    bool mLocked = false;
    bool mMasked = false;
};

} // namespace ZylGUI
