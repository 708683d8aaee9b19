/*
 * Sets up the services that input code talks to and records what passes through them. CoreFixture
 * registers the log service, then the message service, and hooks a recorder into each; tests act
 * first and read the recorders afterwards. Tests that need an input manager create it themselves.
 */
#pragma once
// A core with a log, a message service and an input manager, plus recorders for what the
// manager broadcasts and logs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylInput/InputManager.h"

namespace ZylInputTest {

// Keeps the text and drops the level and the other arguments, so tests can match on the wording
// alone.
struct LogRecorder : ZylEngine::Services::LogListener {
    std::vector<std::string> lines;
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&,
                    const std::string&, const std::string&) override
    {
        lines.push_back(message);
    }
};

struct Broadcast {
    std::string name;
    ZylEngine::Tools::ValueMap values;
};

// Stores copies in order of arrival, so back() is the latest broadcast.
struct BroadcastRecorder : ZylEngine::Base::MessageListener2 {
    std::vector<Broadcast> messages;
    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        messages.push_back({name, values});
    }
};

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        static int counter = 0;
        // Process id plus counter keeps parallel runs and several objects in one process apart:
        // process 4711 gets zyl-input-4711-0, then -1.
        path = std::filesystem::temp_directory_path() /
               ("zyl-input-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

template <class Manager = ZylInput::InputManager>
struct CoreFixture {
    ZylEngine::Core core{"InputTest"};
    ZylEngine::Tools::RefPointer<LogRecorder> log{new LogRecorder};
    ZylEngine::Tools::RefPointer<BroadcastRecorder> broadcasts{new BroadcastRecorder};
    ZylEngine::Services::MessageService* messages = new ZylEngine::Services::MessageService;

    CoreFixture()
    {
        auto* logService = new ZylEngine::Services::LogService;
        // Hooked up before the service joins the core, so that lines logged from then on are
        // recorded.
        logService->addListener(log);
        core.addService("LogService", logService);
        core.addService("MessageService", messages);
        // The pattern keeps other traffic, such as "Application.OnFrame", out of the recording.
        messages->addListener("Input.Devices.*", broadcasts);
    }

    // Matches a whole line exactly, not a part of it.
    bool logged(const std::string& line) const
    {
        for (const auto& l : log->lines)
            if (l == line)
                return true;
        return false;
    }
};

} // namespace ZylInputTest
