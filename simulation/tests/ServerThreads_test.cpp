// Simulation threads and update sets: the thread rule, round robin within a budget, pending
// lists, message queues, saving (a failing save retried after a growing pause, every flagged
// instance written at a stop), the messages a stopped thread has waiting, failures, a running
// thread fed from another thread, and a cycle that delivers only what waited when it began.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/SimulationThread.h"
#include "serversupport/ServerTestSupport.h"
#include "ZylEngine/Exception.h"

using namespace Serkala;
using ServerTest::Environment;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// Records its instance's updates and "Ping" messages in a shared journal; may be slow or throw.
class JournalComponent : public SimulationObjectComponent {
public:
    JournalComponent(std::vector<std::string>* journal, SimulationPriority priority)
        : mJournal(journal), mPriority(priority)
    {
    }
    std::string getClassName() const override { return "JournalComponent"; }
    void getValueList(std::vector<ObjectValueEntry>& entries) const override
    {
        entries.emplace_back("n", "int", "N", "", Everyone);
    }
    void setValue(const std::string&, const Variant& value) override { mValue = value.getAsInteger(); }
    Variant getValue(const std::string&) const override { return Variant(mValue); }
    SimulationPriority getUpdatePriority() override { return mPriority; }
    void onUpdateServer(SimulationObjectInstance& instance, float, ServerCallbackFunctions&) override
    {
        updates.fetch_add(1);
        if (costMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(costMilliseconds));
        if (mJournal)
            mJournal->push_back(instance.getInstanceID());
        if (throwOnUpdate)
            throw std::out_of_range("update failed");
    }
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override
    {
        instance.addServerToServerListener(
            "Ping", new MemberFunctionServerComponentMessageListener<JournalComponent>(&JournalComponent::onPing, this));
        instance.addServerToServerListener(
            "a:b", new MemberFunctionServerComponentMessageListener<JournalComponent>(&JournalComponent::onPing, this));
        instance.addClientToServerListener(
            "Ping", new MemberFunctionServerComponentMessageListener<JournalComponent>(&JournalComponent::onPing, this));
    }
    void onPing(const std::string& type, const ValueMap&, SimulationObjectInstance& instance, ServerCallbackFunctions&)
    {
        messages.fetch_add(1);
        if (mJournal)
            mJournal->push_back(instance.getInstanceID() + ":" + type);
        if (echoes > 0 && echoThread) {
            --echoes;
            echoThread->sendMessageFromServer(instance.getInstanceID(), "Ping", ValueMap());
        }
        if (throwOnUpdate)
            throw ZylEngine::Exception("message failed");
    }

    std::atomic<int> updates{0};
    std::atomic<int> messages{0};
    int costMilliseconds = 0;
    bool throwOnUpdate = false;
    /// Each "Ping" posts another to its own instance through the thread while echoes are left.
    SimulationThread* echoThread = nullptr;
    int echoes = 0;

private:
    std::vector<std::string>* mJournal;
    SimulationPriority mPriority;
    int mValue = 0;
};

struct ThreadsFixture : ::testing::Test {
    Environment env;
    RefPointer<ServerCallbackFunctions> callbacks{new ServerCallbackFunctions(nullptr)};
    std::vector<std::string> journal;

    RefPointer<SimulationObjectInstance> make(const std::string& id, SimulationPriority priority = NoUpdate,
                                              JournalComponent** component = nullptr, bool journaled = true)
    {
        RefPointer<SimulationObjectInstance> instance(new SimulationObjectInstance());
        instance->setInstanceID(id);
        auto* journalComponent = new JournalComponent(journaled ? &journal : nullptr, priority);
        instance->addComponent("j", journalComponent);
        instance->activateServer(*callbacks);
        if (component)
            *component = journalComponent;
        return instance;
    }
    std::vector<std::string> drainJournal()
    {
        std::vector<std::string> out;
        out.swap(journal);
        return out;
    }
};

} // namespace

