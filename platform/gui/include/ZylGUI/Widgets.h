#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "ZylGUI/Widget.h"

namespace ZylGUI {

#define ZYL_GUI_WIDGET_CLASS(Name)                                                                          \
    explicit Name(GuiManager* manager);                                                                    \
    static Widget* factory(GuiManager* manager) { return new Name(manager); }                              \
    static const char* getClassNameStatic() { return #Name; }                                              \
    std::string getClassName() const override { return getClassNameStatic(); }

/// A push button with a caption or an image (optionally a three-frame strip).
class ButtonWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ButtonWidget)
    ~ButtonWidget() override;

    void setImage(const std::string& path);
    void setAnimatedImage(bool animated) { mAnimated = animated; }
    ZylGraphics::Texture* getImage() const;
    bool isPressed() const { return mPressed; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onMouseReleased(MouseButtonID button, const Vector2& position) override;
    void onClicked(const Vector2& position) override;

private:
    RefPointer<ZylGraphics::Texture> mImage;
    bool mAnimated = false;
    bool mPressed = false;
};

/// A label; takes the pointer only with a mouse callback or a tooltip.
class TextWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(TextWidget)

    void setHorizontalAlignment(ZylGraphics::TextAlignmentMode mode) { mHorizontal = mode; }
    void setVerticalAlignment(ZylGraphics::TextAlignmentMode mode) { mVertical = mode; }
    void setWrap(bool wrap) { mWrap = wrap; }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    ZylGraphics::TextAlignmentMode mHorizontal = ZylGraphics::TextAlignLeft;
    ZylGraphics::TextAlignmentMode mVertical = ZylGraphics::TextAlignTop;
    bool mWrap = false;
};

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

/// Stacked, wrapped lines of text in their own colours and fonts.
class TextLinesWidget : public Widget {
public:
    class TextLine : public ZylEngine::Base::RefCounted {
    public:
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
    bool takesMouse() const override { return true; }
    bool takesFocus() const override { return false; }
    bool isInteractive() const override { return false; }

private:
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

/// A texture stretched over the client rectangle, tinted by the render colour.
class ImageWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ImageWidget)
    ~ImageWidget() override;

    void setImage(const std::string& path);
    void setImage(ZylGraphics::Texture* texture);
    ZylGraphics::Texture* getImage() const;

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    RefPointer<ZylGraphics::Texture> mImage;
};

/// A filled rectangle: flat (style 0) or a top-to-bottom band (style 1).
class RectangleWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(RectangleWidget)

    void setRectangleStyle(int style) { mStyle = style; }
    void setTintColorName(const std::string& name) { mTint = name; }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    int mStyle = 0;
    std::string mTint;
};

/// A bar filled to the value (clamped to 0..1) of its client width.
class ProgressWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ProgressWidget)

    void setValue(float value) { mValue = value; }
    float getValue() const { return mValue; }
    void setProgressColor(const Color& color) { mProgressColor = color; }
    void setProgressBorder(const std::string& style) { mProgressBorder = style; }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override;
    bool isInteractive() const override { return false; }

private:
    float mValue = 0.0f;
    Color mProgressColor;
    std::string mProgressBorder;
};

/// A horizontal slider over a range.
class ScrollWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ScrollWidget)

    void setRange(const Vector2& range);
    const Vector2& getRange() const { return mRange; }
    /// Stores the value clamped to the range; raises nothing.
    void setValue(float value);
    float getValue() const { return mValue; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onMouseReleased(MouseButtonID button, const Vector2& position) override;
    void onMouseMotion(const Vector2& motion, const Vector2& position) override;
    void onMouseScrolled(float amount) override { Widget::onMouseScrolled(amount); }

private:
    void dragTo(float x);
    float thumbWidth() const;
    Vector2 mRange{0.0f, 1.0f};
    float mValue = 0.0f;
    bool mDragging = false;
    float mGrab = 0.0f;
};

class SelectWidgetEntry : public ZylEngine::Base::RefCounted {
public:
    SelectWidgetEntry(const std::string& text, const std::string& id, const Variant& value)
        : mText(text), mID(id), mValue(value)
    {
    }
    const std::string& getText() const { return mText; }
    const std::string& getID() const { return mID; }
    const Variant& getValue() const { return mValue; }

private:
    std::string mText;
    std::string mID;
    Variant mValue;
};

