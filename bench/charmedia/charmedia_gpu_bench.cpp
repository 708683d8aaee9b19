// The full character through the Direct3D 9 renderer on headless OpenGL (Mesa llvmpipe): the
// 7 part meshes (both sexes' bodies and clothes, eyes, both hair styles) skinned by 33 bones
// with the fur and eye shaders, against the same meshes drawn unskinned (the common shader's
// static program reads position, normal and texture coordinate of the same vertex buffers, no
// palette). Each frame clears a 512 x 512 target, draws the 7 meshes and reads the target back,
// so the device has finished. The sides alternate which goes first; the counters give the
// medians, frames per second and the ratio skinned / unskinned.
//
// Each side's first frame, untimed, must show the character (pixels other than the clear
// colour), and every timed frame's picture, compared untimed, must be that side's first frame
// again; a frame that differs stops the benchmark and the program exits with status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/Check.h"

#include "CharacterMedia.h"
#include "support/RendererEnvironment.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/Animation.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Mesh/Mesh.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Mesh/MeshLOD.h"
#include "ZylGraphics/Mesh/Skeleton.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

constexpr int Size = 512;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Bench {
    Bench()
    {
        registerImageCodecs();
        env.openHeadless(Size, Size);
        ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        auto* service = new GraphicsService();
        env.core().addService("GraphicsService", service);
        service->setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
        service->setParameterProvider("modelMatrix", new ModelProgramParamProvider());
        service->setParameterProvider("skinPalette", new SkinPaletteProgramParamProvider());
        service->setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
        service->setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
        service->setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
        service->setParameterProvider("eyepos", new EyePosProgramParamProvider());
        service->setParameterProvider("opacity", new OpacityProgramParamProvider());

        Renderer& r = env.renderer();
        r.setGlobalLightDirection(Vector3(-0.3f, -0.4f, -0.85f).normalizedCopy());
        r.setGlobalLightDiffuse(Color(0.8f, 0.8f, 0.8f, 1.0f));
        r.setGlobalLightAmbient(Color(0.35f, 0.35f, 0.38f, 1.0f));
        r.setOpacity(1.0f);
        Matrix view(true);
        view.m[14] = -100.0f;
        Matrix projection(true);
        projection.m[0] = projection.m[5] = 1.0f / 40.0f;
        projection.m[10] = -1.0f / 200.0f;
        projection.m[13] = -36.0f / 40.0f;
        projection.m[14] = 0.0f;
        r.setTransform(projection, TransformProjection);
        r.setTransform(view, TransformView);
        r.setTransform(Matrix(true), TransformModel);

        target = RefPointer<Texture>(dynamic_cast<Texture*>(env.resources().createResource("Texture", "target")));
        target->initialize(Size, Size, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
        Image whiteImage;
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        whiteImage.setData(pixels.data(), 16, 16, 1, PixelFormat::BGRA8);
        white = RefPointer<Texture>(dynamic_cast<Texture*>(env.resources().createResource("Texture", "white")));
        white->upload(whiteImage, false);
        white->setLoaded(true);
        env.resources().setDefaultResource("Texture", white.get());

        // The skeleton posed by Idle at 1 s; its palette is rebuilt for every skinned draw.
        RefPointer<Mesh> skeletonMesh = load("skeleton");
        MeshLOD& source = *skeletonMesh->getLOD(0);
        skeleton = new Skeleton();
        source.getSkeleton()->clone(*skeleton);
        idle = new ZylEngine::Tools::Animation();
        source.getAnimationMap().at("Idle")->clone(idle.get());
        for (auto& [bone, object] : idle->getObjects())
            object->setObject(skeleton->findBone(bone));
        idle->setCurrentTime(1.0f);

        for (const std::string& part : CharacterMedia::partNames()) {
            RefPointer<Mesh> mesh = load(part);
            RefPointer<Material> fur(new Material());
            fur->setShader(part == "eyes" ? "shaders/eye.shader" : "shaders/fur_base.shader");
            fur->setTexture("diffusetexture", white.get());
            RefPointer<Material> plain(new Material());
            plain->setShader("shaders/common.shader");
            plain->setTexture("diffusetexture", white.get());
            skinned.emplace_back(new MeshInstance());
            skinned.back()->setMesh(mesh.get());
            skinned.back()->setMaterial(fur.get());
            skinned.back()->setSkeleton(skeleton.get());
            unskinned.emplace_back(new MeshInstance());
            unskinned.back()->setMesh(mesh.get());
            unskinned.back()->setMaterial(plain.get());
        }
    }

    RefPointer<Mesh> load(const std::string& part)
    {
        std::ifstream in(std::string(ZYL_CHARACTER_MEDIA_DIR) + "/characters/veskari/meshes/" + part + ".mesh",
                         std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        RefPointer<Mesh> mesh(new Mesh());
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        mesh->_finalize(&stream, nullptr);
        mesh->setLoaded(true);
        return mesh;
    }

    /// Draws one frame and reads it back into `image` (an empty one).
    void frame(std::vector<RefPointer<MeshInstance>>& instances, Image& image)
    {
        Renderer& r = env.renderer();
        r.setRenderTarget(0, target.get(), 0, true);
        r.setClearColor(Color(0.1f, 0.12f, 0.16f, 1.0f));
        r.clear(ClearColor | ClearDepth);
        for (auto& instance : instances)
            instance->render(r, *camera);
        target->save(image);
        benchmark::DoNotOptimize(image.getData());
    }

    /// Pixels whose channels differ from the reference's by more than 1 (0 for the same picture;
    /// every pixel when the sizes differ).
    static long differingPixels(const Image& picture, const Image& reference)
    {
        if (picture.getWidth() != reference.getWidth() || picture.getHeight() != reference.getHeight())
            return long(std::max(1, reference.getWidth() * reference.getHeight()));
        long differing = 0;
        for (int y = 0; y < reference.getHeight(); ++y)
            for (int x = 0; x < reference.getWidth(); ++x) {
                const unsigned char* p = picture.getPixelBytes(x, y);
                const unsigned char* q = reference.getPixelBytes(x, y);
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(p[c]) - int(q[c])) > 1) {
                        ++differing;
                        break;
                    }
            }
        return differing;
    }

    /// Pixels other than the clear colour's (the first pixel, a corner the character leaves).
    static long drawnPixels(const Image& picture)
    {
        if (picture.getWidth() <= 0 || picture.getHeight() <= 0)
            return 0;
        const unsigned char* ground = picture.getPixelBytes(0, 0);
        long drawn = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x) {
                const unsigned char* p = picture.getPixelBytes(x, y);
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(p[c]) - int(ground[c])) > 1) {
                        ++drawn;
                        break;
                    }
            }
        return drawn;
    }

    RendererTest::Environment env;
    RefPointer<Texture> target, white;
    RefPointer<Skeleton> skeleton;
    RefPointer<ZylEngine::Tools::Animation> idle;
    RefPointer<Camera> camera{new Camera()};
    std::vector<RefPointer<MeshInstance>> skinned, unskinned;
};

