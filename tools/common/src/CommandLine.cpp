/*
 * Parses a program's command line and runs its work under one set of exit codes. Tool::run answers
 * help and an empty command line itself, then passes the work an Arguments list. The readers for
 * flags, options and typed values remove what they recognise from that list, so positional has to
 * come last: it rejects leftovers that look like options and returns the rest. A UsageError ends
 * in exit code 2, another standard exception in 1. Progress redraws a single line on stderr, apart
 * from the summaries on stdout.
 */
#include "ZylTool/CommandLine.h"

#include <charconv>
#include <type_traits>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace ZylTool {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

template <class Number>
std::string rangeText(Number min, Number max)
{
    if constexpr (std::is_floating_point_v<Number>) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "a number from %g to %g", min, max);
        return buffer;
    } else {
        return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    }
}

} // namespace

double parseNumber(const std::string& name, const std::string& text, double min, double max)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "3x" leaves ptr short of end. It
    // does parse "inf" and "nan", and a NaN passes both range comparisons, so isfinite is what
    // keeps it out.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < min || value > max)
        throw UsageError(name + ": " + quoted(text) + " is not " + rangeText(min, max));
    return value;
}

long long parseInteger(const std::string& name, const std::string& text, long long min, long long max)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        throw UsageError(name + ": " + quoted(text) + " is not " + rangeText(min, max));
    return value;
}

bool Arguments::flag(const std::string& name)
{
    // Goes through the whole list, so a repeated flag leaves no copy behind for positional to
    // reject.
    bool found = false;
    for (auto it = mArguments.begin(); it != mArguments.end();) {
        if (*it == name) {
            found = true;
            it = mArguments.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

std::optional<std::string> Arguments::option(const std::string& name)
{
    std::optional<std::string> value;
    for (std::size_t i = 0; i < mArguments.size();) {
        const std::string& argument = mArguments[i];
        if (argument == name) {
            if (i + 1 >= mArguments.size())
                throw UsageError(name + " needs a value", true);
            // Copied before the erase, which invalidates the reference `argument`. The index stays
            // put because the next element moves into its place; a later occurrence overwrites the
            // value, so the last one wins. The value may itself start with a dash, as in "--size
            // -3".
            value = mArguments[i + 1];
            mArguments.erase(mArguments.begin() + static_cast<long>(i), mArguments.begin() + static_cast<long>(i) + 2);
        } else if (argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 &&
                   argument[name.size()] == '=') {
            // For "--size=2" and the name "--size", the text from index 7 on is "2". "--size="
            // gives an empty value, not a missing one.
            value = argument.substr(name.size() + 1);
            mArguments.erase(mArguments.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    return value;
}

double Arguments::number(const std::string& name, double min, double max, double fallback)
{
    const auto text = option(name);
    // The fallback is returned without a range check, so it may lie outside min and max.
    return text ? parseNumber(name, *text, min, max) : fallback;
}

long long Arguments::integer(const std::string& name, long long min, long long max, long long fallback)
{
    const auto text = option(name);
    return text ? parseInteger(name, *text, min, max) : fallback;
}

std::string Arguments::choice(const std::string& name, const std::vector<std::string>& allowed,
                              const std::string& fallback)
{
    const auto text = option(name);
    if (!text)
        return fallback;
    std::string list;
    for (const std::string& word : allowed) {
        if (word == *text)
            return word;
        list += (list.empty() ? "" : ", ") + word;
    }
    throw UsageError(name + ": " + quoted(*text) + " is not one of " + list);
}

std::vector<std::string> Arguments::positional(std::size_t min, std::size_t max)
{
    // A lone "-" counts as positional. Unknown options are looked for before the count, so a
    // mistyped option is named instead of being reported as too many arguments.
    for (const std::string& argument : mArguments)
        if (argument.size() > 1 && argument[0] == '-')
            throw UsageError("unknown option " + quoted(argument), true);
    if (mArguments.size() < min || mArguments.size() > max)
        throw UsageError(mArguments.size() < min ? "missing arguments" : "too many arguments", true);
    return mArguments;
}

Tool::Tool(std::string name, std::string usage) : mName(std::move(name)), mUsage(std::move(usage)) {}

double Tool::elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
}

int Tool::run(int argc, char** argv, const std::function<int(Arguments&)>& work)
{
    mStart = std::chrono::steady_clock::now();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help is searched for before anything is parsed, so it wins even where an option's value
    // would stand.
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            std::printf("usage: %s", mUsage.c_str());
            return 0;
        }
    }
    if (arguments.empty()) {
        std::fprintf(stderr, "usage: %s", mUsage.c_str());
        return 2;
    }
    Arguments parsed(std::move(arguments));
    // Taken out here so that the work's call to positional does not meet it.
    mQuiet = parsed.flag("--quiet");
    mProgress = !mQuiet && isatty(STDERR_FILENO) == 1;
    try {
        return work(parsed);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n", mName.c_str(), e.what());
        if (e.showUsage())
            std::fprintf(stderr, "usage: %s", mUsage.c_str());
        else
            std::fprintf(stderr, "Try '%s --help'.\n", mName.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", mName.c_str(), e.what());
        return 1;
    }
}

void Tool::summary(const std::string& line) const
{
    if (!mQuiet)
        std::printf("%s\n", line.c_str());
}

Progress::Progress(const Tool& tool, std::string things, std::size_t total)
    : mActive(tool.showsProgress() && total > 0), mThings(std::move(things)), mTotal(total),
      mStart(std::chrono::steady_clock::now()), mLastDraw(mStart)
{
}

Progress::~Progress()
{
    finish();
}

void Progress::step(std::size_t count)
{
    update(mDone + count);
}

void Progress::update(std::size_t done)
{
    mDone = done;
    if (!mActive)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 100 ms, except that reaching the total draws at once.
    if (mDone < mTotal && now - mLastDraw < std::chrono::milliseconds(100))
        return;
    mLastDraw = now;
    draw();
}

void Progress::draw()
{
    const double seconds = std::chrono::duration<double>(mLastDraw - mStart).count();
    const double rate = seconds > 0.0 ? static_cast<double>(mDone) / seconds : 0.0;
    // The escape sequence clears to the end of the line, removing what a longer earlier text left
    // there.
    std::fprintf(stderr, "\r%zu / %zu %s, %.1f/s\x1b[K", mDone, mTotal, mThings.c_str(), rate);
    std::fflush(stderr);
}

void Progress::finish()
{
    if (!mActive)
        return;
    // Makes a second call do nothing, so the destructor is harmless after an explicit finish, and
    // later updates draw nothing.
    mActive = false;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
}

std::string formatSeconds(double seconds)
{
    char buffer[48];
    if (seconds < 1.0)
        std::snprintf(buffer, sizeof buffer, "%.0f ms", seconds * 1000.0);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
    return buffer;
}

} // namespace ZylTool
