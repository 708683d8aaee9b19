/*
 * Drives the graphics service against a recording renderer and checks what it did from two traces:
 * the renderer's list of call strings and the log messages. A typical test builds a
 * ServiceEnvironment, sets options and the pretended display, calls startRenderer and then
 * compares the traces. Options go in before startRenderer, because the window size and the quality
 * settings are taken from them during that call. The frame tests clear the recorded calls after
 * the start, so that opening the window does not mix with the frame under test. The remaining
 * tests follow named targets, reference counts, start-up, shutdown and the plugin entry.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <stdexcept>

#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylGraphics/Shading/ProgramParamProvider.h"
#include "support/ServiceEnvironment.h"

using namespace ZylGraphics;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

// Keeps just the window openings, so comparing the result with a one-element vector also proves
// that the window was opened exactly once.
std::vector<std::string> openCalls(const RecordingTest::RecordingRenderer& renderer)
{
    return renderer.callsStartingWith("open(");
}

// One row of the window table: the options to set, what the display reports, and the expected mode
// text in the log and open call. The display size is given as 0 x 0 where the display cannot be
// read.
struct WindowCase {
    const char* name;
    std::vector<std::pair<std::string, Variant>> options;
    bool displayReadable;
    int displayWidth, displayHeight;
    const char* loggedMode;
    const char* open;
};

// A windowed size loses 20 in width and 60 in height, and a side that then exceeds the display
// size less 50, or is negative, becomes that limit. For 1280x720 on a 1280x720 display, 1260
// exceeds 1230 and is cut, while 660 is below 670 and stays. For "10, 10" the result is -10x-50,
// which gives 1870x1030 on a 1920x1080 display and the 320x240 minimum when no display can be
// read. Fullscreen sizes skip all of this and drop their fractions, so 1366.7 becomes 1366.
TEST(GraphicsServiceWindow, DisplayModeFromConfiguration)
{
    const WindowCase cases[] = {
        {"defaults: work area less (20, 60)", {}, false, 0, 0, "1900x1020, windowed",
         "open(1900x1020,false,0,RenderTest - v,0,0)"},
        {"windowed wider than the display", {{"graphics.windowed-resolution", Variant("1280, 720")}}, true, 1280, 720,
         "1230x660, windowed", "open(1230x660,false,0,RenderTest - v,0,0)"},
        {"negative size counts as too large", {{"graphics.windowed-resolution", Variant("10, 10")}}, true, 1920, 1080,
         "1870x1030, windowed", "open(1870x1030,false,0,RenderTest - v,0,0)"},
        {"negative size without a readable display", {{"graphics.windowed-resolution", Variant("10, 10")}}, false, 0,
         0, "320x240, windowed", "open(320x240,false,0,RenderTest - v,0,0)"},
        {"fullscreen default size, no clamp", {{"graphics.fullscreen", Variant(true)}}, true, 1280, 720,
         "1920x1080, fullscreen", "open(1920x1080,true,0,RenderTest - v,0,0)"},
        {"fullscreen size and multisamples",
         {{"graphics.fullscreen", Variant("true")},
          {"graphics.fullscreen-resolution", Variant(ZylEngine::Math::Vector2(1366.7f, 768.2f))},
          {"Graphics.Multisamples", Variant(4)}},
         false, 0, 0, "1366x768, fullscreen", "open(1366x768,true,4,RenderTest - v,0,0)"},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh environment for each row keeps the options of one case from reaching the next.
        ServiceTest::ServiceEnvironment env;
        env.display.readable = c.displayReadable;
        env.display.width = c.displayWidth;
        env.display.height = c.displayHeight;
        for (const auto& [key, value] : c.options)
            env.setOption(key, value);
        // The display values and options have to be in place by now, as the window is opened
        // inside this call.
        env.startRenderer();
        EXPECT_TRUE(env.logged(std::string("   Using display mode: ") + c.loggedMode));
        EXPECT_EQ(openCalls(env.renderer()), std::vector<std::string>{c.open});
    }
}

// Each side is raised on its own: 200 less 20 is 180, which goes up to 320, while 500 less 60 is
// 440 and stays. The warning names the size before and after the change.
TEST(GraphicsServiceWindow, TooSmallWindowIsRaisedWithAWarning)
{
    ServiceTest::ServiceEnvironment env;
    env.setOption("graphics.windowed-resolution", Variant("200, 500"));
    env.startRenderer();
    EXPECT_EQ(openCalls(env.renderer()), std::vector<std::string>{"open(320x440,false,0,RenderTest - v,0,0)"});
    EXPECT_TRUE(env.logged("Window size 180x440 is too small; using 320x440."));
    EXPECT_TRUE(env.logged("   Using display mode: 320x440, windowed"));
}

// The option text is compared with case: "Low" is no match for "low" and, like the unknown
// "ultra", ends up as high quality. The log still shows the text as it was configured.
TEST(GraphicsServiceSettings, ShaderQualityPicksTechniqueQuality)
{
    const std::pair<const char*, TechniqueQuality> cases[] = {
        {"low", TechniqueQualityLow},   {"medium", TechniqueQualityMedium}, {"high", TechniqueQualityHigh},
        {"Low", TechniqueQualityHigh},  {"ultra", TechniqueQualityHigh},
    };
    for (const auto& [text, quality] : cases) {
        SCOPED_TRACE(text);
        ServiceTest::ServiceEnvironment env;
        // Starting from low quality shows that the service really sets high for the last three
        // texts, since a value left alone would fail the comparison.
        env.renderer().setShaderTechniqueQuality(TechniqueQualityLow);
        // The "high" row leaves the option unset, so it covers the default, which is logged as
        // "high" as well.
        if (text != std::string("high"))
            env.setOption("Graphics.ShaderQuality", Variant(text));
        env.startRenderer();
        EXPECT_EQ(env.renderer().getShaderTechniqueQuality(), quality);
        EXPECT_TRUE(env.logged(std::string("   Shader Quality (config): ") + text));
    }
}

// Options may arrive as text or as numbers: anisotropy is given as the string "8", brightness as
// the number 1.25, which is logged with six decimals.
TEST(GraphicsServiceSettings, DeviceReportAndConfiguredSwitches)
{
    ServiceTest::ServiceEnvironment env;
    env.renderer().shaderProfile = ShaderProfile2_0;
    env.setOption("Graphics.DisableNonPower2Textures", Variant(true));
    env.setOption("Graphics.Anisotropy", Variant("8"));
    env.setOption("Graphics.FullscreenBrightness", Variant(1.25));
    env.startRenderer();

    EXPECT_TRUE(env.renderer().getNonPowerOf2TexturesDisabled());
    // These lines must appear in this order with nothing between them, so a new log message in the
    // middle of the device report needs a new entry here.
    const std::vector<std::string> expected = {
        "   Video device: Recording device",
        "   Using display mode: 1900x1020, windowed",
        "   Shader profile: 2.0",
        "   Non Power-Of-2 Textures: Not Supported",
        "   Non Power-Of-2 Texture support has been disabled by the config.",
        "   Anisotropy (config): 8",
        "   Fullscreen Brightness (config): 1.250000",
        "   Shader Quality (config): high",
        "   Compressed Texture Support - DXT1: false",
        "   Compressed Texture Support - DXT2: false",
        "   Compressed Texture Support - DXT3: false",
        "   Compressed Texture Support - DXT4: false",
        "   Compressed Texture Support - DXT5: false",
    };
    const auto messages = env.messages();
    // Messages logged before the device report are skipped by starting at its first line.
    auto from = std::find(messages.begin(), messages.end(), expected.front());
    ASSERT_NE(from, messages.end());
    // The length is capped at what is left in the log, so a report that stops early fails the
    // comparison instead of reading past the end of the messages.
    EXPECT_EQ(std::vector<std::string>(from, from + std::min<ptrdiff_t>(expected.size(), messages.end() - from)),
              expected);
}

// Both the "none" profile and a negative value count as a device that cannot be used. The start
// must fail before default states, default textures or the later factories are set up.
TEST(GraphicsServiceSettings, DeviceWithoutShaderProfileIsAnErrorBeforeAnyDefault)
{
    for (ShaderProfile profile : {ShaderProfileNone, ShaderProfile(-1)}) {
        SCOPED_TRACE(int(profile));
        ServiceTest::ServiceEnvironment env;
        env.renderer().shaderProfile = profile;
        EXPECT_THROW(env.startRenderer(), ZylEngine::Exception);
        const std::string sorry = "Sorry, your video card does not meet the minimum requirements.";
        // Asserted rather than expected, because the next line calls back(), which needs at least
        // one message.
        ASSERT_TRUE(env.logged(sorry));
        // Being last in the log shows that the start went no further after the refusal.
        EXPECT_EQ(env.messages().back(), sorry);
        EXPECT_EQ(env.service().getDefaultRenderState(), nullptr);
        EXPECT_THROW(env.resources().getDefaultResource("Texture"), ZylEngine::Exception);
        // A successful start registers "Font", as the lifecycle test shows, so its absence places
        // the failure ahead of that step.
        EXPECT_FALSE(ZylEngine::Services::ClassFactory::Get().factoryExists("Font"));
    }
}

// Writes its draw entry into the renderer's own log, which puts listener draws and renderer calls
// in one ordered list. The static_cast requires that the renderer passed in is the recording one.
// The optional action runs after the entry is written, so a listener that ends the loop is still
// recorded.
class NamedListener : public RenderListener {
public:
    NamedListener(std::string name, std::function<void()> action = {}) : name(std::move(name)), action(action) {}
    void render(Renderer& renderer) override
    {
        static_cast<RecordingTest::RecordingRenderer&>(renderer).log()->push_back("draw " + name);
        if (action)
            action();
    }
    std::string name;
    std::function<void()> action;
};

// The listeners are added in the order 1000, 0, -5 but must draw from the lowest number to the
// highest, which shows that the queue sorts by that number and not by insertion.
TEST(GraphicsServiceFrame, OneCoreFrameDrawsTheQueueBetweenUpdateAndPresent)
{
    ServiceTest::ServiceEnvironment env;
    env.startRenderer();
    // The listener that draws last quits the core, so the loop ends after one frame. That frame is
    // still completed: "end" and "present" are expected after the draw.
    RefPointer<NamedListener> late(new NamedListener("1000", [&] { env.core().quit(); }));
    RefPointer<NamedListener> early(new NamedListener("-5")), middle(new NamedListener("0"));
    RenderQueue::Get().addListener(late, 1000);
    RenderQueue::Get().addListener(middle, 0);
    RenderQueue::Get().addListener(early, -5);
    // Drops the calls made while starting, such as the window opening, so the list holds the frame
    // alone.
    env.renderer().clearCalls();

    env.core().startFrameLoop();

    std::vector<std::string> calls = env.renderer().calls();
    ASSERT_FALSE(calls.empty());
    // The arguments of the update call are not fixed by the test, so only its prefix is checked.
    // The entry is then removed to let the rest be compared exactly.
    EXPECT_EQ(calls.front().rfind("update(", 0), 0u) << calls.front();
    calls.erase(calls.begin());
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "draw -5", "draw 0", "draw 1000", "end", "present"}));
}

/// A graphics service whose flush clock the test sets.
class ClockedGraphicsService : public GraphicsService {
public:
    double seconds = 0.0;
    // Lets a test tell a frame that flushed from one that did not.
    int resets = 0;

protected:
    double getSecondsSinceFlush() override { return seconds; }
    // Sets the time back to zero as a restarted clock would, so the next frame does not flush
    // again at once.
    void resetFlushTimer() override
    {
        seconds = 0.0;
        ++resets;
    }
};

// The delay has to be exceeded, not just reached: at 3.0 seconds nothing is freed and the timer is
// not reset, at 3.01 the unused buffer goes and the timer is reset once.
TEST(GraphicsServiceFrame, UnreferencedBuffersAreFreedOnlyAfterTheFlushDelay)
{
    RefPointer<ClockedGraphicsService> service(new ClockedGraphicsService());
    ServiceTest::ServiceEnvironment env(service);
    env.startRenderer();

    // The RefPointer holds a reference, which is what protects this buffer from the flush.
    RefPointer<VertexBuffer> held(BufferManager::Get().createVertexBuffer(12, 4, 0));
    // Kept as a raw pointer, which adds no reference, so the buffer counts as unused. The pointer
    // must not be used after the flush.
    auto* dropped = static_cast<RecordingTest::RecordingVertexBuffer*>(BufferManager::Get().createVertexBuffer(12, 4, 0));
    // Copied now because the flush destroys the buffer that owns the label.
    const std::string droppedLabel = dropped->label;
    const std::string heldLabel = static_cast<RecordingTest::RecordingVertexBuffer*>(held.get())->label;
    const size_t before = BufferManager::Get().getVertexBufferCount(); // with the renderer's own quad buffer

    service->seconds = 3.0;
    service->onFrameUpdate(env.core(), 0.016f);
    EXPECT_EQ(BufferManager::Get().getVertexBufferCount(), before);
    EXPECT_EQ(service->resets, 0);

    service->seconds = 3.01;
    env.renderer().clearCalls();
    service->onFrameUpdate(env.core(), 0.016f);
    EXPECT_EQ(BufferManager::Get().getVertexBufferCount(), before - 1);
    EXPECT_EQ(service->resets, 1);
    const auto& calls = env.renderer().calls();
    ASSERT_FALSE(calls.empty());
    // The destruction comes first in the recorded frame, so unused buffers are freed before
    // anything is drawn, and the frame still runs through to "present".
    EXPECT_EQ(calls.front(), "~" + droppedLabel);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "~" + heldLabel), 0);
    EXPECT_EQ(calls.back(), "present");
}

// The service holds one reference to each target it stores. The count of the first goes from 1 to
// 2 when added and back to 1 when another target takes its name. A missing name throws on lookup
// but is ignored on removal.
TEST(GraphicsServiceTargets, NamedRenderTargets)
{
    ServiceTest::ServiceEnvironment env;
    GraphicsService& service = env.service();
    RefPointer<RenderTarget> first(new PrimaryRenderTarget()), second(new PrimaryRenderTarget());

    service.addRenderTarget("main", first);
    EXPECT_EQ(first->getReferenceCount(), 2);
    service.addRenderTarget("main", second);
    EXPECT_EQ(service.getRenderTarget("main"), second.get());
    EXPECT_EQ(first->getReferenceCount(), 1);

    EXPECT_THROW(service.getRenderTarget("missing"), std::out_of_range);
    service.removeRenderTarget("missing");
    service.removeRenderTarget("main");
    EXPECT_THROW(service.getRenderTarget("main"), std::out_of_range);
    EXPECT_EQ(second->getReferenceCount(), 1);
}

// An empty provider is enough, because the test looks only at which object is stored and who
// refers to it.
class NullProvider : public ProgramParamProvider {
public:
    void setParameter(Renderer&, Program&, int) override {}
};

// Replacing a provider gives up the service's reference to the earlier one. Names are compared
// with case, and an unknown name gives null here, unlike getRenderTarget, which throws.
TEST(GraphicsServiceTargets, ParameterProviderIsReplacedByName)
{
    ServiceTest::ServiceEnvironment env;
    GraphicsService& service = env.service();
    RefPointer<ProgramParamProvider> first(new NullProvider()), second(new NullProvider());
    service.setParameterProvider("custom", first);
    service.setParameterProvider("custom", second);
    EXPECT_EQ(service.getParameterProvider("custom"), second.get());
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(service.getParameterProvider("Custom"), nullptr);
}

// Walks through three stages. Before the renderer starts, the queue, the buffer manager and the
// "Material" factory already exist. Starting it adds the remaining factories, and shutdown takes
// the renderer, the defaults and both singletons away.
TEST(GraphicsServiceLifecycle, LibraryEntryThenRendererThenShutdown)
{
    ServiceTest::ServiceEnvironment env;
    GraphicsService& service = env.service();
    EXPECT_EQ(service.getRenderer(), nullptr);
    // Get throws when there is no instance, as the end of this test shows for the queue, so not
    // throwing means that it exists.
    EXPECT_NO_THROW(RenderQueue::Get());
    EXPECT_NO_THROW(BufferManager::Get());
    const auto messages = env.messages();
    EXPECT_EQ(messages.front(), "Initializing Graphics Service...");
    EXPECT_EQ(messages.back(), "Graphics Service Initialized.");
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    EXPECT_TRUE(factory.canCreateObject("Material"));
    for (const char* later : {"Mesh", "Shader", "SplineFont", "Font"})
        EXPECT_FALSE(factory.factoryExists(later)) << later;

    env.startRenderer();
    EXPECT_EQ(service.getRenderer(), &env.renderer());
    for (const char* later : {"Mesh", "Shader", "SplineFont", "Font"})
        EXPECT_TRUE(factory.canCreateObject(later)) << later;
    // The temporary RefPointer takes the new scene and releases it at the end of the statement.
    EXPECT_NE(RefPointer<Scene>(Scene::create("Scene")), nullptr);

    env.renderer().clearCalls();
    service.shutdown(env.core());
    // An exact comparison: shutdown must close the renderer once and make no other recorded call.
    EXPECT_EQ(env.renderer().calls(), std::vector<std::string>{"close"});
    EXPECT_EQ(service.getRenderer(), nullptr);
    EXPECT_EQ(service.getDefaultRenderState(), nullptr);
    EXPECT_EQ(service.getDefaultSamplerState(), nullptr);
    EXPECT_EQ(service.getDefaultMaterial(), nullptr);
    EXPECT_EQ(service.getCopyTexture(), nullptr);
    // GetPointer returns null for a missing instance, so it can be compared directly, while Get
    // reports the same state by throwing.
    EXPECT_EQ(BufferManager::GetPointer(), nullptr);
    EXPECT_THROW(RenderQueue::Get(), ZylEngine::Exception);
}

// A host that loads the library finds the entry by its text name, so the function needs C linkage
// and must be visible to the dynamic linker. A mangled or hidden symbol would make dlsym return
// null.
TEST(GraphicsServiceLifecycle, PluginEntryIsExportedUnderItsPlainName)
{
    using Factory = ZylEngine::Base::Extension* (*)();
    auto create = reinterpret_cast<Factory>(dlsym(RTLD_DEFAULT, "ZylCreatePlugin"));
    ASSERT_NE(create, nullptr);
    // The RefPointer takes over the new extension and keeps it alive through both initialize
    // calls.
    RefPointer<ZylEngine::Base::Extension> extension(create());
    EXPECT_STREQ(extension->getName(), "ZylGraphics");

    RecordingTest::RecordingEnvironment env;
    extension->initialize(env.core(), ZylEngine::Tools::ValueMap());
    EXPECT_NE(dynamic_cast<GraphicsService*>(env.core().findService("GraphicsService")), nullptr);
    // A second initialize on the same core must be refused, as the service is already registered
    // there.
    EXPECT_THROW(extension->initialize(env.core(), ZylEngine::Tools::ValueMap()), ZylEngine::Exception);
}

} // namespace
