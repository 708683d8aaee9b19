#pragma once
// The GUI on the Direct3D 9 renderer's test environment, for pixel tests and benchmarks.

#include <cstdint>
#include <filesystem>

#include "RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Text/Font.h"

namespace GuiTest {

/// Registers the shader, material and font classes and the image codecs, reads media from the
/// checkout's media/ and the build's generated-media/, opens a headless back buffer of the size,
/// and makes a white pixel the default texture (returned: the caller holds it). The caller then
/// makes the render queue, starts the GUI library and chooses the default theme.
inline ZylEngine::Tools::RefPointer<ZylGraphics::Texture> startGuiOnRenderer(RendererTest::Environment& env, int width,
                                                                            int height,
                                                                            const std::filesystem::path& sourceDir,
                                                                            const std::filesystem::path& binaryDir)
{
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    factory.addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
    factory.addClass<ZylGraphics::Material>("Material", "RefCounted,Object,Serializable");
    ZylGraphics::Font::registerClass();
    ZylGraphics::registerImageCodecs();
    env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("GuiMedia", (sourceDir / "media").string()));
    env.resources().addSource(
        new ZylEngine::IO::FileResourceManagerSource("GuiGenerated", (binaryDir / "generated-media").string()));
    env.openHeadless(width, height);
    // The brush's untextured shapes sample the default texture: a white pixel.
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> white(env.renderer().createTexture());
    ZylGraphics::Image pixel;
    const uint32_t one = 0xFFFFFFFFu;
    pixel.setData(&one, 1, 1, 1, ZylGraphics::PixelFormat::BGRA8);
    white->upload(pixel, false);
    env.resources().setDefaultResource("Texture", white.get());
    return white;
}

} // namespace GuiTest
