#pragma once

namespace ZylGraphics {

/// What the window layer tells the graphics service about the desktop's current display
/// mode. The provider is not owned; it must outlive its registration.
class DisplaySettingsProvider {
public:
    virtual ~DisplaySettingsProvider() = default;

    /// The size in pixels of the display's current mode; false when it cannot be read.
    virtual bool getCurrentDisplaySize(int& width, int& height) = 0;
};

/// Sets (or with null removes) the window layer's provider.
void setDisplaySettingsProvider(DisplaySettingsProvider* provider);
DisplaySettingsProvider* getDisplaySettingsProvider();

/// The current display mode's size through the provider. Without one, the engine's desktop
/// provider's primary display is asked when there is one; with neither (headless) the size is
/// unknown and the answer is false.
bool getCurrentDisplaySize(int& width, int& height);

} // namespace ZylGraphics
