#pragma once

#include <cstdint>
#include <string>

#include "ZylGUI/Widget.h"

namespace ZylGUI {

class Window;

/// Draws a window's decoration in window-local coordinates.
class WindowDecorator : public ZylEngine::Base::RefCounted {
public:
    ~WindowDecorator() override = default;
    virtual bool getOverrideWindowTitle() { return false; }
    virtual void onWindowResized(Window& window) {}
    virtual void onWindowMoveStarted(Window& window) {}
    virtual void onWindowMoveEnded(Window& window) {}
    virtual void onWindowTextChanged(Window& window) {}
    virtual void onTick(Window& window, float seconds) {}
    virtual bool getPointInTitle(Window& window, const Vector2& windowLocalPoint);
    virtual void onDrawWindow(Window& window, ZylGraphics::Brush& brush) {}
    /// Draws the decoration texture at the window's position.
    virtual void onCompositeWindow(Window& window, ZylGraphics::Brush& brush);
    /// Whether a press at the window-local point lands on the close button of the closeable
    /// window. A decorator that draws its own close button answers where it drew it; the base
    /// answers the layer's close box (`Window::getPointInCloseBox`).
    virtual bool getPointInCloseButton(Window& window, const Vector2& windowLocalPoint);
};

/// Fades a window in and out over a duration.
class Fader : public ZylEngine::Base::RefCounted {
public:
    explicit Fader(float duration = 0.25f) : mDuration(duration) {}
    float getDuration() const { return mDuration; }

private:
    float mDuration;
};

/// A top-level window holding a root container.
class Window : public GuiElement {
public:
    Window(GuiManager* manager, bool createFlag);
    ~Window() override;

    Widget* createWidget(const std::string& className);
    template <class T>
    T* createWidget()
    {
        return static_cast<T*>(createWidget(T::getClassNameStatic()));
    }
    ContainerWidget* getRoot() const { return mRoot.get(); }

    void setPosition(const Vector2& position);
    void setPosition(float x, float y) { setPosition(Vector2(x, y)); }
    const Vector2& getPosition() const { return mPosition; }
    void setSize(const Vector2& size);
    void setSize(float width, float height) { setSize(Vector2(width, height)); }
    const Vector2& getSize() const { return mSize; }
    void setMinSize(const Vector2& size);
    const Vector2& getMinSize() const { return mMinSize; }
    Rectangle getRectangle() const;
    Rectangle getClientRectangle() const;
    void centerX();
    void centerY();

    void setText(const std::string& title);
    const std::string& getText() const { return mTitle; }
    void setModal(bool modal) { mModal = modal; }
    bool getModal() const { return mModal; }
    void setMovable(bool movable) { mMovable = movable; }
    bool getMovable() const { return mMovable; }
    void setCloseable(bool closeable) { mCloseable = closeable; }
    bool getCloseable() const { return mCloseable; }
    void setResizeable(bool resizeable) { mResizeable = resizeable; }
    bool getResizeable() const { return mResizeable; }
    void setBorder(const std::string& style) { mBorder = style; }
    const std::string& getBorder() const { return mBorder; }
    void setBorderVisible(bool visible);
    bool getBorderVisible() const { return mBorderVisible; }
    void setOrderLayer(int layer) { mLayer = layer; }
    int getOrderLayer() const { return mLayer; }
    void setOpacity(float opacity) { mOpacity = opacity; }
    float getOpacity() const { return mOpacity; }
    void setEnabled(bool enabled);
    bool getEnabled() const { return mEnabled; }

    void show(bool fade, bool activate);
    void hide(bool fade);
    bool getVisible() const { return mVisible; }

    void setFocused(Widget* widget);
    Widget* getFocused() const { return mFocused.get(); }
    void setDecorator(WindowDecorator* decorator);
    WindowDecorator* getDecorator() const { return mDecorator.get(); }
    void setFader(Fader* fader) { mFader = fader; }
    Fader* getFader() const { return mFader.get(); }
    void flagDirty() { mDirty = true; }
    bool isDirty() const { return mDirty; }
    virtual Theme* getRenderTheme() const;
    GuiManager* getGuiManager() const { return mManager; }
    bool getCreateFlag() const { return mCreateFlag; }

    // Layer-internal.
    /// Frame insets: left/right/bottom and the top (with the title bar).
    float getFrameInset() const;
    float getTitleHeight() const;
    Rectangle getTitleRectangle() const;
    Rectangle getCloseRectangle() const;
    /// Whether the window-local point lies on the layer's own close box, which a titled window
    /// shows in its title bar. It does not ask whether the window is closeable.
    bool getPointInCloseBox(const Vector2& windowLocalPoint) const;
    uint64_t _getRaise() const { return mRaise; }
    void _setRaise(uint64_t raise) { mRaise = raise; }
    void _forgetManager() { mManager = nullptr; }
    void _clearDirty() { mDirty = false; }
    ZylGraphics::Texture* _getDecorationTexture() const { return mDecorationTexture.get(); }
    void _setDecorationTexture(ZylGraphics::Texture* texture);

private:
    void layoutRoot();

    GuiManager* mManager;
    RefPointer<ContainerWidget> mRoot;
    RefPointer<WindowDecorator> mDecorator;
    RefPointer<Fader> mFader;
    RefPointer<ZylGraphics::Texture> mDecorationTexture;
    WeakPointer<Widget> mFocused;
    Vector2 mPosition;
    Vector2 mSize;
    Vector2 mMinSize;
    std::string mTitle;
    std::string mBorder;
    int mLayer = 2;
    float mOpacity = 1.0f;
    uint64_t mRaise = 0;
    bool mVisible = false;
    bool mBorderVisible = true;
    bool mEnabled = true;
    bool mMovable = true;
    bool mCloseable = true;
    bool mResizeable = false;
    bool mModal = false;
    bool mCreateFlag;
    bool mDirty = true;
};

} // namespace ZylGUI
