#include "Serkala/SimulationThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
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

// The set and the instance whose message this thread is delivering, so that a message the
// delivery posts to the same instance is known as one it sends itself.
thread_local const SimulationUpdateSet* tDeliveringSet = nullptr;
thread_local const std::string* tDeliveringID = nullptr;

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

void SimulationUpdateSet::noteSelfPost(const std::string& id, const std::string& type)
{
    // Only the owning thread, while it delivers to this very instance, reads the delivery's id.
    if (tDeliveringSet == this && tDeliveringID && *tDeliveringID == id)
        mSelfPosts[id] = type;
}

void SimulationUpdateSet::sendMessageFromServer(const std::string& id, const std::string& type,
                                                const ValueMap& values)
{
    noteSelfPost(id, type);
    mServerQueue.postMessage(id + ":" + type, values);
}

void SimulationUpdateSet::sendMessageFromClient(const std::string& id, const std::string& type,
                                                const ValueMap& values)
{
    noteSelfPost(id, type);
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
        tDeliveringSet = this;
        tDeliveringID = &it->first;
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
        tDeliveringSet = nullptr;
        tDeliveringID = nullptr;
        values = ValueMap();
    }
    for (auto& [heldName, heldValues] : held)
        queue.postMessage(heldName, heldValues);
}

void SimulationUpdateSet::drainQueues(ServerCallbackFunctions& callbacks)
{
    // Mended: a queue was drained until it was empty, so an instance that answers a message by
    // sending itself another kept its thread in one cycle for ever: the thread's other objects
    // were neither updated nor saved, their requests went unanswered and the stop waited for
    // the cycle without end. A cycle delivers what was waiting when its drain began; what the
    // deliveries post waits for the next cycle.
    mSelfPosts.clear();
    drainQueue(mServerQueue, true, callbacks, static_cast<size_t>(mServerQueue.getPendingMessageCount()));
    drainQueue(mClientQueue, false, callbacks, static_cast<size_t>(mClientQueue.getPendingMessageCount()));
    // An instance that sends itself a message in every cycle for many cycles is logged once.
    for (auto it = mSelfPostCycles.begin(); it != mSelfPostCycles.end();)
        it = mSelfPosts.count(it->first) ? std::next(it) : mSelfPostCycles.erase(it);
    for (const auto& [id, type] : mSelfPosts) {
        if (++mSelfPostCycles[id] == MessageLoopCycles && mReportedLoops.insert(id).second)
            logSimulationEvent("Message loop: an instance has sent itself a message in each of its last " +
                               std::to_string(MessageLoopCycles) +
                               " cycles; each cycle delivers only what waited when it began.  InstanceID: " + id +
                               ", MessageType: " + type);
    }
    mSelfPosts.clear();
}

