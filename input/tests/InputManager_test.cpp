/*
 * Checks how the input manager carries a message from device to action. handleMessage broadcasts
 * it, offers it to the callbacks, and then runs the actions bound to its device and element,
 * provided their group is enabled, with the value scaled and inverted by the binding. Most tests
 * bind an action to a Target, send a message and count or inspect the values that arrive. Further
 * tests cover the lists the manager keeps, the life cycle of devices, and changes made to the
 * manager while a message is under way.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "ZylEngine/Exception.h"
#include "ZylInput/InputManager.h"

using namespace ZylInput;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;
using VT = Variant::ValueType;

namespace {

// An action target that records every value it receives.
struct Target : ZylEngine::Base::RefCounted {
    std::vector<Variant> values;
    void onValue(const Variant& value) { values.push_back(value); }
};

// Stands in for a chain callback or the binding callback. Its return value decides whether later
// callbacks in the chain see the message.
struct RecordingCallback : InputManagerCallback {
    std::vector<std::string> seen;
    bool consume = false;
    std::function<void()> sideEffect;
    bool onInputMessage(const InputMessage& message) override
    {
        seen.push_back(message.getDeviceName() + "." + message.getElementName());
        // Calling an empty std::function throws, so tests that set no side effect must skip it.
        if (sideEffect)
            sideEffect();
        return consume;
    }
};

// Devices in a test write to one shared list, which shows the order of calls across them and not
// just within one. The list is held by reference and must outlive the calls.
struct RecordingDevice : InputDevice {
    std::vector<std::string>& calls;
    std::string name;
    int mods = 0;
    bool failOpen = false;
    RecordingDevice(std::vector<std::string>& calls, std::string name) : calls(calls), name(std::move(name)) {}
    void open() override
    {
        // Recorded before the throw, so a failed open shows up in the list too.
        calls.push_back(name + ".open");
        if (failOpen)
            throw ZylEngine::Exception("no device");
    }
    void close() override { calls.push_back(name + ".close"); }
    void tick() override { calls.push_back(name + ".tick"); }
    void flushEvents() override { calls.push_back(name + ".flush"); }
    int getMods() override { return mods; }
};

// Fixes the element id at 17 and the modifier mask at 0 for tests where just the device, element
// and value matter.
InputMessage button(const std::string& device, const std::string& element, const Variant& value)
{
    return InputMessage(InputMessageType::Button, device, element, 17, value, 0);
}

// Members are destroyed in reverse order: target, then manager, then the core with its services.
// An action can therefore outlive the target it calls, which its weak pointer allows for.
struct ManagerTest : ::testing::Test {
    ZylInputTest::CoreFixture<> fixture;
    RefPointer<InputManager> manager{new InputManager};
    RefPointer<Target> target{new Target};

    // The manager takes the reference that keeps the action alive. The returned pointer is for
    // looking at the action and does not own it.
    InputAction* addAction(const std::string& name)
    {
        auto* action = new InputAction(name, InputMessageType::Button, &Target::onValue, target.get());
        manager->addAction(action);
        return action;
    }
};

} // namespace

TEST(InputTypes, MessageActionBindingAndSignalValues)
{
    InputMessage message(InputMessageType::Axis, "Mouse", "X Axis", 0, Variant(3.0f), 0);
    EXPECT_EQ(message.getType(), InputMessageType::Axis);
    EXPECT_EQ(message.getElementID(), 0);
    EXPECT_EQ(message.getValue().getType(), VT::Float);
    EXPECT_FLOAT_EQ(message.getValue().getFloat(), 3.0f);
    EXPECT_EQ(message.getModifierMask(), 0);
    EXPECT_EQ(message.getMessageType(), "InputMessage");

    // The group is the name without its last part, and empty parts are ignored. Cutting at the
    // last dot would not do: "A..B" would give "A." and "A.B." would give "A.B", where both must
    // give "A".
    const std::pair<const char*, const char*> groups[] = {{"Camera.Move Forward", "Camera"},
                                                          {"Editor.Camera.Yaw", "Editor.Camera"},
                                                          {"Jump", ""},
                                                          {"", ""},
                                                          {"A..B", "A"},
                                                          {".B", ""},
                                                          {"A.B.", "A"}};
    for (const auto& [name, group] : groups)
        EXPECT_EQ(InputAction(name, InputMessageType::Button, nullptr).getGroupName(), group) << name;

    InputAction bare("Jump", InputMessageType::Button, nullptr);
    // With no callback, execute() does nothing and leaves the cached state alone, so the 2
    // survives.
    bare.setCachedState(Variant(2));
    bare.execute(Variant(1.0f));
    EXPECT_EQ(bare.getCachedState().getInteger(), 2);

    // The defaults pass a value through unchanged: scale 1, not inverted.
    InputBinding binding;
    EXPECT_EQ(binding.getDeviceName(), "");
    EXPECT_EQ(binding.getScale(), 1.0f);
    EXPECT_FALSE(binding.getInvert());

    // The signal type sits between device and element, unlike in addSignal's neighbour setBinding,
    // which takes device and element side by side.
    InputSignal signal("Joystick 1", "button", "Button 1");
    EXPECT_EQ(signal.getDeviceName(), "Joystick 1");
    EXPECT_EQ(signal.getElementName(), "Button 1");
    EXPECT_EQ(signal.getSignalType(), "button");
}

TEST(InputTypes, MemberCallbackGoesQuietWhenItsObjectIsDestroyed)
{
    auto* target = new Target;
    // Holds the only reference, so releasing it destroys the target. The raw pointer must not be
    // read after that.
    RefPointer<Target> hold(target);
    RefPointer<InputAction> action(new InputAction("A.B", InputMessageType::Button, &Target::onValue, target));
    action->execute(Variant(1.0f));
    EXPECT_EQ(target->values.size(), 1u);
    hold.release();                  // the target is gone; the action's weak pointer is null now
    action->execute(Variant(1.0f)); // nothing to call, nothing crashes
    // Copying an action whose target is gone must work too, and the copy stays just as quiet.
    RefPointer<InputAction> copy(new InputAction(*action));
    copy->execute(Variant(0.0f));
}

TEST_F(ManagerTest, DisabledGroupBroadcastsAndCallsBackButRunsNoAction)
{
    InputAction* action = addAction("Camera.Move Forward");
    manager->setBinding("Keyboard", "W", "Camera.Move Forward", 1.0f, false);
    RefPointer<RecordingCallback> callback(new RecordingCallback);
    manager->addCallback(callback);

    // The mask is 3 rather than 0 so that it would show if it were broadcast.
    manager->handleMessage(InputMessage(InputMessageType::Button, "Keyboard", "W", 17, Variant(1.0f), 3));

    ASSERT_EQ(fixture.broadcasts->messages.size(), 1u);
    const auto& sent = fixture.broadcasts->messages[0];
    EXPECT_EQ(sent.name, "Input.Devices.Keyboard.W");
    EXPECT_EQ(sent.values.size(), 5u); // the modifier mask is not part of it
    // The type travels as its integer value, and Button is 0.
    EXPECT_EQ(sent.values.at("type").getInteger(), 0);
    EXPECT_EQ(sent.values.at("device").getString(), "Keyboard");
    EXPECT_EQ(sent.values.at("element").getString(), "W");
    EXPECT_FLOAT_EQ(sent.values.at("value").getFloat(), 1.0f);
    EXPECT_EQ(sent.values.at("element-id").getInteger(), 17);
    EXPECT_EQ(callback->seen, std::vector<std::string>{"Keyboard.W"});
    EXPECT_TRUE(target->values.empty());
    // The cached state is written when the action runs, so here it is still empty.
    EXPECT_EQ(action->getCachedState().getType(), VT::None);
}

TEST_F(ManagerTest, ScaleInvertAndValueKinds)
{
    InputAction* action = addAction("Camera.Move Forward");
    manager->setGroupEnabled("Camera", true);
    manager->setBinding("Keyboard", "W", "Camera.Move Forward", 2.0f, true);

    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    ASSERT_EQ(target->values.size(), 1u);
    // 1 * 2 = 2, inverted to -2. The same result goes to the action and into its cached state.
    EXPECT_FLOAT_EQ(target->values[0].getFloat(), -2.0f);
    EXPECT_FLOAT_EQ(action->getCachedState().getFloat(), -2.0f);

    // Binding the same device, element and action again replaces the old entry. A second entry
    // would run the action twice, and the count below would be 3 instead of 2.
    manager->setBinding("Keyboard", "W", "Camera.Move Forward", 0.5f, true);
    manager->handleMessage(button("Keyboard", "W", Variant(Vector3(1, 2, 3))));
    ASSERT_EQ(target->values.size(), 2u);
    const Vector3 v = target->values[1].getVector3();
    // Scale and inversion apply per component: (1, 2, 3) * 0.5, negated, is (-0.5, -1, -1.5).
    EXPECT_FLOAT_EQ(v.x, -0.5f);
    EXPECT_FLOAT_EQ(v.y, -1.0f);
    EXPECT_FLOAT_EQ(v.z, -1.5f);

    // Integer, bool, double and string are not scaled. The action still runs, but it receives an
    // empty value, and its cached state becomes empty as well. Note that 1.0 is a double here,
    // while the 1.0f above is a float.
    for (const Variant& other : {Variant(1), Variant(true), Variant(1.0), Variant("1")}) {
        manager->handleMessage(button("Keyboard", "W", other));
        EXPECT_EQ(target->values.back().getType(), VT::None);
        EXPECT_EQ(action->getCachedState().getType(), VT::None);
    }
}

TEST_F(ManagerTest, CallbackChainConsumingAndBindingCallback)
{
    addAction("G.Act");
    manager->setGroupEnabled("G", true);
    manager->setBinding("Keyboard", "W", "G.Act");
    RefPointer<RecordingCallback> first(new RecordingCallback), second(new RecordingCallback);
    first->consume = true;
    manager->addCallback(first);
    manager->addCallback(second);

    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_EQ(first->seen.size(), 1u);
    EXPECT_TRUE(second->seen.empty());
    EXPECT_EQ(target->values.size(), 1u); // consuming stops the chain, not the bindings

    RefPointer<RecordingCallback> binder(new RecordingCallback);
    // A binding callback takes the place of the chain. The bound actions run as before, so the
    // target's count goes on to 2.
    manager->setBindingCallback(binder);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_EQ(binder->seen.size(), 1u);
    EXPECT_EQ(first->seen.size(), 1u); // the chain is skipped entirely
    EXPECT_EQ(target->values.size(), 2u);

    // Null brings the chain back. With the consuming callback removed, the message now reaches the
    // second one.
    manager->setBindingCallback(nullptr);
    manager->removeCallback(first);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_EQ(second->seen.size(), 1u);
}

TEST_F(ManagerTest, BindingsFireInOrderAndSurviveActionRemoval)
{
    std::vector<std::string> order;
    struct Named : InputActionCallback {
        std::vector<std::string>& order;
        std::string name;
        Named(std::vector<std::string>& order, std::string name) : order(order), name(std::move(name)) {}
        void onAction(const Variant&) override { order.push_back(name); }
    };
    // Bound in the order second, first, so that a walk sorted by action name would give the wrong
    // result.
    manager->addAction(new InputAction("G.Second", InputMessageType::Button, new Named(order, "second")));
    manager->addAction(new InputAction("G.First", InputMessageType::Button, new Named(order, "first")));
    manager->setGroupEnabled("G", true);
    manager->setBinding("Mouse", "Left Button", "G.Second");
    manager->setBinding("Mouse", "Left Button", "G.First");
    manager->handleMessage(button("Mouse", "Left Button", Variant(1.0f)));
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));

    // With false the binding stays and finds no action to run. The next message therefore adds one
    // entry, 2 + 1 = 3.
    manager->removeAction("G.First", false);
    EXPECT_NE(manager->getBinding("Mouse", "Left Button", "G.First"), nullptr);
    manager->handleMessage(button("Mouse", "Left Button", Variant(1.0f)));
    EXPECT_EQ(order.size(), 3u);
    // Bindings refer to actions by name, so the binding that was left behind works again as soon
    // as an action of that name exists.
    manager->addAction(new InputAction("G.First", InputMessageType::Button, new Named(order, "again")));
    manager->handleMessage(button("Mouse", "Left Button", Variant(1.0f)));
    EXPECT_EQ(order.back(), "again");

    // With true the bindings of the action go as well.
    manager->removeAction("G.Second", true);
    EXPECT_EQ(manager->getBinding("Mouse", "Left Button", "G.Second"), nullptr);

    // Both queries append to the container they are given: the entry already in it stays in front.
    // getActionList and getGroupList instead replace the contents.
    std::vector<std::string> actions{"kept"};
    manager->getActionsForSignal("Mouse", "Left Button", actions);
    EXPECT_EQ(actions, (std::vector<std::string>{"kept", "G.First"}));
    std::list<InputSignal> signals{InputSignal("x", "", "y")};
    manager->getSignalsForAction("G.First", signals);
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals.back(), InputSignal("Mouse", "", "Left Button"));
}

TEST_F(ManagerTest, ActionStatesGroupsAndLists)
{
    InputAction* action = addAction("Camera.Yaw");
    addAction("Camera.Pitch");
    addAction("Jump");
    // Called twice because EXPECT_THROW doesn't hand out the exception. It also covers the try
    // block below, which would pass silently if nothing were thrown.
    EXPECT_THROW(manager->getActionState("Nope"), ZylEngine::Exception);
    try {
        manager->getActionState("Nope");
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Error: getActionState called with invalid action id: Nope");
    }

    // While the group is disabled, getActionState reports a float 0 and leaves the cached 5 in
    // place.
    action->setCachedState(Variant(5.0f));
    const Variant disabled = manager->getActionState("Camera.Yaw");
    EXPECT_EQ(disabled.getType(), VT::Float);
    EXPECT_EQ(disabled.getFloat(), 0.0f);
    EXPECT_EQ(action->getCachedState().getType(), VT::Float);

    manager->setGroupEnabled("Camera", true);
    // Set again after enabling, so that the check doesn't depend on what enabling does to the
    // cache.
    action->setCachedState(Variant(5.0f));
    EXPECT_EQ(manager->getActionState("Camera.Yaw").getFloat(), 5.0f);

    std::vector<std::string> calls;
    RefPointer<RecordingDevice> device(new RecordingDevice(calls, "k"));
    manager->addInputDevice(device);
    manager->clearCachedStates();
    // Clearing stores an integer 0, neither an empty value nor a float. Code that reads the cached
    // state must expect that type.
    EXPECT_EQ(action->getCachedState().getType(), VT::Integer);
    EXPECT_EQ(action->getCachedState().getInteger(), 0);
    EXPECT_EQ(calls.back(), "k.flush");

    std::vector<std::string> out{"stale"};
    manager->getActionList("Camera", InputMessageType::Button, out);
    // Sorted by name, although Yaw was added first.
    EXPECT_EQ(out, (std::vector<std::string>{"Camera.Pitch", "Camera.Yaw"}));
    manager->getGroupList(out);
    // A group is listed once however many actions it has. "Jump" has no dot and so belongs to the
    // group with the empty name.
    EXPECT_EQ(out, (std::vector<std::string>{"Camera", ""}));
    EXPECT_FALSE(manager->getGroupEnabled(""));
}

TEST_F(ManagerTest, DevicesOpenTickFlushCloseAndMods)
{
    std::vector<std::string> calls;
    RefPointer<RecordingDevice> a(new RecordingDevice(calls, "a")), b(new RecordingDevice(calls, "b")),
        bad(new RecordingDevice(calls, "bad"));
    // The masks use different bits, so the combined result shows that both devices were asked: 1 |
    // 4 = 5.
    a->mods = 1;
    b->mods = 4;
    bad->failOpen = true;
    manager->addInputDevice(a);
    // Adding a device opens it. If that throws, the exception reaches the caller and the device is
    // not kept, which is why two devices are counted below and "bad" is never ticked or closed.
    EXPECT_THROW(manager->addInputDevice(bad), ZylEngine::Exception);
    manager->addInputDevice(b);
    EXPECT_EQ(manager->getDevices().size(), 2u);
    EXPECT_EQ(manager->getCurrentMods(), 5);

    manager->onFrameStart(fixture.core, 0.016f);
    // Closes the devices but keeps them in the list, as the removal below shows.
    manager->shutdown(fixture.core);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.open", "bad.open", "b.open", "a.tick", "b.tick", "a.close",
                                               "b.close"}));
    manager->removeInputDevice(a);
    EXPECT_EQ(calls.back(), "b.close"); // no close on removal
    EXPECT_EQ(manager->getDevices().size(), 1u);
    // Just the local pointer is left, so the manager has let go of its reference.
    EXPECT_EQ(a->getReferenceCount(), 1u);
}

TEST_F(ManagerTest, SignalsListAndRemove)
{
    manager->addSignal("Joystick 1", "button", "Button 1");
    manager->addSignal("Joystick 1", "axismotion", "Axis 1");
    // A duplicate on purpose: signals are not merged, so the list shows two buttons.
    manager->addSignal("Joystick 1", "button", "Button 1");
    manager->setBinding("Joystick 1", "Button 1", "G.Fire");
    std::list<InputSignal> buttons;
    manager->getSignalList(buttons, "button");
    EXPECT_EQ(buttons.size(), 2u);
    // Takes away one of the two equal signals, together with the bindings of that device and
    // element, even though an equal signal remains.
    manager->removeSignal("Joystick 1", "Button 1");
    // The list is refilled, not extended; otherwise it would hold more than one entry here.
    manager->getSignalList(buttons, "button");
    EXPECT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(manager->getBindings().empty());
}

TEST_F(ManagerTest, ActionExceptionIsLoggedAndTheNextBindingStillRuns)
{
    struct Throwing : InputActionCallback {
        void onAction(const Variant&) override { throw ZylEngine::Exception("boom"); }
    };
    manager->addAction(new InputAction("G.Bad", InputMessageType::Button, new Throwing));
    addAction("G.Good");
    manager->setGroupEnabled("G", true);
    // The throwing action is bound first, so the good one can run only if the exception is caught
    // per binding rather than around the whole walk.
    manager->setBinding("Keyboard", "Space", "G.Bad");
    manager->setBinding("Keyboard", "Space", "G.Good");
    manager->handleMessage(button("Keyboard", "Space", Variant(1.0f)));
    EXPECT_TRUE(fixture.logged(
        "Error while handling input signal in InputManager - Device: Keyboard, Element: Space, Error: boom"));
    EXPECT_EQ(target->values.size(), 1u);
}

// Callbacks and actions that change the manager while a message is being dispatched.
TEST_F(ManagerTest, DispatchSurvivesChangesMadeByCallbacksAndActions)
{
    manager->setGroupEnabled("G", true);
    int runs = 0;
    // Changes the manager from inside an action, while handleMessage is still walking the bindings
    // that led to it.
    struct Mutating : InputActionCallback {
        InputManager& manager;
        int& runs;
        Mutating(InputManager& manager, int& runs) : manager(manager), runs(runs) {}
        void onAction(const Variant&) override
        {
            ++runs;
            // Grow the binding vector well past any capacity, drop this very action and re-add
            // the others: the walk in progress must neither crash nor see the new entries.
            for (int i = 0; i < 200; ++i)
                manager.setBinding("Keyboard", "Q", "G.Extra" + std::to_string(i));
            manager.removeAllBindingsForAction("G.Self");
            // Drops the manager's reference to the action that is running right now. The dispatch
            // must hold a reference of its own until onAction returns.
            manager.removeAction("G.Self", true);
        }
    };
    manager->addAction(new InputAction("G.Self", InputMessageType::Button, new Mutating(*manager, runs)));
    addAction("G.After");
    manager->setBinding("Keyboard", "Q", "G.Self");
    manager->setBinding("Keyboard", "Q", "G.After");

    RefPointer<RecordingCallback> remover(new RecordingCallback), later(new RecordingCallback);
    // Captures by reference. A captured copy of the pointer would make the callback own itself,
    // and it would never be freed.
    remover->sideEffect = [&] {
        manager->removeCallback(remover);
        manager->removeCallback(later);
        // Enough additions to make a growing vector move its storage during the walk.
        for (int i = 0; i < 50; ++i)
            manager->addCallback(new RecordingCallback);
    };
    manager->addCallback(remover);
    manager->addCallback(later);

    manager->handleMessage(button("Keyboard", "Q", Variant(1.0f)));
    // Without the walk's own copy of the bindings, removing or adding entries could skip G.After
    // or run an action twice.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(target->values.size(), 1u); // G.After still ran, from the snapshot
    EXPECT_EQ(later->seen.size(), 1u);    // removed mid-walk, still part of this walk
    EXPECT_EQ(manager->getAction("G.Self"), nullptr);
}

TEST_F(ManagerTest, ReAddingTheSoleHeldActionKeepsIt)
{
    // Kept as a raw pointer so that the manager's reference is the sole one, which the count of 1
    // confirms.
    auto* action = new InputAction("G.Only", InputMessageType::Button, &Target::onValue, target.get());
    manager->addAction(action);
    ASSERT_EQ(action->getReferenceCount(), 1u);
    // The manager must take the new reference before it drops the old one. The other way round the
    // count would fall from 1 to 0 and the action would be destroyed while being added.
    manager->addAction(action); // the manager holds the only reference
    ASSERT_EQ(manager->getAction("G.Only"), action);
    // Still 1, not 2: the old reference was given up, so the action can be freed later.
    EXPECT_EQ(action->getReferenceCount(), 1u);
    manager->setGroupEnabled("G", true);
    manager->setBinding("Keyboard", "W", "G.Only");
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_EQ(target->values.size(), 1u);
}

// Initialising the library leaves the core without an input manager. A program that wants one has
// to add it itself.
TEST(InputLibrary, EntryAndPluginRegisterNothing)
{
    ZylInputTest::CoreFixture<> fixture;
    ZylInputLibrary_Initialize(fixture.core);
    EXPECT_EQ(fixture.core.findService("InputManager"), nullptr);
    ZylInputExtension extension;
    EXPECT_STREQ(extension.getVersion(), "0.1.0");
    EXPECT_STREQ(extension.getAuthor(), "Halvern Inc");
}

// What dispatch derives from bindings, actions and groups follows every change between messages,
// and a listener may send input while a broadcast is delivered.
TEST_F(ManagerTest, DispatchFollowsChangesBetweenMessagesAndNestedInput)
{
    addAction("G.Act");
    manager->setBinding("Keyboard", "W", "G.Act", 1.0f, false);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_TRUE(target->values.empty()); // group disabled
    manager->setGroupEnabled("G", true);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    ASSERT_EQ(target->values.size(), 1u);
    // Changes the binding in place, without a call on the manager. A result that dispatch kept
    // from the previous message must not hide the new scale.
    manager->getBinding("Keyboard", "W", "G.Act")->setScale(3.0f);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_FLOAT_EQ(target->values.back().getFloat(), 3.0f);
    // A pointer kept across messages: each change applies to the next message.
    InputBinding* held = manager->getBinding("Keyboard", "W", "G.Act");
    held->setScale(2.0f);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_FLOAT_EQ(target->values.back().getFloat(), 2.0f);
    held->setInvert(true);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_FLOAT_EQ(target->values.back().getFloat(), -2.0f);
    *held = InputBinding("Keyboard", "W", "G.Act", 4.0f, false);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_FLOAT_EQ(target->values.back().getFloat(), 4.0f);
    // Goes through the manager instead of the pointer, and must take effect on the next message
    // just the same: 1 * 0.5, inverted, is -0.5.
    manager->setBinding("Keyboard", "W", "G.Act", 0.5f, true);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_FLOAT_EQ(target->values.back().getFloat(), -0.5f);
    manager->setGroupEnabled("G", false);
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    // Six messages got through with the group enabled: 1, 3, 2, -2, 4 and -0.5. The one sent after
    // disabling adds nothing.
    EXPECT_EQ(target->values.size(), 6u);
    manager->setGroupEnabled("G", true);
    // The pointer held above is not used after this, since its binding has been removed.
    manager->removeBinding("Keyboard", "W", "G.Act");
    manager->handleMessage(button("Keyboard", "W", Variant(1.0f)));
    EXPECT_EQ(target->values.size(), 6u);

    // A listener of the broadcast sends another message for the same element: both broadcasts
    // carry their own values.
    struct Echo : ZylEngine::Base::MessageListener2 {
        // Records the value before and after sending a nested message, so a map shared between the
        // two broadcasts would show.
        InputManager& manager;
        std::vector<float> seen;
        explicit Echo(InputManager& manager) : manager(manager) {}
        void onMessage(const std::string&, const ZylEngine::Tools::ValueMap& values) override
        {
            seen.push_back(values.at("value").getFloat());
            // Just the first delivery sends another message; without the check the listener would
            // call itself without end.
            if (seen.size() == 1)
                manager.handleMessage(InputMessage(InputMessageType::Button, "Keyboard", "E", 18, Variant(7.0f), 0));
            seen.push_back(values.at("value").getFloat());
        }
    };
    RefPointer<Echo> echo(new Echo(*manager));
    fixture.messages->addListener("Input.Devices.Keyboard.E", echo);
    manager->handleMessage(InputMessage(InputMessageType::Button, "Keyboard", "E", 18, Variant(1.0f), 0));
    // The outer message reads 1, the nested one reads 7 twice, then the outer one reads its value
    // again. With shared values the last entry would be 7.
    EXPECT_EQ(echo->seen, (std::vector<float>{1.0f, 7.0f, 7.0f, 1.0f}));

    // Many distinct element names (outside input) keep working.
    for (int i = 0; i < 5000; ++i)
        manager->handleMessage(button("WindowInput", std::to_string(i), Variant(1.0f)));
    // This element was already seen without a binding. Whatever dispatch remembered about it must
    // give way to the new binding.
    manager->setBinding("WindowInput", "4999", "G.Act");
    manager->handleMessage(button("WindowInput", "4999", Variant(1.0f)));
    // The thousands of unbound messages run no action, so the six from before become seven.
    EXPECT_EQ(target->values.size(), 7u);
}
