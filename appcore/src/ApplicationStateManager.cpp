/*
 * Keeps a stack of application states, each made by name through a shared map of creators or
 * handed in ready made. A push tells the states below first, then stacks the new one and calls its
 * onPushed; a pop calls onPopped, takes the state out and tells those that remain. Each entry
 * keeps the hide flags it was pushed with, so the pop undoes the same hides. Deferred requests
 * wait as a count of pops and a queue of pushes until onFrameStart, which runs them and then
 * updates the top state alone. Hooks may push or pop in turn, so the loops over states run on
 * copies.
 */
#include "SerkalaCore/ApplicationStateManager.h"

#include "CoreLog.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// A second registration under the same name replaces the first.
void ApplicationState::addFactory(const std::string& name, Creator creator)
{
    getFactoryMap()[name] = creator;
}

ApplicationState::FactoryMap& ApplicationState::getFactoryMap()
{
    // Built on the first call, so a registration that runs during static initialisation already
    // finds a constructed map.
    static FactoryMap factories;
    return factories;
}

bool ApplicationState::hasFactory(const std::string& name)
{
    auto it = getFactoryMap().find(name);
    // A name registered with an empty creator counts as missing, the same test that create makes
    // before it calls one.
    return it != getFactoryMap().end() && it->second;
}

ApplicationState* ApplicationState::create(const std::string& name, const ValueMap& values)
{
    // Mended: a name without a creator called a null function. Names come from data and from
    // the server, so an unknown one is reported and nothing is made.
    auto it = getFactoryMap().find(name);
    if (it == getFactoryMap().end() || !it->second) {
        Detail::log("No application state is registered under the name: " + name, ZylEngine::Services::Error);
        return nullptr;
    }
    return it->second(values);
}

// Each count is the number of states above that hide this one, and only the step from 0 to 1 hides
// anything. With two hiding states pushed above, the count goes 1, 2 and hideGUI runs once; the
// pops take it to 1, then 0, and only the last restores.
void ApplicationState::onPushedDown(bool, bool hide, bool hideView)
{
    if (hide) {
        if (mGUIHideCount == 0)
            hideGUI();
        ++mGUIHideCount;
    }
    if (hideView) {
        if (mViewportHideCount == 0)
            hideViewport();
        ++mViewportHideCount;
    }
}

void ApplicationState::onPoppedUp(bool, bool restore, bool restoreView)
{
    // Mended: a count already at 0 went negative, and every later hide was skipped.
    if (restore && mGUIHideCount > 0) {
        if (--mGUIHideCount == 0)
            restoreGUI();
    }
    if (restoreView && mViewportHideCount > 0) {
        if (--mViewportHideCount == 0)
            restoreViewport();
    }
}

ApplicationStateManager::ApplicationStateManager() = default;
ApplicationStateManager::~ApplicationStateManager() = default;

// The stack goes first, because hooks run by those pops may still queue requests; clearing
// afterwards drops these too.
void ApplicationStateManager::shutdown(ZylEngine::Core&)
{
    popAllStates();
    mPendingPushes.clear();
    mPendingPops = 0;
}

void ApplicationStateManager::pushState(ApplicationState* state)
{
    if (!state)
        return;
    RefPointer<ApplicationState> held(state);
    // The flags are read once and stored, so the later pop restores what this push hid even if the
    // state would answer differently by then.
    Entry entry{held, state->isGUIBelowHidden(), state->isViewportBelowHidden()};
    if (!mStack.empty()) {
        // A copy: a hook may push or pop in turn.
        const std::vector<Entry> below = mStack;
        const ApplicationState* top = below.back().state.get();
        for (const Entry& s : below)
            s.state->onPushedDown(s.state.get() == top, entry.hideGUI, entry.hideViewport);
    }
    // During onPushedDown the new state is not yet on the stack; during onPushed it is. The local
    // references keep it alive until that hook returns, even if the hook pops it.
    mStack.push_back(entry);
    state->onPushed();
}

