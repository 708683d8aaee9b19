// The renderer's exact calls, values and failure paths on the layer's recording back-end.
#include <gtest/gtest.h>

#include <cstring>

#include "support/RendererEnvironment.h"
#include "ZylD3D9Renderer/D3D9Buffers.h"
#include "ZylD3D9Renderer/D3D9Mapper.h"
#include "ZylD3D9Renderer/D3D9States.h"
#include "ZylD3D9Renderer/D3D9Texture.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Render/BufferManager.h"

using namespace ZylD3D9Renderer;
using ZylD3D9::Backend;
using ZylD3D9::FaultScript;

namespace {

// Every call makes a new script, so the faults set for one environment or table row do not reach
// the next. The tests keep their pointer and go on changing the script after the environment is
// built. The recording back-end reads the same shared object, so a change counts from the next
// device call on.
std::shared_ptr<FaultScript> script() { return std::make_shared<FaultScript>(); }


} // namespace

TEST(RendererConstruction, NewRendererDefaults)
{
    // The constructor makes the renderer but no device; that only comes with openHeadless(). The
    // shader profile is therefore still None here, while the creation table below sees 3.0 once a
    // device is open.
    RendererTest::Environment env(Backend::Recording);
    EXPECT_EQ(env.renderer().getShaderProfile(), ZylGraphics::ShaderProfileNone);
    const auto& colour = env.renderer().getClearColor();
    EXPECT_FLOAT_EQ(colour.r, 0.2f);
    EXPECT_FLOAT_EQ(colour.g, 0.2f);
    EXPECT_FLOAT_EQ(colour.b, 0.2f);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
    // Each renderer registers the resource classes again.
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    // The factory is reached through a static Get(), so renderers built by earlier tests in the
    // same process may have registered these names already. Registering again must still leave one
    // entry for each name.
    EXPECT_EQ(factory.getFactoryBaseList().count("Texture"), 1u);
    EXPECT_EQ(factory.getFactoryBaseList().count("Program"), 1u);
}

TEST(RendererConstruction, NoDirect3DRuntimeThrows)
{
    auto faults = script();
    faults->failCreateDirect3D = true;
    try {
        // The exception comes out of the environment's constructor, so env never exists and
        // nothing has to be closed. FAIL() returns from the test without throwing, so the handler
        // below cannot mistake it for the expected error.
        RendererTest::Environment env(Backend::Recording, faults);
        FAIL() << "constructed without Direct3D";
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Unable to create D3D9 object");
    }
}

// Device creation: adapters, vertex-processing fallbacks, multisampling and depth formats.
TEST(RendererDevice, CreationTable)
{
    // One row gives the faults to set, the sample count to ask for, and what must come out: the
    // recorded device call and the three present parameters that depend on the capability checks.
    // In createCall the arguments are adapter, device type and behaviour flags.
    struct Case {
        const char* name;
        std::function<void(FaultScript&)> setup;
        int multisamples;
        std::string createCall;
        D3DMULTISAMPLE_TYPE samples;
        DWORD quality;
        D3DFORMAT depth;
    };
    const Case cases[] = {
        {"plain", [](FaultScript&) {}, 0, "CreateDevice(0, 1, 0x42) = D3D_OK", D3DMULTISAMPLE_NONE, 0, D3DFMT_D24S8},
        {"PerfTool adapter is the reference device",
         [](FaultScript& s) {
             // The script starts with one adapter, so the pushed one gets index 1. The renderer
             // has to find it by its description and then change both the adapter and the device
             // type, which turns (0, 1) into (1, 2) in the expected call.
             s.adapters.push_back(FaultScript::Adapter{});
             s.adapters[1].description = "NVIDIA PerfTool";
         },
         0, "CreateDevice(1, 2, 0x42) = D3D_OK", D3DMULTISAMPLE_NONE, 0, D3DFMT_D24S8},
        {"hardware fails, mixed works",
         [](FaultScript& s) { s.failCreateDeviceFlags = {0x42}; }, 0, "CreateDevice(0, 1, 0x82) = D3D_OK",
         D3DMULTISAMPLE_NONE, 0, D3DFMT_D24S8},
        {"4 samples with 3 quality levels", [](FaultScript& s) { s.multiSampleQuality[4] = 3; }, 4,
         "CreateDevice(0, 1, 0x42) = D3D_OK", D3DMULTISAMPLE_4_SAMPLES, 2, D3DFMT_D24S8},
        {"1 sample means none", [](FaultScript&) {}, 1, "CreateDevice(0, 1, 0x42) = D3D_OK", D3DMULTISAMPLE_NONE, 0,
         D3DFMT_D24S8},
        {"D24S8 not matching", [](FaultScript& s) { s.depthStencilMatch = D3DERR_NOTAVAILABLE; }, 0,
         "CreateDevice(0, 1, 0x42) = D3D_OK", D3DMULTISAMPLE_NONE, 0, D3DFMT_D24X8},
        {"no D24S8, no D32", [](FaultScript& s) { s.unsupportedFormats = {D3DFMT_D24S8, D3DFMT_D32}; }, 0,
         "CreateDevice(0, 1, 0x42) = D3D_OK", D3DMULTISAMPLE_NONE, 0, D3DFMT_D16},
        {"no D24S8, D32", [](FaultScript& s) { s.unsupportedFormats = {D3DFMT_D24S8}; }, 0,
         "CreateDevice(0, 1, 0x42) = D3D_OK", D3DMULTISAMPLE_NONE, 0, D3DFMT_D32},
    };
    // Each row builds its own script and environment, because the format and multisample answers
    // are asked for while the device opens. The faults must therefore be in place before
    // openHeadless(). The quality row shows the rule for levels: 3 reported levels are numbered 0
    // to 2, so the highest, 2, is chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto faults = script();
        c.setup(*faults);
        RendererTest::Environment env(Backend::Recording, faults);
        env.openHeadless(320, 240, c.multisamples);
        const auto creates = env.calls->find("CreateDevice");
        ASSERT_FALSE(creates.empty());
        // The last creation call is compared, not the first, because a fallback makes more than
        // one attempt. In the mixed row flags 0x42 are refused and the renderer goes on to 0x82,
        // and only that final attempt says which device is in use.
        EXPECT_EQ(creates.back(), c.createCall);
        const D3DPRESENT_PARAMETERS& p = env.renderer().getPresentParameters();
        EXPECT_EQ(p.MultiSampleType, c.samples);
        EXPECT_EQ(p.MultiSampleQuality, c.quality);
        EXPECT_EQ(p.AutoDepthStencilFormat, c.depth);
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(p.BackBufferWidth, 320u);
        EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
        EXPECT_EQ(env.renderer().getDeviceName(), "GL test adapter");
        EXPECT_EQ(env.renderer().getShaderProfile(), ZylGraphics::ShaderProfile3_0);
        // One sample is the same as no multisampling, so the renderer must not even ask the device
        // whether it supports the type.
        if (c.multisamples == 1) {
            EXPECT_TRUE(env.calls->find("CheckDeviceMultiSampleType").empty());
        }
    }
}

