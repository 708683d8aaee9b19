#pragma once
// An input device as the input manager drives it: opened when added, ticked once per frame
// (delivering its events through InputManager::handleMessage), flushed when cached states are
// cleared, closed at shutdown.

#include "ZylEngine/Base/RefCounted.h"

namespace ZylInput {

class InputDevice : public ZylEngine::Base::RefCounted {
public:
    InputDevice() = default;
    InputDevice(const InputDevice& other) : RefCounted(other) {}
    InputDevice& operator=(const InputDevice&) { return *this; }
    ~InputDevice() override = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual void tick() = 0;
    virtual void flushEvents() = 0;
    /// The modifier keys this device sees held (ModifierMask bits); 0 for most devices.
    virtual int getMods() { return 0; }
};

} // namespace ZylInput
