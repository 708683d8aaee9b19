/*
 * Creates the GuiManager and ties it to the engine. Initialization hooks the manager to the render
 * queue, the input manager and the window messages, each only if it is available, and shutdown
 * undoes those hooks before hiding the windows. In between, input comes in through the hook, time
 * through the frame start, and resizing or lost focus through the message listener. Pointer
 * positions go the other way: the manager asks SDL for them when it needs one.
 */
#include <SDL.h>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylInput/InputManager.h"

namespace ZylGUI {

/// Hands the input manager's messages to the manager.
class GuiService::InputHook : public ZylInput::InputManagerCallback {
public:
    explicit InputHook(GuiManager* manager) : mManager(manager) {}
    bool onInputMessage(const ZylInput::InputMessage& message) override
    {
        // Turned into a strong reference for the length of the call, so the manager outlives its
        // own handlers. If it is already gone the message is reported as not taken.
        RefPointer<GuiManager> manager(mManager.get());
        return manager ? manager->onInputMessage(message) : false;
    }

private:
    // Weak, so a hook still registered with the input manager does not keep the GUI manager alive.
    WeakPointer<GuiManager> mManager;
};

bool SdlPointerSource::getPointerPosition(Vector2& position)
{
    // Without SDL video, or with the mouse over none of the program's windows, position is left
    // untouched and the manager keeps its last one.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GetMouseFocus())
        return false;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    position = Vector2(float(x), float(y));
    return true;
}

namespace {
// Lives as long as the program, so the plain pointer given to the manager in the constructor stays
// valid.
SdlPointerSource gSdlPointer;
}

GuiService::GuiService() : mManager(new GuiManager()) { mManager->setPointerSource(&gSdlPointer); }

GuiService::~GuiService() = default;

void GuiService::initialize(ZylEngine::Core& core)
{
    // The graphics service owns the render queue; without one there is nothing to draw into.
    try {
        ZylGraphics::RenderQueue::Get().addListener(mManager.get(), 2000);
        // Remembers that the listener was added, so shutdown() removes it only in that case.
        mQueued = true;
    } catch (const ZylEngine::Exception&) {
        mQueued = false;
    }
    if (auto* input = dynamic_cast<ZylInput::InputManager*>(core.findService("InputManager"))) {
        mInput = new InputHook(mManager.get());
        input->addCallback(mInput.get());
    }
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(core.findService("MessageService"))) {
        // One listener serves both messages; onMessage() tells them apart by name.
        auto* listener = new ZylEngine::Base::MemberFunctionMessageListener<GuiService>(this, &GuiService::onMessage);
        mListener = listener;
        messages->addListener("Window.OnResized", listener);
        messages->addListener("Window.OnLostFocus", listener);
    }
}

void GuiService::shutdown(ZylEngine::Core& core)
{
    if (mQueued) {
        try {
            ZylGraphics::RenderQueue::Get().removeListener(mManager.get());
        } catch (const ZylEngine::Exception&) {
        }
        mQueued = false;
    }
    if (mInput) {
        // The callback is removed while mInput still points to it; the reference is let go
        // afterwards, even when the input manager can no longer be found.
        if (auto* input = dynamic_cast<ZylInput::InputManager*>(core.findService("InputManager")))
            input->removeCallback(mInput.get());
        mInput.release();
    }
    if (mListener) {
        if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(core.findService("MessageService"))) {
            auto* listener = mListener.get();
            messages->removeListener("Window.OnResized", listener);
            messages->removeListener("Window.OnLostFocus", listener);
        }
        mListener.release();
    }
    for (Window* window : mManager->getWindowOrder())
        window->hide(false);
    mManager->clearWidgetFactories();
}

void GuiService::onFrameStart(ZylEngine::Core&, float seconds) { mManager->onFrameStep(seconds); }

// There is a single GUI, named "Default". Any other name throws instead of returning null.
GuiManager* GuiService::getGui(const std::string& name)
{
    if (name != "Default")
        throw ZylEngine::Exception("No GUI named " + name + ".");
    return mManager.get();
}

void GuiService::addWidgetFactory(const std::string& className, WidgetFactory factory)
{
    mManager->addWidgetFactory(className, factory);
}

void GuiService::onMessage(const std::string& name, const ValueMap& values)
{
    if (name == "Window.OnResized") {
        auto width = values.find("width");
        auto height = values.find("height");
        // A message lacking either size, or holding one that is not a number, leaves the display
        // size as it was.
        if (width != values.end() && height != values.end()) {
            try {
                mManager->setDisplaySize(Vector2(width->second.getAsFloat(), height->second.getAsFloat()));
            } catch (const ZylEngine::Exception&) {
            }
        }
    } else if (name == "Window.OnLostFocus") {
        mManager->onLostFocus();
    }
}

void ZylGUILibrary_Initialize(ZylEngine::Core& core)
{
    ZylEngine::Services::ClassFactory::Get().addClass<Theme>("Theme", "RefCounted,Resource");
    auto* service = new GuiService();
    core.addService("GuiService", service);
    service->initialize(core);
}

} // namespace ZylGUI