TEST(ServerThreadRule, SumsTheFirstThreeSignedBytes)
{
    struct Case {
        std::string id;
        int threads, expected;
    } cases[] = {{"abc", 4, 2}, {"", 4, 0}, {"\xFF", 4, 3}, {"abcdef", 4, 2}, {"abcxyz", 4, 2},
                 {"\x80\x80\x80", 7, static_cast<int>(static_cast<uint32_t>(-384) % 7u)}, {"zz", 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ServerSimulationService::getSimulationThread(c.id, c.threads), c.expected) << c.id;
}

TEST_F(ThreadsFixture, RoundRobinWithinTheBudgetContinuesWhereItStopped)
{
    // A generous slice updates each instance once per call, never more.
    SimulationUpdateSet generous(0.7);
    for (const char* id : {"a", "b", "c"})
        generous.addSimulationObjectInstance(id, make(id).get());
    generous.updateLists();
    generous.process(10.0, *callbacks);
    EXPECT_EQ(drainJournal(), (std::vector<std::string>{"a", "b", "c"}));

    // A slice shorter than one update takes one step per call and wraps after the last.
    SimulationUpdateSet tight(0.7);
    for (const char* id : {"a", "b", "c"}) {
        JournalComponent* component = nullptr;
        tight.addSimulationObjectInstance(id, make(id, High, &component).get());
        component->costMilliseconds = 3;
    }
    tight.updateLists();
    for (int i = 0; i < 4; ++i)
        tight.process(0.001, *callbacks);
    EXPECT_EQ(drainJournal(), (std::vector<std::string>{"a", "b", "c", "a"}));

    // The zero slice: A, B, then the wrap step alone, then A again.
    SimulationUpdateSet none(0.0);
    none.addSimulationObjectInstance("A", make("A").get());
    none.addSimulationObjectInstance("B", make("B").get());
    none.updateLists();
    std::vector<std::vector<std::string>> steps;
    for (int i = 0; i < 4; ++i) {
        none.process(0.0, *callbacks);
        steps.push_back(drainJournal());
    }
    EXPECT_EQ(steps, (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {}, {"A"}}));

    // An empty set takes its one wrap step and updates nothing.
    SimulationUpdateSet empty(0.2);
    empty.process(1.0, *callbacks);
    SimulationSetStatistics statistics;
    empty.getStatistics(statistics);
    EXPECT_EQ(statistics.updateCount, 0u);
}

