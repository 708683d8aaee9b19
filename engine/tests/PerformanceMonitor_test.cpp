/*
 * Times nested scopes against a living PerformanceMonitor and checks the counts, times and text
 * table that come out. The timers are given just a name and find the monitor by themselves, so one
 * has to be alive before a timer starts; the fixture creates a new one for each test. Names of
 * open timers join into dotted paths such as A.B, which serve as keys for getCount and getTime.
 * The table is written to a file, read back as raw bytes and cut into lines.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/PerformanceMonitor.h"

using namespace ZylEngine;
using Services::PerformanceMonitor;
using Services::ScopePerformanceTimer;
using Tools::RefPointer;

namespace {

class Monitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name make the folder unique, so test programs running side by side
        // do not write the same perf.log.
        folder = std::filesystem::temp_directory_path() /
                 ("zyl-perf-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes the table and returns its bytes.
    std::string table(const std::string& header, const std::string& footer, float total)
    {
        const std::string path = (folder / "perf.log").string();
        monitor->writePerformanceTable(path, header, footer, total);
        // Binary mode keeps the CR LF pairs as written, since rows() checks for them.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The lines between header and footer, each checked for its CR LF and stripped of it.
    static std::vector<std::string> rows(const std::string& body)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < body.size()) {
            const size_t end = body.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "line without CR LF";
            if (end == std::string::npos)
                break;
            out.push_back(body.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    // Busy waiting guarantees a minimum elapsed time: the loop leaves once the steady clock has
    // passed the deadline, so a timer around spin(200) sees at least 200 microseconds.
    static void spin(int microseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    }

    std::filesystem::path folder;
    RefPointer<PerformanceMonitor> monitor{new PerformanceMonitor};
};

TEST_F(Monitor, NestedTimersFormPathsAndAnIndentedTable)
{
    for (int i = 0; i < 2; ++i) {
        ScopePerformanceTimer outer("A");
        // Time spent in A before B opens, which makes A's total strictly larger than A.B's. B
        // closes first at the end of each pass, as locals are destroyed in reverse order.
        spin(200);
        ScopePerformanceTimer inner("B");
        spin(200);
    }
    EXPECT_EQ(monitor->getCount("A"), 2u);
    EXPECT_EQ(monitor->getCount("A.B"), 2u);
    EXPECT_EQ(monitor->getCount("B"), 0u);
    EXPECT_GT(monitor->getTime("A"), monitor->getTime("A.B"));

    const float total = 10.0f;
    const std::string text = table("HEAD\r\n", "FOOT", total);
    ASSERT_EQ(text.substr(0, 6), "HEAD\r\n");
    ASSERT_EQ(text.substr(text.size() - 4), "FOOT");
    const std::vector<std::string> lines = rows(text.substr(6, text.size() - 10));
    ASSERT_EQ(lines.size(), 2u);

    // Percentage of the parent, name and calls, blanks up to character 100, then seconds.
    const struct {
        std::string indent, name;
        float parent, time;
    } expected[] = {{"", "A", total, monitor->getTime("A")}, {"    ", "B", monitor->getTime("A"), monitor->getTime("A.B")}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string label = "% - " + expected[i].name + " (2)";
        const size_t labelAt = lines[i].find(label);
        ASSERT_NE(labelAt, std::string::npos);
        EXPECT_EQ(lines[i].substr(0, expected[i].indent.size()), expected[i].indent);
        // strtof stops at the percent sign. A runs for at least 2 * 400 microseconds, so against
        // the total of 10 seconds it shows 0.008 or more, while B is measured against A's time,
        // not the total.
        const float percent = std::strtof(lines[i].c_str() + expected[i].indent.size(), nullptr);
        EXPECT_NEAR(percent, expected[i].time / expected[i].parent * 100.0f, 1e-5);
        EXPECT_EQ(lines[i].find_first_not_of(' ', labelAt + label.size()), 100u);
        EXPECT_NEAR(std::strtof(lines[i].c_str() + 100, nullptr), expected[i].time, 1e-6);
        EXPECT_EQ(lines[i].size() - 100, 8u); // "0.00xxxx": six decimals
    }
}

TEST_F(Monitor, LongLabelsGetTwoBlanksAndDottedNamesNest)
{
    const std::string longName(94, 'L'); // "0.000000% - " + name + " (1)" is well past 98
    {
        ScopePerformanceTimer timer(longName);
    }
    {
        ScopePerformanceTimer timer("X.Y");
    }
    const std::vector<std::string> lines = rows(table("", "", 1.0f));
    ASSERT_EQ(lines.size(), 3u);

    const std::string longLabel = "% - " + longName + " (1)";
    // With a one-digit percentage, 12 characters before the name, 94 of name and 4 for the count
    // end the label at 110. That is past the usual column 100, so two blanks separate it from the
    // seconds.
    const size_t labelEnd = lines[0].find(longLabel) + longLabel.size();
    ASSERT_GE(labelEnd, 98u);
    EXPECT_EQ(lines[0].substr(labelEnd, 2), "  ");
    EXPECT_NE(lines[0][labelEnd + 2], ' ');

    // X has no time of its own; Y is its child.
    EXPECT_EQ(lines[1].substr(0, 20), "0.000000% - X (0)   ");
    EXPECT_EQ(lines[1].substr(100), "0.000000");
    EXPECT_EQ(lines[2].substr(0, 4), "    ");
    EXPECT_NE(lines[2].find("% - Y (1)"), std::string::npos);
}

TEST_F(Monitor, ThreadsKeepTheirOwnStacksAndShareThePaths)
{
    auto work = [] {
        for (int i = 0; i < 50; ++i) {
            ScopePerformanceTimer outer("Work");
            ScopePerformanceTimer inner("Step");
        }
    };
    std::thread first(work), second(work);
    {
        // Open on the main thread meanwhile: its name must not leak into the workers' paths.
        ScopePerformanceTimer main("Main");
        // Joining inside the block keeps Main open until both workers are done.
        first.join();
        second.join();
    }
    EXPECT_EQ(monitor->getCount("Work"), 100u);
    EXPECT_EQ(monitor->getCount("Work.Step"), 100u);
    EXPECT_EQ(monitor->getCount("Main"), 1u);
    EXPECT_EQ(monitor->getCount("Main.Work"), 0u);
}

TEST(PerformanceMonitorInstance, GetFollowsTheLivingMonitor)
{
    {
        RefPointer<PerformanceMonitor> monitor(new PerformanceMonitor);
        EXPECT_EQ(&PerformanceMonitor::Get(), monitor.get());
    }
    // Once the block has released its monitor there is no instance left, and both Get and a new
    // timer throw instead of working without one.
    EXPECT_THROW(PerformanceMonitor::Get(), Exception);
    EXPECT_THROW(ScopePerformanceTimer("Orphan"), Exception);
}

} // namespace
