#pragma once
// The DirectInput plug-in on the scripted layer: a core with log and message service, the
// scripted back-end reset, and a recorder of every message the manager handles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tests/InputFixture.h"
#include "ZylDInput/Platform.h"
#include "ZylDirectXInput/DirectXInput.h"

namespace ZylInputTest {

struct MessageRecorder : ZylInput::InputManagerCallback {
    std::vector<ZylInput::InputMessage> messages;
    bool onInputMessage(const ZylInput::InputMessage& message) override
    {
        messages.push_back(message);
        return false;
    }
    // "<device>/<element>/<id>/<value>/<mask>" for compact comparisons.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", m.getValue().getAsFloat());
            out.push_back(m.getDeviceName() + "/" + m.getElementName() + "/" + std::to_string(m.getElementID()) +
                          "/" + value + "/" + std::to_string(m.getModifierMask()));
        }
        return out;
    }
    std::vector<std::string> take()
    {
        auto out = lines();
        messages.clear();
        return out;
    }
};

struct ScriptedInput {
    ScriptedInput()
    {
        ZylDInput::setBackend(ZylDInput::Backend::Scripted);
        ZylDInput::Scripted::reset();
    }
    ~ScriptedInput()
    {
        ZylDInput::Scripted::reset();
        ZylDInput::setBackend(ZylDInput::Backend::SDL);
    }
};

// A registered DirectXInputManager without devices yet.
struct PluginFixture {
    ScriptedInput scripted; // first in, last out: devices release into the scripted layer
    CoreFixture<> fixture;
    ZylDirectXInput::DirectXInputManager* manager = new ZylDirectXInput::DirectXInputManager;
    ZylEngine::Tools::RefPointer<MessageRecorder> recorder{new MessageRecorder};

    PluginFixture()
    {
        fixture.core.addService("InputManager", manager);
        manager->addCallback(recorder);
    }
    void tick() { manager->onFrameStart(fixture.core, 0.016f); }
};

} // namespace ZylInputTest