TEST(RendererDevice, NoVertexProcessingModeThrowsAndOpenAnnouncesTheSize)
{
    auto faults = script();
    // The three flag sets are the whole fallback chain. With each of them refused nothing is left
    // to try, and opening must end in an exception instead of a renderer without a device.
    faults->failCreateDeviceFlags = {0x42, 0x82, 0x22};
    RendererTest::Environment env(Backend::Recording, faults);
    try {
        env.openHeadless();
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Unable to create D3D9 device!");
    }
    RendererTest::Environment working(Backend::Recording);
    working.openHeadless(300, 200);
    // The renderer's own resize handler re-opens once on the announcement (a reset at that size).
    ASSERT_EQ(working.messages().names(), (std::vector<std::string>{"Renderer.OnReleaseBuffers",
                                                                    "Renderer.OnRestoreBuffers", "Window.OnResized",
                                                                    "Window.OnResized"}));
    // Index 3 is the second resize message, the one sent after the handler's reset. The ASSERT on
    // the names above stops the test first if the list is shorter, so the index is always valid
    // here.
    EXPECT_EQ(working.messages().messages[3].second.at("width").getAsInteger(), 300);
}

TEST(RendererDevice, DefaultStatesInOrderAndCapabilities)
{
    auto faults = script();
    // The list holds one size twice with different refresh rates, and one small size, 640 x 400,
    // to show what the mode query filters out.
    faults->adapters[0].modes = {{640, 400, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8},
                                 {800, 600, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    RendererTest::Environment env(Backend::Recording, faults);
    env.openHeadless();
    const auto states = env.calls->find("SetRenderState");
    const std::vector<std::string> expected = {"SetRenderState(27, 1) = D3D_OK", "SetRenderState(143, 1) = D3D_OK",
                                               "SetRenderState(174, 1) = D3D_OK", "SetRenderState(26, 1) = D3D_OK",
                                               "SetRenderState(206, 1) = D3D_OK", "SetRenderState(7, 1) = D3D_OK"};
    ASSERT_GE(states.size(), expected.size());
    // Only the first six calls are compared, so states set later during opening may change without
    // touching this test. The size check before it keeps begin() + 6 inside the vector.
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 6), expected);

    // The query appends to the caller's list and skips sizes already there. Seeded with 800 x 600,
    // it ignores both the 60 and 75 Hz entries, leaves out 640 x 400 and adds only 1024 x 768,
    // which gives two entries.
    std::vector<ZylGraphics::DisplayMode> modes{ZylGraphics::DisplayMode(800, 600, false, 0)};
    env.renderer().getDisplayModeList(modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].width, 1024);

    auto& r = env.renderer();
    // A three-byte format is swapped for the four-byte BGRA8, while a float format the device
    // supports is handed back unchanged.
    EXPECT_EQ(r.getSuitableTextureFormat(ZylGraphics::PixelFormat::RGB8), ZylGraphics::PixelFormat::BGRA8);
    EXPECT_EQ(r.getSuitableTextureFormat(ZylGraphics::PixelFormat::RGBA32F), ZylGraphics::PixelFormat::RGBA32F);
    EXPECT_FALSE(r.getMultiSampleSupported(1, false));
    EXPECT_TRUE(r.getMultiSampleSupported(4, false));
    EXPECT_FALSE(r.getMultiSampleSupported(8, false));
    EXPECT_TRUE(r.getNonPowerOf2TexturesSupported());
    r.setNonPowerOf2TexturesDisabled(true);
    EXPECT_FALSE(r.getNonPowerOf2TexturesSupported());
    EXPECT_EQ(r.getMaxAnisotropyLevel(), 16);

    env.calls->clear();
    // Both values lie outside the range 1 to 16, 16 being the maximum checked above. They switch
    // the feature off instead of being clamped to the nearest end.
    for (int level : {0, 17}) {
        r.setAnisotropyLevel(level);
        EXPECT_FALSE(r.getAnisotropyEnabled());
    }
    r.setAnisotropyLevel(4);
    EXPECT_TRUE(r.getAnisotropyEnabled());
    const auto samplers = env.calls->find("SetSamplerState");
    // Three calls to setAnisotropyLevel() each write sampler stages 0 to 7, which makes 24
    // entries. Entry 0 belongs to level 0, where the device still gets the valid value 1, and
    // entry 23 is the last stage of level 4.
    ASSERT_EQ(samplers.size(), 24u);
    EXPECT_EQ(samplers[0], "SetSamplerState(0, 10, 1) = D3D_OK");
    EXPECT_EQ(samplers[23], "SetSamplerState(7, 10, 4) = D3D_OK");
}

