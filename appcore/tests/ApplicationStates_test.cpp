// The state stack: hide counting, next-frame pops and pushes, top-only updates, names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SerkalaCore/ApplicationStateManager.h"
#include "ZylEngine/Core.h"

namespace {

using Serkala::ApplicationState;
using Serkala::ApplicationStateManager;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// Points at the running test's list and is null between tests, when hooks record nothing.
std::vector<std::string>* gEvents = nullptr;

/// Records every hook as "<name>.<hook>" in the shared event list.
class Probe : public ApplicationState {
public:
    Probe(std::string name, bool hidesGUI, bool hidesViewport)
        : name(std::move(name)), hidesGUI(hidesGUI), hidesViewport(hidesViewport)
    {
        // note reads the member name, which is set by now; the parameter of the same name has been
        // moved from.
        note("made");
    }
    ~Probe() override { note("destroyed"); }

    // Recorded before the action runs, so whatever the action causes comes later in the list.
    void onPushed() override { note("pushed"); if (onPushedAction) onPushedAction(); }
    void onPopped() override { note("popped"); }
    void update(float) override { note("update"); }
    bool isGUIBelowHidden() override { return hidesGUI; }
    bool isViewportBelowHidden() override { return hidesViewport; }
    void onPushedDown(bool isTop, bool hideGUI, bool hideViewport) override
    {
        // Recorded before the base class runs. The base keeps the hide counts and calls hideGUI or
        // hideViewport, so those events follow "down".
        note(std::string("down") + (isTop ? "(top)" : ""));
        ApplicationState::onPushedDown(isTop, hideGUI, hideViewport);
    }
    void onPoppedUp(bool isTop, bool restoreGUI, bool restoreViewport) override
    {
        // Same order as in onPushedDown: "up" first, then the restore hooks the base class calls.
        note(std::string("up") + (isTop ? "(top)" : ""));
        ApplicationState::onPoppedUp(isTop, restoreGUI, restoreViewport);
    }

    std::string name;
    // Public, so that a test can change the answers while the state is on the stack.
    bool hidesGUI, hidesViewport;
    std::function<void()> onPushedAction;

protected:
    // These four only record the call, which shows when the base class decides to hide or restore.
    void hideGUI() override { note("hideGUI"); }
    void restoreGUI() override { note("restoreGUI"); }
    void hideViewport() override { note("hideViewport"); }
    void restoreViewport() override { note("restoreViewport"); }

private:
    void note(const std::string& what)
    {
        if (gEvents)
            gEvents->push_back(name + "." + what);
    }
};

// Gives each test its own manager and event list.
class States : public ::testing::Test {
protected:
    void SetUp() override { gEvents = &events; }
    void TearDown() override
    {
        // The stack is emptied while the list is still in place. After that the pointer is
        // cleared, so no late destructor writes into a list that is gone.
        manager->popAllStates();
        gEvents = nullptr;
    }
    /// The events since the last call, leaving the list empty.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    // One frame start, the moment at which queued requests are carried out.
    void frame() { manager->onFrameStart(core, 0.25f); }

