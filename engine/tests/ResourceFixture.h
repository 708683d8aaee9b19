/*
 * Lets tests follow a resource load across worker threads and frames. The fixture builds the core,
 * registers its services and points a file source at a fresh folder that tests fill with media.
 * Tests start loads and then run frames, each of which advances a shared counter, lets the pool do
 * its start-of-frame work and lets the manager clean up. The test resource stores thread ids, the
 * frame number and the loaded bytes as its steps run, so checks can be made afterwards. Teardown
 * stops the pool's threads before it releases anything they might use.
 */
#pragma once

// A core with the services resources need, a media folder in a temp directory, a log that
// keeps its lines, and a resource class that records where and when each load step ran.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZylEngine/Base/Resource.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ResourceTesting {

namespace fs = std::filesystem;
using namespace ZylEngine;
using Tools::RefPointer;

struct LogLine {
    std::string message;
    int level;
};

class MemoryLog : public Services::LogListener {
public:
    std::vector<LogLine> lines() const
    {
        // Returns a copy made under the lock, so callers can walk the lines while other threads go
        // on logging.
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    // Both text and level must match exactly; the lock is not held while comparing, since lines()
    // hands back a copy.
    bool contains(const std::string& message, int level) const
    {
        for (const LogLine& line : lines())
            if (line.message == message && line.level == level)
                return true;
        return false;
    }

protected:
    void logMessage(const std::string& message, Services::LogLevel level, const std::string&, const std::string&,
                    const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back({message, static_cast<int>(level)});
    }

private:
    mutable std::mutex mMutex;
    std::vector<LogLine> mLines;
};

/// Frame counter shared with the test resources, advanced by the fixture's `frame`.
inline std::atomic<int> gFrame{0};
// Counts destructor runs, so a test can tell that a resource was freed without touching it; set
// back to 0 in SetUp.
inline std::atomic<int> gDestroyed{0};
/// Called by every finish step of a test resource; set before loads start.
inline std::function<void()> gFinalizeHook;

/// Keeps the bytes it was loaded from and the thread and frame of each step.
class TestResource : public Base::Resource {
public:
    static void* factory(const Tools::ValueMap&) { return new TestResource(); }
    ~TestResource() override { ++gDestroyed; }

    std::string getClassName() const override { return "TestResource"; }

    void _prepare(Base::Stream*, void*) override { prepareThread = std::this_thread::get_id(); }
    void _loadStream(Base::Stream* stream, void* userData, bool background) override
    {
        loadThread = std::this_thread::get_id();
        loadedInBackground = background;
        this->userData = userData;
        // Sized from what is left in the stream before reading, because readExact fills existing
        // memory.
        bytes.assign(static_cast<size_t>(stream->getBytesLeft()), '\0');
        stream->readExact(bytes.data(), static_cast<long>(bytes.size()), "test resource");
        // The bytes and thread are stored before the throw, so a test can still inspect a load
        // that failed.
        if (bytes == "bad")
            throw Exception("bad bytes");
    }
    void _finalize(Base::Stream*, void*) override
    {
        finalizeThread = std::this_thread::get_id();
        // frame() raises the counter before it calls the pool, so a finish step run in the first
        // frame records 1, not 0.
        finalizeFrame = gFrame.load();
        ++finalizeCount;
        if (gFinalizeHook)
            gFinalizeHook();
    }
    void _saveStream(Base::Stream* stream) override
    {
        stream->writeData(bytes.data(), static_cast<long>(bytes.size()));
        // Throws after the bytes went out, so the target stream already has content when the save
        // fails.
        if (bytes == "fail-save")
            throw Exception("save failed half-way");
    }
    bool areResourcesLoaded() const override { return dependenciesLoaded; }

    std::thread::id prepareThread, loadThread, finalizeThread;
    bool loadedInBackground = false;
    void* userData = nullptr;
    std::string bytes;
    // Stays -1 until a finish step has run, which sets it apart from frame 0.
    int finalizeFrame = -1;
    int finalizeCount = 0;
    bool dependenciesLoaded = true;
    // An owning reference to another resource, which keeps that one alive as long as this one
    // lives.
    RefPointer<Base::Resource> held;
};

class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDestroyed = 0;
        gFrame = 0;
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        media = fs::temp_directory_path() / ("zyl-resources-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run with the same process id may have left.
        fs::remove_all(media);
        fs::create_directories(media);
        core.reset(new Core("ResourceTest"));
        auto* logService = new Services::LogService();
        log = new MemoryLog();
        logService->addListener(log);
        core->addService("LogService", logService);
        core->addService("MessageService", new Services::MessageService());
        auto* factory = new Services::ClassFactory();
        core->addService("ClassFactory", factory);
        factory->addClass<TestResource>("TestResource", "RefCounted,Resource");
        core->addService("SchedulerService", new Services::SchedulerService());
        pool = new Services::ThreadPool(2);
        core->addService("ThreadPool", pool);
        manager = new Services::ResourceManager();
        core->addService("ResourceManager", manager);
        manager->addSource(new IO::FileResourceManagerSource("MediaDirectory", media.string()));
    }

    void TearDown() override
    {
        // Comes first so no worker is still in a load step while the hook, the manager and the
        // core go away. The check covers a SetUp that ended before the pool existed.
        if (pool)
            pool->stopThreads();
        // Reset after the threads have stopped, because a std::function must not be changed while
        // another thread may call it.
        gFinalizeHook = nullptr;
        // The fixture gives up its own references before the core is deleted, so they do not keep
        // the services alive beyond it.
        manager = nullptr;
        pool = nullptr;
        core.reset();
        fs::remove_all(media);
    }

    void writeMedia(const std::string& name, const std::string& bytes)
    {
        // Names may contain folders, such as "a/b.txt", so the parent path is created first.
        fs::create_directories((media / name).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a load can open it.
        std::ofstream(media / name, std::ios::binary) << bytes;
    }

    /// One frame as the loop runs it: finish steps at the start, clean-up at the end.
    void frame()
    {
        ++gFrame;
        pool->onFrameStart(*core, 0.01f);
        manager->onFrameEnd(*core, 0.01f);
    }

    /// Runs frames until done() holds, for at most 10 seconds.
    bool runFramesUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first frame, so one that already holds returns true
        // without running any.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // The short sleep gives the workers time to progress between frames; false means that
            // the ten seconds ran out.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        return true;
    }

    fs::path media;
    std::unique_ptr<Core, void (*)(Core*)> core{nullptr, [](Core* c) { delete c; }};
    MemoryLog* log = nullptr;
    RefPointer<Services::ThreadPool> pool;
    RefPointer<Services::ResourceManager> manager;
};

} // namespace ResourceTesting
