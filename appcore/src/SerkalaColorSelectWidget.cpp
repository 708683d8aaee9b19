/*
 * Shows a colour picker with palette, custom and match modes, assembled from a tab list, a
 * palette, a hue picker, a luminance picker and a swatch. Setters store state and call changed(),
 * which marks the interface dirty; the next onDraw passes that state to the children through
 * buildInterface. Input runs the other way: a child's callback updates mSelected or mMode, and
 * raise() refreshes the swatch and reports mode and colour to the widget's own callback. Setters
 * do not call raise(), so a colour set from code is not reported back.
 */
#include "SerkalaCore/SerkalaColorSelectWidget.h"

#include <algorithm>

#include "CoreLog.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/GuiManager.h"

namespace Serkala {

using ZylEngine::Math::saturate;
using ZylEngine::Tools::getValueFromMap;
using ZylGUI::Color;
using ZylGUI::RefPointer;
using ZylGUI::ValueList;
using ZylGUI::ValueMap;
using ZylGUI::Variant;
using ZylGUI::Vector2;

namespace {

/// Palette ranges come from data: a count beyond this is taken as this many.
constexpr int MaxRangeCells = 256;

// Creates a child by class name through the owner's GUI manager and attaches it once it proves to
// be a T. The name needs a factory beforehand; SerkalaCore::initializeGUI registers those of the
// hue and luminance pickers.
template <class T>
T* makeChild(SerkalaColorSelectWidget& owner, const std::string& className)
{
    ZylGUI::Widget* widget = owner.getGuiManager()->createWidget(className);
    T* typed = dynamic_cast<T*>(widget);
    if (!typed) {
        // The rejected widget is not attached to an owner yet, so this local pointer takes it and
        // drops it as the throw leaves the scope.
        RefPointer<ZylGUI::Widget> discard(widget);
        throw ZylEngine::Exception("The widget class " + className + " is not of the kind expected here");
    }
    typed->setGenerated(true);
    owner.attach(typed);
    return typed;
}

} // namespace

SerkalaColorSelectWidget::SerkalaColorSelectWidget(ZylGUI::GuiManager* manager) : ZylGUI::Widget(manager)
{
    // The base class is already constructed here, so makeChild can ask it for the manager.
    // buildInterface and the handlers use all five children without a null check, which is why a
    // child of the wrong kind throws at once.
    mTabs = makeChild<ZylGUI::HorizontalListWidget>(*this, "HorizontalListWidget");
    mPaletteWidget = makeChild<ZylGUI::ColorPaletteWidget>(*this, "ColorPaletteWidget");
    mHue = makeChild<HueSelectWidget>(*this, HueSelectWidget::getClassNameStatic());
    mLuminance = makeChild<LuminanceSelectWidget>(*this, LuminanceSelectWidget::getClassNameStatic());
    mSwatch = makeChild<ZylGUI::RectangleWidget>(*this, "RectangleWidget");
}

SerkalaColorSelectWidget::~SerkalaColorSelectWidget() = default;

// Defers the work: several setters in a row cost a single rebuild at the next draw. Without the
// flag, buildInterface would return early and the children would keep showing the old state.
void SerkalaColorSelectWidget::changed()
{
    mInterfaceDirty = true;
    flagDirty();
}

void SerkalaColorSelectWidget::setPaletteOptionEnabled(bool enabled)
{
    mPaletteEnabled = enabled;
    changed();
}

void SerkalaColorSelectWidget::setPaletteOptionTitle(const std::string& title)
{
    mPaletteTitle = title;
    changed();
}

void SerkalaColorSelectWidget::setCutomOptionEnabled(bool enabled)
{
    mCustomEnabled = enabled;
    changed();
}

void SerkalaColorSelectWidget::setCustomOptionTitle(const std::string& title)
{
    mCustomTitle = title;
    changed();
}

void SerkalaColorSelectWidget::setMatchOptionEnabled(bool enabled)
{
    mMatchEnabled = enabled;
    changed();
}

void SerkalaColorSelectWidget::setMatchOptionTitle(const std::string& title)
{
    mMatchTitle = title;
    changed();
}

void SerkalaColorSelectWidget::setPalette(const std::vector<Color>& colors, int columns, int rows)
{
    mPalette = colors;
    mColumns = columns;
    mRows = rows;
    changed();
}

// Computes the colours of each range in the named constant, then passes them on with the grid
// size. Because setPalette comes last, an engine exception on the way is logged and leaves the
// previous palette and grid untouched.
void SerkalaColorSelectWidget::setPaletteFromConstant(const std::string& name)
{
    try {
        auto* constants = dynamic_cast<ZylEngine::Services::ConstantsService*>(
            ZylEngine::Core::Get().getService("ConstantsService"));
        if (!constants)
            throw ZylEngine::Exception("The service ConstantsService is not a constants service");
        const ValueMap constant = constants->getConstant(name).getMap();
        std::vector<Color> colors;
        // The ranges are a list; a map of ranges is taken in the order of its keys.
        const Variant rangeValue = getValueFromMap(constant, "palette-ranges", Variant(ValueList()));
        std::vector<ValueMap> ranges;
        if (rangeValue.getType() == Variant::ValueType::Map)
            for (const auto& [key, entry] : rangeValue.getMap())
                ranges.push_back(entry.getMap());
        else
            for (const Variant& entry : rangeValue.getList())
                ranges.push_back(entry.getMap());
        for (const ValueMap& range : ranges) {
            // Negative counts become 0, and a range with 0 columns or rows adds no colours, so the
            // divisions below never see a zero column count.
            const int cols = std::clamp(getValueFromMap(range, "cols", Variant(4)).getAsInteger(), 0, MaxRangeCells);
            const int rows = std::clamp(getValueFromMap(range, "rows", Variant(4)).getAsInteger(), 0, MaxRangeCells);
            const float hueMin = getValueFromMap(range, "hue-min", Variant(0)).getAsFloat();
            const float satMin = getValueFromMap(range, "sat-min", Variant(0)).getAsFloat();
            const float lumMin = getValueFromMap(range, "lum-min", Variant(0)).getAsFloat();
            const float hueMax = getValueFromMap(range, "hue-max", Variant(1)).getAsFloat();
            const float satMax = getValueFromMap(range, "sat-max", Variant(1)).getAsFloat();
            const float lumMax = getValueFromMap(range, "lum-max", Variant(1)).getAsFloat();
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r) {
                    // Dividing by cols leaves out the upper limit: 4 columns from 0 to 1 give 0,
                    // 0.25, 0.5 and 0.75. On a full hue circle 0 and 1 are the same red, so this
                    // avoids a duplicate column.
                    const float hue = float(c) / float(cols) * (hueMax - hueMin) + hueMin;
                    // Saturation and value share this one fraction and move together down a
                    // column. With 4 rows it takes the values 0, 0.2, 0.4 and 0.6.
                    const float t = float(r) / float(rows + 1);
                    const float saturation = (satMax - satMin) * t + satMin;
                    const float value = (lumMax - lumMin) * t + lumMin;
                    Color color;
                    color.setHSVA(saturate(hue), saturate(saturation), saturate(value), 1.0f);
                    colors.push_back(color);
                }
        }
        // This is the grid of the whole palette, separate from the cols and rows of a single
        // range; the default of 18 by 4 has 72 cells.
        const int cols = getValueFromMap(constant, "cols", Variant(18)).getAsInteger();
        const int rows = getValueFromMap(constant, "rows", Variant(4)).getAsInteger();
        setPalette(colors, cols, rows);
    } catch (const ZylEngine::Exception& e) {
        Detail::log("Exception encountered in SerkalaColorSelectWidget::setPaletteFromConstant - " + e.getMessage(),
                    ZylEngine::Services::Error);
    }
}

