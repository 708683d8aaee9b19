// The statistics report's format, and the world clock with its synchronisation answer.
#include <gtest/gtest.h>

#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "serversupport/ServerTestSupport.h"
#include "ZylEngine/Platform/Timer.h"

using namespace Serkala;
using ServerTest::Environment;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// The pairs bracket each change of unit: 120 s is still whole seconds while 150 s is minutes, 10 s
// keeps one decimal while 30 s has none, and 1 s is already milliseconds while 2.5 s is not.
TEST(ServerReport, FormatsTimes)
{
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{150.0f, "2.5m"}, {120.0f, "120s"}, {30.0f, "30s"}, {10.0f, "10.0s"}, {2.5f, "2.5s"},
                 {1.0f, "1000ms"}, {0.0333f, "33ms"}, {0.0f, "0ms"}};
    for (const Case& c : cases)
        EXPECT_EQ(ServerSimulationService::formatTime(c.seconds), c.text) << c.seconds;
}

TEST(ServerReport, BuildsFortyFourRowsWithAColumnPerThreadAndTotals)
{
    SimulationThreadStatistics first;
    // 300 objects with 9000 updates give 300 / 9000 = 0.0333 s, the 33ms of the Average row; a set
    // left at its defaults prints the dash cell.
    first.sets[Average] = {300, 9000};
    first.totalObjects = 300;
    first.totalUpdates = 9000;
    first.cycleCount = 30;
    first.savedCount = 2;
    SimulationThreadStatistics idle; // no cycles at all
    const auto rows = ServerSimulationService::buildStatisticsReport({first, idle});
    ASSERT_EQ(rows.size(), 44u);
    EXPECT_EQ(rows[1], "       Thread: |         1 |         2 | Total/Avg. |");
    for (int bare : {3, 14, 25, 39})
        EXPECT_TRUE(rows[bare].find('|') == std::string::npos) << rows[bare];
    // The label takes 16 characters, a thread column 12 and the closing Total/Avg. cell 13; in the
    // lower table the totals column is 12 wide like its neighbours.
    EXPECT_EQ(rows[0], std::string(16 + 12 + 12 + 13, '-'));
    EXPECT_EQ(rows[40], std::string(16 + 12 * 3, '-'));
    EXPECT_EQ(rows[29], "Average:       |      33ms |         - |      33ms |") << "300 objects / 9000 updates";
    EXPECT_EQ(rows[27], "Critical:      |         - |         - |         - |");
    EXPECT_EQ(rows[36], "Cycle Freq:    |     30 hz |      0 hz |     15 hz |");
    // The idle thread counts in the average, (30 + 0) / 2 = 15 hz, and the total time is the
    // inverse of that, 1 / 15 s = 67ms.
    EXPECT_EQ(rows[37], "Cycle Time:    |      33ms |         - |      67ms |") << "no cycles: the empty cell";
    EXPECT_EQ(rows[41], "Writes:        |         2 |         0 |         2 |");
    EXPECT_EQ(rows[12], "Total Objects: |       300 |         0 |       300 |");
    for (int row : {5, 16, 23, 34, 35, 42})
        EXPECT_EQ(rows[row].size(), 16u + 3 * 12) << row;
}

TEST(ServerWorldTime, AdvancesOneUnitPerHourAndAnswersSyncPackets)
{
    Environment env;
    // The clock counts from the Timer's value at its construction, so a start other than zero
    // shows that only the elapsed time matters: 90 minutes add 1.5.
    ZylEngine::Platform::Timer::setTime(5000.0);
    RefPointer<ServerWorldTimeSync> clock(new ServerWorldTimeSync(1000.0f));
    EXPECT_DOUBLE_EQ(clock->getWorldTime(), 1000.0);
    ZylEngine::Platform::Timer::setTime(5000.0 + 90 * 60);
    EXPECT_DOUBLE_EQ(clock->getWorldTime(), 1001.5);
    // 200 days are 4800 hours, and near 5800 a float moves in steps of about 0.0005, more than the
    // 0.00007 hours of the last 0.25 s.
    ZylEngine::Platform::Timer::setTime(5000.0 + 200.0 * 86400.0 + 0.25);
    EXPECT_NEAR(clock->getWorldTime(), 1000.0 + (200.0 * 86400.0 + 0.25) / 3600.0, 1e-9)
        << "no single-precision steps after months of uptime";

    // A number is echoed, a text gets an error line instead of an answer, and a missing send time
    // is answered with 0.
    env.inject("s1", "ServerSimulation.WorldTimeSync.Sync", ValueMap{{"sendtime", Variant(12.5)}});
    env.inject("s1", "ServerSimulation.WorldTimeSync.Sync", ValueMap{{"sendtime", Variant("text")}});
    env.inject("s1", "ServerSimulation.WorldTimeSync.Sync", ValueMap());
    // Timer time is shared by the process, so it is set back before the ASSERT, which may leave
    // the test early.
    ZylEngine::Platform::Timer::setTime(0.0);
    auto sent = env.outbox->take("ClientSimulation.WorldTimeSync.Sync");
    ASSERT_EQ(sent.size(), 2u) << "a send time that is no number is refused";
    EXPECT_DOUBLE_EQ(sent[0].values.at("sendtime").getDouble(), 12.5);
    EXPECT_GT(sent[0].values.at("worldtime").getDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(sent[1].values.at("sendtime").getDouble(), 0.0);
    EXPECT_EQ(env.log->count("Error in ServerWorldTimeSync::onWorldTimeSyncPacket"), 1);
}
