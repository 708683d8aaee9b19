/*
 * Owns the renderer and the shared graphics defaults, and drives each frame. initialize() makes
 * the buffer manager and render queue; setRenderer() then opens the window, applies the
 * configuration and builds the default states, material and textures. From then on onFrameUpdate()
 * updates the renderer, processes the queue and presents the result, and shutdown() closes the
 * renderer. Parameter providers and render targets are kept in maps by name, so other code can
 * look them up or replace them.
 */
#include "ZylGraphics/Service/GraphicsService.h"

#include <cstdint>
#include <stdexcept>

#include "GraphicsLibrary.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DisplayMode.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/RenderState.h"
#include "ZylGraphics/Render/RenderTarget.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/SamplerState.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Service/DisplaySettings.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/CosineTimeProgramParamProvider.h"
#include "ZylGraphics/Shading/EyePosProgramParamProvider.h"
#include "ZylGraphics/Shading/FogColorProgramParamProvider.h"
#include "ZylGraphics/Shading/FogDistanceProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/GlobalLightDirectionProgramParamProvider.h"
#include "ZylGraphics/Shading/InverseViewProgramParamProvider.h"
#include "ZylGraphics/Shading/IterationParamProvider.h"
#include "ZylGraphics/Shading/LightAmbientProgramParamProvider.h"
#include "ZylGraphics/Shading/LightDiffuseProgramParamProvider.h"
#include "ZylGraphics/Shading/LightEnabledProgramParamProvider.h"
#include "ZylGraphics/Shading/LightPositionProgramParamProvider.h"
#include "ZylGraphics/Shading/LightRangeProgramParamProvider.h"
#include "ZylGraphics/Shading/MirrorLowerClipProgramParamProvider.h"
#include "ZylGraphics/Shading/MirrorUpperClipProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProgramParamProvider.h"
#include "ZylGraphics/Shading/ModelViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/OpacityProgramParamProvider.h"
#include "ZylGraphics/Shading/OriginalEyePositionParamProvider.h"
#include "ZylGraphics/Shading/ProjProgramParamProvider.h"
#include "ZylGraphics/Shading/ShadowDistanceProgramParamProvider.h"
#include "ZylGraphics/Shading/ShadowEnabledProgramParamProvider.h"
#include "ZylGraphics/Shading/ShadowEyePositionParamProvider.h"
#include "ZylGraphics/Shading/ShadowLightPositionParamProvider.h"
#include "ZylGraphics/Shading/ShadowMapResolutionProgramParamProvider.h"
#include "ZylGraphics/Shading/ShadowViewProjectionProgramParamProvider.h"
#include "ZylGraphics/Shading/SineTimeProgramParamProvider.h"
#include "ZylGraphics/Shading/SkinPaletteProgramParamProvider.h"
#include "ZylGraphics/Shading/TimeProgramParamProvider.h"
#include "ZylGraphics/Shading/ViewProgramParamProvider.h"
#include "ZylGraphics/Shading/ViewProjProgramParamProvider.h"
#include "ZylGraphics/Shading/WaterFogColorProgramParamProvider.h"
#include "ZylGraphics/Shading/WaterFogDistanceProgramParamProvider.h"
#include "ZylGraphics/Shading/WaterHeightProgramParamProvider.h"
#include "ZylGraphics/Shading/WindProgramParamProvider.h"

using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::Variant;

namespace ZylGraphics {

namespace {

void logEvent(ZylEngine::Core& core, const std::string& message) { core.log(message, ZylEngine::Services::Event); }

// Gives null for a profile outside the list, which setRenderer() takes as a sign to log nothing.
const char* shaderProfileText(ShaderProfile profile)
{
    switch (profile) {
    case ShaderProfileNone: return "No shader profile.";
    case ShaderProfile1_1: return "1.1";
    case ShaderProfile2_0: return "2.0";
    case ShaderProfile2_a: return "2.a";
    case ShaderProfile3_0: return "3.0";
    case ShaderProfile4_0: return "4.0";
    }
    return nullptr;
}

// The ResourceManager service must be registered with the core before this is called. A service of
// another type under that name makes the reference cast throw std::bad_cast.
ZylEngine::Services::ResourceManager& resourceManager()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*ZylEngine::Core::Get().getService("ResourceManager"));
}

// The pointer cast gives null both when nothing was created and when the result is not a Texture,
// so one check covers both cases.
Texture* createTextureResource(const std::string& name)
{
    auto* texture = dynamic_cast<Texture*>(resourceManager().createResource("Texture", name));
    if (!texture)
        throw ZylEngine::Exception("The resource class Texture did not create a texture for " + name);
    return texture;
}

} // namespace