void SerkalaColorSelectWidget::setSelectedColor(const Color& color)
{
    mSelected = color;
    changed();
}

// In match mode the selection is the match colour, so both must move together; in the other modes
// the new colour waits until match mode is chosen.
void SerkalaColorSelectWidget::setMatchColor(const Color& color)
{
    mMatch = color;
    if (mMode == ModeMatch)
        mSelected = color;
    changed();
}

void SerkalaColorSelectWidget::setSelectedMode(Mode mode)
{
    mMode = mode;
    if (mode == ModeMatch)
        mSelected = mMatch;
    changed();
}

void SerkalaColorSelectWidget::flagInterfaceDirty()
{
    changed();
}

// Gives the mode names that raise() reports. They are the same words stringToSelectionMode
// accepts, so a mode survives the trip to text and back; change both together.
std::string SerkalaColorSelectWidget::selectionModeToString(Mode mode)
{
    switch (mode) {
    case ModeCustom:
        return "custom";
    case ModeMatch:
        return "match";
    case ModePalette:
    default:
        return "palette";
    }
}

// Ignores case, so "Match" and "match" are equal. Unknown or empty text falls back to palette, as
// unknown modes do in selectionModeToString.
SerkalaColorSelectWidget::Mode SerkalaColorSelectWidget::stringToSelectionMode(const std::string& text)
{
    const std::string lower = ZylEngine::Tools::LowerString(text);
    if (lower == "match")
        return ModeMatch;
    if (lower == "palette")
        return ModePalette;
    if (lower == "custom")
        return ModeCustom;
    return ModePalette;
}

