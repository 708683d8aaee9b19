#include "ZylEngine/Services/MessageService.h"

#include <optional>
#include <shared_mutex>
#include <thread>

namespace ZylEngine::Services {

namespace {

using Hold = std::unique_lock<MessageService::WalkLock>;
using SharedHold = std::shared_lock<MessageService::WalkLock>;

size_t threadSlot()
{
    static std::atomic<size_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

// Takes the next segment off the front of rest; false when no segment is left.
bool nextSegment(std::string_view& rest, std::string_view& segment)
{
    size_t start = rest.find_first_not_of('.');
    if (start == std::string_view::npos) {
        rest = {};
        return false;
    }
    size_t end = rest.find('.', start);
    if (end == std::string_view::npos)
        end = rest.size();
    segment = rest.substr(start, end - start);
    rest = rest.substr(end);
    return true;
}

using Snapshot = std::shared_ptr<const MessageService::ListenerList>;

void deliverList(const MessageService::ListenerList* list, const std::string& name, const Tools::ValueMap& values)
{
    if (!list)
        return;
    for (const auto& listener : *list) {
        if (listener.isValid() && listener->isValid())
            listener->onMessage(name, values);
    }
}

/// The lists one broadcast delivers, in order: where each snapshot lives in the tree and the
/// list taken from it. Room for the usual depths without allocating.
class DeliveryPlan {
public:
    struct Step {
        const Snapshot* source = nullptr;
        const MessageService::ListenerList* list = nullptr;
    };
    void push(const Snapshot& source)
    {
        Step& step = mCount < kInline ? mInline[mCount] : mMore.emplace_back();
        step.source = &source;
        step.list = source.get();
        ++mCount;
    }
    size_t size() const { return mCount; }
    Step& operator[](size_t i) { return i < kInline ? mInline[i] : mMore[i - kInline]; }

private:
    static constexpr size_t kInline = 8;
    Step mInline[kInline];
    std::vector<Step> mMore;
    size_t mCount = 0;
};

/// Ends the calling thread's delivery on every way out, exceptions of listeners included.
class DeliveryGuard {
public:
    explicit DeliveryGuard(MessageService::WalkLock& lock) : mLock(lock) {}
    ~DeliveryGuard() { mLock.endDelivery(); }
    DeliveryGuard(const DeliveryGuard&) = delete;
    DeliveryGuard& operator=(const DeliveryGuard&) = delete;

private:
    MessageService::WalkLock& mLock;
};

void removeFrom(MessageService::ListenerList& list, const Base::MessageListener2* listener,
                MessageService::ListenerList& removed)
{
    for (auto it = list.begin(); it != list.end();) {
        if (it->get() == listener) {
            removed.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

void removeObjectFrom(MessageService::ListenerList& list, void* object, MessageService::ListenerList& removed)
{
    for (auto it = list.begin(); it != list.end();) {
        if (it->isValid() && (*it)->getObject() == object) {
            removed.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

// A node that holds nothing: no listener, no child and no switch of its own.
bool unused(const MessageService::MessageListenerNode& node)
{
    return node.mListeners.empty() && node.mWildcardListeners.empty() && node.mChildren.empty() &&
           node.mEnabled && !node.mExplicitlyEnabled;
}

template <class Refresh>
void cleanupNode(MessageService::MessageListenerNode& node, const Refresh& refresh)
{
    auto isNull = [](const Tools::RefPointer<Base::MessageListener2>& p) { return p.isNull(); };
    if (std::erase_if(node.mListeners, isNull) != 0)
        refresh(node, false);
    if (std::erase_if(node.mWildcardListeners, isNull) != 0)
        refresh(node, true);
    for (auto& [segment, child] : node.mChildren)
        cleanupNode(*child, refresh);
}

} // namespace

void MessageService::WalkLock::lock_shared()
{
    Slot& slot = mSlots[threadSlot() % kSlots];
    for (;;) {
        slot.readers.fetch_add(1, std::memory_order_seq_cst);
        if (!mWriting.load(std::memory_order_seq_cst))
            return;
        slot.readers.fetch_sub(1, std::memory_order_release);
        while (mWriting.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
}

void MessageService::WalkLock::unlock_shared()
{
    mSlots[threadSlot() % kSlots].readers.fetch_sub(1, std::memory_order_release);
}

void MessageService::WalkLock::beginDelivery()
{
    mSlots[threadSlot() % kSlots].delivering.fetch_add(1, std::memory_order_seq_cst);
}

void MessageService::WalkLock::endDelivery()
{
    Slot& slot = mSlots[threadSlot() % kSlots];
    if (slot.delivering.fetch_sub(1, std::memory_order_acq_rel) == 1)
        slot.quiet.fetch_add(1, std::memory_order_release);
}

MessageService::WalkLock::Marks MessageService::WalkLock::deliveryMarks() const
{
    Marks marks;
    for (unsigned i = 0; i < kSlots; ++i) {
        // The count of quiet moments first: a delivery ending in between is waited for once
        // more, never missed.
        const uint64_t quiet = mSlots[i].quiet.load(std::memory_order_acquire);
        if (mSlots[i].delivering.load(std::memory_order_acquire) != 0)
            marks.emplace_back(i, quiet);
    }
    return marks;
}

bool MessageService::WalkLock::passed(const Marks& marks) const
{
    for (const auto& [slot, quiet] : marks)
        if (mSlots[slot].quiet.load(std::memory_order_acquire) == quiet)
            return false;
    return true;
}

void MessageService::WalkLock::lock()
{
    mWriters.lock();
    mWriting.store(true, std::memory_order_seq_cst);
    for (Slot& slot : mSlots)
        while (slot.readers.load(std::memory_order_acquire) != 0)
            std::this_thread::yield();
}

void MessageService::WalkLock::unlock()
{
    mWriting.store(false, std::memory_order_release);
    mWriters.unlock();
}

const MessageService::MessageListenerNode* MessageService::MessageListenerNode::findChild(std::string_view segment) const
{
    auto it = mChildren.find(segment);
    return it == mChildren.end() ? nullptr : it->second.get();
}

MessageService::MessageService() = default;
MessageService::~MessageService() = default;

std::vector<std::string_view> MessageService::splitName(std::string_view name)
{
    std::vector<std::string_view> segments;
    if (name.empty()) {
        segments.emplace_back();
        return segments;
    }
    std::string_view segment;
    while (nextSegment(name, segment))
        segments.push_back(segment);
    return segments;
}

MessageService::MessageListenerNode* MessageService::findNode(const std::string& name, bool create, bool& wildcard)
{
    wildcard = false;
    MessageListenerNode* node = &mListenerMap;
    for (std::string_view segment : splitName(name)) {
        if (segment == "*") {
            wildcard = true;
            return node;
        }
        auto it = node->mChildren.find(segment);
        if (it == node->mChildren.end()) {
            if (!create)
                return nullptr;
            it = node->mChildren.emplace(std::string(segment), Tools::RefPointer<MessageListenerNode>(new MessageListenerNode)).first;
        }
        node = it->second.get();
    }
    return node;
}

void MessageService::refreshSnapshot(MessageListenerNode& node, bool wildcard)
{
    const ListenerList& list = wildcard ? node.mWildcardListeners : node.mListeners;
    std::shared_ptr<const ListenerList>& snapshot = wildcard ? node.mWildcardSnapshot : node.mListenerSnapshot;
    std::shared_ptr<const ListenerList> old = std::move(snapshot);
    snapshot = list.empty() ? std::shared_ptr<const ListenerList>() : std::make_shared<const ListenerList>(list);
    mSnapshotVersion.fetch_add(1, std::memory_order_release);
    if (old) {
        Retired retired;
        retired.list = std::move(old);
        retired.marks = mMutex.deliveryMarks();
        mRetired.push_back(std::move(retired));
        mRetiredCount.store(mRetired.size(), std::memory_order_relaxed);
    }
}

void MessageService::retireNode(Tools::RefPointer<MessageListenerNode> node)
{
    Retired retired;
    retired.node = node;
    retired.marks = mMutex.deliveryMarks();
    mRetired.push_back(std::move(retired));
    mRetiredCount.store(mRetired.size(), std::memory_order_relaxed);
}

void MessageService::pruneNodes(const std::string& name)
{
    std::vector<std::pair<MessageListenerNode*, std::string_view>> path; // a node and its child's segment
    MessageListenerNode* node = &mListenerMap;
    for (std::string_view segment : splitName(name)) {
        if (segment == "*")
            break;
        auto it = node->mChildren.find(segment);
        if (it == node->mChildren.end())
            return;
        path.emplace_back(node, segment);
        node = it->second.get();
    }
    while (!path.empty()) {
        auto [parent, segment] = path.back();
        path.pop_back();
        auto it = parent->mChildren.find(segment);
        if (!unused(*it->second))
            return;
        Tools::RefPointer<MessageListenerNode> child = it->second;
        parent->mChildren.erase(it);
        retireNode(std::move(child));
    }
}

void MessageService::pruneBelow(MessageListenerNode& node)
{
    for (auto it = node.mChildren.begin(); it != node.mChildren.end();) {
        pruneBelow(*it->second);
        if (unused(*it->second)) {
            Tools::RefPointer<MessageListenerNode> child = it->second;
            it = node.mChildren.erase(it);
            retireNode(std::move(child));
        } else {
            ++it;
        }
    }
}

void MessageService::collectReleased(std::vector<std::shared_ptr<const ListenerList>>& released)
{
    for (auto it = mRetired.begin(); it != mRetired.end();) {
        if (mMutex.passed(it->marks)) {
            if (it->list)
                released.push_back(std::move(it->list));
            it = mRetired.erase(it);
        } else {
            ++it;
        }
    }
    mRetiredCount.store(mRetired.size(), std::memory_order_relaxed);
}

void MessageService::addListener(const std::string& name, Base::MessageListener2* listener)
{
    std::vector<std::shared_ptr<const ListenerList>> released;
    Hold hold(mMutex);
    bool wildcard = false;
    MessageListenerNode* node = findNode(name, true, wildcard);
    (wildcard ? node->mWildcardListeners : node->mListeners).emplace_back(listener);
    refreshSnapshot(*node, wildcard);
    collectReleased(released);
    hold.unlock();
}

void MessageService::removeListener(const std::string& name, Base::MessageListener2* listener)
{
    // Released only after the lock: a listener's destructor may reach back into the service.
    std::vector<std::shared_ptr<const ListenerList>> released;
    ListenerList removed;
    Hold hold(mMutex);
    bool wildcard = false;
    if (MessageListenerNode* node = findNode(name, false, wildcard)) {
        removeFrom(wildcard ? node->mWildcardListeners : node->mListeners, listener, removed);
        if (!removed.empty())
            refreshSnapshot(*node, wildcard);
        // Mended: nodes stayed when their last listener went, so names made per connection
        // (a session id in each) grew the tree by every connection that ever came.
        if (!removed.empty())
            pruneNodes(name);
    }
    collectReleased(released);
    hold.unlock();
}

void MessageService::removeListener(const std::string& name, void* object)
{
    std::vector<std::shared_ptr<const ListenerList>> released;
    ListenerList removed;
    Hold hold(mMutex);
    bool wildcard = false;
    if (MessageListenerNode* node = findNode(name, false, wildcard)) {
        removeObjectFrom(wildcard ? node->mWildcardListeners : node->mListeners, object, removed);
        if (!removed.empty())
            refreshSnapshot(*node, wildcard);
        // Mended: nodes stayed when their last listener went, so names made per connection
        // (a session id in each) grew the tree by every connection that ever came.
        if (!removed.empty())
            pruneNodes(name);
    }
    collectReleased(released);
    hold.unlock();
}

void MessageService::broadcastMessage(const std::string& name, const Tools::ValueMap& values)
{
    // Under the lock only the walk: which lists the name reaches (exact list first, then the
    // wildcard lists from the deepest node to the root), the nodes' switches and counts, and
    // the snapshots of the lists. A node taken out of the tree is kept until this delivery
    // has ended, so the plan stays valid after.
    DeliveryPlan plan;
    uint64_t version = 0;
    std::optional<DeliveryGuard> delivering;
    {
        SharedHold hold(mMutex);
        version = mSnapshotVersion.load(std::memory_order_relaxed);
        MessageListenerNode* path[64];
        size_t depth = 0;
        MessageListenerNode* node = &mListenerMap;
        bool exact = false;
        if (node->mEnabled) {
            std::string_view rest = name;
            std::string_view segment;
            bool more = nextSegment(rest, segment);
            if (name.empty()) {
                // The empty name is the one empty segment: the root's child whose text is empty.
                segment = std::string_view();
                more = true;
            }
            for (;;) {
                if (depth < std::size(path))
                    path[depth] = node;
                ++depth;
                if (!more) {
                    exact = true;
                    std::lock_guard<std::mutex> counting(mCountMutex);
                    ++node->mMessageCount;
                    node->mLastMessageTimer.reset();
                    break;
                }
                auto it = node->mChildren.find(segment);
                if (it == node->mChildren.end() || !it->second->mEnabled)
                    break;
                node = it->second.get();
                more = nextSegment(rest, segment);
            }
        }
        // Registered before the walk's hold ends, so no snapshot taken here is released
        // while this delivery may read it.
        mMutex.beginDelivery();
        delivering.emplace(mMutex);
        if (exact)
            plan.push(node->mListenerSnapshot);
        // Deeper than the room kept: walk back up from the node through the names' segments.
        for (size_t level = depth; level-- > 0;) {
            if (level < std::size(path)) {
                plan.push(path[level]->mWildcardSnapshot);
                continue;
            }
            MessageListenerNode* at = &mListenerMap;
            std::string_view rest = name;
            std::string_view segment;
            for (size_t i = 0; i < level && nextSegment(rest, segment); ++i)
                at = at->mChildren.find(segment)->second.get();
            plan.push(at->mWildcardSnapshot);
        }
    }
    {
        for (size_t i = 0; i < plan.size(); ++i) {
            // A listener added during this delivery to a list not delivered yet still receives
            // the message: lists changed meanwhile are taken again before their turn.
            if (i > 0 && mSnapshotVersion.load(std::memory_order_acquire) != version) {
                SharedHold hold(mMutex);
                version = mSnapshotVersion.load(std::memory_order_relaxed);
                for (size_t j = i; j < plan.size(); ++j)
                    plan[j].list = plan[j].source->get();
            }
            deliverList(plan[i].list, name, values);
        }
        delivering.reset();
    }
    // Snapshots replaced while deliveries ran are released by whoever finds them free.
    if (mRetiredCount.load(std::memory_order_relaxed) != 0) {
        std::vector<std::shared_ptr<const ListenerList>> released;
        Hold hold(mMutex);
        collectReleased(released);
        hold.unlock();
    }
}

void MessageService::setMessageTypeEnabled(const std::string& name, bool enabled)
{
    Hold hold(mMutex);
    MessageListenerNode* node = &mListenerMap;
    for (std::string_view segment : splitName(name)) {
        auto it = node->mChildren.find(segment);
        if (it == node->mChildren.end())
            it = node->mChildren.emplace(std::string(segment), Tools::RefPointer<MessageListenerNode>(new MessageListenerNode)).first;
        node = it->second.get();
    }
    node->mEnabled = enabled;
    if (enabled)
        node->mExplicitlyEnabled = true;
}

void MessageService::cleanupListeners()
{
    std::vector<std::shared_ptr<const ListenerList>> released;
    Hold hold(mMutex);
    cleanupNode(mListenerMap, [this](MessageListenerNode& node, bool wildcard) { refreshSnapshot(node, wildcard); });
    pruneBelow(mListenerMap);
    collectReleased(released);
    hold.unlock();
}

} // namespace ZylEngine::Services