TEST(RendererFrame, ClearPacksAndDropsMissingStencil)
{
    RendererTest::Environment env(Backend::Recording);
    env.openHeadless();
    auto& r = env.renderer();
    r.setClearColor(ZylEngine::Math::Color(1.0f, 0.5f, 0.0f, 1.0f));
    env.calls->clear();
    // Neither value holds a flag the renderer knows: the colour, depth and stencil bits are 1, 2
    // and 4. With nothing to clear, the device call is left out altogether.
    r.clear(0);
    r.clear(8);
    EXPECT_TRUE(env.calls->find("Clear").empty());
    r.clear(7);
    r.setClearColor(ZylEngine::Math::Color(1.5f, -0.25f, 2.0f, 1.0f)); // clamped, not wrapped
    r.clear(1);
    const auto clears = env.calls->find("Clear");
    ASSERT_EQ(clears.size(), 2u);
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F. Packed as
    // alpha, red, green, blue, the colour (1, 0.5, 0, 1) becomes 0xFFFF7F00.
    EXPECT_EQ(clears[0], "Clear(0, 7, 0xFFFF7F00, 1.000000, 0) = D3D_OK");
    // The colour (1.5, -0.25, 2) is held to (1, 0, 1) before scaling. Without that, 1.5 would give
    // 382, which does not fit in eight bits and would spill into the alpha byte.
    EXPECT_EQ(clears[1], "Clear(0, 1, 0xFFFF00FF, 1.000000, 0) = D3D_OK");

    // A depth surface without stencil (the depth buffers probe D32 first) drops the stencil flag.
    ZylEngine::Tools::RefPointer<ZylGraphics::DepthBuffer> depth(r.createDepthBuffer());
    depth->setSize(64, 64);
    r.setDepthBuffer(depth.get());
    env.calls->clear();
    r.clear(7);
    // The request 7 loses the stencil bit 4 and arrives as 3. Direct3D 9 rejects a stencil clear
    // when the bound surface has no stencil, and the colour and depth clears would be lost along
    // with it.
    EXPECT_EQ(env.calls->find("Clear").at(0), "Clear(0, 3, 0xFFFF00FF, 1.000000, 0) = D3D_OK");
    // Unbound while the buffer is still alive. Locals are destroyed in reverse order, so depth
    // lets go of its reference before the environment and its renderer are torn down.
    r.setDepthBuffer(nullptr);
}

TEST(RendererFrame, BindingsAndDrawCounts)
{
    RendererTest::Environment env(Backend::Recording);
    env.openHeadless();
    auto& r = env.renderer();
    env.calls->clear();
    r.setInstanceCount(0);
    r.setInstanceCount(-5);
    r.setInstanceCount(10);
    const auto freq = env.calls->find("SetStreamSourceFreq");
    // Each of the three calls writes streams 0 and 1. Counts of 0 and below mean no instancing and
    // put both streams back to 1, so entries 0 to 3 are resets.
    ASSERT_EQ(freq.size(), 6u);
    EXPECT_EQ(freq[0], "SetStreamSourceFreq(0, 0x1) = D3D_OK");
    EXPECT_EQ(freq[3], "SetStreamSourceFreq(1, 0x1) = D3D_OK");
    // For 10 instances, stream 0 carries the indexed-data flag 0x40000000 joined with the count,
    // 0xA. Stream 1 carries the instance-data flag 0x80000000 joined with 1, so it moves on one
    // element per instance.
    EXPECT_EQ(freq[4], "SetStreamSourceFreq(0, 0x4000000A) = D3D_OK");
    EXPECT_EQ(freq[5], "SetStreamSourceFreq(1, 0x80000001) = D3D_OK");

    env.calls->clear();
    r.setRenderTarget(2, nullptr, 0, false);
    r.setRenderTarget(0, nullptr, 0, true);
    const auto targets = env.calls->find("SetRenderTarget");
    // The first call touches only slot 2. The second, with its last argument true, binds slot 0
    // and also empties slots 1 to 3, which makes 1 + 4 calls. A null target in slot 0 stands for
    // the back buffer, since Direct3D 9 does not accept an empty slot 0.
    ASSERT_EQ(targets.size(), 5u);
    EXPECT_EQ(targets[0].substr(0, 22), "SetRenderTarget(2, nul");
    EXPECT_EQ(targets[1].substr(0, 22), "SetRenderTarget(0, obj");
    EXPECT_EQ(targets[4].substr(0, 22), "SetRenderTarget(3, nul");
    // Valid slots are 0 to 3, so the first value past each end must throw.
    EXPECT_THROW(r.setRenderTarget(4, nullptr, 0, false), ZylEngine::Exception);
    EXPECT_THROW(r.setRenderTarget(-1, nullptr, 0, false), ZylEngine::Exception);

    // Copies between the same surface, or two back buffers, do nothing.
    env.calls->clear();
    // The casts pick the overload; a bare nullptr would fit both the texture and the depth-buffer
    // version and would not compile.
    r.copyDirect(static_cast<ZylGraphics::Texture*>(nullptr), static_cast<ZylGraphics::Texture*>(nullptr));
    r.copyDirect(static_cast<ZylGraphics::DepthBuffer*>(nullptr), static_cast<ZylGraphics::DepthBuffer*>(nullptr));
    EXPECT_TRUE(env.calls->find("StretchRect").empty());

    env.calls->clear();
    r.setBrightness(0.5f);
    r.setBrightness(2.0f);
    const auto ramps = env.calls->find("SetGammaRamp");
    ASSERT_EQ(ramps.size(), 2u);
    // Half brightness gives half of 65279, which is 32639.5, cut to 32639. Brightness 2.0 stops at
    // 65279, because four times the first value would not fit the 16-bit ramp entries.
    EXPECT_EQ(ramps[0], "SetGammaRamp(0, 0, 32639)");
    EXPECT_EQ(ramps[1], "SetGammaRamp(0, 0, 65279)");

    env.calls->clear();
    r.setCamera(ZylEngine::Math::Rectangle(10.7f, 20.2f, 110.9f, 70.0f));
    r.setClippingRectangle(ZylEngine::Math::Rectangle(1.9f, 2.0f, 30.5f, 40.0f));
    // The size is worked out in floating point and cut afterwards. The height is 70.0 - 20.2 =
    // 49.8 and becomes 49, where cutting both edges first would give 70 - 20 = 50. If no call was
    // recorded, at(0) throws and the test fails instead of reading past the end.
    EXPECT_EQ(env.calls->find("SetViewport").at(0), "SetViewport(10, 20, 100, 49, 0.000000, 1.000000) = D3D_OK");
    EXPECT_EQ(env.calls->find("SetScissorRect").at(0).substr(0, 14), "SetScissorRect");
}

