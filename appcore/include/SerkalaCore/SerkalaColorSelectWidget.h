#pragma once

#include <string>
#include <vector>

#include "SerkalaCore/ColorFieldWidgets.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {

/// A colour chooser with three modes: a palette of swatches, a custom hue field with a
/// brightness strip, or a fixed "match" colour. Tabs switch the mode; every choice raises
/// "Default" with (mode text, colour).
class SerkalaColorSelectWidget : public ZylGUI::Widget {
public:
    enum Mode { ModePalette = 0, ModeCustom = 1, ModeMatch = 2 };

    explicit SerkalaColorSelectWidget(ZylGUI::GuiManager* manager);
    ~SerkalaColorSelectWidget() override;
    static ZylGUI::Widget* factory(ZylGUI::GuiManager* manager) { return new SerkalaColorSelectWidget(manager); }
    static const char* getClassNameStatic() { return "Serkala.SerkalaColorWidget"; }

    std::string getClassName() const override { return getClassNameStatic(); }
    void onDraw(ZylGraphics::Brush& brush) override;
    /// A size change alone keeps the layout until a setter or flagInterfaceDirty.
    void onRectangleChanged() override {}

    void setPaletteOptionEnabled(bool enabled);
    bool getPaletteOptionEnabled() const { return mPaletteEnabled; }
    void setPaletteOptionTitle(const std::string& title);
    const std::string& getPaletteOptionTitle() const { return mPaletteTitle; }
    void setCutomOptionEnabled(bool enabled);
    bool getCustomOptionEnabled() const { return mCustomEnabled; }
    void setCustomOptionTitle(const std::string& title);
    const std::string& getCustomOptionTitle() const { return mCustomTitle; }
    void setMatchOptionEnabled(bool enabled);
    bool getMatchOptionEnabled() const { return mMatchEnabled; }
    void setMatchOptionTitle(const std::string& title);
    const std::string& getMatchOptionTitle() const { return mMatchTitle; }

    void setPalette(const std::vector<ZylGUI::Color>& colors, int columns, int rows);
    const std::vector<ZylGUI::Color>& getPalette() const { return mPalette; }
    int getPaletteColumns() const { return mColumns; }
    int getPaletteRows() const { return mRows; }
    /// Builds the palette from the constant named so (its "palette-ranges", "cols", "rows");
    /// a missing or malformed constant is logged and changes nothing.
    void setPaletteFromConstant(const std::string& name);

    void setParameterID(const std::string& id) { mParameterID = id; }
    const std::string& getParameterID() const { return mParameterID; }
    void setSelectedColor(const ZylGUI::Color& color);
    const ZylGUI::Color& getSelectedColor() const { return mSelected; }
    void setMatchColor(const ZylGUI::Color& color);
    const ZylGUI::Color& getMatchColor() const { return mMatch; }
    void setSelectedMode(Mode mode);
    Mode getSelectedMode() const { return mMode; }

    void flagInterfaceDirty();
    bool getInterfaceDirty() const { return mInterfaceDirty; }
    /// Lays the children out again when the interface is dirty.
    void buildInterface();

    static std::string selectionModeToString(Mode mode);
    /// "match", "palette" or "custom" in any case; palette for anything else.
    static Mode stringToSelectionMode(const std::string& text);

    ZylGUI::HorizontalListWidget* getTabs() const { return mTabs.get(); }
    ZylGUI::ColorPaletteWidget* getPaletteWidget() const { return mPaletteWidget.get(); }
    HueSelectWidget* getHueWidget() const { return mHue.get(); }
    LuminanceSelectWidget* getLuminanceWidget() const { return mLuminance.get(); }
    ZylGUI::RectangleWidget* getSwatch() const { return mSwatch.get(); }

private:
    void onListEntrySelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onPaletteColorSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onCustomHueSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void onCustomLuminanceSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values);
    void raise();
    void changed();

    ZylGUI::RefPointer<ZylGUI::HorizontalListWidget> mTabs;
    ZylGUI::RefPointer<ZylGUI::ColorPaletteWidget> mPaletteWidget;
    ZylGUI::RefPointer<HueSelectWidget> mHue;
    ZylGUI::RefPointer<LuminanceSelectWidget> mLuminance;
    ZylGUI::RefPointer<ZylGUI::RectangleWidget> mSwatch;

    bool mPaletteEnabled = true;
    std::string mPaletteTitle = "Palette";
    std::vector<ZylGUI::Color> mPalette;
    int mColumns = 0;
    int mRows = 0;
    bool mCustomEnabled = true;
    std::string mCustomTitle = "Custom";
    bool mMatchEnabled = false;
    std::string mMatchTitle = "Match";
    std::string mParameterID;
    ZylGUI::Color mSelected{1.0f, 0.0f, 1.0f, 1.0f};
    ZylGUI::Color mMatch{0.0f, 0.0f, 0.0f, 0.0f};
    Mode mMode = ModePalette;
    bool mInterfaceDirty = true;
};

} // namespace Serkala
