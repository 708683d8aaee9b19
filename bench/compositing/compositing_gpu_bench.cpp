// Compositing on headless OpenGL (llvmpipe) through the Direct3D 9 renderer, each against the
// same device work issued straight to the Direct3D 9 layer with everything it needs made once:
//   bloom      - bloom.posteffect over a 1920 x 1080 picture into a 1920 x 1080 target: a copy
//                and three quads (bright, blur, combine);
//   compositor - a 512 x 512 texture compositor of 8 tinted layers: a clear and 8 quads.
// llvmpipe rasterises on threads of its own and takes far longer than either side's submitting,
// so each side is timed on the submitting thread's CPU clock; after each, outside the timed part,
// one pixel of the target is read back so the device has finished. Before timing both draw once
// and their pictures are compared pixel by pixel; after every timed frame, untimed, its picture
// is read back and compared with that one too. Pictures that differ stop the benchmark and the
// program exits with status 1. The sides alternate which goes first; the counters give the
// medians and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../support/Check.h"

#include "support/RendererEnvironment.h"
#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9Renderer/D3D9Buffers.h"
#include "ZylD3D9Renderer/D3D9States.h"
#include "ZylD3D9Renderer/D3D9Texture.h"
#include "ZylD3D9Renderer/HLSLProgram.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Compositing/TextureCompositor.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Primitives/PlanePrimitive.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Pass.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Shading/Technique.h"

using namespace ZylGraphics;
using ZylD3D9Renderer::D3D9RenderState;
using ZylD3D9Renderer::D3D9SamplerState;
using ZylD3D9Renderer::D3D9Texture;
using ZylD3D9Renderer::HLSLProgram;
using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// CPU time of the calling thread spent in work.
double seconds(const std::function<void()>& work)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

struct Bench {
    Bench()
    {
        registerImageCodecs();
        env.openHeadless(64, 64);
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        factory.addClass<Shader>("Shader", "RefCounted,Resource");
        factory.addClass<PostEffect>("PostEffect", "RefCounted,Resource");
        env.resources().addSource(
            new ZylEngine::IO::FileResourceManagerSource("core-media", std::string(ZYL_TEST_SOURCE_DIR) + "/media"));
        env.core().addService("GraphicsService", new GraphicsService());
        device = env.renderer().getDevice();
        device->CreateRenderTarget(1, 1, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &tiny, nullptr);
        device->CreateOffscreenPlainSurface(1, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &tinyCopy, nullptr);
    }
    ~Bench()
    {
        if (tiny)
            tiny->Release();
        if (tinyCopy)
            tinyCopy->Release();
    }

