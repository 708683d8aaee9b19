#include "Serkala/ServerSimulationService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "../SimulationLog.h"
#include "ServerSupport.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/MD5.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const char* const PacketPrefix = "ClientConnectionPoolService.Permission.Authorized.OnPacket.";
const char* const PlayerTemplate = "player.simulationobject.json";
const std::string InstanceSuffix = ".sceneobjectinstance.json";
constexpr int MaxCharactersPerLogin = 20;
constexpr size_t MaxRequestedObjects = 1000;
// The rounds of delivery a stop gives the threads' waiting messages: a hand-off between two
// objects and the notices it makes take a few; more are messages that never end.
constexpr int MaxShutdownDeliveryRounds = 64;
// How long a stop waits for its threads to end their cycles: far longer than a cycle takes.
constexpr std::chrono::seconds ThreadStopWait{3};

ZylEngine::Services::ThreadPool& threadPool()
{
    return dynamic_cast<ZylEngine::Services::ThreadPool&>(*ZylEngine::Core::Get().getService("ThreadPool"));
}

std::string readSession(const ValueMap& values)
{
    static const Variant empty("");
    return ZylEngine::Tools::getValueFromMap(values, "_SESSIONID_", empty).getAsString();
}

void readParsedFile(const std::string& path, ValueMap& values)
{
    std::string text;
    ZylEngine::IO::FileStream::readFileIntoString(path, text);
    ZylEngine::Tools::readValueMapFromJSON(text, values, true, false, true);
}

// A character name: 1 to 32 letters, digits, blanks, apostrophes and hyphens.
bool isValidCharacterName(const std::string& name)
{
    if (name.empty() || name.size() > 32)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
               c == '\'' || c == '-';
    });
}

bool isClientCharacterValue(const std::string& path)
{
    return ZylEngine::Tools::StringStartWith(path, "character.") ||
           ZylEngine::Tools::StringStartWith(path, "compositor.");
}

std::string cell(const std::string& text)
{
    return ZylEngine::Tools::StringPad(text, 10, false, ' ') + " |";
}

const std::string EmptyCell = "         - |";

} // namespace

// ---- Load tasks ---------------------------------------------------------------------------

class LoadSimulationObjectTemplateTask : public ZylEngine::Base::Task {
public:
    LoadSimulationObjectTemplateTask(const std::string& filename, SimulationObjectTemplate* objectTemplate,
                                     ServerSimulationService* service)
        : Task("LoadTemplate-" + filename), mFilename(filename), mTemplate(objectTemplate), mService(service)
    {
    }
    void run() override
    {
        try {
            ValueMap values;
            readParsedFile(mFilename, values);
            mTemplate->loadFromValueMap(values);
        } catch (const ZylEngine::Exception& error) {
            fail(error.getMessage());
        } catch (const std::exception& error) {
            fail(error.what());
        }
    }

private:
    void fail(const std::string& message)
    {
        logSimulationEvent("Error reading SimulationObjectInstance file: " + mFilename + ". Message: " + message);
        mService->mFailedTemplates.fetch_add(1);
    }

    std::string mFilename;
    RefPointer<SimulationObjectTemplate> mTemplate;
    ServerSimulationService* mService;
};

class LoadSimulationObjectInstanceTask : public ZylEngine::Base::Task {
public:
    LoadSimulationObjectInstanceTask(const std::string& taskID, const std::string& filename, const std::string& id,
                                     ServerSimulationService* service, ServerCallbackFunctions* callbacks)
        : Task(taskID), mFilename(filename), mInstanceID(id), mService(service), mCallbackFunctions(callbacks)
    {
    }
    void run() override
    {
        try {
            mInstance = ServerSimulationService::readSimulationObjectInstanceFile(mFilename, mInstanceID, mChecksum);
        } catch (const ZylEngine::Exception& error) {
            fail(error.getMessage());
        } catch (const std::exception& error) {
            fail(error.what());
        }
    }
    void cleanup() override
    {
        if (!mInstance) {
            logSimulationEvent("Error Loading Simulation Object Instance.  Filename: " + mFilename);
            return;
        }
        const int thread = mService->getSimulationThread(mInstanceID);
        if (mService->getSimulationThreadAt(thread).holdsInstance(mInstanceID)) {
            logSimulationEvent("Duplicate Simulation Object Instance ignored.  InstanceID: " + mInstanceID +
                               ", Filename: " + mFilename);
            return;
        }
        try {
            // Activated before its thread can reach it, so the activation never runs beside an
            // update of the same object.
            mInstance->activateServer(*mCallbackFunctions);
            mService->addSimulationObjectInstance(mInstanceID, mInstance.get(), mChecksum);
        } catch (const ZylEngine::Exception& error) {
            logSimulationEvent("Exception loading SimulationObjectInstance.  Filename: " + mFilename +
                               ", Message: " + error.getMessage());
            mService->mFailedInstances.fetch_add(1);
        } catch (const std::exception& error) {
            logSimulationEvent("Exception loading SimulationObjectInstance.  Filename: " + mFilename +
                               ", Message: " + error.what());
            mService->mFailedInstances.fetch_add(1);
        }
    }

private:
    void fail(const std::string& message)
    {
        // Mended: an object that failed half-way was still added with what had been read; only
        // a fully read object is added.
        mInstance.release();
        logSimulationEvent("Exception loading SimulationObjectInstance.  Filename: " + mFilename +
                           ", Message: " + message);
        mService->mFailedInstances.fetch_add(1);
    }

