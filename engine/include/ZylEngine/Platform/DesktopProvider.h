#pragma once

#include <string>

namespace ZylEngine::Platform {

/// What the window layer offers the platform functions: the clipboard, a message box and
/// the display sizes. Until a provider is set the platform layer uses an in-process
/// clipboard, writes message boxes to stderr and the log, and answers display sizes with
/// the configured defaults. The provider is not owned; it must outlive its registration.
class DesktopProvider {
public:
    virtual ~DesktopProvider() = default;

    /// Replaces `text` and returns true when the clipboard of `window` holds text.
    virtual bool getClipboardText(void* window, std::string& text) = 0;
    virtual void setClipboardText(void* window, const std::string& text) = 0;
    /// Shows a modal message box with an OK button (main thread).
    virtual void showMessageBox(const std::string& caption, const std::string& text) = 0;
    /// Sizes in pixels; false when unknown (the defaults are used then).
    virtual bool getPrimaryDisplayResolution(int& width, int& height) = 0;
    virtual bool getDesktopAreaResolution(int& width, int& height) = 0;
};

/// Sets (or with null removes) the window layer's provider.
void setDesktopProvider(DesktopProvider* provider);
DesktopProvider* getDesktopProvider();

/// Display sizes reported while no provider knows better (1920 × 1080 unless set).
void setDefaultDisplayResolution(int width, int height);
void setDefaultDesktopAreaResolution(int width, int height);

} // namespace ZylEngine::Platform
