/*
 * Serves the engine's clipboard requests straight from SDL and passes message box and display size
 * requests to Window's static functions.
 */
#include "ZylWindow/SdlDesktopProvider.h"

#include <SDL2/SDL.h>

#include "ZylWindow/Window.h"

namespace ZylWindow {

bool SdlDesktopProvider::getClipboardText(void*, std::string& text) {
  // An empty clipboard also gives false, and text then keeps its old value.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return false;
  char* data = SDL_GetClipboardText();
  if (!data) return false;
  text = data;
  // The string is SDL's allocation, now copied into text, so SDL_free must release it.
  SDL_free(data);
  return true;
}

void SdlDesktopProvider::setClipboardText(void*, const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

void SdlDesktopProvider::showMessageBox(const std::string& caption, const std::string& text) {
  Window::showMessageBox(caption, text);
}

bool SdlDesktopProvider::getPrimaryDisplayResolution(int& width, int& height) {
  return Window::getPrimaryDisplayResolution(width, height);
}

bool SdlDesktopProvider::getDesktopAreaResolution(int& width, int& height) {
  // Leaves out space the desktop reserves, such as panels.
  return Window::getDesktopArea(width, height);
}

}  // namespace ZylWindow
