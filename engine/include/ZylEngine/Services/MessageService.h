#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylEngine::Services {

/// The message bus. Names are dot-separated segments; a listener name ending in the segment
/// "*" subscribes to that prefix and everything below it. Delivery is synchronous, under the
/// service lock, on the broadcasting thread.
class MessageService : public Base::Service {
public:
    using ListenerList = std::vector<Tools::RefPointer<Base::MessageListener2>>;

    /// One node of the listener tree; a node stands for one name prefix.
    class MessageListenerNode : public Base::RefCounted {
    public:
        std::map<std::string, Tools::RefPointer<MessageListenerNode>, std::less<>> mChildren;
        ListenerList mListeners;
        ListenerList mWildcardListeners;
        bool mExplicitlyEnabled = false;
        bool mEnabled = true;
        uint32_t mMessageCount = 0;
        Platform::Timer mLastMessageTimer;

        /// The child for the segment, or null.
        const MessageListenerNode* findChild(std::string_view segment) const;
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
    ListenerList* findList(const std::string& name, bool create);
    void deliver(MessageListenerNode& node, std::string_view rest, const std::string& name,
                 const Tools::ValueMap& values);

    MessageListenerNode mListenerMap;
    Platform::Mutex mMutex;
};

} // namespace ZylEngine::Services
