#pragma once
// The engine's desktop hooks (clipboard, message box, display sizes) answered by SDL2.
// Window::create connects one for the process once SDL video is up (a display exists), unless a
// provider is already set; without a display the engine's in-process clipboard stays.

#include "ZylEngine/Platform/DesktopProvider.h"

namespace ZylWindow {

class SdlDesktopProvider : public ZylEngine::Platform::DesktopProvider {
 public:
  bool getClipboardText(void* window, std::string& text) override;
  void setClipboardText(void* window, const std::string& text) override;
  void showMessageBox(const std::string& caption, const std::string& text) override;
  bool getPrimaryDisplayResolution(int& width, int& height) override;
  bool getDesktopAreaResolution(int& width, int& height) override;
};

}  // namespace ZylWindow
