// The game core's start-up, data paths and shutdown.
#include "SerkalaCore/SerkalaCore.h"

#include <filesystem>
#include <system_error>

#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "SerkalaCore/ColorFieldWidgets.h"
#include "SerkalaCore/SerkalaColorSelectWidget.h"
#include "SerkalaCore/SerkalaWindowDecorator.h"
#include "SerkalaCore/SimulationServerConnectionService.h"
#include "ZylAudio/AudioService.h"
#include "ZylAudio/AudioSystem.h"
#include "ZylAudio/ZylAudioExtension.h"
#include "ZylAudioCodecs/ZylAudioCodecsExtension.h"
#include "ZylD3D9Renderer/D3D9Renderer.h"
#include "ZylDirectXInput/DirectXInput.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/PerformanceMonitor.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylInput/InputManager.h"
#include "ZylNetworking/ZylNetworking.h"
#include "ZylOpenALAudio/ZylOpenALAudioExtension.h"
#include "ZylParticleSystem/ZylParticleSystemExtension.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const std::string Dashes48(48, '-');
const std::string Dashes56(56, '-');

// Fetches a service by name and checks its real type, so callers need no null test of their own.
// The returned reference carries no ownership.
template <class T>
T& serviceAs(ZylEngine::Core& core, const std::string& name)
{
    auto* service = dynamic_cast<T*>(core.getService(name));
    if (!service)
        throw ZylEngine::Exception("The service " + name + " is not of the kind expected here");
    return *service;
}

// Routes a named message to a member function of the object. The message service must exist
// already, which is why each caller runs after initializeMessageService.
template <class T>
void subscribe(ZylEngine::Core& core, const std::string& message, T* object,
               void (T::*handler)(const std::string&, const ValueMap&))
{
    serviceAs<ZylEngine::Services::MessageService>(core, "MessageService")
        .addListener(message, new ZylEngine::Base::MemberFunctionMessageListener<T>(object, handler));
}

/// True when the folder exists or could be made, and a file can be written in it.
bool usableFolder(const std::string& folder)
{
    // Refuses an unknown folder and the file system root before anything is created.
    if (folder.empty() || folder == "/")
        return false;
    // This is only a trial of one candidate, so failing to create the folder is an answer and not
    // an error; initializeDataPaths moves on to the next one.
    try {
        ZylEngine::IO::createDirectoryIfMissing(folder);
    } catch (const ZylEngine::Exception&) {
        return false;
    }
    // The error_code overload returns false on failure instead of throwing. access asks for write
    // permission without leaving a test file behind.
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

} // namespace

// The 60 frames per second cap belongs to this constructor alone; the one taking a name and
// version leaves the cap as the base class has it.
SerkalaCore::SerkalaCore() : ZylEngine::Core("Serkala", "0.5.0")
{
    setFrameCap(true, 60.0f);
}

SerkalaCore::SerkalaCore(const std::string& name, const std::string& version) : ZylEngine::Core(name, version) {}

SerkalaCore::~SerkalaCore()
{
    // The queue must not draw a scene whose core is gone.
    leaveRenderQueue();
}

// Brings the game up in a fixed order, from data paths and log to the first application state.
// Later steps lean on earlier ones: message subscriptions need the message service, shaders and
// themes need the resource sources, and the main menu needs the state manager. An engine exception
// at any step is logged and passed on to the caller.
void SerkalaCore::initialize()
{
    try {
        // Must precede initializeLog, because it decides where the log file goes.
        initializeDataPaths();
        initializeLog({"ZylNetworking"}, mLogFilePath, ".log");
        log(Dashes48);
        log("Initializing Serkala Core v0.5.0");
        log(Dashes48);
        log("File Paths:");
        // Also writes out the warnings collected while the paths were chosen, when there was no
        // log to take them.
        reportDataPaths();
        startEngineServices(1, 0);
        log("Initializing Resource Manager Sources...");
        intializeResourceSources();
        startMediaServices();
        // Mended: the glyph step ran before the graphics library existed, so its texture
        // requests found no "Texture" class; it runs once the textures can load.
        log("Loading VeskariScript Characters...");
        loadVeskariScriptCharacters();
        log("Caching Required Shaders...");
        cacheShaders();
        log("Initializing Input Service...");
        initializeInput();
        log("Initializing Input Actions...");
        initializeInputActions();
        log("Initializing GUI Service...");
        initializeGUI();
        log("Initializing Application State Manager...");
        setupStateManager();
        log("Initializing Extensions Service...");
        initializeExtensionManager();
        log("Initializing Extensions...");
        initializeExtensions({"config/common.extensions.xml", "config/serkalaclient.extensions.xml"});
        log("Initializing Application Scene...");
        initializeApplicationScene();
        log("Initializing Application Post Effects...");
        initializeApplicationBloom();
        log("Initializing Backdrop...");
        setupVignette();
        // The backdrop's name comes from the configuration read in startEngineServices, with
        // "DefaultBackdropScene" standing in when the key is absent. The application scene has
        // been set up by this point.
        selectBackdropScene(
            ZylEngine::Tools::getValueFromMap(mConfiguration, "Menus.Backdrop", Variant("DefaultBackdropScene"))
                .getAsString());
        // The first state is pushed last, so that it starts with input, GUI, extensions and scene
        // already set up.
        getStateManager().pushState("MainMenu", ValueMap());
        log(Dashes48);
        log("Initialization complete");
        log(Dashes48);
    } catch (const ZylEngine::Exception& e) {
        log("Unhandled exception during initialization: " + e.getMessage());
        // Rethrows the same exception, so the caller learns that the core is not usable.
        throw;
    }
}

