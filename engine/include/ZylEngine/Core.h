#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Base/Service.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylEngine/Tools/Variant.h"

namespace ZylEngine {

/// The application object: owns the named services, the configuration, the start-up steps,
/// the frame loop and the shutdown. A program makes one (usually derived), calls `initialize`,
/// runs `startFrameLoop` until it quits, then calls `shutdown`.
class Core : public Base::RefCounted {
public:
    explicit Core(const std::string& applicationName = "ZylProject", std::string applicationVersion = "");
    ~Core() override;

    /// The most recently constructed core that still exists; throws when there is none.
    static Core& Get();
    /// The current core, or null.
    static Core* GetPointer();

    virtual void initialize();
    virtual void startFrameLoop();
    virtual void endFrameLoop();
    virtual void shutdown();
    virtual void quit();
    /// The application's icon handle; none in the base.
    virtual void* getApplicationIcon() const { return nullptr; }

    const std::string& getApplicationName() const { return mApplicationName; }
    const std::string& getApplicationVersion() const { return mApplicationVersion; }
    int getPrimaryThreadID() const { return mPrimaryThreadID; }
    const Tools::ValueMap& getConfiguration() const { return mConfiguration; }
    const std::string& getConfigurationFile() const { return mConfigurationFile; }

    /// Registers the service under the name (one reference taken); throws when the name is taken.
    void addService(const std::string& name, Base::Service* service);
    /// The service under exactly that name, without a reference; throws when there is none.
    Base::Service* getService(const std::string& name) const;
    /// The same look-up without throwing: null when there is no such service.
    Base::Service* findService(const std::string& name) const;

    Tools::Variant getConfigurationOption(const std::string& key, const Tools::Variant& defaultValue);
    void setConfigurationOption(const std::string& path, const Tools::Variant& value);
    void clearConfigurationOption(const std::string& path);
    /// Writes the configuration as JSON beside the file and renames it into place, so the old
    /// file stays whole until the new one is complete.
    void saveConfiguration();

    void setFrameCap(bool enabled, float maxFPS);
    bool getFrameCapEnabled() const { return mFrameCapEnabled; }
    float getFrameCapMaxFPS() const { return mFrameCapMaxFPS; }
    float getRunTime() const { return mRunTime; }
    float getTotalFrames() const { return mTotalFrames; }
    float getFramesLastSecond() const { return mFramesLastSecond; }
    double getLastFrameTime() const { return mLastFrameTime; }
    bool getQuit() const { return mQuit; }

    /// Writes through the "LogService" at the level with an empty location; nothing when the
    /// core has no log service yet.
    void log(const std::string& message, Services::LogLevel level = Services::Event);

protected:
    virtual void initializeLog(const std::vector<std::string>& libraryFilters, const std::string& logName,
                               const std::string& extension);
    virtual void initializeConfiguration(const std::string& path);
    virtual void initializeStaticLibraries();
    virtual void initializeClassFactory();
    virtual void initializeThreadPool(int threadsPerProcessor, int extraThreads);
    virtual void initializePerformanceMonitor();
    virtual void initializeMessageService();
    virtual void initializeDefaultMessageCallbacks();
    virtual void initializeScheduler();
    virtual void initializeDefaultScheduledCallbacks();
    virtual void intializeResources();
    virtual void intializeResourceSources();
    virtual void initializeExtensionManager();
    virtual void initializeExtensions(const std::vector<std::string>& extensionLists);
    virtual void initializeGraphics();
    virtual void initializeInput();
    virtual void initializeInputActions();
    virtual void initializeGUI();
    virtual void initializeAudio();
    virtual void initializationComplete();
    virtual void freeApplicationVariables();
    virtual void shutdownServices();
    virtual void onFrameStart(float deltaTime) {}
    virtual void onFrame(float deltaTime) {}
    virtual void onFrameEnd(float deltaTime) {}

    void onWindowClosed(const std::string& name, const Tools::ValueMap& values);

    void servicesOnFrameStart(float deltaTime);
    void servicesOnFrame(float deltaTime);
    void servicesOnFrameEnd(float deltaTime);

    std::string mApplicationName;
    std::string mApplicationVersion;
    int mPrimaryThreadID = 0;
    std::string mConfigurationFile;
    Tools::ValueMap mConfiguration;
    std::map<std::string, Tools::RefPointer<Base::Service>> mServices;
    std::vector<std::string> mServiceOrder;
    float mRunTime = 0;
    float mTotalFrames = 0;
    float mFramesLastSecond = 0;
    float mFramesThisSecond = 0;
    bool mFrameCapEnabled = true;
    float mFrameCapMaxFPS = 120;
    double mLastFrameTime = 0;
    Platform::Timer mFrameRateTimer;
    bool mQuit = false;
};

} // namespace ZylEngine
