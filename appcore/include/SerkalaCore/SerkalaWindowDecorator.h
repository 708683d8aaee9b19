#pragma once

#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {

/// Draws a GUI window's decoration from the window's theme: the textures "WindowDecorTL" and
/// "WindowDecorBR" in the top-left and bottom-right corners, the "Window" kind's "CloseWindow"
/// button and the title in the font "WindowTitle", both over a soft shadow. It draws the title
/// itself, a press inside the title rectangle drags the window and a press on the drawn close
/// button hides it. A theme without the font "WindowTitle" gets no decoration at all.
class SerkalaWindowDecorator : public ZylGUI::WindowDecorator {
public:
    SerkalaWindowDecorator() = default;
    static ZylGUI::WindowDecorator* factory() { return new SerkalaWindowDecorator(); }
    /// The class factory's form of `factory`.
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new SerkalaWindowDecorator(); }
    static const char* getClassNameStatic() { return "Serkala.SerkalaWindowDecorator"; }

    bool getOverrideWindowTitle() override { return true; }
    void onWindowResized(ZylGUI::Window& window) override;
    void onWindowMoveStarted(ZylGUI::Window& window) override;
    void onWindowMoveEnded(ZylGUI::Window& window) override;
    void onWindowTextChanged(ZylGUI::Window& window) override;
    bool getPointInTitle(ZylGUI::Window& window, const ZylGUI::Vector2& windowLocalPoint) override;
    void onDrawWindow(ZylGUI::Window& window, ZylGraphics::Brush& brush) override;
    /// Whether the window-local point lies on the close button as drawn (edges included); false
    /// whenever no close button is drawn.
    bool getPointInCloseButton(ZylGUI::Window& window, const ZylGUI::Vector2& windowLocalPoint) override;

    /// The title rectangle in window-local pixels; all zero until the first resize or title
    /// change under a theme with the font "WindowTitle".
    const ZylEngine::Math::Rectangle& getTitleRectangle() const { return mTitleRectangle; }
    /// The faint shadow under a colour: black for a light colour (HSV value above 0.25), else white.
    static ZylGUI::Color getShadowColor(const ZylGUI::Color& color);

private:
    void updateTitleRect(ZylGUI::Window& window);

    ZylEngine::Math::Rectangle mTitleRectangle;
};

} // namespace Serkala
