#pragma once

#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Service.h"
#include "ZylGUI/Theme.h"
#include "ZylGUI/Widgets.h"
#include "ZylGUI/Window.h"
#include "ZylGraphics/Render/RenderListener.h"

namespace ZylEngine {
class Core;
}
namespace ZylInput {
class InputMessage;
}

namespace ZylGUI {

/// Where the pointer is, in client pixels.
class PointerSource {
public:
    virtual ~PointerSource() = default;
    /// False when the position is not known.
    virtual bool getPointerPosition(Vector2& position) = 0;
};

using WidgetFactory = Widget* (*)(GuiManager*);

/// Owns the windows, routes input to them and draws them.
class GuiManager : public ZylGraphics::RenderListener {
public:
    GuiManager();
    ~GuiManager() override;

    Window* createWindow(bool flag);
    void destroyWindow(Window* window);
    /// Throws ZylEngine::Exception for a class name with no registered factory.
    Widget* createWidget(const std::string& className);
    Window* createQuestionWindow(const std::string& title, const std::string& text, const std::string& buttons,
                                 GuiCallback* callback, const Vector2& size, WindowDecorator* decorator);
    void setBlurredBackgroundTextureAvailable(bool available) { mBlurredBackground = available; }
    bool getBlurredBackgroundTextureAvailable() const { return mBlurredBackground; }
    void render(ZylGraphics::Renderer& renderer) override;
    Theme* getTheme() const;

    void addWidgetFactory(const std::string& className, WidgetFactory factory);
    void clearWidgetFactories() { mFactories.clear(); }
    void setPointerSource(PointerSource* source) { mPointerSource = source; }

    /// Feeds one input message; true when the GUI took it.
    bool onInputMessage(const ZylInput::InputMessage& message);
    /// The frame step: pointer and hover, timers, decorators, expired entries.
    void onFrameStep(float seconds);
    /// Ends every capture, clears hover and stops key repeat.
    void onLostFocus();
    void setDisplaySize(const Vector2& size) { mDisplaySize = size; }
    Vector2 getDisplaySize() const;
    const Vector2& getPointerPosition() const { return mPointer; }
    /// Shown, unexpired windows bottom to top.
    std::vector<Window*> getWindowOrder() const;
    size_t getWindowCount() const { return mWindows.size(); }
    bool holdsWindow(const Window* window) const;
    Widget* getHoverWidget() const { return mHover.get(); }
    Widget* getCaptureWidget() const { return mCapture.get(); }
    Window* getActiveWindow() const { return mActive.get(); }
    /// The widget that keys and typed characters go to now: the focus of the active window (or of
    /// the topmost modal window), or null.
    Widget* getKeyboardFocus() const;
    Widget* getTooltipShown() const { return mTooltipShown ? mTooltipOwner.get() : nullptr; }
    /// Where the named widgets are, for a program that drives this one from outside. Once set,
    /// each frame step reports every named widget of the shown windows, and each named part of
    /// one, that came into sight or moved since the last report, one line each:
    /// "Layout: <name> <centre x> <centre y> <left> <top> <width> <height>" in display pixels.
    /// An empty function stops the report.
    void setLayoutReport(std::function<void(const std::string& line)> report);
    /// Number of brush submissions of the last render, for measurements.
    ZylGraphics::Brush* getBrush() const { return mBrush.get(); }