// Render states: a fresh state's eleven states, mirror mode, depth bias, alpha and depth tests.
TEST(RendererStates, RenderStateApplyTable)
{
    RendererTest::Environment env(Backend::Recording);
    env.openHeadless();
    auto& r = env.renderer();
    // SetRenderState takes a DWORD, and Direct3D 9 expects a float state such as the depth bias as
    // its raw bits, not as a converted integer. memcpy copies the four bytes without breaking the
    // aliasing rules.
    auto bias = [](float value) {
        DWORD bits;
        std::memcpy(&bits, &value, 4);
        return std::to_string(bits);
    };
    struct Case {
        const char* name;
        std::function<void(D3D9RenderState&)> setup;
        bool mirror;
        // Each entry is a "state, value" pair in the order the calls must come; the loop below
        // adds the call name and the result around it.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"fresh", [](D3D9RenderState&) {}, false,
         {"19, 2", "20, 1", "207, 2", "208, 1", "22, 2", "8, 3", "15, 0", "7, 1", "23, 4", "14, 1", "195, 0"}},
        {"mirrored, bias 1", [](D3D9RenderState& s) { s.setDepthBias(1); }, true,
         {"19, 2", "20, 1", "207, 2", "208, 1", "22, 3", "8, 3", "15, 0", "7, 1", "23, 4", "14, 1",
          "195, " + bias(-1.0f / 983040.0f)}},
        {"always-pass depth, alpha greater 0.5, wireframe",
         [](D3D9RenderState& s) {
             // With an always-pass depth test the renderer turns depth off (7, 0) and skips the
             // compare function, state 23. With alpha testing on it adds the function and the
             // reference value, where 0.5 * 255 is cut to 127. A bias of -2 comes out as +2 /
             // 983040, so the sign is turned round on the way to the device.
             s.setDepthTest(ZylGraphics::CompareAlwaysPass);
             s.setAlphaTest(ZylGraphics::CompareGreater);
             s.setAlphaTestValue(0.5f);
             s.setWireframe(true);
             s.setBlendMode(ZylGraphics::BlendAlpha);
             s.setDepthWrite(false);
             s.setDepthBias(-2);
         },
         false,
         {"19, 5", "20, 6", "207, 2", "208, 1", "22, 2", "8, 2", "15, 1", "25, 5", "24, 127", "7, 0", "14, 0",
          "195, " + bias(2.0f / 983040.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZylEngine::Tools::RefPointer<ZylGraphics::RenderState> state(r.createRenderState());
        c.setup(dynamic_cast<D3D9RenderState&>(*state));
        // Mirror mode is read when a state is applied: it changes only the cull value, from 2 to
        // 3. It has to be set before setRenderState(), and clear() comes after it so that only the
        // calls made by applying the state are compared.
        r.setMirrorMode(c.mirror);
        env.calls->clear();
        r.setRenderState(state.get());
        std::vector<std::string> expected;
        for (const std::string& s : c.expected)
            expected.push_back("SetRenderState(" + s + ") = D3D_OK");
        EXPECT_EQ(env.calls->find("SetRenderState"), expected);
    }
    r.setMirrorMode(false);
    ZylEngine::Tools::RefPointer<ZylGraphics::RenderState> invalid(r.createRenderState());
    // The setter takes the value as it is. Only applying the state looks it up and throws, so a
    // wrong blend mode shows at draw time, not where it was set.
    invalid->setBlendMode(ZylGraphics::BlendMode(8));
    EXPECT_THROW(r.setRenderState(invalid.get()), ZylEngine::Exception);
}

TEST(RendererBuffers, SizesUsageLocksAndFailures)
{
    auto faults = script();
    RendererTest::Environment env(Backend::Recording, faults);
    env.openHeadless();
    auto& r = env.renderer();
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> stat(r.createVertexBuffer());
    env.calls->clear();
    // The size is the product of the first two arguments, 20 * 6 = 120 bytes. This buffer survives
    // the release and restore below without a second creation call, unlike the one made with usage
    // 2.
    stat->initialize(20, 6, 5);
    EXPECT_EQ(env.calls->find("CreateVertexBuffer").at(0).substr(0, 28), "CreateVertexBuffer(120, 0x8,");
    stat->releaseResource();
    stat->restoreResource();
    EXPECT_EQ(env.calls->find("CreateVertexBuffer").size(), 1u);

    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> dynamic(r.createVertexBuffer());
    dynamic->initialize(16, 4, 2);
    EXPECT_NE(dynamic->lock(ZylGraphics::LockDiscard), nullptr);
    dynamic->unlock();
    // Releasing drops the device object of a dynamic buffer and restoring makes it again. In
    // between a lock must throw, so a caller never writes through a null pointer.
    dynamic->releaseResource();
    EXPECT_THROW(dynamic->lock(ZylGraphics::LockNormal), ZylEngine::Exception); // no storage: no null pointer
    dynamic->restoreResource();
    faults->failLock = {"VertexBuffer::Lock"};
    EXPECT_THROW(dynamic->lock(ZylGraphics::LockNormal), ZylEngine::Exception);
    faults->failLock.clear();

    ZylEngine::Tools::RefPointer<ZylGraphics::IndexBuffer> indices(r.createIndexBuffer());
    env.calls->clear();
    // The byte size follows the index type: 36 * 4 = 144 for 32-bit and 36 * 2 = 72 for 16-bit
    // indices. Initializing a second time creates a new device buffer instead of keeping the
    // larger one.
    indices->initialize(36, 0, ZylGraphics::Index32);
    indices->initialize(36, 0, ZylGraphics::Index16);
    const auto creates = env.calls->find("CreateIndexBuffer");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].substr(0, 28), "CreateIndexBuffer(144, 0x0, ");
    EXPECT_EQ(creates[1].substr(0, 27), "CreateIndexBuffer(72, 0x0, ");
    // An index type outside the enumeration is accepted by the setter and refused when the buffer
    // is created, where an element size is needed.
    indices->setIndexType(ZylGraphics::IndexType(2));
    EXPECT_THROW(indices->create(), ZylEngine::Exception);

    // Set last, because from here on each vertex buffer creation in this environment is refused.
    faults->failCreate = {"CreateVertexBuffer"};
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> refused(r.createVertexBuffer());
    try {
        refused->initialize(16, 4, 0);
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Unable to create Direct3D9 vertex buffer!");
    }
}