int SimulationUpdateSet::deliverWaitingMessages(ServerCallbackFunctions& callbacks)
{
    // Only what waits now: a message an instance posts to one of these queues while they are
    // delivered waits for the next call, so a caller that bounds its calls bounds the work.
    const int server = mServerQueue.getPendingMessageCount();
    const int client = mClientQueue.getPendingMessageCount();
    drainQueue(mServerQueue, true, callbacks, static_cast<size_t>(server));
    drainQueue(mClientQueue, false, callbacks, static_cast<size_t>(client));
    mSelfPosts.clear();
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
            mSelfPostCycles.erase(id);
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

void SimulationUpdateSet::writeFlaggedInstanceFiles(const std::string& directory,
                                                    std::vector<PendingInstanceFile>& files)
{
    for (auto& [id, instance] : mInstances) {
        if (!instance->getServerSaveDirty())
            continue;
        std::string message;
        try {
            files.push_back({id, writeInstanceTemporaryFile(directory, id, *instance), instanceFilePath(directory, id),
                             instance});
            continue;
        } catch (const ZylEngine::Exception& error) {
            message = error.getMessage();
        } catch (const std::exception& error) {
            message = error.what();
        }
        reportFailure(id, "Save", message);
        logSimulationEvent("Instance not saved at shutdown.  InstanceID: " + id + ", Message: " + message);
    }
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

// ---- The stop's instance files -----------------------------------------------------------

namespace {

const std::string InstanceFileSuffix = ".sceneobjectinstance.json";

bool isInstanceFileName(const std::string& name)
{
    return name.size() > InstanceFileSuffix.size() && ZylEngine::Tools::StringEndsWith(name, InstanceFileSuffix) &&
           SimulationObjectInstance::isValidInstanceID(name.substr(0, name.size() - InstanceFileSuffix.size()));
}

// "<target>.<11 letters and digits>.tmp", the name FileStream::writeTemporaryFile gives.
bool isTemporaryNameOf(const std::string& name, const std::string& target)
{
    constexpr size_t unique = 11;
    if (name.size() != target.size() + 1 + unique + 4 || name.compare(0, target.size(), target) != 0 ||
        name[target.size()] != '.' || !ZylEngine::Tools::StringEndsWith(name, ".tmp"))
        return false;
    return std::all_of(name.begin() + static_cast<long>(target.size()) + 1,
                       name.begin() + static_cast<long>(target.size() + 1 + unique), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                       });
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isInstanceTemporaryName(const std::string& name)
{
    constexpr size_t tail = 1 + 11 + 4;
    if (name.size() <= tail)
        return false;
    const std::string target = name.substr(0, name.size() - tail);
    return (target == InstanceFilesRecordName || isInstanceFileName(target)) && isTemporaryNameOf(name, target);
}

bool readInstanceFilesRecord(const std::string& text, std::vector<std::pair<std::string, std::string>>& files,
                             std::string& error)
{
    files.clear();
    ValueMap values;
    try {
        ZylEngine::Tools::readValueMapFromJSON(text, values);
    } catch (const ZylEngine::Exception& failure) {
        error = failure.getMessage();
        return false;
    }
    auto listed = values.find("files");
    if (listed == values.end() || listed->second.getType() != ZylEngine::Tools::Variant::ValueType::Map) {
        error = "it holds no map \"files\"";
        return false;
    }
    for (const auto& [file, temporary] : listed->second.getMap()) {
        if (!isInstanceFileName(file)) {
            error = "\"" + file + "\" is not the name of an instance file";
            return false;
        }
        if (temporary.getType() != ZylEngine::Tools::Variant::ValueType::String ||
            !isTemporaryNameOf(temporary.getString(), file)) {
            error = "the new file of \"" + file + "\" is not named as the host names it";
            return false;
        }
        files.emplace_back(file, temporary.getString());
    }
    return true;
}

int moveInstanceFilesIntoPlace(const std::string& instanceFolder, std::vector<PendingInstanceFile>& files)
{
    // Mended: the stop wrote its instances thread by thread, each file moved into place as soon
    // as it was written, so a kill during the writes (an operator's SIGKILL after SIGTERM) kept
    // one side of a hand-off between threads and not the other: a character's new items beside
    // the dispenser that still held them. Every new file is on disk before any is moved, and the
    // record naming them all is the one step that decides: before it the old files stand, after
    // it the next load finishes the moves.
    if (files.empty())
        return 0;
    const std::string record = instanceFolder + InstanceFilesRecordName;
    ValueMap listed;
    for (const PendingInstanceFile& file : files)
        listed[fileNameOf(file.path)] = ZylEngine::Tools::Variant(fileNameOf(file.temporary));
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(ValueMap{{"files", ZylEngine::Tools::Variant(listed)}}, text, true);
    bool recorded = false;
    try {
        ZylEngine::IO::FileStream::replaceFileWithString(record, text);
        recorded = true;
    } catch (const ZylEngine::Exception& error) {
        logSimulationEvent("The instance files the stop wrote could not be recorded, so they are moved into "
                           "place one by one.  Message: " +
                           error.getMessage());
    }
    logSimulationEvent("Moving " + std::to_string(files.size()) + " instance files the stop wrote into place.");
    int moved = 0;
    for (PendingInstanceFile& file : files) {
        if (std::rename(file.temporary.c_str(), file.path.c_str()) == 0) {
            file.instance->clearServerSaveDirty();
            ++moved;
            continue;
        }
        const std::string reason = std::strerror(errno);
        if (!recorded)
            std::remove(file.temporary.c_str());
        logSimulationEvent("Instance not saved at shutdown.  InstanceID: " + file.id + ", Message: Unable to move '" +
                           file.temporary + "' into place: " + reason +
                           (recorded ? "; the next load moves it into place" : ""));
    }
    if (recorded && moved == static_cast<int>(files.size()) && std::remove(record.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        logSimulationEvent("Unable to remove the record of the instance files the stop wrote, which the next "
                           "load removes: " +
                           record + ": " + reason);
    }
    return moved;
}

void finishRecordedInstanceFiles(const std::string& instanceFolder)
{
    // Mended: a stop killed during its writes left the new files it had written beside the old
    // ones ("<file>.<11 letters and digits>.tmp"), which every load skipped and none removed.
    // The moves a stop had recorded are finished first; the host's other new files are the
    // leftovers of writes killed before they were recorded, and are removed.
    const std::string record = instanceFolder + InstanceFilesRecordName;
    std::set<std::string> kept;
    listFolderFiles(instanceFolder); // a folder that cannot be listed stops the load here
    // A record that cannot be read is no missing one: the load stops with its moves and the
    // temporaries left as they are. Loading the old files instead would let a later stop write
    // newer ones that a start able to read the record then replaces with its older moves.
    const ZylEngine::IO::PathCheck recordCheck = ZylEngine::IO::checkFileForReading(record);
    if (recordCheck.state == ZylEngine::IO::PathCheck::Unknown)
        throw ZylEngine::Exception("The record of instance files a stop had written " + record +
                                   " cannot be read: " + recordCheck.reason);
    if (recordCheck.state == ZylEngine::IO::PathCheck::Readable) {
        std::vector<std::pair<std::string, std::string>> files;
        std::string text, error;
        bool read = false;
        try {
            ZylEngine::IO::FileStream::readFileIntoString(record, text);
            read = readInstanceFilesRecord(text, files, error);
        } catch (const ZylEngine::Exception& failure) {
            error = failure.getMessage();
        }
        if (!read) {
            logSimulationEvent("The record of instance files a stop had written was refused and left in place: " +
                               record + ".  Message: " + error);
        } else {
            int moved = 0, inPlace = 0, failed = 0;
            for (const auto& [file, temporary] : files) {
                const std::string from = instanceFolder + temporary;
                if (ZylEngine::IO::checkFileForReading(from).state == ZylEngine::IO::PathCheck::Absent) {
                    ++inPlace;
                } else if (std::rename(from.c_str(), (instanceFolder + file).c_str()) == 0) {
                    ++moved;
                } else {
                    const std::string reason = std::strerror(errno);
                    ++failed;
                    kept.insert(temporary);
                    logSimulationEvent("Unable to move a new instance file a stop had written into place: " + from +
                                       ": " + reason);
                }
            }
            if (failed == 0 && std::remove(record.c_str()) != 0) {
                const std::string reason = std::strerror(errno);
                logSimulationEvent("Unable to remove the record of instance files a stop had written: " + record +
                                   ": " + reason);
            }
            logSimulationEvent("Finished the moves of instance files a stop had written: " + std::to_string(moved) +
                               " moved into place, " + std::to_string(inPlace) + " in place already.");
        }
    }
    for (const std::string& name : listFolderFiles(instanceFolder)) {
        if (!isInstanceTemporaryName(name) || kept.count(name))
            continue;
        const std::string path = instanceFolder + name;
        if (std::remove(path.c_str()) == 0) {
            logSimulationEvent("Removed a temporary file left by an interrupted write: " + path);
        } else {
            const std::string reason = std::strerror(errno);
            logSimulationEvent("Unable to remove a temporary file left by an interrupted write: " + path + ": " +
                               reason);
        }
    }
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

void SimulationThread::writeFlaggedInstanceFiles(std::vector<PendingInstanceFile>& files)
{
    for (const auto& set : mSets)
        set->updateLists();
    const std::string source = getSourceDirectory();
    if (source.empty())
        return;
    for (const auto& set : mSets)
        set->writeFlaggedInstanceFiles(instanceFolderOf(source), files);
}

int SimulationThread::saveFlaggedInstances()
{
    std::vector<PendingInstanceFile> files;
    writeFlaggedInstanceFiles(files);
    if (files.empty())
        return 0;
    const int saved = moveInstanceFilesIntoPlace(instanceFolderOf(getSourceDirectory()), files);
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