void BM_CharacterFrameSkinnedVsUnskinned(benchmark::State& state)
{
    Bench bench;
    // Shaders and buffers ready before timing; these frames are what the timed ones must show.
    Image skinnedFirstFrame, unskinnedFirstFrame;
    bench.frame(bench.skinned, skinnedFirstFrame);
    bench.frame(bench.unskinned, unskinnedFirstFrame);
    // The character covers far more than a hundredth of the target on either side.
    constexpr long Least = Size * Size / 100;
    if (const long drawn = Bench::drawnPixels(skinnedFirstFrame); drawn < Least) {
        ZylBench::fail(state, "the skinned frame shows " + std::to_string(drawn) + " pixels of the character");
        return;
    }
    if (const long drawn = Bench::drawnPixels(unskinnedFirstFrame); drawn < Least) {
        ZylBench::fail(state, "the unskinned frame shows " + std::to_string(drawn) + " pixels of the character");
        return;
    }
    std::string wrong;
    const auto check = [&](const Image& picture, const Image& reference, const char* side) {
        if (const long differing = Bench::differingPixels(picture, reference); differing > 0 && wrong.empty())
            wrong = std::string("a timed ") + side + " frame differs from the first in " + std::to_string(differing) +
                    " pixels";
    };
    std::vector<double> a, b;
    bool skinnedFirst = true;
    for (auto _ : state) {
        Image skinnedPicture, unskinnedPicture;
        if (skinnedFirst) {
            a.push_back(seconds([&] { bench.frame(bench.skinned, skinnedPicture); }));
            b.push_back(seconds([&] { bench.frame(bench.unskinned, unskinnedPicture); }));
        } else {
            b.push_back(seconds([&] { bench.frame(bench.unskinned, unskinnedPicture); }));
            a.push_back(seconds([&] { bench.frame(bench.skinned, skinnedPicture); }));
        }
        skinnedFirst = !skinnedFirst;
        check(skinnedPicture, skinnedFirstFrame, "skinned");
        check(unskinnedPicture, unskinnedFirstFrame, "unskinned");
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            return;
        }
    }
    state.counters["skinned_ms"] = median(a) * 1e3;
    state.counters["unskinned_ms"] = median(b) * 1e3;
    state.counters["skinned_fps"] = median(a) > 0.0 ? 1.0 / median(a) : 0.0;
    state.counters["unskinned_fps"] = median(b) > 0.0 ? 1.0 / median(b) : 0.0;
    state.counters["ratio"] = median(b) > 0.0 ? median(a) / median(b) : 0.0;
}
BENCHMARK(BM_CharacterFrameSkinnedVsUnskinned)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
