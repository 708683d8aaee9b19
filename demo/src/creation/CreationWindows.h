// The frame of the creation state's windows.
#pragma once

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylGUI/GuiManager.h"

namespace SerkalaCharacterDemo::Creation {

/// A window of the default GUI that cannot be resized, moved or closed, as the creation state's
/// windows are.
inline ZylGUI::Window* newWindow()
{
    ZylGUI::Window* window = SerkalaCharacterDemo::Get().getDefaultGui().createWindow(true);
    window->setResizeable(false);
    window->setMovable(false);
    window->setCloseable(false);
    return window;
}

} // namespace SerkalaCharacterDemo::Creation