    std::string mFilename;
    std::string mInstanceID;
    std::string mChecksum;
    RefPointer<SimulationObjectInstance> mInstance;
    ServerSimulationService* mService;
    ServerCallbackFunctions* mCallbackFunctions;
};

// Calls one handler while the service lives. Mended: an exception from a handler passed through
// the connection pool's frame loop; every handler's failure is logged in one line and the
// packet dropped.
class ServerSimulationService::PacketListener : public ZylEngine::Base::MessageListener2 {
public:
    PacketListener(ServerSimulationService* service, Handler handler, std::string handlerName)
        : mService(service), mHandler(handler), mHandlerName(std::move(handlerName))
    {
    }
    void onMessage(const std::string& name, const ValueMap& values) override
    {
        ServerSimulationService* service = mService.get();
        if (!service)
            return;
        try {
            (service->*mHandler)(name, values);
        } catch (const ZylEngine::Exception& error) {
            logSimulationEvent("Exception in ServerSimulationService::" + mHandlerName + " - " + error.getMessage());
        } catch (const std::exception& error) {
            logSimulationEvent("Exception in ServerSimulationService::" + mHandlerName + " - " + error.what());
        }
    }
    bool isValid() override { return mService.isValid(); }
    void* getObject() override { return mService.get(); }

private:
    ZylEngine::Tools::WeakPointer<ServerSimulationService> mService;
    Handler mHandler;
    std::string mHandlerName;
};

// ---- Construction and hooks ---------------------------------------------------------------

ServerSimulationService::ServerSimulationService(int threadCount)
{
    mStatisticsTimer.reset();
    mCallbackFunctions = new ServerCallbackFunctions(this);
    const int count = threadCount > 0 ? threadCount : ZylEngine::Services::ThreadPool::getCPUCount();
    const double cycle = static_cast<double>(1.0f / 30.0f);
    for (int i = 0; i < std::max(1, count); ++i) {
        RefPointer<SimulationThread> thread(new SimulationThread(mCallbackFunctions.get(), cycle, 0.25));
        mSimulationThreads.push_back(thread);
        thread->start();
    }
    mWorldTimeSync = new ServerWorldTimeSync(1000.0f);
    mOwnershipService = new SimulationOwnershipService();
    using GroupCallback = ZylEngine::Base::MemberFunctionTaskGroupCallback<ServerSimulationService>;
    mLoadTemplatesTaskGroup = new ZylEngine::Base::TaskGroup(
        ZylEngine::Base::TaskPriorityAverage, "ServerSimualtionService::LoadTemplatesTaskGroup", true);
    mLoadTemplatesTaskGroup->setCallback(new GroupCallback(this, &ServerSimulationService::onTemplatesLoadComplete));
    mLoadInstancesTaskGroup = new ZylEngine::Base::TaskGroup(
        ZylEngine::Base::TaskPriorityAverage, "ServerSimualtionService::LoadInstancesTaskGroup", true);
    mLoadInstancesTaskGroup->setCallback(new GroupCallback(this, &ServerSimulationService::onInstancesLoadComplete));
}

ServerSimulationService::~ServerSimulationService()
{
    for (auto& thread : mSimulationThreads)
        thread->signal(true);
    if (auto* messages = findMessageService())
        for (auto& [name, listener] : mListeners)
            messages->removeListener(name, listener.get());
}

void ServerSimulationService::initialize(ZylEngine::Core&)
{
    auto* messages = findMessageService();
    if (!messages)
        return;
    auto listen = [&](const std::string& name, Handler handler, const char* handlerName) {
        RefPointer<ZylEngine::Base::MessageListener2> listener(new PacketListener(this, handler, handlerName));
        messages->addListener(name, listener.get());
        mListeners.emplace_back(name, listener);
    };
    listen("SimulationSerivce.Load", &ServerSimulationService::onLoadSimulation, "onLoadSimulation");
    const std::string p = PacketPrefix;
    listen(p + "ServerSimulation.GetStatus", &ServerSimulationService::onGetStatusPacket, "onGetStatusPacket");
    listen(p + "ServerSimulation.CreateCharacter", &ServerSimulationService::onCreateCharacterPacket,
           "onCreateCharacterPacket");
    listen(p + "ServerSimulation.RequestSceneData", &ServerSimulationService::onRequestSceneDataPacket,
           "onRequestSceneDataPacket");
    listen(p + "ServerSimulation.RequestObjectData", &ServerSimulationService::onRequestObjectDataPacket,
           "onRequestObjectDataPacket");
    listen(p + "ServerSimulation.SendMessageToInstance", &ServerSimulationService::onSendMessageToInstancePacket,
           "onSendMessageToInstancePacket");
    listen(p + "ServerSimulation.AddObjectListeners", &ServerSimulationService::onAddObjectListenersPacket,
           "onAddObjectListenersPacket");
    listen(p + "ServerSimulation.AddObjectSceneListeners", &ServerSimulationService::onAddObjectSceneListenersPacket,
           "onAddObjectSceneListenersPacket");
    listen(p + "ServerSimulation.AddPositionListener", &ServerSimulationService::onAddPositionListenerPacket,
           "onAddPositionListenerPacket");
    listen(p + "ServerSimulation.RemoveObjectListeners", &ServerSimulationService::onRemoveObjectListenersPacket,
           "onRemoveObjectListenersPacket");
    listen(p + "ServerSimulation.RemoveObjectSceneListeners",
           &ServerSimulationService::onRemoveObjectSceneListenersPacket, "onRemoveObjectSceneListenersPacket");
    listen(p + "ServerSimulation.RemovePositionListener", &ServerSimulationService::onRemovePositionListenerPacket,
           "onRemovePositionListenerPacket");
    listen(p + "ServerSimulation.RequestSceneObjectDigests",
           &ServerSimulationService::onRequestSceneObjectDigestsPacket, "onRequestSceneObjectDigestsPacket");
    // A closed session leaves no listener behind.
    listen("ClientConnectionPoolService.OnClientDisconnected", &ServerSimulationService::onClientDisconnected,
           "onClientDisconnected");
}