// Starts the services that the rest of the start-up builds on. The message service comes early
// because the default callbacks and initializeNetworking both subscribe to messages, and the
// resource manager must be up before intializeResourceSources adds folders to it.
void SerkalaCore::startEngineServices(int threads, int backgroundThreads)
{
    log("Loading Config File...");
    initializeConfiguration(mConfigurationFilePath);
    log("Initializing Message Service...");
    initializeMessageService();
    log("Initializing Class Factory Service...");
    initializeClassFactory();
    log("Initializing Thread Pool Service...");
    initializeThreadPool(threads, backgroundThreads);
    log("Initializing Performance Monitor Service...");
    initializePerformanceMonitor();
    log("Initializing Default Message Callbacks...");
    initializeDefaultMessageCallbacks();
    log("Initializing Scheduler Service...");
    initializeScheduler();
    log("Initializing Default Scheduled Callbacks...");
    initializeDefaultScheduledCallbacks();
    log("Initializing Networking...");
    initializeNetworking();
    log("Initializing Resource Manager Service...");
    intializeResources();
}

// Runs after the resource sources are in place and before the steps that load glyph textures and
// shaders, which need the graphics library started here.
void SerkalaCore::startMediaServices()
{
    log("Initializing Static Libraries...");
    initializeStaticLibraries();
    log("Initializing Constants Service...");
    initializeConstantsService();
    log("Initializing Audio Service...");
    initializeAudio();
    log("Initializing Graphics Service...");
    initializeGraphics();
}

// Tries the documents, home and working folders in turn and keeps the first in which a "Serkala"
// subfolder is usable. With no documents folder and HOME set to a writable "/home/user", the
// configuration path becomes "/home/user/Serkala/Serkala.config.json", with one warning about the
// documents folder.
void SerkalaCore::initializeDataPaths()
{
    // Mended: without a documents folder the data went to "/Serkala". The home folder and then
    // the working folder stand in, with a warning in the log.
    mDataPathWarnings.clear();
    // HOME may be unset or relative; below, only an absolute value is accepted as a candidate.
    const char* home = std::getenv("HOME");
    std::error_code error;
    // With the error_code overload a failure does not throw; the candidate is then left empty and
    // is reported as unknown.
    const std::string working = std::filesystem::current_path(error).string();
    const std::pair<std::string, const char*> candidates[] = {
        {ZylEngine::Platform::getUserDocumentsFolder(), "the documents folder"},
        {home && home[0] == '/' ? std::string(home) : std::string(), "the home folder"},
        {error ? std::string() : working, "the working folder"},
    };
    std::string base;
    // The break leaves before the warning is added, so warnings name only the folders passed over,
    // not the one chosen.
    for (const auto& [folder, what] : candidates) {
        if (!folder.empty() && folder != "/" && usableFolder(folder + "/Serkala")) {
            base = folder;
            break;
        }
        mDataPathWarnings.push_back(std::string("The user's data cannot go into ") + what +
                                    (folder.empty() ? std::string(": it is unknown") : " (" + folder + ")"));
    }
    if (base.empty())
        base = ".";
    mSaveGameDataLocation = base + "/Serkala";
    mLogFilePath = mSaveGameDataLocation + "/Serkala";
    mConfigurationFilePath = mSaveGameDataLocation + "/Serkala.config.json";
    // For a chosen candidate usableFolder has already made this folder. The call matters for the
    // "." fallback, where a failure throws and is handled in initialize.
    ZylEngine::IO::createDirectoryIfMissing(mSaveGameDataLocation);
}

// Separate from initializeDataPaths because the log's own location depends on the paths, so
// nothing can be logged while they are being chosen.
void SerkalaCore::reportDataPaths()
{
    for (const std::string& warning : mDataPathWarnings)
        log(warning, ZylEngine::Services::Warning);
    log("   Configuration File: " + mConfigurationFilePath);
    log("   Save Game Data Location: " + mSaveGameDataLocation);
}

