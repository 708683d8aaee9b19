#pragma once

#include <functional>

namespace ZylEngine::Base {

/// Waits that may last long on a pool worker (a web request, say) register how to break them
/// off, and remove that by the returned id once the wait is over. When the core stops its
/// thread pool it calls every registered canceller before it waits for the workers; one
/// registered after that is called at once, so no worker starts a long wait on the way out. A
/// canceller only wakes its wait: it runs on the stopping thread, under the list's lock.
namespace WaitCancellers {

int add(std::function<void()> cancel);
void remove(int id);
/// Calls every registered canceller, and from now on each new one as it comes.
void cancelAll();
bool getCancelling();
/// Cancelling ends: a core starts, and ends, with nothing cancelled.
void reset();

} // namespace WaitCancellers

} // namespace ZylEngine::Base