void ServerSimulationService::shutdown(ZylEngine::Core&)
{
    logSimulationEvent("Stoppping all Simulation Threads...");
    // Mended: the stop waited for each thread without a bound, so content whose update or
    // message never returned held the host for ever at SIGTERM, and every flagged save was lost
    // when it was killed. A thread that has not ended its cycle after the wait is left running,
    // named in the log, and neither delivered to nor written; the other threads' objects are.
    for (auto& thread : mSimulationThreads)
        thread->signal(false);
    const auto until = std::chrono::steady_clock::now() + ThreadStopWait;
    std::vector<SimulationThread*> stopped;
    for (size_t i = 0; i < mSimulationThreads.size(); ++i) {
        SimulationThread& thread = *mSimulationThreads[i];
        while (!thread.getFinished() && std::chrono::steady_clock::now() < until)
            thread.wait(1);
        if (thread.getFinished()) {
            stopped.push_back(&thread);
            continue;
        }
        SimulationThreadStatistics statistics;
        thread.getStatistics(statistics);
        logSimulationEvent("Simulation thread " + std::to_string(i) + " did not stop within " +
                           std::to_string(ThreadStopWait.count()) + " s and is left running: its " +
                           std::to_string(statistics.totalObjects) +
                           " objects are neither given their waiting messages nor saved.");
    }
    mThreadsLeftRunning = static_cast<int>(mSimulationThreads.size() - stopped.size());
    if (mThreadsLeftRunning == 0)
        logSimulationEvent("All Simulation Threads Stopped.");
    else
        logSimulationEvent("Simulation Threads Stopped: " + std::to_string(stopped.size()) + " of " +
                           std::to_string(mSimulationThreads.size()) + ".");
    // Mended: a thread's last cycle ended its wait at the stop without delivering its queues,
    // and a thread stopped later still posted to one already finished, so what the host had
    // taken in (a client's move, an interaction) was never applied, and a hand-off from one
    // thread to another (a dispenser's production given to a character) was written as gone
    // from its giver and never came to its taker. With every thread stopped, the waiting
    // messages are delivered, and what those deliveries post in turn, round by round until
    // every queue is empty; messages that keep making messages end after a bound of rounds,
    // and what is left then is logged.
    bool waiting = true;
    for (int round = 0; waiting && round < MaxShutdownDeliveryRounds; ++round) {
        waiting = false;
        for (SimulationThread* thread : stopped)
            if (thread->deliverWaitingMessages() > 0)
                waiting = true;
    }
    if (waiting) {
        int dropped = 0;
        for (SimulationThread* thread : stopped)
            dropped += thread->dropWaitingMessages();
        if (dropped > 0)
            logSimulationEvent("Messages still waiting after " + std::to_string(MaxShutdownDeliveryRounds) +
                               " rounds of delivery at shutdown were dropped: " + std::to_string(dropped));
    }
    // Mended: the threads' last cycle saved only the instances whose save was due, so changes
    // flagged with a delay (a creature's move, a dispenser's production) were lost, and the
    // ownership records still due (waiting for a character's file, or pausing after a failed
    // save) were never written: a new character belonged to nobody after a restart. Every
    // flagged instance is written now, all of them moved into place together, then every due
    // record, which lists each character whose file exists.
    std::vector<PendingInstanceFile> files;
    for (SimulationThread* thread : stopped)
        thread->writeFlaggedInstanceFiles(files);
    const std::string source = getSourceDirectory();
    if (!source.empty())
        moveInstanceFilesIntoPlace(instanceFolderOf(source), files);
    mOwnershipService->saveAllDueOwnershipFiles();
}

void ServerSimulationService::onFrameStart(ZylEngine::Core&, float)
{
    mSpacialService.processChanges();
}

void ServerSimulationService::onFrameUpdate(ZylEngine::Core&, float)
{
    mOwnershipService->saveDueOwnershipFiles();
    if (mStatisticsTimer.getDeltaSeconds(false) >= 1.0)
        writeStatisticsReport();
}

std::string ServerSimulationService::getSourceDirectory() const
{
    std::lock_guard lock(mSourceDirectoryLock);
    return mSourceDirectory;
}

