#pragma once

#include <string>
#include <vector>

#include "SerkalaCore/ApplicationState.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace Serkala {

/// The stack of application states as a core service ("ApplicationStateManager"). States are
/// pushed and popped at once or at the start of the next frame; only the top state is updated.
class ApplicationStateManager : public ZylEngine::Base::Service {
public:
    ApplicationStateManager();
    ~ApplicationStateManager() override;

    static std::string getClassNameStatic() { return "ApplicationStateManager"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    /// Pops every state.
    void shutdown(ZylEngine::Core& core) override;
    /// Pending pops, then pending pushes in request order, then the top state's update.
    void onFrameStart(ZylEngine::Core& core, float timeStep) override;

    void pushState(ApplicationState* state);
    /// False, with nothing pushed, when no state is registered under the name.
    bool pushState(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void pushStateNextFrame(ApplicationState* state);
    /// Makes the state now and queues it; false, with nothing queued, for an unknown name.
    bool pushStateNextFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void popState();
    void popStateNextFrame();
    void popAllStates();
    void popToFirstState();
    void popToState(ApplicationState* state);

    size_t getStateCount() const { return mStack.size(); }
    size_t getPendingPushCount() const { return mPendingPushes.size(); }
    int getPendingPopCount() const { return mPendingPops; }

private:
    /// A state on the stack with what it asked of the states below when it was pushed: the
    /// same flags are handed back when it is popped, whatever it answers by then.
    struct Entry {
        ZylEngine::Tools::RefPointer<ApplicationState> state;
        bool hideGUI = false;
        bool hideViewport = false;
    };

    std::vector<Entry> mStack;
    std::vector<ZylEngine::Tools::RefPointer<ApplicationState>> mPendingPushes;
    int mPendingPops = 0;
};

} // namespace Serkala