GraphicsService::GraphicsService() = default;

GraphicsService::~GraphicsService() = default;

// Needs no renderer yet; what depends on the device waits for setRenderer().
void GraphicsService::initialize(ZylEngine::Core&)
{
    mBufferManager = new BufferManager();
    mRenderQueue = new RenderQueue();
}

void GraphicsService::shutdown(ZylEngine::Core&)
{
    // The default states were created by the renderer, so they are let go before it closes.
    mDefaultRenderState.release();
    mDefaultSamplerState.release();
    mDefaultMaterial.release();
    mCopyTexture.release();
    mBufferManager.release();
    mRenderQueue.release();
    // Null when the service is shut down without setRenderer() having been called.
    if (mRenderer) {
        mRenderer->close();
        mRenderer.release();
    }
}

// Works out the window size and position in a fixed order: read the configured size, limit it to
// the display, raise it to the minimum, then adjust the position. As the minimum comes after the
// limit, it wins where the two conflict. The core is used only for logging and may be null.
void GraphicsService::getConfiguredDisplayMode(const ZylEngine::Tools::ValueMap& config, DisplayMode& mode,
                                               ZylEngine::Math::Vector2& position, ZylEngine::Core* core)
{
    const ZylEngine::Math::Vector2 desktopArea = ZylEngine::Platform::getDesktopAreaResolution();
    position = ZylEngine::Math::Vector2(0.0f, 0.0f);
    mode.fullscreen = getValueFromMap(config, "graphics.fullscreen", Variant(false)).getAsBool();
    ZylEngine::Math::Vector2 resolution;
    if (mode.fullscreen) {
        resolution = getValueFromMap(config, "graphics.fullscreen-resolution", Variant("1920, 1080")).getAsVector2();
    } else {
        resolution = getValueFromMap(config, "graphics.windowed-resolution", Variant(desktopArea)).getAsVector2();
        // The margin is taken from a configured size as well as from the desktop default, so
        // "1280, 720" in the configuration asks for a window of 1260x660.
        resolution += ZylEngine::Math::Vector2(-20.0f, -60.0f);
    }
    mode.width = static_cast<int32_t>(resolution.x);
    mode.height = static_cast<int32_t>(resolution.y);
    mode.multisamples = getValueFromMap(config, "Graphics.Multisamples", Variant(0)).getAsInteger();

    // Keep a window inside the display. The comparisons are unsigned, so a negative size counts as
    // too large and is clamped as well.
    int displayWidth = 0, displayHeight = 0;
    // False for fullscreen, which skips both the size limit and the position adjustment; it is
    // also false when no display size can be had.
    const bool displayKnown = !mode.fullscreen && getCurrentDisplaySize(displayWidth, displayHeight);
    if (displayKnown) {
        // Leaves at least 50 pixels free in each direction. On a 1920x1080 display whose desktop
        // area is the same size, the default window starts at 1900x1020; the limits are 1870 and
        // 1030, so the width drops to 1870 and the height stays 1020.
        const uint32_t maxWidth = uint32_t(displayWidth) - 50u;
        const uint32_t maxHeight = uint32_t(displayHeight) - 50u;
        if (uint32_t(mode.width) > maxWidth)
            mode.width = int32_t(maxWidth);
        if (uint32_t(mode.height) > maxHeight)
            mode.height = int32_t(maxHeight);
    }
    // Applies to fullscreen modes too. Each side is raised on its own, so a window that is only
    // too narrow keeps its height.
    if (mode.width < MinimumWindowWidth || mode.height < MinimumWindowHeight) {
        const int width = mode.width < MinimumWindowWidth ? MinimumWindowWidth : mode.width;
        const int height = mode.height < MinimumWindowHeight ? MinimumWindowHeight : mode.height;
        if (core)
            core->log("Window size " + ZylEngine::Tools::IntToString(mode.width) + "x" +
                          ZylEngine::Tools::IntToString(mode.height) + " is too small; using " +
                          ZylEngine::Tools::IntToString(width) + "x" + ZylEngine::Tools::IntToString(height) + ".",
                      ZylEngine::Services::Warning);
        mode.width = width;
        mode.height = height;
    }
    // The position is still (0, 0) here, so it moves only when the window is larger than the
    // display, which the minimum size can cause. A width of 800 on a display 700 wide gives x =
    // 700 - 800 = -100.
    if (displayKnown) {
        if (uint32_t(mode.width) + uint32_t(position.x) > uint32_t(displayWidth))
            position.x = float(displayWidth - mode.width);
        if (uint32_t(mode.height) + uint32_t(position.y) > uint32_t(displayHeight))
            position.y = float(displayHeight - mode.height);
    }
    // Mended: the size was logged before it was kept inside the display and raised to the least,
    // so the log named a size ("1260x964") the window never had ("1230x964").
    if (core)
        logEvent(*core, "   Using display mode: " + ZylEngine::Tools::IntToString(mode.width) + "x" +
                            ZylEngine::Tools::IntToString(mode.height) + (mode.fullscreen ? ", fullscreen" : ", windowed"));
}

