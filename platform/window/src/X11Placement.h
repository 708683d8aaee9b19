#pragma once
// The window's place as the X server has it, read past SDL (whose frame sizes come from
// _NET_FRAME_EXTENTS only, which not every window manager sets, and only once SDL has read the
// property's change).

#include <SDL2/SDL.h>

#include "ZylWindow/Window.h"

namespace ZylWindow {

// Client and outer rectangles on the screen; `framed` is whether a window manager holds the window
// in a frame of its own (reparented it), then the outer rectangle is that frame's, border
// included. False when the window is not an X11 one or the server cannot tell.
bool readX11Placement(SDL_Window* window, Rect& client, Rect& outer, bool& framed);

}  // namespace ZylWindow