TEST(RendererBuffers, DeclarationElementsAndLimits)
{
    RendererTest::Environment env(Backend::Recording);
    env.openHeadless();
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexDeclaration> declaration(env.renderer().createVertexDeclaration());
    auto& d3d = dynamic_cast<D3D9VertexDeclaration&>(*declaration);
    d3d.addComponent(0, ZylGraphics::SemanticPosition, ZylGraphics::ComponentFloat3, 0, 0);
    d3d.addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat2, 12, 0);
    env.calls->clear();
    IDirect3DVertexDeclaration9* made = d3d.getD3DDeclaration();
    ASSERT_NE(made, nullptr);
    // The device object is made on first use and then kept, so the second call returns the same
    // pointer and the device sees one creation.
    EXPECT_EQ(d3d.getD3DDeclaration(), made);
    EXPECT_EQ(env.calls->find("CreateVertexDeclaration").size(), 1u);
    D3DVERTEXELEMENT9 elements[8];
    UINT count = 8;
    made->GetDeclaration(elements, &count);
    // The count takes in the end marker, so two components give three elements. The marker is the
    // one whose stream is 0xFF.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(elements[1].Offset, 12);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_FLOAT2);
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(elements[2].Stream, 0xFF);

    // Adding a component makes the kept declaration out of date, and the next request has to build
    // it again. That is where a type without a Direct3D 9 counterpart is found, and the message
    // names it.
    d3d.addComponent(0, ZylGraphics::SemanticColor, ZylGraphics::ComponentShort1, 20, 0);
    try {
        d3d.getD3DDeclaration();
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Unsupported D3D9 component type: SHORT1");
    }
    d3d.clear();
    // Direct3D 9 allows 64 elements in a declaration, not counting the end marker, so 65 is the
    // first count that must throw. The clear() before the loop removes the unsupported component,
    // which would otherwise throw for a different reason.
    for (int i = 0; i < 65; ++i)
        d3d.addComponent(0, ZylGraphics::SemanticTextureCoordinate, ZylGraphics::ComponentFloat1, i * 4, i % 8);
    EXPECT_THROW(d3d.getD3DDeclaration(), ZylEngine::Exception);
}

// Device loss: present lost once, the next update that sees not-reset runs one reset.
TEST(RendererDeviceLoss, ResetRunsOnceInOrder)
{
    auto faults = script();
    RendererTest::Environment env(Backend::Recording, faults);
    env.openHeadless(320, 240);
    auto& r = env.renderer();
    auto& buffers = ZylGraphics::BufferManager::Get();
    // The last argument decides what a reset does to the buffer: 2 gives one that must be released
    // and made again, 0 one that stays as it is.
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> dynamic(buffers.createVertexBuffer(16, 4, 2));
    ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> managed(buffers.createVertexBuffer(16, 4, 0));
    env.messages().messages.clear();

    faults->presentResults = {D3DERR_DEVICELOST};
    // The results are handed out one per query. The first update sees a lost device and waits, the
    // second sees one that is ready to be reset.
    faults->testCooperativeLevelResults = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    r.present();
    EXPECT_TRUE(r.getDeviceLost());
    env.calls->clear();
    r.update(0.0f); // still lost: nothing
    EXPECT_TRUE(env.calls->find("Reset").empty());
    EXPECT_TRUE(r.getDeviceLost());
    r.update(0.0f);
    EXPECT_FALSE(r.getDeviceLost());
    EXPECT_EQ(env.calls->find("Reset").size(), 1u);
    EXPECT_EQ(env.messages().names(), (std::vector<std::string>{"Renderer.OnReleaseBuffers", "Renderer.OnRestoreBuffers"}));
    // The dynamic buffer is made again, the managed one is left alone; the default states return.
    const auto lines = env.calls->lines();
    // Gives the index of the first recorded call that starts with the prefix, or -1. A missing
    // call on the right side of the comparisons below makes them fail, and a missing Reset is
    // already ruled out by the count above.
    auto position = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    };
    EXPECT_EQ(env.calls->find("CreateVertexBuffer").size(), 1u);
    EXPECT_LT(position("Reset("), position("CreateVertexBuffer("));
    EXPECT_LT(position("Reset("), position("SetRenderState(174, 1)"));
    EXPECT_NE(dynamic->lock(ZylGraphics::LockDiscard), nullptr);
    dynamic->unlock();
}