/// A drop-down choice with a popup list.
class SelectWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(SelectWidget)

    void addEntry(const std::string& text, const std::string& id, const Variant& value);
    void clearEntries();
    void setSelected(int index, bool raise);
    SelectWidgetEntry* getSelectedEntry() const;
    int getSelectedIndex() const { return mSelected; }
    size_t getEntryCount() const { return mEntries.size(); }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onKeyPressed(KeyID key) override;
    bool hasPopup() const override { return mOpen; }
    Rectangle getPopupRectangle() const override;
    void drawPopup(ZylGraphics::Brush& brush) override;
    void closePopup() override;
    void onPopupPressed(const Vector2& screen) override;
    void onPopupReleased(const Vector2& screen) override;
    void onPopupMotion(const Vector2& screen) override;
    void onPopupScrolled(float amount) override;
    bool isOpen() const { return mOpen; }
    /// The first row the open list shows.
    int getFirstShownRow() const { return mFirst; }
    /// The entry's row in screen pixels as the list shows it when open (or as it would open now);
    /// empty when the row is scrolled out of the list or there is no such entry.
    Rectangle getRowRectangle(int index) const;

private:
    float rowHeight() const;
    int shownRows() const;
    /// The open list's scroll bar; empty when every row is shown.
    Rectangle popupBarRectangle() const;
    int rowAt(const Vector2& screen) const;
    std::vector<RefPointer<SelectWidgetEntry>> mEntries;
    int mSelected = -1;
    int mHover = -1;
    int mFirst = 0;
    bool mOpen = false;
};

class ImageListEntryLine : public ZylEngine::Base::RefCounted {
public:
    ImageListEntryLine(const std::string& text, const std::string& fontName, const Color& color,
                       ZylGraphics::TextAlignmentMode alignment)
        : mText(text), mFont(fontName), mColor(color), mAlignment(alignment)
    {
    }
    const std::string& getText() const { return mText; }
    const std::string& getFontName() const { return mFont; }
    const Color& getColor() const { return mColor; }
    ZylGraphics::TextAlignmentMode getAlignment() const { return mAlignment; }

private:
    std::string mText;
    std::string mFont;
    Color mColor;
    ZylGraphics::TextAlignmentMode mAlignment;
};

class ImageListWidgetEntry : public ZylEngine::Base::RefCounted {
public:
    ImageListWidgetEntry(const std::string& title, const std::string& subtitle, const std::string& imagePath,
                         const Variant& value, bool selected, bool header);
    ImageListWidgetEntry(const std::string& title, const std::string& subtitle, ZylGraphics::Texture* texture,
                         const Variant& value, bool selected, bool header);
    ~ImageListWidgetEntry() override;

    void addLine(ImageListEntryLine* line) { mLines.emplace_back(line); }
    const std::string& getTitle() const { return mTitle; }
    const std::string& getSubtitle() const { return mSubtitle; }
    const Variant& getValue() const { return mValue; }
    bool getSelected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }
    bool getHeader() const { return mHeader; }
    ZylGraphics::Texture* getTexture() const;
    /// A picture that arrives after the row was made (the list lays the row out again).
    void setTexture(ZylGraphics::Texture* texture);
    const std::vector<RefPointer<ImageListEntryLine>>& getLines() const { return mLines; }

private:
    std::string mTitle;
    std::string mSubtitle;
    RefPointer<ZylGraphics::Texture> mTexture;
    Variant mValue;
    bool mSelected;
    bool mHeader;
    std::vector<RefPointer<ImageListEntryLine>> mLines;
};

/// Rows of an image and texts; header rows are not selectable.
class ImageListWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ImageListWidget)

    void clearEntries();
    void addEntry(ImageListWidgetEntry* entry);
    int getFirstSelected() const;
    ImageListWidgetEntry* getEntry(int index) const;
    size_t getEntryCount() const { return mEntries.size(); }
    void setImageWidth(float width) { mImageWidth = width; }
    void setHeaderImageLeftPadding(float padding) { mHeaderPadding = padding; }
    void setHeaderImageSize(float size) { mHeaderSize = size; }
    /// Row rectangles relative to the client area, before scrolling.
    std::vector<Rectangle> layoutRows() const;

    void onDraw(ZylGraphics::Brush& brush) override;
    void onClicked(const Vector2& position) override;
    void onMouseScrolled(float amount) override;

private:
    float rowHeight(const ImageListWidgetEntry& entry, float width) const;
    /// What the rows' heights depend on besides their texts: the width, the theme, and each
    /// entry's line count and picture size.
    std::vector<float> layoutKey(float width) const;
    std::vector<RefPointer<ImageListWidgetEntry>> mEntries;
    // The rows as last laid out, and what they were laid out for: wrapping every text of every
    // row each frame took seconds a frame with long texts.
    mutable std::vector<Rectangle> mRows;
    mutable std::vector<float> mRowsKey;
    mutable const void* mRowsTheme = nullptr;
    mutable uint64_t mRowsRevision = 0;
    uint64_t mRevision = 1; ///< Counts changes of the entries.
    float mImageWidth = 100.0f;
    float mHeaderPadding = 5.0f;
    float mHeaderSize = 40.0f;
    float mOffset = 0.0f;
};

