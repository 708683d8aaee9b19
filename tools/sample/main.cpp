// A small application of the engine: starts a core with the log, message, class factory,
// thread pool and scheduler services, runs the frame loop at 60 frames per second, counts a
// one-second scheduled callback and closes itself after three seconds.
#include <cstdio>
#include <string>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"

using namespace ZylEngine;

namespace {

// Sums numbers on a worker and reports the result from the main thread.
class SumTask : public Base::Task {
public:
    explicit SumTask(Core& core) : Task("SampleSum"), mCore(core) {}

    void run() override
    {
        for (long i = 1; i <= 1000000; ++i)
            mSum += i;
    }
    void cleanup() override { mCore.log("Background task finished: sum " + std::to_string(mSum)); }

private:
    Core& mCore;
    long mSum = 0;
};

class SampleCore : public Core {
public:
    SampleCore() : Core("Sample", "1.0") {}

    void start()
    {
        initializeLog({}, "Sample", ".log");
        log("Initializing Message Service...");
        initializeMessageService();
        log("Initializing Class Factory Service...");
        initializeClassFactory();
        ensureService("ClassFactory", [] { return new Services::ClassFactory; });
        log("Initializing Thread Pool Service...");
        initializeThreadPool(1, 0);
        ensureService("ThreadPool", [] {
            return new Services::ThreadPool(static_cast<unsigned int>(Services::ThreadPool::getCPUCount()));
        });
        log("Initializing Scheduler Service...");
        initializeScheduler();
        ensureService("SchedulerService", [] { return new Services::SchedulerService; });

        auto* scheduler = static_cast<Services::SchedulerService*>(getService("SchedulerService"));
        scheduler->schedule(new Services::MemberFunctionSchedulerCallback<SampleCore>(this, &SampleCore::onTick), 1.0f,
                            true);
        scheduler->schedule(new Services::MessageSchedulerCallback("Window.OnClosed", {}), 3.0f, false);
        static_cast<Services::ThreadPool*>(getService("ThreadPool"))
            ->addTask(new SumTask(*this), Base::TaskPriorityAverage);
        setFrameCap(true, 60.0f);
    }

    void onTick()
    {
        ++mTicks;
        log("Tick " + std::to_string(mTicks));
    }

    int getTicks() const { return mTicks; }

private:
    // Registers the service when the start-up step did not.
    template <class Make>
    void ensureService(const std::string& name, Make make)
    {
        if (findService(name))
            return;
        Tools::RefPointer<Base::Service> service(make());
        addService(name, service);
        service->initialize(*this);
    }

    int mTicks = 0;
};

} // namespace

int main()
{
    try {
        SampleCore core;
        core.start();
        core.startFrameLoop();
        core.log("Frames: " + std::to_string(static_cast<long>(core.getTotalFrames())));
        core.log("Scheduled ticks: " + std::to_string(core.getTicks()));
        core.shutdown();
    } catch (const Exception& e) {
        std::fprintf(stderr, "ZylSample: %s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}
