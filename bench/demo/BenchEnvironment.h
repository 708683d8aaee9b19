// What the character program's benchmarks run in, beside the private X server of the window
// tests: a temporary home and working folder.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace DemoBench {

/// A temporary folder with "home" and "work" in it, removed at the end; HOME, XDG_CONFIG_HOME
/// and OpenAL's null driver are set for everything started from here on.
class TempHome {
public:
    explicit TempHome(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        mRoot = pattern;
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(work());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
    }
    ~TempHome()
    {
        std::error_code error;
        std::filesystem::remove_all(mRoot, error);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path home() const { return mRoot / "home"; }
    std::filesystem::path work() const { return mRoot / "work"; }

private:
    std::filesystem::path mRoot;
};

/// The number given with "--rounds N" on the command line (at least `least`); `fallback` without it.
inline int roundsArgument(int argc, char** argv, int fallback, int least = 1)
{
    int rounds = fallback;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(least, std::atoi(argv[++i]));
    return rounds;
}

/// Fails unless an X server is set for the program's window (the private one, or DISPLAY given).
inline void requireDisplay()
{
    if (!std::getenv("DISPLAY"))
        throw std::runtime_error("no X server: Xvfb is missing and DISPLAY is not set");
}

/// The machine's one-minute load average, for the report.
inline double loadAverage()
{
    double load[1] = {0.0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

} // namespace DemoBench
