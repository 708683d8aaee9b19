#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"

namespace ZylGraphics::Paging {

/// The edge length of a page of a level: size × children ^ lod in double, kept as float.
inline float pageSize(float size, int children, int lod)
{
    return float(std::pow(double(children), double(lod)) * double(size));
}

/// Moves a page-local coordinate into [0, s) and its page index with it; true when the page
/// changed.
/// Mended: the page step used to be one subtraction of s per page in a loop, which never ended
/// for s = 0, for NaN or infinite positions or when p − s rounds back to p; it is now
/// floor(p / s) in double, applied once, and a position that cannot be paged throws.
inline bool normaliseAxis(float& p, int& page, float s, const char* who)
{
    if (!(s > 0.0f) || !std::isfinite(s))
        throw ZylEngine::Exception(std::string("*** ERROR: ") + who + " called with a page size that is not positive.");
    if (!std::isfinite(p))
        throw ZylEngine::Exception(std::string("*** ERROR: ") + who + " called with a position that is not finite.");
    if (p >= 0.0f && p < s)
        return false;
    double steps = std::floor(double(p) / double(s));
    double local = double(p) - steps * double(s);
    float result = float(local);
    if (result >= s) { // rounding of a value just below a page edge
        result = 0.0f;
        steps += 1.0;
    }
    if (result < 0.0f)
        result = 0.0f;
    const double target = double(page) + steps;
    if (target < double(std::numeric_limits<int>::min()) || target > double(std::numeric_limits<int>::max()))
        throw ZylEngine::Exception(std::string("*** ERROR: ") + who + " moved a node beyond the last page.");
    if (steps == 0.0) {
        p = result;
        return false;
    }
    page = int(target);
    p = result;
    return true;
}

/// World coordinate to page and local coordinate: truncation toward zero, then fixed once.
inline void worldToPage(double w, float s, int& page, float& local)
{
    const double q = w / double(s);
    if (!std::isfinite(q) || q >= 2147483647.0 || q <= -2147483648.0)
        throw ZylEngine::Exception("*** ERROR: a world position outside the paged range was converted to a page.");
    page = int(q);
    local = float(w - double(float(page) * s));
    if (local < 0.0f) {
        page -= 1;
        local += s;
    }
}

inline void logEvent(const std::string& line)
{
    if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
        core->log(line, ZylEngine::Services::Event);
}

} // namespace ZylGraphics::Paging
