#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class ApplicationStateManager;

/// One screen of an application (main menu, character creation, a viewer on top of it): a
/// state on the manager's stack. States below the top are told when states above them ask
/// them to hide their GUI or viewport, and when those states leave again.
class ApplicationState : public ZylEngine::Base::RefCounted {
public:
    using Creator = ApplicationState* (*)(const ZylEngine::Tools::ValueMap& values);
    using FactoryMap = std::map<std::string, Creator>;

    ApplicationState() = default;
    ~ApplicationState() override = default;

    /// Registers (or replaces) the creator of the state named so.
    static void addFactory(const std::string& name, Creator creator);
    /// A new state made by the creator registered under the name; null, with an error in the
    /// log, when there is none.
    static ApplicationState* create(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    static bool hasFactory(const std::string& name);
    static FactoryMap& getFactoryMap();

    /// The state has just been put on top of the stack.
    virtual void onPushed() = 0;
    /// The state is about to leave the top of the stack.
    virtual void onPopped() = 0;
    /// Per-frame update while the state is on top; seconds.
    virtual void update(float timeStep) = 0;

    /// A state was pushed above this one; hides the GUI or viewport on the first request.
    virtual void onPushedDown(bool isTop, bool hideGUI, bool hideViewport);
    /// A state above this one was popped; restores once the last request is gone.
    virtual void onPoppedUp(bool isTop, bool restoreGUI, bool restoreViewport);

    /// While this state is on the stack, the states below it hide their GUI / viewport.
    virtual bool isGUIBelowHidden() = 0;
    virtual bool isViewportBelowHidden() = 0;

    int getGUIHideCount() const { return mGUIHideCount; }
    int getViewportHideCount() const { return mViewportHideCount; }

protected:
    virtual void hideGUI() {}
    virtual void restoreGUI() {}
    virtual void hideViewport() {}
    virtual void restoreViewport() {}

private:
    int mGUIHideCount = 0;
    int mViewportHideCount = 0;
};

} // namespace Serkala
