// Post-effect files: parsed, then their texture sizes worked out for an input texture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/PostEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CompositingFuzz::core();
    ZylEngine::Tools::RefPointer<ZylGraphics::PostEffect> effect(new ZylGraphics::PostEffect());
    try {
        effect->parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const ZylEngine::Exception&) {
        // A clear error is the answer to a malformed file; what was read stays usable.
    }
    try {
        ZylEngine::Tools::RefPointer<CompositingFuzz::PlainTexture> input(new CompositingFuzz::PlainTexture());
        input->initialize(1920, 1080, 1, 1, ZylGraphics::PixelFormat::RGBA8, ZylGraphics::Texture::TextureType2D);
        effect->prepareTextures(input.get());
        for (const auto& texture : effect->getTextures()) {
            if (texture->getWidth() < 1 || texture->getHeight() < 1 ||
                texture->getWidth() > ZylGraphics::PostEffect::MaxTextureSize ||
                texture->getHeight() > ZylGraphics::PostEffect::MaxTextureSize)
                __builtin_trap();
        }
    } catch (const ZylEngine::Exception&) {
    }
    effect->clear();
    CompositingFuzz::resources().cleanup(true);
    return 0;
}