void SerkalaCore::initializeStaticLibraries()
{
    {
        // The library is needed only for its initialize call: it is not added as a service, and
        // this reference ends with the block. The client service below is registered and stays
        // available by name.
        RefPointer<GameSimulationLibrary> simulation(new GameSimulationLibrary());
        simulation->initialize(*this, ValueMap());
    }
    RefPointer<ClientSimulationService> client(new ClientSimulationService());
    client->initialize(*this);
    addService("ClientSimulationService", client.get());
    // Mended: the folder was broadcast under a name nobody listens to.
    ValueMap values;
    values["directory"] = Variant("media/simulationobjects");
    serviceAs<ZylEngine::Services::MessageService>(*this, "MessageService")
        .broadcastMessage("ClientSimulation.AddSimulationObjectSourceDirectory", values);
}

// Extends the base class version; without the call to it the engine's own default callbacks would
// not be set up.
void SerkalaCore::initializeDefaultMessageCallbacks()
{
    ZylEngine::Core::initializeDefaultMessageCallbacks();
    subscribe(*this, "Window.OnClosed", this, &SerkalaCore::onWindowClosed);
    subscribe(*this, "Window.OnResized", this, &SerkalaCore::onWindowResized);
}

void SerkalaCore::intializeResourceSources()
{
    auto& resources = serviceAs<ZylEngine::Services::ResourceManager>(*this, "ResourceManager");
    const std::pair<const char*, const char*> sources[] = {{"SerkalaMediaDirectory", "media/serkala"},
                                                           {"SharedMediaDirectory", "media/shared"},
                                                           {"Export", "export"},
                                                           {"Import", "import"},
                                                           {"CacheDirectory", "cache"}};
    for (const auto& [name, folder] : sources)
        resources.addSource(new ZylEngine::IO::FileResourceManagerSource(name, folder));
}

// The name given to addService must stay as it is, since
// SerkalaColorSelectWidget::setPaletteFromConstant looks the service up by it.
void SerkalaCore::initializeConstantsService()
{
    RefPointer<ZylEngine::Services::ConstantsService> constants(new ZylEngine::Services::ConstantsService());
    constants->initialize(std::string("constants"));
    addService("ConstantsService", constants.get());
}

void SerkalaCore::initializeGraphics()
{
    ZylGraphics::ZylGraphicsLibrary_Initialize(*this);
    ZylD3D9Renderer::ZylD3D9RendererLibrary_Initialize(*this);
    ZylParticleSystem::ZylParticleSystemLibrary_Initialize(*this);
}

void SerkalaCore::initializeInput()
{
    ZylInput::ZylInputLibrary_Initialize(*this);
    ZylDirectXInput::ZylDirectXInputLibrary_Initialize(*this);
    subscribe(*this, "Input.Devices.Keyboard.F9", this, &SerkalaCore::onFPSKeyPressed);
}

// Sets up the GUI library, the default theme and the widget factories. The hue and luminance
// factories must be registered before a SerkalaColorSelectWidget is built, as its constructor
// creates both by class name.
void SerkalaCore::initializeGUI()
{
    ZylGUI::ZylGUILibrary_Initialize(*this);
    serviceAs<ZylEngine::Services::ResourceManager>(*this, "ResourceManager")
        .setDefaultResource("Theme", "core/themes/serkala2.theme");
    auto& gui = serviceAs<ZylGUI::GuiService>(*this, "GuiService");
    gui.addWidgetFactory(SerkalaColorSelectWidget::getClassNameStatic(), &SerkalaColorSelectWidget::factory);
    gui.addWidgetFactory(HueSelectWidget::getClassNameStatic(), &HueSelectWidget::factory);
    gui.addWidgetFactory(LuminanceSelectWidget::getClassNameStatic(), &LuminanceSelectWidget::factory);
    gui.addWidgetFactory(OlvennSpectrumWidget::getClassNameStatic(), &OlvennSpectrumWidget::factory);
    // Offered for windows that want the themed decoration; the core installs it on none.
    serviceAs<ZylEngine::Services::ClassFactory>(*this, "ClassFactory")
        .addClass<SerkalaWindowDecorator>(SerkalaWindowDecorator::getClassNameStatic(), "RefCounted,WindowDecorator");
}

void SerkalaCore::initializeAudio()
{
    ZylOpenALAudio::OpenALAudioLibrary_Initialize(*this);
    ZylAudioCodecs::ZylAudioCodecsLibrary_Initialize(*this);
    ZylAudio::ZylAudioLibrary_Initialize(*this);
    // An audio service without an audio system is accepted and merely skips the volume, whereas a
    // service of the wrong type throws. Music starts at a quarter of full volume.
    if (ZylAudio::AudioSystem* audio = serviceAs<ZylAudio::AudioService>(*this, "AudioService").getAudioSystem())
        audio->setGlobalMusicVolume(0.25f);
}

