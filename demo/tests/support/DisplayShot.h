// A picture of the whole X display, read through Xlib and written as an 8-bit RGB PNG.
#pragma once

#include <filesystem>
#include <string>

namespace DisplayShot {

/// Saves the display named by $DISPLAY; false when it cannot be read or written.
bool save(const std::string& path);

/// Numbered pictures of the display, "01-<name>.png" on, in one folder emptied at the start.
class Series {
public:
    explicit Series(const std::filesystem::path& folder) : mFolder(folder)
    {
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    bool shoot(const std::string& name)
    {
        ++mStep;
        const std::string number = (mStep < 10 ? "0" : "") + std::to_string(mStep);
        return save((mFolder / (number + "-" + name + ".png")).string());
    }

private:
    std::filesystem::path mFolder;
    int mStep = 0;
};

} // namespace DisplayShot