    RefPointer<Texture> target(const std::string& name, int width, int height, PixelFormat format)
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        texture->initialize(width, height, 1, 1, format, Texture::TextureType2D);
        return texture;
    }

    RefPointer<Texture> solid(const std::string& name, uint32_t argb)
    {
        RefPointer<Texture> texture(dynamic_cast<Texture*>(env.resources().createResource("Texture", name)));
        Image image;
        std::vector<uint32_t> pixels(64 * 64);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = argb ^ uint32_t(i % 64 < 32 ? 0 : 0x00202020);
        image.setData(pixels.data(), 64, 64, 1, PixelFormat::BGRA8);
        texture->upload(image, false);
        texture->setLoaded(true);
        return texture;
    }

    /// Reads one pixel of the texture back: the device has finished everything before it.
    void finish(Texture* texture)
    {
        device->StretchRect(surfaceOf(texture), nullptr, tiny, nullptr, D3DTEXF_NONE);
        device->GetRenderTargetData(tiny, tinyCopy);
    }

    static IDirect3DSurface9* surfaceOf(Texture* texture) { return dynamic_cast<D3D9Texture&>(*texture).getSurface(0); }

    Image read(Texture* texture)
    {
        Image image;
        texture->save(image);
        return image;
    }

    static bool samePicture(const Image& a, const Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;
        for (int y = 0; y < a.getHeight(); ++y) {
            for (int x = 0; x < a.getWidth(); ++x) {
                const unsigned char* p = a.getPixelBytes(x, y);
                const unsigned char* q = b.getPixelBytes(x, y);
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(p[c]) - int(q[c])) > 1) {
                        std::fprintf(stderr, "pictures differ at (%d, %d): %d %d %d %d against %d %d %d %d\n", x, y,
                                     p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]);
                        return false;
                    }
            }
        }
        return true;
    }

    /// The check of a side's timed frame: empty when its picture is right, else what is wrong.
    using Check = std::function<std::string()>;

    /// A check that the texture holds `reference` (the picture both sides drew before timing).
    Check holds(Texture* texture, const Image& reference, const std::string& side)
    {
        return [this, texture, &reference, side]() -> std::string {
            if (samePicture(read(texture), reference))
                return {};
            return side + "'s timed frame differs from the picture both sides drew before timing";
        };
    }

    /// drain: makes the device finish, run untimed after each side; then, untimed too, the
    /// side's check, and a wrong frame stops the benchmark. prepare, when given, sets the
    /// targets up as they were for the pictures drawn before timing, untimed and drained before
    /// each side.
    void compare(benchmark::State& state, const std::function<void()>& ours, const Check& checkOurs,
                 const std::function<void()>& layer, const Check& checkLayer, const std::function<void()>& drain,
                 const std::function<void()>& prepare = nullptr)
    {
        std::vector<double> a, b;
        bool oursFirst = true;
        std::string wrong;
        auto timed = [&](const std::function<void()>& work, const Check& check) {
            if (prepare) {
                prepare();
                drain();
            }
            const double time = seconds(work);
            drain();
            if (wrong.empty())
                wrong = check();
            return time;
        };
        for (auto _ : state) {
            if (oursFirst) {
                a.push_back(timed(ours, checkOurs));
                b.push_back(timed(layer, checkLayer));
            } else {
                b.push_back(timed(layer, checkLayer));
                a.push_back(timed(ours, checkOurs));
            }
            oursFirst = !oursFirst;
            if (!wrong.empty()) {
                ZylBench::fail(state, wrong);
                return;
            }
        }
        state.counters["ours_ms"] = median(a) * 1e3;
        state.counters["layer_ms"] = median(b) * 1e3;
        state.counters["ratio"] = median(b) > 0.0 ? median(a) / median(b) : 0.0;
    }

    RendererTest::Environment env;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* tiny = nullptr;
    IDirect3DSurface9* tinyCopy = nullptr;
};

/// One pass of a material, issued to the device: render state, program, constants, sampler.
struct LayerPass {
    D3D9RenderState* state = nullptr;
    HLSLProgram* program = nullptr;
    D3D9SamplerState* sampler = nullptr;
    UINT unit = 0;
    std::vector<std::pair<D3DXHANDLE, std::vector<float>>> constants;

    LayerPass(Material& material, const std::vector<std::pair<const char*, std::vector<float>>>& values)
    {
        material.updateCache();
        Pass* pass = material.getRenderTechnique()->getPass(0);
        state = dynamic_cast<D3D9RenderState*>(pass->getRenderState());
        program = dynamic_cast<HLSLProgram*>(pass->getProgram());
        sampler = dynamic_cast<D3D9SamplerState*>(pass->getSamplers().at(0).state.get());
        ID3DXConstantTable* table = program->getPixelConstants();
        unit = table->GetSamplerIndex(table->GetConstantByName(nullptr, pass->getSamplers().at(0).programSamplerName.c_str()));
        for (const auto& [name, floats] : values)
            constants.emplace_back(table->GetConstantByName(nullptr, name), floats);
    }

    void issue(IDirect3DDevice9* device, ZylD3D9Renderer::D3D9Renderer& renderer, Texture* texture,
               const std::vector<float>* override = nullptr)
    {
        state->apply(device, false);
        for (const auto& [handle, floats] : constants) {
            const std::vector<float>& v = override ? *override : floats;
            program->getPixelConstants()->SetFloatArray(device, handle, v.data(), UINT(v.size()));
        }
        device->SetTexture(unit, dynamic_cast<D3D9Texture&>(*texture).getBaseTexture());
        sampler->apply(int(unit), texture, &renderer, device);
        device->SetVertexShader(program->getVertexShader());
        device->SetPixelShader(program->getPixelShader());
    }
};

