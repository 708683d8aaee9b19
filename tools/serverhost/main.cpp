// zyl-serverhost: runs the server simulation for tests and measurements. A core with the log
// on standard output, the connection pool on 127.0.0.1, logins from an accounts file, and the
// server simulation loading a save folder. The first line on standard output is the port.
//
//   zyl-serverhost --root <working folder> --save <save folder> [--port <n, 0 = free>]
//                      [--seconds <run time, 0 = until stopped>] [--accounts <JSON {login: password}>]
//                      [--synthetic <objects> --priority <0-5> --cost <us> --fanout <n> --churn]
#include "ZylTool/CommandLine.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/SimulationObjectComponent.h"
#include "SyntheticComponent.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ConsoleLogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylNetworking/ClientConnection.h"
#include "ZylNetworking/ZylNetworking.h"

using namespace ZylEngine;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) { gStop.store(true); }

struct Options {
    std::string root = ".";
    std::string save = "save";
    int port = 0;
    double seconds = 0.0;
    std::string accounts;
    int synthetic = 0;
    int priority = 2;
    float cost = 0.0f;
    int fanOut = 0;
    bool churn = false;
};

const char* const Usage =
    "usage: zyl-serverhost [options]\n"
    "  Runs the server simulation of the save folder with a connection pool on 127.0.0.1 and logs\n"
    "  to standard output; the first line is the port it listens on.\n"
    "options:\n"
    "  --root <folder>     working folder (media and configuration; default .)\n"
    "  --save <folder>     the saved simulation to load, a folder that exists and can be read\n"
    "                      (default save)\n"
    "  --port <n>          0 to 65535, 0 picks a free port (default 0)\n"
    "  --seconds <s>       run this long, 0 to 86400, 0 runs until SIGTERM (default 0)\n"
    "  --accounts <file>   JSON logins {\"name\": \"password\"}\n"
    "  --synthetic <n>     synthetic objects, 0 to 1000000 (default 0)\n"
    "  --priority <p>      their update priority, 0 to 5 (default 2)\n"
    "  --cost <us>         their CPU work per update in microseconds, 0 to 1000000 (default 0)\n"
    "  --fanout <n>        broadcasts per update, 0 to 1000 (default 0)\n"
    "  --churn             move them every frame\n"
    "  -h, --help          this text\n";

// Mended: numbers were read with atoi/atof, so "abc" or "-3" passed silently as 0 or -3.
void parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--churn") {
            options.churn = true;
            continue;
        }
        static const char* const known[] = {"--root", "--save", "--port", "--seconds", "--accounts",
                                            "--synthetic", "--priority", "--cost", "--fanout"};
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            throw ZylTool::UsageError("unknown option '" + key + "'", true);
        if (i + 1 >= argc)
            throw ZylTool::UsageError(key + " needs a value", true);
        const std::string value = argv[++i];
        if (key == "--root")
            options.root = value;
        else if (key == "--save") {
            // An empty folder is no save folder: refused here, before a host runs with nothing loaded.
            if (value.empty())
                throw ZylTool::UsageError("--save needs a folder, not an empty path");
            options.save = value;
        }
        else if (key == "--port")
            options.port = int(ZylTool::parseInteger(key, value, 0, 65535));
        else if (key == "--seconds")
            options.seconds = ZylTool::parseNumber(key, value, 0.0, 86400.0);
        else if (key == "--accounts")
            options.accounts = value;
        else if (key == "--synthetic")
            options.synthetic = int(ZylTool::parseInteger(key, value, 0, 1000000));
        else if (key == "--priority")
            options.priority = int(ZylTool::parseInteger(key, value, 0, 5));
        else if (key == "--cost")
            options.cost = float(ZylTool::parseNumber(key, value, 0.0, 1000000.0));
        else
            options.fanOut = int(ZylTool::parseInteger(key, value, 0, 1000));
    }
}

// Answers "Authorization.Login" from the accounts; a good login becomes the connection's
// "username", gets the permission "Authorized" and is announced to the simulation.
class LoginResponder : public Base::MessageListener2 {
public:
    LoginResponder(Services::MessageService& bus, std::map<std::string, std::string> accounts)
        : mBus(bus), mAccounts(std::move(accounts))
    {
        bus.addListener(Name, this);
    }
    void detach() { mBus.removeListener(Name, this); }

