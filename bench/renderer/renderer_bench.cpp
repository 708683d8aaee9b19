// A frame of 1,000 lit, textured cubes, three ways, each frame the same work:
//   renderer  - the Direct3D 9 renderer: per cube the matrix, the buffers and render(op, material),
//               whose walk activates the pass (render state, parameters, sampler, program) and draws;
//   layer     - the same device calls issued straight to the Direct3D 9 layer;
//   recording - the renderer's walk on the graphics tests' recording renderer (no device).
// The renderer and layer frames run alternately in one benchmark; the report gives each side's
// median frame time, frames/s, draw calls/s and the ratio of medians (goal: renderer >= 0.8 of the
// layer's rate). Frames are timed on the submitting thread's CPU clock with the GPU drained after
// each, outside the timed part. After each timed frame, untimed, the frame is read back, and after
// every round the two sides' pictures must be the same (support/Check.h); a difference stops the
// benchmark and the program exits with status 1. The recording renderer's frames must each issue
// a draw of every cube.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include <EGL/egl.h>

#include "ShadingSupport.h"
#include "../support/Check.h"
#include "support/RendererEnvironment.h"
#include "ZylD3D9/D3DX9.h"
#include "ZylD3D9Renderer/D3D9Buffers.h"
#include "ZylD3D9Renderer/D3D9States.h"
#include "ZylD3D9Renderer/D3D9Texture.h"
#include "ZylD3D9Renderer/HLSLProgram.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"

using ZylEngine::Tools::RefPointer;
using namespace ZylGraphics;

namespace {

constexpr int kCubes = 1000;
constexpr int kSize = 256;

const char* kProgram = R"([vertexcode:hlsl]
float4x4 worldViewProj;
struct Output { float4 position : POSITION; float2 uv : TEXCOORD0; float3 normal : TEXCOORD1; };
Output main(float3 position : POSITION, float2 uv : TEXCOORD0, float3 normal : NORMAL) {
    Output o;
    o.position = mul(float4(position, 1.0), worldViewProj);
    o.uv = uv;
    o.normal = normal;
    return o;
}
[fragmentcode:hlsl]
sampler2D diffuseTexture;
float4 shading;
float4 main(float2 uv : TEXCOORD0, float3 normal : TEXCOORD1) : COLOR0 {
    float light = 0.3 + 0.7 * saturate(dot(normalize(normal), normalize(float3(0.3, 0.5, -1.0))));
    return tex2D(diffuseTexture, uv) * shading * light;
}
)";

const char* kShader = R"(begin texture diffusetexture
end
begin color shading
	value "1 0.9 0.8 1"
end
begin render_state solid
	depth_test less_equal
	cull_mode none
end
begin sampler_state surface
	filter linear
	address_mode repeat
end
begin technique Default
	begin pass
		program 3.0 bench.hlsl
		render_state solid
		param shading shading
		begin sampler diffuseTexture
			state surface
			texture diffusetexture
		end
	end
end
)";

struct CubeGeometry {
    std::vector<float> vertices; // position, uv, normal
    std::vector<uint16_t> indices;
};

CubeGeometry makeCube()
{
    CubeGeometry cube;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        // Two axes across the face.
        const int a = (f / 2 + 1) % 3, b = (f / 2 + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            float p[3] = {n[f][0] * 0.5f, n[f][1] * 0.5f, n[f][2] * 0.5f};
            const float u = (corner == 1 || corner == 2) ? 1.0f : 0.0f, v = corner >= 2 ? 1.0f : 0.0f;
            p[a] = u - 0.5f;
            p[b] = v - 0.5f;
            cube.vertices.insert(cube.vertices.end(), {p[0], p[1], p[2], u, v, n[f][0], n[f][1], n[f][2]});
        }
        const uint16_t base = uint16_t(f * 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            cube.indices.push_back(uint16_t(base + i));
    }
    return cube;
}