class HorizontalListEntry : public ZylEngine::Base::RefCounted {
public:
    HorizontalListEntry(const std::string& text, const std::string& id, const Variant& value, bool selected)
        : mText(text), mID(id), mValue(value), mSelected(selected)
    {
    }
    const std::string& getText() const { return mText; }
    const std::string& getID() const { return mID; }
    const Variant& getValue() const { return mValue; }
    bool getSelected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }

private:
    std::string mText;
    std::string mID;
    Variant mValue;
    bool mSelected;
};

/// A strip of tabs.
class HorizontalListWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(HorizontalListWidget)

    void clearEntries();
    void addEntry(HorizontalListEntry* entry);
    int getFirstSelected() const;
    HorizontalListEntry* getEntry(int index) const;
    size_t getEntryCount() const { return mEntries.size(); }
    void setSelected(int index, bool raise, bool ensureVisible);
    /// Entry rectangles relative to the client area, before scrolling.
    std::vector<Rectangle> layoutEntries() const;
    float getScrollOffset() const { return mOffset; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onClicked(const Vector2& position) override;
    void onMouseScrolled(float amount) override;

private:
    std::vector<RefPointer<HorizontalListEntry>> mEntries;
    float mOffset = 0.0f;
};

/// Rows with a check box, a text and a right-aligned text.
class CheckListWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(CheckListWidget)

    void setRightTextWidth(float width) { mRightWidth = width; }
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

private:
    struct Option {
        std::string text, id, font, rightText, rightFont;
        Color color, rightColor;
        int spacing;
        bool checked, enabled;
    };
    float rowHeight(const Option& option) const;
    std::vector<Option> mOptions;
    float mRightWidth = 30.0f;
    float mOffset = 0.0f;
    int mCurrent = -1;
};

/// A colour swatch whose popup picks hue, saturation, value and optionally alpha.
class ColorSelectWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ColorSelectWidget)

    void setShowAlpha(bool show) { mShowAlpha = show; }

    void onDraw(ZylGraphics::Brush& brush) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onKeyPressed(KeyID key) override;
    bool hasPopup() const override { return mOpen; }
    Rectangle getPopupRectangle() const override;
    void drawPopup(ZylGraphics::Brush& brush) override;
    void closePopup() override { mOpen = false; mDragPart = 0; }
    void onPopupPressed(const Vector2& screen) override;
    void onPopupReleased(const Vector2& screen) override { mDragPart = 0; }
    void onPopupMotion(const Vector2& screen) override;

private:
    void pick(const Vector2& screen);
    Rectangle fieldRectangle() const;
    Rectangle valueRectangle() const;
    Rectangle alphaRectangle() const;
    bool mShowAlpha = false;
    bool mOpen = false;
    int mDragPart = 0;
    float mHue = 0.0f, mSaturation = 0.0f, mValue = 1.0f;
};

/// A grid of colour swatches.
class ColorPaletteWidget : public Widget {
public:
    ZYL_GUI_WIDGET_CLASS(ColorPaletteWidget)

    void clearColors() { mColors.clear(); }
    void addColor(const Color& color, const std::string& name, const std::string& tooltip);
    void setOrientation(int orientation) { mOrientation = orientation; }
    void setIndicateSelection(bool indicate) { mIndicate = indicate; }
    void setSelectionByColor(const Color& color) { mSelection = color; }
    void setColorSwatchSize(const Vector2& size) { mSwatch = size; }
    Color getSelectedColor() const { return mSelection; }
    size_t getColorCount() const { return mColors.size(); }
    /// Swatch rectangles relative to the client area.
    std::vector<Rectangle> layoutSwatches() const;
    int getIndicatedIndex() const;

    void onDraw(ZylGraphics::Brush& brush) override;
    void onClicked(const Vector2& position) override;

private:
    struct Swatch {
        Color color;
        std::string name, tooltip;
    };
    std::vector<Swatch> mColors;
    Color mSelection{1.0f, 1.0f, 1.0f, 1.0f};
    Vector2 mSwatch{16.0f, 16.0f};
    int mOrientation = 0;
    bool mIndicate = false;
};

#undef ZYL_GUI_WIDGET_CLASS

} // namespace ZylGUI