void bloom(benchmark::State& state)
{
    Bench bench;
    auto& renderer = bench.env.renderer();
    auto* effect = dynamic_cast<PostEffect*>(
        bench.env.resources().getFileResource("PostEffect", "core/posteffects/bloom.posteffect"));
    RefPointer<Texture> picture = bench.target("picture", 1920, 1080, PixelFormat::RGBA8);
    RefPointer<Texture> out = bench.target("out", 1920, 1080, PixelFormat::RGBA8);
    // A picture with edges: bright blocks of several sizes on a dark ground, so the bright pass,
    // the blur and the combine all change pixels near every edge.
    std::vector<D3DRECT> blocks;
    for (int i = 0; i < 48; ++i) {
        const LONG x = (i * 397) % 1800, y = (i * 211) % 1000, w = 8 + (i * 37) % 120, h = 6 + (i * 53) % 80;
        blocks.push_back(D3DRECT{x, y, x + w, y + h});
    }
    auto paint = [&] {
        renderer.setRenderTarget(0, picture.get(), 0, true);
        renderer.setClearColor(Color(0.15f, 0.1f, 0.2f, 1.0f));
        renderer.clear(ClearColor);
        bench.device->SetRenderTarget(0, Bench::surfaceOf(picture.get()));
        bench.device->Clear(DWORD(blocks.size() / 2), blocks.data(), D3DCLEAR_TARGET, 0xFFF0E060u, 1.0f, 0);
        bench.device->Clear(DWORD(blocks.size() - blocks.size() / 2), blocks.data() + blocks.size() / 2,
                            D3DCLEAR_TARGET, 0xFF60C0F0u, 1.0f, 0);
        renderer.setRenderTarget(0, out.get(), 0, true);
        renderer.setClearColor(Color(0.1f, 0.1f, 0.2f, 1.0f));
        renderer.clear(ClearColor);
    };

    // Ours: the post effect, as a render stage runs it.
    auto ours = [&] { effect->render(renderer, picture.get(), out.get()); };

    // The layer: the same copy and quads, with the intermediate textures made once.
    RefPointer<Texture> sceneCopy = bench.target("direct_scene", 1920, 1080, PixelFormat::RGBA8);
    RefPointer<Texture> a = bench.target("direct_a", 480, 270, PixelFormat::RGBA8);
    RefPointer<Texture> b = bench.target("direct_b", 480, 270, PixelFormat::RGBA8);
    auto materialOf = [&](int step) { return dynamic_cast<MaterialPostEffectStep*>(effect->getStep(step))->getMaterial(); };
    LayerPass bright(*materialOf(1), {{"strength", {0.6f}}});
    LayerPass blur(*materialOf(2), {{"radius", {0.008f}}});
    LayerPass combine(*materialOf(3), {{"glow", {0.36f}}, {"viberance", {1.0f}}, {"contrast", {1.0f}}});
    IDirect3DDevice9* device = bench.device;
    IDirect3DVertexDeclaration9* quadDeclaration =
        dynamic_cast<ZylD3D9Renderer::D3D9VertexDeclaration&>(*renderer.getQuadDeclaration()).getD3DDeclaration();
    IDirect3DVertexBuffer9* quad =
        dynamic_cast<ZylD3D9Renderer::D3D9VertexBuffer&>(*renderer.getQuadBuffer()).getD3DVertexBuffer();
    auto drawQuad = [&] {
        device->SetVertexDeclaration(quadDeclaration);
        device->SetStreamSource(0, quad, 0, 20);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    };
    auto layer = [&] {
        device->StretchRect(Bench::surfaceOf(picture.get()), nullptr, Bench::surfaceOf(sceneCopy.get()), nullptr,
                            D3DTEXF_NONE);
        device->SetRenderTarget(0, Bench::surfaceOf(a.get()));
        bright.issue(device, renderer, sceneCopy.get());
        drawQuad();
        device->SetRenderTarget(0, Bench::surfaceOf(b.get()));
        blur.issue(device, renderer, a.get());
        drawQuad();
        device->SetRenderTarget(0, Bench::surfaceOf(out.get()));
        combine.issue(device, renderer, b.get());
        drawQuad();
    };

    paint();
    ours();
    bench.finish(out.get());
    const Image oursPicture = bench.read(out.get());
    paint();
    layer();
    bench.finish(out.get());
    const Image layerPicture = bench.read(out.get());
    if (!Bench::samePicture(oursPicture, layerPicture)) {
        ZylBench::fail(state, "the post effect's and the layer's pictures differ");
        return;
    }
    // The combine adds onto what the target holds: each timed side starts from the painted
    // picture and target, as the two pictures above did.
    bench.compare(state, ours, bench.holds(out.get(), oursPicture, "the post effect"), layer,
                  bench.holds(out.get(), oursPicture, "the layer"), [&] { bench.finish(out.get()); }, paint);
}

