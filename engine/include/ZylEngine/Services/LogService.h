#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Mutex.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine::Services {

/// The single logging entry point: indents each message by the open regions and hands it,
/// under the lock, to every listener in order.
class LogService : public Base::Service {
public:
    LogService();
    ~LogService() override;

    std::string getClassName() const override { return "LogService"; }
    void shutdown(Core& core) override;

    void write(const std::string& message, LogLevel level, const std::string& library,
               const std::string& className, const std::string& function);

    void addListener(LogListener* listener);
    void removeListener(LogListener* listener);

    void beginRegion();
    void endRegion();
    int getRegionDepth() const { return mRegionDepth; }

    void setShutdownMessage(const std::string& message) { mShutdownMessage = message; }

    /// True while the calling thread is inside a `write`; listeners that must not act under the
    /// log lock defer their work until the outermost write has released it.
    static bool isWriting();
    /// Runs the action now, or, inside a write, right after the outermost write on this thread
    /// has released the lock (in the order queued).
    static void runAfterWrite(std::function<void()> action);

protected:
    Tools::RefPointer<Platform::Mutex> mMutex;
    std::vector<Tools::RefPointer<LogListener>> mListeners;
    int mRegionDepth = 0;
    std::string mShutdownMessage;
};

} // namespace ZylEngine::Services
