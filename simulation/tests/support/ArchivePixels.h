// The headless scene in which the pixel tests draw the archive's objects for real: the Direct3D 9
// renderer on OpenGL (headless EGL) with the built media archive as its resource source, the
// graphics service's parameter providers, the simulation library, a square picture target and
// one directional light. Only for tests built with the renderer (ZYL_HAVE_D3D9_RENDERER).
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "RendererEnvironment.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"

namespace SimulationTest {

class ArchivePixels : public ::testing::Test {
protected:
    /// Opens the scene with a size × size picture target, lit from the direction; skinned
    /// scenes also get the skin palette for skeletal meshes.
    void openArchiveScene(int size, const ZylEngine::Math::Vector3& lightDirection, bool skinned)
    {
        using namespace ZylGraphics;
        registerImageCodecs();
        env.openHeadless(size, size);
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        factory.addClass<Shader>("Shader", "RefCounted,Resource");
        factory.addClass<Mesh>("Mesh", "RefCounted,Resource");
        pool = new ZylEngine::Services::ThreadPool(2);
        env.core().addService("ThreadPool", pool.get());
        auto* archive = new ZylEngine::IO::Archiver(
            "archive", std::string(ZYL_TEST_BINARY_DIR) + "/bin/SerkalaCharacterDemo.data", true);
        archive->initialize();
        env.resources().addSource(archive);
        service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
        if (skinned)
            service->setParameterProvider("skinPalette", new SkinPaletteProgramParamProvider());
        service->setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
        service->setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
        service->setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
        service->setParameterProvider("eyepos", new EyePosProgramParamProvider());
        service->setParameterProvider("opacity", new OpacityProgramParamProvider());
        registerSimulationLibrary(env.core());
        target = ZylEngine::Tools::RefPointer<Texture>(
            dynamic_cast<Texture*>(env.resources().createResource("Texture", "picture")));
        target->initialize(size, size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        Renderer& r = env.renderer();
        r.setGlobalLightDirection(lightDirection.normalizedCopy());
        r.setGlobalLightDiffuse(ZylEngine::Math::Color(0.8f, 0.8f, 0.8f, 1.0f));
        r.setGlobalLightAmbient(ZylEngine::Math::Color(0.35f, 0.35f, 0.38f, 1.0f));
        r.setOpacity(1.0f);
    }

    /// The picture target read back; kept opaque as <build>/<folder>/<picture>.png for a person
    /// to look at.
    ZylGraphics::Image takePicture(const std::string& folder, const std::string& picture)
    {
        ZylGraphics::Image image;
        target->save(image);
        ZylGraphics::Image opaque(image);
        opaque.setAlpha(1.0f);
        const auto path = std::filesystem::path(ZYL_TEST_BINARY_DIR) / folder;
        std::filesystem::create_directories(path);
        opaque.save((path / (picture + ".png")).string());
        return image;
    }

    RendererTest::Environment env;
    ZylEngine::Tools::RefPointer<ZylEngine::Services::ThreadPool> pool;
    ZylGraphics::GraphicsService* service = nullptr;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> target;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> camera{new ZylGraphics::Camera()};
};

} // namespace SimulationTest
