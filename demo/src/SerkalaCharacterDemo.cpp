// The program's application object: start-up, the frame hooks, shutdown and its entry point.
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/AboutWindow.h"
#include "SerkalaCharacterDemo/SelectCharacterState.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/GalleryState.h"
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "SerkalaCharacterDemo/WebWindows.h"
#include "SerkalaCore/SerkalaCoreLibraryExtension.h"
#include "ZylAudio/AudioService.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/IO/Archiver.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ConsoleLogListener.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylWindow/Window.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const std::string Dashes96(96, '-');

std::string executableFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

} // namespace

SerkalaCharacterDemo::SerkalaCharacterDemo() : Serkala::SerkalaCore(ApplicationName, ApplicationVersion)
{
    setFrameCap(true, 60.0f);
}

SerkalaCharacterDemo::~SerkalaCharacterDemo()
{
    // The menu's widgets call back into this object: they go with it, also after a failed start.
    MainMenuState::getMenuRegistry().clear();
    // Mended: after a failure in the frame loop (shutdown never ran) the states stayed on the
    // stack until the engine core released its services, when this object was no longer whole:
    // a state's destructor looking up the program threw, and the program ended in terminate
    // instead of its error box. The states go while the program is still itself.
    try {
        getStateManager().popAllStates();
    } catch (const ZylEngine::Exception&) {
        // No state manager: start-up failed before there was one.
    }
    mLiveApplicationData.clear();
    mShareCharacter.release();
    mProfileImage.release();
    mBackgroundPlaylist.clear();
    mWebAccountName.clear();
    mLinkWebAccountWindow.release();
    mSettingsWindow.release();
    mAboutWindow.release();
}

SerkalaCharacterDemo& SerkalaCharacterDemo::Get()
{
    auto* application = dynamic_cast<SerkalaCharacterDemo*>(&ZylEngine::Core::Get());
    if (!application)
        throw ZylEngine::Exception("The running application is not the character demo");
    return *application;
}

ZylGUI::GuiManager& SerkalaCharacterDemo::getDefaultGui()
{
    auto* service = dynamic_cast<ZylGUI::GuiService*>(getService("GuiService"));
    ZylGUI::GuiManager* gui = service ? service->getGui("Default") : nullptr;
    if (!gui)
        throw ZylEngine::Exception("The GUI manager Default does not exist");
    return *gui;
}

void SerkalaCharacterDemo::initialize()
{
    try {
        initializeDataPaths();
        initializeLog({}, mLogFilePath, ".log");
        if (auto* logService = dynamic_cast<ZylEngine::Services::LogService*>(findService("LogService")))
            logService->setShutdownMessage(
                "Serkala Character Creation Demo shut down.  ~  Thank you for playing! - The Serkala Development Team");
        log(Dashes96);
        log(std::string("Event Log - Serkala Character Creation Demo v") + getVersion());
        log("A character-creation program for the world of Serkala.");
        log("Built on the Serkala game core and the Zyl engine.");
        log(Dashes96);
        log("Data Paths:");
        reportDataPaths();
        startEngineServices(2, 2);
        log("Initializing Resource Manager Sources...");
        initializeMediaArchive();
        startMediaServices();
        log("Caching Shaders...");
        cacheShaders();
        log("Requesting Live Application Data...");
        requestLiveApplicationData();
        log("Loading VeskariScript Characters...");
        loadVeskariScriptCharacters();
        log("Initializing Input Service...");
        initializeInput();
        log("Initializing Input Actions...");
        initializeInputActions();
        log("Initializing GUI Service...");
        initializeGUI();
        log("Initializing Application State Manager...");
        setupStateManager();
        log("Initializing Application Scene...");
        initializeApplicationScene();
        log("Initializing Application Post Effects...");
        initializeApplicationBloom();
        log("Initializing Backdrop Scene...");
        setupVignette();
        initializeBackdropScenes();
        log("Initializing Application States...");
        if (isScripted()) // where the named widgets are, for the program that drives this one
            getDefaultGui().setLayoutReport([this](const std::string& line) { log(line); });
        initializeApplicationStates();
        log("Initializing User Interface...");
        initializeUserInterface();
        log("Initializing Simulation Object Templates...");
        // Mended: the templates of the registered folders were never read, so the first new
        // character failed with "No simulation object template named ... is loaded".
        if (auto* simulation = dynamic_cast<Serkala::ClientSimulationService*>(findService("ClientSimulationService")))
            simulation->loadSimulationObjectTemplates();
        applyMusicEnabled();
        verifyLinkToken();
        getStateManager().pushState("MainMenu", ValueMap());
        setVignetteStrength(0.5f);
        dynamic_cast<ZylEngine::Services::MessageService&>(*getService("MessageService"))
            .broadcastMessage("Application.OnLiveApplicationDataSet", ValueMap());
        // A data folder that stands in for an unknown one, or a log that cannot be written, is
        // told to the player, not only to the log.
        if (!mDataPathWarnings.empty()) {
            std::string notice;
            for (const std::string& warning : mDataPathWarnings)
                notice += (notice.empty() ? "" : "\r\n\r\n") + warning;
            showWebMessage("Data Folders", notice);
        }
        log(Dashes96);
        log("Initialization complete");
        log(Dashes96);
    } catch (const ZylEngine::Exception& e) {
        if (findService("LogService"))
            log("Unhandled exception during initialization: " + e.getMessage());
        throw;
    }
}