void ServerSimulationService::onClientDisconnected(const std::string&, const ValueMap& values)
{
    const std::string session = readSession(values);
    if (!session.empty())
        mSpacialService.removeSession(session);
}

// ---- Threads and objects ------------------------------------------------------------------

int ServerSimulationService::getSimulationThread(const std::string& id, int threadCount)
{
    int32_t sum = 0;
    for (size_t i = 0; i < std::min<size_t>(3, id.size()); ++i)
        sum += static_cast<int8_t>(static_cast<unsigned char>(id[i]));
    return threadCount < 1 ? 0 : static_cast<int>(static_cast<uint32_t>(sum) % static_cast<uint32_t>(threadCount));
}

int ServerSimulationService::getSimulationThread(const std::string& id) const
{
    return getSimulationThread(id, getSimulationThreadCount());
}

void ServerSimulationService::addSimulationObjectInstance(const std::string& id, SimulationObjectInstance* instance,
                                                          const std::string& checksum)
{
    mSimulationThreads[getSimulationThread(id)]->addSimulationObjectInstance(id, instance);
    RefPointer<SimulationObjectInstanceDigest> digest(new SimulationObjectInstanceDigest());
    digest->mPosition = instance->getPosition();
    digest->mChecksum = checksum;
    instance->getTags(digest->mTags);
    mSpacialService.addSimulationObjectInstance(id, digest->mPosition, digest.get());
}

void ServerSimulationService::removeSimulationObjectInstance(const std::string& id,
                                                             const SimulationPosition& position)
{
    mSimulationThreads[getSimulationThread(id)]->removeSimulationObjectInstance(id);
    mSpacialService.removeSimulationObjectInstance(id, position);
}

void ServerSimulationService::sendMessageFromServer(const std::string& messageType, const ValueMap& values,
                                                    const std::string& instanceID)
{
    mSimulationThreads[getSimulationThread(instanceID)]->sendMessageFromServer(instanceID, messageType, values);
}

void ServerSimulationService::sendMessageFromClient(const std::string& messageType, const ValueMap& values,
                                                    const std::string& instanceID)
{
    mSimulationThreads[getSimulationThread(instanceID)]->sendMessageFromClient(instanceID, messageType, values);
}

// ---- Loading ------------------------------------------------------------------------------

namespace {

// The load of the save stops: logged, and said to whoever hosts the service.
void failLoad(const std::string& savePath, const std::string& reason)
{
    logSimulationEvent("The simulation cannot be loaded.  Message: " + reason);
    broadcastServerMessage("SimulationService.OnLoadFailed",
                           ValueMap{{"save-path", Variant(savePath)}, {"reason", Variant(reason)}});
}

} // namespace

RefPointer<SimulationObjectInstance> ServerSimulationService::readSimulationObjectInstanceFile(
    const std::string& path, const std::string& id, std::string& checksum)
{
    ValueMap values;
    readParsedFile(path, values);
    RefPointer<SimulationObjectInstance> instance(new SimulationObjectInstance());
    instance->readFromValueMap(values);
    instance->setInstanceID(id);
    checksum = ZylEngine::Tools::MD5::getMD5(values);
    return instance;
}

void ServerSimulationService::onLoadSimulation(const std::string&, const ValueMap& values)
{
    const std::string path = ZylEngine::Tools::getValueFromMap(values, "save-path").getAsString();
    // Mended: an empty path read and wrote "/ownership", "/scenes" and "/simulationobjectinstances"
    // at the root of the file system without a word, and a later load with a real path was then
    // refused as a second one. It is refused, and the service can still load.
    if (path.empty()) {
        logSimulationEvent("A load without a save path was refused.");
        return;
    }
    // Mended: a second load queued the templates again on groups whose completion had already
    // been reported, so nothing more was loaded while the status said complete; it is refused.
    if (mLoadStarted) {
        logSimulationEvent("A simulation is loaded already; the load of " + path + " was refused.");
        return;
    }
    mLoadStarted = true;
    {
        std::lock_guard lock(mSourceDirectoryLock);
        mSourceDirectory = path;
    }
    for (auto& thread : mSimulationThreads)
        thread->setSourceDirectory(path);
    mOwnershipService->setSourceDirectory(path);
    logSimulationEvent("Simulation Source Directory Set to : " + path);
    // Mended: a folder or a record that could not be read was taken for an empty or a missing
    // one, so the host ran on a part of the save and wrote over the rest. The load stops there,
    // with the reason logged and broadcast ("SimulationService.OnLoadFailed"); nothing more is
    // loaded, so no template is published and nothing can be created or written over.
    try {
        mOwnershipService->loadOwnershipInformation();
        mSpacialService.loadSimulationScenes(path + "/scenes");
        // The instances are listed once the templates are loaded: their folder is looked at now.
        const std::string instances = path + "/simulationobjectinstances";
        const ZylEngine::IO::PathCheck check = ZylEngine::IO::checkFolderForListing(instances);
        if (check.state == ZylEngine::IO::PathCheck::Unknown)
            throw ZylEngine::Exception("The folder " + instances + " cannot be listed: " + check.reason);
        loadSimulationObjectTemplates();
    } catch (const ZylEngine::Exception& error) {
        failLoad(getSourceDirectory(), error.getMessage());
        return;
    }
    broadcastServerMessage("SimulationService.OnLoaded", values);
}

