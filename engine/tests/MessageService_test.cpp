/*
 * Runs messages through a tree of dot-separated names and events through a callback manager, and
 * compares what the listeners wrote down with the expected order. A broadcast serves the exact
 * listeners of its name first, then the wildcard lists from the deepest node up to the root. Each
 * list is copied just before it is delivered, which is what the tests on changes during delivery
 * and on several threads depend on. Most bus tests share a fixture with a fresh service and a
 * journal, which take() reads and empties between steps. The last test joins both halves: a raised
 * callback is sent on as a message.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Base/Callback.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;
using Services::MessageService;
using Tools::RefPointer;
using Tools::ValueMap;
using Tools::Variant;

namespace {

using Journal = std::vector<std::string>;

// Writes its tag into the journal for every message it receives.
class Recorder : public Base::MessageListener2 {
public:
    // The journal is kept by reference and must outlive every delivery to this recorder.
    Recorder(Journal& journal, std::string tag) : mJournal(journal), mTag(std::move(tag)) {}
    void onMessage(const std::string& name, const ValueMap&) override { mJournal.push_back(mTag); }

private:
    Journal& mJournal;
    std::string mTag;
};

// A receiving object for member-function listeners.
class Receiver : public Base::RefCounted {
public:
    // Keeps the name of each message, so a test can tell both how many arrived and which.
    void onMessage(const std::string& name, const ValueMap&) { received.push_back(name); }
    std::vector<std::string> received;
};

// Google Test builds a new fixture for each test, so no subscription or journal entry carries
// over. The journal is destroyed before the bus, which is harmless because a recorder touches it
// only in onMessage().
struct Bus : ::testing::Test {
    RefPointer<MessageService> bus{new MessageService};
    Journal journal;

    // The test keeps no pointer to the recorder, so it lives as long as the bus holds it.
    void listen(const std::string& name, const std::string& tag) { bus->addListener(name, new Recorder(journal, tag)); }
    // Swapping leaves the journal empty, so each call returns only what was delivered since the
    // call before.
    Journal take()
    {
        Journal out;
        out.swap(journal);
        return out;
    }
};

TEST_F(Bus, DeliversExactThenWildcardsFromDeepestToRoot)
{
    // Subscribed in scrambled order: the order of delivery comes from the tree, not from
    // the order of subscription across groups.
    listen("*", "root*");
    listen("A.*", "A*");
    listen("A.B.C", "exact1");
    listen("A.B.*", "AB*");
    listen("A.B.C.*", "ABC*");
    listen("A.B.C", "exact2");
    listen("A.B.C.D", "deeper");
    listen("A.X.*", "sibling");
    listen("A.B", "parent");
    listen("*", "root*2");

    // A.B.C.* also matches A.B.C itself. "deeper", "sibling" and "parent" stay out: an exact
    // subscription needs the whole name, and A.X is not on the path. Within one list the order of
    // subscription holds, as with exact1 and exact2.
    bus->broadcastMessage("A.B.C", ValueMap());
    EXPECT_EQ(take(), (Journal{"exact1", "exact2", "ABC*", "AB*", "A*", "root*", "root*2"}));

    // Nobody on A.B.Q: the walk starts at the deepest node that exists.
    bus->broadcastMessage("A.B.Q.R", ValueMap());
    // The path ends at B, but "parent" is still silent because A.B is not the full name of this
    // message.
    EXPECT_EQ(take(), (Journal{"AB*", "A*", "root*", "root*2"}));
}

TEST_F(Bus, NamesAndWildcardsMatchAsSegments)
{
    struct Case {
        const char* subscription;
        const char* message;
        bool delivered;
    };
    // Empty segments are dropped, so "A..B" and ".A.B." both mean A.B, and the empty name is the
    // root. A segment "*" ends a subscription: "A.*.C" acts as "A.*", whatever follows. Inside a
    // longer segment, as in "On*", the star is an ordinary character. Case counts.
    const Case cases[] = {
        {"Input.*", "Input", true},
        {"Input.*", "Input.Devices", true},
        {"Input.*", "Input.Devices.Keyboard.F9", true},
        {"Input.*", "InputX", false},
        {"*", "Anything.At.All", true},
        {"*", "", true},
        {"A.B", "A..B", true},
        {"A..B", "A.B", true},
        {".A.B.", "A.B", true},
        {"A.*.C", "A.Q", true},
        {"A.*.C", "B", false},
        {"On*", "On*", true},
        {"On*", "OnFrame", false},
        {"A.B", "A.B.C", false},
        {"A.B.C", "A.B", false},
        {"a.b", "A.B", false},
        {"", "", true},
        {"", "X", false},
    };
    for (const Case& c : cases) {
        // A service per row keeps the subscription of one row from answering the message of
        // another.
        RefPointer<MessageService> fresh(new MessageService);
        Journal got;
        fresh->addListener(c.subscription, new Recorder(got, "hit"));
        fresh->broadcastMessage(c.message, ValueMap());
        // Comparing the count rather than testing for emptiness also catches a message delivered
        // twice, for example the empty name reaching the root's wildcard list.
        EXPECT_EQ(got.size(), c.delivered ? 1u : 0u) << "subscription '" << c.subscription << "', message '" << c.message << "'";
    }
}

TEST_F(Bus, PassesNameAndValuesUnchanged)
{
    // Copies both arguments, since the references are only good for the length of the call.
    struct Capture : Base::MessageListener2 {
        std::string name;
        ValueMap values;
        void onMessage(const std::string& n, const ValueMap& v) override
        {
            name = n;
            values = v;
        }
    };
    RefPointer<Capture> capture(new Capture);
    bus->addListener("A.*", capture);
    ValueMap values;
    values["k"] = Variant(7);
    bus->broadcastMessage("A..B", values);
    // Routing treats the name as A.B, but the listener gets the spelling the sender used.
    EXPECT_EQ(capture->name, "A..B");
    EXPECT_EQ(capture->values.at("k").getInteger(), 7);
}

TEST_F(Bus, DoubleSubscriptionDeliversTwiceAndIsRemovedWhole)
{
    RefPointer<Recorder> twice(new Recorder(journal, "twice"));
    bus->addListener("X.Y", twice);
    bus->addListener("X.Y", twice);
    listen("X.Y", "other");
    // The test's own pointer adds one more, so the two list entries alone bring the count to 3.
    EXPECT_GT(twice->getReferenceCount(), 2u); // held by the list (twice) and its delivery snapshot

    bus->broadcastMessage("X.Y", ValueMap());
    EXPECT_EQ(take(), (Journal{"twice", "twice", "other"}));

    // One call takes out both entries and leaves "other" in place.
    bus->removeListener("X.Y", twice.get());
    // Only the test's pointer is left, so the delivery snapshot has to let go at removal too and
    // not wait for the next broadcast.
    EXPECT_EQ(twice->getReferenceCount(), 1u);
    bus->broadcastMessage("X.Y", ValueMap());
    EXPECT_EQ(take(), (Journal{"other"}));

    // Removal follows the same path as subscription and creates nothing.
    bus->removeListener("No.Such.Name", twice.get());
    // "X.*" is the wildcard list of X, a different list from the exact one of X.Y.
    bus->removeListener("X.*", twice.get());
    EXPECT_EQ(bus->getListenerMap().mChildren.count("No"), 0u);
}

TEST_F(Bus, DisabledNodeSilencesItselfAndEverythingBelow)
{
    listen("A.B", "AB");
    listen("A.B.C", "ABC");
    listen("A.B.*", "AB*");
    listen("A.*", "A*");
    listen("*", "root*");

    // The switch covers the exact and wildcard lists of A.B and of everything below it. A* and
    // root* belong to nodes above and still receive.
    bus->setMessageTypeEnabled("A.B", false);
    bus->broadcastMessage("A.B.C", ValueMap());
    EXPECT_EQ(take(), (Journal{"A*", "root*"}));
    bus->broadcastMessage("A.B", ValueMap());
    EXPECT_EQ(take(), (Journal{"A*", "root*"}));

    // Switching A.B back on is enough for A.B.C as well, and the subscriptions made before are
    // still there.
    bus->setMessageTypeEnabled("A.B", true);
    bus->broadcastMessage("A.B.C", ValueMap());
    EXPECT_EQ(take(), (Journal{"ABC", "AB*", "A*", "root*"}));
    const auto& node = *bus->getListenerMap().findChild("A")->findChild("B");
    EXPECT_TRUE(node.mExplicitlyEnabled);

    // "*" names a child here: the wildcard listeners of A keep receiving.
    bus->setMessageTypeEnabled("A.*", false);
    bus->broadcastMessage("A.Q", ValueMap());
    EXPECT_EQ(take(), (Journal{"A*", "root*"}));

    // The root itself is addressed by a name made only of dots.
    bus->setMessageTypeEnabled("..", false);
    // Both segments are empty and dropped, which leaves the root. As every node lies below it,
    // nothing is delivered any more, not even to the root's own wildcard list.
    bus->broadcastMessage("A.B.C", ValueMap());
    bus->broadcastMessage("", ValueMap());
    EXPECT_TRUE(take().empty());
}

TEST_F(Bus, VeryDeepNamesReachEveryWildcardOnTheirPath)
{
    std::string name;
    // The name grows by one segment a round: S0, S0.S1, S0.S1.S2 and so on to S99. The wildcards
    // sit near the top, deep down and directly above the last node (S98), so a path store of
    // limited depth would lose some of them.
    for (int level = 0; level < 100; ++level) {
        name += (level ? ".S" : "S") + std::to_string(level);
        if (level == 2 || level == 70 || level == 98)
            listen(name + ".*", "at" + std::to_string(level));
    }
    listen(name, "exact");
    listen("*", "root*");
    bus->broadcastMessage(name, ValueMap());
    EXPECT_EQ(take(), (Journal{"exact", "at98", "at70", "at2", "root*"}));
}

TEST_F(Bus, CountsMessagesOfExactlyOneName)
{
    // A listener at the root receives these messages without there being a node for A.B, so there
    // is no place to count them.
    listen("*", "root*");
    for (int i = 0; i < 3; ++i)
        bus->broadcastMessage("A.B", ValueMap());
    bus->broadcastMessage("A.B.C", ValueMap());
    // Broadcasts create no nodes.
    EXPECT_EQ(bus->getListenerMap().findChild("A"), nullptr);

    // This creates A and B. The three broadcasts made before are not made up for, so the count
    // below is 3 and not 6.
    listen("A.B", "AB");
    for (int i = 0; i < 3; ++i)
        bus->broadcastMessage("A.B", ValueMap());
    // C has no node, and the message must not be counted on B, where its path ends.
    bus->broadcastMessage("A.B.C", ValueMap());
    const auto* a = bus->getListenerMap().findChild("A");
    ASSERT_NE(a, nullptr);
    // A message for A.B only passes through A and does not count there.
    EXPECT_EQ(a->mMessageCount, 0u);
    EXPECT_EQ(a->findChild("B")->mMessageCount, 3u);
}

TEST_F(Bus, ListenerOfDeadObjectIsSkippedButKept)
{
    // The raw pointer serves to read the results, while keep is the only owner. The listener must
    // not hold a counted reference, or the receiver would survive the release below.
    Receiver* receiver = new Receiver;
    RefPointer<Receiver> keep(receiver);
    bus->addListener("Ping", new Base::MemberFunctionMessageListener<Receiver>(receiver, &Receiver::onMessage));
    listen("Ping", "after");

    bus->broadcastMessage("Ping", ValueMap());
    EXPECT_EQ(receiver->received, std::vector<std::string>{"Ping"});
    EXPECT_EQ(take(), Journal{"after"});

    keep.release(); // the receiver dies; its listener stays subscribed but falls silent
    bus->broadcastMessage("Ping", ValueMap());
    EXPECT_EQ(take(), Journal{"after"});

    // From here on the receiver pointer is no longer valid, so the state is read through the
    // listener, which reports a null object.
    const auto& list = bus->getListenerMap().findChild("Ping")->mListeners;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0]->isValid());
    EXPECT_EQ(list[0]->getObject(), nullptr);

    bus->addListener("Ping", nullptr);
    // Cleanup leaves no trace of the null subscription but keeps the listener of the dead object,
    // so the size is still 2.
    bus->cleanupListeners();
    EXPECT_EQ(bus->getListenerMap().findChild("Ping")->mListeners.size(), 2u);
}

TEST_F(Bus, RemovesByObject)
{
    RefPointer<Receiver> a(new Receiver), b(new Receiver);
    bus->addListener("M", new Base::MemberFunctionMessageListener<Receiver>(a, &Receiver::onMessage));
    bus->addListener("M", new Base::MemberFunctionMessageListener<Receiver>(b, &Receiver::onMessage));
    bus->addListener("M", new Base::MemberFunctionMessageListener<Receiver>(a, &Receiver::onMessage));
    // The cast to void* selects removal by receiving object. Both listeners of a go in one call,
    // though the test never kept a pointer to them; the one of b stays.
    bus->removeListener("M", static_cast<void*>(a.get()));
    bus->broadcastMessage("M", ValueMap());
    EXPECT_TRUE(a->received.empty());
    EXPECT_EQ(b->received.size(), 1u);
}

// Acts on the bus from inside its own delivery.
class Meddler : public Base::MessageListener2 {
public:
    // The bus is held by plain reference. The bus owns its listeners, so a counted pointer back to
    // it would keep both alive for good.
    explicit Meddler(MessageService& bus, Journal& journal) : mBus(bus), mJournal(journal) {}
    void onMessage(const std::string& name, const ValueMap&) override
    {
        mJournal.push_back("meddler:" + name);
        if (name == "Go") {
            mBus.removeListener("Go", this); // our last reference sits in the delivery's copy
            mBus.addListener("Go", new Recorder(mJournal, "late-exact"));
            mBus.addListener("*", new Recorder(mJournal, "late-root*"));
            // The nested broadcast runs to its end inside this call, so its entries come before
            // "meddler-done". The late wildcard listener was added just above and already hears
            // it.
            mBus.broadcastMessage("Nested", ValueMap());
        }
        // Reads a member after the object has unsubscribed itself, which works only while the
        // running delivery still holds a reference.
        mJournal.push_back("meddler-done");
    }

private:
    MessageService& mBus;
    Journal& mJournal;
};

TEST_F(Bus, ListenersMayChangeSubscriptionsAndBroadcastDuringDelivery)
{
    bus->addListener("Go", new Meddler(*bus, journal));
    listen("Go", "second");
    listen("Nested", "nested");

    // "late-root*" appears twice: once for Nested, sent from inside the meddler, and once when the
    // outer message reaches the root.
    bus->broadcastMessage("Go", ValueMap());
    // The meddler finishes although it unsubscribed itself; the exact list was copied before
    // it ran, so the late exact listener waits for the next message, while the root's
    // wildcard list had not been copied yet and the late wildcard listener gets this one.
    EXPECT_EQ(take(), (Journal{"meddler:Go", "nested", "late-root*", "meddler-done", "second", "late-root*"}));

    // The meddler is gone, and the late exact listener now takes its place in the list behind
    // "second".
    bus->broadcastMessage("Go", ValueMap());
    EXPECT_EQ(take(), (Journal{"second", "late-exact", "late-root*"}));
}

TEST_F(Bus, ListenerExceptionStopsDeliveryAndReleasesTheLock)
{
    struct Thrower : Base::MessageListener2 {
        void onMessage(const std::string&, const ValueMap&) override { throw Exception("listener failed"); }
    };
    bus->addListener("T", new Thrower);
    listen("T", "after");
    // The exception reaches the sender, and "after", next in the same list, is not served.
    EXPECT_THROW(bus->broadcastMessage("T", ValueMap()), Exception);
    EXPECT_TRUE(take().empty());

    // A second thread is needed: a recursive lock left held would not stop the thread that owns
    // it.
    std::thread other([&] { bus->broadcastMessage("Free", ValueMap()); });
    other.join(); // would hang if the lock had been kept
}

// Broadcasts run side by side outside the service lock while other threads subscribe and
// unsubscribe on the same lists: a listener subscribed throughout gets every message exactly
// once, and one that unsubscribed gets nothing from a broadcast begun afterwards.
TEST_F(Bus, BroadcastsFromManyThreadsWhileListenersChange)
{
    // The count is atomic because eight senders call the same listener at once.
    struct Counter : Base::MessageListener2 {
        std::atomic<int> count{0};
        void onMessage(const std::string&, const ValueMap&) override { count.fetch_add(1); }
    };
    RefPointer<Counter> counter(new Counter), leaving(new Counter);
    // One listener is on the wildcard list and one on the exact list, so the changes below disturb
    // both kinds of list while they are read.
    bus->addListener("Work.*", counter);
    bus->addListener("Work.Item", leaving);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // The loop runs until stop is set but for at least 101 rounds. Otherwise fast senders
        // could end it before round 100, where the leaving listener is removed.
        for (int i = 0; !stop.load() || i <= 100; ++i) {
            // Each round adds and removes a short-lived listener, on the wildcard list when i is
            // odd and on the exact list when it is even.
            RefPointer<Counter> churn(new Counter);
            bus->addListener(i % 2 ? "Work.*" : "Work.Item", churn);
            bus->removeListener(i % 2 ? "Work.*" : "Work.Item", churn.get());
            if (i == 100)
                bus->removeListener("Work.Item", leaving.get());
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                bus->broadcastMessage("Work.Item", ValueMap());
        });
    for (auto& thread : threads)
        thread.join();
    // Stop is set only after all senders have finished, so the lists keep changing through the
    // whole run. Joining the changer then makes sure the removal in round 100 has happened.
    stop.store(true);
    changer.join();
    EXPECT_EQ(counter->count.load(), 8 * 500);
    // When the removal falls among the broadcasts varies from run to run, so only the upper limit
    // of 8 * 500 = 4000 is certain.
    EXPECT_LE(leaving->count.load(), 8 * 500);
    // A broadcast that took its snapshot before the removal may still be delivering; one
    // begun afterwards may not. Everything from here on must miss it.
    const int before = leaving->count.load();
    bus->broadcastMessage("Work.Item", ValueMap());
    EXPECT_EQ(leaving->count.load(), before);
    EXPECT_EQ(counter->count.load(), 8 * 500 + 1);
}

// Holds a delivery until the test opens it.
struct Gate : Base::MessageListener2 {
    // entered tells the test that a delivery has reached this listener; open lets it go on. Both
    // are atomic, as the test and the sender use them from different threads.
    std::atomic<bool> entered{false}, open{false};
    void onMessage(const std::string&, const ValueMap&) override
    {
        entered.store(true);
        while (!open.load())
            std::this_thread::yield();
    }
};

// A listener removed while another thread is delivering to its list stays alive until that
// delivery is over (it still gets the message begun before), and is released then.
TEST_F(Bus, ListenerRemovedDuringAnotherThreadsDeliveryLivesUntilItEnds)
{
    // The counter and the flag live outside the object, so the test can still read them after it
    // has been destroyed.
    struct Mortal : Base::MessageListener2 {
        Mortal(std::atomic<int>& received, std::atomic<bool>& gone) : received(received), gone(gone) {}
        ~Mortal() override { gone.store(true); }
        void onMessage(const std::string&, const ValueMap&) override { received.fetch_add(1); }
        std::atomic<int>& received;
        std::atomic<bool>& gone;
    };
    std::atomic<int> received{0};
    std::atomic<bool> gone{false};
    RefPointer<Gate> gate(new Gate);
    auto* mortal = new Mortal(received, gone);
    // The gate has to come first in the list: the sender stops there with the second listener
    // copied but not yet served.
    bus->addListener("Slow", gate);
    bus->addListener("Slow", mortal); // the bus holds the only references

    std::thread sender([&] { bus->broadcastMessage("Slow", ValueMap()); });
    // Removing any earlier could beat the sender to the list, and the listener would then be
    // missing from its copy.
    while (!gate->entered.load())
        std::this_thread::yield();
    bus->removeListener("Slow", mortal);
    // The list has let go, so only the copy held by the blocked delivery keeps the object alive.
    EXPECT_FALSE(gone.load());
    gate->open.store(true);
    sender.join();
    EXPECT_EQ(received.load(), 1);
    // The delivery gave up the last reference when it ended. From here the mortal pointer must not
    // be used.
    EXPECT_TRUE(gone.load());

    bus->broadcastMessage("Slow", ValueMap());
    EXPECT_EQ(received.load(), 1);
}

// Counts the node itself and everything below it, so an empty tree gives 1. It walks the live tree
// and must not run while another thread changes it.
size_t nodeCount(const MessageService::MessageListenerNode& node)
{
    size_t count = 1;
    for (const auto& [segment, child] : node.mChildren)
        count += nodeCount(*child);
    return count;
}

// Names made per connection (an id in each) leave no node behind once their listeners are gone;
// nodes still used by a listener, a child or a switch stay.
TEST_F(Bus, NodesNoListenerUsesAnyMoreAreDropped)
{
    listen("Pool.Broadcast.*", "broadcast");
    listen("Pool.Connection.Shared", "shared");
    // The switch creates the node for Quiet and keeps it, though no listener is there.
    bus->setMessageTypeEnabled("Pool.Quiet", false);
    // That makes six nodes: the root, Pool, Broadcast, Connection, Shared and Quiet.
    const size_t before = nodeCount(bus->getListenerMap());
    // Each round adds five nodes, one for the number and four below it. Were they kept, 30000
    // would be left at the end.
    for (int i = 0; i < 6000; ++i) {
        const std::string prefix = "Pool.Connection." + std::to_string(i);
        RefPointer<Receiver> receiver(new Receiver);
        const std::vector<std::string> names = {prefix + ".Send.*", prefix + ".SetClientData",
                                                prefix + ".SetPermissions", prefix + ".Disconnect"};
        for (const std::string& name : names)
            bus->addListener(name, new Base::MemberFunctionMessageListener<Receiver>(receiver.get(), &Receiver::onMessage));
        bus->broadcastMessage(prefix + ".Send.Game.Move", ValueMap());
        // Only the Send.* subscription matches this message; the other three are exact names.
        ASSERT_EQ(receiver->received.size(), 1u);
        // Half are removed by object, half by listener.
        if (i % 2) {
            for (const std::string& name : names)
                bus->removeListener(name, static_cast<void*>(receiver.get()));
            continue;
        }
        // Pool and Connection are certain to exist because Shared keeps them, so only the last
        // lookup is tested.
        const auto* node = bus->getListenerMap().findChild("Pool")->findChild("Connection")->findChild(std::to_string(i));
        ASSERT_NE(node, nullptr);
        // All four pointers are collected before the first removal, because each removal may drop
        // the node it empties, and the last one drops the node read here. The bus holds the only
        // references, so a pointer is good until its own removal.
        std::vector<std::pair<std::string, Base::MessageListener2*>> held;
        held.emplace_back(names[0], node->findChild("Send")->mWildcardListeners[0].get());
        held.emplace_back(names[1], node->findChild("SetClientData")->mListeners[0].get());
        held.emplace_back(names[2], node->findChild("SetPermissions")->mListeners[0].get());
        held.emplace_back(names[3], node->findChild("Disconnect")->mListeners[0].get());
        for (const auto& [name, listener] : held)
            bus->removeListener(name, listener);
    }
    // Both ways of removal must bring the tree back to its size before the loop.
    EXPECT_EQ(nodeCount(bus->getListenerMap()), before);
    const auto* pool = bus->getListenerMap().findChild("Pool");
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool->findChild("Quiet"), nullptr);
    EXPECT_NE(pool->findChild("Connection")->findChild("Shared"), nullptr);
    bus->broadcastMessage("Pool.Broadcast.News", ValueMap());
    bus->broadcastMessage("Pool.Connection.Shared", ValueMap());
    EXPECT_EQ(take(), (Journal{"broadcast", "shared"}));

    // Lists emptied by cleanup go the same way.
    bus->addListener("Gone.Soon", static_cast<Base::MessageListener2*>(nullptr));
    bus->cleanupListeners();
    // Soon goes because its list is empty, and Gone because it then has neither a child nor a
    // listener.
    EXPECT_EQ(bus->getListenerMap().findChild("Gone"), nullptr);
}

// A node taken out while another thread delivers along its path stays readable until that
// delivery ends (under AddressSanitizer a freed node would be reported here).
TEST_F(Bus, NodeDroppedDuringAnotherThreadsDeliveryLivesUntilItEnds)
{
    RefPointer<Gate> gate(new Gate);
    RefPointer<Recorder> deep(new Recorder(journal, "deep*"));
    bus->addListener("A.B.C", gate);
    bus->addListener("A.B.*", deep);
    std::thread sender([&] { bus->broadcastMessage("A.B.C", ValueMap()); });
    while (!gate->entered.load())
        std::this_thread::yield();
    // The sender is held inside C while both removals empty the branch, so C, B and A all leave
    // the tree under it.
    bus->removeListener("A.B.C", gate.get());
    bus->removeListener("A.B.*", deep.get());
    listen("Elsewhere", "elsewhere"); // changes the lists again, so the delivery takes them anew
    EXPECT_EQ(bus->getListenerMap().findChild("A"), nullptr);
    gate->open.store(true);
    // The journal has no lock, so it may be read only after the sender has finished.
    sender.join();
    // "deep*" gets nothing: its list had not been copied when it unsubscribed. A listener in a
    // list already copied would still have been served.
    EXPECT_TRUE(take().empty());
}

// Callbacks ------------------------------------------------------------------------------

Journal* gFunctionJournal = nullptr;
// A plain function carries no state, so it writes through the global pointer, which a test has to
// set before raising. The values must contain "n".
void recordEvent(const std::string& name, const ValueMap& values)
{
    gFunctionJournal->push_back("fn:" + name + ":" + std::to_string(values.at("n").getInteger()));
}

// Writes the event name after its tag, so the journal shows which callback ran for which event.
struct CallbackRecorder : Base::Callback {
    CallbackRecorder(Journal& journal, std::string tag) : journal(journal), tag(std::move(tag)) {}
    void onEvent(const std::string& name, const ValueMap&) override { journal.push_back(tag + ":" + name); }
    Journal& journal;
    std::string tag;
};

TEST(CallbackManager, RaisesInRegistrationOrderAndRemovesEveryEntry)
{
    Journal journal;
    gFunctionJournal = &journal;
    Base::CallbackManager manager;
    RefPointer<Base::Callback> first(new CallbackRecorder(journal, "first"));
    // The same callback is registered twice with the function in between, which shows that order
    // is kept and duplicates are not merged.
    manager.addCallback("E", first);
    manager.addCallback("E", &recordEvent);
    manager.addCallback("E", first);
    manager.addCallback("Other", new CallbackRecorder(journal, "other"));

    ValueMap values;
    values["n"] = Variant(4);
    manager.raiseCallback("E", values);
    EXPECT_EQ(journal, (Journal{"first:E", "fn:E:4", "first:E"}));

    journal.clear();
    // One call removes both entries, and the count of 1 below shows that the manager holds no
    // reference any more.
    manager.removeCallback("E", first);
    EXPECT_EQ(first->getReferenceCount(), 1u);
    manager.raiseCallback("E", values);
    // Raising or removing under a name nobody registered has no effect.
    manager.raiseCallback("Unknown", values);
    manager.removeCallback("Unknown", first);
    EXPECT_EQ(journal, (Journal{"fn:E:4"}));

    journal.clear();
    // Clearing by name leaves the callbacks of other events alone; the call without a name further
    // down clears them all.
    manager.clearCallbacks("E");
    manager.raiseCallback("E", values);
    manager.raiseCallback("Other", values);
    EXPECT_EQ(journal, (Journal{"other:Other"}));
    manager.clearCallbacks();
    manager.raiseCallback("Other", values);
    EXPECT_EQ(journal.size(), 1u);
}

TEST(CallbackManager, CallbackMayClearItsOwnListWhileRaised)
{
    struct SelfClearing : Base::Callback {
        Base::CallbackManager* manager = nullptr;
        int calls = 0;
        void onEvent(const std::string& name, const ValueMap&) override
        {
            ++calls;
            // Empties the list that is being raised at this moment.
            manager->clearCallbacks(name);
        }
    };
    Base::CallbackManager manager;
    RefPointer<SelfClearing> a(new SelfClearing), b(new SelfClearing);
    a->manager = b->manager = &manager;
    manager.addCallback("E", a);
    manager.addCallback("E", b);
    // a clears the list before b has had its turn, yet b is still called, so raising must not
    // depend on the live list. The second raise finds nothing, and a stays at 1.
    manager.raiseCallback("E", ValueMap());
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);
    manager.raiseCallback("E", ValueMap());
    EXPECT_EQ(a->calls, 1);
}

TEST(MessageCallback, RebroadcastsTheEventThroughTheCoresMessageService)
{
    RefPointer<Core> core(new Core("CallbackTest"));
    RefPointer<MessageService> bus(new MessageService);
    // The manager is never given the bus. The callback has to find it through the core, so the
    // service must be registered before the event is raised.
    core->addService("MessageService", bus);

    struct Capture : Base::MessageListener2 {
        ValueMap values;
        void onMessage(const std::string&, const ValueMap& v) override { values = v; }
    };
    RefPointer<Capture> capture(new Capture);
    bus->addListener("X", capture);

    ValueMap stored;
    stored["k"] = Variant(1);
    // This key belongs to the callback: the stored value has to give way to the name of the raised
    // event, "E".
    stored["_CALLBACK_MESSAGE_TYPE_"] = Variant("overwritten");
    Base::CallbackManager manager;
    // This form takes the event to wait for, the message to send and the values to send along with
    // it.
    manager.addCallback("E", "X", stored);
    ValueMap event;
    event["v"] = Variant(2);
    manager.raiseCallback("E", event);

    // The three entries are the stored "k", the event name and the event's own values.
    ASSERT_EQ(capture->values.size(), 3u);
    EXPECT_EQ(capture->values.at("k").getInteger(), 1);
    EXPECT_EQ(capture->values.at("_CALLBACK_MESSAGE_TYPE_").getString(), "E");
    // The event's values travel as a map of their own and are not mixed into the stored ones, so
    // equal keys on both sides could not overwrite each other.
    const ValueMap& carried = capture->values.at("_CALLBACK_VALUES_").getMap();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried.at("v").getInteger(), 2);
}

} // namespace