// Stands in for application code that keeps a back-buffer reference across a reset. It takes the
// reference while the renderer announces the release, which is the latest moment before the reset.
// Nothing here gives it back: the test has to call Release() and set held to null itself.
class BackBufferHolder : public ZylEngine::Base::MessageListener2 {
public:
    explicit BackBufferHolder(ZylD3D9Renderer::D3D9Renderer& renderer) : mRenderer(renderer) {}
    void onMessage(const std::string&, const ZylEngine::Tools::ValueMap&) override
    {
        // GetBackBuffer adds a reference each time. Taking it only once, however often the message
        // comes, means a single Release() is enough to let go.
        if (!held)
            mRenderer.getDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &held);
    }
    IDirect3DSurface9* held = nullptr;

private:
    ZylD3D9Renderer::D3D9Renderer& mRenderer;
};

TEST(RendererDeviceLoss, HeldBackBufferFailsUntilLetGoAndResizeResetsAtNewSize)
{
    auto faults = script();
    RendererTest::Environment env(Backend::Recording, faults);
    env.openHeadless(320, 240);
    auto& r = env.renderer();
    ZylEngine::Tools::RefPointer<BackBufferHolder> holder(new BackBufferHolder(r));
    env.messageService().addListener("Renderer.OnReleaseBuffers", holder.get());
    faults->presentResults = {D3DERR_DEVICELOST};
    r.present();
    r.update(0.0f);
    EXPECT_TRUE(env.logged("Could not release Back Buffer."));
    EXPECT_TRUE(r.getDeviceLost());
    // A direct reset reports it too, and never releases the holder's reference.
    EXPECT_THROW(
        {
            if (holder->held)
                r.resetDevice();
            else
                throw ZylEngine::Exception("");
        },
        ZylEngine::Exception);
    // The listener goes before the reference does; otherwise the next update would announce a
    // release again and the holder would take the new back buffer.
    env.messageService().removeListener("Renderer.OnReleaseBuffers", holder.get());
    // This also shows that the exception above came from resetDevice(), since the other branch
    // throws only when nothing is held.
    ASSERT_NE(holder->held, nullptr);
    // A count of 0 means the holder had the last reference, so the renderer had already given up
    // its own, even though the reset failed.
    EXPECT_EQ(holder->held->Release(), 0u);
    holder->held = nullptr;
    r.update(0.0f);
    EXPECT_FALSE(r.getDeviceLost());
    ASSERT_NE(r.getBackBuffer(), nullptr);

    // Reset answering lost keeps the flag for the next update instead of waiting.
    faults->resetResults = {D3DERR_DEVICELOST};
    faults->presentResults = {D3DERR_DEVICELOST};
    r.present();
    r.update(0.0f);
    EXPECT_TRUE(r.getDeviceLost());
    r.update(0.0f);
    EXPECT_FALSE(r.getDeviceLost());

    env.calls->clear();
    env.messages().messages.clear();
    r.onWindowResized(640, 480);
    EXPECT_EQ(env.calls->find("Reset"), std::vector<std::string>{"Reset(640, 480) = D3D_OK"});
    EXPECT_EQ(env.messages().names(), (std::vector<std::string>{"Renderer.OnReleaseBuffers", "Renderer.OnRestoreBuffers",
                                                                "Window.OnResized"}));
    D3DSURFACE_DESC description{};
    r.getBackBuffer()->GetDesc(&description);
    EXPECT_EQ(description.Width, 640u);
}

