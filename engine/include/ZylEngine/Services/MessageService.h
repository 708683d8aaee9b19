#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Services {

/// The message bus. Names are dot-separated segments; a listener name ending in the segment
/// "*" subscribes to that prefix and everything below it. Delivery is synchronous, on the
/// broadcasting thread, outside the service lock: every list is delivered from a snapshot
/// that is shared between broadcasts and rebuilt only when the list changes, so listeners may
/// change subscriptions during delivery and broadcasts from several threads run side by side.
class MessageService : public Base::Service {
public:
    using ListenerList = std::vector<Tools::RefPointer<Base::MessageListener2>>;

    /// One node of the listener tree; a node stands for one name prefix.
    class MessageListenerNode : public Base::RefCounted {
    public:
        std::map<std::string, Tools::RefPointer<MessageListenerNode>, std::less<>> mChildren;
        ListenerList mListeners;
        ListenerList mWildcardListeners;
        /// What a broadcast delivers: copies of the two lists, null while a list is empty;
        /// changed under the service lock.
        std::shared_ptr<const ListenerList> mListenerSnapshot;
        std::shared_ptr<const ListenerList> mWildcardSnapshot;
        bool mExplicitlyEnabled = false;
        bool mEnabled = true;
        uint32_t mMessageCount = 0;
        Platform::Timer mLastMessageTimer;

        /// The child for the segment, or null.
        const MessageListenerNode* findChild(std::string_view segment) const;
    };

    /// The lock of the listener tree: broadcasts walk it under a shared hold, changes hold
    /// it alone. Not re-entrant. It also tracks deliveries in progress, so that a snapshot
    /// replaced by a change is released only once no delivery can still be reading it.
    class WalkLock {
    public:
        void lock_shared();
        void unlock_shared();
        void lock();
        void unlock();

        /// A delivery begins (under the shared hold) or ends on the calling thread.
        void beginDelivery();
        void endDelivery();
        /// The deliveries in progress now (under the exclusive hold): per busy slot, its
        /// count of quiet moments.
        using Marks = std::vector<std::pair<unsigned, uint64_t>>;
        Marks deliveryMarks() const;
        /// Whether every delivery in progress when the marks were taken has ended since.
        bool passed(const Marks& marks) const;

    private:
        // Threads count themselves in a slot of their own, so broadcasts from several
        // threads touch no common line; a writer raises the flag and waits for every slot.
        static constexpr size_t kSlots = 16;
        struct alignas(64) Slot {
            std::atomic<int> readers{0};
            std::atomic<int> delivering{0};
            /// Counts the moments its deliveries dropped to none.
            std::atomic<uint64_t> quiet{0};
        };
        Slot mSlots[kSlots];
        alignas(64) std::atomic<bool> mWriting{false};
        std::mutex mWriters;
    };

    MessageService();
    ~MessageService() override;

    std::string getClassName() const override { return "MessageService"; }

    void addListener(const std::string& name, Base::MessageListener2* listener);
    void removeListener(const std::string& name, Base::MessageListener2* listener);
    void removeListener(const std::string& name, void* object);
    void broadcastMessage(const std::string& name, const Tools::ValueMap& values);
    void setMessageTypeEnabled(const std::string& name, bool enabled);
    /// Removes null entries throughout the tree (not listeners that merely became invalid).
    void cleanupListeners();

    /// The root node, for inspection. Not locked: read it while no other thread changes the tree.
    const MessageListenerNode& getListenerMap() const { return mListenerMap; }

    /// The segments of a message name: dots separate, runs of dots count as one, no empty
    /// segment is kept; the empty name is one empty segment.
    static std::vector<std::string_view> splitName(std::string_view name);

protected:
    /// The node a listener name stands for and whether it names the node's wildcard list.
    MessageListenerNode* findNode(const std::string& name, bool create, bool& wildcard);
    /// Rebuilds the snapshot of one of the node's lists after it changed (under the lock);
    /// the old one is kept until no delivery can be reading it.
    void refreshSnapshot(MessageListenerNode& node, bool wildcard);
    /// Takes the nodes on the way to a listener name that nothing uses any more (no listener,
    /// no child, no switch set) out of the tree, deepest first (under the lock); like a
    /// snapshot, a node taken out is kept until no delivery can be reading it.
    void pruneNodes(const std::string& name);
    /// The same for the whole tree below node.
    void pruneBelow(MessageListenerNode& node);
    void retireNode(Tools::RefPointer<MessageListenerNode> node);
    /// Takes the kept snapshots no delivery can be reading any more (under the lock); the
    /// caller releases them after the lock, since a listener's destructor may reach back.
    void collectReleased(std::vector<std::shared_ptr<const ListenerList>>& released);

    MessageListenerNode mListenerMap;
    WalkLock mMutex;
    /// Guards the message counts and timers, which broadcasts change under their shared hold.
    std::mutex mCountMutex;
    /// Counts snapshot changes, so a broadcast notices lists changed during its delivery.
    std::atomic<uint64_t> mSnapshotVersion{0};
    /// Replaced snapshots that deliveries in progress may still read.
    struct Retired {
        std::shared_ptr<const ListenerList> list;
        Tools::RefPointer<MessageListenerNode> node;
        WalkLock::Marks marks;
    };
    std::vector<Retired> mRetired;
    std::atomic<size_t> mRetiredCount{0};
};

} // namespace ZylEngine::Services