void SerkalaCharacterDemo::initializeDataPaths()
{
    // Mended: without a documents folder the root went to the top of the drive ("/" here) and
    // the paths were joined with backslashes. The home folder stands in, and "/" joins.
    std::string documents = ZylEngine::Platform::getUserDocumentsFolder();
    if (documents.empty() || documents == "/") {
        const char* home = std::getenv("HOME");
        documents = home && home[0] == '/' ? std::string(home) : std::string(".");
        mDataPathWarnings.push_back("The documents folder is unknown (HOME names no folder); the characters, settings "
                                    "and log go under " +
                                    (documents == "." ? "the working folder \"" +
                                                            ZylEngine::IO::getCurrentWorkingDirectory() + "\""
                                                      : "\"" + documents + "\"") +
                                    ".");
    }
    mSaveGameDataLocation = documents + "/SerkalaCharacterCreationDemo";
    mLogFilePath = mSaveGameDataLocation + "/logs/SerkalaCharacterCreationDemo";
    mConfigurationFilePath = mSaveGameDataLocation + "/config/SerkalaCharacterCreationDemo.config.json";
    for (const char* folder : {"/logs", "/config", "/characters", "/characters/v1", "/cache", "/pictures"})
        ZylEngine::IO::createDirectoryIfMissing(mSaveGameDataLocation + folder);
}

void SerkalaCharacterDemo::initializeLog(const std::vector<std::string>& libraryFilters, const std::string& logName,
                                         const std::string& extension)
{
    // Mended: a log that could not be opened (a documents folder that is not writable, a HOME
    // that names a file) ended the start with "Unable to open file" and never said which folder
    // was at fault. The program goes on without a log file and tells the player the folder.
    try {
        Serkala::SerkalaCore::initializeLog(libraryFilters, logName, extension);
        return;
    } catch (const ZylEngine::Exception&) {
    }
    const std::string file = (logName.empty() ? getApplicationName() : logName) + extension;
    std::string reason = "unknown reason";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    else
        reason = std::strerror(errno);
    // The folder at fault: the nearest one on the way to the log that is there.
    std::filesystem::path fault = std::filesystem::path(file).parent_path();
    std::error_code error;
    while (fault.has_parent_path() && fault != fault.parent_path() && !std::filesystem::exists(fault, error))
        fault = fault.parent_path();
    const bool folder = std::filesystem::is_directory(fault, error);
    mDataPathWarnings.push_back("The log cannot be written: \"" + fault.string() + "\" " +
                                (folder ? "cannot be written to" : "is not a folder") + " (" + reason +
                                "). The program runs without a log file.");
    RefPointer<ZylEngine::Services::LogService> logService(new ZylEngine::Services::LogService);
    logService->addListener(new ZylEngine::Services::ConsoleLogListener);
    addService(logService->getClassName(), logService);
    logService->initialize(*this);
}

