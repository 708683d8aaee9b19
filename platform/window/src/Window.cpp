#include "ZylWindow/Window.h"

#include <SDL2/SDL.h>

#include "ZylEngine/Platform/DesktopProvider.h"
#include "ZylWindow/GLDriverModules.h"
#include "ZylWindow/SdlDesktopProvider.h"
#include "X11Placement.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <utility>

namespace ZylWindow {

namespace {

SDL_Window* sdl(void* window) { return static_cast<SDL_Window*>(window); }

int64_t packWords(int low, int high) {
  return static_cast<int64_t>((static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

// Code points of UTF-8 text; malformed bytes are skipped.
std::vector<uint32_t> decodeUtf8(const char* text) {
  std::vector<uint32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    unsigned c = *p;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) { ++p; continue; }
    uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
    int i = 1;
    for (; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (i <= extra) { ++p; continue; }
    out.push_back(cp);
    p += extra + 1;
  }
  return out;
}

SDL_Surface* surfaceFromBgra(int width, int height, const uint8_t* bgra) {
  // Memory order B, G, R, A is SDL_PIXELFORMAT_BGRA32 on any machine.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_BGRA32);
  if (!surface) return nullptr;
  for (int y = 0; y < height; ++y)
    std::copy_n(bgra + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4,
                static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch);
  return surface;
}

struct GlobalObservers {
  std::mutex mutex;
  int nextToken = 1;
  std::vector<std::pair<int, Window::EventObserver>> observers;
};

GlobalObservers& globalObservers() {
  static GlobalObservers observers;
  return observers;
}

// Observers are called outside the lock, so one may add or remove observers.
void notifyGlobalObservers(const SDL_Event& event) {
  auto& global = globalObservers();
  std::vector<std::pair<int, Window::EventObserver>> observers;
  {
    std::lock_guard<std::mutex> lock(global.mutex);
    if (global.observers.empty()) return;
    observers = global.observers;
  }
  for (const auto& entry : observers) entry.second(event);
}

// Once SDL video is up (a display exists), the engine's desktop hooks go to SDL for the whole
// process: the clipboard is then the display's, shared with every other program. A provider set
// earlier by the program is kept. Video stays up until the process ends, and so does this provider.
void installDesktopProvider() {
  static SdlDesktopProvider* const provider = new SdlDesktopProvider();
  if (!ZylEngine::Platform::getDesktopProvider()) ZylEngine::Platform::setDesktopProvider(provider);
}

}  // namespace

int Window::addGlobalEventObserver(EventObserver observer) {
  auto& global = globalObservers();
  std::lock_guard<std::mutex> lock(global.mutex);
  const int token = global.nextToken++;
  global.observers.emplace_back(token, std::move(observer));
  return token;
}

void Window::removeGlobalEventObserver(int token) {
  auto& global = globalObservers();
  std::lock_guard<std::mutex> lock(global.mutex);
  std::erase_if(global.observers, [token](const auto& entry) { return entry.first == token; });
}

Window* Window::getKeyboardFocusWindow() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  return focus ? static_cast<Window*>(SDL_GetWindowData(focus, "ZylWindow")) : nullptr;
}

void Window::shutdownVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Window::Window() = default;

Window::~Window() {
  close();
  if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
  // SDL video stays up for the process: quitting it unloads the X libraries it opened, and
  // windows made later (or the GL layer) would pay for initialising it again.
}

bool Window::connectDisplay(std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    // One close request gives one WM_CLOSE: no extra SDL_QUIT for the last window.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    // Mended: video stayed up until the process was gone, and with it the GL driver's threads
    // for the X display, still running while the exit handlers and the leak check ran. Exit
    // handlers run in the reverse order of their registration, so this one runs before the
    // leak check (registered at start-up) and after the driver's own (registered later).
    static const bool registered = std::atexit(&Window::shutdownVideo) == 0;
    (void)registered;
  }
  // Mended: nothing connected the SDL provider, so the clipboard stayed in-process and text
  // copied in another program never reached a paste.
  installDesktopProvider();
  return true;
}

bool Window::create(int width, int height, bool fullscreen, const std::string& title, int x, int y) {
  close();
  if (!mVideo && !connectDisplay(&mError)) return false;
  mVideo = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  if (!window) {
    mError = SDL_GetError();
    return false;
  }
  // An OpenGL window has loaded the GL driver (SDL probes it with a context of its own).
  keepGLDriverLoaded();
  mWindow = window;
  mWindowId = SDL_GetWindowID(window);
  mMinimized = false;
  mCloseSent = false;
  SDL_SetWindowData(window, "ZylWindow", this);
  acceptFiles(true);
  SDL_RaiseWindow(window);
  return true;
}

void Window::close() {
  if (!mWindow) return;
  pump();
  SDL_DestroyWindow(sdl(mWindow));
  mWindow = nullptr;
  mWindowId = 0;
}

void Window::pump() {
  if (!mVideo) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (mObserver) mObserver(event);
    notifyGlobalObservers(event);
    handle(event);
  }
}