void SerkalaColorSelectWidget::onDraw(ZylGraphics::Brush&)
{
    buildInterface();
}

// Brings every child into line with the current state: tabs, the pickers of the active mode, and
// the swatch. Draws with nothing changed leave at the first test, so the tab entries and callbacks
// are not recreated each time.
void SerkalaColorSelectWidget::buildInterface()
{
    if (!mInterfaceDirty)
        return;
    using Self = SerkalaColorSelectWidget;
    using Callback = ZylGUI::MemberGuiCallback<Self>;
    const ZylGUI::Rectangle client = getClientRectangle();
    const float w = client.getWidth(), h = client.getHeight();

    mTabs->setPosition(0.0f, 0.0f);
    mTabs->setSize(w - 35.0f, 30.0f);
    mTabs->setCallback(new Callback(this, &Self::onListEntrySelected), "Default");
    mTabs->clearEntries();
    const struct {
        bool enabled;
        const std::string& title;
        Mode mode;
    } options[] = {{mMatchEnabled, mMatchTitle, ModeMatch},
                   {mPaletteEnabled, mPaletteTitle, ModePalette},
                   {mCustomEnabled, mCustomTitle, ModeCustom}};
    // Each entry carries its mode as an integer, which onListEntrySelected reads back, so tab
    // order and enum order need not agree. Disabling an option removes its tab but leaves mMode
    // alone.
    for (const auto& option : options)
        if (option.enabled)
            mTabs->addEntry(new ZylGUI::HorizontalListEntry(option.title, "", Variant(int(option.mode)),
                                                            mMode == option.mode));

    mPaletteWidget->setVisible(mMode == ModePalette);
    mHue->setVisible(mMode == ModeCustom);
    mLuminance->setVisible(mMode == ModeCustom);
    if (mMode == ModePalette) {
        mPaletteWidget->setPosition(0.0f, 35.0f);
        mPaletteWidget->setSize(w - 35.0f, h - 35.0f);
        mPaletteWidget->setOrientation(1);
        mPaletteWidget->setCallback(new Callback(this, &Self::onPaletteColorSelected), "Default");
        mPaletteWidget->clearColors();
        mPaletteWidget->setIndicateSelection(true);
        mPaletteWidget->setSelectionByColor(mSelected);
        mPaletteWidget->clearColors();
        for (const Color& color : mPalette)
            mPaletteWidget->addColor(color, "", "");
        // Mended: the swatch size divided by the grid, which starts at 0 x 0; an empty grid
        // keeps the palette's own swatch size.
        if (mColumns > 0 && mRows > 0) {
            const ZylGUI::Rectangle area = mPaletteWidget->getClientRectangle();
            // Each swatch is one unit smaller than its grid cell: an area 360 wide with 18 columns
            // gives 360 / 18 - 1 = 19.
            mPaletteWidget->setColorSwatchSize(
                Vector2(area.getWidth() / float(mColumns) - 1.0f, area.getHeight() / float(mRows) - 1.0f));
        }
    } else if (mMode == ModeCustom) {
        // Columns are separated by 5 units. For a width of 300, hue spans 0 to 230, luminance 235
        // to 265 and the swatch 270 to 300.
        mHue->setPosition(0.0f, 35.0f);
        mHue->setSize(w - 70.0f, h - 35.0f);
        mHue->setCallback(new Callback(this, &Self::onCustomHueSelected), "Default");
        mHue->setSelectedColor(mSelected);
        mHue->setBorderVisible(true);
        mLuminance->setPosition(w - 65.0f, 35.0f);
        mLuminance->setSize(30.0f, h - 35.0f);
        mLuminance->setCallback(new Callback(this, &Self::onCustomLuminanceSelected), "Default");
        float hue = 0.0f, saturation = 0.0f, value = 0.0f;
        mSelected.getHSV(hue, saturation, value);
        mLuminance->setColor(hue, saturation, value);
        mLuminance->flagDirty();
        mLuminance->setBorderVisible(true);
    }
    mSwatch->setPosition(w - 30.0f, 0.0f);
    mSwatch->setSize(30.0f, h);
    mSwatch->setColor(mSelected);
    mSwatch->setBorderVisible(true);
    mInterfaceDirty = false;
}

