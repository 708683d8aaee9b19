#include "Serkala/SimulationThread.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "../SimulationLog.h"
#include "ServerSupport.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace Serkala {

using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

namespace {

template <class T>
void addAtomic(std::atomic<T>& total, T amount)
{
    T current = total.load();
    while (!total.compare_exchange_weak(current, current + amount)) {
    }
}

} // namespace

// ---- Update sets --------------------------------------------------------------------------

SimulationUpdateSet::SimulationUpdateSet(double fraction) : mPosition(mInstances.begin()), mFraction(fraction) {}

void SimulationUpdateSet::addSimulationObjectInstance(const std::string& id, SimulationObjectInstance* instance)
{
    {
        // Mended: a removal pending from before would run after this addition (additions are
        // applied first) and take the newly added instance out again.
        std::lock_guard lock(mRemovalsLock);
        std::erase(mPendingRemovals, id);
    }
    std::lock_guard lock(mAdditionsLock);
    mPendingAdditions[id] = instance;
}

void SimulationUpdateSet::removeSimulationObjectInstance(const std::string& id)
{
    std::lock_guard lock(mRemovalsLock);
    mPendingRemovals.push_back(id);
}

void SimulationUpdateSet::sendMessageFromServer(const std::string& id, const std::string& type,
                                                const ValueMap& values)
{
    mServerQueue.postMessage(id + ":" + type, values);
}

void SimulationUpdateSet::sendMessageFromClient(const std::string& id, const std::string& type,
                                                const ValueMap& values)
{
    mClientQueue.postMessage(id + ":" + type, values);
}

void SimulationUpdateSet::reportFailure(const std::string& id, const char* kind, const std::string& message)
{
    if (mReportedFailures.emplace(id, kind).second)
        logSimulationEvent(std::string("Error in SimulationThread - ") + kind + " of instance " + id +
                           " failed: " + message);
}

void SimulationUpdateSet::updateAt(InstanceMap::iterator it, ServerCallbackFunctions& callbacks)
{
    // Mended: an exception from one instance ended the whole server; it is logged (once per
    // instance and kind) and the other instances go on.
    try {
        it->second->onUpdateServer(callbacks);
        // Mended: the count went up after a failed update too, so the statistics (and the
        // updates per second made of them) held updates that were never done; only an update
        // that returned is counted.
        mUpdateCount.fetch_add(1);
    } catch (const ZylEngine::Exception& error) {
        reportFailure(it->first, "Update", error.getMessage());
    } catch (const std::exception& error) {
        reportFailure(it->first, "Update", error.what());
    }
}

void SimulationUpdateSet::processAll(ServerCallbackFunctions& callbacks)
{
    for (auto it = mInstances.begin(); it != mInstances.end(); ++it)
        updateAt(it, callbacks);
    drainQueues(callbacks);
}

void SimulationUpdateSet::process(double budget, ServerCallbackFunctions& callbacks)
{
    Timer timer;
    const double slice = mFraction * budget;
    const auto start = mPosition;
    do {
        if (mPosition == mInstances.end()) {
            mPosition = mInstances.begin();
        } else {
            updateAt(mPosition, callbacks);
            ++mPosition;
        }
    } while (slice > timer.getDeltaSeconds() && mPosition != start);
    drainQueues(callbacks);
}

bool SimulationUpdateSet::isPendingAddition(const std::string& id)
{
    std::lock_guard lock(mAdditionsLock);
    return mPendingAdditions.count(id) != 0;
}

