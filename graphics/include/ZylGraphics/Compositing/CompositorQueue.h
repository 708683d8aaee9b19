#pragma once

#include <map>
#include <vector>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylGraphics {

/// The queue of a compositor service: compositors by priority, each held once. One frame
/// builds at most one compositor, the first whose resources are ready from the highest
/// priority down; a compositor whose resources never load stays queued.
template <class Compositor>
class CompositorQueue {
public:
    using Entries = std::map<int, std::vector<ZylEngine::Tools::RefPointer<Compositor>>>;

    void add(Compositor* compositor, int priority) { mQueue[priority].emplace_back(compositor); }

    /// Drops the first entry of the compositor, lowest priority first; false when not queued.
    bool remove(Compositor* compositor)
    {
        for (auto& [priority, list] : mQueue) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->get() == compositor) {
                    list.erase(it);
                    return true;
                }
            }
        }
        return false;
    }

    /// Builds and dequeues the first ready compositor; the answer is whether one was built.
    bool buildOne()
    {
        for (auto level = mQueue.rbegin(); level != mQueue.rend(); ++level) {
            auto& list = level->second;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (!(*it)->getResourcesReady())
                    continue;
                ZylEngine::Tools::RefPointer<Compositor> held = *it;
                list.erase(it);
                held->build();
                return true;
            }
        }
        return false;
    }

    const Entries& entries() const { return mQueue; }

private:
    Entries mQueue;
};

/// A service that builds queued compositors, at most one per frame, once their resources have
/// loaded. The service classes add their names.
template <class Compositor>
class CompositorService : public ZylEngine::Base::Service {
public:
    void initialize(ZylEngine::Core& core) override {}
    void shutdown(ZylEngine::Core& core) override {}
    void onFrameUpdate(ZylEngine::Core& core, float delta) override { mQueue.buildOne(); }

    void addCompositor(Compositor* compositor, int priority) { mQueue.add(compositor, priority); }
    bool removeCompositor(Compositor* compositor) { return mQueue.remove(compositor); }
    const CompositorQueue<Compositor>& getQueue() const { return mQueue; }

private:
    CompositorQueue<Compositor> mQueue;
};

} // namespace ZylGraphics
