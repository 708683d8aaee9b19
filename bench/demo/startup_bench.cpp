// Start-up of the character program against the engine's sample program, both as real processes
// under a private X server with a temporary home: `SerkalaCharacterDemo --frames 1` and
// `zyl-sample --frames 1`, alternating which goes first in each round. Timed from the fork to the
// log line both write right after their first frame was presented ("... quit called ..."), and
// to the process's exit. Every line of the program's console log is timestamped as it arrives,
// which gives each start-up step its time without touching the log's format.
//
//   startup_bench [--rounds N]     (default 15; one untimed warm-up run of each first)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchEnvironment.h"
#include "PrivateDisplay.h"
#include "support/Interleaved.h"

namespace {

struct Run {
    double firstFrame = -1.0;  ///< seconds from the fork to the first line after the first frame
    double total = 0.0;        ///< seconds from the fork to the exit
    int status = -1;
    std::vector<std::pair<std::string, double>> lines;  ///< console lines and their arrival times
};

const char* const FrameMarker = "quit called";

Run runProgram(const std::string& program, const std::filesystem::path& workFolder)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    Run run;
    const double start = ZylBench::now(ZylBench::Clock::Wall);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        if (::chdir(workFolder.c_str()) != 0)
            ::_exit(126);
        if (FILE* null = std::fopen("/dev/null", "w"))
            ::dup2(::fileno(null), 2);
        ::execl(program.c_str(), program.c_str(), "--frames", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        const double at = ZylBench::now(ZylBench::Clock::Wall) - start;
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (run.firstFrame < 0.0 && line.find(FrameMarker) != std::string::npos)
                run.firstFrame = at;
            run.lines.emplace_back(std::move(line), at);
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.total = ZylBench::now(ZylBench::Clock::Wall) - start;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

/// The program's start-up steps, as it logs them; a step lasts until the next one's line arrives
/// (the lines the libraries write meanwhile belong to it). "Initialization complete" is followed
/// by the first frame, which ends at the frame marker.
const char* const StartupSteps[] = {
    "Loading Config File...", "Initializing Message Service...", "Initializing Class Factory Service...",
    "Initializing Thread Pool Service...", "Initializing Performance Monitor Service...",
    "Initializing Default Message Callbacks...", "Initializing Scheduler Service...",
    "Initializing Default Scheduled Callbacks...", "Initializing Networking...",
    "Initializing Resource Manager Service...", "Initializing Resource Manager Sources...",
    "Initializing Static Libraries...", "Initializing Constants Service...", "Initializing Audio Service...",
    "Initializing Graphics Service...", "Caching Shaders...", "Requesting Live Application Data...",
    "Loading VeskariScript Characters...", "Initializing Input Service...", "Initializing Input Actions...",
    "Initializing GUI Service...", "Initializing Application State Manager...", "Initializing Application Scene...",
    "Initializing Application Post Effects...", "Initializing Backdrop Scene...", "Initializing Application States...",
    "Initializing User Interface...", "Initializing Simulation Object Templates...", "Initialization complete"};

/// The step a console line starts ("<level>: <step>" or the bare step), or null.
const char* stepOf(const std::string& line)
{
    for (const char* step : StartupSteps) {
        const std::string text(step);
        if (line == text || (line.size() > text.size() + 1 && line.compare(line.size() - text.size(), text.size(), text) == 0 &&
                             line.compare(line.size() - text.size() - 2, 2, ": ") == 0))
            return step;
    }
    return nullptr;
}

void collectSteps(const Run& run, std::map<std::string, std::vector<double>>& steps)
{
    const char* current = "(process start to the first step)";
    double since = 0.0;
    for (const auto& [line, at] : run.lines) {
        const bool frame = line.find(FrameMarker) != std::string::npos;
        const char* step = frame ? nullptr : stepOf(line);
        if (!step && !frame)
            continue;
        steps[std::strcmp(current, "Initialization complete") == 0 ? "(the first frame)" : current].push_back(at - since);
        if (frame)
            break;
        current = step;
        since = at;
    }
}

void printSide(const char* name, const std::vector<double>& frames, const std::vector<double>& totals)
{
    std::printf("%-22s first frame: median %8.1f ms  min %8.1f  p90 %8.1f  max %8.1f | exit: median %8.1f ms\n", name,
                ZylBench::median(frames) * 1e3, *std::min_element(frames.begin(), frames.end()) * 1e3,
                ZylBench::percentile(frames, 0.9) * 1e3, *std::max_element(frames.begin(), frames.end()) * 1e3,
                ZylBench::median(totals) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = DemoBench::roundsArgument(argc, argv, 15);
    const std::string demo = ZYL_BENCH_BIN_DIR "/SerkalaCharacterDemo";
    const std::string sample = ZYL_BENCH_BIN_DIR "/zyl-sample";
    try {
        // An X server of the benchmark's own (1024 x 768); without Xvfb the DISPLAY given is used.
        ZylTestDisplay::PrivateDisplay display;
        DemoBench::requireDisplay();
        DemoBench::TempHome home("serkala-startup-bench");
        const double loadBefore = DemoBench::loadAverage();

        // One untimed run of each: the executables, the archive and the shader cache come from
        // memory in every timed run of both.
        for (const std::string& program : {demo, sample}) {
            const Run warm = runProgram(program, home.work());
            if (warm.status != 0 || warm.firstFrame < 0.0) {
                std::fprintf(stderr, "%s --frames 1 failed (status %d, %zu log lines)\n", program.c_str(), warm.status,
                             warm.lines.size());
                return 1;
            }
        }

        std::vector<double> demoFrames, sampleFrames, demoTotals, sampleTotals;
        std::map<std::string, std::vector<double>> steps;
        auto runDemo = [&] {
            const Run run = runProgram(demo, home.work());
            if (run.status != 0 || run.firstFrame < 0.0)
                throw std::runtime_error("SerkalaCharacterDemo --frames 1 failed");
            demoFrames.push_back(run.firstFrame);
            demoTotals.push_back(run.total);
            collectSteps(run, steps);
        };
        auto runSample = [&] {
            const Run run = runProgram(sample, home.work());
            if (run.status != 0 || run.firstFrame < 0.0)
                throw std::runtime_error("zyl-sample --frames 1 failed");
            sampleFrames.push_back(run.firstFrame);
            sampleTotals.push_back(run.total);
        };
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                runDemo();
                runSample();
            } else {
                runSample();
                runDemo();
            }
        }

        std::printf("Process start to the first presented frame, %d rounds, order alternating, display %s\n", rounds,
                    std::getenv("DISPLAY"));
        std::printf("load average (1 min): %.2f before, %.2f after\n", loadBefore, DemoBench::loadAverage());
        printSide("SerkalaCharacterDemo", demoFrames, demoTotals);
        printSide("zyl-sample", sampleFrames, sampleTotals);
        const double ratio = ZylBench::median(demoFrames) / ZylBench::median(sampleFrames);
        std::printf("ratio of medians (demo / sample), first frame: %.2fx (goal <= 10x: %s); to exit: %.2fx\n", ratio,
                    ratio <= 10.0 ? "met" : "missed", ZylBench::median(demoTotals) / ZylBench::median(sampleTotals));

        std::vector<std::pair<double, std::string>> ranked;
        for (const auto& [name, times] : steps)
            ranked.emplace_back(ZylBench::median(times), name);
        std::sort(ranked.rbegin(), ranked.rend());
        std::printf("SerkalaCharacterDemo start-up steps by median time (ms):\n");
        for (const auto& [time, name] : ranked)
            std::printf("  %8.1f  %s\n", time * 1e3, name.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
