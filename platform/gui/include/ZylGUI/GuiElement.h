#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylGUI {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylEngine::Tools::WeakPointer;

class GuiElement;

/// A handler of a named callback of a window or widget.
class GuiCallback : public ZylEngine::Base::RefCounted {
public:
    virtual void call(GuiElement* element, const ValueList& values) = 0;
};

/// Calls a member of an object held weakly: nothing happens once the object is gone.
template <class T>
class MemberGuiCallback : public GuiCallback {
public:
    using Function = void (T::*)(GuiElement*, const ValueList&);

    MemberGuiCallback(T* object, Function function) : mObject(object), mFunction(function) {}

    void call(GuiElement* element, const ValueList& values) override
    {
        if (T* object = mObject.get())
            (object->*mFunction)(element, values);
    }

private:
    WeakPointer<T> mObject;
    Function mFunction;
};

/// The base of windows and widgets: named callbacks.
class GuiElement : public virtual ZylEngine::Base::RefCounted {
public:
    GuiElement() = default;
    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;
    ~GuiElement() override;

    /// Keeps one reference per name; null removes the name.
    void setCallback(GuiCallback* callback, const std::string& name);
    GuiCallback* getCallback(const std::string& name) const;
    bool hasCallback(const std::string& name) const { return mCallbacks.count(name) != 0; }

    /// Calls the callback under the name with (this, values), holding both for the call.
    void doCallback(const ValueList& values, const std::string& name);

private:
    std::map<std::string, RefPointer<GuiCallback>> mCallbacks;
};

} // namespace ZylGUI
