#include "ZylGUI/GuiElement.h"

namespace ZylGUI {

GuiElement::~GuiElement() = default;

void GuiElement::setCallback(GuiCallback* callback, const std::string& name)
{
    if (!callback) {
        mCallbacks.erase(name);
        return;
    }
    mCallbacks[name] = callback;
}

GuiCallback* GuiElement::getCallback(const std::string& name) const
{
    auto found = mCallbacks.find(name);
    return found == mCallbacks.end() ? nullptr : found->second.get();
}

void GuiElement::doCallback(const ValueList& values, const std::string& name)
{
    auto found = mCallbacks.find(name);
    if (found == mCallbacks.end() || !found->second)
        return;
    // The handler may drop the last outside reference to this element or replace its own
    // callback: both stay alive until the call returns. An element nobody holds yet (count 0)
    // is owned by its caller and must not be released here.
    RefPointer<GuiCallback> callback = found->second;
    RefPointer<GuiElement> self;
    if (getReferenceCount() > 0)
        self = this;
    callback->call(this, values);
}

} // namespace ZylGUI
