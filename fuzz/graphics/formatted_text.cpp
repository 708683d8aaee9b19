// Formatted-text markup: words, colour, font and picture tags, laid out with a real font.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "RecordingRenderer.h"
#include "ShadingSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Images/PNGImageCodec.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylGraphics/Text/FormattedText.h"
#include "ZylGraphics/Text/FormattedTextElement.h"

namespace {
// Lays out each input as markup 200 units wide, against one font and one media folder that are set
// up once and shared by all inputs. Elements made for an input die with it, and the cleanup steps
// afterwards keep resources, buffers and the call log from piling up over a long run.
ShadingTest::ShadingEnvironment* environment = nullptr;
ZylEngine::Tools::RefPointer<ZylGraphics::Font> font;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLog();
    environment = new ShadingTest::ShadingEnvironment();
    // copy_file throws when the source is missing, and nothing here catches it, so the run ends at
    // startup.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               environment->folder() / "f.ttf");
    ZylGraphics::Image picture;
    picture.setData(nullptr, 8, 8, 1, ZylGraphics::PixelFormat::RGBA8, 0);
    ZylEngine::IO::MemoryStream png;
    ZylGraphics::PNGImageCodec().encode(picture, png);
    // The length is passed explicitly because PNG data contains zero bytes, which would cut a
    // plain C string short.
    environment->writeFile("i.png", std::string(png.getData(), static_cast<size_t>(png.getSize())));
    ZylGraphics::Font::registerClass();
    ZylGraphics::registerImageCodecs();
    // If the resource is not a Font, the cast gives null and every input then returns early.
    font = dynamic_cast<ZylGraphics::Font*>(environment->resources().getFileResource("Font", "f.ttf|12"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!font)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::vector<ZylEngine::Tools::RefPointer<ZylGraphics::FormattedTextElement>> elements;
        ZylEngine::Math::Rectangle bounds;
        ZylGraphics::formatText(text, font.get(), ZylEngine::Math::Color(1, 1, 1, 1), 0, 200, elements, bounds);
    } catch (const ZylEngine::Exception&) {
    }
    // Runs after the try block, when the elements and the references they hold are already gone.
    environment->resources().cleanup(true);
    // What a frame's end would do: buffers nothing holds any more are dropped, and the
    // recording renderer's call log keeps only one input's calls.
    if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
        buffers->flush();
    RecordingTest::currentLog()->clear();
    return 0;
}