// Takes the renderer into use and brings the service to a state where frames can be drawn. The
// renderer must not be null, and the order matters: the window is opened before the shader profile
// and texture support are queried, and the defaults are built last. Since mRenderer is set first,
// shutdown() still closes the renderer if a later step throws.
void GraphicsService::setRenderer(ZylEngine::Core& core, Renderer* renderer)
{
    mRenderer = renderer;

    const ZylEngine::Tools::ValueMap& config = core.getConfiguration();

    logEvent(core, "   Video device: " + renderer->getDeviceName());
    DisplayMode mode;
    ZylEngine::Math::Vector2 position(0.0f, 0.0f);
    getConfiguredDisplayMode(config, mode, position, &core);

    renderer->open(mode, core.getApplicationName() + " - v" + core.getApplicationVersion(),
                   core.getApplicationIcon(), true, position, true, true);

    // Device capabilities.
    const ShaderProfile profile = renderer->getShaderProfile();
    // Values below ShaderProfileNone are refused as well, only without the profile line in the
    // log. The exception leaves before any factory is registered or any default is built, so the
    // service cannot draw after it.
    if (profile <= ShaderProfileNone) {
        if (profile == ShaderProfileNone)
            logEvent(core, "   Shader profile: No shader profile.");
        const std::string message = "Sorry, your video card does not meet the minimum requirements.";
        core.log(message, ZylEngine::Services::Error);
        throw ZylEngine::Exception(message);
    }
    if (const char* text = shaderProfileText(profile))
        logEvent(core, std::string("   Shader profile: ") + text);

    logEvent(core, renderer->getNonPowerOf2TexturesSupported() ? "   Non Power-Of-2 Textures: Supported"
                                                                : "   Non Power-Of-2 Textures: Not Supported");
    // The line above reports what the device can do; this setting switches the feature off
    // regardless, so the log may show both "Supported" and "disabled".
    if (getValueFromMap(config, "Graphics.DisableNonPower2Textures", Variant(false)).getAsBool()) {
        renderer->setNonPowerOf2TexturesDisabled(true);
        logEvent(core, "   Non Power-Of-2 Texture support has been disabled by the config.");
    }

    const int anisotropy = getValueFromMap(config, "Graphics.Anisotropy", Variant(0)).getAsInteger();
    renderer->setAnisotropyLevel(anisotropy);
    logEvent(core, "   Anisotropy (config): " + ZylEngine::Tools::IntToString(anisotropy));

    const float brightness = getValueFromMap(config, "Graphics.FullscreenBrightness", Variant(1)).getAsFloat();
    renderer->setBrightness(brightness);
    logEvent(core, "   Fullscreen Brightness (config): " + ZylEngine::Tools::FloatToString(brightness, 6));

    // Matching is exact, and anything but "low" or "medium" selects high quality. "Low" with a
    // capital therefore runs at high, while the log line shows the text as configured.
    const std::string quality = getValueFromMap(config, "Graphics.ShaderQuality", Variant("high")).getAsString();
    logEvent(core, "   Shader Quality (config): " + quality);
    if (quality == "low")
        renderer->setShaderTechniqueQuality(TechniqueQualityLow);
    else if (quality == "medium")
        renderer->setShaderTechniqueQuality(TechniqueQualityMedium);
    else
        renderer->setShaderTechniqueQuality(TechniqueQualityHigh);

    static const char* const compressedNames[] = {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    for (int i = 0; i < 5; ++i) {
        // Counts up from DXT1, so the five formats must stay consecutive in PixelFormat and in
        // step with the names above: i = 2 asks for DXT3 and prints compressedNames[2], "DXT3".
        const bool supported = renderer->getCompressedTextureSupport(PixelFormat(int(PixelFormat::DXT1) + i));
        logEvent(core, std::string("   Compressed Texture Support - ") + compressedNames[i] + ": " +
                           ZylEngine::Tools::BoolToString(supported));
    }

    // Comes before the setup calls so that the Shader class is already registered when
    // setupDefaultMaterial() names a shader.
    registerGraphicsFactories();

    setupDefaultProgramParamProviders();
    setupDefaultStates();
    setupDefaultMaterial();
    setupDefaultTexture();
    setupCopyTexture();
}

// Runs one frame, and needs both initialize() and setRenderer() to have succeeded, since the
// buffer manager and the renderer are used without a check. The queue is processed before
// present(), so work queued earlier shows in this frame.
void GraphicsService::onFrameUpdate(ZylEngine::Core&, float delta)
{
    // Buffers are flushed only once more than BufferFlushInterval seconds have passed. The timer
    // is restarted after the flush, so the time the flush takes does not count towards the next
    // interval.
    if (getSecondsSinceFlush() > BufferFlushInterval) {
        mBufferManager->flush();
        resetFlushTimer();
    }
    mRenderer->update(delta);
    RenderQueue::Get().process(*mRenderer);
    mRenderer->present();
}

double GraphicsService::getSecondsSinceFlush() { return mFlushTimer.getDeltaSeconds(false); }

void GraphicsService::resetFlushTimer() { mFlushTimer.reset(); }

Renderer* GraphicsService::getRenderer() const { return mRenderer.get(); }
Material* GraphicsService::getDefaultMaterial() const { return mDefaultMaterial.get(); }
RenderState* GraphicsService::getDefaultRenderState() const { return mDefaultRenderState.get(); }
SamplerState* GraphicsService::getDefaultSamplerState() const { return mDefaultSamplerState.get(); }
Texture* GraphicsService::getCopyTexture() const { return mCopyTexture.get(); }

// A second provider under the same name replaces the first, which lets callers override the
// defaults after setRenderer().
void GraphicsService::setParameterProvider(const std::string& name, ProgramParamProvider* provider)
{
    mParameterProviders[name] = provider;
}

// An unknown name gives null, so callers must check the result; getRenderTarget() throws instead.
ProgramParamProvider* GraphicsService::getParameterProvider(const std::string& name) const
{
    const auto found = mParameterProviders.find(name);
    return found == mParameterProviders.end() ? nullptr : found->second.get();
}

// Replaces any target already held under this name.
void GraphicsService::addRenderTarget(const std::string& name, RenderTarget* target)
{
    mRenderTargets[name] = target;
}

void GraphicsService::removeRenderTarget(const std::string& name) { mRenderTargets.erase(name); }

// Throws std::out_of_range for an unknown name, with the name in the message, so a misspelled
// target shows up at the lookup.
RenderTarget* GraphicsService::getRenderTarget(const std::string& name) const
{
    const auto found = mRenderTargets.find(name);
    if (found == mRenderTargets.end())
        throw std::out_of_range("No render target is registered under the name " + name);
    return found->second.get();
}

// Fills the provider map with the built-in shader parameters. The strings are lookup keys, in
// mixed spellings such as "modelViewProjMatrix" and "eyepos"; changing one means
// getParameterProvider() no longer finds it under the old name.
void GraphicsService::setupDefaultProgramParamProviders()
{
    setParameterProvider("modelViewProjMatrix", new ModelViewProjProgramParamProvider());
    setParameterProvider("inverseViewMatrix", new InverseViewProgramParamProvider());
    setParameterProvider("modelViewMatrix", new ModelViewProgramParamProvider());
    setParameterProvider("viewProjMatrix", new ViewProjProgramParamProvider());
    setParameterProvider("modelMatrix", new ModelProgramParamProvider());
    setParameterProvider("viewMatrix", new ViewProgramParamProvider());
    setParameterProvider("projMatrix", new ProjProgramParamProvider());
    setParameterProvider("skinPalette", new SkinPaletteProgramParamProvider());
    // The index goes into both the key and the provider, giving "shadowProjMatrix0" to
    // "shadowProjMatrix3", each bound to its own cascade.
    for (int cascade = 0; cascade < 4; ++cascade)
        setParameterProvider("shadowProjMatrix" + ZylEngine::Tools::IntToString(cascade), new ShadowViewProjectionProgramParamProvider(cascade));
    setParameterProvider("time", new TimeProgramParamProvider());
    setParameterProvider("sinTime", new SineTimeProgramParamProvider());
    setParameterProvider("cosTime", new CosineTimeProgramParamProvider());
    setParameterProvider("fogColor", new FogColorProgramParamProvider());
    setParameterProvider("waterFogColor", new WaterFogColorProgramParamProvider());
    setParameterProvider("fogDistance", new FogDistanceProgramParamProvider());
    setParameterProvider("waterFogDistance", new WaterFogDistanceProgramParamProvider());
    setParameterProvider("waterHeight", new WaterHeightProgramParamProvider());
    setParameterProvider("wind", new WindProgramParamProvider());
    setParameterProvider("globalLightDiffuse", new GlobalLightDiffuseProgramParamProvider());
    setParameterProvider("globalLightAmbient", new GlobalLightAmbientProgramParamProvider());
    setParameterProvider("globalLightDirection", new GlobalLightDirectionProgramParamProvider());
    // These loops must cover the same four cascades as the matrices above, or a cascade would have
    // a matrix but no distance, enabled flag or positions.
    for (int cascade = 0; cascade < 4; ++cascade)
        setParameterProvider("shadowDistance" + ZylEngine::Tools::IntToString(cascade), new ShadowDistanceProgramParamProvider(cascade));
    for (int cascade = 0; cascade < 4; ++cascade)
        setParameterProvider("shadowEnabled" + ZylEngine::Tools::IntToString(cascade), new ShadowEnabledProgramParamProvider(cascade));
    for (int cascade = 0; cascade < 4; ++cascade)
        setParameterProvider("shadowLightPosition" + ZylEngine::Tools::IntToString(cascade), new ShadowLightPositionParamProvider(cascade));
    for (int cascade = 0; cascade < 4; ++cascade)
        setParameterProvider("shadowEyePosition" + ZylEngine::Tools::IntToString(cascade), new ShadowEyePositionParamProvider(cascade));
    setParameterProvider("shadowMapResolution", new ShadowMapResolutionProgramParamProvider());
    setParameterProvider("originaleyepos", new OriginalEyePositionParamProvider());
    setParameterProvider("lightEnabled", new LightEnabledProgramParamProvider());
    setParameterProvider("lightDiffuse", new LightDiffuseProgramParamProvider());
    setParameterProvider("lightAmbient", new LightAmbientProgramParamProvider());
    setParameterProvider("lightRange", new LightRangeProgramParamProvider());
    setParameterProvider("lightPos", new LightPositionProgramParamProvider());
    setParameterProvider("opacity", new OpacityProgramParamProvider());
    setParameterProvider("iteration", new IterationParamProvider());
    setParameterProvider("eyepos", new EyePosProgramParamProvider());
    setParameterProvider("mirrorupperclip", new MirrorUpperClipProgramParamProvider());
    setParameterProvider("mirrorlowerclip", new MirrorLowerClipProgramParamProvider());
}

void GraphicsService::setupDefaultStates()
{
    // Both come from the renderer, so it must be set before this runs.
    mDefaultRenderState = mRenderer->createRenderState();
    mDefaultSamplerState = mRenderer->createSamplerState();
}

void GraphicsService::setupDefaultMaterial()
{
    mDefaultMaterial = new Material();
    mDefaultMaterial->setShader("core/shaders/common.shader");
}

// Makes a plain white 64x64 texture and registers it as the default resource for the Texture
// class. The image is set up without source pixels, so fill() has to run before the upload.
void GraphicsService::setupDefaultTexture()
{
    Image image;
    // RGBA8 is only the wish; the renderer picks the format that is actually used.
    image.setData(nullptr, 64, 64, 1, Renderer::Get()->getSuitableTextureFormat(PixelFormat::RGBA8));
    image.fill(ZylEngine::Math::Color::White);

    Texture* texture = createTextureResource("__DEFAULT__");
    texture->upload(image, true);
    resourceManager().setDefaultResource("Texture", texture);

    // These are created under their names and kept in mReservedTextures, but get no size or pixels
    // here.
    for (const char* name : {"__Auto_Shadow_0", "__Auto_Shadow_1"})
        mReservedTextures[name] = createTextureResource(name);
}

// Creates two textures of the same size and format, one for the scene copy and one for its blurred
// form. The size comes from the renderer's display mode, so the renderer must be open by now.
void GraphicsService::setupCopyTexture()
{
    const DisplayMode& mode = mRenderer->getDisplayMode();
    // A quarter of each side, or a sixteenth of the pixels, with fractions cut off: 1920x1080
    // gives 480x270, and a width of 1230 gives 307.
    const int width = static_cast<int>(float(mode.width) * 0.25f);
    const int height = static_cast<int>(float(mode.height) * 0.25f);
    mCopyTexture = createTextureResource("__SCENE_COPY__");
    mCopyTexture->initialize(width, height, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
    mBlurredCopyTexture = createTextureResource("__SCENE_COPY_BLURRED__");
    mBlurredCopyTexture->initialize(width, height, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
}

} // namespace ZylGraphics