void Window::dispatch(const WindowMessage& message) {
  if (mProcedure) mProcedure(*this, message);
}

void Window::dispatch(uint32_t message, uint64_t wParam, int64_t lParam) {
  WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  dispatch(m);
}

unsigned Window::controlCharacter(int key, unsigned mods) {
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: break;
  }
  // Ctrl+letter; Ctrl+Alt is AltGr on many layouts and types text instead.
  if ((mods & KMOD_CTRL) && !(mods & KMOD_ALT) && key >= SDLK_a && key <= SDLK_z)
    return static_cast<unsigned>(key - SDLK_a + 1);
  return 0;
}

void Window::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // A close already reported for this request is not reported twice.
      if (!mCloseSent && mWindow) dispatch(WM_CLOSE, 0, 0);
      mCloseSent = false;
      return;
    case SDL_WINDOWEVENT: {
      if (event.window.windowID != mWindowId) return;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          mCloseSent = true;
          dispatch(WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_MOVED:
          dispatch(WM_MOVE, 0, packWords(event.window.data1, event.window.data2));
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (!mMinimized)
            dispatch(WM_SIZE, isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     packWords(event.window.data1, event.window.data2));
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          mMinimized = true;
          dispatch(WM_SIZE, SIZE_MINIMIZED, 0);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
          bool wasMinimized = mMinimized;
          mMinimized = false;
          if (wasMinimized || event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
            int w = 0, h = 0;
            SDL_GetWindowSize(sdl(mWindow), &w, &h);
            dispatch(WM_SIZE, event.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     packWords(w, h));
          }
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          dispatch(WM_ACTIVATE, WA_ACTIVE, 0);
          dispatch(WM_SETFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          dispatch(WM_ACTIVATE, WA_INACTIVE, 0);
          dispatch(WM_KILLFOCUS, 0, 0);
          break;
        default:
          break;
      }
      return;
    }
    case SDL_KEYDOWN: {
      if (event.key.windowID != mWindowId && event.key.windowID != 0) return;
      unsigned code = controlCharacter(event.key.keysym.sym, event.key.keysym.mod);
      if (code) dispatch(WM_CHAR, code, 1);
      return;
    }
    case SDL_TEXTINPUT: {
      if (event.text.windowID != mWindowId && event.text.windowID != 0) return;
      // Ctrl+letter was already given as a control character.
      SDL_Keymod mods = SDL_GetModState();
      if ((mods & KMOD_CTRL) && !(mods & KMOD_ALT)) return;
      for (uint32_t cp : decodeUtf8(event.text.text))
        if (cp >= 32 && cp < 256 && cp != 127) dispatch(WM_CHAR, cp, 1);
      return;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.windowID != mWindowId) return;
      dispatch(WM_MOUSEMOVE, 0, packWords(event.motion.x, event.motion.y));
      return;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != mWindowId) return;
      int delta = event.wheel.y * 120;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      dispatch(WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint32_t>(delta & 0xFFFF) << 16), 0);
      return;
    }
    case SDL_DROPBEGIN:
      mDropping = true;
      mDropFiles.clear();
      return;
    case SDL_DROPFILE:
      if (event.drop.file) {
        mDropFiles.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      if (!mDropping) dispatchDrop();  // a drop without begin/complete brackets
      return;
    case SDL_DROPTEXT:
      SDL_free(event.drop.file);
      return;
    case SDL_DROPCOMPLETE:
      mDropping = false;
      dispatchDrop();
      return;
    default:
      return;
  }
}

void Window::dispatchDrop() {
  if (mDropFiles.empty()) return;
  WindowMessage m;
  m.message = WM_DROPFILES;
  m.files = std::move(mDropFiles);
  mDropFiles.clear();
  int mx = 0, my = 0;
  SDL_GetGlobalMouseState(&mx, &my);
  Rect client = getClientRect();
  m.dropX = mx - client.left;
  m.dropY = my - client.top;
  dispatch(m);
}

