/*
 * Answers display size queries from an installed provider, or from the platform's desktop when
 * none is set.
 */
#include "ZylGraphics/Service/DisplaySettings.h"

#include <atomic>

#include "ZylEngine/Platform/DesktopProvider.h"

namespace ZylGraphics {

namespace {
std::atomic<DisplaySettingsProvider*> gProvider{nullptr};
}

void setDisplaySettingsProvider(DisplaySettingsProvider* provider) { gProvider.store(provider); }

DisplaySettingsProvider* getDisplaySettingsProvider() { return gProvider.load(); }

// An installed provider has the last word: if it returns false, the desktop is not asked. With
// neither source, width and height stay untouched.
bool getCurrentDisplaySize(int& width, int& height)
{
    if (DisplaySettingsProvider* provider = gProvider.load())
        return provider->getCurrentDisplaySize(width, height);
    if (ZylEngine::Platform::DesktopProvider* desktop = ZylEngine::Platform::getDesktopProvider())
        return desktop->getPrimaryDisplayResolution(width, height);
    return false;
}

} // namespace ZylGraphics
