#pragma once

#include <map>
#include <vector>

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

} // namespace ZylGraphics
