#pragma once

// What the audio tests share: a core with the services resources need and the generated
// fixtures as its resource source, a log that keeps its lines, the choice of OpenAL Soft's
// driver, and a recording back-end whose instances keep every call made on them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZylAudio/AudioBuffer.h"
#include "ZylAudio/AudioInstance.h"
#include "ZylAudio/AudioSystem.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace AudioTest {

namespace fs = std::filesystem;
using ZylEngine::Tools::RefPointer;

/// The folder the fixture generator wrote.
inline fs::path fixtureDir() { return fs::path(ZYL_TEST_BINARY_DIR) / "fixtures" / "audio"; }

inline std::vector<unsigned char> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A stream over a fixture file's bytes.
inline RefPointer<ZylEngine::IO::MemoryStream> fixtureStream(const std::string& name)
{
    const auto bytes = readFile(fixtureDir() / name);
    return RefPointer<ZylEngine::IO::MemoryStream>(
        new ZylEngine::IO::MemoryStream(bytes.data(), static_cast<long>(bytes.size())));
}

/// OpenAL Soft reads its driver choice once per process, at its first call: call before that.
inline void useNullDevice() { setenv("ALSOFT_DRIVERS", "null", 1); }

/// The wave writer into the file; the configuration goes beside it.
inline void useWaveWriter(const fs::path& output)
{
    const fs::path conf = output.parent_path() / "alsoft.conf";
    std::ofstream(conf) << "[wave]\nfile = " << output.string() << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
}

class MemoryLog : public ZylEngine::Services::LogListener {
public:
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    bool contains(const std::string& text) const
    {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(message);
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

/// A core with log, messages, class factory, scheduler, a two-worker pool and a resource
/// manager reading the fixture folder (and a temp folder of the test's own).
class CoreEnvironment {
public:
    CoreEnvironment()
    {
        temp = fs::temp_directory_path() /
               ("zyl-audio-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(temp);
        fs::create_directories(temp);
        core.reset(new ZylEngine::Core("AudioTest"));
        auto* logService = new ZylEngine::Services::LogService();
        log = new MemoryLog();
        logService->addListener(log);
        core->addService("LogService", logService);
        core->addService("MessageService", new ZylEngine::Services::MessageService());
        core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        core->addService("SchedulerService", new ZylEngine::Services::SchedulerService());
        pool = new ZylEngine::Services::ThreadPool(2);
        core->addService("ThreadPool", pool);
        manager = new ZylEngine::Services::ResourceManager();
        core->addService("ResourceManager", manager);
        manager->addSource(new ZylEngine::IO::FileResourceManagerSource("fixtures", fixtureDir().string()));
        manager->addSource(new ZylEngine::IO::FileResourceManagerSource("temp", temp.string()));
    }

    ~CoreEnvironment()
    {
        if (pool)
            pool->stopThreads();
        manager = nullptr;
        pool = nullptr;
        core.reset();
        fs::remove_all(temp);
    }

    ZylEngine::Services::ClassFactory& factory() { return ZylEngine::Services::ClassFactory::Get(); }

    void writeTemp(const std::string& name, const std::string& text)
    {
        fs::create_directories((temp / name).parent_path());
        std::ofstream(temp / name, std::ios::binary) << text;
    }

    /// Finish steps of background loads and the resource clean-up, as one frame runs them.
    void frame()
    {
        pool->onFrameStart(*core, 0.01f);
        manager->onFrameEnd(*core, 0.01f);
    }

    /// Runs frames until done() holds, for at most `seconds`.
    bool runFramesUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        return true;
    }

    fs::path temp;
    std::unique_ptr<ZylEngine::Core, void (*)(ZylEngine::Core*)> core{nullptr, [](ZylEngine::Core* c) { delete c; }};
    MemoryLog* log = nullptr;
    RefPointer<ZylEngine::Services::ThreadPool> pool;
    RefPointer<ZylEngine::Services::ResourceManager> manager;
};

/// A buffer that keeps what the back-end would have been given.
class RecordingBuffer : public ZylAudio::AudioBuffer {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new RecordingBuffer(); }
    std::string getClassName() const override { return "AudioBuffer"; }
    void setData(const void* data, int size, int channels, int bitsPerSample, int sampleRate) override
    {
        const int bytesPerSecond = sampleRate * channels * bitsPerSample / 8;
        mLength = bytesPerSecond > 0 ? static_cast<float>(size) / static_cast<float>(bytesPerSecond) : 0.0f;
        dataSize = size;
        ++setDataCalls;
    }
    int dataSize = -1;
    int setDataCalls = 0;
};

/// One call made on a recording instance.
struct Call {
    Call(std::string name, float value = 0.0f, std::string text = "")
        : name(std::move(name)), value(value), text(std::move(text))
    {
    }
    std::string name;
    float value;
    std::string text;
    bool operator==(const Call& o) const { return name == o.name && value == o.value && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << call.name << "(" << call.value << (call.text.empty() ? "" : ", " + call.text) << ")";
}

/// An instance that records every call; it plays from `play` until `pause` or `stop`, and its
/// position is set by the test.
class RecordingInstance : public ZylAudio::AudioInstance {
public:
    void setRange(float nearDistance, float farDistance) override { calls.push_back({"setRange", nearDistance}); }
    void setBuffer(ZylAudio::AudioBuffer* buffer) override
    {
        mBuffer = buffer;
        calls.push_back({"setBuffer", 0.0f, buffer ? buffer->getResourceID() : ""});
    }
    void setGain(float gain) override
    {
        this->gain = gain;
        calls.push_back({"setGain", gain});
    }
    void setPosition(const ZylEngine::Math::Vector3& p) override { calls.push_back({"setPosition", p.x}); }
    bool getPlaying() const override { return playing; }
    float getLength() const override { return mBuffer ? mBuffer->getLength() : 0.0f; }
    float getStreamPosition() const override { return position; }
    void pause() override
    {
        playing = false;
        calls.push_back({"pause"});
    }
    void play() override
    {
        playing = true;
        calls.push_back({"play"});
    }
    void stop() override
    {
        playing = false;
        calls.push_back({"stop"});
    }
    std::string bufferName() const { return mBuffer ? mBuffer->getResourceID() : ""; }

    std::vector<Call> calls;
    bool playing = false;
    float gain = -1.0f;
    float position = 0.0f;
};

/// A back-end whose instances record; it keeps every instance it made.
class RecordingSystem : public ZylAudio::AudioSystem {
public:
    ZylAudio::AudioInstance* createAudioInstance() override
    {
        if (refuse > 0) {
            --refuse;
            throw ZylEngine::Exception("Unable to create audio source");
        }
        auto* instance = new RecordingInstance();
        instances.push_back(RefPointer<RecordingInstance>(instance));
        return instance;
    }
    std::vector<RefPointer<RecordingInstance>> instances;
    /// How many of the next instances to refuse, as a back-end out of sources does.
    int refuse = 0;
};

} // namespace AudioTest