void SerkalaCharacterDemo::initializeMediaArchive()
{
    // The archive of the working folder, else the one beside the program.
    std::string path = mMediaArchivePath.empty() ? std::string("SerkalaCharacterDemo.data") : mMediaArchivePath;
    struct stat status {};
    if (mMediaArchivePath.empty() && ::stat(path.c_str(), &status) != 0) {
        const std::string beside = executableFolder() + "/SerkalaCharacterDemo.data";
        if (::stat(beside.c_str(), &status) == 0)
            path = beside;
    }
    RefPointer<ZylEngine::IO::Archiver> archive(new ZylEngine::IO::Archiver("MediaDirectory", path, true));
    dynamic_cast<ZylEngine::Services::ResourceManager&>(*getService("ResourceManager")).addSource(archive.get());
}

void* SerkalaCharacterDemo::getApplicationIcon() const
{
    if (mIconRead)
        return mIcon.get();
    mIconRead = true;
    try {
        // The renderer asks while the graphics library is still starting, before its codecs.
        ZylGraphics::registerImageCodecs();
        ZylGraphics::Image image;
        image.open("textures/icon.png");
        auto icon = std::make_shared<ZylWindow::IconImage>();
        icon->width = image.getWidth();
        icon->height = image.getHeight();
        icon->bgra.resize(size_t(icon->width) * size_t(icon->height) * 4u);
        const ZylGraphics::PixelFormat format = image.getFormat();
        const bool bgr = format == ZylGraphics::PixelFormat::BGRA8 || format == ZylGraphics::PixelFormat::BGR8;
        const bool alpha = format == ZylGraphics::PixelFormat::BGRA8 || format == ZylGraphics::PixelFormat::RGBA8;
        if (!bgr && !alpha && format != ZylGraphics::PixelFormat::RGB8)
            return nullptr;
        for (int y = 0; y < icon->height; ++y)
            for (int x = 0; x < icon->width; ++x) {
                const unsigned char* p = image.getPixelBytes(x, y);
                uint8_t* out = &icon->bgra[(size_t(y) * size_t(icon->width) + size_t(x)) * 4u];
                out[0] = bgr ? p[0] : p[2];
                out[1] = p[1];
                out[2] = bgr ? p[2] : p[0];
                out[3] = alpha ? p[3] : 255;
            }
        mIcon = icon;
    } catch (const ZylEngine::Exception& e) {
        const_cast<SerkalaCharacterDemo*>(this)->log("The window icon cannot be read: " + e.getMessage());
        mIcon.reset();
    }
    return mIcon.get();
}

void SerkalaCharacterDemo::initializeBackdropScenes()
{
    // Registered with their types, so that the class factory checks what it makes.
    Serkala::registerBackdropScenes(*this);
    applyBackdropScene();
}

