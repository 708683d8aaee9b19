#pragma once

#include <string>
#include <vector>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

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
    /// "<name>.row<i>": the rows the list shows when open.
    void getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const override;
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

} // namespace ZylGUI