void Window::setTitle(const std::string& title) {
  if (mWindow) SDL_SetWindowTitle(sdl(mWindow), title.c_str());
}

std::string Window::getTitle() const { return mWindow ? SDL_GetWindowTitle(sdl(mWindow)) : std::string(); }

void Window::setIcon(int width, int height, const uint8_t* bgra) {
  if (!mWindow || !bgra || width <= 0 || height <= 0) return;
  if (SDL_Surface* surface = surfaceFromBgra(width, height, bgra)) {
    SDL_SetWindowIcon(sdl(mWindow), surface);
    SDL_FreeSurface(surface);
  }
}

void Window::getFrameSize(int& left, int& top, int& right, int& bottom) const {
  left = top = right = bottom = 0;
  Rect client, outer;
  if (!getPlacement(client, outer)) return;
  left = client.left - outer.left;
  top = client.top - outer.top;
  right = outer.right - client.right;
  bottom = outer.bottom - client.bottom;
}

bool Window::getPlacement(Rect& client, Rect& outer) const {
  if (!mWindow) return false;
  // Mended: the frame came from SDL's record of _NET_FRAME_EXTENTS alone, which a manager that
  // draws title bars need not set (twm does not) and SDL reads only as it handles the property's
  // change, so right after the window was made the frame read 0 under every manager. A manager
  // that reparents the window has its frame read from the server; one that does not may still
  // announce its borders.
  bool framed = false;
  const bool read = readX11Placement(sdl(mWindow), client, outer, framed);
  if (read && framed) return true;
  if (!read) {
    int w = 0, h = 0;
    SDL_GetWindowPosition(sdl(mWindow), &client.left, &client.top);
    SDL_GetWindowSize(sdl(mWindow), &w, &h);
    client.right = client.left + w;
    client.bottom = client.top + h;
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  if (SDL_GetWindowBordersSize(sdl(mWindow), &top, &left, &bottom, &right) != 0) left = top = right = bottom = 0;
  outer = {client.left - left, client.top - top, client.right + right, client.bottom + bottom};
  return true;
}

Rect Window::getClientRect() const {
  Rect r;
  if (!mWindow) return r;
  int w = 0, h = 0;
  SDL_GetWindowPosition(sdl(mWindow), &r.left, &r.top);
  SDL_GetWindowSize(sdl(mWindow), &w, &h);
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

Rect Window::getWindowRect() const {
  Rect r = getClientRect();
  int left, top, right, bottom;
  getFrameSize(left, top, right, bottom);
  r.left -= left;
  r.top -= top;
  r.right += right;
  r.bottom += bottom;
  return r;
}

void Window::setWindowPos(int x, int y, int outerWidth, int outerHeight) {
  if (!mWindow) return;
  int left, top, right, bottom;
  getFrameSize(left, top, right, bottom);
  SDL_SetWindowPosition(sdl(mWindow), x + left, y + top);
  SDL_SetWindowSize(sdl(mWindow), std::max(1, outerWidth - left - right), std::max(1, outerHeight - top - bottom));
}

void Window::setClientSize(int width, int height) {
  if (mWindow) SDL_SetWindowSize(sdl(mWindow), std::max(1, width), std::max(1, height));
}

void Window::requestFramePosition(int x, int y) {
  if (!mWindow) return;
  // SDL takes a client position and asks for it less the borders it knows.
  int left = 0, top = 0, right = 0, bottom = 0;
  if (SDL_GetWindowBordersSize(sdl(mWindow), &top, &left, &bottom, &right) != 0) left = top = 0;
  SDL_SetWindowPosition(sdl(mWindow), x + left, y + top);
}

void Window::maximize() {
  if (mWindow) SDL_MaximizeWindow(sdl(mWindow));
}
void Window::minimize() {
  if (mWindow) SDL_MinimizeWindow(sdl(mWindow));
}
void Window::restore() {
  if (mWindow) SDL_RestoreWindow(sdl(mWindow));
}
bool Window::isMinimized() const { return mWindow && (SDL_GetWindowFlags(sdl(mWindow)) & SDL_WINDOW_MINIMIZED); }
bool Window::isMaximized() const { return mWindow && (SDL_GetWindowFlags(sdl(mWindow)) & SDL_WINDOW_MAXIMIZED); }

void Window::focus() {
  if (!mWindow) return;
  SDL_RaiseWindow(sdl(mWindow));
  SDL_SetWindowInputFocus(sdl(mWindow));
}

bool Window::hasFocus() const { return mWindow && SDL_GetKeyboardFocus() == sdl(mWindow); }

void Window::acceptFiles(bool accept) {
  SDL_EventState(SDL_DROPFILE, accept ? SDL_ENABLE : SDL_DISABLE);
  SDL_EventState(SDL_DROPBEGIN, accept ? SDL_ENABLE : SDL_DISABLE);
  SDL_EventState(SDL_DROPCOMPLETE, accept ? SDL_ENABLE : SDL_DISABLE);
}

void Window::getCursorPos(int& x, int& y) { SDL_GetGlobalMouseState(&x, &y); }
void Window::setCursorPos(int x, int y) { SDL_WarpMouseGlobal(x, y); }
void Window::showCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Window::clipCursor(bool clip) {
  if (mWindow) SDL_SetWindowGrab(sdl(mWindow), clip ? SDL_TRUE : SDL_FALSE);
}

bool Window::setCursorImage(int hotX, int hotY, int width, int height, const uint8_t* bgra) {
  if (!bgra || width <= 0 || height <= 0) return false;
  SDL_Surface* surface = surfaceFromBgra(width, height, bgra);
  if (!surface) return false;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1));
  SDL_FreeSurface(surface);
  if (!cursor) return false;
  SDL_SetCursor(cursor);
  if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
  mCursor = cursor;
  return true;
}

