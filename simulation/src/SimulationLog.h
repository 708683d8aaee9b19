#pragma once

#include <string>

namespace Serkala {

/// Writes one event line to the core's log service, when there is one.
void logSimulationEvent(const std::string& message);

} // namespace Serkala