// A reset the device refuses while the window takes a new size (what a default-pool object or a
// back-buffer reference held past its use makes it do): the renderer keeps the mode it had with
// its back buffer and released objects back, says why, asks the window for that size again and
// throws nothing; once the holder lets go the next size is taken.
TEST(RendererDeviceLoss, ARefusedResetOnAResizeKeepsTheOldModeAndThrowsNothing)
{
    struct Case {
        const char* name;
        // The same text is expected twice, inside the log line and as the "message" value sent
        // with Renderer.OnDisplayModeKept.
        std::string reason;
    };
    const Case cases[] = {{"render target held", "Unable to reset Direct3D9 display mode"},
                          {"back buffer held", "Could not release Back Buffer."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto faults = script();
        RendererTest::Environment env(Backend::Recording, faults);
        env.openHeadless(320, 240);
        auto& r = env.renderer();
        auto& buffers = ZylGraphics::BufferManager::Get();
        ZylEngine::Tools::RefPointer<ZylGraphics::VertexBuffer> dynamic(buffers.createVertexBuffer(16, 4, 2));
        IDirect3DTexture9* target = nullptr;
        ZylEngine::Tools::RefPointer<BackBufferHolder> holder(new BackBufferHolder(r));
        // The row's name selects the setup, so it has to change here and in the table together. A
        // default-pool render target makes the device refuse the reset itself, while a held back
        // buffer stops the renderer before it.
        if (std::string(c.name) == "render target held")
            ASSERT_EQ(r.getDevice()->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                   &target, nullptr),
                      D3D_OK);
        else
            env.messageService().addListener("Renderer.OnReleaseBuffers", holder.get());
        env.messages().messages.clear();

        ASSERT_NO_THROW(r.onWindowResized(640, 480));
        EXPECT_EQ(r.getDisplayMode().width, 320);
        EXPECT_EQ(r.getDisplayMode().height, 240);
        EXPECT_EQ(r.getPresentParameters().BackBufferWidth, 320u);
        ASSERT_NE(r.getBackBuffer(), nullptr);
        D3DSURFACE_DESC description{};
        r.getBackBuffer()->GetDesc(&description);
        EXPECT_EQ(description.Width, 320u);
        EXPECT_FALSE(r.getDeviceLost());
        EXPECT_NE(dynamic->lock(ZylGraphics::LockDiscard), nullptr) << "the released buffer is made again";
        dynamic->unlock();
        EXPECT_TRUE(env.logged("The display mode 640 x 480 could not be applied (" + c.reason +
                               "); the renderer keeps 320 x 240."));
        const auto names = env.messages().names();
        // The order matters to listeners: buffers are restored before the kept mode is announced,
        // and the resize message comes last. In the kept-mode message "width" is the refused size,
        // 640, and the "kept-" values are those still in use; the final resize carries 320.
        ASSERT_EQ(names, (std::vector<std::string>{"Renderer.OnReleaseBuffers", "Renderer.OnRestoreBuffers",
                                                   "Renderer.OnDisplayModeKept", "Window.OnResized"}));
        const auto& kept = env.messages().messages[2].second;
        EXPECT_EQ(kept.at("width").getAsInteger(), 640);
        EXPECT_EQ(kept.at("kept-width").getAsInteger(), 320);
        EXPECT_EQ(kept.at("kept-height").getAsInteger(), 240);
        EXPECT_EQ(kept.at("message").getAsString(), c.reason);
        EXPECT_EQ(env.messages().messages[3].second.at("width").getAsInteger(), 320);
        // The window's answer at the kept size asks the device for nothing.
        env.calls->clear();
        // The window is asked to go back to the kept size and answers with one more resize. If
        // that caused a reset, a device that still refuses would send the two round in a circle.
        r.onWindowResized(320, 240);
        EXPECT_TRUE(env.calls->find("Reset").empty());

        // Let go: the next size is taken.
        if (target) {
            EXPECT_EQ(target->Release(), 0u);
        }
        // Runs for both rows, although only the second added the listener. It must come before the
        // next resize, or the holder would block that one too.
        env.messageService().removeListener("Renderer.OnReleaseBuffers", holder.get());
        if (holder->held)
            holder->held->Release();
        holder->held = nullptr;
        env.calls->clear();
        r.onWindowResized(640, 480);
        EXPECT_EQ(env.calls->find("Reset"), std::vector<std::string>{"Reset(640, 480) = D3D_OK"});
        EXPECT_EQ(r.getDisplayMode().width, 640);
        r.getBackBuffer()->GetDesc(&description);
        EXPECT_EQ(description.Width, 640u);
    }
}