void ServerSimulationService::loadSimulationObjectTemplates()
{
    logSimulationEvent("Loading Simulation Object Templates (Generating Background Tasks)...");
    const std::vector<std::string> folders = {"media/serkala/simulationobjects", "export/simulationobjects"};
    std::vector<std::string> names;
    for (const std::string& folder : folders)
        for (const std::string& name : listFolderFiles(folder))
            names.push_back(name);
    for (const std::string& name : names) {
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + name;
            // A name found in one folder is absent from the other; one that cannot be read is said.
            const ZylEngine::IO::PathCheck check = ZylEngine::IO::checkFileForReading(path);
            if (check.state == ZylEngine::IO::PathCheck::Unknown)
                logSimulationEvent("Skipped simulation object template file " + path + ": " + check.reason);
            if (check.state != ZylEngine::IO::PathCheck::Readable)
                continue;
            logSimulationEvent("Loading Simulation Object Template: " + path);
            RefPointer<SimulationObjectTemplate> objectTemplate(new SimulationObjectTemplate());
            mSimulationObjectTemplates[name] = objectTemplate;
            mLoadTemplatesTaskGroup->addTask(new LoadSimulationObjectTemplateTask(path, objectTemplate.get(), this));
        }
    }
    threadPool().addTaskGroup(mLoadTemplatesTaskGroup.get());
}

void ServerSimulationService::onTemplatesLoadComplete(const std::string&)
{
    SimulationObjectInstance::setSimulationObjectTemplates(mSimulationObjectTemplates);
    mTemplatesPublished.store(true);
    logSimulationEvent("Simulation Object Templates Loaded Successfully.");
    if (const int failed = mFailedTemplates.load())
        logSimulationEvent("Failed files: " + std::to_string(failed));
    loadSimulationObjectInstances();
}

void ServerSimulationService::loadSimulationObjectInstances()
{
    logSimulationEvent("Loading Simulation Object Instances (Generating Background Tasks)...");
    const std::string folder = getSourceDirectory() + "/simulationobjectinstances";
    std::vector<std::string> names;
    try {
        finishRecordedInstanceFiles(instanceFolderOf(getSourceDirectory()));
        names = listFolderFiles(folder);
    } catch (const ZylEngine::Exception& error) {
        failLoad(getSourceDirectory(), error.getMessage());
        return;
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // Mended: a file that could not be read was skipped without a word; each skip is logged.
        const ZylEngine::IO::PathCheck check = ZylEngine::IO::checkFileForReading(path);
        if (check.state != ZylEngine::IO::PathCheck::Readable) {
            const bool gone = check.state == ZylEngine::IO::PathCheck::Absent;
            logSimulationEvent("Skipped simulation object instance file " + path + ": " +
                               (gone ? std::string("gone since the listing") : check.reason));
            continue;
        }
        // Mended: any file was loaded under its name cut at the first ".", so a copy such as
        // "x7.old.sceneobjectinstance.json" became a second live x7. Only "<id>" plus the exact
        // suffix is an instance file.
        const std::string id = ZylEngine::Tools::StringEndsWith(name, InstanceSuffix)
                                   ? name.substr(0, name.size() - InstanceSuffix.size())
                                   : std::string();
        if (!SimulationObjectInstance::isValidInstanceID(id)) {
            if (!ZylEngine::Tools::StringEndsWith(name, ".tmp"))
                logSimulationEvent("Skipped file that is not named as a simulation object instance: " + path);
            continue;
        }
        mLoadInstancesTaskGroup->addTask(new LoadSimulationObjectInstanceTask("LoadInstance-" + path, path, id, this,
                                                                              mCallbackFunctions.get()));
    }
    threadPool().addTaskGroup(mLoadInstancesTaskGroup.get());
}

void ServerSimulationService::onInstancesLoadComplete(const std::string&)
{
    logSimulationEvent("Simulation Object Instances Loaded Successfully.");
    if (const int failed = mFailedInstances.load())
        logSimulationEvent("Failed files: " + std::to_string(failed));
}

bool ServerSimulationService::isLoadComplete() const
{
    return mLoadTemplatesTaskGroup->getComplete() && mLoadInstancesTaskGroup->getComplete() &&
           (!mLoadStarted || mTemplatesPublished.load());
}

// ---- Packets ------------------------------------------------------------------------------

void ServerSimulationService::onGetStatusPacket(const std::string&, const ValueMap& values)
{
    ValueMap reply;
    if (mLoadStarted && !mTemplatesPublished.load()) {
        reply["status"] = Variant("Loading Simulation Object Templates...");
        reply["load-percentage"] = Variant(mLoadTemplatesTaskGroup->getPercentageComplete());
        reply["load-complete"] = Variant(false);
    } else if (!mLoadInstancesTaskGroup->getComplete()) {
        reply["status"] = Variant("Loading Simulation Object Instances...");
        reply["load-percentage"] = Variant(mLoadInstancesTaskGroup->getPercentageComplete());
        reply["load-complete"] = Variant(false);
    } else {
        reply["status"] = Variant("Loading Complete.");
        reply["load-percentage"] = Variant(1);
        reply["load-complete"] = Variant(true);
    }
    sendPacketToSession(readSession(values), "ClientSimulation.Status", reply);
}

