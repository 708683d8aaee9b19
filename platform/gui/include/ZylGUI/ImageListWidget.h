#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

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
    /// The name the row goes by in the layout report.
    void setLayoutName(const std::string& name) { mLayoutName = name; }
    const std::string& getLayoutName() const { return mLayoutName; }

private:
    std::string mTitle;
    std::string mSubtitle;
    RefPointer<ZylGraphics::Texture> mTexture;
    Variant mValue;
    bool mSelected;
    bool mHeader;
    std::vector<RefPointer<ImageListEntryLine>> mLines;
    std::string mLayoutName;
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
    /// The rows in sight: each under its entry's layout name, or "<name>.row<i>".
    void getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const override;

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

} // namespace ZylGUI
