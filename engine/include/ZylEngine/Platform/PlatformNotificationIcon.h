#pragma once

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Platform {

/// A notification-area icon; carries no behaviour of its own.
class PlatformNotificationIcon : public Base::RefCounted {};

} // namespace ZylEngine::Platform