TEST_F(ThreadsFixture, PendingListsApplyAdditionsThenRemovals)
{
    SimulationUpdateSet set(0.7);
    set.addSimulationObjectInstance("a", make("a").get());
    set.removeSimulationObjectInstance("a");
    set.addSimulationObjectInstance("b", make("b").get());
    set.updateLists();
    EXPECT_EQ(set.getInstanceIDs(), std::vector<std::string>{"b"}) << "added and removed before one update: gone";

    // Removed and then added again before the next update: the new addition stands.
    set.removeSimulationObjectInstance("b");
    set.addSimulationObjectInstance("b", make("b").get());
    set.updateLists();
    EXPECT_EQ(set.getInstanceIDs(), std::vector<std::string>{"b"});

    // Removing an id the set does not hold does not restart the round robin.
    set.addSimulationObjectInstance("c", make("c").get());
    set.updateLists();
    set.process(0.0, *callbacks); // updates b
    set.removeSimulationObjectInstance("zz");
    set.updateLists();
    set.process(0.0, *callbacks);
    EXPECT_EQ(drainJournal(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(ThreadsFixture, MessagesAreNamedByIDAndTypeAndWaitForAPendingAddition)
{
    SimulationThread thread(callbacks.get(), 1.0 / 30.0, 0.25);
    thread.addSimulationObjectInstance("x", make("x", Critical).get());
    // The addition is still pending: the message waits for it instead of being dropped.
    thread.sendMessageFromServer("x", "Ping", ValueMap());
    thread.sendMessageFromServer("x", "a:b", ValueMap());
    thread.sendMessageFromClient("x", "Ping", ValueMap());
    thread.sendMessageFromServer("unknown", "Ping", ValueMap());
    thread.runCycle();
    thread.runCycle();
    EXPECT_EQ(drainJournal(), (std::vector<std::string>{"x", "x:Ping", "x:a:b", "x:Ping"}));

    SimulationThreadStatistics statistics;
    thread.getStatistics(statistics);
    EXPECT_EQ(statistics.cycleCount, 2u);
    EXPECT_EQ(statistics.sets[Critical].objectCount, 1u);
    EXPECT_EQ(statistics.sets[Critical].updateCount, 1u) << "the first cycle's pass ran before the addition";
    thread.clearStatistics();
    thread.getStatistics(statistics);
    EXPECT_EQ(statistics.cycleCount, 0u);
    EXPECT_EQ(statistics.totalUpdates, 0u);
    EXPECT_EQ(statistics.totalObjects, 1u);
    EXPECT_EQ(statistics.waitTime, 0.0f);
}

TEST_F(ThreadsFixture, AnIDAddedAgainAtAnotherPriorityLeavesItsOldSet)
{
    SimulationThread thread(callbacks.get(), 0.001, 0.25);
    thread.addSimulationObjectInstance("x", make("x", High).get());
    thread.runCycle();
    thread.addSimulationObjectInstance("x", make("x", Low).get());
    thread.runCycle();
    EXPECT_TRUE(thread.getUpdateSet(High).getInstanceIDs().empty());
    EXPECT_EQ(thread.getUpdateSet(Low).getInstanceIDs(), std::vector<std::string>{"x"});
    SimulationPriority priority = Critical;
    ASSERT_TRUE(thread.holdsInstance("x", &priority));
    EXPECT_EQ(priority, Low);
    thread.removeSimulationObjectInstance("x");
    thread.runCycle();
    EXPECT_TRUE(thread.getUpdateSet(Low).getInstanceIDs().empty());
    EXPECT_FALSE(thread.holdsInstance("x"));
}

TEST_F(ThreadsFixture, SavesDueInstancesOnlyOnceASourceFolderIsSet)
{
    SimulationThread thread(callbacks.get(), 0.001, 0.25);
    auto due = make("due");
    auto later = make("later");
    due->flagServerSaveDirty(0.0f);
    later->flagServerSaveDirty(3600.0f);
    thread.addSimulationObjectInstance("due", due.get());
    thread.addSimulationObjectInstance("later", later.get());
    thread.runCycle();
    EXPECT_TRUE(due->getServerSaveDirty()) << "nothing is saved before the source folder is known";

    thread.setSourceDirectory(env.dir.string());
    thread.runCycle();
    const auto file = env.dir / "simulationobjectinstances" / "due.sceneobjectinstance.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(env.dir / "simulationobjectinstances" / "later.sceneobjectinstance.json"));
    EXPECT_FALSE(due->getServerSaveDirty());
    EXPECT_EQ(env.log->count("Saving changes to instance.  InstanceID: due, File: "), 1);
    std::filesystem::remove(file);
    thread.runCycle();
    EXPECT_FALSE(std::filesystem::exists(file)) << "saved once until flagged again";
    SimulationThreadStatistics statistics;
    thread.getStatistics(statistics);
    EXPECT_EQ(statistics.savedCount, 1u);
}

TEST_F(ThreadsFixture, AFailingInstanceIsLoggedOnceAndTheOthersGoOn)
{
    SimulationUpdateSet set(0.7);
    JournalComponent* bad = nullptr;
    set.addSimulationObjectInstance("bad", make("bad", High, &bad).get());
    set.addSimulationObjectInstance("good", make("good").get());
    bad->throwOnUpdate = true;
    set.updateLists();
    for (int i = 0; i < 3; ++i) {
        set.sendMessageFromServer("bad", "Ping", ValueMap());
        set.process(10.0, *callbacks);
    }
    EXPECT_EQ(env.log->count("Update of instance bad failed: update failed"), 1);
    EXPECT_EQ(env.log->count("Message of instance bad failed"), 0)
        << "the instance's own dispatch logs a failing listener";
    EXPECT_EQ(bad->messages.load(), 3);
    int good = 0;
    for (const std::string& entry : drainJournal())
        good += entry == "good" ? 1 : 0;
    EXPECT_EQ(good, 3);
    SimulationSetStatistics statistics;
    set.getStatistics(statistics);
    EXPECT_EQ(statistics.updateCount, 3u) << "only the updates that returned are counted";
}

TEST_F(ThreadsFixture, ARunningThreadTakesObjectsAndMessagesFromOtherThreads)
{
    RefPointer<SimulationThread> thread(new SimulationThread(callbacks.get(), 1.0 / 30.0, 0.25));
    thread->start();
    std::vector<JournalComponent*> components;
    std::vector<RefPointer<SimulationObjectInstance>> instances;
    for (int i = 0; i < 40; ++i) {
        JournalComponent* component = nullptr;
        instances.push_back(make("o" + std::to_string(i), static_cast<SimulationPriority>(i % 6), &component, false));
        components.push_back(component);
    }
    std::thread feeder([&] {
        for (int i = 0; i < 40; ++i) {
            thread->addSimulationObjectInstance(instances[i]->getInstanceID(), instances[i].get());
            thread->sendMessageFromServer(instances[i]->getInstanceID(), "Ping", ValueMap{{"i", Variant(i)}});
        }
    });
    feeder.join();
    const bool delivered = env.runUntil(
        [&] {
            for (auto* component : components)
                if (component->messages.load() == 0 || component->updates.load() == 0)
                    return false;
            return true;
        },
        nullptr, 30.0);
    SimulationThreadStatistics statistics;
    thread->getStatistics(statistics);
    thread->signal(true);
    EXPECT_TRUE(delivered) << "every object updated and its message delivered";
    EXPECT_GT(statistics.cycleCount, 0u);
    EXPECT_EQ(statistics.totalObjects, 40u);
}

TEST_F(ThreadsFixture, ASaveFailingAgainAfterASuccessIsLoggedAgain)
{
    // The folder's place is taken by a file, so every save fails until it is removed.
    SimulationUpdateSet set(0.7);
    auto object = make("obj");
    set.addSimulationObjectInstance("obj", object.get());
    set.updateLists();
    const auto folder = env.dir / "blocked";
    const std::string directory = folder.string() + "/";
    const std::string failed = "Save of instance obj failed";
    auto block = [&](bool blocked) {
        std::filesystem::remove_all(folder);
        if (blocked)
            std::ofstream(folder) << "not a folder";
    };
    struct Step {
        bool blocked;
        int saved, logged;
    } steps[] = {{true, 0, 1}, {true, 0, 1}, {false, 1, 1}, {true, 0, 2}, {true, 0, 2}};
    for (const Step& step : steps) {
        block(step.blocked);
        object->flagServerSaveDirty(0.0f);
        int saved = set.saveChangedInstances(directory);
        // A failed save waits out its pause: a freed folder is written at a later try.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!step.blocked && saved == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            saved = set.saveChangedInstances(directory);
        }
        EXPECT_EQ(saved, step.saved);
        EXPECT_EQ(env.log->count(failed), step.logged) << "blocked " << step.blocked;
        EXPECT_EQ(object->getServerSaveDirty(), step.blocked) << "a failed save stays due";
    }
}

TEST_F(ThreadsFixture, AFailingSaveIsRetriedWithAGrowingPauseUntilItLands)
{
    // The folder's place is taken by a file while the set is asked to save every 2 ms, more
    // often than a thread's cycles do. Each try is announced by one log line.
    SimulationUpdateSet set(0.7);
    auto object = make("obj");
    set.addSimulationObjectInstance("obj", object.get());
    set.updateLists();
    const auto folder = env.dir / "blocked";
    const std::string directory = folder.string() + "/";
    std::ofstream(folder) << "not a folder";
    object->flagServerSaveDirty(0.0f);
    const std::string tried = "Saving changes to instance.  InstanceID: obj";

    // Each try happened during the call that made it: between the times taken before and after.
    using Clock = std::chrono::steady_clock;
    struct Try {
        Clock::time_point before, after;
    };
    std::vector<Try> made;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(3500)) {
        const int earlier = env.log->count(tried);
        const auto before = Clock::now();
        EXPECT_EQ(set.saveChangedInstances(directory), 0);
        const auto after = Clock::now();
        for (int n = env.log->count(tried) - earlier; n > 0; --n)
            made.push_back({before, after});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Tries at 0, 0.1, 0.3, 0.7, 1.5 and 3.1 s at the earliest: six at most, not one per call.
    ASSERT_GE(made.size(), 2u) << "the failed save is tried again";
    ASSERT_LE(made.size(), 6u);
    EXPECT_EQ(env.log->count("Save of instance obj failed"), 1);
    auto pause = std::chrono::milliseconds(100);
    for (size_t k = 1; k < made.size(); ++k, pause *= 2)
        EXPECT_GE(made[k].after - made[k - 1].before, pause) << "try " << k + 1 << " came too early";
    EXPECT_TRUE(object->getServerSaveDirty());

    // Freed, the save lands at a later try, within the longest pause.
    std::filesystem::remove(folder);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (object->getServerSaveDirty() && Clock::now() < until) {
        set.saveChangedInstances(directory);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(object->getServerSaveDirty());
    EXPECT_TRUE(std::filesystem::exists(folder / "obj.sceneobjectinstance.json"));
}

TEST_F(ThreadsFixture, AStoppedThreadWritesEveryFlaggedInstanceWhateverItsDelayOrPause)
{
    SimulationThread thread(callbacks.get(), 0.001, 0.25);
    thread.setSourceDirectory(env.dir.string());
    auto moved = make("moved");
    auto clean = make("clean");
    auto pausing = make("pausing");
    thread.addSimulationObjectInstance("moved", moved.get());
    thread.addSimulationObjectInstance("clean", clean.get());
    thread.addSimulationObjectInstance("pausing", pausing.get());
    thread.runCycle();
    // A move flags its save 3 s ahead; a failed save pauses before its next try.
    const auto folder = env.dir / "simulationobjectinstances";
    std::ofstream(folder) << "not a folder";
    pausing->flagServerSaveDirty(0.0f);
    thread.runCycle();
    ASSERT_EQ(env.log->count("Save of instance pausing failed"), 1);
    std::filesystem::remove(folder);
    moved->flagServerSaveDirty(3.0f);
    // Added just before the stop: still pending in its set.
    auto late = make("late");
    late->flagServerSaveDirty(3600.0f);
    thread.addSimulationObjectInstance("late", late.get());

    EXPECT_EQ(thread.saveFlaggedInstances(), 3);
    for (const char* id : {"moved", "pausing", "late"})
        EXPECT_TRUE(std::filesystem::exists(folder / (std::string(id) + ".sceneobjectinstance.json"))) << id;
    EXPECT_FALSE(std::filesystem::exists(folder / "clean.sceneobjectinstance.json")) << "nothing flagged";
    EXPECT_FALSE(moved->getServerSaveDirty());

    // What cannot be written is logged with its id.
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    moved->flagServerSaveDirty(3.0f);
    EXPECT_EQ(thread.saveFlaggedInstances(), 0);
    EXPECT_EQ(env.log->count("Instance not saved at shutdown.  InstanceID: moved, Message: "), 1);
    EXPECT_TRUE(moved->getServerSaveDirty());
}

TEST_F(ThreadsFixture, AStoppedThreadDeliversWhatWaitsOnceEachAndLogsWhatIsLeft)
{
    SimulationThread thread(callbacks.get(), 0.001, 0.25);
    JournalComponent* echo = nullptr;
    auto critical = make("critical", Critical);
    auto idle = make("idle", NoUpdate, &echo);
    thread.addSimulationObjectInstance("critical", critical.get());
    thread.addSimulationObjectInstance("idle", idle.get());
    thread.runCycle();
    drainJournal();
    // Waiting at the stop: messages in both queues of two sets, one for an object whose addition
    // is still pending, and one whose delivery posts another to the same queue, twice over.
    auto late = make("late", High);
    thread.addSimulationObjectInstance("late", late.get());
    echo->echoThread = &thread;
    echo->echoes = 2;
    thread.sendMessageFromServer("critical", "Ping", ValueMap());
    thread.sendMessageFromClient("late", "Ping", ValueMap());
    thread.sendMessageFromServer("idle", "Ping", ValueMap());

    EXPECT_EQ(thread.deliverWaitingMessages(), 3);
    EXPECT_EQ(drainJournal(), (std::vector<std::string>{"critical:Ping", "late:Ping", "idle:Ping"}));
    // What a delivery posts waits for the next call, so a caller's bound on its calls holds.
    EXPECT_EQ(thread.deliverWaitingMessages(), 1);
    EXPECT_EQ(thread.deliverWaitingMessages(), 1);
    EXPECT_EQ(drainJournal(), (std::vector<std::string>{"idle:Ping", "idle:Ping"}));
    EXPECT_EQ(thread.deliverWaitingMessages(), 0);
    EXPECT_TRUE(drainJournal().empty()) << "no updates, only messages";

    // What is left is logged, by instance and type, and dropped.
    echo->echoes = 1;
    thread.sendMessageFromServer("idle", "a:b", ValueMap());
    thread.sendMessageFromClient("late", "Ping", ValueMap());
    EXPECT_EQ(thread.dropWaitingMessages(), 2);
    EXPECT_EQ(env.log->count("Message not delivered at shutdown.  InstanceID: idle, MessageType: a:b"), 1);
    EXPECT_EQ(env.log->count("Message not delivered at shutdown.  InstanceID: late, MessageType: Ping"), 1);
    EXPECT_EQ(thread.deliverWaitingMessages(), 0);
    EXPECT_TRUE(drainJournal().empty());
}

TEST_F(ThreadsFixture, ACycleDeliversWhatWaitedWhenItBeganAndAnInstanceThatSendsItselfMessagesIsLoggedOnce)
{
    SimulationThread thread(callbacks.get(), 0.001, 0.25);
    JournalComponent* echo = nullptr;
    JournalComponent* neighbour = nullptr;
    auto looping = make("looping", NoUpdate, &echo, false);
    auto next = make("neighbour", Critical, &neighbour, false);
    thread.addSimulationObjectInstance("looping", looping.get());
    thread.addSimulationObjectInstance("neighbour", next.get());
    thread.runCycle();

    // Each "Ping" sends the instance another: one is delivered a cycle, and the neighbour is
    // updated in each cycle.
    echo->echoThread = &thread;
    echo->echoes = 1000;
    thread.sendMessageFromServer("looping", "Ping", ValueMap());
    for (int cycle = 0; cycle < 3; ++cycle)
        thread.runCycle();
    EXPECT_EQ(echo->messages.load(), 3) << "a cycle delivers what waited when it began; what that posts waits";
    EXPECT_EQ(neighbour->updates.load(), 3);

    // Sixty cycles in a row make a loop, logged once with the instance and the message type;
    // a message another instance is sent in every cycle is none.
    const std::string loop = "Message loop: ";
    for (int cycle = 0; cycle < 120; ++cycle) {
        thread.sendMessageFromServer("neighbour", "Ping", ValueMap());
        thread.runCycle();
    }
    const auto lines = env.log->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.rfind(loop, 0) == 0 &&
                                       line.find("InstanceID: looping, MessageType: Ping") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(env.log->count(loop), 1) << "the neighbour's messages are no loop";

    // The loop ends, and a later one of the same instance is not logged again.
    echo->echoes = 0;
    thread.runCycle();
    thread.runCycle();
    echo->echoes = 200;
    thread.sendMessageFromServer("looping", "Ping", ValueMap());
    for (int cycle = 0; cycle < 120; ++cycle)
        thread.runCycle();
    EXPECT_EQ(env.log->count(loop), 1);
    EXPECT_EQ(echo->messages.load(), 3 + 120 + 1 + 120);
    EXPECT_EQ(neighbour->updates.load(), 3 + 120 + 2 + 120) << "the neighbour is updated in every cycle";
}
