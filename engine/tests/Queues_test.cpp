/*
 * Exercises the message queue and the task queue through reference-counted pointers, with small
 * helpers that record what the queues do. Posted messages carry a numbered value map, so order and
 * loss show up in the numbers read back. Callbacks note the queue length at the moment they run,
 * and tasks append their steps to a journal that the tests compare with an expected list. The
 * journal is declared before the queue in each task test, because tasks hold a plain reference to
 * it and must be destroyed first. Threads appear where locking matters: four producers against one
 * reader, and a second thread after a failed batch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/MessageQueue.h"
#include "ZylEngine/Tools/TaskQueue.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;
using Tools::MessageQueue;
using Tools::RefPointer;
using Tools::TaskQueue;
using Tools::ValueMap;
using Tools::Variant;

namespace {

ValueMap numbered(int n)
{
    ValueMap values;
    values["n"] = Variant(n);
    return values;
}

TEST(MessageQueue, FirstInFirstOutWithPeekAndUntouchedArgumentsWhenEmpty)
{
    RefPointer<MessageQueue> queue(new MessageQueue);
    std::string name = "unchanged";
    // The -1 is a marker that no post uses, so a failed read that wrote to its arguments would be
    // noticed.
    ValueMap values = numbered(-1);
    EXPECT_FALSE(queue->getMessage(name, values));
    EXPECT_FALSE(queue->peekMessage(name, values));
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(values.at("n").getInteger(), -1);

    queue->postMessage("A", numbered(1));
    queue->postMessage("B", numbered(2));
    // The map now holds "n" and "stale". A peek that merged would leave two entries, so the size
    // of 1 checked below proves replacement.
    values["stale"] = Variant(true);
    // Two peeks in a row must both give "A", which shows that peeking leaves the message at the
    // head.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(queue->peekMessage(name, values));
        EXPECT_EQ(name, "A");
        EXPECT_EQ(values.size(), 1u); // replaced entirely
    }
    EXPECT_EQ(queue->getPendingMessageCount(), 2);
    ASSERT_TRUE(queue->getMessage(name, values));
    EXPECT_EQ(name, "A");
    ASSERT_TRUE(queue->getMessage(name, values));
    EXPECT_EQ(name, "B");
    EXPECT_EQ(values.at("n").getInteger(), 2);
    EXPECT_FALSE(queue->getMessage(name, values));

    queue->postMessage("C", {});
    queue->clear();
    EXPECT_EQ(queue->getPendingMessageCount(), 0);
}

// Records the queue length it sees at each post.
struct Watcher : Tools::MessageCallback {
    explicit Watcher(MessageQueue& queue) : queue(queue) {}
    // Calls back into the queue on the posting thread, so the queue must allow that while
    // callbacks run, and must store the message first.
    void onMessagePosted() override { seen.push_back(queue.getPendingMessageCount()); }
    // A plain reference, since the queue holds its watchers by reference count and an owning
    // pointer back would form a cycle.
    MessageQueue& queue;
    std::vector<int> seen;
};

std::atomic<int> gStaticCalls{0};
void countStaticCall()
{
    gStaticCalls.fetch_add(1);
}

TEST(MessageQueue, CallbacksRunAfterEachPostOncePerEntry)
{
    RefPointer<MessageQueue> queue(new MessageQueue);
    RefPointer<Watcher> watcher(new Watcher(*queue));
    queue->addCallback(watcher);
    queue->addCallback(&countStaticCall);
    // The same watcher is added twice on purpose: each registration is a separate entry and gets
    // its own call.
    queue->addCallback(watcher);
    gStaticCalls = 0;

    queue->postMessage("one", {});
    queue->postMessage("two", {});
    // Two entries see length 1 after the first post and length 2 after the second, hence 1, 1, 2,
    // 2.
    EXPECT_EQ(watcher->seen, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(gStaticCalls.load(), 2);

    // One removal drops both entries: the list stays at four values and the only reference left is
    // the local one.
    queue->removeCallback(watcher);
    queue->postMessage("three", {});
    EXPECT_EQ(watcher->seen.size(), 4u);
    EXPECT_EQ(gStaticCalls.load(), 3);
    EXPECT_EQ(watcher->getReferenceCount(), 1u);
}

// Order is promised per producer, not across producers, so the check keeps one counter for each of
// them.
TEST(MessageQueue, ProducersOnManyThreadsKeepTheirOrder)
{
    RefPointer<MessageQueue> queue(new MessageQueue);
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> producers;
    // The producer number is captured by value because the loop changes it while earlier threads
    // are still running.
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                queue->postMessage("P" + std::to_string(p), numbered(i));
        });

    std::vector<int> next(kProducers, 0);
    int received = 0;
    // Reads while the producers still post, so an empty queue here means "not yet" and the loop
    // yields and retries.
    while (received < kProducers * kEach) {
        std::string name;
        ValueMap values;
        if (!queue->getMessage(name, values)) {
            std::this_thread::yield();
            continue;
        }
        // Takes the single digit after "P", which works for up to ten producers.
        const int producer = name[1] - '0';
        EXPECT_EQ(values.at("n").getInteger(), next[producer]++) << name;
        ++received;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(queue->getPendingMessageCount(), 0);
}

// Writes its steps into a shared journal; may throw in run or add a task while running.
class StepTask : public Base::Task {
public:
    // The base class is initialised first, so Task receives the name before it is moved into the
    // member.
    StepTask(std::vector<std::string>& journal, std::string name) : Task(name), journal(journal), name(std::move(name)) {}
    void prepare() override { journal.push_back(name + ".prepare"); }
    void run() override
    {
        journal.push_back(name + ".run");
        // Thrown after the journal entry, so a failing run is still visible as ".run" with no
        // ".cleanup" behind it.
        if (fail)
            throw Exception("failed");
        if (spawnInto) {
            TaskQueue* queue = spawnInto;
            // Cleared before adding, so a second pass over the kept tasks does not spawn another
            // one.
            spawnInto = nullptr;
            queue->addTask(new StepTask(journal, name + "+"));
        }
    }
    void cleanup() override { journal.push_back(name + ".cleanup"); }

    std::vector<std::string>& journal;
    std::string name;
    bool fail = false;
    TaskQueue* spawnInto = nullptr;
};

TEST(TaskQueue, ProcessRunsEveryStepInOrderAndKeepsTheTasks)
{
    std::vector<std::string> journal;
    RefPointer<TaskQueue> queue(new TaskQueue);
    RefPointer<StepTask> second(new StepTask(journal, "2"));
    // A raw pointer, so the task does not keep alive the queue that holds it.
    second->spawnInto = queue;
    queue->addTask(new StepTask(journal, "1"));
    queue->addTask(second);
    queue->addTask(new StepTask(journal, "3"));

    queue->process();
    EXPECT_EQ(journal, (std::vector<std::string>{"1.prepare", "1.run", "1.cleanup", "2.prepare", "2.run", "2.cleanup",
                                                 "3.prepare", "3.run", "3.cleanup", "2+.prepare", "2+.run",
                                                 "2+.cleanup"}));
    // Three added tasks plus the spawned "2+", which ran in the same pass because it joined the
    // end while the batch was going.
    EXPECT_EQ(queue->getPendingTaskCount(), 4);
    EXPECT_EQ(second->getTaskStage(), Base::TaskStagePending); // stages play no part

    journal.clear();
    queue->process();
    // Four kept tasks with three steps each give 12 entries.
    EXPECT_EQ(journal.size(), 12u);
    queue->clear();
    EXPECT_EQ(queue->getPendingTaskCount(), 0);
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

TEST(TaskQueue, GetNextTaskHandsOverTheOldest)
{
    std::vector<std::string> journal;
    RefPointer<TaskQueue> queue(new TaskQueue);
    RefPointer<Base::Task> untouched;
    EXPECT_FALSE(queue->getNextTask(untouched));
    EXPECT_TRUE(untouched.isNull());

    RefPointer<StepTask> first(new StepTask(journal, "1"));
    queue->addTask(first);
    queue->addTask(new StepTask(journal, "2"));
    RefPointer<Base::Task> taken;
    ASSERT_TRUE(queue->getNextTask(taken));
    EXPECT_EQ(taken.get(), first.get());
    EXPECT_EQ(first->getReferenceCount(), 2u); // ours and the caller's, none left in the queue
    EXPECT_EQ(queue->getPendingTaskCount(), 1);
    // Handing a task over runs none of its steps; that is left to the caller.
    EXPECT_TRUE(journal.empty());
}

TEST(TaskQueue, FailingTaskStopsTheBatchAndReleasesTheLock)
{
    std::vector<std::string> journal;
    RefPointer<TaskQueue> queue(new TaskQueue);
    RefPointer<StepTask> failing(new StepTask(journal, "1"));
    failing->fail = true;
    queue->addTask(failing);
    queue->addTask(new StepTask(journal, "2"));

    EXPECT_THROW(queue->process(), Exception);
    EXPECT_EQ(journal, (std::vector<std::string>{"1.prepare", "1.run"}));

    // Another thread can use the queue again.
    std::thread other([&] { queue->addTask(new StepTask(journal, "3")); });
    // If the throwing process() had kept the lock, the other thread would block in addTask and
    // this join would hang.
    other.join();
    // The failed task stays queued, next to "2", which never started, and the new "3".
    EXPECT_EQ(queue->getPendingTaskCount(), 3);
}

} // namespace