void BM_BloomAgainstLayer(benchmark::State& state)
{
    try {
        bloom(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    }
}
BENCHMARK(BM_BloomAgainstLayer)->Unit(benchmark::kMillisecond)->Iterations(30);

void compositor(benchmark::State& state)
{
    Bench bench;
    auto& renderer = bench.env.renderer();
    RefPointer<TextureCompositor> compositor(new TextureCompositor("bench-skin", ZylEngine::Math::Vector2(512, 512)));
    std::vector<RefPointer<Texture>> textures;
    std::vector<std::vector<float>> colours;
    for (int i = 0; i < 8; ++i) {
        textures.push_back(bench.solid("layer" + std::to_string(i), 0xFF000000u | uint32_t(i * 0x1F3D5B)));
        const Color colour(0.2f + 0.1f * float(i), 1.0f - 0.1f * float(i), 0.5f, 0.6f);
        colours.push_back({colour.r, colour.g, colour.b, colour.a});
        compositor->addLayer(new TextureCompositeLayer(textures.back().get(), colour, Color(0, 0, 0, 1),
                                                       ZylEngine::Math::Vector2(1, 1), ZylEngine::Math::Vector2(0, 0),
                                                       BlendAlpha, BlendAdditive, i),
                             "layer" + std::to_string(i));
    }
    Texture* output = compositor->getOutputTexture();
    auto ours = [&] {
        compositor->flagAllLayersDirty();
        compositor->build();
    };

    // The layer: the same clear and quads, the plane and the pass made once.
    RefPointer<Material> material(new Material());
    material->setShader("core/shaders/composite.shader");
    material->setActiveTechnique("alpha_add");
    LayerPass pass(*material, {{"layerColor", {1, 1, 1, 1}}});
    ID3DXConstantTable* table = pass.program->getPixelConstants();
    const D3DXHANDLE dark = table->GetConstantByName(nullptr, "layerDarkColor");
    const float darkColour[4] = {0, 0, 0, 1};
    RefPointer<PlanePrimitive> plane(new PlanePrimitive());
    ZylEngine::Math::Quaternion rotation;
    rotation.setRotationX(1.5707964f);
    const ZylEngine::Math::Vector3 offset(2.0f * renderer.getTexelXOffset() / 512.0f,
                                          2.0f * renderer.getTexelYOffset() / 512.0f, 0.0f);
    plane->build(2.0f, 2.0f, 1.0f, 1.0f, 1, 1, offset, &rotation);
    IDirect3DDevice9* device = bench.device;
    IDirect3DVertexDeclaration9* declaration =
        dynamic_cast<ZylD3D9Renderer::D3D9VertexDeclaration&>(*plane->getVertexDeclaration()).getD3DDeclaration();
    IDirect3DVertexBuffer9* vertices =
        dynamic_cast<ZylD3D9Renderer::D3D9VertexBuffer&>(*plane->getVertexBuffer()).getD3DVertexBuffer();
    IDirect3DIndexBuffer9* indices =
        dynamic_cast<ZylD3D9Renderer::D3D9IndexBuffer&>(*plane->getIndexBuffer()).getD3DIndexBuffer();
    const RenderOp& op = plane->getRenderOp();
    const UINT stride = UINT(plane->getVertexDeclaration()->getVertexSize());
    auto layer = [&] {
        device->SetRenderTarget(0, Bench::surfaceOf(output));
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
        device->BeginScene();
        for (size_t i = 0; i < textures.size(); ++i) {
            pass.issue(device, renderer, textures[i].get(), &colours[i]);
            table->SetFloatArray(device, dark, darkColour, 4);
            device->SetVertexDeclaration(declaration);
            device->SetStreamSource(0, vertices, 0, stride);
            device->SetIndices(indices);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(op.vertexCount), 0, UINT(op.indexCount / 3));
        }
        device->EndScene();
    };

    ours();
    bench.finish(output);
    const Image oursPicture = bench.read(output);
    layer();
    bench.finish(output);
    const Image layerPicture = bench.read(output);
    if (!Bench::samePicture(oursPicture, layerPicture)) {
        ZylBench::fail(state, "the compositor's and the layer's pictures differ");
        return;
    }
    bench.compare(state, ours, bench.holds(output, oursPicture, "the compositor"), layer,
                  bench.holds(output, oursPicture, "the layer"), [&] { bench.finish(output); });
}

void BM_TextureCompositorAgainstLayer(benchmark::State& state)
{
    try {
        compositor(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    }
}
BENCHMARK(BM_TextureCompositorAgainstLayer)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

ZYL_BENCHMARK_MAIN();