    // Layer-internal, called by windows and widgets.
    void _unregisterWindow(Window* window);
    void _onWindowShown(Window* window, bool activate);
    void _onWindowHidden(Window* window);
    void _onWidgetChanged(Widget* widget);
    void _openPopup(Widget* owner);
    void _closePopup(Widget* owner);
    bool _isDrawing() const { return mDrawing; }
    void _answerQuestion(Window* window, GuiCallback* callback, const std::string& caption);

private:
    struct Hit {
        Window* window = nullptr;
        Widget* widget = nullptr;
    };
    /// The window's band in the order: 2 from order layer 4 up, else 1 when modal, else 0.
    static int bandOf(const Window& window);
    Theme* lookupTheme() const;
    std::vector<RefPointer<Window>> snapshotWindows() const;
    Window* topModal() const;
    bool windowAllowed(Window* window, Window* modal) const;
    Hit hitTest(const Vector2& point) const;
    Widget* hitWidget(Widget* widget, const Vector2& point) const;
    void updatePointer();
    void updateHover();
    void setHover(Widget* widget);
    void cancelCapture();
    /// Closes the open popup, if any.
    void dropPopup();
    /// The open popup while its window may take input; closes one left below a modal window.
    Widget* livePopup();
    bool validCapture() const;
    void raise(Window* window);
    void activate(Window* window);
    Widget* focusedWidget() const;
    bool mouseButton(int button, bool pressed);
    bool mouseMotion();
    bool mouseWheel(float amount);
    bool key(int key, bool pressed);
    bool character(int code);
    Vector2 localOf(Widget* widget) const;
    void drawWindow(ZylGraphics::Brush& brush, Window& window);
    void drawWidget(ZylGraphics::Brush& brush, Widget& widget, const Rectangle& clip, float opacity);
    void resetBrush(ZylGraphics::Brush& brush, const Rectangle& clip);
    void drawDecoration(ZylGraphics::Brush& brush, Window& window);
    /// One pass of the layout report.
    void reportLayout();

    std::map<std::string, WidgetFactory> mFactories;
    std::vector<Window*> mWindows;
    std::vector<RefPointer<Window>> mQuestions;
    RefPointer<ZylGraphics::Brush> mBrush;
    PointerSource* mPointerSource = nullptr;
    Vector2 mPointer;
    Vector2 mDisplaySize;
    WeakPointer<Widget> mHover;
    WeakPointer<Widget> mCapture;
    WeakPointer<Window> mCaptureWindow;
    WeakPointer<Window> mActive;
    WeakPointer<Window> mDragWindow;
    WeakPointer<Widget> mPopup;
    WeakPointer<Widget> mTooltipOwner;
    Vector2 mDragGrab;
    Vector2 mCaptureLast;
    int mCaptureButton = -1;
    bool mPopupCapture = false;
    bool mTooltipShown = false;
    float mTooltipTimer = 0.0f;
    Vector2 mTooltipPosition;
    int mRepeatKey = -1;
    float mRepeatTimer = 0.0f;
    uint64_t mRaiseCounter = 0;
    bool mBlurredBackground = false;
    bool mDrawing = false;
    bool mPointerKnown = false;
    std::function<void(const std::string&)> mLayoutReport;
    /// What the layout report last found in sight: name, centre and rectangle.
    std::set<std::tuple<std::string, int, int, int, int, int, int>> mReported;
    mutable WeakPointer<Theme> mThemeCache;
    mutable bool mThemeLooked = false;
};

/// The core service "GuiService": the one manager, its factories and its hook-up to input and drawing.
class GuiService : public ZylEngine::Base::Service {
public:
    GuiService();
    ~GuiService() override;

    std::string getClassName() const override { return "GuiService"; }
    void initialize(ZylEngine::Core& core) override;
    void shutdown(ZylEngine::Core& core) override;
    void onFrameStart(ZylEngine::Core& core, float seconds) override;

    /// "Default" is the one manager; any other name throws.
    GuiManager* getGui(const std::string& name);
    void addWidgetFactory(const std::string& className, WidgetFactory factory);
    void onMessage(const std::string& name, const ValueMap& values);

private:
    class InputHook;
    RefPointer<GuiManager> mManager;
    RefPointer<InputHook> mInput;
    RefPointer<ZylEngine::Base::MessageListener2> mListener;
    bool mQueued = false;
};

/// The pointer as the SDL window reports it.
class SdlPointerSource : public PointerSource {
public:
    bool getPointerPosition(Vector2& position) override;
};

void ZylGUILibrary_Initialize(ZylEngine::Core& core);

} // namespace ZylGUI