void Window::setDefaultCursor() {
  SDL_SetCursor(SDL_GetDefaultCursor());
  if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
  mCursor = nullptr;
}

bool Window::getPrimaryDisplayResolution(int& width, int& height) {
  SDL_DisplayMode mode;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  return true;
}

bool Window::getDesktopArea(int& width, int& height) {
  SDL_Rect r;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  width = r.w;
  height = r.h;
  return true;
}

std::vector<DisplayMode> Window::getDisplayModes() {
  std::vector<DisplayMode> modes;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back({mode.w, mode.h, mode.refresh_rate});
  }
  return modes;
}

namespace {

// The widest character of the box's font, in pixels, and the box's own margins: what a line of so
// many characters may take at most.
constexpr int BoxCharacterWidth = 16;
constexpr int BoxMargins = 120;
constexpr size_t BoxColumnsAtMost = 80;
constexpr size_t BoxColumnsAtLeast = 20;

// Characters (code points) of UTF-8 text, without cutting one apart.
size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The byte where the character after the first `count` begins (the size when there are fewer).
size_t afterCharacters(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return at;
}

// The text's lines wrapped at spaces to lines of at most `columns` characters; a word longer than
// that is cut (after its last slash in the line, for a path). Line ends ("\n" or "\r\n") are kept as "\n".
std::string wrapLines(const std::string& text, size_t columns) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!first) out += '\n';
    first = false;
    std::string current;
    size_t currentLength = 0;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      while (characterCount(word) > columns) {
        if (currentLength > 0) {
          out += current + '\n';
          current.clear();
          currentLength = 0;
        }
        // A path breaks after a slash where one falls in the line.
        size_t cut = afterCharacters(word, columns);
        if (const size_t slash = word.rfind('/', cut - 1); slash != std::string::npos && slash > 0) cut = slash + 1;
        out += word.substr(0, cut) + '\n';
        word.erase(0, cut);
      }
      const size_t length = characterCount(word);
      if (length == 0) continue;
      if (currentLength > 0 && currentLength + 1 + length > columns) {
        out += current + '\n';
        current.clear();
        currentLength = 0;
      }
      if (currentLength > 0) {
        current += ' ';
        ++currentLength;
      }
      current += word;
      currentLength += length;
    }
    out += current;
  }
  return out;
}

// How many characters a line of the box may hold on the first display.
size_t boxColumns() {
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return BoxColumnsAtMost;
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0;
  if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!known) return BoxColumnsAtMost;
  const int fits = (usable.w - BoxMargins) / BoxCharacterWidth;
  return std::clamp(static_cast<size_t>(std::max(fits, 0)), BoxColumnsAtLeast, BoxColumnsAtMost);
}

}  // namespace

void Window::showMessageBox(const std::string& caption, const std::string& text, void* parent) {
  // Mended: SDL's box on X11 is as wide as its longest line and centred on the display, so the
  // program's crash box (1,484 px) began 102 px left of a 1,280 px display and every line's start
  // was cut off. Lines are wrapped at spaces to a length the display holds.
  const std::string wrapped = wrapLines(text, boxColumns());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), wrapped.c_str(), sdl(parent));
}

}  // namespace ZylWindow
