#pragma once

#include <string>

#include "ZylGUI/Widget.h"

/// What every widget kind declares: its constructor, its factory and its class name.
#define ZYL_GUI_WIDGET_CLASS(Name)                                                                          \
    explicit Name(GuiManager* manager);                                                                    \
    static Widget* factory(GuiManager* manager) { return new Name(manager); }                              \
    static const char* getClassNameStatic() { return #Name; }                                              \
    std::string getClassName() const override { return getClassNameStatic(); }