void SimulationUpdateSet::drainQueue(ZylEngine::Tools::MessageQueue& queue, bool fromServer,
                                     ServerCallbackFunctions& callbacks, size_t limit)
{
    std::vector<std::pair<std::string, ValueMap>> held;
    std::string name;
    ValueMap values;
    for (size_t taken = 0; taken < limit && queue.getMessage(name, values); ++taken) {
        const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(name, ":");
        if (parts.empty())
            continue;
        auto it = mInstances.find(parts.front());
        if (it == mInstances.end()) {
            // Mended: a message to an instance whose addition is still pending was dropped; it
            // waits for the addition.
            if (isPendingAddition(parts.front()))
                held.emplace_back(std::move(name), std::move(values));
            values = ValueMap();
            continue;
        }
        const std::string type = ZylEngine::Tools::CombineStringList(parts.begin() + 1, parts.end(), ":");
        RefPointer<SimulationObjectInstance> instance = it->second;
        try {
            if (fromServer)
                instance->onMessageServerToServer(type, values, callbacks);
            else
                instance->onMessageClientToServer(type, values, callbacks);
        } catch (const ZylEngine::Exception& error) {
            reportFailure(parts.front(), "Message", error.getMessage());
        } catch (const std::exception& error) {
            reportFailure(parts.front(), "Message", error.what());
        }
        values = ValueMap();
    }
    for (auto& [heldName, heldValues] : held)
        queue.postMessage(heldName, heldValues);
}

void SimulationUpdateSet::drainQueues(ServerCallbackFunctions& callbacks)
{
    drainQueue(mServerQueue, true, callbacks);
    drainQueue(mClientQueue, false, callbacks);
}

int SimulationUpdateSet::deliverWaitingMessages(ServerCallbackFunctions& callbacks)
{
    // Only what waits now: a message an instance posts to one of these queues while they are
    // delivered waits for the next call, so a caller that bounds its calls bounds the work.
    const int server = mServerQueue.getPendingMessageCount();
    const int client = mClientQueue.getPendingMessageCount();
    drainQueue(mServerQueue, true, callbacks, static_cast<size_t>(server));
    drainQueue(mClientQueue, false, callbacks, static_cast<size_t>(client));
    return server + client;
}

int SimulationUpdateSet::dropWaitingMessages()
{
    int dropped = 0;
    std::string name;
    ValueMap values;
    for (ZylEngine::Tools::MessageQueue* queue : {&mServerQueue, &mClientQueue}) {
        while (queue->getMessage(name, values)) {
            const size_t colon = name.find(':');
            logSimulationEvent("Message not delivered at shutdown.  InstanceID: " + name.substr(0, colon) +
                               ", MessageType: " + (colon == std::string::npos ? "" : name.substr(colon + 1)));
            ++dropped;
        }
    }
    return dropped;
}

void SimulationUpdateSet::updateLists()
{
    bool changed = false;
    {
        std::lock_guard lock(mAdditionsLock);
        if (!mPendingAdditions.empty()) {
            for (auto& [id, instance] : mPendingAdditions)
                mInstances[id] = instance;
            mPendingAdditions.clear();
            changed = true;
        }
    }
    {
        std::lock_guard lock(mRemovalsLock);
        for (const std::string& id : mPendingRemovals) {
            if (mInstances.erase(id) > 0)
                changed = true;
            mFailedSaves.erase(id);
        }
        mPendingRemovals.clear();
    }
    if (changed)
        mPosition = mInstances.begin();
    mInstanceCount.store(static_cast<uint32_t>(mInstances.size()));
}

std::string SimulationUpdateSet::saveInstance(const std::string& id, SimulationObjectInstance& instance,
                                             const std::string& directory)
{
    std::string message;
    try {
        writeInstanceFile(directory, id, instance);
        instance.clearServerSaveDirty();
        // Mended: a failure once reported was never reported again, so a second episode of
        // failing saves (a disk full again) went unlogged while the save was retried every
        // cycle; a save that succeeds ends the episode.
        mReportedFailures.erase({id, "Save"});
        mFailedSaves.erase(id);
        return message;
    } catch (const ZylEngine::Exception& error) {
        message = error.getMessage();
    } catch (const std::exception& error) {
        message = error.what();
    }
    if (message.empty())
        message = "unknown error";
    reportFailure(id, "Save", message);
    auto [retry, first] = mFailedSaves.try_emplace(id);
    retry->second.pause = first ? FirstSaveRetryPause : std::min(retry->second.pause * 2, LongestSaveRetryPause);
    retry->second.next = std::chrono::steady_clock::now() + retry->second.pause;
    return message;
}

