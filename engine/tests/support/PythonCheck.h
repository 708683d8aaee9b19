#pragma once

// Runs a Python 3 script over files the test wrote, so that texts the engine writes or reads
// are judged by a standard JSON or XML reader that is no part of the engine.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace ZylTest {

/// The bytes as lower-case hex, how the checks compare texts without escaping them.
inline std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline bool pythonAvailable()
{
    return std::system("python3 -c 'import json, xml.etree.ElementTree' >/dev/null 2>&1") == 0;
}

/// A fresh folder for one check, removed with the object.
class PythonFolder {
public:
    explicit PythonFolder(const std::string& name)
        : mPath(std::filesystem::temp_directory_path() / ("zyl_py_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~PythonFolder() { std::filesystem::remove_all(mPath); }
    PythonFolder(const PythonFolder&) = delete;
    PythonFolder& operator=(const PythonFolder&) = delete;

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(mPath / name, std::ios::binary) << bytes;
    }

    /// Runs the script with the folder as its one argument; returns what it printed.
    std::string run(const std::string& script) const
    {
        write("check.py", script);
        const std::string command = "python3 '" + (mPath / "check.py").string() + "' '" + mPath.string() + "' 2>&1";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 4096> buffer;
            size_t count;
            while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                output.append(buffer.data(), count);
            ::pclose(pipe);
        }
        return output;
    }

private:
    std::filesystem::path mPath;
};

} // namespace ZylTest