    void onMessage(const std::string&, const ValueMap& values) override
    {
        using ZylNetworking::ClientConnection;
        const std::string session = ClientConnection::getSessionID(values);
        auto text = [&](const char* key) {
            auto it = values.find(key);
            return it == values.end() ? std::string() : it->second.getAsString();
        };
        const std::string login = text("name");
        auto account = mAccounts.find(login);
        const bool good = !login.empty() && account != mAccounts.end() && account->second == text("password");
        const std::string prefix = "ClientConnectionPoolService.Connection." + session;
        if (good) {
            mBus.broadcastMessage(prefix + ".SetClientData", ValueMap{{"username", Variant(login)}});
            mBus.broadcastMessage(prefix + ".SetPermissions", ValueMap{{"Authorized", Variant(true)}});
        }
        ClientConnection::sendPacketMessage(session, "Authorization.LoginResponse",
                                            ValueMap{{"authorized", Variant(good)}});
        if (good)
            mBus.broadcastMessage("AuthorizationService.OnClientAuthorized",
                                  ValueMap{{"login-id", Variant(login)}, {"session-id", Variant(session)}});
    }

private:
    static constexpr const char* Name = "ClientConnectionPoolService.OnPacket.Authorization.Login";
    Services::MessageService& mBus;
    std::map<std::string, std::string> mAccounts;
};

// Answers "Host.Echo" from authorized connections with the same values: the plain round trip
// the benchmarks compare the simulation's answers with.
class EchoResponder : public Base::MessageListener2 {
public:
    explicit EchoResponder(Services::MessageService& bus) : mBus(bus) { bus.addListener(Name, this); }
    void detach() { mBus.removeListener(Name, this); }
    void onMessage(const std::string&, const ValueMap& values) override
    {
        ValueMap answer;
        for (const auto& [key, value] : values)
            if (key.empty() || key.front() != '_')
                answer[key] = value;
        ZylNetworking::ClientConnection::sendPacketMessage(ZylNetworking::ClientConnection::getSessionID(values),
                                                           "Host.Echo", answer);
    }

private:
    static constexpr const char* Name = "ClientConnectionPoolService.Permission.Authorized.OnPacket.Host.Echo";
    Services::MessageService& mBus;
};

// Takes the simulation's word that its load stopped ("SimulationService.OnLoadFailed"): the host
// then ends, naming the reason, instead of serving a part of the save.
class LoadFailureListener : public Base::MessageListener2 {
public:
    explicit LoadFailureListener(Services::MessageService& bus) : mBus(bus) { bus.addListener(Name, this); }
    void detach() { mBus.removeListener(Name, this); }
    void onMessage(const std::string&, const ValueMap& values) override
    {
        auto it = values.find("reason");
        std::lock_guard lock(mMutex);
        mReason = it == values.end() ? std::string("no reason given") : it->second.getAsString();
        mFailed.store(true);
    }
    bool failed() const { return mFailed.load(); }
    std::string reason() const
    {
        std::lock_guard lock(mMutex);
        return mReason;
    }

private:
    static constexpr const char* Name = "SimulationService.OnLoadFailed";
    Services::MessageService& mBus;
    std::atomic<bool> mFailed{false};
    mutable std::mutex mMutex;
    std::string mReason;
};

// For tests that end the host during its stop's writes: with ZYL_SERVERHOST_STOP_PAUSE_MS set,
// each line logged from "All Simulation Threads Stopped." on is followed by that pause.
class StopPause : public Services::LogListener {
public:
    explicit StopPause(int milliseconds) : mPause(milliseconds) {}

protected:
    void logMessage(const std::string& message, Services::LogLevel, const std::string&, const std::string&,
                    const std::string&) override
    {
        if (mStopped || message.find("All Simulation Threads Stopped.") != std::string::npos) {
            mStopped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(mPause));
        }
    }

private:
    int mPause;
    std::atomic<bool> mStopped{false};
};

