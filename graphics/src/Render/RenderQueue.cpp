/*
 * Holds render listeners in lists keyed by an integer order and draws them between the renderer's
 * begin and end calls. The most recently built queue is the one Get returns, and Get throws when
 * there is none.
 */
#include "ZylGraphics/Render/RenderQueue.h"

#include <algorithm>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylGraphics/Render/Renderer.h"

namespace ZylGraphics {

namespace {
RenderQueue* gRenderQueue = nullptr;
}

RenderQueue::RenderQueue()
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log("   RenderQueue created.");
    gRenderQueue = this;
}

RenderQueue::~RenderQueue()
{
    // Destroying an older queue must not clear the pointer that a newer one has set.
    if (gRenderQueue == this)
        gRenderQueue = nullptr;
}

RenderQueue& RenderQueue::Get()
{
    if (!gRenderQueue)
        throw ZylEngine::Exception("No RenderQueue exists");
    return *gRenderQueue;
}

void RenderQueue::addListener(RenderListener* listener, int order)
{
    if (!listener)
        return;
    ListenerList& list = mListeners[order];
    // Duplicates are refused only within one order. A listener added under orders 1 and 5 renders
    // twice per process call.
    if (std::find(list.begin(), list.end(), listener) == list.end())
        list.emplace_back(listener);
}

void RenderQueue::removeListener(RenderListener* listener, int order)
{
    auto it = mListeners.find(order);
    // Using find avoids creating an empty list for an order that was never used.
    if (it == mListeners.end())
        return;
    ListenerList& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void RenderQueue::removeListener(RenderListener* listener)
{
    for (auto& [order, list] : mListeners)
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void RenderQueue::clear()
{
    mListeners.clear();
}

void RenderQueue::process(Renderer& renderer)
{
    renderer.begin();
    // A snapshot keeps every listener alive and the walk valid while listeners change the queue.
    mDrawing.clear();
    for (auto& [order, list] : mListeners)
        mDrawing.insert(mDrawing.end(), list.begin(), list.end());
    // A listener added during this loop first renders in the next process call, and one removed
    // during it still renders now.
    for (auto& listener : mDrawing)
        listener->render(renderer);
    mDrawing.clear();
    renderer.end();
}

std::vector<int> RenderQueue::getOrders(const RenderListener* listener) const
{
    std::vector<int> orders;
    for (const auto& [order, list] : mListeners)
        for (const auto& entry : list)
            if (entry.get() == listener) {
                orders.push_back(order);
                break;
            }
    return orders;
}

} // namespace ZylGraphics