void SerkalaCharacterDemo::initializeApplicationStates()
{
    Serkala::ApplicationState::addFactory("MainMenu", &MainMenuState::factory);
    Serkala::ApplicationState::addFactory("CreateCharacter", &CreateCharacterState::factory);
    Serkala::ApplicationState::addFactory("SelectCharacter", &SelectCharacterState::factory);
    Serkala::ApplicationState::addFactory("BrowseGallery", &BrowseGalleryState::factory);

    ZylGUI::GuiManager& gui = getDefaultGui();
    auto label = [&](int number, const std::string& text, float height) {
        auto* widget = static_cast<ZylGUI::TextWidget*>(gui.createWidget("TextWidget"));
        widget->setText(text);
        widget->setSize(100.0f, height);
        widget->setHorizontalAlignment(ZylGraphics::TextAlignmentMode(2));
        widget->setVerticalAlignment(ZylGraphics::TextAlignmentMode(4));
        MainMenuState::addMenuWidget(number, widget);
    };
    using Handler = void (SerkalaCharacterDemo::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    auto button = [&](int number, const std::string& text, Handler handler) {
        ZylGUI::Widget* widget = gui.createWidget("ButtonWidget");
        widget->setText(text);
        widget->setLayoutName(text);
        widget->setSize(100.0f, 25.0f);
        widget->setCallback(new ZylGUI::MemberGuiCallback<SerkalaCharacterDemo>(this, handler), "Default");
        MainMenuState::addMenuWidget(number, widget);
    };
    label(0, "Character", 20.0f);
    button(10, "Create New", &SerkalaCharacterDemo::onCreateNewPressed);
    button(20, "Load", &SerkalaCharacterDemo::onLoadPressed);
    label(100, "Community", 20.0f);
    button(110, "View Gallery", &SerkalaCharacterDemo::onViewGalleryPressed);
    label(200, "", 10.0f);
    button(210, "Settings", &SerkalaCharacterDemo::onSettingsPressed);
    button(220, "About", &SerkalaCharacterDemo::onAboutPressed);
    label(1000, "", 10.0f);
    button(1010, "Quit", &SerkalaCharacterDemo::onQuitPressed);

    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*getService("MessageService"));
    messages.addListener("Window.OnResized", new ZylEngine::Base::MemberFunctionMessageListener<SerkalaCharacterDemo>(
                                                 this, &SerkalaCharacterDemo::onWindowResized));
    messages.addListener("Application.OnLiveApplicationDataSet",
                         new ZylEngine::Base::MemberFunctionMessageListener<SerkalaCharacterDemo>(
                             this, &SerkalaCharacterDemo::onLiveApplicationDataSet));
}

void SerkalaCharacterDemo::initializeUserInterface()
{
    mAboutWindow = new AboutWindow();
    mSettingsWindow = new SettingsWindow();
    mLinkWebAccountWindow = new LinkWebAccountWindow();
}

void SerkalaCharacterDemo::onWindowResized(const std::string&, const ValueMap&)
{
    for (ProgramWindow* window : {static_cast<ProgramWindow*>(mSettingsWindow.get()),
                                  static_cast<ProgramWindow*>(mAboutWindow.get()),
                                  static_cast<ProgramWindow*>(mLinkWebAccountWindow.get())})
        if (window && window->getWindow()) {
            window->getWindow()->centerX();
            window->getWindow()->centerY();
        }
}

void SerkalaCharacterDemo::onCreateNewPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    getStateManager().pushState("CreateCharacter", ValueMap());
}

void SerkalaCharacterDemo::onLoadPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    getStateManager().pushState("SelectCharacter", ValueMap());
}

void SerkalaCharacterDemo::onViewGalleryPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    getStateManager().pushState("BrowseGallery", ValueMap());
}

void SerkalaCharacterDemo::onSettingsPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (mSettingsWindow)
        mSettingsWindow->show();
}

void SerkalaCharacterDemo::onAboutPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mAboutWindow)
        return;
    mAboutWindow->show();
    mAboutWindow->buildTeamPage();
    mAboutWindow->buildSupportersPage();
    mAboutWindow->setSlideCountdown(12.0f);
}

void SerkalaCharacterDemo::onQuitPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&) { quit(); }

void SerkalaCharacterDemo::onFrameStart(float dt)
{
    if (mAboutWindow)
        mAboutWindow->update(dt);
    Serkala::SerkalaCore::onFrameStart(dt);
}

