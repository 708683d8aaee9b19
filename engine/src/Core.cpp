#include "ZylEngine/Core.h"
#include "ZylEngine/FrameClock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unistd.h>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/WaitCancellers.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Platform/PlatformLog.h"
#include "ZylEngine/Services/ConsoleLogListener.h"
#include "ZylEngine/Services/FileLogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueHooks.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace ZylEngine {

namespace {

// Mended: worker threads look services up (every log line does) while the program's thread is
// still adding services at start-up, so a lookup could walk the service map in the middle of an
// insertion. Lookups share this lock; adding and removing services take it alone. Only the
// program's thread changes the map, so its own walks over it need no lock.
std::shared_mutex gServicesLock;

std::atomic<Core*> sCurrentCore{nullptr};
std::atomic<double> sFixedFrameStep{0.0};

const std::string kDashes96(96, '-');
const std::string kDashes48(48, '-');

// The map that a configuration path's last segment lives in, creating missing maps on the way.
Tools::ValueMap& walkConfigurationPath(Tools::ValueMap& root, const std::string& path, const char* operation,
                                       std::string& last)
{
    std::vector<std::string> segments = Tools::SplitString(path, ".", false, true, false);
    Tools::ValueMap* map = &root;
    for (size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string& segment = segments[i];
        auto it = map->find(segment);
        if (it == map->end())
            it = map->emplace(segment, Tools::Variant(Tools::ValueMap())).first;
        else if (it->second.getType() != Tools::Variant::ValueType::Map)
            throw Exception(std::string("Error in Core::") + operation +
                            " - Attempt to add child to non-map entry.  Path:" + path +
                            ", Non-Map Entry: " + segment);
        map = &it->second.getMap();
    }
    last = segments.empty() ? std::string() : segments.back();
    return *map;
}

// The log service of the current core, or null.
Services::LogService* currentLog()
{
    Core* core = sCurrentCore.load();
    return core ? static_cast<Services::LogService*>(core->findService("LogService")) : nullptr;
}

// The lower layers report through hooks; once a core with a log service exists, their lines
// go into its log, before that (and after it) to stderr.
void logPlatformLine(Platform::PlatformLogLevel level, const std::string& text)
{
    const Services::LogLevel logLevel = level == Platform::PlatformLogLevel::Error     ? Services::Error
                                        : level == Platform::PlatformLogLevel::Warning ? Services::Warning
                                                                                       : Services::Event;
    if (Services::LogService* log = currentLog()) {
        log->write(text, logLevel, "", "", "");
        return;
    }
    const std::string line = Services::LogListener::buildLine(text, logLevel, "", "", "", false) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void connectLogHooks()
{
    Platform::setPlatformLogHandler(&logPlatformLine);
}

// The pool's workers may use any service: they end before the first service goes.
// Mended: a worker waiting on a peer that never answered (a web request) held the shutdown
// until its own deadline, up to half a minute; such waits are broken off first now.
void stopThreadPool(const Core& core)
{
    Base::WaitCancellers::cancelAll();
    if (auto* pool = dynamic_cast<Services::ThreadPool*>(core.findService("ThreadPool")))
        pool->stopThreads();
}

} // namespace

void FrameClock::setFixedStep(double seconds) { sFixedFrameStep.store(seconds > 0.0 ? seconds : 0.0); }

double FrameClock::getFixedStep() { return sFixedFrameStep.load(); }

Core::Core(const std::string& applicationName, std::string applicationVersion)
    : mApplicationName(applicationName), mApplicationVersion(std::move(applicationVersion)),
      mPrimaryThreadID(static_cast<int>(::gettid()))
{
    sCurrentCore.store(this);
    Base::WaitCancellers::reset();
    connectLogHooks();
}

Core::~Core()
{
    // The window-closed listener only holds a weak link to this core; take it out so that a
    // message service kept alive elsewhere never calls into a dead core.
    if (auto* messages = dynamic_cast<Services::MessageService*>(findService("MessageService")))
        messages->removeListener("Window.OnClosed", static_cast<void*>(this));
    stopThreadPool(*this);
    // The services leave the map under the lock and are released after it, in the same order,
    // since a service may log (and so look services up) while it is destroyed.
    std::vector<Tools::RefPointer<Base::Service>> leaving;
    {
        std::unique_lock lock(gServicesLock);
        while (!mServiceOrder.empty()) {
            auto it = mServices.find(mServiceOrder.back());
            if (it != mServices.end()) {
                leaving.push_back(it->second);
                mServices.erase(it);
            }
            mServiceOrder.pop_back();
        }
        for (auto& [name, service] : mServices)
            leaving.push_back(service);
        mServices.clear();
    }
    for (auto& service : leaving)
        service.release();
    Base::WaitCancellers::reset();
    Core* self = this;
    sCurrentCore.compare_exchange_strong(self, nullptr);
}

Core& Core::Get()
{
    Core* core = sCurrentCore.load();
    if (!core)
        throw Exception("Error - No ZylEngine::Core exists.");
    return *core;
}

Core* Core::GetPointer()
{
    return sCurrentCore.load();
}

void Core::addService(const std::string& name, Base::Service* service)
{
    std::unique_lock lock(gServicesLock);
    if (mServices.count(name))
        throw Exception("Service of type '" + name + "' already exists");
    mServices.emplace(name, Tools::RefPointer<Base::Service>(service));
    mServiceOrder.push_back(name);
}

Base::Service* Core::getService(const std::string& name) const
{
    std::shared_lock lock(gServicesLock);
    auto it = mServices.find(name);
    if (it == mServices.end())
        throw Exception("Error - A service named " + name + " does not exist.");
    return it->second.get();
}

Base::Service* Core::findService(const std::string& name) const
{
    std::shared_lock lock(gServicesLock);
    auto it = mServices.find(name);
    return it == mServices.end() ? nullptr : it->second.get();
}

void Core::log(const std::string& message, Services::LogLevel level)
{
    if (auto* logService = static_cast<Services::LogService*>(findService("LogService")))
        logService->write(message, level, "", "", "");
}

Tools::Variant Core::getConfigurationOption(const std::string& key, const Tools::Variant& defaultValue)
{
    return Tools::Variant(Tools::getValueFromMap(mConfiguration, key, defaultValue));
}

void Core::setConfigurationOption(const std::string& path, const Tools::Variant& value)
{
    std::string last;
    Tools::ValueMap& map = walkConfigurationPath(mConfiguration, path, "setConfigurationOption", last);
    map[last] = value;
}

void Core::clearConfigurationOption(const std::string& path)
{
    std::string last;
    Tools::ValueMap& map = walkConfigurationPath(mConfiguration, path, "setConfigurationOption", last);
    map.erase(last);
}

void Core::saveConfiguration()
{
    std::string text;
    Tools::writeValueMapToJSON(mConfiguration, text, true);
    IO::FileStream::replaceFileWithString(mConfigurationFile, text);
}

void Core::initializeLog(const std::vector<std::string>& libraryFilters, const std::string& logName,
                         const std::string& extension)
{
    const std::string baseName = logName.empty() ? mApplicationName : logName;
    Tools::RefPointer<Services::LogService> logService(new Services::LogService);
    logService->addListener(new Services::FileLogListener(baseName + extension));
    logService->addListener(new Services::ConsoleLogListener);
    addService(logService->getClassName(), logService);
    logService->initialize(*this);
    for (const std::string& library : libraryFilters) {
        Tools::RefPointer<Services::FileLogListener> listener(
            new Services::FileLogListener(baseName + "-" + library + extension));
        listener->setLibraryFilter(library);
        listener->setAppendTime(true);
        logService->addListener(listener);
    }
}

void Core::initializeConfiguration(const std::string& path)
{
    mConfigurationFile = path.empty() ? "config/" + mApplicationName + ".config" : path;
    std::string text;
    try {
        IO::FileStream::readFileIntoString(mConfigurationFile, text);
    } catch (const Exception& e) {
        log("Error while reading config file: " + e.getMessage(), Services::Error);
        return;
    }
    // Parse into a map of its own: a file that fails half way leaves the configuration as it
    // was, and the file itself is moved aside so that a later save cannot replace the user's
    // settings with the few keys set since.
    Tools::ValueMap parsed;
    try {
        Tools::readValueMapFromJSON(text, parsed, false, false, false);
    } catch (const Exception& e) {
        log("Error while reading config file: " + e.getMessage(), Services::Error);
        const std::string keptAs = mConfigurationFile + ".bak";
        if (std::rename(mConfigurationFile.c_str(), keptAs.c_str()) == 0)
            log("The unreadable config file was kept as " + keptAs, Services::Error);
        else
            log("The unreadable config file could not be kept as " + keptAs + ": " + std::strerror(errno),
                Services::Error);
        return;
    }
    for (auto& [key, value] : parsed)
        mConfiguration[key] = value;
}

void Core::initializeMessageService()
{
    Tools::RefPointer<Services::MessageService> messages(new Services::MessageService);
    addService(messages->getClassName(), messages);
    messages->initialize(*this);
    messages->addListener("Window.OnClosed",
                          new Base::MemberFunctionMessageListener<Core>(this, &Core::onWindowClosed));
}

void Core::startFrameLoop()
{
    log(kDashes96);
    log("Entering ZylEngine Frame Loop");
    log(kDashes96);

    Platform::Timer timer;
    while (!mQuit) {
        double delta = timer.getDeltaSeconds(true);
        if (delta > 0.1)
            delta = 0.1;
        if (const double fixed = FrameClock::getFixedStep(); fixed > 0.0)
            delta = fixed;
        const float step = static_cast<float>(delta);
        Tools::ValueMap values;
        values["delta"] = Tools::Variant(delta);

        onFrameStart(step);
        servicesOnFrameStart(step);
        static_cast<Services::MessageService*>(getService("MessageService"))
            ->broadcastMessage("Application.OnFrameStart", values);

        onFrame(step);
        servicesOnFrame(step);
        static_cast<Services::MessageService*>(getService("MessageService"))
            ->broadcastMessage("Application.OnFrame", values);

        onFrameEnd(step);
        servicesOnFrameEnd(step);
        static_cast<Services::MessageService*>(getService("MessageService"))
            ->broadcastMessage("Application.OnFrameEnd", values);

        mRunTime = static_cast<float>(static_cast<double>(mRunTime) + delta);
        mTotalFrames += 1;
        mFramesThisSecond += 1;
        if (mFrameRateTimer.getDeltaSeconds(false) >= 1.0) {
            mFramesLastSecond = mFramesThisSecond;
            mFramesThisSecond = 0;
            mFrameRateTimer.reset();
        }
        mLastFrameTime = timer.getDeltaSeconds(false);

        // The frame cap sleeps out the rest of the frame at once (again only if woken early),
        // rather than waking every millisecond to look at the clock.
        if (mFrameCapEnabled) {
            const double target = 1.0 / (static_cast<double>(mFrameCapMaxFPS) + 1.0);
            for (double left = target - timer.getDeltaSeconds(false); left > 0.0;
                 left = target - timer.getDeltaSeconds(false))
                std::this_thread::sleep_for(std::chrono::duration<double>(left));
        } else {
            std::this_thread::yield();
        }
    }

    log(kDashes96);
    log("Leaving ZylEngine Frame Loop");
    log(kDashes96);
}

void Core::endFrameLoop()
{
    log("Core::quit called.");
}

void Core::quit()
{
    log("ZylEngine::Core::quit called.  Shutting down.");
    mQuit = true;
}

void Core::onWindowClosed(const std::string&, const Tools::ValueMap&)
{
    log("ZylEngine::Core::onWindowClosed called.  Shutting down.");
    mQuit = true;
}

void Core::setFrameCap(bool enabled, float maxFPS)
{
    mFrameCapEnabled = enabled;
    mFrameCapMaxFPS = maxFPS;
}

void Core::servicesOnFrameStart(float deltaTime)
{
    for (auto& [name, service] : mServices)
        service->onFrameStart(*this, deltaTime);
}

void Core::servicesOnFrame(float deltaTime)
{
    for (auto& [name, service] : mServices)
        service->onFrameUpdate(*this, deltaTime);
}

void Core::servicesOnFrameEnd(float deltaTime)
{
    for (auto& [name, service] : mServices)
        service->onFrameEnd(*this, deltaTime);
}

void Core::shutdown()
{
    log(kDashes48);
    log("Shutting Down");
    log(kDashes48);
    freeApplicationVariables();
    log("Shutting Down Services.");
    shutdownServices();
}

void Core::freeApplicationVariables()
{
    log("Freeing Appliation Variables for ZylEngine::Core...");
    mConfiguration.clear();
}

void Core::shutdownServices()
{
    stopThreadPool(*this);
    while (!mServiceOrder.empty()) {
        const std::string name = mServiceOrder.back();
        auto it = mServices.find(name);
        if (it != mServices.end()) {
            Base::Service* service = it->second.get();
            const std::string className = service->getClassName();
            log("Shutting down " + className + " service...");
            service->shutdown(*this);
            if (service->getReferenceCount() > 1)
                log("ERROR: " + className + " is still being referenced.", Services::Error);
            Tools::RefPointer<Base::Service> leaving = it->second;
            {
                std::unique_lock lock(gServicesLock);
                mServices.erase(it);
            }
        }
        mServiceOrder.pop_back();
    }
}

} // namespace ZylEngine
