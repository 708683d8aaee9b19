#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine {
class Core;
}

namespace ZylEngine::Base {

/// Base of every named service owned by the core. The core registers a service under the
/// name its `getClassName` returns and drives it through the hooks below.
class Service : public RefCounted {
public:
    Service() = default;
    ~Service() override = default;

    virtual std::string getClassName() const = 0;

    /// Called once right after registration.
    virtual void initialize(Core& core) {}
    /// Called once by the core's shutdown, in reverse registration order.
    virtual void shutdown(Core& core) {}

    virtual void onFrameStart(Core& core, float deltaTime) {}
    virtual void onFrameUpdate(Core& core, float deltaTime) {}
    virtual void onFrameEnd(Core& core, float deltaTime) {}
};

} // namespace ZylEngine::Base
