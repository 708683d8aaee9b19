#pragma once
// The program's one top-level window: created by the renderer's `open`, pumped once per frame by
// its `update`; turns window events into "Window." messages and typed characters into input
// messages of the device "WindowInput".

#include <string>

#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylGraphics/Render/DisplayMode.h"
#include "ZylWindow/Window.h"

namespace ZylD3D9Renderer {

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    /// Closes any earlier window, then opens one with the given client size. Throws
    /// "Unable to create Win32 window" when the platform refuses.
    void create(int width, int height, bool fullscreen, const std::string& title, void* icon,
                const ZylEngine::Math::Vector2& position, bool centre);
    /// Destroys the window; no handler runs while it closes.
    void close();
    /// Cursor visibility, then every pending window message.
    void pump();
    void reconfigure(const ZylGraphics::DisplayMode& mode, const ZylEngine::Math::Vector2& position, bool flag) {}

    void* getHandle() const { return mWindow.getHandle(); }
    void* getDeviceContext() const { return mWindow.getHandle(); }
    bool isOpen() const { return mWindow.isOpen(); }
    ZylWindow::Window& getPlatformWindow() { return mWindow; }

    void setTitle(const std::string& title);
    /// Client size; the whole window, frame included, centred on the primary display.
    void setSize(const ZylEngine::Math::Vector2& size);
    /// Client coordinates.
    void setCursorPosition(int x, int y);
    bool isCursorInClient(int x, int y) const;
    void updateCursorVisibility();
    void setSystemCursorShown(bool shown) { mSystemCursorShown = shown; }
    void maximize();
    void minimize();
    void restore();
    void focus();
    ZylEngine::Math::Rectangle getClientRectangle() const;
    void getCursorPosition(int& x, int& y) const;
    int getFrameWidth() const { return mFrameWidth; }
    int getFrameHeight() const { return mFrameHeight; }

    /// Scan code (key identifier) of a Windows virtual-key code, -1 for none.
    static int getScanCode(int virtualKey);

private:
    /// Where the window is being put: a client size kept and the whole window, frame included,
    /// centred on the screen (from its top-left corner when it is larger). A window manager frames
    /// the window after it is shown and may read a position its own way, so the place is worked
    /// out again once the frame is known and corrected by what the manager made of it.
    struct Placement {
        bool active = false;
        bool made = false;
        int width = 0, height = 0;
        ZylWindow::Rect frame;      // the frame sizes the place was worked out with
        int targetX = 0, targetY = 0; // the client's place wanted
        int askedX = 0, askedY = 0;   // the outer place last asked for
        int fromX = 0, fromY = 0;     // the client's place when it was asked: a move is the answer
        int reworks = 0, corrections = 0, pumps = 0;
    };
    void place(int width, int height);
    void aim();
    void settlePlacement();

    void windowProcedure(const ZylWindow::WindowMessage& message);

    ZylWindow::Window mWindow;
    Placement mPlacement;
    bool mMoved = false;
    int mFrameWidth = 0;
    int mFrameHeight = 0;
    bool mSystemCursorShown = true;
    bool mCursorInClient = false;
    bool mClosing = false;
    int mWidth = 0;
    int mHeight = 0;
};

/// Hands one typed character to the "InputManager" service as a button message of the device
/// "WindowInput" (element name the character, element id its code, value 1.0). Without an input
/// manager the character is dropped.
void dispatchWindowCharacter(unsigned code);

} // namespace ZylD3D9Renderer
