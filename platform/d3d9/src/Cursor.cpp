/*
 * Keeps the device's mouse cursor in step with SDL: its visibility, its position and its image.
 * The three public calls touch SDL when the device has a window and SDL's video part is running,
 * and write to the log either way. The image call turns a locked Direct3D surface into an SDL
 * cursor held in mCursor, which releaseCursor frees.
 */
#include <SDL.h>

#include <cstring>

#include "Internal.h"

namespace ZylD3D9 {

// The hardware cursor is the window's SDL cursor; without a window only the state is kept.

BOOL Device::ShowCursor(BOOL show) {
  // The old visibility is read before it is overwritten, because the caller gets back the state
  // from before the call.
  const BOOL previous = mCursorShown ? TRUE : FALSE;
  mCursorShown = show != FALSE;
  if (mWindow && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(mCursorShown ? SDL_ENABLE : SDL_DISABLE);
  log("ShowCursor(" + std::to_string(show) + ")");
  return previous;
}

void Device::SetCursorPosition(int x, int y, DWORD flags) {
  if (mWindow && SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseInWindow(static_cast<SDL_Window*>(mWindow), x, y);
  log("SetCursorPosition(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(flags) + ")");
}

HRESULT Device::SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* image) {
  Surface* surface = asSurface(image);
  HRESULT result = D3D_OK;
  // The hot spot must lie inside the image: for a 32-wide surface, 31 passes and 32 is refused.
  if (!surface || surface->format() != D3DFMT_A8R8G8B8 || hotSpotX >= surface->width() ||
      hotSpotY >= surface->height())
    result = D3DERR_INVALIDCALL;
  if (SUCCEEDED(result) && mWindow && SDL_WasInit(SDL_INIT_VIDEO)) {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      result = D3DERR_INVALIDCALL;
    } else {
      // The cursor keeps its own copy of the pixels.
      SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(surface->width()),
                                                           static_cast<int>(surface->height()), 32,
                                                           SDL_PIXELFORMAT_ARGB8888);
      if (pixels) {
        // Copied row by row because the two pitches may differ; a row's payload is width * 4
        // bytes, which the A8R8G8B8 check above guarantees.
        for (UINT y = 0; y < surface->height(); ++y)
          std::memcpy(static_cast<uint8_t*>(pixels->pixels) + static_cast<size_t>(y) * pixels->pitch,
                      static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                      surface->width() * 4);
        if (SDL_Cursor* cursor = SDL_CreateColorCursor(pixels, static_cast<int>(hotSpotX), static_cast<int>(hotSpotY))) {
          // The new cursor becomes active before the old one is freed, so SDL isn't left showing a
          // freed cursor. If creation fails, the old cursor stays.
          SDL_SetCursor(cursor);
          if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
          mCursor = cursor;
        }
        SDL_FreeSurface(pixels);
      }
      surface->UnlockRect();
    }
  }
  log("SetCursorProperties(" + std::to_string(hotSpotX) + ", " + std::to_string(hotSpotY) + ") = " +
      hresultText(result));
  return result;
}

void Device::releaseCursor() {
  if (mCursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(mCursor));
  mCursor = nullptr;
}

}  // namespace ZylD3D9
