/*
 * Keeps a process-wide list of functions that break off blocking waits, so that cancelAll can end
 * them at shutdown. A wait enters with add and leaves with remove, and reset lifts the cancelling
 * state for the next core.
 */
#include "ZylEngine/Base/WaitCancellers.h"

#include <map>
#include <mutex>

namespace ZylEngine::Base::WaitCancellers {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int, std::function<void()>> cancellers;
    int next = 1;
    bool cancelling = false;
};

Registry& registry()
{
    static Registry* const instance = new Registry; // never destroyed: workers may outlive statics
    return *instance;
}

} // namespace

int add(std::function<void()> cancel)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const int id = r.next++;
    // A wait that begins after cancelAll would otherwise be missed. The function runs with the
    // mutex held, so it must not call back into this registry.
    if (r.cancelling)
        cancel();
    r.cancellers.emplace(id, std::move(cancel));
    return id;
}

void remove(int id)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.cancellers.erase(id);
}

void cancelAll()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.cancelling)
        return;
    r.cancelling = true;
    for (auto& [id, cancel] : r.cancellers)
        cancel();
}

bool getCancelling()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.cancelling;
}

void reset()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.cancelling = false;
}

} // namespace ZylEngine::Base::WaitCancellers
