#pragma once

#include "ZylGUI/GuiElement.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGUI/Theme.h"
#include "ZylGUI/Widget.h"
#include "ZylGUI/Widgets.h"
#include "ZylGUI/Window.h"
