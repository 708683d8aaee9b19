#pragma once
// The behaviour every command-line program of the SDK shares:
//   -h / --help         the usage on standard output, exit 0, nothing written
//   no arguments        the usage on standard error, exit 2
//   a bad option        the usage on standard error, exit 2
//   a bad value         one line naming the value and what is allowed, exit 2
//   a failure           one line naming the file or value and the reason, exit 1
//   --quiet             no progress and no summary (progress is shown only on a terminal)
//
// A program describes itself with a Tool and runs its work through Tool::run, which turns the
// exceptions below into those exit codes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZylTool {

/// The command line does not fit the usage (an unknown option, a missing or bad value).
class UsageError : public std::runtime_error {
public:
    /// showUsage: print the whole usage after the message (unknown options, wrong argument counts).
    explicit UsageError(const std::string& message, bool showUsage = false)
        : std::runtime_error(message), mShowUsage(showUsage)
    {
    }
    bool showUsage() const { return mShowUsage; }

private:
    bool mShowUsage;
};

/// The work failed: the message names the file or value and the reason.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A number from text, refusing anything that is not entirely a finite number in [min, max]:
/// "abc", "1e30", "inf", "nan", "3x". The error names the value ("--size").
double parseNumber(const std::string& name, const std::string& text, double min, double max);
/// A whole number in [min, max], refusing "1.5", "abc", "-3" below min, and overflow.
long long parseInteger(const std::string& name, const std::string& text, long long min, long long max);

/// The program's arguments once Tool::run has taken --help and --quiet out of them. Options are
/// taken by name; what remains must be positional (an unknown "-x" is a usage error).
class Arguments {
public:
    explicit Arguments(std::vector<std::string> arguments) : mArguments(std::move(arguments)) {}

    /// True when the flag was given (and removes it).
    bool flag(const std::string& name);
    /// The value after "--name" (or "--name=value"), removed; a missing value is a usage error.
    std::optional<std::string> option(const std::string& name);
    double number(const std::string& name, double min, double max, double fallback);
    long long integer(const std::string& name, long long min, long long max, long long fallback);
    /// One of the listed words, or the fallback when the option is absent.
    std::string choice(const std::string& name, const std::vector<std::string>& allowed, const std::string& fallback);

    /// What remains, in order; a remaining option is a usage error, and so is a count outside
    /// [min, max].
    std::vector<std::string> positional(std::size_t min, std::size_t max);

private:
    std::vector<std::string> mArguments;
};

class Tool {
public:
    /// usage: everything after "usage: " — every mode and every option with its range and default.
    Tool(std::string name, std::string usage);

    const std::string& name() const { return mName; }
    bool quiet() const { return mQuiet; }
    /// Progress is shown: standard error is a terminal and --quiet was not given.
    bool showsProgress() const { return mProgress; }
    /// Seconds since run() started.
    double elapsed() const;

    /// Handles --help, no arguments and --quiet, then calls work with the rest; returns the exit code.
    int run(int argc, char** argv, const std::function<int(Arguments&)>& work);

    /// The line printed at the end of a successful run ("178 pages written to x in 7.0 s"),
    /// unless --quiet.
    void summary(const std::string& line) const;

private:
    std::string mName;
    std::string mUsage;
    bool mQuiet = false;
    bool mProgress = false;
    std::chrono::steady_clock::time_point mStart;
};

/// "done / total things, N/s" on one terminal line, redrawn at most ten times a second; nothing
/// when the tool shows no progress.
class Progress {
public:
    Progress(const Tool& tool, std::string things, std::size_t total);
    ~Progress();
    void step(std::size_t count = 1);
    /// Sets how many are done so far.
    void update(std::size_t done);
    /// Clears the line (also done by the destructor).
    void finish();

private:
    void draw();

    bool mActive;
    std::string mThings;
    std::size_t mTotal;
    std::size_t mDone = 0;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::time_point mLastDraw;
};

/// "7.0 s", "340 ms": a duration for summary lines.
std::string formatSeconds(double seconds);

} // namespace ZylTool
