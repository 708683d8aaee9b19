/*
 * Declares a tab strip and the entries it shows. Entries are reference counted and carry their own
 * selected flag, so the list keeps no separate index of the selected tab.
 */
#pragma once

#include <string>
#include <vector>

#include "ZylGUI/WidgetClass.h"

namespace ZylGUI {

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
    // Changes this entry alone: the flags of other entries stay as they are and no callback is
    // raised. Use the list's setSelected to go through the widget.
    void setSelected(bool selected) { mSelected = selected; }

private:
    std::string mText;
    std::string mID;
    Variant mValue;
    // Being per entry, the flag can be set on several entries at once, or on none.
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
    /// "<name>.<text>": each tab.
    void getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const override;

private:
    // Counted references, so an entry stays alive while the list holds it, even after the caller
    // lets go.
    std::vector<RefPointer<HorizontalListEntry>> mEntries;
    float mOffset = 0.0f;
};

} // namespace ZylGUI