/// Cube i on a 40 x 25 grid in clip space, turned a little so three faces show.
ZylEngine::Math::Matrix cubeMatrix(int i)
{
    ZylEngine::Math::Matrix m(true);
    const float s = 0.035f, c = 0.8f, t = 0.6f;
    // Rows of a row-vector matrix: scaled rotation about Y then X, then the grid translation.
    m.m[0] = s * c;       m.m[1] = 0.0f;   m.m[2] = s * t * 0.5f; m.m[3] = 0.0f;
    m.m[4] = s * t * t;   m.m[5] = s * c;  m.m[6] = -s * 0.2f;    m.m[7] = 0.0f;
    m.m[8] = -s * t;      m.m[9] = s * t;  m.m[10] = s * c * 0.5f; m.m[11] = 0.0f;
    m.m[12] = -0.95f + 0.048f * float(i % 40);
    m.m[13] = 0.92f - 0.075f * float(i / 40);
    m.m[14] = 0.5f;
    m.m[15] = 1.0f;
    return m;
}

RefPointer<Shader> loadShader()
{
    RefPointer<Shader> shader = new Shader();
    shader->setResourceID("bench.shader");
    ZylEngine::IO::MemoryStream stream(kShader, long(std::strlen(kShader)));
    shader->_finalize(&stream, nullptr);
    shader->setLoaded(true);
    return shader;
}

void writeChecker(const std::function<void(const std::string&, const std::string&)>& write)
{
    ZylGraphics::registerImageCodecs();
    ZylGraphics::Image image;
    std::vector<uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels[size_t(y * 64 + x)] = ((x / 8 + y / 8) % 2) ? 0xFFDDDDDDu : 0xFF555555u;
    image.setData(pixels.data(), 64, 64, 1, PixelFormat::BGRA8);
    ZylEngine::IO::MemoryStream out;
    image.write(out, "png");
    write("checker.png", std::string(out.getData(), size_t(out.getSize())));
}

/// The scene on one renderer: the material, the shared cube buffers and the matrices.
struct Scene {
    RefPointer<Material> material;
    RefPointer<VertexDeclaration> declaration;
    RefPointer<VertexBuffer> vertices;
    RefPointer<IndexBuffer> indices;
    RenderOp op;
    std::vector<ZylEngine::Math::Matrix> matrices;

    void build(Renderer& renderer)
    {
        material = new Material();
        material->setShader(loadShader().get());
        material->setValue("diffusetexture", ZylEngine::Tools::Variant("checker.png"));
        declaration = renderer.createVertexDeclaration();
        declaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
        declaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 12, 0);
        declaration->addComponent(0, SemanticNormal, ComponentFloat3, 20, 0);
        const CubeGeometry cube = makeCube();
        vertices = BufferManager::Get().createVertexBuffer(32, 24, 4);
        vertices->lockStream(LockNormal);
        vertices->write(cube.vertices.data(), int(cube.vertices.size() * sizeof(float)));
        vertices->unlockStream();
        indices = BufferManager::Get().createIndexBuffer(36, Index16, 4);
        indices->lockStream(LockNormal);
        for (uint16_t i : cube.indices)
            indices->writeInt16(i);
        indices->unlockStream();
        op.vertexCount = 24;
        op.indexCount = 36;
        op.indexed = true;
        for (int i = 0; i < kCubes; ++i)
            matrices.push_back(cubeMatrix(i));
    }

    Program* program()
    {
        return material->getRenderTechnique("")->getPass(0)->getProgram();
    }

    void frame(Renderer& renderer)
    {
        renderer.begin();
        renderer.clear(ClearColor | ClearDepth);
        Program* p = program();
        const int matrix = p->getParameterIndex("worldViewProj");
        for (const auto& m : matrices) {
            p->setMatrix4(matrix, m);
            renderer.setBufferConfiguration(declaration.get(), vertices.get(), indices.get(), nullptr);
            renderer.render(op, material.get());
        }
        renderer.setMaterial(nullptr);
        renderer.end();
        renderer.present();
    }
};

/// The same frame as device calls straight to the layer.
struct LayerFrame {
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ID3DXConstantTable* vertexConstants = nullptr;
    ID3DXConstantTable* pixelConstants = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;
    D3DXHANDLE matrix = nullptr, shading = nullptr, sampler = nullptr;
    const std::vector<ZylEngine::Math::Matrix>* matrices = nullptr;

