// A picture of the whole X display, read through Xlib and written as an 8-bit RGB PNG.
#include "DisplayShot.h"

#include <cstdint>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"

// Xlib last: its macros (None, Status, ...) would clash with the engine's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace DisplayShot {

namespace {

/// The shift that brings the mask's lowest bit to bit 0, and the mask's width in bits.
void maskShape(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

} // namespace

bool save(const std::string& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* shot = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                             ZPixmap);
    bool saved = false;
    if (shot) {
        int shifts[3], bits[3];
        maskShape(shot->red_mask, shifts[0], bits[0]);
        maskShape(shot->green_mask, shifts[1], bits[1]);
        maskShape(shot->blue_mask, shifts[2], bits[2]);
        std::vector<uint8_t> rgb(size_t(shot->width) * size_t(shot->height) * 3);
        for (int y = 0; y < shot->height; ++y)
            for (int x = 0; x < shot->width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                for (int c = 0; c < 3; ++c) {
                    const unsigned long value = (pixel >> shifts[c]) & ((1ul << bits[c]) - 1);
                    rgb[(size_t(y) * size_t(shot->width) + size_t(x)) * 3 + size_t(c)] =
                        uint8_t(bits[c] > 0 ? value * 255 / ((1ul << bits[c]) - 1) : 0);
                }
            }
        try {
            ZylGraphics::Image image;
            image.setData(rgb.data(), shot->width, shot->height, 1, ZylGraphics::PixelFormat::RGB8);
            image.save(path);
            saved = true;
        } catch (const ZylEngine::Exception&) {
            saved = false;
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return saved;
}

} // namespace DisplayShot
