#pragma once

#include <string>

#include "ZylEngine/Core.h"

namespace Serkala::Detail {

/// One line through the current core's "LogService" with an empty location; nothing when
/// there is no core or no log yet.
inline void log(const std::string& message, ZylEngine::Services::LogLevel level = ZylEngine::Services::Event)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(message, level);
}

/// The named service of the current core as T, or null when there is none of that class.
template <class T>
T* findService(const std::string& name)
{
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    return core ? dynamic_cast<T*>(core->findService(name)) : nullptr;
}

} // namespace Serkala::Detail