// Called from startEngineServices after the message service is up, since the subscription at the
// end needs it. The service is registered as "SimulationServerConnection", without the "Service"
// of its class name, and lookups must use that form.
void SerkalaCore::initializeNetworking()
{
    ZylNetworking::ZylNetworkingLibrary_Initialize(*this);
    RefPointer<SimulationServerConnectionService> connection(new SimulationServerConnectionService());
    connection->initialize(*this);
    addService("SimulationServerConnection", connection.get());
    subscribe(*this, "SimulationServerConnection.OnPacket.SerkalaCore.SetState", this, &SerkalaCore::onSetStatePacket);
}

// Requests the shaders ahead of use and holds on to them in mCachedShaders until
// freeApplicationVariables clears the list. It needs the resource sources and the graphics
// library.
void SerkalaCore::cacheShaders()
{
    auto& resources = serviceAs<ZylEngine::Services::ResourceManager>(*this, "ResourceManager");
    for (const char* path : {"shaders/fur.shader", "shaders/fur_base.shader", "shaders/eye.shader",
                             "core/shaders/composite.shader"})
        mCachedShaders.emplace_back(
            resources.getFileResource("Shader", path, false, ZylEngine::Base::TaskPriorityAverage, nullptr));
}

// The manager is held here and also registered as a service, so it can be reached through
// getStateManager or by name.
void SerkalaCore::setupStateManager()
{
    mStateManager = new ApplicationStateManager();
    addService(ApplicationStateManager::getClassNameStatic(), mStateManager.get());
}

// Throws instead of returning a null reference when called before setupStateManager or after
// freeApplicationVariables has released the manager.
ApplicationStateManager& SerkalaCore::getStateManager()
{
    if (!mStateManager)
        throw ZylEngine::Exception("Error - A service named ApplicationStateManager does not exist.");
    return *mStateManager;
}

// Called from the destructor as well as from freeApplicationVariables. With no viewports it
// returns before touching the render queue, so a core that never set up a scene can be destroyed
// without one.
void SerkalaCore::leaveRenderQueue()
{
    // The viewports stay in the render queue until taken out.
    if (!mApplicationViewport && !mPostEffectViewport)
        return;
    // The destructor calls this, and an exception escaping a destructor would end the program, so
    // engine exceptions stop here.
    try {
        ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
        if (mApplicationViewport)
            queue.removeListener(mApplicationViewport.get());
        if (mPostEffectViewport)
            queue.removeListener(mPostEffectViewport.get());
    } catch (const ZylEngine::Exception&) {
    }
}

// Releases what the core holds on to, users before the things they use. The base class version
// runs last, once the objects of this class are gone.
void SerkalaCore::freeApplicationVariables()
{
    log("Freeing Appliation Variables for Serkala::SerkalaCore...");
    mStateManager.release();
    // The backdrop has to leave the scene while both still exist, so this comes before either is
    // released.
    if (mCurrentBackdrop && mApplicationScene)
        mCurrentBackdrop->removeFromScene(mApplicationScene.get());
    mCurrentBackdrop.release();
    if (mVignetteWindow)
        mVignetteWindow->hide(false);
    mVignetteWindow.release();
    mVignetteImage.release();
    mCachedShaders.clear();
    mVeskariScriptTextures.clear();
    // The queue is given the viewport pointers to remove, so this must happen before the viewports
    // are released below.
    leaveRenderQueue();
    mApplicationScene.release();
    mApplicationViewport.release();
    mPrimaryRenderTarget.release();
    mApplicationCamera.release();
    mCameraNode.release();
    mPostEffectViewport.release();
    mBloomStage.release();
    if (mFrameRateWindow)
        mFrameRateWindow->hide(false);
    mFrameRateWindow.release();
    mFrameRateText.release();
    mFrameTimeText.release();
    ZylEngine::Core::freeApplicationVariables();
}

// Writes the performance report and then shuts the engine down. The report comes first because it
// needs the monitor service and the run time while the core is still up.
void SerkalaCore::shutdown()
{
    const std::string header = Dashes56 + "\r\nSerkala v0.5.0\r\n" + Dashes56 + "\r\n";
    // Mended: the report went into the working folder, which may be read-only; it goes beside
    // the log in the data folder.
    if (auto* monitor = dynamic_cast<ZylEngine::Services::PerformanceMonitor*>(findService("PerformanceMonitor"))) {
        // A report that cannot be written is only logged, so that the base class shutdown below
        // still runs.
        try {
            monitor->writePerformanceTable(mSaveGameDataLocation + "/Serkala-Performance.log", header, "",
                                           getRunTime());
        } catch (const ZylEngine::Exception& e) {
            log("The performance report could not be written: " + e.getMessage(), ZylEngine::Services::Error);
        }
    }
    ZylEngine::Core::shutdown();
}

} // namespace Serkala
