// zyl-checker: writes the sample's checker texture, a PNG of 256 x 256 texels: 8 x 8 squares of
// light and dark grey and one red marker shaped like a "Γ" in the top-left square pair, so a
// flipped or mirrored texture is told apart from the right one.

#include <cstdio>
#include <exception>
#include <vector>

#include "ZylEngine/Exception.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

namespace {

const char* const Usage =
    "zyl-checker <output.png>\n"
    "  Writes the sample's checker texture: 256 x 256 texels, 8 x 8 squares of light and dark grey\n"
    "  and a red marker shaped like a \"\u0393\" in the top-left corner. The extension picks the\n"
    "  image format (.png, .jpg, .bmp, .tga).\n"
    "options:\n"
    "  -h, --help this text\n";

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-checker", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
    const std::string output = arguments.positional(1, 1)[0];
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
    ZylGraphics::registerImageCodecs();
    ZylGraphics::Image image;
    image.setData(rgba.data(), size, size, 1, ZylGraphics::PixelFormat::RGBA8);
    image.save(output);
    return 0;
    }));
}