void ServerSimulationService::onCreateCharacterPacket(const std::string&, const ValueMap& values)
{
    static const Variant noMap{ValueMap()};
    static const Variant empty("");
    const std::string session = readSession(values);
    const ValueMap& clientData = ZylEngine::Tools::getValueFromMap(values, "_CLIENTDATA_", noMap).getMap();
    const std::string login = ZylEngine::Tools::getValueFromMap(clientData, "username", empty).getAsString();
    const ValueMap& character = ZylEngine::Tools::getValueFromMap(values, "character-instance").getMap();
    const std::string name = ZylEngine::Tools::getValueFromMap(character, "values.character.name").getString();

    // Mended: the client's name became the instance id and a file name (another player's object
    // replaced, paths outside the save folder), any login (even none) was accepted, a template
    // that was not loaded was not noticed, and every value of the client's map was taken.
    if (login.empty())
        throw ZylEngine::Exception("A character cannot be created without a login.");
    if (!isValidCharacterName(name))
        throw ZylEngine::Exception("The character name must be 1 to 32 letters, digits, blanks, \"'\" or \"-\".");
    if (!mTemplatesPublished.load() || !mSimulationObjectTemplates.count(PlayerTemplate))
        throw ZylEngine::Exception(std::string("The template ") + PlayerTemplate + " is not loaded.");
    if (mOwnershipService->getCharacterCount(login) >= MaxCharactersPerLogin)
        throw ZylEngine::Exception("The login " + login + " has " + std::to_string(MaxCharactersPerLogin) +
                                   " characters already.");

    const std::string id = ZylEngine::Platform::Guid::generateString();
    RefPointer<SimulationObjectInstance> object(new SimulationObjectInstance(id, PlayerTemplate, "default"));
    auto stored = character.find("values");
    if (stored != character.end() && stored->second.getType() == Variant::ValueType::Map) {
        for (const auto& [path, value] : stored->second.getMap()) {
            if (isClientCharacterValue(path)) {
                object->setValue(path, value);
            } else if ((path == "character" || path == "compositor") && value.getType() == Variant::ValueType::Map) {
                for (const auto& [inner, innerValue] : value.getMap())
                    object->setValue(path + "." + inner, innerValue);
            }
        }
    }
    object->setValue("character.name", Variant(name));
    SimulationPosition position;
    position.setSceneID("yastel");
    position.setPosition(ZylEngine::Math::Vector3(57.114342f, 1.5012209f, 81.089867f));
    position.setPageX(0);
    position.setPageZ(-2);
    object->setInitialPosition(position);
    object->flagServerSaveDirty(0.0f);
    // The character's file is written before the record that owns it. When it cannot be written
    // now, its thread retries the save (and reports it), and the record lists the character
    // once the file exists.
    // Mended: with no save folder (a load with an empty path) the file went to
    // "/simulationobjectinstances/" at the root of the file system; nothing is written then, as
    // the threads and the ownership records write nothing.
    const std::string source = getSourceDirectory();
    if (!source.empty()) {
        try {
            writeInstanceFile(instanceFolderOf(source), id, *object);
            object->clearServerSaveDirty();
        } catch (const ZylEngine::Exception&) {
        }
    }
    addSimulationObjectInstance(id, object.get(), "");
    mOwnershipService->addOwnedCharacter(login, id);
    mOwnershipService->sendOwnedObjectList(login, session);
}

void ServerSimulationService::onRequestSceneDataPacket(const std::string&, const ValueMap& values)
{
    const std::string scene = ZylEngine::Tools::getValueFromMap(values, "scene-id").getAsString();
    mSpacialService.sendSceneSettingsToClient(*this, scene, readSession(values));
}

void ServerSimulationService::onRequestObjectDataPacket(const std::string&, const ValueMap& values)
{
    std::vector<std::string> ids;
    auto one = values.find("object-id");
    auto many = values.find("object-ids");
    if (one != values.end())
        ids.push_back(one->second.getAsString());
    else if (many != values.end())
        ids = ZylEngine::Tools::convertValueListToStringList(many->second.getList());
    if (ids.size() > MaxRequestedObjects)
        throw ZylEngine::Exception("More than " + std::to_string(MaxRequestedObjects) + " objects requested.");
    const std::string session = readSession(values);
    for (const std::string& id : ids) {
        ValueMap message;
        message["sessionid"] = Variant(session);
        message["objectid"] = Variant(id);
        message["owned"] = Variant(mOwnershipService->isInstanceOwnedByConnection(id, session));
        sendMessageFromServer("SendToClient", message, id);
    }
}

