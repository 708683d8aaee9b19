/*
 * Runs the built sample program as a separate process in a temporary folder and judges it by its
 * exit code and the log it leaves there. The log is first reduced to bare messages, which are then
 * searched for exact lines, labelled numbers and the order of the shutdown entries.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The log's lines without their CR LF, time stamp and level prefix.
std::vector<std::string> readLog(const std::filesystem::path& path)
{
    // Binary mode keeps the CR on every platform, so the line ending can be checked.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "Event: " is 7 characters long, so a line ending in "Event: Frames: 180" becomes
        // "Frames: 180". A line without the marker is kept whole.
        const size_t prefix = line.find("Event: ");
        lines.push_back(prefix == std::string::npos ? line : line.substr(prefix + 7));
    }
    return lines;
}

// The number after the first line that starts with the label, or -1.
long valueAfter(const std::vector<std::string>& lines, const std::string& label)
{
    // For "Frames: 180" and the label "Frames: ", parsing starts at 180. A label followed by no
    // number gives 0, not -1.
    for (const std::string& line : lines)
        if (line.rfind(label, 0) == 0)
            return std::strtol(line.c_str() + label.size(), nullptr, 10);
    return -1;
}

// Matches whole lines and returns the first hit. The result for no match is the largest size_t, so
// callers test for it before calculating with it.
size_t indexOf(const std::vector<std::string>& lines, const std::string& text)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text)
            return i;
    return std::string::npos;
}

TEST(SampleProgram, RunsThreeSecondsOfFramesAndShutsDownInReverseOrder)
{
    const std::filesystem::path program = ZYL_TEST_BINARY_DIR "/bin/zyl-sample";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    // The process ID keeps test runs going on at the same time apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zyl-sample-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    // Changing the folder first makes the program's relative Sample.log land there; the quotes
    // allow for spaces in the paths.
    const std::string command = "cd '" + folder.string() + "' && '" + program.string() + "' --timed > output.txt 2>&1";
    // A failed assertion leaves before the folder is removed, so the output stays available.
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << folder / "output.txt";
    const std::vector<std::string> lines = readLog(folder / "Sample.log");

    const std::string dashes(96, '-');
    for (const char* banner : {"Entering ZylEngine Frame Loop", "Leaving ZylEngine Frame Loop"}) {
        const size_t at = indexOf(lines, banner);
        ASSERT_NE(at, std::string::npos) << banner;
        // Both neighbours must exist before they are indexed below.
        ASSERT_GT(at, 0u);
        ASSERT_LT(at + 1, lines.size());
        EXPECT_EQ(lines[at - 1], dashes);
        EXPECT_EQ(lines[at + 1], dashes);
    }
    EXPECT_LT(indexOf(lines, "Entering ZylEngine Frame Loop"), indexOf(lines, "Leaving ZylEngine Frame Loop"));

    // 60 frames a second for three seconds, with room for a loaded machine.
    const long frames = valueAfter(lines, "Frames: ");
    // Three seconds at 60 would be 180; the limits allow roughly 33 to 87 a second. A missing line
    // gives -1 and fails here too.
    EXPECT_GE(frames, 100);
    EXPECT_LE(frames, 260);
    const long ticks = valueAfter(lines, "Scheduled ticks: ");
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 3);
    EXPECT_NE(indexOf(lines, "Background task finished: sum 500000500000"), std::string::npos);

    std::vector<std::string> shutdowns;
    for (const std::string& line : lines)
        if (line.rfind("Shutting down ", 0) == 0)
            shutdowns.push_back(line);
    EXPECT_EQ(shutdowns, (std::vector<std::string>{
                             "Shutting down SchedulerService service...",
                             "Shutting down ThreadPool service...",
                             "Shutting down ClassFactory service...",
                             "Shutting down MessageService service...",
                             "Shutting down LogService service...",
                         }));
    std::filesystem::remove_all(folder);
}

} // namespace
