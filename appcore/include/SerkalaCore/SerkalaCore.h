#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "SerkalaCore/ApplicationStateManager.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {

class SimulationObjectInstance;

/// The game's application object: the ordered start-up of every engine library with the
/// user's data in the documents folder, the game's own services, the application scene with
/// bloom, vignette and a frame-rate window, the menu backdrop, the state stack and the
/// game-world glyph script.
class SerkalaCore : public ZylEngine::Core {
public:
    /// "Serkala" 0.5.0, frame cap on at 60.
    SerkalaCore();
    /// The frame cap stays as the core sets it.
    SerkalaCore(const std::string& name, const std::string& version);
    ~SerkalaCore() override;

    void initialize() override;
    /// The performance report into the data folder, then the core's shutdown.
    void shutdown() override;
    virtual const char* getVersion() const { return "0.5.0"; }
    virtual void setBloomEnabled(bool enabled, bool includeUI);

    ApplicationStateManager& getStateManager();
    const std::string& getSaveGameDataLocation() const { return mSaveGameDataLocation; }
    const std::string& getLogFilePath() const { return mLogFilePath; }
    const std::string& getConfigurationFilePath() const { return mConfigurationFilePath; }
    ZylGraphics::Scene* getApplicationScene() const { return mApplicationScene.get(); }
    ZylGraphics::Viewport* getApplicationViewport() const { return mApplicationViewport.get(); }
    ZylGraphics::Viewport* getPostEffectViewport() const { return mPostEffectViewport.get(); }
    ZylGraphics::Camera* getApplicationCamera() const { return mApplicationCamera.get(); }
    SerkalaBackdropScene* getCurentBackdropScene() const { return mCurrentBackdrop.get(); }
    ZylGUI::Window* getVignetteWindow() const { return mVignetteWindow.get(); }
    ZylGUI::Window* getFrameRateWindow() const { return mFrameRateWindow.get(); }
    ZylGUI::TextWidget* getFrameRateText() const { return mFrameRateText.get(); }
    ZylGUI::TextWidget* getFrameTimeText() const { return mFrameTimeText.get(); }

    /// Shows the application scene (render order 1000) or takes it out of the render queue.
    void setApplicationSceneVisible(bool visible);
    /// Shows the vignette at this opacity; 0, negatives and NaN hide it.
    void setVignetteStrength(float strength);
    /// Makes an object of the class the menu backdrop; the class must be a backdrop scene.
    /// Failures are logged and keep the current backdrop; "" removes it.
    void selectBackdropScene(const std::string& className);

    /// States a server may push with "SerkalaCore.SetState"; no other name is accepted.
    void addServerPushableState(const std::string& name) { mServerPushableStates.insert(name); }
    bool isServerPushableState(const std::string& name) const { return mServerPushableStates.count(name) != 0; }

    using GlyphTable = std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::Texture>>;
    const GlyphTable& getVeskariScriptTextures() const { return mVeskariScriptTextures; }
    /// Appends the glyph keys of the text: longest glyph name first, case ignored, spaces kept,
    /// characters without a glyph dropped.
    void getVeskariScriptCharacters(const std::string& text, std::vector<std::string>& keys) const;
    /// The same split over any glyph table.
    static void getVeskariScriptCharacters(const GlyphTable& table, const std::string& text,
                                           std::vector<std::string>& keys);
    /// A new texture with the text in the glyph script, one column from top to bottom, tinted;
    /// a text without glyphs gives a 1 x 1 transparent texture.
    ZylGraphics::Texture* renderVeskariScript(const std::string& text, const ZylEngine::Math::Color& tint) const;
    void renderVeskariScript(ZylGraphics::Texture* target, std::vector<std::string>& keys,
                             const ZylEngine::Math::Color& tint) const;
    /// The column's size for the keys: heights summed (10 per space), the widest glyph's width.
    ZylEngine::Math::Vector2 measureVeskariScript(const std::vector<std::string>& keys) const;
    /// name + " da'" + the origin's title constant.
    static std::string getCharacterName(SimulationObjectInstance* character);

protected:
    // Start-up steps of the core.
    void initializeStaticLibraries() override;
    void initializeDefaultMessageCallbacks() override;
    void intializeResourceSources() override;
    void initializeGraphics() override;
    void initializeInput() override;
    void initializeInputActions() override {}
    void initializeGUI() override;
    void initializeAudio() override;
    void initializationComplete() override {}
    void freeApplicationVariables() override;
    void onFrameStart(float timeStep) override;

    // The game's own steps.
    virtual void initializeDataPaths();
    virtual void initializeConstantsService();
    virtual void initializePhysics() {}
    virtual void initializeNetworking();
    virtual void initializeApplicationScene();
    virtual void initializeApplicationBloom();
    virtual void loadVeskariScriptCharacters();
    virtual void reportDataPaths();
    virtual void cacheShaders();

    /// The engine's services, each step logged: the configuration file; the message, class
    /// factory and thread pool (of those threads) services; the performance monitor, the default
    /// message callbacks, the scheduler with its default callbacks, networking and the resource
    /// manager. A program runs it first, then adds its resource sources.
    void startEngineServices(int threads, int backgroundThreads);
    /// Then the static libraries, the constants service, audio and graphics, each step logged.
    void startMediaServices();
    void setupStateManager();
    void setupVignette();

    void onWindowClosed(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onWindowResized(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onFPSKeyPressed(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onSetStatePacket(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    std::string mSaveGameDataLocation;
    std::string mLogFilePath;
    std::string mConfigurationFilePath;
    /// Fallbacks taken while the data folder was chosen (before the log existed); logged by
    /// reportDataPaths.
    std::vector<std::string> mDataPathWarnings;

private:
    void readBloomSettings(const char* strengthDefault);
    void leaveRenderQueue();

    ZylEngine::Tools::RefPointer<ApplicationStateManager> mStateManager;
    ZylEngine::Tools::RefPointer<SerkalaBackdropScene> mCurrentBackdrop;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mVignetteWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mVignetteImage;
    std::vector<ZylEngine::Tools::RefPointer<ZylEngine::Base::Resource>> mCachedShaders;
    GlyphTable mVeskariScriptTextures;
    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mApplicationScene;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> mApplicationViewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::PrimaryRenderTarget> mPrimaryRenderTarget;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mApplicationCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mCameraNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> mPostEffectViewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::PostEffectRenderStage> mBloomStage;
    ZylEngine::Tools::RefPointer<ZylGUI::Window> mFrameRateWindow;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mFrameRateText;
    ZylEngine::Tools::RefPointer<ZylGUI::TextWidget> mFrameTimeText;
    ZylEngine::Platform::Timer mFPSDisplayTimer;
    std::set<std::string> mServerPushableStates;
};

} // namespace Serkala
