#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZylGUI/GuiElement.h"
#include "ZylGraphics/Text/TextAlignmentMode.h"
#include "ZylInput/KeyID.h"
#include "ZylInput/MouseButtonID.h"

namespace ZylGraphics {
class Brush;
class Font;
class Texture;
} // namespace ZylGraphics

namespace ZylGUI {

class GuiManager;
class Theme;
class Window;
class ContainerWidget;

using ZylInput::KeyID;
using ZylInput::MouseButtonID;

/// The base of every widget: a rectangle inside its parent's client area.
class Widget : public GuiElement {
public:
    explicit Widget(GuiManager* manager);
    ~Widget() override;

    static Widget* factory(GuiManager* manager) { return new Widget(manager); }
    static const char* getClassNameStatic() { return "Widget"; }

    // Hooks, in the order the callers list them.
    virtual std::string getClassName() const { return getClassNameStatic(); }
    virtual void onDraw(ZylGraphics::Brush& brush) {}
    virtual void onRectangleChanged() {}
    virtual void onMousePressed(MouseButtonID button, const Vector2& position) {}
    virtual void onMouseReleased(MouseButtonID button, const Vector2& position) {}
    virtual void onMouseMotion(const Vector2& motion, const Vector2& position) {}
    /// The base forwards the wheel to the parent.
    virtual void onMouseScrolled(float amount);
    virtual void onKeyPressed(KeyID key) {}
    virtual void onKeyReleased(KeyID key) {}
    // Layer-internal hooks.
    /// Drawn after the children, with the widget's own clip (scroll bars).
    virtual void onDrawOver(ZylGraphics::Brush& brush) {}
    virtual void onCharacter(int code) {}
    virtual void onFocusChanged(bool focused) {}
    /// A left click: a left release over the widget after a left press on it.
    virtual void onClicked(const Vector2& position) {}
    /// Whether the pointer can hit the widget at all (passive kinds only with a mouse callback or tooltip).
    virtual bool takesMouse() const { return true; }
    /// Whether a press makes the widget its window's keyboard focus.
    virtual bool takesFocus() const { return true; }
    /// Interactive kinds draw a faded look when disabled.
    virtual bool isInteractive() const { return true; }
    /// Offset of the children's origin inside the client area (scrolling containers).
    virtual Vector2 getContentOffset() const { return Vector2(); }
    // Overlay (popup) hooks: a widget may own one popup drawn above every window.
    virtual bool hasPopup() const { return false; }
    virtual Rectangle getPopupRectangle() const { return Rectangle(); }
    virtual void drawPopup(ZylGraphics::Brush& brush) {}
    virtual void closePopup() {}
    virtual void onPopupPressed(const Vector2& screen) {}
    virtual void onPopupReleased(const Vector2& screen) {}
    virtual void onPopupMotion(const Vector2& screen) {}
    virtual void onPopupScrolled(float amount) {}
    virtual void clearChildren();
    /// Named places inside the widget (a list's rows, a check box) in display pixels, for the
    /// manager's layout report.
    virtual void getLayoutParts(std::vector<std::pair<std::string, Rectangle>>& parts) const {}

    void setPosition(const Vector2& position);
    void setPosition(float x, float y) { setPosition(Vector2(x, y)); }
    const Vector2& getPosition() const { return mPosition; }
    void setSize(const Vector2& size);
    void setSize(float width, float height) { setSize(Vector2(width, height)); }
    const Vector2& getSize() const { return mSize; }

    /// Outer rectangle in display pixels.
    Rectangle getScreenRectangle() const;
    /// Outer rectangle minus the insets of the visible border, in display pixels.
    Rectangle getClientRectangle() const;

    virtual void setText(const std::string& text);
    const std::string& getText() const { return mText; }
    void setFont(const std::string& themeFontName) { mFont = themeFontName; }
    const std::string& getFont() const { return mFont; }
    ZylGraphics::Font* getRenderFont() const;
    virtual void setColor(const Color& color) { mColor = color; }
    virtual Color getColor() const { return mColor; }
    Color getRenderColor() const;
    Theme* getRenderTheme() const;

    void setVisible(bool visible);
    bool getVisible() const { return mVisible; }
    void setEnabled(bool enabled);
    bool getEnabled() const { return mEnabled; }
    void setBorderVisible(bool visible) { mBorderVisible = visible; }
    bool getBorderVisible() const { return mBorderVisible; }
    void setBorder(const std::string& style) { mBorder = style; }
    const std::string& getBorder() const { return mBorder; }
    void setCustomData(const ValueMap& data) { mCustomData = data; }
    ValueMap getCustomData() const { return mCustomData; }
    void setTooltip(Widget* tooltip);
    Widget* getTooltip() const { return mTooltip.get(); }
    virtual void setScrollable(bool scrollable) { mScrollable = scrollable; }
    bool getScrollable() const { return mScrollable; }
    void setGenerated(bool generated) { mGenerated = generated; }
    /// The name the manager's layout report gives the widget; unnamed widgets are not reported.
    void setLayoutName(const std::string& name) { mLayoutName = name; }
    const std::string& getLayoutName() const { return mLayoutName; }
    bool getGenerated() const { return mGenerated; }

