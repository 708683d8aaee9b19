#pragma once
// The program's top-level window on SDL2, seen through the Win32 calls the renderer makes.
//
// pump() reads every pending SDL event on the main thread and hands each window event to the
// window procedure as the Win32 message the same user action produces:
//   WM_CLOSE      close request (the window is not destroyed; exactly one per request, an
//                 SDL_QUIT that follows it is not reported again)
//   WM_MOVE       lParam = client x | client y << 16 (16-bit words)
//   WM_SIZE       wParam = SIZE_RESTORED / SIZE_MINIMIZED / SIZE_MAXIMIZED, lParam = width | height << 16
//   WM_ACTIVATE   wParam = WA_ACTIVE / WA_INACTIVE; then WM_SETFOCUS / WM_KILLFOCUS
//   WM_CHAR       wParam = character code 1..255: typed text (Latin-1 code points; others are
//                 dropped) and, as TranslateMessage makes them, Backspace 8, Tab 9, Enter 13,
//                 Escape 27 and Ctrl+A..Z 1..26; key repeats included, nothing on release
//   WM_MOUSEMOVE  lParam = client x | client y << 16
//   WM_MOUSEWHEEL wParam high word = 120 per notch
//   WM_DROPFILES  files = the dropped paths of one drop, dropX/dropY = client point
// Every SDL event (window ones included) also goes to the event observer, for the input devices.
//
// getHandle() is the SDL_Window* (created with SDL_WINDOW_OPENGL, GL 4.5 core attributes set)
// that the Direct3D 9 layer takes as its HWND and makes its GL context on.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace ZylWindow {

enum : uint32_t {
  WM_MOVE = 0x0003, WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010, WM_CHAR = 0x0102, WM_MOUSEMOVE = 0x0200, WM_MOUSEWHEEL = 0x020A, WM_DROPFILES = 0x0233
};
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };

struct WindowMessage {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  std::vector<std::string> files;  // WM_DROPFILES
  int dropX = 0, dropY = 0;        // WM_DROPFILES, client coordinates
};

/// A program's window icon as the renderer's window takes it through the engine's icon handle
/// (`Core::getApplicationIcon`): rows from the top, four bytes per pixel in B, G, R, A order.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct DisplayMode {
  int width = 0, height = 0, refreshRate = 0;
};

class Window {
 public:
  using Procedure = std::function<void(Window&, const WindowMessage&)>;
  using EventObserver = std::function<void(const SDL_Event&)>;

  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window with the given client size at outer position (x, y); false with
  // lastError() when SDL cannot. An earlier window is closed first.
  bool create(int width, int height, bool fullscreen, const std::string& title, int x, int y);
  // Handles the pending messages, then destroys the window.
  void close();
  bool isOpen() const { return mWindow != nullptr; }
  const std::string& lastError() const { return mError; }

  void setProcedure(Procedure procedure) { mProcedure = std::move(procedure); }
  void setEventObserver(EventObserver observer) { mObserver = std::move(observer); }
  // Dispatches every pending event.
  void pump();

  // Observers of every SDL event that any window's pump reads, for the whole process (the input
  // devices see events without owning a window). The token removes the observer again.
  static int addGlobalEventObserver(EventObserver observer);
  static void removeGlobalEventObserver(int token);
  // The program window that has keyboard focus, or null when none has.
  static Window* getKeyboardFocusWindow();
  // Ends SDL's video: its connection to the X server closes, and with it the GL driver's screen
  // and threads for that display. Windows still open stop working; a later create() starts
  // video again. Also run when the process exits (before its leak check), if video was started.
  static void shutdownVideo();

  void* getHandle() const { return mWindow; }
  uint32_t getWindowId() const { return mWindowId; }

  void setTitle(const std::string& title);
  std::string getTitle() const;
  // Icon from 32-bit BGRA pixels, rows top first.
  void setIcon(int width, int height, const uint8_t* bgra);

  // Border sizes around the client area as the display server has them now: the window
  // manager's frame (its title bar included), 0 without a window manager. A manager frames the
  // window some time after it is shown, and the sizes change then.
  void getFrameSize(int& left, int& top, int& right, int& bottom) const;
  // The client and the outer (frame included) rectangles on the screen as the display server has
  // them now; the outer one is the client's without a frame. False without a window.
  bool getPlacement(Rect& client, Rect& outer) const;
  Rect getWindowRect() const;  // outer, screen coordinates
  Rect getClientRect() const;  // client, screen coordinates
  // Outer position and size, as SetWindowPos.
  void setWindowPos(int x, int y, int outerWidth, int outerHeight);
  void setClientSize(int width, int height);
  // Asks for the window's outer top-left corner at (x, y): the position of the request itself,
  // which a window manager takes as the place of its frame's corner (twm: of the frame's inside).
  void requestFramePosition(int x, int y);

  void maximize();
  void minimize();
  void restore();
  bool isMinimized() const;
  bool isMaximized() const;
  void focus();
  bool hasFocus() const;
  void acceptFiles(bool accept);

  // Cursor: screen coordinates unless said otherwise.
  static void getCursorPos(int& x, int& y);
  static void setCursorPos(int x, int y);
  static void showCursor(bool show);
  void clipCursor(bool clip);
  // Colour cursor from 32-bit BGRA pixels (copied); false when SDL refuses it.
  bool setCursorImage(int hotX, int hotY, int width, int height, const uint8_t* bgra);
  void setDefaultCursor();

  // Connects to the display (SDL video) and hands the engine's desktop hooks to it, without a
  // window, so that display sizes read before the first window are the display's own; false with
  // the reason in `error` when there is no display.
  static bool connectDisplay(std::string* error = nullptr);
  static bool getPrimaryDisplayResolution(int& width, int& height);
  static bool getDesktopArea(int& width, int& height);
  static std::vector<DisplayMode> getDisplayModes();
  static void showMessageBox(const std::string& caption, const std::string& text, void* parent = nullptr);

  // The character code TranslateMessage gives a key press, 0 for none (exposed for tests).
  static unsigned controlCharacter(int sdlKey, unsigned sdlMods);

 private:
  void dispatch(const WindowMessage& message);
  void dispatch(uint32_t message, uint64_t wParam, int64_t lParam);
  void handle(const SDL_Event& event);
  void dispatchDrop();

  void* mWindow = nullptr;  // SDL_Window*
  uint32_t mWindowId = 0;
  bool mVideo = false;
  bool mMinimized = false;
  bool mCloseSent = false;
  bool mDropping = false;
  std::vector<std::string> mDropFiles;
  void* mCursor = nullptr;  // SDL_Cursor*
  std::string mError;
  Procedure mProcedure;
  EventObserver mObserver;
};

}  // namespace ZylWindow
