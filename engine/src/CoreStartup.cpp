/*
 * Brings the engine up by creating its services in a fixed order and registering them with the
 * core. Core::initialize drives the sequence: the log comes first because the other steps report
 * through it, and the extension lists come last, when the services are running. Most steps use
 * startService, which registers a service and then initialises it. The order also decides the way
 * down, since shutdownServices begins with the service registered last.
 */
#include "ZylEngine/Core.h"

#include <algorithm>
#include <string>

#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylEngine/Services/PerformanceMonitor.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/SchedulerCallback.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"

namespace ZylEngine {

namespace {

// Registers a new service under its class name, then initialises it.
template <class T>
T* startService(Core& core, T* service)
{
    // This reference owns the service from the start: if addService throws because the name is
    // taken, the service is released on the way out.
    Tools::RefPointer<T> held(service);
    core.addService(held->getClassName(), held.get());
    // Comes after registration, so that the service can already be found by name while it
    // initialises. The returned pointer stays valid through the reference the core holds.
    held->initialize(core);
    return held.get();
}

} // namespace

// The start-up sequence. Each step is a virtual operation so that a derived application can
// replace or extend it; the graphics, input, GUI and audio steps are hooks that do nothing here.

void Core::initialize()
{
    const std::string separator(48, '-');
    // Core::log drops messages until the log service is registered, so this must precede the first
    // one. The empty name selects the application name: an application called Demo logs to
    // Demo.log.
    initializeLog({}, "", ".log");
    log(separator);
    log("Initializing " + mApplicationName + " v" + mApplicationVersion);
    log(separator);
    log("Loading Config File...");
    // Read and parse errors are logged rather than thrown, so start-up goes on without the file.
    // The empty path stands for config/Demo.config when the application is called Demo.
    initializeConfiguration("");
    log("Initializing Message Service...");
    initializeMessageService();
    log("Initializing Class Factory Service...");
    initializeClassFactory();
    log("Initializing Thread Pool Service...");
    // Asks for one worker per processor and no extra ones, so 8 workers on 8 processors.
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
    // Must run before intializeResourceSources, whose getService call throws while no
    // ResourceManager is registered.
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
    // The common list is read first, then the application's own.
    initializeExtensions({"config/common.extensions.xml", "config/" + mApplicationName + ".extensions.xml"});
    log(separator);
    log("Initialization Complete");
    log(separator);
    initializationComplete();
}

void Core::initializeStaticLibraries() {}

void Core::initializeClassFactory()
{
    Services::ClassFactory* factory = startService(*this, new Services::ClassFactory);
    Services::registerEngineFactories(*factory);
}

void Core::initializeThreadPool(int threadsPerProcessor, int extraThreads)
{
    const int cores = Services::ThreadPool::getCPUCount();
    // Mended: the pool took threadsPerProcessor workers for every processor plus the extra ones
    // (34 on 16 processors for the character program), so the workers, the background loading
    // among them, outnumbered the processors and fought the main thread for them. The wish is
    // kept, but never more workers than processors.
    const int threads = std::min(cores * threadsPerProcessor + extraThreads, cores);
    log("Creating ThreadPool with " + std::to_string(threads) + " threads. (" + std::to_string(cores) +
        " CPU Cores)");
    // A negative sum, such as 4 * 1 - 6 = -2, becomes 0 here; the cast to unsigned would otherwise
    // turn it into a huge count.
    startService(*this, new Services::ThreadPool(static_cast<unsigned int>(threads > 0 ? threads : 0)));
}

void Core::initializePerformanceMonitor()
{
    startService(*this, new Services::PerformanceMonitor);
}

void Core::initializeDefaultMessageCallbacks() {}

void Core::initializeScheduler()
{
    startService(*this, new Services::SchedulerService);
}

void Core::initializeDefaultScheduledCallbacks()
{
    auto* scheduler = dynamic_cast<Services::SchedulerService*>(getService("SchedulerService"));
    // getService itself throws when the name is not registered, so this catches a service of
    // another type under that name.
    if (!scheduler)
        throw Exception("The service SchedulerService is not a scheduler");
    scheduler->schedule(new Services::MessageSchedulerCallback("Core.OnCleanUp", Tools::ValueMap()), 3.0f, true);
}

void Core::intializeResources()
{
    startService(*this, new Services::ResourceManager);
}

void Core::intializeResourceSources()
{
    auto* resources = dynamic_cast<Services::ResourceManager*>(getService("ResourceManager"));
    if (!resources)
        throw Exception("The service ResourceManager is not a resource manager");
    resources->addSource(new IO::FileResourceManagerSource("MediaDirectory", "media"));
}

void Core::initializeExtensionManager()
{
    startService(*this, new Services::ExtensionManager);
}

void Core::initializeExtensions(const std::vector<std::string>& extensionLists)
{
    for (const std::string& path : extensionLists) {
        // Each list is handled on its own: a failure is logged, the next list is still read and
        // start-up carries on.
        try {
            Tools::RefPointer<IO::XMLParser> parser(
                new IO::XMLParser(new Services::ExtensionConfigXMLParserCallback(*this), ""));
            parser->loadFile(path);
            parser->parse();
        } catch (const Exception& e) {
            log("*** Unhandled exception setting up Extensions: " + e.getMessage() + " from file " + path + " ***");
        } catch (...) {
            log("*** Unknown exception encountered setting up extensions from file " + path + " ***");
        }
    }
}

void Core::initializeGraphics() {}
void Core::initializeInput() {}
void Core::initializeInputActions() {}
void Core::initializeGUI() {}
void Core::initializeAudio() {}
// Called after everything else in initialize, so an override can count on the earlier steps having
// run.
void Core::initializationComplete() {}

} // namespace ZylEngine