    void attach(Widget* child);
    void detach(Widget* child);
    const std::vector<RefPointer<Widget>>& getChildren() const { return mChildren; }

    Widget* getParent() const { return mParent.get(); }
    Window* getWindow() const;
    GuiManager* getGuiManager() const { return mManager; }
    void flagDirty() { mDirty = true; }

    /// Own flag and every ancestor's, and the window shown.
    bool isEffectivelyVisible() const;
    /// Own flag and every ancestor's, whether or not the window is shown now.
    bool isShownInWindow() const;
    /// Own flag and every ancestor's, and the window's.
    bool isEffectivelyEnabled() const;
    /// True when this widget is the given one or lies beneath it.
    bool isInside(const Widget* ancestor) const;
    /// The visible area of the widget: the intersection of its ancestors' client areas and the window's.
    Rectangle getClipRectangle() const;

    // Layer-internal.
    void _setWindow(Window* window) { mWindow = window; }
    void _setOverlayOrigin(const Vector2& origin) { mOverlayOrigin = origin; }
    void _forgetManager() { mManager = nullptr; }
    float getBorderInset() const;
    /// Has one of the pointer callbacks a passive widget reacts to.
    bool hasMouseCallback() const;

protected:
    /// Colour with half alpha when the widget is disabled and interactive.
    Color stateColor(const Color& color) const;

    GuiManager* mManager;
    WeakPointer<Widget> mParent;
    WeakPointer<Window> mWindow;
    std::vector<RefPointer<Widget>> mChildren;
    RefPointer<Widget> mTooltip;
    Vector2 mPosition;
    Vector2 mSize;
    Vector2 mOverlayOrigin;
    std::string mText;
    std::string mFont;
    std::string mBorder;
    std::string mLayoutName;
    Color mColor;
    ValueMap mCustomData;
    bool mVisible = true;
    bool mEnabled = true;
    bool mBorderVisible = true;
    bool mScrollable = false;
    bool mGenerated = false;
    bool mDirty = true;
};

/// Holds children and clips them to its client rectangle; takes no pointer input of its own.
class ContainerWidget : public Widget {
public:
    explicit ContainerWidget(GuiManager* manager) : Widget(manager) {}
    static Widget* factory(GuiManager* manager) { return new ContainerWidget(manager); }
    static const char* getClassNameStatic() { return "ContainerWidget"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    /// Creates the widget through the manager and attaches it.
    virtual Widget* createWidget(const std::string& className);
    template <class T>
    T* createWidget()
    {
        return static_cast<T*>(createWidget(T::getClassNameStatic()));
    }

    void onDraw(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override { return false; }
    bool takesFocus() const override { return false; }
    bool isInteractive() const override { return false; }
};

/// A container whose content scrolls vertically, with a bar while the range is above 0.
class ScrollingContainerWidget : public ContainerWidget {
public:
    explicit ScrollingContainerWidget(GuiManager* manager) : ContainerWidget(manager) {}
    static Widget* factory(GuiManager* manager) { return new ScrollingContainerWidget(manager); }
    static const char* getClassNameStatic() { return "ScrollingContainerWidget"; }
    std::string getClassName() const override { return getClassNameStatic(); }

    void setScrollMode(int mode) { mScrollMode = mode; }
    int getScrollMode() const { return mScrollMode; }
    void updateScrollRange();
    float getScrollRange() const { return mRange; }
    float getScrollOffset() const { return mOffset; }
    void setScrollOffset(float offset);

    Vector2 getContentOffset() const override { return Vector2(0.0f, -mOffset); }
    void onDraw(ZylGraphics::Brush& brush) override;
    void onDrawOver(ZylGraphics::Brush& brush) override;
    bool takesMouse() const override { return true; }
    void onMouseScrolled(float amount) override;
    void onMousePressed(MouseButtonID button, const Vector2& position) override;
    void onMouseReleased(MouseButtonID button, const Vector2& position) override;
    void onMouseMotion(const Vector2& motion, const Vector2& position) override;
    bool takesFocus() const override { return false; }

private:
    Rectangle barRectangle() const;
    Rectangle thumbRectangle() const;

    int mScrollMode = 0;
    float mRange = 0.0f;
    float mOffset = 0.0f;
    bool mDragging = false;
    float mDragStart = 0.0f;
    float mDragOffset = 0.0f;
};

} // namespace ZylGUI