void SerkalaCharacterDemo::onFrameEnd(float dt)
{
    Serkala::SerkalaCore::onFrameEnd(dt);
    ++mFrameCount;
    if (mLogFrames)
        log("Frame: " + std::to_string(mFrameCount));
    if (!mRequestedScreenshot.empty() && --mRequestedScreenshotFrames <= 0) {
        saveScreenshotOrSay(mRequestedScreenshot);
        mRequestedScreenshot.clear();
    }
    const bool last = getQuit() || (mFrameLimit > 0 && mFrameCount >= mFrameLimit);
    if (!last)
        return;
    // The screenshot is of the last frame, whether the limit or the player ended the run.
    if (!mScreenshot.empty()) {
        saveScreenshotOrSay(mScreenshot);
        mScreenshot.clear();
    }
    quit();
}

void SerkalaCharacterDemo::saveScreenshotOrSay(const std::string& path)
{
    // Mended: a picture that could not be written (its folder gone, a full disk) threw out of the
    // frame loop and ended the program; it is logged and the run goes on.
    try {
        if (ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get())
            renderer->saveScreenshot(path, false);
        log("Screenshot: " + path);
    } catch (const ZylEngine::Exception& e) {
        log("The screenshot " + path + " could not be saved: " + e.getMessage(), ZylEngine::Services::Error);
    }
}

void SerkalaCharacterDemo::setFrameLimit(int frames, const std::string& screenshot)
{
    mFrameLimit = frames;
    mScreenshot = screenshot;
}

void SerkalaCharacterDemo::requestScreenshot(const std::string& path)
{
    mRequestedScreenshot = path;
    mRequestedScreenshotFrames = 2;
}

void SerkalaCharacterDemo::runFrame(float seconds)
{
    ValueMap values;
    values["delta"] = Variant(double(seconds));
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*getService("MessageService"));
    onFrameStart(seconds);
    servicesOnFrameStart(seconds);
    messages.broadcastMessage("Application.OnFrameStart", values);
    onFrame(seconds);
    servicesOnFrame(seconds);
    messages.broadcastMessage("Application.OnFrame", values);
    onFrameEnd(seconds);
    servicesOnFrameEnd(seconds);
    messages.broadcastMessage("Application.OnFrameEnd", values);
}

void SerkalaCharacterDemo::shutdown()
{
    if (auto* audio = dynamic_cast<ZylAudio::AudioService*>(findService("AudioService"))) {
        audio->stopBackgroundPlaylist(1.0f);
        audio->stopImmediateMusic(0.0f);
    }
    MainMenuState::getMenuRegistry().clear();
    getStateManager().popAllStates();
    log(Dashes96);
    log(std::string("Shutting Down Serkala Character Creation Demo v") + getVersion());
    log(Dashes96);
    freeApplicationVariables();
    log("Shutting Down Services...");
    shutdownServices();
}

void SerkalaCharacterDemo::freeApplicationVariables()
{
    log("Freeing Appliation Variables for SerkalaCharacterDemo::SerkalaCharacterDemo...");
    mAboutWindow.release();
    mSettingsWindow.release();
    mLinkWebAccountWindow.release();
    mProfileImage.release();
    mShareCharacter.release();
    Serkala::SerkalaCore::freeApplicationVariables();
}

// --- Entry point -------------------------------------------------------------------------

std::string errorBoxText(const std::string* message, const std::string& logFile)
{
    // Mended: the box named "Serkala Character Demo.log", a file that never exists; it names
    // the log the program writes.
    std::string text = std::string("Sorry, but an ") + (message ? "unhandled" : "unknown") +
                       " exception has been encountered.\r\n"
                       "This could be caused by a invalid file, a misconfiguration, or scenario which the programmers did "
                       "not anticipate.\r\n\r\n"
                       "The file \"" +
                       logFile + "\" may contain valuable information for resolving this issue.";
    if (message)
        text += "\r\n\r\nException Message: \"" + *message + "\"";
    return text;
}