// False means that no state was made and the stack is as it was.
bool ApplicationStateManager::pushState(const std::string& name, const ValueMap& values)
{
    Detail::log("Pushing Application State: " + name);
    ApplicationState* state = ApplicationState::create(name, values);
    if (!state)
        return false;
    pushState(state);
    return true;
}

void ApplicationStateManager::pushStateNextFrame(ApplicationState* state)
{
    if (state)
        mPendingPushes.emplace_back(state);
}

// The state is created right away and only its push waits, so the caller learns of an unknown name
// at once.
bool ApplicationStateManager::pushStateNextFrame(const std::string& name, const ValueMap& values)
{
    Detail::log("Pushing Application State Next Frame: " + name);
    ApplicationState* state = ApplicationState::create(name, values);
    if (!state)
        return false;
    pushStateNextFrame(state);
    return true;
}

// With an empty stack this only logs and runs the resource clean-up.
void ApplicationStateManager::popState()
{
    Detail::log("Popping Application State");
    RefPointer<ApplicationState> popped;
    if (!mStack.empty()) {
        // A copy, since its flags are needed after the entry has left the stack.
        const Entry top = mStack.back();
        popped = top.state;
        popped->onPopped();
        // The hook may have changed the stack: take out the popped state where it now is.
        for (auto it = mStack.rbegin(); it != mStack.rend(); ++it)
            if (it->state.get() == popped.get()) {
                // A reverse iterator's base lies one past its element, so the next one's base is
                // the element itself: with A, B, C and it at C, it.base() is the end and
                // std::next(it).base() is C.
                mStack.erase(std::next(it).base());
                break;
            }
        if (!mStack.empty()) {
            const std::vector<Entry> remaining = mStack;
            const ApplicationState* newTop = remaining.back().state.get();
            for (const Entry& s : remaining)
                s.state->onPoppedUp(s.state.get() == newTop, top.hideGUI, top.hideViewport);
        }
    }
    // The popped state is still held here, so its resources count as used in this clean-up.
    if (auto* resources = Detail::findService<ZylEngine::Services::ResourceManager>("ResourceManager"))
        resources->cleanup(true);
    popped.release();
}

// Only a count is kept, so the state popped is the one on top when the frame starts.
void ApplicationStateManager::popStateNextFrame()
{
    Detail::log("Popping Application State Next Frame...");
    ++mPendingPops;
}

void ApplicationStateManager::popAllStates()
{
    Detail::log("Popping All Application States...");
    while (!mStack.empty())
        popState();
}

void ApplicationStateManager::popToFirstState()
{
    Detail::log("Popping To Frist Application State");
    while (mStack.size() > 1)
        popState();
}

// The given state stays on top. One that is not on the stack, null included, empties it.
void ApplicationStateManager::popToState(ApplicationState* state)
{
    while (!mStack.empty() && mStack.back().state.get() != state)
        popState();
}

void ApplicationStateManager::onFrameStart(ZylEngine::Core&, float timeStep)
{
    // Pops run before pushes, whatever the order of the requests: with A, B stacked, a queued pop
    // and a queued push of C give A, C. The count drops after each pop, so a pop queued by a hook
    // runs in this loop as well.
    while (mPendingPops > 0) {
        Detail::log("Executing Cached PopState...");
        popState();
        --mPendingPops;
    }
    // One at a time from the front: a hook of a push may queue further pushes.
    while (!mPendingPushes.empty()) {
        Detail::log("Executing Cached PushState...");
        RefPointer<ApplicationState> next = mPendingPushes.front();
        // Taken out of the queue before the push, so a hook may append to it; the local reference
        // keeps the state alive meanwhile.
        mPendingPushes.erase(mPendingPushes.begin());
        pushState(next.get());
    }
    if (!mStack.empty()) {
        // Held for the call, as the update may pop its own state.
        RefPointer<ApplicationState> top = mStack.back().state;
        top->update(timeStep);
    }
}

} // namespace Serkala
