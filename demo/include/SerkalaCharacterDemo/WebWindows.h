#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"

namespace SerkalaCharacterDemo {

/// A program window built once, hidden, shown on demand; the GUI window belongs to "Default".
class ProgramWindow : public ZylEngine::Base::RefCounted {
public:
    ProgramWindow();
    ~ProgramWindow() override;
    ZylGUI::Window* getWindow() const { return mWindow.get(); }
    void show();
    void hide();

protected:
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mWindow;
};

} // namespace SerkalaCharacterDemo
