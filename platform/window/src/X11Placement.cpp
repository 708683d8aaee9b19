#include "X11Placement.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && ZYL_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace ZylWindow {

#if defined(SDL_VIDEO_DRIVER_X11) && ZYL_WINDOW_X11

namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

// A window manager may take its frame away between two requests: an error then means "not known
// now" (the request's own answer says so), not the end of the program (Xlib's own handler exits).
// Main thread only, as SDL's calls.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : mDisplay(display) {
    XSync(mDisplay, False);
    mPrevious = XSetErrorHandler(&ignoreError);
  }
  ~ErrorTrap() {
    XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  Display* mDisplay;
  int (*mPrevious)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace

bool readX11Placement(SDL_Window* window, Rect& client, Rect& outer, bool& framed) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const ::Window own = info.info.x11.window;
  ErrorTrap trap(display);

  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, own, &attributes)) return false;
  const ::Window root = attributes.root;
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(display, own, root, 0, 0, &x, &y, &child)) return false;
  client = {x, y, x + attributes.width, y + attributes.height};

  // The child of the root that holds the window: the manager's frame, or the window itself.
  ::Window current = own, top = 0;
  for (int depth = 0; depth < 32 && !top; ++depth) {
    ::Window treeRoot = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &treeRoot, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root || parent == 0)
      top = current;
    else
      current = parent;
  }
  framed = top && top != own;
  if (!framed) {
    const int border = attributes.border_width;
    outer = {client.left - border, client.top - border, client.right + border, client.bottom + border};
    return top != 0;
  }
  XWindowAttributes frame{};
  if (!XGetWindowAttributes(display, top, &frame)) return false;
  // A child of the root has its place in root coordinates: the outer corner of its border.
  outer = {frame.x, frame.y, frame.x + frame.width + 2 * frame.border_width,
           frame.y + frame.height + 2 * frame.border_width};
  return true;
}

#else

bool readX11Placement(SDL_Window*, Rect&, Rect&, bool&) { return false; }

#endif

}  // namespace ZylWindow
