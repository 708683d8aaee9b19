/*
 * Passes each log message to the registered listeners under a mutex and lets them put off work
 * until it is released. write raises a per-thread depth while it delivers; runAfterWrite queues
 * actions on that thread meanwhile, and the outermost write runs them afterwards. Listeners may
 * call back into the service during delivery, so the mutex must allow its holder to lock it again.
 */
#include "ZylEngine/Services/LogService.h"

#include <deque>

namespace ZylEngine::Services {

namespace {

// Kept per thread, so a write on one thread does not make another thread defer its actions.
thread_local int tWriteDepth = 0;
thread_local std::deque<std::function<void()>>* tPending = nullptr;

class Hold {
public:
    explicit Hold(Platform::Mutex& mutex) : mMutex(mutex) { mMutex.lock(); }
    ~Hold() { mMutex.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Platform::Mutex& mMutex;
};

class WriteDepth {
public:
    WriteDepth() { ++tWriteDepth; }
    ~WriteDepth() { --tWriteDepth; }
    WriteDepth(const WriteDepth&) = delete;
    WriteDepth& operator=(const WriteDepth&) = delete;
};

// An action that logs reaches this function again through write, and that inner call may empty and
// delete the queue. The loop therefore tests the pointer on every turn.
void runPending()
{
    // Actions may log again; their own deferred work joins the end of the queue.
    while (tPending && !tPending->empty()) {
        // Moved out and popped before it runs, since the action may change the queue.
        std::function<void()> action = std::move(tPending->front());
        tPending->pop_front();
        action();
    }
    delete tPending;
    tPending = nullptr;
}

} // namespace

LogService::LogService() : mMutex(new Platform::Mutex) {}

LogService::~LogService() = default;

bool LogService::isWriting()
{
    return tWriteDepth > 0;
}

void LogService::runAfterWrite(std::function<void()> action)
{
    if (tWriteDepth == 0) {
        action();
        return;
    }
    if (!tPending)
        tPending = new std::deque<std::function<void()>>;
    tPending->push_back(std::move(action));
}

void LogService::write(const std::string& message, LogLevel level, const std::string& library,
                       const std::string& className, const std::string& function)
{
    {
        // Declared before the lock, so on leaving the block the mutex is released first and the
        // depth drops after it.
        WriteDepth depth;
        Hold hold(*mMutex);
        std::string indented;
        indented.reserve(message.size() + 3 * static_cast<size_t>(mRegionDepth));
        // Three spaces for each open region: a depth of 2 indents by six.
        indented.append(3 * static_cast<size_t>(mRegionDepth), ' ');
        indented += message;
        // By index: a listener may add listeners on this thread while the line passes.
        for (size_t i = 0; i < mListeners.size(); ++i) {
            // Holds a reference, so a listener that removes itself during the call stays alive
            // until it returns.
            Tools::RefPointer<LogListener> listener = mListeners[i];
            listener->onLogMessage(indented, level, library, className, function);
        }
    }
    // A nested write still sees a depth above zero here and leaves the queue to the outermost one,
    // which no longer holds the mutex.
    if (tWriteDepth == 0 && tPending)
        runPending();
}

void LogService::addListener(LogListener* listener)
{
    Hold hold(*mMutex);
    mListeners.emplace_back(listener);
}

void LogService::removeListener(LogListener* listener)
{
    // Declared before the lock so that it is destroyed after the unlock; if this was the last
    // reference, the listener's destructor runs outside the mutex.
    Tools::RefPointer<LogListener> removed;
    Hold hold(*mMutex);
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it) {
        if (it->get() == listener) {
            removed = *it;
            mListeners.erase(it);
            break;
        }
    }
}

void LogService::beginRegion()
{
    ++mRegionDepth;
}

void LogService::endRegion()
{
    // A surplus endRegion is ignored, which keeps the depth from going below zero.
    if (mRegionDepth > 0)
        --mRegionDepth;
}

void LogService::shutdown(Core&)
{
    write(std::string(96, '-'), Event, "", "", "");
    if (!mShutdownMessage.empty())
        write(mShutdownMessage, Event, "", "", "");
}

} // namespace ZylEngine::Services