    // Declared before the manager and so destroyed after it.
    std::vector<std::string> events;
    ZylEngine::Core core{"StatesTest"};
    RefPointer<ApplicationStateManager> manager{new ApplicationStateManager()};
};

using Events = std::vector<std::string>;

// B hides the GUI and C hides both GUI and viewport. The counts add up per covering state, but a
// hook fires only when a count leaves 0 or returns to it.
TEST_F(States, CoveringStatesHideAndRestoreTheStatesBelowByCount)
{
    RefPointer<Probe> a(new Probe("A", false, false)), b(new Probe("B", true, false)), c(new Probe("C", true, true));
    // Drops the "made" events of the constructors.
    take();
    manager->pushState(a.get());
    EXPECT_EQ(take(), Events({"A.pushed"}));
    manager->pushState(b.get());
    EXPECT_EQ(take(), Events({"A.down(top)", "A.hideGUI", "B.pushed"}));
    manager->pushState(c.get());
    // The covered states are told from the bottom up before C is pushed. A.hideGUI is absent
    // because A's GUI count goes from 1 to 2.
    EXPECT_EQ(take(), Events({"A.down", "A.hideViewport", "B.down(top)", "B.hideGUI", "B.hideViewport", "C.pushed"}));
    EXPECT_EQ(a->getGUIHideCount(), 2);
    EXPECT_EQ(a->getViewportHideCount(), 1);

    manager->popState();
    // C goes first, then the rest are told from the bottom up. A's GUI count falls from 2 to 1, so
    // A.restoreGUI has to wait for B's pop.
    EXPECT_EQ(take(), Events({"C.popped", "A.up", "A.restoreViewport", "B.up(top)", "B.restoreGUI", "B.restoreViewport"}));
    EXPECT_EQ(a->getGUIHideCount(), 1);
    manager->popState();
    EXPECT_EQ(take(), Events({"B.popped", "A.up(top)", "A.restoreGUI"}));
    EXPECT_EQ(a->getGUIHideCount(), 0);
}

TEST_F(States, PopUsesTheFlagsRecordedAtPushAndCountsNeverGoNegative)
{
    RefPointer<Probe> a(new Probe("A", false, false)), b(new Probe("B", false, false));
    manager->pushState(a.get());
    manager->pushState(b.get());
    // B changes its answer while on the stack: its pop must not restore what its push never hid.
    b->hidesGUI = true;
    b->hidesViewport = true;
    take();
    manager->popState();
    EXPECT_EQ(take(), Events({"B.popped", "A.up(top)"}));
    // A count of -1 here would mean that the pop had asked B again and not used the recorded
    // flags.
    EXPECT_EQ(a->getGUIHideCount(), 0);
    EXPECT_EQ(a->getViewportHideCount(), 0);

    // And a later covering state still hides A.
    RefPointer<Probe> c(new Probe("C", true, false));
    take();
    manager->pushState(c.get());
    // The hide hook fires on the step from 0 to 1. A count left below 0 would not reach 1 with
    // this push, and the event would be missing.
    EXPECT_EQ(take(), Events({"A.down(top)", "A.hideGUI", "C.pushed"}));

    // Restore without a matching hide, straight through the hook: stays at 0, nothing called.
    RefPointer<Probe> lone(new Probe("L", false, false));
    take();
    lone->onPoppedUp(true, true, true);
    EXPECT_EQ(lone->getGUIHideCount(), 0);
    EXPECT_EQ(take(), Events({"L.up(top)"}));
}

// Runs each request against a stack of A below B and compares the whole event list of one frame.
TEST_F(States, NextFrameRequestsRunAtFrameStartPopsFirstThenPushesThenTheTopUpdate)
{
    struct Case {
        const char* name;
        std::function<void(ApplicationStateManager&, Probe*)> request;
        Events expected;
    };
    const Case cases[] = {
        {"pop then push",
         [](ApplicationStateManager& m, Probe* x) {
             m.popStateNextFrame();
             m.pushStateNextFrame(x);
         },
         {"B.popped", "A.up(top)", "A.down(top)", "X.pushed", "X.update"}},
        {"push then pop",
         [](ApplicationStateManager& m, Probe* x) {
             // Asked for in the opposite order, yet the expected events equal those of the first
             // case: pops run before pushes whichever came first.
             m.pushStateNextFrame(x);
             m.popStateNextFrame();
         },
         {"B.popped", "A.up(top)", "A.down(top)", "X.pushed", "X.update"}},
        {"two pops",
         [](ApplicationStateManager& m, Probe*) {
             // Pop requests add up, so two of them empty the stack, and no state is left to
             // update.
             m.popStateNextFrame();
             m.popStateNextFrame();
         },
         {"B.popped", "A.up(top)", "A.popped"}},
        {"nothing: only the top updates", [](ApplicationStateManager&, Probe*) {}, {"B.update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so that each case starts from an empty stack.
        manager->popAllStates();
        RefPointer<Probe> a(new Probe("A", false, false)), b(new Probe("B", false, false)), x(new Probe("X", false, false));
        manager->pushState(a.get());
        manager->pushState(b.get());
        c.request(*manager, x.get());
        // Drops the events of the setup, leaving only those of the frame.
        take();
        frame();
        Events got = take();
        // Destruction of popped states is not part of the order under test.
        std::erase_if(got, [](const std::string& e) { return e.ends_with(".destroyed"); });
        EXPECT_EQ(got, c.expected);
        // Both queues must be empty afterwards, or the next frame would repeat the requests.
        EXPECT_EQ(manager->getPendingPopCount(), 0);
        EXPECT_EQ(manager->getPendingPushCount(), 0u);
    }
}

// A named request builds its state at once through the factory, while its push still waits for the
// frame.
TEST_F(States, NamedStatesAreMadeAtRequestAndUnknownNamesPushNothing)
{
    ApplicationState::addFactory("Menu", [](const ValueMap&) -> ApplicationState* { return new Probe("M", false, false); });
    EXPECT_TRUE(manager->pushStateNextFrame("Menu", ValueMap()));
    // The constructor ran now; onPushed waits for the frame.
    EXPECT_EQ(take(), Events({"M.made"}));
    frame();
    EXPECT_EQ(take(), Events({"M.pushed", "M.update"}));

    // An unknown name is reported by false, both at once and for the next frame. The count stays 1
    // because Menu is still on the stack.
    EXPECT_FALSE(manager->pushState("NoSuchState", ValueMap()));
    EXPECT_FALSE(manager->pushStateNextFrame("NoSuchState", ValueMap()));
    EXPECT_EQ(manager->getStateCount(), 1u);
    EXPECT_EQ(manager->getPendingPushCount(), 0u);
    EXPECT_EQ(ApplicationState::create("NoSuchState", ValueMap()), nullptr);
}

// The pops to a given state keep that state: from A, B, C, popToState(B) leaves two and
// popToFirstState leaves A alone.
TEST_F(States, PopToStateAndPopToFirstAndPushesQueuedByHooksRunInTheSameFrame)
{
    RefPointer<Probe> a(new Probe("A", false, false)), b(new Probe("B", false, false)), c(new Probe("C", false, false));
    RefPointer<Probe> d(new Probe("D", false, false));
    manager->pushState(a.get());
    manager->pushState(b.get());
    manager->pushState(c.get());
    manager->popToState(b.get());
    EXPECT_EQ(manager->getStateCount(), 2u);
    manager->pushState(c.get());
    manager->popToFirstState();
    EXPECT_EQ(manager->getStateCount(), 1u);

    // A push queued from onPushed of a queued push lands in the same frame.
    b->onPushedAction = [&] { manager->pushStateNextFrame(d.get()); };
    manager->pushStateNextFrame(b.get());
    take();
    frame();
    Events got = take();
    // D is queued while B's push is running and still lands in this frame. The second A.down lacks
    // "(top)" because B is above A by then, and only D, the final top, updates.
    EXPECT_EQ(got, Events({"A.down(top)", "B.pushed", "A.down", "B.down(top)", "D.pushed", "D.update"}));
    // The action refers to local variables, so it is removed once it has served.
    b->onPushedAction = nullptr;

    // A state the caller still holds outlives its pop; popToState with a stranger empties.
    RefPointer<Probe> stranger(new Probe("S", false, false));
    // S is not on the stack, so the search finds no place to stop and pops everything.
    manager->popToState(stranger.get());
    EXPECT_EQ(manager->getStateCount(), 0u);
    // Only the local pointer still holds D, which shows that the manager gave up its own
    // reference.
    EXPECT_EQ(d->getReferenceCount(), 1u);
}

} // namespace
