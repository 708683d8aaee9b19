/*
 * Sets up one fixed screen in a GUI and can paint it a second time without the GUI, so the two
 * costs can be compared. build creates the windows and widgets and records their rectangles and
 * texts in a Scene; drawDirect then replays that record and asks the live windows again for their
 * titles and client rectangles. Both walk the windows and the 15 widgets in each in the same
 * order, and both rely on the widget's index modulo 3 for its kind, so a change to one must be
 * made in the other.
 */
#pragma once
// The creation-screen-like content both GUI benchmarks draw: 20 bordered, titled windows holding
// 300 widgets (labels, framed labels, buttons) with about 5,000 glyphs, and the same rectangles
// and texts by direct brush calls.

#include <algorithm>
#include <string>
#include <vector>

#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Text/Font.h"

namespace GuiBench {

using namespace ZylGUI;

// The area is the widget's client rectangle, inside any border; button selects the filled panel
// and the centred text.
struct Label {
    Rectangle area;
    std::string text;
    bool button;
};

// windows and frames share an index. labels is flat with 15 entries per window, so window 2 owns
// entries 30 to 44.
struct Scene {
    std::vector<RefPointer<Window>> windows;
    std::vector<Rectangle> frames;
    std::vector<Label> labels;
    size_t glyphs = 0;
};

inline Scene build(GuiManager& gui)
{
    Scene scene;
    const std::string texts[5] = {"Strength of arm 12", "Quickness  value 7", "Choose your path..",
                                  "Ancestry: Olvenn  ", "Occupation: smith "};
    for (int w = 0; w < 20; ++w) {
        RefPointer<Window> window(gui.createWindow(true));
        // Five columns by four rows: window 7 lands in column 2, row 1, at (316, 148). The last
        // one ends at (787, 589).
        window->setPosition(float(w % 5) * 158.0f, float(w / 5) * 148.0f);
        window->setSize(155.0f, 145.0f);
        window->show(false, true);
        window->setText("Window " + std::to_string(w));
        window->setCloseable(false); // the direct side draws no close boxes
        // Counts characters, spaces included: the widget texts alone give 300 * 18 = 5400.
        scene.glyphs += window->getText().size();
        for (int i = 0; i < 15; ++i) {
            // Fills columns of five: widget 7 goes to column 1, row 2, at (48, 40).
            const float y = float(i % 5) * 20.0f;
            const float x = float(i / 5) * 48.0f;
            const std::string& text = texts[(w + i) % 5];
            Widget* widget = nullptr;
            switch (i % 3) {
            case 0:
                widget = window->createWidget<TextWidget>();
                break;
            case 1:
                widget = window->createWidget<ButtonWidget>();
                break;
            default:
                widget = window->createWidget<TextWidget>();
                widget->setBorderVisible(true);
                break;
            }
            widget->setText(text);
            widget->setPosition(x, y);
            widget->setSize(46.0f, 18.0f);
            scene.glyphs += text.size();
            // Read only after the border, position and size are set, since the direct side draws
            // from this rectangle.
            scene.labels.push_back({widget->getClientRectangle(), text, i % 3 == 1});
        }
        scene.frames.push_back(window->getRectangle());
        scene.windows.push_back(window);
    }
    return scene;
}

/// The same content by direct brush calls: each window's panel, frame, title bar and title,
/// each widget's panel and frame where it has one, and its text.
inline void drawDirect(ZylGraphics::Brush& brush, const Scene& scene, Theme* theme)
{
    ZylGraphics::Font* font = theme->getFont("");
    ZylGraphics::Font* titleFont = theme->getFont("WindowTitle");
    const Color panel = theme->getWidgetColor("Window", "Background", Color(), nullptr);
    const Color bar = theme->getWidgetColor("Window", "TitleBar", Color(), nullptr);
    const Color text = theme->getColor("Text", Color(), nullptr);
    const Color line = theme->getBorderStyle("").color;
    const Color button = theme->getWidgetColor("Button", "Normal", Color(), nullptr);
    auto fill = [&](const Rectangle& r, const Color& c) {
        brush.setTexture(nullptr);
        brush.drawColorRectangle(r, c, c, c, c);
    };
    // The side strips stop one unit short of the top and bottom strips, so no corner is blended
    // twice.
    auto frame = [&](const Rectangle& r, const Color& c) {
        fill(Rectangle(r.left, r.top, r.right, r.top + 1), c);
        fill(Rectangle(r.left, r.bottom - 1, r.right, r.bottom), c);
        fill(Rectangle(r.left, r.top + 1, r.left + 1, r.bottom - 1), c);
        fill(Rectangle(r.right - 1, r.top + 1, r.right, r.bottom - 1), c);
    };
    brush.setTarget(nullptr, 1.0f);
    brush.begin();
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);
    // Runs on across windows and is never reset, matching the flat order of labels.
    size_t next = 0;
    for (size_t w = 0; w < scene.windows.size(); ++w) {
        const Rectangle& r = scene.frames[w];
        brush.setClipRegion(r);
        fill(r, panel);
        frame(r, line);
        const Rectangle title(r.left + 5, r.top + 5, r.right - 5, r.top + 30);
        fill(title, bar);
        brush.setColor(Color(1, 1, 1, 1));
        brush.drawText(titleFont, scene.windows[w]->getText(), Rectangle(title.left + 6, title.top, title.right, title.bottom),
                       false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignCenter, nullptr);
        // The panel and title needed the whole window; the widgets are clipped to its client area.
        brush.setClipRegion(scene.windows[w]->getClientRectangle());
        for (int i = 0; i < 15; ++i, ++next) {
            const Label& label = scene.labels[next];
            if (i % 3 != 0) {
                // Growing the client rectangle by one unit gives the outer edge that the one-unit
                // frame is drawn along.
                Rectangle outer = label.area;
                outer.expand(1.0f);
                if (label.button)
                    fill(outer, button);
                frame(outer, line);
            }
            brush.setColor(text);
            brush.drawText(font, label.text, label.area, false,
                           label.button ? ZylGraphics::TextAlignCenter : ZylGraphics::TextAlignLeft,
                           label.button ? ZylGraphics::TextAlignCenter : ZylGraphics::TextAlignTop, nullptr);
        }
    }
    brush.end();
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper middle
// value: {1, 2, 3, 4} yields 3. No values yield 0.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace GuiBench
