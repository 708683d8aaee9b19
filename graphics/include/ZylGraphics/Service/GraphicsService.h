#pragma once

#include <map>
#include <string>

#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylGraphics {

class BufferManager;
class DisplayMode;
class Material;
class ProgramParamProvider;
class RenderQueue;
class RenderState;
class RenderTarget;
class Renderer;
class SamplerState;
class Texture;

/// The graphics library's service, registered as "GraphicsService". It owns the renderer
/// back-end once one registers itself, opens the window from the graphics settings, creates
/// the library's defaults and drives one frame of drawing from its frame-update hook.
class GraphicsService : public ZylEngine::Base::Service {
public:
    /// Seconds between two drops of the device buffers nobody holds any more.
    static constexpr double BufferFlushInterval = 3.0;
    /// The smallest window `setRenderer` opens.
    static constexpr int MinimumWindowWidth = 320;
    static constexpr int MinimumWindowHeight = 240;

    GraphicsService();
    ~GraphicsService() override;
    GraphicsService(const GraphicsService&) = delete;
    GraphicsService& operator=(const GraphicsService&) = delete;

    std::string getClassName() const override { return "GraphicsService"; }
    /// Creates the buffer manager and the render queue; no renderer exists yet.
    void initialize(ZylEngine::Core& core) override;
    void shutdown(ZylEngine::Core& core) override;
    /// Buffer flush when due, the renderer's update, the render queue, present.
    void onFrameUpdate(ZylEngine::Core& core, float delta) override;

    /// The display mode and window place `setRenderer` opens the window with for the configuration:
    /// fullscreen at "graphics.fullscreen-resolution", or windowed at "graphics.windowed-resolution"
    /// (the desktop's work area when it is not set) less 20 x 60, kept 50 pixels inside the current
    /// display; either no smaller than the minimum. The core, when given, logs the mode asked for
    /// and a size raised to the minimum.
    static void getConfiguredDisplayMode(const ZylEngine::Tools::ValueMap& config, DisplayMode& mode,
                                         ZylEngine::Math::Vector2& position, ZylEngine::Core* core = nullptr);
    /// Takes the renderer, opens the window from the configuration, logs the device, then
    /// registers the library's factories and creates the defaults. A device without a usable
    /// shader profile is logged as an error and reported with an exception.
    void setRenderer(ZylEngine::Core& core, Renderer* renderer);
    /// Called by the renderer back-end; nothing to do.
    void setupCursor() {}

    Renderer* getRenderer() const;
    Material* getDefaultMaterial() const;
    RenderState* getDefaultRenderState() const;
    SamplerState* getDefaultSamplerState() const;
    Texture* getCopyTexture() const;

    void setParameterProvider(const std::string& name, ProgramParamProvider* provider);
    /// The provider under the name, or null.
    ProgramParamProvider* getParameterProvider(const std::string& name) const;

    void addRenderTarget(const std::string& name, RenderTarget* target);
    void removeRenderTarget(const std::string& name);
    /// Throws std::out_of_range for a name that is not registered.
    RenderTarget* getRenderTarget(const std::string& name) const;

protected:
    /// Seconds since the last buffer flush, and the restart of that count.
    virtual double getSecondsSinceFlush();
    virtual void resetFlushTimer();

private:
    void setupDefaultProgramParamProviders();
    void setupDefaultStates();
    void setupDefaultMaterial();
    void setupDefaultTexture();
    void setupCopyTexture();

    std::map<std::string, ZylEngine::Tools::RefPointer<ProgramParamProvider>> mParameterProviders;
    ZylEngine::Tools::RefPointer<Renderer> mRenderer;
    ZylEngine::Tools::RefPointer<BufferManager> mBufferManager;
    ZylEngine::Tools::RefPointer<Material> mDefaultMaterial;
    ZylEngine::Tools::RefPointer<RenderState> mDefaultRenderState;
    ZylEngine::Tools::RefPointer<SamplerState> mDefaultSamplerState;
    ZylEngine::Tools::RefPointer<Texture> mCopyTexture;
    ZylEngine::Tools::RefPointer<Texture> mBlurredCopyTexture;
    std::map<std::string, ZylEngine::Tools::RefPointer<Texture>> mReservedTextures;
    ZylEngine::Platform::Timer mFlushTimer;
    std::map<std::string, ZylEngine::Tools::RefPointer<RenderTarget>> mRenderTargets;
    ZylEngine::Tools::RefPointer<RenderQueue> mRenderQueue;
};

} // namespace ZylGraphics
