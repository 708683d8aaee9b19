/*
 * Checks the core's frame loop: the order of calls inside a frame, the length of the time step,
 * the ways to quit, and shutdown. The core subclass, the recording services and the message
 * listener all append to one shared journal, so a single comparison shows the order across all
 * three. Log lines are gathered apart from that by a listener. LoopCore ends the loop by itself
 * after a set number of frames, without which startFrameLoop would not return.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/FrameClock.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;
using Tools::RefPointer;
using Tools::ValueMap;

namespace {

using Journal = std::vector<std::string>;

struct Line {
    std::string message;
    int level;
};

// Collects the log for comparison and also insists that each line arrives with an empty library
// name.
struct MemoryLogListener : Services::LogListener {
    std::vector<Line> lines;
    void logMessage(const std::string& message, Services::LogLevel level, const std::string& library,
                    const std::string&, const std::string&) override
    {
        EXPECT_TRUE(library.empty());
        lines.push_back({message, static_cast<int>(level)});
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const Line& line : lines)
            out.push_back(line.message);
        return out;
    }
};

// Records every stage hook it receives.
struct StageService : Base::Service {
    StageService(std::string name, Journal& journal) : name(std::move(name)), journal(journal) {}
    std::string getClassName() const override { return name; }
    void onFrameStart(Core&, float) override { journal.push_back(name + ".start"); }
    void onFrameUpdate(Core&, float) override { journal.push_back(name + ".update"); }
    void onFrameEnd(Core&, float) override { journal.push_back(name + ".end"); }
    void shutdown(Core&) override { journal.push_back(name + ".shutdown"); }
    std::string name;
    // A reference to the fixture's journal, so the journal has to outlive the service.
    Journal& journal;
};

class LoopCore : public Core {
public:
    explicit LoopCore(Journal& journal) : Core("Loop"), journal(journal) {}

    Journal& journal;
    std::vector<float> steps;
    // Frames are counted through steps, which gains one element at the start of each frame.
    int quitAfterFrames = 1;
    // The count is at least 1 when compared, so -1 means no frame stalls.
    int stallFrame = -1;

protected:
    void onFrameStart(float delta) override
    {
        journal.push_back("core.start");
        steps.push_back(delta);
        // Sleeps inside the frame, so the delay shows up in the measured step of the following
        // frame.
        if (static_cast<int>(steps.size()) == stallFrame)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    void onFrame(float) override { journal.push_back("core.update"); }
    void onFrameEnd(float) override
    {
        journal.push_back("core.end");
        // Quits from the end hook, so the services' end hooks and the last message of that frame
        // are still to come.
        if (static_cast<int>(steps.size()) >= quitAfterFrames)
            quit();
    }
};

// Writes the message name to the shared journal and keeps the 64-bit delta, which the float hooks
// cannot show.
struct StageRecorder : Base::MessageListener2 {
    Journal& journal;
    std::vector<double> deltas;
    explicit StageRecorder(Journal& journal) : journal(journal) {}
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        journal.push_back(name);
        deltas.push_back(values.at("delta").getDouble());
    }
};

struct FrameLoop : ::testing::Test {
    // Declared first, since the core and the recorder below are built with a reference to it;
    // being first it is also destroyed last.
    Journal journal;
    RefPointer<LoopCore> core{new LoopCore(journal)};
    RefPointer<Services::LogService> log{new Services::LogService};
    RefPointer<Services::MessageService> bus{new Services::MessageService};
    RefPointer<MemoryLogListener> lines{new MemoryLogListener};
    RefPointer<StageRecorder> stages{new StageRecorder(journal)};

    FrameLoop()
    {
        log->addListener(lines);
        // The pattern covers the start, update and end messages alike.
        bus->addListener("Application.*", stages);
        // Registration order differs from name order on purpose.
        core->addService("LogService", log);
        core->addService("MessageService", bus);
        core->addService("ClassFactory", new StageService("ClassFactory", journal));
    }
};

TEST_F(FrameLoop, OneFrameRunsHookServicesInNameOrderThenBroadcast)
{
    core->startFrameLoop();
    // Each of the three stages runs in the same order: the core's own hook, then the services,
    // then the broadcast. The log and message services leave nothing in the journal.
    const Journal expected = {
        "core.start", "ClassFactory.start", "Application.OnFrameStart",
        "core.update", "ClassFactory.update", "Application.OnFrame",
        "core.end", "ClassFactory.end", "Application.OnFrameEnd",
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(core->getTotalFrames(), 1.0f);

    const std::string dashes(96, '-');
    // quit is called during the frame, so its line falls between the two banners: seven lines in
    // all.
    EXPECT_EQ(lines->messages(),
              (std::vector<std::string>{dashes, "Entering ZylEngine Frame Loop", dashes,
                                        "ZylEngine::Core::quit called.  Shutting down.", dashes,
                                        "Leaving ZylEngine Frame Loop", dashes}));
    for (const Line& line : lines->lines)
        EXPECT_EQ(line.level, Services::Event);
}

TEST_F(FrameLoop, ServicesAreCalledInNameOrderWhateverTheirRegistration)
{
    core->addService("Zeta", new StageService("Zeta", journal));
    core->addService("Beta", new StageService("Beta", journal));
    core->startFrameLoop();
    const Journal expectedStart = {"core.start", "Beta.start", "ClassFactory.start", "Zeta.start",
                                   "Application.OnFrameStart"};
    ASSERT_GE(journal.size(), expectedStart.size());
    // The first five entries are the whole start stage; the size check above keeps the range
    // valid.
    EXPECT_EQ(Journal(journal.begin(), journal.begin() + 5), expectedStart);
}

TEST_F(FrameLoop, StepIsClampedToATenthOfASecond)
{
    core->quitAfterFrames = 3;
    core->stallFrame = 1; // the first frame takes 250 ms
    // The cap is off so that waiting for a frame rate does not add to the measured times.
    core->setFrameCap(false, 0);
    // Measured around the whole loop, which makes it an upper bound for any single frame.
    const auto start = std::chrono::steady_clock::now();
    core->startFrameLoop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // (A loaded machine may stall any frame: only the bounds the clamp itself sets are checked.)
    ASSERT_EQ(core->steps.size(), 3u);
    // The 250 ms spent in frame one are measured as the step of frame two and cut from 0.25 to
    // 0.1.
    EXPECT_EQ(core->steps[1], 0.1f);
    EXPECT_LE(core->steps[2], 0.1f);
    // The messages carry the unrounded 64-bit step.
    ASSERT_EQ(stages->deltas.size(), 9u);
    // Three messages per frame put frame two at indices 3 to 5. Equality with the double 0.1 would
    // fail if the value had passed through a float.
    EXPECT_EQ(stages->deltas[3], 0.1);
    EXPECT_EQ(stages->deltas[3], stages->deltas[4]);
    // Run time adds up clamped steps: at least the 0.1 of frame two, at most three times 0.1.
    EXPECT_GE(core->getRunTime(), 0.1f);
    EXPECT_LE(core->getRunTime(), 0.3f);
    EXPECT_EQ(core->getTotalFrames(), 3.0f);
    EXPECT_GE(core->getLastFrameTime(), 0.0);
    EXPECT_LE(core->getLastFrameTime(), wall);
}

TEST_F(FrameLoop, AFixedStepIsEveryFramesStepHoweverLongTheFrameTakes)
{
    core->quitAfterFrames = 3;
    core->stallFrame = 1; // the first frame takes 250 ms
    core->setFrameCap(false, 0);
    // The fixed step belongs to the class and not to this core, so it is set back to zero below;
    // otherwise it would carry over into later tests.
    FrameClock::setFixedStep(1.0 / 60.0);
    core->startFrameLoop();
    FrameClock::setFixedStep(0.0);
    EXPECT_EQ(FrameClock::getFixedStep(), 0.0);

    ASSERT_EQ(core->steps.size(), 3u);
    // The first frame is included, and the 250 ms stall leaves no trace: each step is 1/60.
    for (float step : core->steps)
        EXPECT_EQ(step, static_cast<float>(1.0 / 60.0));
    ASSERT_EQ(stages->deltas.size(), 9u);
    for (double delta : stages->deltas)
        EXPECT_EQ(delta, 1.0 / 60.0);
    // Compared with a tolerance, because adding rounded floats need not give exactly 3/60.
    EXPECT_FLOAT_EQ(core->getRunTime(), static_cast<float>(3.0 / 60.0));
}

TEST_F(FrameLoop, CappedFramesLastAtLeastOneOverCapPlusOne)
{
    core->quitAfterFrames = 4;
    core->setFrameCap(true, 60);
    core->startFrameLoop();
    ASSERT_EQ(core->steps.size(), 4u);
    // Starts at 1 because the first step has no earlier frame to measure. A cap of 60 gives a
    // lower bound of 1/61 s, about 16.39 ms, less a thousandth for rounding. There is no upper
    // bound, as a busy machine may take longer.
    for (size_t i = 1; i < core->steps.size(); ++i)
        EXPECT_GE(core->steps[i], static_cast<float>(1.0 / 61.0) * 0.999f) << "frame " << i;
}

TEST_F(FrameLoop, QuitFromAFrameListenerStillEndsThatFrame)
{
    // Holds a plain pointer to the core, which the fixture keeps alive.
    struct Quitter : Base::MessageListener2 {
        Core* core;
        void onMessage(const std::string&, const ValueMap&) override { core->quit(); }
    };
    RefPointer<Quitter> quitter(new Quitter);
    quitter->core = core.get();
    bus->addListener("Application.OnFrame", quitter);
    // Set high so that LoopCore's own quit cannot be what ends the loop.
    core->quitAfterFrames = 100;
    core->startFrameLoop();
    EXPECT_EQ(core->getTotalFrames(), 1.0f);
    // quit came in the update stage, yet the end stage of the same frame was completed.
    EXPECT_EQ(journal.back(), "Application.OnFrameEnd");
}

TEST_F(FrameLoop, QuitBeforeTheLoopAndEndFrameLoop)
{
    // Ending a loop that is not running must not set the quit flag.
    core->endFrameLoop();
    EXPECT_FALSE(core->getQuit());
    core->quit();
    // quit has just logged its own line; it is removed so that only the banners are counted.
    lines->lines.clear();
    core->startFrameLoop();
    EXPECT_TRUE(journal.empty());
    // The seven lines of a normal run without the one from quit. No frame ran, so the journal is
    // empty although both banners were logged.
    EXPECT_EQ(lines->lines.size(), 6u);
    EXPECT_EQ(lines->lines[1].message, "Entering ZylEngine Frame Loop");
    EXPECT_EQ(lines->lines[4].message, "Leaving ZylEngine Frame Loop");
}

TEST_F(FrameLoop, ShutdownReleasesServicesInReverseRegistrationOrderLogLast)
{
    core->addService("Audio", new StageService("Audio", journal));
    // A second reference held by the test, which shutdown has to report as an error.
    RefPointer<Base::Service> held(new StageService("Held", journal));
    core->addService("Held", held);
    core->setConfigurationOption("a", Tools::Variant(1));
    // The fixture's own references are dropped here; if they were kept, these two services would
    // be reported as still referenced as well.
    log.release();
    bus.release();

    core->shutdown();

    const std::string dashes(48, '-');
    // Registration was log, messages, ClassFactory, Audio, Held, and release runs backwards. The
    // log service goes last so that the lines about the others still reach the listener.
    const std::vector<std::string> expected = {
        dashes, "Shutting Down", dashes,
        "Freeing Appliation Variables for ZylEngine::Core...",
        "Shutting Down Services.",
        "Shutting down Held service...",
        "ERROR: Held is still being referenced.",
        "Shutting down Audio service...",
        "Shutting down ClassFactory service...",
        "Shutting down MessageService service...",
        "Shutting down LogService service...",
        std::string(96, '-'),
    };
    EXPECT_EQ(lines->messages(), expected);
    EXPECT_EQ(lines->lines[6].level, Services::Error);
    EXPECT_EQ(journal, (Journal{"Held.shutdown", "Audio.shutdown", "ClassFactory.shutdown"}));
    EXPECT_TRUE(core->getConfiguration().empty());
    EXPECT_EQ(core->findService("LogService"), nullptr);
    // Only the test's pointer is left, so the core gave up its reference in spite of the error.
    EXPECT_EQ(held->getReferenceCount(), 1u);
}

} // namespace