int SimulationUpdateSet::saveChangedInstances(const std::string& directory)
{
    int saved = 0;
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, instance] : mInstances) {
        if (!instance->getServerSaveDue())
            continue;
        // Mended: a failing save was tried again at every cycle, 30 times a second with a log
        // line each, for as long as the folder stayed unwritable; it waits out its pause.
        auto failed = mFailedSaves.find(id);
        if (failed != mFailedSaves.end() && now < failed->second.next)
            continue;
        if (saveInstance(id, *instance, directory).empty())
            ++saved;
    }
    return saved;
}

int SimulationUpdateSet::saveFlaggedInstances(const std::string& directory)
{
    int saved = 0;
    for (auto& [id, instance] : mInstances) {
        if (!instance->getServerSaveDirty())
            continue;
        const std::string message = saveInstance(id, *instance, directory);
        if (message.empty())
            ++saved;
        else
            logSimulationEvent("Instance not saved at shutdown.  InstanceID: " + id + ", Message: " + message);
    }
    return saved;
}

void SimulationUpdateSet::getStatistics(SimulationSetStatistics& statistics) const
{
    statistics.objectCount = mInstanceCount.load();
    statistics.updateCount = mUpdateCount.load();
}

std::vector<std::string> SimulationUpdateSet::getInstanceIDs() const
{
    std::vector<std::string> ids;
    for (const auto& entry : mInstances)
        ids.push_back(entry.first);
    return ids;
}

// ---- Threads ------------------------------------------------------------------------------

SimulationThread::SimulationThread(ServerCallbackFunctions* callbacks, double cycleLength, double share)
    : mCycleLength(cycleLength), mShare(share), mCallbacks(callbacks)
{
    for (int i = 0; i < 6; ++i)
        mSets[i] = new SimulationUpdateSet(Fractions[i]);
}

SimulationThread::~SimulationThread()
{
    signal(true);
}

SimulationPriority SimulationThread::clampPriority(SimulationPriority priority)
{
    // An instance without a usable priority is kept, in the set that updates least.
    return priority >= Critical && priority <= NoUpdate ? priority : NoUpdate;
}

void SimulationThread::addSimulationObjectInstance(const std::string& id, SimulationObjectInstance* instance)
{
    const SimulationPriority priority = clampPriority(instance->getUpdatePriority());
    {
        // Mended: an id held at another priority stayed in its old set as well, so two
        // instances lived under one id; it leaves the old set first.
        std::lock_guard lock(mIndexLock);
        auto held = mIndex.find(id);
        if (held != mIndex.end() && held->second != priority)
            mSets[held->second]->removeSimulationObjectInstance(id);
    }
    mSets[priority]->addSimulationObjectInstance(id, instance);
    std::lock_guard lock(mIndexLock);
    mIndex[id] = priority;
}

void SimulationThread::removeSimulationObjectInstance(const std::string& id)
{
    std::lock_guard lock(mIndexLock);
    auto it = mIndex.find(id);
    if (it == mIndex.end())
        return;
    mSets[it->second]->removeSimulationObjectInstance(id);
    mIndex.erase(it);
}

void SimulationThread::sendMessageFromServer(const std::string& id, const std::string& type, const ValueMap& values)
{
    std::lock_guard lock(mIndexLock);
    auto it = mIndex.find(id);
    if (it != mIndex.end())
        mSets[it->second]->sendMessageFromServer(id, type, values);
}

void SimulationThread::sendMessageFromClient(const std::string& id, const std::string& type, const ValueMap& values)
{
    std::lock_guard lock(mIndexLock);
    auto it = mIndex.find(id);
    if (it != mIndex.end())
        mSets[it->second]->sendMessageFromClient(id, type, values);
}

bool SimulationThread::holdsInstance(const std::string& id, SimulationPriority* priority) const
{
    std::lock_guard lock(mIndexLock);
    auto it = mIndex.find(id);
    if (it == mIndex.end())
        return false;
    if (priority)
        *priority = it->second;
    return true;
}