TEST(RendererMapper, FiltersFormatsAndPrimitives)
{
    using ZylD3D9Renderer::D3D9Mapper;
    D3DCAPS9 caps{};
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFLINEAR |
                             D3DPTFILTERCAPS_MIPFPOINT;
    // Has no linear filter bits at all, so linear requests must drop to point filtering on the
    // magnify, minify and mip stages alike.
    D3DCAPS9 pointOnly{};
    pointOnly.TextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT;
    const auto type2D = ZylGraphics::Texture::TextureType2D;
    struct Case {
        bool anisotropic;
        int stage;
        ZylGraphics::TextureFilterMode mode;
        const D3DCAPS9* caps;
        DWORD expected;
    };
    const Case cases[] = {
        {false, 0, ZylGraphics::TextureFilterNone, &caps, D3DTEXF_POINT},
        {false, 1, ZylGraphics::TextureFilterNone, &caps, D3DTEXF_POINT},
        {false, 2, ZylGraphics::TextureFilterNone, &caps, D3DTEXF_NONE},
        {false, 0, ZylGraphics::TextureFilterLinear, &pointOnly, D3DTEXF_POINT},
        {false, 2, ZylGraphics::TextureFilterLinear, &pointOnly, D3DTEXF_POINT},
        {true, 0, ZylGraphics::TextureFilterLinear, &caps, D3DTEXF_ANISOTROPIC},
        {true, 1, ZylGraphics::TextureFilterLinear, &caps, D3DTEXF_ANISOTROPIC},
        {true, 2, ZylGraphics::TextureFilterLinear, &caps, D3DTEXF_ANISOTROPIC},
        {false, 2, ZylGraphics::TextureFilterNearest, &caps, D3DTEXF_POINT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3D9Mapper::getTextureFilter(c.anisotropic, c.stage, c.mode, type2D, *c.caps), c.expected)
            << c.stage << " " << c.mode;
    EXPECT_EQ(D3D9Mapper::getPixelFormat(D3D9Mapper::getD3DFormat(ZylGraphics::PixelFormat::Default)),
              ZylGraphics::PixelFormat::BGRA8);
    // The two mappings are not mirror images: this float format has no way back and gives Unknown,
    // not an error.
    EXPECT_EQ(D3D9Mapper::getPixelFormat(D3DFMT_A32B32G32R32F), ZylGraphics::PixelFormat::Unknown);
    EXPECT_EQ(D3D9Mapper::getD3DFormat(ZylGraphics::PixelFormat::DXT5), D3DFMT_DXT5);
    // Lookups treat unknown values differently: a compare function gives 0, a primitive type gives
    // 0 and leaves the count alone, and a blend mode throws. Callers have to check the first two
    // themselves.
    EXPECT_EQ(D3D9Mapper::getCompareFunction(ZylGraphics::CompareFunction(7)), 0u);
    EXPECT_EQ(D3D9Mapper::getCullMode(ZylGraphics::CullNone, true), DWORD(D3DCULL_NONE));
    struct Primitive {
        int type, count, primitives;
        D3DPRIMITIVETYPE d3d;
    };
    // Leftover vertices are dropped: 7 make 2 triangles and 5 make 2 lines. Strips and fans with
    // too few vertices give 0, never a negative count. The first entry names its type so that the
    // list's type can be deduced.
    for (const Primitive& p : {Primitive{0, 7, 2, D3DPT_TRIANGLELIST}, {3, 5, 2, D3DPT_LINELIST}, {4, 1, 0, D3DPT_LINESTRIP},
                               {1, 2, 0, D3DPT_TRIANGLESTRIP}, {2, 2, 0, D3DPT_TRIANGLEFAN}, {5, 9, 9, D3DPT_POINTLIST}}) {
        // Starts at a value no row expects, so a mapper that forgets to write the count is
        // noticed.
        int count = -1;
        EXPECT_EQ(D3D9Mapper::getPrimitiveType(p.type, p.count, count), p.d3d);
        EXPECT_EQ(count, p.primitives);
    }
    int unchanged = 42;
    EXPECT_EQ(D3D9Mapper::getPrimitiveType(6, 9, unchanged), D3DPRIMITIVETYPE(0));
    EXPECT_EQ(unchanged, 42);
    D3DBLEND source = D3DBLEND_ONE, destination = D3DBLEND_ONE;
    try {
        D3D9Mapper::getBlendFunctions(ZylGraphics::BlendMode(8), source, destination);
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid blend mode given to D3D9Mapper::getBlendFunctions");
    }
}

TEST(RendererStates, SamplerStateApply)
{
    RendererTest::Environment env(Backend::Recording);
    env.openHeadless();
    auto& r = env.renderer();
    struct Case {
        ZylGraphics::TextureFilterMode filter;
        bool mipmaps;
        std::vector<std::string> expected; // MIN, MAG, MIP
    };
    // Mip filtering needs both a filter and mipmaps: linear without mipmaps and no filter with
    // mipmaps each give 0 for state 7. The minify and magnify values depend on the filter alone.
    const Case cases[] = {
        {ZylGraphics::TextureFilterLinear, false, {"3, 6, 2", "3, 5, 2", "3, 7, 0"}},
        {ZylGraphics::TextureFilterNone, true, {"3, 6, 1", "3, 5, 1", "3, 7, 0"}},
        {ZylGraphics::TextureFilterLinear, true, {"3, 6, 2", "3, 5, 2", "3, 7, 2"}},
    };
    for (const Case& c : cases) {
        D3D9SamplerState state;
        state.setFilter(c.filter);
        state.setMipmaps(c.mipmaps);
        state.setAddressMode(ZylGraphics::TextureAddressClamp);
        env.calls->clear();
        // Stage 3 shows that the index is passed through, and no texture is bound. The three
        // address calls come first, one per axis, followed by the filters.
        state.apply(3, nullptr, &r, r.getDevice());
        std::vector<std::string> expected = {"SetSamplerState(3, 1, 3) = D3D_OK", "SetSamplerState(3, 2, 3) = D3D_OK",
                                             "SetSamplerState(3, 3, 3) = D3D_OK"};
        for (const std::string& s : c.expected)
            expected.push_back("SetSamplerState(" + s + ") = D3D_OK");
        EXPECT_EQ(env.calls->find("SetSamplerState"), expected);
    }
}

TEST(RendererTextures, UnreleasableTextureAndRefusedLocks)
{
    auto faults = script();
    RendererTest::Environment env(Backend::Recording, faults);
    env.openHeadless();
    auto& r = env.renderer();
    ZylEngine::Tools::RefPointer<ZylD3D9Renderer::D3D9Texture> texture(
        dynamic_cast<ZylD3D9Renderer::D3D9Texture*>(r.createTexture()));
    texture->initialize(16, 16, 1, 0, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
    IDirect3DTexture9* held = texture->getD3DTexture();
    // The extra reference keeps the device texture alive after releaseTexture(). The wrapper must
    // log that, drop its pointer and become invalid without throwing. The later Release() giving 0
    // proves that it did give up its own reference.
    held->AddRef();
    EXPECT_NO_THROW(texture->releaseTexture());
    EXPECT_TRUE(env.logged("Could not release DX9 Texture."));
    EXPECT_EQ(texture->getD3DTexture(), nullptr);
    EXPECT_FALSE(texture->getValid());
    EXPECT_EQ(held->Release(), 0u);

    // Refused locks are errors, not silently empty textures.
    faults->failLock = {"Texture::LockRect"};
    ZylGraphics::Image image;
    std::vector<uint32_t> pixels(16 * 16, 0xFF102030u);
    image.setData(pixels.data(), 16, 16, 1, ZylGraphics::PixelFormat::BGRA8);
    EXPECT_THROW(texture->upload(image, false), ZylEngine::Exception);
    faults->failLock.clear();

    // An identifier without an extension, and an unknown texture type.
    EXPECT_THROW(texture->initialize(4, 4, 1, 0, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType(5)),
                 ZylEngine::Exception);
    // Set only now, because the first initialize() used the same format: BGRA8 maps to A8R8G8B8
    // and would have been refused there already.
    faults->unsupportedFormats = {D3DFMT_A8R8G8B8};
    try {
        texture->initialize(4, 4, 1, 0, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
        FAIL();
    } catch (const ZylEngine::Exception& error) {
        EXPECT_STREQ(error.what(), "Format is not supported for D3D9 texture.");
    }
}
