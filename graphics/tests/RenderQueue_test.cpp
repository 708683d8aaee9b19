/*
 * Checks in which order the render queue calls its listeners and how registrations are removed.
 * Listeners and renderer write to one call log, and frame() empties it, processes the queue once
 * and returns the entries between and including begin and end. Lower order values draw first, and
 * equal values keep insertion order.
 */
#include <gtest/gtest.h>

#include "ZylGraphics/Render/RenderQueue.h"
#include "support/RecordingRenderer.h"

using namespace ZylGraphics;
using ZylEngine::Tools::RefPointer;

namespace {

class NamedListener : public RenderListener {
public:
    explicit NamedListener(std::string name) : name(std::move(name)) {}
    void render(Renderer& renderer) override
    {
        // The downcast relies on the queue being processed with a RecordingRenderer, as frame()
        // does.
        static_cast<RecordingTest::RecordingRenderer&>(renderer).log()->push_back("draw " + name);
        if (onRender)
            onRender();
    }
    std::string name;
    // Runs inside process(), after the draw is logged, so a test can change the queue during
    // iteration.
    std::function<void()> onRender;
};

class QueueTest : public ::testing::Test {
protected:
    std::vector<std::string> frame()
    {
        renderer.clearCalls();
        queue->process(renderer);
        return renderer.calls();
    }

    RecordingTest::RecordingRenderer renderer;
    RefPointer<RenderQueue> queue{new RenderQueue()};
    RefPointer<NamedListener> a{new NamedListener("a")}, b{new NamedListener("b")}, c{new NamedListener("c")};
};

TEST_F(QueueTest, ListenersDrawByAscendingOrderThenInsertion)
{
    EXPECT_EQ(&RenderQueue::Get(), queue.get());
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));

    queue->addListener(a, 1000);
    queue->addListener(b, -5);
    queue->addListener(c, 0);
    queue->addListener(a, 0);
    queue->addListener(a, 0);
    // Adding a at 0 a second time changes nothing. It draws once at 0, behind c which was added
    // there earlier, and once at 1000.
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "draw b", "draw c", "draw a", "draw a", "end"}));

    // Without an order, the listener loses all its registrations, here those at 0 and 1000.
    queue->removeListener(a);
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "draw b", "draw c", "end"}));
    queue->addListener(a, 0);
    queue->removeListener(c, 0);
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "draw b", "draw a", "end"}));

    queue->clear();
    // Only the fixture's own pointer is left, so clear() gave back the queue's references.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "end"}));
}

TEST_F(QueueTest, ListenerRemovingItselfWhileDrawingIsSafe)
{
    queue->addListener(a, 0);
    queue->addListener(b, 1);
    NamedListener* raw = a.get();
    raw->onRender = [this, raw] { queue->removeListener(raw); };
    // The fixture lets go of the listener, so it no longer keeps the object alive while render()
    // removes it from the queue.
    a.release();
    // Removing a in mid-frame must not make the queue skip b.
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "draw a", "draw b", "end"}));
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin", "draw b", "end"}));
}

} // namespace

TEST(RenderQueueOrders, OrdersOfAListenerFollowAddAndRemove)
{
    RefPointer<RenderQueue> queue(new RenderQueue());
    RefPointer<NamedListener> a(new NamedListener("a")), b(new NamedListener("b"));
    EXPECT_TRUE(queue->getOrders(a.get()).empty());
    queue->addListener(a.get(), 1900);
    queue->addListener(a.get(), 1000);
    queue->addListener(a.get(), 1000);
    queue->addListener(b.get(), 2100);
    // Sorted ascending with the repeated 1000 listed once, which is why a single removal at 1000
    // is enough below.
    EXPECT_EQ(queue->getOrders(a.get()), (std::vector<int>{1000, 1900}));
    EXPECT_EQ(queue->getOrders(b.get()), (std::vector<int>{2100}));
    queue->removeListener(a.get(), 1000);
    EXPECT_EQ(queue->getOrders(a.get()), (std::vector<int>{1900}));
    queue->removeListener(a.get());
    EXPECT_TRUE(queue->getOrders(a.get()).empty());
}