    /// Untimed, before either side's frame: the device state both frames set is put back to the
    /// device's defaults (no texture, point sampling, no shaders, a zero colour constant, back
    /// faces culled), so neither side's picture borrows what the other one set.
    void forgetState() const
    {
        const UINT unit = pixelConstants->GetSamplerIndex(sampler);
        device->SetTexture(unit, nullptr);
        for (D3DSAMPLERSTATETYPE type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
            device->SetSamplerState(unit, type, D3DTADDRESS_WRAP);
        device->SetSamplerState(unit, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(unit, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(unit, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        pixelConstants->SetFloatArray(device, shading, zero, 4);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
    }

    void frame(D3DCOLOR clearColour)
    {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour, 1.0f, 0);
        const float shade[4] = {1.0f, 0.9f, 0.8f, 1.0f};
        const UINT unit = pixelConstants->GetSamplerIndex(sampler);
        for (const auto& m : *matrices) {
            vertexConstants->SetMatrix(device, matrix, reinterpret_cast<const D3DXMATRIX*>(&m));
            device->SetVertexDeclaration(declaration);
            device->SetStreamSource(1, nullptr, 0, 0);
            device->SetStreamSource(0, vertices, 0, 32);
            device->SetIndices(indices);
            const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
                {D3DRS_SRCBLEND, D3DBLEND_ONE},    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
                {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FILLMODE, D3DFILL_SOLID},
                {D3DRS_ALPHATESTENABLE, 0},        {D3DRS_ZENABLE, D3DZB_TRUE},      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                {D3DRS_ZWRITEENABLE, 1},           {D3DRS_DEPTHBIAS, 0}};
            for (const auto& [state, value] : states)
                device->SetRenderState(state, value);
            pixelConstants->SetFloatArray(device, shading, shade, 4);
            device->SetTexture(unit, texture);
            for (D3DSAMPLERSTATETYPE type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
                device->SetSamplerState(unit, type, D3DTADDRESS_WRAP);
            device->SetSamplerState(unit, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(unit, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(unit, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
            device->SetVertexShader(vertexShader);
            device->SetPixelShader(pixelShader);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 24, 0, 12);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

std::vector<uint8_t> readBackBuffer(ZylD3D9Renderer::D3D9Renderer& renderer)
{
    IDirect3DSurface9* copy = nullptr;
    renderer.getDevice()->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    renderer.getDevice()->GetRenderTargetData(renderer.getBackBuffer(), copy);
    D3DLOCKED_RECT locked{};
    copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    std::vector<uint8_t> bytes(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        std::memcpy(&bytes[size_t(y) * kSize * 4], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kSize * 4);
    copy->UnlockRect();
    copy->Release();
    return bytes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void rendererAgainstLayer(benchmark::State& state);
void BM_RendererAgainstLayer(benchmark::State& state)
{
    try {
        rendererAgainstLayer(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    }
}

void rendererAgainstLayer(benchmark::State& state)
{
    RendererTest::Environment env(ZylD3D9::Backend::OpenGL);
    env.openHeadless(kSize, kSize);
    env.writeFile("bench.hlsl", kProgram);
    writeChecker([&](const std::string& name, const std::string& bytes) { env.writeFile(name, bytes); });
    auto& renderer = env.renderer();
    renderer.setClearColor(ZylEngine::Math::Color(0.1f, 0.2f, 0.3f, 1.0f));
    renderer.setCamera(ZylEngine::Math::Rectangle(0, 0, kSize, kSize));
    renderer.setClippingRectangle(ZylEngine::Math::Rectangle(0, 0, kSize, kSize));
    Scene scene;
    scene.build(renderer);
    scene.frame(renderer); // loads the texture, builds the declaration

    auto* program = dynamic_cast<ZylD3D9Renderer::HLSLProgram*>(scene.program());
    auto* texture = dynamic_cast<ZylD3D9Renderer::D3D9Texture*>(
        env.resources().getFileResource("Texture", "checker.png"));
    LayerFrame layer;
    layer.device = renderer.getDevice();
    layer.declaration = dynamic_cast<ZylD3D9Renderer::D3D9VertexDeclaration&>(*scene.declaration).getD3DDeclaration();
    layer.vertices = dynamic_cast<ZylD3D9Renderer::D3D9VertexBuffer&>(*scene.vertices).getD3DVertexBuffer();
    layer.indices = dynamic_cast<ZylD3D9Renderer::D3D9IndexBuffer&>(*scene.indices).getD3DIndexBuffer();
    layer.vertexShader = program->getVertexShader();
    layer.pixelShader = program->getPixelShader();
    layer.vertexConstants = program->getVertexConstants();
    layer.pixelConstants = program->getPixelConstants();
    layer.texture = texture->getBaseTexture();
    layer.matrix = layer.vertexConstants->GetConstantByName(nullptr, "worldViewProj");
    layer.shading = layer.pixelConstants->GetConstantByName(nullptr, "shading");
    layer.sampler = layer.pixelConstants->GetConstantByName(nullptr, "diffuseTexture");
    layer.matrices = &scene.matrices;
    const D3DCOLOR clearColour = 0xFF19334Cu;

    // Warm-up: one frame of each before timing.
    scene.frame(renderer);
    layer.frame(clearColour);

    // Mesa's software rasteriser draws on threads of its own and takes far longer than either
    // side's submitting; a wall clock would time mostly the rasteriser. Each frame is timed on the
    // submitting thread's CPU clock, and the GPU is drained (glFinish) outside the timed part so
    // one frame's rasterising never lands in the next one's submission.
    static const auto finish = reinterpret_cast<void (*)()>(eglGetProcAddress("glFinish"));
    if (!finish) {
        ZylBench::fail(state, "glFinish is not available");
        return;
    }
    std::vector<double> rendererTimes, layerTimes;
    std::vector<uint8_t> rendererPicture, layerPicture;
    bool rendererFirst = true;
    // Times one frame from the device's default state; then, untimed, drains the GPU and reads the
    // frame back into `picture`.
    auto time = [&](auto&& work, std::vector<uint8_t>& picture) {
        layer.forgetState();
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        finish();
        picture = readBackBuffer(renderer);
        return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    };
    auto rendererFrame = [&] { rendererTimes.push_back(time([&] { scene.frame(renderer); }, rendererPicture)); };
    auto layerFrame = [&] { layerTimes.push_back(time([&] { layer.frame(clearColour); }, layerPicture)); };
    size_t round = 0;
    for (auto _ : state) {
        if (rendererFirst) {
            rendererFrame();
            layerFrame();
        } else {
            layerFrame();
            rendererFrame();
        }
        rendererFirst = !rendererFirst;
        // Equal work: the round's timed frames of both give the same picture.
        if (rendererPicture != layerPicture) {
            size_t differing = 0;
            for (size_t i = 0; i + 3 < rendererPicture.size() && i + 3 < layerPicture.size(); i += 4)
                differing += std::memcmp(&rendererPicture[i], &layerPicture[i], 4) != 0;
            ZylBench::fail(state, "the renderer's and the layer's frames of round " + std::to_string(round) +
                                      " differ in " + std::to_string(differing) + " pixels");
            return;
        }
        ++round;
    }
    const double r = median(rendererTimes), l = median(layerTimes);
    state.counters["renderer_fps"] = 1.0 / r;
    state.counters["layer_fps"] = 1.0 / l;
    state.counters["renderer_draws_per_s"] = kCubes / r;
    state.counters["layer_draws_per_s"] = kCubes / l;
    state.counters["renderer_to_layer_rate"] = l / r;
}
BENCHMARK(BM_RendererAgainstLayer)->Unit(benchmark::kMillisecond)->Iterations(40);

void recordingRenderer(benchmark::State& state);
void BM_RecordingRenderer(benchmark::State& state)
{
    try {
        recordingRenderer(state);
    } catch (const ZylEngine::Exception& error) {
        ZylBench::fail(state, error.getMessage());
    }
}

void recordingRenderer(benchmark::State& state)
{
    ShadingTest::ShadingEnvironment env;
    env.writeFile("bench.hlsl", kProgram);
    writeChecker([&](const std::string& name, const std::string& bytes) { env.writeFile(name, bytes); });
    Scene scene;
    scene.build(env.renderer());
    for (auto _ : state) {
        scene.frame(env.renderer());
        // Untimed: the frame issued a draw of every cube.
        state.PauseTiming();
        size_t draws = 0;
        for (const std::string& call : env.renderer().calls())
            draws += call.compare(0, 7, "render(") == 0;
        state.ResumeTiming();
        env.renderer().clearCalls(); // timed, as before the draws were counted
        if (!ZylBench::expectValue(state, "draws of a frame", draws, size_t(kCubes)))
            return;
    }
    state.counters["draws_per_s"] = benchmark::Counter(double(kCubes) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordingRenderer)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