void ServerSimulationService::onSendMessageToInstancePacket(const std::string&, const ValueMap& values)
{
    static const Variant empty("");
    static const Variant noMap{ValueMap()};
    const std::string session = readSession(values);
    const std::string id = ZylEngine::Tools::getValueFromMap(values, "instance-id", empty).getAsString();
    const std::string type = ZylEngine::Tools::getValueFromMap(values, "message-type", empty).getAsString();
    ValueMap message = ZylEngine::Tools::getValueFromMap(values, "values", noMap).getMap();
    message["sessionid"] = Variant(session);
    message["owned"] = Variant(mOwnershipService->isInstanceOwnedByConnection(id, session));
    // Mended: any client could make any object act for any source object; an interaction is
    // delivered only when the sender's login owns the source object.
    if (type == "Interact") {
        const std::string source = ZylEngine::Tools::getValueFromMap(message, "sourceobjectid", empty).getAsString();
        if (!mOwnershipService->isInstanceOwnedByConnection(source, session))
            throw ZylEngine::Exception("Interact refused: the session does not own the source object " + source +
                                       ".");
    }
    sendMessageFromClient(type, message, id);
}

void ServerSimulationService::postToObjects(const ValueMap& values, const std::string& messageType)
{
    static const Variant noList{ValueList()};
    const std::vector<std::string> ids = ZylEngine::Tools::convertValueListToStringList(
        ZylEngine::Tools::getValueFromMap(values, "object-ids", noList).getList());
    if (ids.size() > MaxRequestedObjects)
        throw ZylEngine::Exception("More than " + std::to_string(MaxRequestedObjects) + " objects named.");
    ValueMap message;
    message["session-id"] = Variant(readSession(values));
    for (const std::string& id : ids)
        sendMessageFromClient(messageType, message, id);
}

void ServerSimulationService::onAddObjectListenersPacket(const std::string&, const ValueMap& values)
{
    postToObjects(values, "AddObjectListener");
}

void ServerSimulationService::onAddObjectSceneListenersPacket(const std::string&, const ValueMap& values)
{
    postToObjects(values, "AddObjectSceneListener");
}

void ServerSimulationService::onRemoveObjectListenersPacket(const std::string&, const ValueMap& values)
{
    postToObjects(values, "RemoveObjectListener");
}

void ServerSimulationService::onRemoveObjectSceneListenersPacket(const std::string&, const ValueMap& values)
{
    postToObjects(values, "RemoveObjectSceneListener");
}

SimulationPosition ServerSimulationService::readClientPosition(const ValueMap& values, bool sceneMustExist)
{
    const Variant& value = ZylEngine::Tools::getValueFromMap(values, "position");
    const auto type = value.getType();
    RefPointer<SimulationPosition> position;
    // Mended: any serialisable class a client sent was taken for a position unchecked, and any
    // coordinates and levels were used; the position must be a SimulationPosition the scene
    // can hold. From the wire it arrives as the stored bytes of its class, read here.
    if (type == Variant::ValueType::Object || type == Variant::ValueType::Serializable ||
        type == Variant::ValueType::RefCounted) {
        position = dynamic_cast<SimulationPosition*>(value.getRefCounted());
    } else if (type == Variant::ValueType::SerializableStream) {
        const Variant::SerializableStream* holder = value.getSerializableStream();
        if (holder && holder->getClassName() == SimulationPosition::getClassNameStatic()) {
            position = new SimulationPosition();
            ZylEngine::IO::MemoryStream stream(holder->getBuffer());
            position->readStream(stream);
        }
    }
    if (!position)
        throw ZylEngine::Exception("\"position\" is not a SimulationPosition.");
    // A scene that is not loaded is left to the spacial service to report where it answers.
    if (!sceneMustExist && !mSpacialService.hasScene(position->getSceneID()))
        return *position;
    if (!mSpacialService.isValidClientPosition(*position))
        throw ZylEngine::Exception("\"position\" names no loaded scene, or a place or level outside it. SceneID: " +
                                   position->getSceneID());
    return *position;
}

void ServerSimulationService::onAddPositionListenerPacket(const std::string&, const ValueMap& values)
{
    static const Variant empty("");
    const std::string listener = ZylEngine::Tools::getValueFromMap(values, "listner-id", empty).getAsString();
    mSpacialService.addPositionListener(listener, readClientPosition(values), readSession(values));
}

void ServerSimulationService::onRemovePositionListenerPacket(const std::string&, const ValueMap& values)
{
    static const Variant empty("");
    const std::string listener = ZylEngine::Tools::getValueFromMap(values, "listner-id", empty).getAsString();
    mSpacialService.removePositionListener(listener, readClientPosition(values), readSession(values));
}

void ServerSimulationService::onRequestSceneObjectDigestsPacket(const std::string&, const ValueMap& values)
{
    const std::string session = readSession(values);
    const SimulationPosition position = readClientPosition(values, false);
    mSpacialService.sendSceneObjectDigestsToClient(position, session);
}

// ---- Statistics ---------------------------------------------------------------------------

std::string ServerSimulationService::formatTime(float seconds)
{
    using ZylEngine::Tools::FloatToString;
    if (seconds > 120.0f)
        return FloatToString(seconds / 60.0f, 1) + "m";
    if (seconds > 10.0f)
        return FloatToString(seconds, 0) + "s";
    if (seconds > 1.0f)
        return FloatToString(seconds, 1) + "s";
    return FloatToString(seconds * 1000.0f, 0) + "ms";
}