std::map<std::string, std::string> readAccounts(const std::string& path)
{
    std::map<std::string, std::string> accounts;
    if (path.empty())
        return accounts;
    std::string text;
    IO::FileStream::readFileIntoString(path, text);
    ValueMap values;
    Tools::readValueMapFromJSON(text, values);
    for (const auto& [login, password] : values)
        accounts[login] = password.getAsString();
    return accounts;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

Serkala::SimulationPosition syntheticPosition(int index, float offset)
{
    Serkala::SimulationPosition position;
    position.setSceneID("yastel");
    position.setPosition(Math::Vector3(static_cast<float>(index % 100) * 9.0f + offset, 0.0f,
                                       static_cast<float>((index / 100) % 100) * 9.0f));
    position.setPageX(index / 10000);
    position.setPageZ(0);
    return position;
}

// Mended: a save folder that did not exist (a typo, a blank name) loaded an empty world and
// logged a successful load without a word of the missing folder. The folder, taken from the
// root folder when relative, must be one; an empty one still starts an empty world.
// Mended: a save folder that could not be read (its mode, or a folder on its way) passed as an
// empty one and started an empty world; it is refused with the reason.
void checkSaveFolder(const Options& options)
{
    const IO::PathCheck check = IO::checkFolderForListing(options.save);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(options.save, error);
    const std::string where =
        std::filesystem::path(options.save).is_absolute() ? "" : " in the root folder '" + options.root + "'";
    if (check.state == IO::PathCheck::Absent)
        throw ZylTool::UsageError("--save: '" + options.save + "' does not exist" + where);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        throw ZylTool::UsageError("--save: '" + options.save + "' is not a folder" + where);
    if (check.state != IO::PathCheck::Readable)
        throw ZylTool::UsageError("--save: '" + options.save + "' cannot be read" + where + ": " + check.reason);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
    try {
        parse(argc, argv, options);
    } catch (const ZylTool::UsageError& e) {
        std::fprintf(stderr, "zyl-serverhost: %s\n%s", e.what(), e.showUsage() ? Usage : "");
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    // Mended: a write past the file size limit (ulimit -f) killed the host by SIGXFSZ without a
    // log line; ignored, the write fails with EFBIG, and the save is logged and retried.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        // Mended: a root folder that did not exist ended the host with status 1, as if it had
        // failed at work; like every bad value it is named with status 2.
        std::error_code rootError;
        if (!std::filesystem::is_directory(options.root, rootError))
            throw ZylTool::UsageError("--root: '" + options.root + "' is not a folder");
        // Mended: a root folder that exists but cannot be entered (its mode) ended with status 1
        // too; it is a bad value, named with the reason.
        if (!IO::setCurrentWorkingDirectory(options.root))
            throw ZylTool::UsageError("--root: '" + options.root + "' cannot be entered: " + std::strerror(errno));
        checkSaveFolder(options);
        // The process-wide clock starts here, on the main thread, before any simulation thread.
        Platform::Timer::getTime();

        RefPointer<Core> core(new Core("SerkalaServerHost"));
        RefPointer<Services::LogService> log(new Services::LogService);
        RefPointer<Services::MessageService> bus(new Services::MessageService);
        RefPointer<Services::ThreadPool> threads(new Services::ThreadPool(2));
        core->addService("LogService", log);
        core->addService("MessageService", bus);
        core->addService("ClassFactory", new Services::ClassFactory());
        core->addService("ThreadPool", threads);
        ZylNetworking::ZylNetworkingLibrary_Initialize(*core);
        RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(*core, ValueMap());
        ServerHost::SyntheticComponent::registerClass();

        RefPointer<ZylNetworking::ClientConnectionPoolService> pool(new ZylNetworking::ClientConnectionPoolService);
        pool->setListenAddress("127.0.0.1");
        pool->setListenPort(options.port);
        pool->setMaxConnections(256);
        core->addService(pool->getClassName(), pool);
        pool->initialize(*core);
        std::printf("%d\n", pool->getBoundPort());
        std::fflush(stdout);
        log->addListener(new Services::ConsoleLogListener());
        if (const char* pause = std::getenv("ZYL_SERVERHOST_STOP_PAUSE_MS"))
            log->addListener(new StopPause(std::atoi(pause)));

        RefPointer<LoginResponder> logins(new LoginResponder(*bus, readAccounts(options.accounts)));
        RefPointer<EchoResponder> echoes(new EchoResponder(*bus));
        RefPointer<LoadFailureListener> loadFailure(new LoadFailureListener(*bus));
        RefPointer<Serkala::ServerSimulationService> simulation(new Serkala::ServerSimulationService());
        core->addService("ServerSimulationService", simulation);
        simulation->initialize(*core);
        bus->broadcastMessage("SimulationSerivce.Load", ValueMap{{"save-path", Variant(options.save)}});

        bool syntheticAdded = options.synthetic <= 0;
        long frame = 0;
        Platform::Timer lifetime;
        Platform::Timer frameTimer;
        Platform::Timer reportTimer;
        std::vector<double> frameWork; // the main thread's work per frame, sleep excluded
        std::vector<double> frameCpu;  // the CPU time the main thread was given for it
        while (!gStop.load() && !loadFailure->failed() &&
               (options.seconds <= 0.0 || lifetime.getDeltaSecondsConst() < options.seconds)) {
            const float delta = static_cast<float>(frameTimer.getDeltaSeconds(true));
            Platform::Timer work;
            const double cpuStart = threadCpuSeconds();
            threads->onFrameStart(*core, delta);
            pool->onFrameStart(*core, delta);
            simulation->onFrameStart(*core, delta);
            if (!syntheticAdded && simulation->areTemplatesLoaded() && simulation->isLoadComplete()) {
                for (int i = 0; i < options.synthetic; ++i) {
                    RefPointer<Serkala::SimulationObjectInstance> object(new Serkala::SimulationObjectInstance(
                        "syn" + std::to_string(i), "npc.simulationobject.json", "default"));
                    object->setValue("synthetic.priority", Variant(options.priority));
                    object->setValue("synthetic.cost", Variant(options.cost));
                    object->setValue("synthetic.fan-out", Variant(options.fanOut));
                    object->setInitialPosition(syntheticPosition(i, 0.0f));
                    simulation->addSimulationObjectInstance(object->getInstanceID(), object.get(), "");
                }
                syntheticAdded = true;
                core->log("Synthetic objects added: " + std::to_string(options.synthetic));
            }
            if (options.churn && syntheticAdded && options.synthetic > 0) {
                // Changes every frame: a listener comes and goes, and one object moves along.
                auto& spacial = simulation->getSpacialService();
                const int index = static_cast<int>(frame % options.synthetic);
                const std::string id = "syn" + std::to_string(index);
                spacial.addPositionListener("churn", syntheticPosition(index, 0.0f), "churn-session");
                spacial.removePositionListener("churn", syntheticPosition(index, 0.0f), "churn-session");
                spacial.moveSimulationObjectInstance(id, syntheticPosition(index, 0.0f),
                                                     syntheticPosition(index, 0.0f));
            }
            simulation->onFrameUpdate(*core, delta);
            frameWork.push_back(work.getDeltaSeconds());
            frameCpu.push_back(threadCpuSeconds() - cpuStart);
            if (reportTimer.getDeltaSecondsConst() >= 1.0) {
                std::sort(frameWork.begin(), frameWork.end());
                core->log("Host frames: " + std::to_string(frameWork.size()) + ", median " +
                          std::to_string(frameWork[frameWork.size() / 2] * 1000.0) + " ms, p99 " +
                          std::to_string(frameWork[frameWork.size() * 99 / 100] * 1000.0) + " ms, longest " +
                          std::to_string(frameWork.back() * 1000.0) + " ms, cpu longest " +
                          std::to_string(*std::max_element(frameCpu.begin(), frameCpu.end()) * 1000.0) + " ms");
                frameWork.clear();
                frameCpu.clear();
                reportTimer.reset();
            }
            ++frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        core->log("Server host stopping.");
        simulation->shutdown(*core);
        logins->detach();
        echoes->detach();
        loadFailure->detach();
        pool->shutdown(*core);
        threads->shutdown(*core);
        if (loadFailure->failed())
            std::fprintf(stderr, "zyl-serverhost: the save folder '%s' cannot be loaded: %s\n", options.save.c_str(),
                         loadFailure->reason().c_str());
        // A simulation thread the stop had to leave running would hold the process at its end.
        if (simulation->getSimulationThreadsLeftRunning() > 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (loadFailure->failed())
            return 1;
    } catch (const ZylTool::UsageError& e) {
        std::fprintf(stderr, "zyl-serverhost: %s\n", e.what());
        return 2;
    } catch (const Exception& error) {
        std::fprintf(stderr, "zyl-serverhost: %s\n", error.getMessage().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zyl-serverhost: %s\n", error.what());
        return 1;
    }
    return 0;
}