namespace {

/// The box's text as lines of the log, at its error level.
std::string logLines(const std::string& text)
{
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines += ZylEngine::Services::LogListener::buildLine(line, ZylEngine::Services::Error, "", "", "", true) +
                     "\r\n";
    }
    return lines;
}

void appendToFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

/// Mended: the error box named the log, which never held the exception's message (a failure in the
/// frame loop was logged nowhere, and a scripted run's box went to the output only), and the next
/// start wrote the log afresh. The box's text is added to the log, and the log as it then is kept
/// as "<name>-crash.log" beside it, which the box names: only the next crash replaces it. Should
/// that file not be written, the box names the log itself. Returns the box's text.
std::string keepCrashLog(const std::string* message, const std::string& logFile)
{
    const std::string stem = logFile.size() > 4 && logFile.compare(logFile.size() - 4, 4, ".log") == 0
                                 ? logFile.substr(0, logFile.size() - 4)
                                 : logFile;
    const std::string crashFile = stem + "-crash.log";
    std::string text = errorBoxText(message, crashFile);
    std::string log;
    std::ifstream in(logFile, std::ios::binary);
    if (in)
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ofstream crash(crashFile, std::ios::binary | std::ios::trunc);
    crash << log << logLines(text);
    crash.flush();
    if (!crash)
        text = errorBoxText(message, logFile);
    appendToFile(logFile, logLines(text));
    return text;
}

} // namespace

bool parseProgramOptions(int argc, char** argv, ProgramOptions& options, std::string& error)
{
    // Help wins wherever it stands, as with the SDK's tools.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            options.help = true;
            return true;
        }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            char* end = nullptr;
            const long frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || frames <= 0 || frames > 10000000) {
                error = "--frames needs a positive number";
                return false;
            }
            options.frames = int(frames);
        } else if (arg == "--screenshot" && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else if (arg == "--page-screenshots" && i + 1 < argc) {
            options.pageScreenshots = argv[++i];
        } else if (arg == "--log-frames") {
            options.logFrames = true;
        } else {
            error = "unknown or incomplete argument '" + arg + "'";
            return false;
        }
    }
    if (!options.screenshot.empty() && options.frames <= 0)
        options.frames = 60;
    // A scripted run never waits for a person at a dialog.
    options.interactive = options.frames <= 0;
    return true;
}

int runProgram(const ProgramOptions& options)
{
    std::string logFile = "logs/SerkalaCharacterCreationDemo.log";
    std::string text;
    try {
        SerkalaCharacterDemo application;
        application.setFrameLimit(options.frames, options.screenshot);
        application.setPageScreenshotFolder(options.pageScreenshots);
        application.setLogFrames(options.logFrames);
        application.setMediaArchivePath(options.archive);
        try {
            application.initialize();
        } catch (...) {
            if (!application.getLogFilePath().empty())
                logFile = application.getLogFilePath() + ".log";
            throw;
        }
        logFile = application.getLogFilePath() + ".log";
        if (options.started)
            options.started(application);
        application.startFrameLoop();
        application.shutdown();
        return 0;
    } catch (const ZylEngine::Exception& e) {
        text = keepCrashLog(&e.getMessage(), logFile);
    } catch (...) {
        text = keepCrashLog(nullptr, logFile);
    }
    // Mended: the program returned 0 after the error box, reporting a failed run as a success.
    if (options.messageBox) {
        options.messageBox(SerkalaCharacterDemo::ErrorTitle, text);
    } else if (!options.interactive) {
        ZylEngine::Platform::DesktopProvider* desktop = ZylEngine::Platform::getDesktopProvider();
        ZylEngine::Platform::setDesktopProvider(nullptr);
        ZylEngine::Platform::showMessageBox(SerkalaCharacterDemo::ErrorTitle, text);
        ZylEngine::Platform::setDesktopProvider(desktop);
    } else {
        ZylEngine::Platform::showMessageBox(SerkalaCharacterDemo::ErrorTitle, text);
    }
    return 1;
}

} // namespace SerkalaCharacterDemo