// The swatch is set directly because picking a colour does not mark the interface dirty, so
// buildInterface would not refresh it.
void SerkalaColorSelectWidget::raise()
{
    mSwatch->setColor(mSelected);
    doCallback(ValueList{Variant(selectionModeToString(mMode)), Variant(mSelected)}, "Default");
}

// Choosing match changes the colour at once and is therefore reported. Palette and custom only
// switch the pickers; nothing is reported until a colour is picked there.
void SerkalaColorSelectWidget::onListEntrySelected(ZylGUI::GuiElement*, const ValueList&)
{
    const int index = mTabs->getFirstSelected();
    if (ZylGUI::HorizontalListEntry* entry = index >= 0 ? mTabs->getEntry(index) : nullptr) {
        mMode = Mode(entry->getValue().getAsInteger());
        if (mMode == ModeMatch) {
            mSelected = mMatch;
            raise();
        }
    }
    // The rebuild clears the tab entries, so it is left to the next draw instead of being done
    // inside the tab list's own callback.
    changed();
}

void SerkalaColorSelectWidget::onPaletteColorSelected(ZylGUI::GuiElement*, const ValueList&)
{
    mSelected = mPaletteWidget->getSelectedColor();
    raise();
}

void SerkalaColorSelectWidget::onCustomHueSelected(ZylGUI::GuiElement*, const ValueList&)
{
    // Hue and saturation come from the picker, not from mSelected: at luminance 0 every hue is the
    // same black, and the choice could not be recovered from the colour.
    mSelected.setHSVA(mHue->getHue(), mHue->getSaturation(), mLuminance->getLuminance(), 1.0f);
    // The luminance picker has to learn the new hue and saturation here, since this path triggers
    // no rebuild that would pass them on.
    mLuminance->setColor(mHue->getHue(), mHue->getSaturation(), mLuminance->getLuminance());
    raise();
}

void SerkalaColorSelectWidget::onCustomLuminanceSelected(ZylGUI::GuiElement*, const ValueList&)
{
    mSelected.setHSVA(mHue->getHue(), mHue->getSaturation(), mLuminance->getLuminance(), 1.0f);
    raise();
}

} // namespace Serkala
