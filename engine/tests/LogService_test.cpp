/*
 * Drives a LogService through its listeners and compares the text, order and number of lines that
 * come out. A write passes from the log to the attached listeners, which here keep it in memory,
 * put it in a file or on standard output, or send it on to a message service as a set of values.
 * The region depth lives in the log and shows up as indentation in front of the message. The later
 * tests join log and message service under one core and let message listeners write back to the
 * log, first on the same thread and then across two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ConsoleLogListener.h"
#include "ZylEngine/Services/EventLogListener.h"
#include "ZylEngine/Services/FileLogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;
using namespace ZylEngine::Services;
using Tools::RefPointer;
using Tools::ValueMap;

namespace {

namespace fs = std::filesystem;

struct Line {
    std::string message;
    int level;
    std::string library;
};

// Keeps what reaches it, after the library filter.
class MemoryLogListener : public LogListener {
public:
    std::vector<Line> lines;

protected:
    void logMessage(const std::string& message, LogLevel level, const std::string& library, const std::string&,
                    const std::string&) override
    {
        lines.push_back({message, static_cast<int>(level), library});
    }
};

std::string readFile(const fs::path& path)
{
    // Binary mode keeps "\r\n" as it is on disk, which the line-ending check depends on. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Must be created inside a running test, because the folder name uses the current test's name and
// current_test_info() is null elsewhere. The process id keeps parallel runs apart.
struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("zyl-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left behind.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

TEST(LogLine, FormatsPrefixMessageAndLocation)
{
    struct Case {
        int level;
        const char* message;
        const char* library;
        const char* className;
        const char* function;
        const char* expected;
    };
    // The library alone decides whether a location is added: "Cls" and "fn" without a library are
    // dropped, while a library without class and function still gives "ZylGraphics::::". Levels
    // outside 0 to 2 get no prefix.
    const Case cases[] = {
        {0, "Started", "", "", "", "Event: Started"},
        {1, "Careful", "", "Cls", "fn", "Warning: Careful"},
        {2, "Cannot load", "ZylGraphics", "Texture", "load", "ERROR: Cannot load        [Encountered in ZylGraphics::Texture::load]"},
        {2, "x", "ZylGraphics", "", "", "ERROR: x        [Encountered in ZylGraphics::::]"},
        {3, "plain", "", "", "", "plain"},
        {-1, "plain", "L", "C", "F", "plain        [Encountered in L::C::F]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogListener::buildLine(c.message, static_cast<LogLevel>(c.level), c.library, c.className, c.function, false),
                  c.expected);

    // 19 characters are 8 for the time, 3 for " - " and 8 for "ERROR: m". The assertion stops the
    // test before the indexing below could run past a shorter string.
    const std::string stamped = LogListener::buildLine("m", Error, "", "", "", true);
    ASSERT_EQ(stamped.size(), 19u) << stamped;
    for (size_t i : {0, 1, 3, 4, 6, 7})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamped[i]))) << stamped;
    EXPECT_EQ(stamped[2], ':');
    EXPECT_EQ(stamped[5], ':');
    EXPECT_EQ(stamped.substr(8), " - ERROR: m");
}

TEST(LogService, FileListenerWritesIndentedCrLfLinesAndTruncates)
{
    // Declared first and so destroyed last, after the listener that holds a file in this folder.
    TempDir dir;
    const fs::path file = dir.path / "App.log";
    { std::ofstream(file) << "old contents that must vanish\n"; }

    RefPointer<LogService> log(new LogService);
    RefPointer<FileLogListener> listener(new FileLogListener(file.string()));
    EXPECT_TRUE(listener->getAppendTime());
    // With the time left on, which is the default, the file's text would differ from run to run.
    listener->setAppendTime(false);
    log->addListener(listener);

    log->write("first", Event, "", "", "");
    // Each open region adds three spaces between prefix and message: at depth 2, "x" follows
    // "ERROR: " and six spaces, and at depth 1, "y" follows "Warning: " and three.
    log->beginRegion();
    log->beginRegion();
    log->write("x", Error, "ZylGraphics", "Texture", "load");
    log->endRegion();
    log->write("y", Warning, "", "", "");
    log->endRegion();
    // One endRegion more than there were beginRegion calls. The depth stays at 0 instead of going
    // negative, so "back" is written without indentation.
    log->endRegion();
    EXPECT_EQ(log->getRegionDepth(), 0);
    log->write("back", Event, "", "", "");

    // Flushed after every line: the file is complete while the listener is still open.
    EXPECT_EQ(readFile(file), "Event: first\r\n"
                              "ERROR:       x        [Encountered in ZylGraphics::Texture::load]\r\n"
                              "Warning:    y\r\n"
                              "Event: back\r\n");
}

TEST(LogService, UnopenableFileThrows)
{
    TempDir dir;
    // The folder is never created, so opening the file for writing fails in the listener's
    // constructor.
    const std::string path = (dir.path / "missing-folder" / "a.log").string();
    try {
        FileLogListener listener(path);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unable to open file '" + path + "'");
    }
}

TEST(LogService, LibraryFilterMatchesExactly)
{
    RefPointer<LogService> log(new LogService);
    RefPointer<MemoryLogListener> audio(new MemoryLogListener);
    audio->setLibraryFilter("ZylAudio");
    log->addListener(audio);

    // The three rejected names are a longer one that starts with the filter, an empty one and one
    // that differs in case.
    log->write("a", Event, "ZylAudio", "", "");
    log->write("b", Event, "ZylAudio2", "", "");
    log->write("c", Event, "", "", "");
    log->write("d", Event, "zylaudio", "", "");
    ASSERT_EQ(audio->lines.size(), 1u);
    EXPECT_EQ(audio->lines[0].message, "a");
}

TEST(LogService, ListenersInOrderAddedTwiceAndRemovedOnce)
{
    RefPointer<LogService> log(new LogService);
    RefPointer<MemoryLogListener> a(new MemoryLogListener), b(new MemoryLogListener);
    log->addListener(a);
    log->addListener(b);
    // A listener added twice has two entries and gets each line twice, so "one" gives a two lines
    // and b one.
    log->addListener(a);
    log->write("one", Event, "", "", "");
    EXPECT_EQ(a->lines.size(), 2u);
    EXPECT_EQ(b->lines.size(), 1u);

    // Takes away one of the two entries for a, so "two" adds a single line and the count goes from
    // 2 to 3. Removing a listener that was never added changes nothing.
    log->removeListener(a);
    RefPointer<MemoryLogListener> absent(new MemoryLogListener);
    log->removeListener(absent);
    log->write("two", Event, "", "", "");
    EXPECT_EQ(a->lines.size(), 3u);
    // One reference is the local pointer, the other the entry still in the log.
    EXPECT_EQ(a->getReferenceCount(), 2u);
}

TEST(LogService, ShutdownWritesDashesThenTheClosingText)
{
    RefPointer<Core> core(new Core("LogShutdown"));
    RefPointer<LogService> log(new LogService);
    RefPointer<MemoryLogListener> memory(new MemoryLogListener);
    log->addListener(memory);

    log->shutdown(*core);
    ASSERT_EQ(memory->lines.size(), 1u);
    EXPECT_EQ(memory->lines[0].message, std::string(96, '-'));
    EXPECT_EQ(memory->lines[0].level, Event);

    // Without a closing text, shutdown wrote the dashes alone. This second call writes dashes and
    // text, so the lines go from 1 to 3 and the text is at index 2.
    log->setShutdownMessage("Bye.");
    log->shutdown(*core);
    ASSERT_EQ(memory->lines.size(), 3u);
    EXPECT_EQ(memory->lines[2].message, "Bye.");
}

TEST(LogService, ThrowingListenerReachesTheCallerAndFreesTheLock)
{
    struct Thrower : LogListener {
        void logMessage(const std::string&, LogLevel, const std::string&, const std::string&, const std::string&) override
        {
            throw Exception("disk full");
        }
    };
    RefPointer<LogService> log(new LogService);
    RefPointer<Thrower> thrower(new Thrower);
    log->addListener(thrower);
    EXPECT_THROW(log->write("x", Event, "", "", ""), Exception);
    // Left in place, it would throw again inside the thread below, and an exception leaving a
    // std::thread ends the process.
    log->removeListener(thrower);

    RefPointer<MemoryLogListener> memory(new MemoryLogListener);
    log->addListener(memory);
    // Written from another thread on purpose: a recursive lock still held by this thread would let
    // its own writes through, but would block a different thread forever.
    std::thread([&] { log->write("other thread", Event, "", "", ""); }).join();
    EXPECT_EQ(memory->lines.size(), 1u);
}

TEST(LogService, ConsoleListenerWritesToStandardOutput)
{
    RefPointer<LogService> log(new LogService);
    log->addListener(new ConsoleLogListener);
    ::testing::internal::CaptureStdout();
    // The line ends in "\n", unlike the file's "\r\n", and carries no time although setAppendTime
    // was not called.
    log->write("hello", Warning, "Lib", "C", "f");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: hello        [Encountered in Lib::C::f]\n");
}

// The event listener with a core that owns both services.
struct EventLog : ::testing::Test {
    RefPointer<Core> core{new Core("EventLog")};
    RefPointer<LogService> log{new LogService};
    RefPointer<MessageService> bus{new MessageService};

    EventLog()
    {
        core->addService("LogService", log);
        core->addService("MessageService", bus);
        log->addListener(new EventLogListener);
    }
};

TEST_F(EventLog, BroadcastsTheIndentedMessageAndItsLocation)
{
    struct Capture : Base::MessageListener2 {
        std::vector<ValueMap> received;
        void onMessage(const std::string&, const ValueMap& v) override { received.push_back(v); }
    };
    RefPointer<Capture> capture(new Capture);
    bus->addListener("Application.Log.onWrite", capture);

    log->beginRegion();
    log->write("Loaded", Warning, "ZylAudio", "Sound", "load");
    log->endRegion();

    ASSERT_EQ(capture->received.size(), 1u);
    const ValueMap& v = capture->received[0];
    // The count makes sure that nothing besides the five values checked below is sent.
    EXPECT_EQ(v.size(), 5u);
    EXPECT_EQ(v.at("message").getString(), "   Loaded");
    EXPECT_EQ(v.at("level").getInteger(), 1);
    EXPECT_EQ(v.at("library").getString(), "ZylAudio");
    EXPECT_EQ(v.at("class").getString(), "Sound");
    EXPECT_EQ(v.at("function").getString(), "load");
}

TEST_F(EventLog, LogLineListenerThatLogsAgainIsDeliveredInOrder)
{
    // A listener of the log message that writes to the log itself: every write is finished
    // before the next broadcast starts, and nothing recurses without end.
    struct Echo : Base::MessageListener2 {
        LogService* log = nullptr;
        std::vector<std::string> seen;
        void onMessage(const std::string&, const ValueMap& v) override
        {
            // Recorded before the nested write, so the size is already 1 when "first" is answered
            // and 2 when "echo" arrives, which ends the exchange.
            seen.push_back(v.at("message").getString());
            if (seen.size() == 1)
                log->write("echo", Event, "", "", "");
        }
    };
    RefPointer<Echo> echo(new Echo);
    echo->log = log;
    bus->addListener("Application.Log.onWrite", echo);
    log->write("first", Event, "", "", "");
    EXPECT_EQ(echo->seen, (std::vector<std::string>{"first", "echo"}));
}

TEST_F(EventLog, LoggingListenerAndBroadcastingLogDoNotDeadlockAcrossThreads)
{
    // One thread broadcasts to a listener that logs (message lock, then log lock); the other
    // logs through the event listener (log lock, then message lock unless it waits).
    struct LoggingListener : Base::MessageListener2 {
        LogService* log = nullptr;
        void onMessage(const std::string& name, const ValueMap&) override
        {
            // Gives the other thread a chance to run while this one is between the two locks,
            // where a wrong lock order would show.
            std::this_thread::yield();
            // This line is broadcast as "Application.Log.onWrite", while the listener is
            // registered for "Game.Tick", so it does not answer itself.
            log->write("heard " + name, Event, "", "", "");
        }
    };
    RefPointer<LoggingListener> listener(new LoggingListener);
    listener->log = log;
    bus->addListener("Game.Tick", listener);

    auto broadcaster = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2000; ++i)
            bus->broadcastMessage("Game.Tick", ValueMap());
    });
    auto logger = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2000; ++i)
            log->write("tick", Event, "", "", "");
    });
    const auto deadline = std::chrono::seconds(60);
    if (broadcaster.wait_for(deadline) != std::future_status::ready ||
        logger.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the two threads deadlocked";
        // The destructor of a std::async future waits for its thread, so returning from the test
        // would hang on a deadlock. The process is ended at once instead, and since _Exit need not
        // flush streams, the failure text is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // get() rethrows what a thread threw, so an exception in either loop fails the test too.
    broadcaster.get();
    logger.get();
}

} // namespace
