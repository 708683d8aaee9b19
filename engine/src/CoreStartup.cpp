#include "ZylEngine/Core.h"

namespace ZylEngine {

// The start-up sequence. Each step is a virtual operation so that a derived application can
// replace or extend it; the steps whose services are not part of the engine yet do nothing.

void Core::initialize()
{
    const std::string separator(48, '-');
    initializeLog({}, "", ".log");
    log(separator);
    log("Initializing " + mApplicationName + " v" + mApplicationVersion);
    log(separator);
    log("Loading Config File...");
    initializeConfiguration("");
    log("Initializing Message Service...");
    initializeMessageService();
    log("Initializing Class Factory Service...");
    initializeClassFactory();
    log("Initializing Thread Pool Service...");
    initializeThreadPool(1, 0);
    log("Initializing Extensions Service...");
    initializeExtensionManager();
    log("Initializing Performance Monitor Service...");
    initializePerformanceMonitor();
    log("Initializing Default Message Callbacks...");
    initializeDefaultMessageCallbacks();
    log("Initializing Scheduler Service...");
    initializeScheduler();
    log("Initializing Default Scheduled Callbacks...");
    initializeDefaultScheduledCallbacks();
    log("Initializing Resource Manager Service...");
    intializeResources();
    log("Initializing Resource Manager Sources...");
    intializeResourceSources();
    log("Initializing Static Libraries...");
    initializeStaticLibraries();
    log("Initializing Graphics Library...");
    initializeGraphics();
    log("Initializing Input Library...");
    initializeInput();
    log("Initializing Input Actions...");
    initializeInputActions();
    log("Initializing GUI Library...");
    initializeGUI();
    log("Initializing Audio Library...");
    initializeAudio();
    log("Initializing Extensions...");
    initializeExtensions({"config/common.extensions.xml", "config/" + mApplicationName + ".extensions.xml"});
    log(separator);
    log("Initialization Complete");
    log(separator);
    initializationComplete();
}

void Core::initializeStaticLibraries() {}
void Core::initializeClassFactory() {}
void Core::initializeThreadPool(int, int) {}
void Core::initializePerformanceMonitor() {}
void Core::initializeDefaultMessageCallbacks() {}
void Core::initializeScheduler() {}
void Core::initializeDefaultScheduledCallbacks() {}
void Core::intializeResources() {}
void Core::intializeResourceSources() {}
void Core::initializeExtensionManager() {}
void Core::initializeExtensions(const std::vector<std::string>&) {}
void Core::initializeGraphics() {}
void Core::initializeInput() {}
void Core::initializeInputActions() {}
void Core::initializeGUI() {}
void Core::initializeAudio() {}
void Core::initializationComplete() {}

} // namespace ZylEngine
