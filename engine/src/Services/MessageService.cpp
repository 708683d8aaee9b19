#include "ZylEngine/Services/MessageService.h"

namespace ZylEngine::Services {

namespace {

class Hold {
public:
    explicit Hold(Platform::Mutex& mutex) : mMutex(mutex) { mMutex.lock(); }
    ~Hold() { mMutex.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Platform::Mutex& mMutex;
};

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

void deliverList(const MessageService::ListenerList& list, const std::string& name, const Tools::ValueMap& values)
{
    // The copy keeps every listener alive and lets listeners change the original list.
    const MessageService::ListenerList copy = list;
    for (const auto& listener : copy) {
        if (listener.isValid() && listener->isValid())
            listener->onMessage(name, values);
    }
}

void removeFrom(MessageService::ListenerList& list, const Base::MessageListener2* listener)
{
    // Released only after the list is consistent again, since a listener's destructor may
    // reach back into the service.
    MessageService::ListenerList removed;
    for (auto it = list.begin(); it != list.end();) {
        if (it->get() == listener) {
            removed.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

void removeObjectFrom(MessageService::ListenerList& list, void* object)
{
    MessageService::ListenerList removed;
    for (auto it = list.begin(); it != list.end();) {
        if (it->isValid() && (*it)->getObject() == object) {
            removed.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

void cleanupNode(MessageService::MessageListenerNode& node)
{
    auto isNull = [](const Tools::RefPointer<Base::MessageListener2>& p) { return p.isNull(); };
    std::erase_if(node.mListeners, isNull);
    std::erase_if(node.mWildcardListeners, isNull);
    for (auto& [segment, child] : node.mChildren)
        cleanupNode(*child);
}

} // namespace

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

MessageService::ListenerList* MessageService::findList(const std::string& name, bool create)
{
    MessageListenerNode* node = &mListenerMap;
    for (std::string_view segment : splitName(name)) {
        if (segment == "*")
            return &node->mWildcardListeners;
        auto it = node->mChildren.find(segment);
        if (it == node->mChildren.end()) {
            if (!create)
                return nullptr;
            it = node->mChildren.emplace(std::string(segment), Tools::RefPointer<MessageListenerNode>(new MessageListenerNode)).first;
        }
        node = it->second.get();
    }
    return &node->mListeners;
}

void MessageService::addListener(const std::string& name, Base::MessageListener2* listener)
{
    Hold hold(mMutex);
    findList(name, true)->emplace_back(listener);
}

void MessageService::removeListener(const std::string& name, Base::MessageListener2* listener)
{
    Hold hold(mMutex);
    if (ListenerList* list = findList(name, false))
        removeFrom(*list, listener);
}

void MessageService::removeListener(const std::string& name, void* object)
{
    Hold hold(mMutex);
    if (ListenerList* list = findList(name, false))
        removeObjectFrom(*list, object);
}

void MessageService::broadcastMessage(const std::string& name, const Tools::ValueMap& values)
{
    Hold hold(mMutex);
    if (!name.empty()) {
        deliver(mListenerMap, name, name, values);
        return;
    }
    // The empty name is the one empty segment: the root's child whose text is empty.
    if (!mListenerMap.mEnabled)
        return;
    auto it = mListenerMap.mChildren.find(std::string_view());
    if (it != mListenerMap.mChildren.end())
        deliver(*it->second, std::string_view(), name, values);
    deliverList(mListenerMap.mWildcardListeners, name, values);
}

void MessageService::deliver(MessageListenerNode& node, std::string_view rest, const std::string& name,
                             const Tools::ValueMap& values)
{
    if (!node.mEnabled)
        return;
    // Nodes are never removed, so the child stays valid while listeners change the tree.
    std::string_view segment;
    if (nextSegment(rest, segment)) {
        auto it = node.mChildren.find(segment);
        if (it != node.mChildren.end())
            deliver(*it->second, rest, name, values);
    } else {
        ++node.mMessageCount;
        node.mLastMessageTimer.reset();
        deliverList(node.mListeners, name, values);
    }
    deliverList(node.mWildcardListeners, name, values);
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
    Hold hold(mMutex);
    cleanupNode(mListenerMap);
}

} // namespace ZylEngine::Services
