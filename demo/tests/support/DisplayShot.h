// A picture of the whole X display, read through Xlib and written as an 8-bit RGB PNG.
#pragma once

#include <string>

namespace DisplayShot {

/// Saves the display named by $DISPLAY; false when it cannot be read or written.
bool save(const std::string& path);

} // namespace DisplayShot