std::vector<std::string> ServerSimulationService::buildStatisticsReport(
    const std::vector<SimulationThreadStatistics>& threads)
{
    static const char* const Priorities[6] = {"Critical:      |", "High:          |", "Average:       |",
                                              "Low:           |", "Trivial:       |", "No-Update:     |"};
    const std::string rule(16, '-');
    std::vector<std::string> rows(44);
    const int ruleRows[] = {0, 2, 4, 11, 13, 15, 22, 24, 26, 33, 38, 40, 43};
    for (int r : ruleRows)
        rows[r] = rule;
    rows[1] = "       Thread: |";
    rows[3] = "Objects";
    rows[12] = "Total Objects: |";
    rows[14] = "Updated Objects";
    rows[23] = "Total Updates: |";
    rows[25] = "Update Frequency";
    rows[34] = "Critical Time: |";
    rows[35] = "Wait Time:     |";
    rows[36] = "Cycle Freq:    |";
    rows[37] = "Cycle Time:    |";
    rows[39] = "Saved Objects";
    rows[41] = "Writes:        |";
    rows[42] = "Save Time:     |";
    for (int i = 0; i < 6; ++i)
        rows[5 + i] = rows[16 + i] = rows[27 + i] = Priorities[i];

    uint32_t objects[6] = {}, totalObjects = 0, cycles = 0, saved = 0;
    int32_t updates[6] = {};
    float totalUpdates = 0.0f, critical = 0.0f, wait = 0.0f, saveTime = 0.0f;
    int k = 0;
    for (const SimulationThreadStatistics& s : threads) {
        ++k;
        for (int r : ruleRows)
            rows[r] += std::string(12, '-');
        rows[1] += cell(std::to_string(k));
        for (int i = 0; i < 6; ++i) {
            rows[5 + i] += cell(std::to_string(s.sets[i].objectCount));
            rows[16 + i] += cell(std::to_string(s.sets[i].updateCount));
            rows[27 + i] += s.sets[i].updateCount == 0
                                ? EmptyCell
                                : cell(formatTime(static_cast<float>(static_cast<double>(s.sets[i].objectCount) /
                                                                     static_cast<double>(s.sets[i].updateCount))));
            objects[i] += s.sets[i].objectCount;
            updates[i] += static_cast<int32_t>(s.sets[i].updateCount);
        }
        rows[12] += cell(std::to_string(s.totalObjects));
        rows[23] += cell(std::to_string(s.totalUpdates));
        rows[34] += cell(formatTime(s.criticalTime));
        rows[35] += cell(formatTime(s.waitTime));
        rows[36] += cell(std::to_string(s.cycleCount) + " hz");
        // Mended: a thread without cycles printed an infinite time ("infm"); the cell is empty.
        rows[37] += s.cycleCount == 0 ? EmptyCell : cell(formatTime(1.0f / static_cast<float>(s.cycleCount)));
        rows[41] += cell(std::to_string(s.savedCount));
        rows[42] += cell(formatTime(s.saveTime));
        totalObjects += s.totalObjects;
        totalUpdates += static_cast<float>(s.totalUpdates);
        critical += s.criticalTime;
        wait += s.waitTime;
        saveTime += s.saveTime;
        cycles += s.cycleCount;
        saved += s.savedCount;
    }
    const int n = std::max(1, static_cast<int>(threads.size()));
    for (int r : {0, 2, 4, 11, 13, 15, 22, 24, 26, 33, 38})
        rows[r] += std::string(13, '-');
    rows[40] += std::string(12, '-');
    rows[43] += std::string(12, '-');
    rows[1] += " Total/Avg. |";
    for (int i = 0; i < 6; ++i) {
        rows[5 + i] += cell(std::to_string(objects[i]));
        rows[16 + i] += cell(std::to_string(static_cast<uint32_t>(updates[i])));
        rows[27 + i] += updates[i] < 1 ? EmptyCell
                                       : cell(formatTime(static_cast<float>(static_cast<double>(objects[i]) /
                                                                            static_cast<double>(updates[i]))));
    }
    rows[12] += cell(std::to_string(totalObjects));
    rows[23] += cell(std::to_string(static_cast<long long>(totalUpdates)));
    rows[34] += cell(formatTime(critical / static_cast<float>(n)));
    rows[35] += cell(formatTime(wait / static_cast<float>(n)));
    rows[36] += cell(std::to_string(cycles / static_cast<uint32_t>(n)) + " hz");
    const float averageCycles = static_cast<float>(cycles) / static_cast<float>(n);
    rows[37] += averageCycles > 0.0f ? cell(formatTime(1.0f / averageCycles)) : EmptyCell;
    rows[41] += cell(std::to_string(saved));
    rows[42] += cell(formatTime(saveTime));
    return rows;
}

void ServerSimulationService::writeStatisticsReport()
{
    std::vector<SimulationThreadStatistics> statistics;
    for (auto& thread : mSimulationThreads) {
        SimulationThreadStatistics s;
        thread->getStatistics(s);
        thread->clearStatistics();
        statistics.push_back(s);
    }
    logSimulationEvent("");
    logSimulationEvent("Simulation Service Statistics:");
    for (const std::string& row : buildStatisticsReport(statistics))
        logSimulationEvent(row);
    logSimulationEvent("");
    mSpacialService.displayStatistics();
    mStatisticsTimer.reset();
    mSpacialService.resetStatisticCounters();
}

} // namespace Serkala