void SimulationThread::setSourceDirectory(const std::string& directory)
{
    std::lock_guard lock(mDirectoryLock);
    mSourceDirectory = directory;
}

std::string SimulationThread::getSourceDirectory() const
{
    std::lock_guard lock(mDirectoryLock);
    return mSourceDirectory;
}

void SimulationThread::runCycle()
{
    Timer cycle;
    ServerCallbackFunctions& callbacks = *mCallbacks;
    mSets[Critical]->processAll(callbacks);
    mSets[Critical]->updateLists();
    addAtomic(mCriticalTime, cycle.getDeltaSeconds());
    for (int priority = High; priority <= Trivial; ++priority) {
        mSets[priority]->process(mCycleLength * mShare, callbacks);
        mSets[priority]->updateLists();
    }
    mSets[NoUpdate]->process(0.0, callbacks);
    mSets[NoUpdate]->updateLists();

    // Mended: before a simulation was loaded the folder was "/simulationobjectinstances/" at
    // the root of the file system; nothing is saved until the source folder is known.
    const std::string source = getSourceDirectory();
    if (!source.empty()) {
        Timer save;
        const std::string directory = instanceFolderOf(source);
        for (const auto& set : mSets)
            mSavedCount.fetch_add(static_cast<uint32_t>(set->saveChangedInstances(directory)));
        addAtomic(mSaveTime, static_cast<float>(save.getDeltaSeconds()));
    }

    const float left = static_cast<float>(mCycleLength - cycle.getDeltaSeconds());
    if (left > 0.0f) {
        addAtomic(mWaitTime, static_cast<double>(left));
        // Steps of at most 1 ms, the last one only as long as the cycle has left.
        for (double rest = mCycleLength - cycle.getDeltaSeconds(); rest > 0.0 && !getSignaled();
             rest = mCycleLength - cycle.getDeltaSeconds())
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(rest, 0.001)));
    }
    mCycleCount.fetch_add(1);
}

int SimulationThread::saveFlaggedInstances()
{
    for (const auto& set : mSets)
        set->updateLists();
    const std::string source = getSourceDirectory();
    if (source.empty())
        return 0;
    int saved = 0;
    for (const auto& set : mSets)
        saved += set->saveFlaggedInstances(instanceFolderOf(source));
    mSavedCount.fetch_add(static_cast<uint32_t>(saved));
    return saved;
}

int SimulationThread::deliverWaitingMessages()
{
    int waiting = 0;
    for (const auto& set : mSets) {
        set->updateLists();
        waiting += set->deliverWaitingMessages(*mCallbacks);
    }
    return waiting;
}

int SimulationThread::dropWaitingMessages()
{
    int dropped = 0;
    for (const auto& set : mSets)
        dropped += set->dropWaitingMessages();
    return dropped;
}

void SimulationThread::run()
{
    while (!getSignaled())
        runCycle();
}

void SimulationThread::getStatistics(SimulationThreadStatistics& statistics) const
{
    statistics.totalObjects = 0;
    statistics.totalUpdates = 0;
    for (int i = 0; i < 6; ++i) {
        mSets[i]->getStatistics(statistics.sets[i]);
        statistics.totalObjects += statistics.sets[i].objectCount;
        statistics.totalUpdates += statistics.sets[i].updateCount;
    }
    statistics.waitTime = static_cast<float>(mWaitTime.load());
    statistics.criticalTime = static_cast<float>(mCriticalTime.load());
    statistics.cycleCount = mCycleCount.load();
    statistics.saveTime = mSaveTime.load();
    statistics.savedCount = mSavedCount.load();
}

void SimulationThread::clearStatistics()
{
    for (const auto& set : mSets)
        set->clearStatistics();
    mWaitTime.store(0.0);
    mCriticalTime.store(0.0);
    mCycleCount.store(0);
    mSavedCount.store(0);
    mSaveTime.store(0.0f);
}

} // namespace Serkala
