#pragma once

// Every widget kind of the layer, one header each.

#include "ZylGUI/ButtonWidget.h"
#include "ZylGUI/CheckListWidget.h"
#include "ZylGUI/ColorPaletteWidget.h"
#include "ZylGUI/ColorSelectWidget.h"
#include "ZylGUI/HorizontalListWidget.h"
#include "ZylGUI/ImageListWidget.h"
#include "ZylGUI/ImageWidget.h"
#include "ZylGUI/ProgressWidget.h"
#include "ZylGUI/RectangleWidget.h"
#include "ZylGUI/ScrollWidget.h"
#include "ZylGUI/SelectWidget.h"
#include "ZylGUI/TextEntryWidget.h"
#include "ZylGUI/TextLinesWidget.h"
#include "ZylGUI/TextWidget.h"
