#pragma once

#include <map>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/RenderListener.h"

namespace ZylGraphics {

class Renderer;

/// The frame's drawing schedule: listeners in numbered orders, drawn in ascending order and,
/// within an order, in the order they were added. The queue holds a reference to each.
class RenderQueue : public ZylEngine::Base::RefCounted {
public:
    RenderQueue();
    ~RenderQueue() override;
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    /// The most recently constructed queue that still exists; throws when there is none.
    static RenderQueue& Get();

    /// Appends the listener at the order unless it is already listed there.
    void addListener(RenderListener* listener, int order);
    void removeListener(RenderListener* listener, int order);
    void removeListener(RenderListener* listener);
    void clear();
    /// The orders the listener is listed at, ascending; empty when it is not in the queue.
    std::vector<int> getOrders(const RenderListener* listener) const;
    void setClearBuffer(bool clear) { mClearBuffer = clear; }
    bool getClearBuffer() const { return mClearBuffer; }

    /// The renderer's begin, every listener, the renderer's end. Listeners added or removed
    /// while the queue draws take effect from the next frame.
    void process(Renderer& renderer);

private:
    using ListenerList = std::vector<ZylEngine::Tools::RefPointer<RenderListener>>;

    bool mClearBuffer = true;
    std::map<int, ListenerList> mListeners;
    ListenerList mDrawing;
};

} // namespace ZylGraphics
