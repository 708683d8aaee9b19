// Key-bindings file bytes through the input manager's reader, then one message dispatched
// through whatever bindings the file made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylInput/InputManager.h"

namespace {

// Writes each input to one scratch file, loads it as key bindings into a new manager and sends a
// button message for the first binding. Broken expectations abort, which the fuzzer reports as a
// crash, while engine exceptions are accepted. One counter serves as callback for all the actions
// added, so it shows whether the message reached any of them.
struct Counter : ZylInput::InputActionCallback {
    int calls = 0;
    void onAction(const ZylEngine::Tools::Variant&) override { ++calls; }
};

// The initialiser runs once per process: mkstemp replaces the six X characters in place and
// creates the file, so parallel processes get different names.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/zyl-keys-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratchPath();
    // Opening with "wb" truncates, so no bytes of a longer earlier input remain. An empty input
    // still leaves an existing, empty file.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    try {
        ZylEngine::Tools::RefPointer<ZylInput::InputManager> manager(new ZylInput::InputManager);
        manager->loadMapping(path);
        if (!manager->getConfigFileFound())
            std::abort(); // an existing file is always read to its end
        ZylEngine::Tools::RefPointer<Counter> counter(new Counter);
        for (const auto& binding : manager->getBindings()) {
            if (binding.getDeviceName().empty() || binding.getElementName().empty() ||
                binding.getActionName().empty())
                std::abort(); // no binding of empty names
            // Several bindings may name the same action; it is added just for the first of them.
            if (!manager->getAction(binding.getActionName()))
                manager->addAction(
                    new ZylInput::InputAction(binding.getActionName(), ZylInput::InputMessageType::Button, counter));
            manager->setGroupEnabled(ZylInput::InputAction::groupNameOf(binding.getActionName()), true);
        }
        if (!manager->getBindings().empty()) {
            // Taken by value, so the names stay valid whatever the dispatch does to the binding
            // list.
            const auto first = manager->getBindings().front();
            manager->handleMessage(ZylInput::InputMessage(ZylInput::InputMessageType::Button, first.getDeviceName(),
                                                          first.getElementName(), 0, ZylEngine::Tools::Variant(1.0f),
                                                          0));
            if (counter->calls == 0)
                std::abort();
        }
    } catch (const ZylEngine::Exception&) {
    }
    return 0;
}
