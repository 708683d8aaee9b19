// zylchecker: writes the sample's checker texture, a PNG of 256 x 256 texels: 8 x 8 squares of
// light and dark grey and one red marker shaped like a "Γ" in the top-left square pair, so a
// flipped or mirrored texture is told apart from the right one.
//
//   zylchecker <output.png>

#include <cstdio>
#include <exception>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zylchecker <output.png>\n");
        return 2;
    }
    constexpr int size = 256, square = 32;
    std::vector<unsigned char> rgba(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &rgba[(y * size + x) * 4];
            const bool light = ((x / square) + (y / square)) % 2 == 0;
            const unsigned char grey = light ? 220 : 90;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
            const bool bar = y >= 16 && y < 40 && x >= 16 && x < 112;  // top bar, to the right
            const bool post = x >= 16 && x < 40 && y >= 16 && y < 128; // left post, downwards
            if (bar || post) {
                p[0] = 220;
                p[1] = 30;
                p[2] = 30;
            }
        }
    try {
        ZylGraphics::registerImageCodecs();
        ZylGraphics::Image image;
        image.setData(rgba.data(), size, size, 1, ZylGraphics::PixelFormat::RGBA8);
        image.save(argv[1]);
    } catch (const ZylEngine::Exception& error) {
        std::fprintf(stderr, "zylchecker: %s\n", error.getMessage().c_str());
        return 1;
    }
    return 0;
}
