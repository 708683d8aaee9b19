/*
 * Base for a device depth surface: it holds the size, and a back-end's recreate builds the surface
 * to match.
 */
#pragma once

#include <cstdint>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylGraphics {

class DepthBuffer : public ZylEngine::Base::RefCounted {
public:
    DepthBuffer() = default;
    DepthBuffer(const DepthBuffer&) = delete;
    DepthBuffer& operator=(const DepthBuffer&) = delete;
    ~DepthBuffer() override = default;

    /// Rebuilds the surface for the current size.
    virtual void recreate() = 0;
    virtual void releaseResource() {}
    virtual void restoreResource() {}

    void setSize(int width, int height)
    {
        // Both sides are stored first because recreate takes no arguments; it runs even when the
        // size is unchanged.
        mWidth = width;
        mHeight = height;
        recreate();
    }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }

protected:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

} // namespace ZylGraphics
