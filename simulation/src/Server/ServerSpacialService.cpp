/*
 * Keeps the server's scenes and the tables of sessions that listen to objects or positions, and
 * answers spatial questions and sends packets from them. Requests that alter objects or listeners
 * take effect later: each is wrapped in a ChangeTask, put on mChangeQueue, and applied when
 * processChanges runs under the exclusive lock. Questions, sends and broadcasts run at once under
 * the shared lock, so they see the state left by the last pass. Loading scenes is the exception
 * among the changes, as it takes the exclusive lock itself and applies immediately. Atomic
 * counters record calls and seconds along the way, and displayStatistics prints them.
 */
#include "Serkala/ServerSpacialService.h"

#include <algorithm>
#include <functional>

#include "../SimulationLog.h"
#include "Serkala/ServerSimulationService.h"
#include "ServerSupport.h"
#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace Serkala {

using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Adds to an atomic float with a compare-and-swap loop, so that additions from several threads are
// not lost. When the exchange fails, current is reloaded with the value now stored and the sum is
// formed again. Example: adding 0.5 to 1.5 while another thread sets the total to 2.0 makes the
// first try fail, and the second stores 2.5.
void addFloat(std::atomic<float>& total, double seconds)
{
    float current = total.load();
    while (!total.compare_exchange_weak(current, current + static_cast<float>(seconds))) {
    }
}

// Appends the sessions that the list does not hold yet and keeps the order of first appearance.
// The search covers what was in the list before the call too, so a session put there by an earlier
// step is not added again. Entries already doubled in the list stay doubled.
void appendUnique(std::vector<std::string>& list, const std::vector<std::string>& sessions)
{
    for (const std::string& session : sessions)
        if (std::find(list.begin(), list.end(), session) == list.end())
            list.push_back(session);
}

const std::string Rule51(51, '-');
// The width of the statistics table in displayStatistics: a 29-character label column plus two
// cells of 28 characters, 29 + 28 + 28 = 85. Change it together with the labels or the cell
// padding.
const std::string Rule85(85, '-');

} // namespace

// Callers holding only the shared lock may add to the same counter at the same moment, which is
// why both members are atomic. They are updated one after the other, so a reader in between can
// see the new count with the old time.
void ServerSpacialService::Counter::add(double seconds)
{
    count.fetch_add(1);
    addFloat(time, seconds);
}

void ServerSpacialService::Counter::reset()
{
    count.store(0);
    time.store(0.0f);
}

// The lock held shared for one question, counted with its wait; released on every way out.
class ServerSpacialService::ReadGuard {
public:
    // The caller takes start before building the guard, so the counted seconds are the wait for
    // the lock and not the time it is held. With start at 10.0 and the lock gained at 10.3, 0.3 is
    // added. When counted is false, start is not used, and callers pass 0.0.
    ReadGuard(const ServerSpacialService& service, double start, bool counted = true) : mService(service)
    {
        mService.mLock.lockShared();
        if (counted)
            mService.mReadLocks.add(Timer::getTime() - start);
    }
    ~ReadGuard() { mService.mLock.unlockShared(); }
    // A copy would unlock a second time in its destructor for a lock taken once.
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    const ServerSpacialService& mService;
};

// Holds the lock exclusively for its scope, which shuts out the readers and other writers while
// scenes or listener tables change. The destructor releases it on an early return or an exception
// as well.
class ServerSpacialService::WriteGuard {
public:
    // Unlike the shared guard this one has no uncounted form, so both users, scene loading and
    // processChanges, appear in the write lock row with their waiting time.
    WriteGuard(ServerSpacialService& service, double start) : mService(service)
    {
        mService.mLock.lockExclusive();
        mService.mWriteLocks.add(Timer::getTime() - start);
    }
    ~WriteGuard() { mService.mLock.unlockExclusive(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    ServerSpacialService& mService;
};

// One queued change: its work and the statistics row it counts in. Runs under the exclusive
// lock inside processChanges.
class ServerSpacialService::ChangeTask : public ZylEngine::Base::Task {
public:
    // The work is stored and not run here. It must own copies of whatever it needs, because the
    // call that queued it has normally returned by the time run is reached.
    ChangeTask(ServerSpacialService& service, Row row, std::function<void()> work)
        : Task("SpacialChange"), mService(service), mRow(row), mWork(std::move(work))
    {
    }
    // Runs the stored work and keeps its failure from ending the pass, so that the tasks behind it
    // still get their turn. Steps the work finished before it threw are not undone.
    void run() override
    {
        const double start = Timer::getTime();
        try {
            mWork();
        } catch (const ZylEngine::Exception& error) {
            logSimulationEvent("Error in ServerSpacialService::processChanges - " + error.getMessage());
        } catch (const std::exception& error) {
            logSimulationEvent(std::string("Error in ServerSpacialService::processChanges - ") + error.what());
        }
        // Reached after a caught failure too, so the row counts attempts and not successes. The
        // time covers the work itself, without the wait for the lock, which processChanges
        // measures.
        mService.mRows[mRow].add(Timer::getTime() - start);
    }

private:
    ServerSpacialService& mService;
    Row mRow;
    std::function<void()> mWork;
};

ServerSpacialService::ServerSpacialService()
{
    resetStatisticCounters();
}

// Changes still waiting are dropped without being applied. The tasks hold a reference to this
// service and lambdas that capture it, so they are cleared while its members still exist.
ServerSpacialService::~ServerSpacialService()
{
    mChangeQueue.clear();
}

// Wraps the work in a ChangeTask and hands it to the queue. It does not take mLock, so it can be
// called while a guard is held, for example from code reached during a broadcast. The row decides
// which statistics line the change is counted in once it runs.
template <class Work>
void ServerSpacialService::queueChange(Row row, Work&& work)
{
    mChangeQueue.addTask(new ChangeTask(*this, row, std::forward<Work>(work)));
}

// Takes no lock itself: the caller must hold mLock, shared or exclusive, for the lookup and for as
// long as it uses the pointer. The scene belongs to mScenes, and a reload under the same ID
// replaces that entry. An unknown ID gives null.
ServerSimulationScene* ServerSpacialService::sceneOf(const std::string& sceneID) const
{
    auto it = mScenes.find(sceneID);
    return it == mScenes.end() ? nullptr : it->second.get();
}

// ---- Queued changes -----------------------------------------------------------------------

void ServerSpacialService::addSimulationObjectInstance(const std::string& id, const SimulationPosition& position,
                                                       SimulationObjectInstanceDigest* digest)
{
    // The reference is captured by the lambda below, so the digest is still there when the queued
    // change runs.
    RefPointer<SimulationObjectInstanceDigest> held(digest);
    // With a digest, the scene comes from the digest's own position, read when the change runs;
    // without one it comes from the position argument. The position argument is passed on to the
    // scene in both cases. If the scene is unknown, nothing is added, though the change still
    // counts in its row.
    queueChange(RowAddObject, [this, id, position, held]() {
        if (ServerSimulationScene* scene = sceneOf(held ? held->mPosition.getSceneID() : position.getSceneID()))
            scene->addSimulationObjectInstance(id, position, held.get());
    });
}

// Queues a move that is handled inside one scene when both positions share a scene ID, and as a
// removal followed by an addition when they do not.
void ServerSpacialService::moveSimulationObjectInstance(const std::string& id, const SimulationPosition& from,
                                                        const SimulationPosition& to)
{
    queueChange(RowMoveObject, [this, id, from, to]() {
        // The listener set follows the object even when a scene below refuses the move.
        auto set = mObjectListeners.find(id);
        if (set != mObjectListeners.end())
            set->second->mPosition = to;
        // Within one scene the scene does the move itself, and an unknown scene ID means no object
        // is moved. The return keeps the cross-scene steps below from running.
        if (from.getSceneID() == to.getSceneID()) {
            if (ServerSimulationScene* scene = sceneOf(to.getSceneID()))
                scene->moveSimulationObjectInstance(id, from, to);
            return;
        }
        ServerSimulationScene* origin = sceneOf(from.getSceneID());
        if (!origin)
            return;
        // The digest has to be fetched before the removal, since the removal takes the object out
        // of the origin scene and the addition to the target needs the digest.
        RefPointer<SimulationObjectInstanceDigest> digest(origin->getSimulationObjectInstanceDigest(id, from));
        origin->removeSimulationObjectInstance(id, from);
        if (digest)
            if (ServerSimulationScene* target = sceneOf(to.getSceneID()))
                target->addSimulationObjectInstance(id, to, digest.get());
    });
}

// Queues the removal of the object together with its set in mObjectListeners. The listener set
// goes even when the scene is unknown, and a session that wants to hear an object added later
// under the same ID has to register again.
void ServerSpacialService::removeSimulationObjectInstance(const std::string& id, const SimulationPosition& position)
{
    queueChange(RowRemoveObject, [this, id, position]() {
        auto set = mObjectListeners.find(id);
        if (set != mObjectListeners.end()) {
            // Each session in the set gives back one place of its allowance before the set is
            // erased. A session that held 3 object listeners is left with 2 and can take on
            // another.
            for (const std::string& session : set->second->mListeners)
                --mSessionListenerCounts[session];
            mObjectListeners.erase(set);
        }
        if (ServerSimulationScene* scene = sceneOf(position.getSceneID()))
            scene->removeSimulationObjectInstance(id, position);
    });
}

// Shared by both object listener tables; runs inside a queued change, so the exclusive lock is
// held. The duplicate check comes before the limit check, so a repeated request returns quietly
// even for a session that is at its limit, and does not use up a place.
void ServerSpacialService::addListener(ListenerTable& table, const std::string& id,
                                       const SimulationPosition& position, const std::string& session)
{
    auto it = table.find(id);
    // Mended: a session was listed once per request, so a client could grow the lists without
    // bound and receive every packet many times; it is listed once, and only up to a limit.
    if (it != table.end() &&
        std::find(it->second->mListeners.begin(), it->second->mListeners.end(), session) !=
            it->second->mListeners.end())
        return;
    // A session seen for the first time starts at 0. The count is shared by both tables: listening
    // to the same object in each of them uses two places. The reference stays valid down to the
    // increment because nothing is inserted into or erased from the count table in between.
    int& count = mSessionListenerCounts[session];
    if (count >= MaxObjectListenersPerSession) {
        logSimulationEvent("Object listener refused: the session holds " +
                           std::to_string(MaxObjectListenersPerSession) + " already.  SessionID: " + session);
        return;
    }
    // Counted only after both checks have passed, so each increment matches one entry pushed
    // below, and removeListener can give it back.
    ++count;
    if (it == table.end()) {
        RefPointer<ObjectListenerSet> set(new ObjectListenerSet());
        // The position is taken only when the set is created. Later listeners join the existing
        // set and the position they send is ignored, so the whole set is tested against one
        // position in the broadcasts.
        set->mPosition = position;
        set->mListeners.push_back(session);
        table[id] = set;
    } else {
        it->second->mListeners.push_back(session);
    }
}

// Undoes addListener in the given table. An unknown object, or a session that is not in the set,
// changes no count. Because addListener lists a session once per set, one place is normally given
// back.
void ServerSpacialService::removeListener(ListenerTable& table, const std::string& id, const std::string& session)
{
    auto it = table.find(id);
    if (it == table.end())
        return;
    const auto removed = std::erase(it->second->mListeners, session);
    if (removed > 0) {
        auto count = mSessionListenerCounts.find(session);
        // The subtraction happens inside the condition, and the entry is erased once it reaches
        // zero, so sessions without object listeners do not pile up in the count table. Going from
        // 2 to 1 keeps the entry; going from 1 to 0 removes it.
        if (count != mSessionListenerCounts.end() && (count->second -= static_cast<int>(removed)) <= 0)
            mSessionListenerCounts.erase(count);
    }
    // Empty sets are dropped, so finding an entry after this means that somebody listens. A later
    // listener then starts a new set with its own position.
    if (it->second->mListeners.empty())
        table.erase(it);
}

void ServerSpacialService::addObjectListener(const std::string& id, const SimulationPosition& position,
                                             const std::string& session)
{
    queueChange(RowAddObjectListener,
                [this, id, position, session]() { addListener(mObjectListeners, id, position, session); });
}

void ServerSpacialService::removeObjectListener(const std::string& id, const std::string& session)
{
    queueChange(RowRemoveObjectListener, [this, id, session]() { removeListener(mObjectListeners, id, session); });
}

void ServerSpacialService::addObjectSceneListener(const std::string& id, const SimulationPosition& position,
                                                  const std::string& session)
{
    queueChange(RowAddObjSceneListener,
                [this, id, position, session]() { addListener(mObjectSceneListeners, id, position, session); });
}

void ServerSpacialService::removeObjectSceneListener(const std::string& id, const std::string& session)
{
    queueChange(RowRemoveObjSceneListener,
                [this, id, session]() { removeListener(mObjectSceneListeners, id, session); });
}

// Queues a listener bound to a place and not to an object. Position listeners are not counted
// towards the limit in addListener.
void ServerSpacialService::addPositionListener(const std::string& listenerID, const SimulationPosition& position,
                                               const std::string& session)
{
    queueChange(RowAddPositionListener, [this, listenerID, position, session]() {
        RefPointer<PositionalListener> listener(new PositionalListener());
        listener->mPosition = position;
        listener->mSession = session;
        // The key is the pair of session and listener ID within one scene, so the same pair again
        // replaces the earlier listener, which is how its position is updated. Two sessions may
        // use the same listener ID without clashing. The same pair in another scene is a separate
        // entry.
        mPositionListeners[position.getSceneID()][{session, listenerID}] = listener;
    });
}

// Only the scene ID of the position matters here; the coordinates need not match those the
// listener was added with. Erasing a key that is not there does nothing, and a scene left without
// listeners loses its table entry.
void ServerSpacialService::removePositionListener(const std::string& listenerID, const SimulationPosition& position,
                                                  const std::string& session)
{
    queueChange(RowRemovePositionListener, [this, listenerID, position, session]() {
        auto scene = mPositionListeners.find(position.getSceneID());
        if (scene == mPositionListeners.end())
            return;
        scene->second.erase({session, listenerID});
        if (scene->second.empty())
            mPositionListeners.erase(scene);
    });
}

// Queues the removal of a session from the object listener tables and the position listeners of
// every scene. It has no statistics row of its own and is counted as a removed object listener.
void ServerSpacialService::removeSession(const std::string& session)
{
    queueChange(RowRemoveObjectListener, [this, session]() {
        for (ListenerTable* table : {&mObjectListeners, &mObjectSceneListeners})
            for (auto it = table->begin(); it != table->end();) {
                std::erase(it->second->mListeners, session);
                // Erasing invalidates the iterator, so the loop goes on from the one that erase
                // returns, and steps forward only when the set still has listeners.
                it = it->second->mListeners.empty() ? table->erase(it) : std::next(it);
            }
        // The whole count can go at once, without subtracting set by set, because the loop above
        // has taken the session out of both tables that it covers.
        mSessionListenerCounts.erase(session);
        for (auto scene = mPositionListeners.begin(); scene != mPositionListeners.end();) {
            std::erase_if(scene->second, [&](const auto& entry) { return entry.first.first == session; });
            scene = scene->second.empty() ? mPositionListeners.erase(scene) : std::next(scene);
        }
    });
}

// ---- Loading and applying -----------------------------------------------------------------

void ServerSpacialService::loadSimulationScenes(const std::string& directory)
{
    const double start = Timer::getTime();
    // Held for the whole directory, so questions and broadcasts wait until the last file is done
    // and do not see a half-loaded set of scenes.
    WriteGuard guard(*this, start);
    for (const std::string& name : listFolderFiles(directory)) {
        const std::string path = directory + "/" + name;
        if (!ZylEngine::IO::FileExists(path))
            continue;
        logSimulationEvent("Loading Server Simulation Scene: " + path);
        const ZylEngine::Tools::StringList pieces = ZylEngine::Tools::SplitString(name, ".");
        // The scene ID is the file name up to the first dot: "town.east.json" is loaded as "town".
        // Files that share this first piece also share the ID, and the one read later replaces the
        // earlier.
        const std::string sceneID = pieces.empty() ? std::string() : pieces.front();
        try {
            std::string text;
            ZylEngine::IO::FileStream::readFileIntoString(path, text);
            ValueMap values;
            ZylEngine::Tools::readValueMapFromJSON(text, values, true, false, true);
            const std::string className = ZylEngine::Tools::getValueFromMap(values, "server-class-name").getAsString();
            auto& factory = dynamic_cast<ZylEngine::Services::ClassFactory&>(
                *ZylEngine::Core::Get().getService("ClassFactory"));
            RefPointer<ServerSimulationScene> scene(factory.createAs<ServerSimulationScene>(className, values));
            // A missing scene is turned into an exception so that it is logged by the handler
            // below like a failed read.
            if (!scene)
                throw ZylEngine::Exception("No scene class named " + className);
            // Stored as the last step, so a file that fails earlier leaves a scene already loaded
            // under this ID in place. After a logged failure the loop goes on with the next file.
            mScenes[sceneID] = scene;
        } catch (const ZylEngine::Exception& error) {
            logSimulationEvent("Error reading Server Simulation Scene file: " + path + ". Message: " +
                               error.getMessage());
        }
    }
    // Includes the wait for the lock, and is written while the lock is still held because this is
    // a plain field that displayStatistics reads under the shared lock.
    mSceneLoadTime = static_cast<float>(Timer::getTime() - start);
}

// Applies the waiting changes in one pass under one exclusive lock. Readers see either none or all
// of the pass, and queued changes have no effect until this is called.
void ServerSpacialService::processChanges()
{
    const double start = Timer::getTime();
    {
        WriteGuard guard(*this, start);
        // Mended: the queue's own pass left the tasks queued (each ran again every frame) and a
        // throwing task left the lock taken. Exactly the tasks queued by now are taken out and
        // run once; each catches its own failure.
        int pending = mChangeQueue.getPendingTaskCount();
        RefPointer<ZylEngine::Base::Task> task;
        // The count is tested first, so no task is taken once the number seen at the start is used
        // up. With 3 tasks waiting and 2 more arriving meanwhile, 3 run now and 2 stay for the
        // next pass, which keeps the time under the lock bounded. The loop also ends early if the
        // queue has no task to give.
        while (pending-- > 0 && mChangeQueue.getNextTask(task)) {
            task->run();
            task.release();
        }
        mProcessingCycles.fetch_add(1);
        // The start was taken before the lock was requested, so this total contains the waiting
        // time as well as the work.
        addFloat(mChangeProcessingTime, Timer::getTime() - start);
    }
}

// ---- Questions ----------------------------------------------------------------------------

void ServerSpacialService::findSimulationObjectIDsInRange(std::vector<std::string>& ids,
                                                          const SimulationPosition& position, float range,
                                                          const std::vector<std::string>& required,
                                                          const std::vector<std::string>& excluded) const
{
    // Taken before the guard, so the row's time includes the wait for the lock. An unknown scene
    // leaves ids as the caller passed it, without a log line, and the call is still counted.
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    if (ServerSimulationScene* scene = sceneOf(position.getSceneID()))
        scene->findSimulationObjectIDsInRange(ids, position, range, required, excluded);
    mRows[RowFindInRange].add(Timer::getTime() - start);
}

void ServerSpacialService::findSimulationObjectIDsInside(std::vector<std::string>& ids,
                                                         const SimulationPosition& minimum,
                                                         const SimulationPosition& maximum,
                                                         const std::vector<std::string>& required,
                                                         const std::vector<std::string>& excluded) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    // A box is meaningful within one scene only. Corners with different scene IDs leave ids
    // untouched and, unlike in broadcastToObjectsInside, are not logged.
    if (minimum.getSceneID() == maximum.getSceneID())
        if (ServerSimulationScene* scene = sceneOf(minimum.getSceneID()))
            scene->findSimulationObjectIDsInside(ids, minimum, maximum, required, excluded);
    mRows[RowFindInside].add(Timer::getTime() - start);
}

// False for an unknown scene; otherwise the scene decides. The guard is uncounted, as in the other
// small lookups below, so these do not swell the read lock figures.
bool ServerSpacialService::isValidClientPosition(const SimulationPosition& position) const
{
    ReadGuard guard(*this, 0.0, false);
    ServerSimulationScene* scene = sceneOf(position.getSceneID());
    return scene && scene->isValidPosition(position);
}

bool ServerSpacialService::hasScene(const std::string& sceneID) const
{
    ReadGuard guard(*this, 0.0, false);
    return sceneOf(sceneID) != nullptr;
}

int ServerSpacialService::getSceneCount() const
{
    ReadGuard guard(*this, 0.0, false);
    return static_cast<int>(mScenes.size());
}

// Returns a copy made under the lock, so the caller can go through it while later changes alter
// the table. An object nobody listens to gives an empty list.
std::vector<std::string> ServerSpacialService::getObjectListeners(const std::string& id) const
{
    ReadGuard guard(*this, 0.0, false);
    auto it = mObjectListeners.find(id);
    return it == mObjectListeners.end() ? std::vector<std::string>() : it->second->mListeners;
}

std::vector<std::string> ServerSpacialService::getObjectSceneListeners(const std::string& id) const
{
    ReadGuard guard(*this, 0.0, false);
    auto it = mObjectSceneListeners.find(id);
    return it == mObjectSceneListeners.end() ? std::vector<std::string>() : it->second->mListeners;
}

// The position is optional and is written only when the set exists; on false the caller's value is
// left as it was.
bool ServerSpacialService::hasObjectListenerSet(const std::string& id, SimulationPosition* position) const
{
    ReadGuard guard(*this, 0.0, false);
    auto it = mObjectListeners.find(id);
    if (it == mObjectListeners.end())
        return false;
    if (position)
        *position = it->second->mPosition;
    return true;
}

// Gives one entry per listener and not per session: a session with two position listeners in the
// scene appears twice.
std::vector<std::string> ServerSpacialService::getPositionListenerSessions(const std::string& sceneID) const
{
    ReadGuard guard(*this, 0.0, false);
    std::vector<std::string> sessions;
    auto scene = mPositionListeners.find(sceneID);
    if (scene != mPositionListeners.end())
        for (const auto& [key, listener] : scene->second)
            sessions.push_back(listener->mSession);
    return sessions;
}

// ---- Sends and broadcasts -----------------------------------------------------------------

void ServerSpacialService::sendTo(const std::vector<std::string>& sessions, const std::string& packet,
                                  const ValueMap& values)
{
    // Sends one packet per entry and does not filter, so a session listed twice is sent the packet
    // twice. Callers settle duplicates when they gather the list.
    for (const std::string& session : sessions)
        sendPacketToSession(session, packet, values);
}

// Sends a client the description of one scene. The values are read and the packet is sent under
// the shared lock, which keeps the scene pointer valid. The service argument is not used, and a
// request for an unknown scene is logged and still counted in the row.
void ServerSpacialService::sendSceneSettingsToClient(ServerSimulationService&, const std::string& sceneID,
                                                     const std::string& session)
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    if (ServerSimulationScene* scene = sceneOf(sceneID)) {
        ValueMap values;
        values["scene-id"] = Variant(sceneID);
        values["scene-class-name"] = Variant(scene->getClientClassName());
        values["scene-values"] = Variant(scene->getSceneValues());
        values["scene-geometry"] = Variant(scene->getSceneGeometry());
        values["background-scene"] = Variant(scene->getBackgroundScene());
        sendPacketToSession(session, "ClientSimulation.SimulationSceneSettings", values);
    } else {
        logSimulationEvent(
            "Error in ServerSpacialService::sendSceneToClient - The Specified SceneID is not recognized. SceneID: " +
            sceneID);
    }
    mRows[RowSendScene].add(Timer::getTime() - start);
}

// Sends the ID, position and checksum of each object digest that the scene supplies for this
// position. If the scene supplies none, the packet still goes out with an empty list. The call
// shows up in the read lock figures but has no row of its own.
void ServerSpacialService::sendSceneObjectDigestsToClient(const SimulationPosition& position,
                                                          const std::string& session)
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    ServerSimulationScene* scene = sceneOf(position.getSceneID());
    if (!scene) {
        logSimulationEvent("Error in ServerSpacialService::sendSceneObjectDigestsToClient - The Specified SceneID "
                           "is not recognized. SceneID: " +
                           position.getSceneID());
        return;
    }
    DigestMap digests;
    scene->getSceneObjectDigests(position, digests);
    ValueList list;
    for (const auto& [id, digest] : digests) {
        ValueMap entry;
        entry["object-id"] = Variant(id);
        // The entry gets its own copy of the position, so it does not point into the digest. The
        // cast hands it to Variant as a pointer to the Object base class.
        entry["position"] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationPosition(digest->mPosition)));
        entry["checksum"] = Variant(digest->mChecksum);
        list.emplace_back(std::move(entry));
    }
    ValueMap values;
    values["scene-id"] = Variant(position.getSceneID());
    values["object-digests"] = Variant(std::move(list));
    sendPacketToSession(session, "ClientSimulation.SceneObjectDigests", values);
}

void ServerSpacialService::broadcastToObjectsInRange(ServerSimulationService& service, const std::string& messageType,
                                                     const ValueMap& values, const SimulationPosition& position,
                                                     float range, const std::vector<std::string>& required,
                                                     const std::vector<std::string>& excluded) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    if (ServerSimulationScene* scene = sceneOf(position.getSceneID())) {
        std::vector<std::string> ids;
        // The IDs are gathered in full before the first message goes out, so sending does not
        // happen in the middle of the scene's search.
        scene->findSimulationObjectIDsInRange(ids, position, range, required, excluded);
        for (const std::string& id : ids)
            service.sendMessageFromServer(messageType, values, id);
    } else {
        logSimulationEvent("Error in ServerSpacialService::broadcastToObjectsInRange - The Specified SceneID is not "
                           "recognized. SceneID: " +
                           position.getSceneID());
    }
    mRows[RowBroadcastObjInRange].add(Timer::getTime() - start);
}

void ServerSpacialService::broadcastToObjectsInside(ServerSimulationService& service, const std::string& messageType,
                                                    const ValueMap& values, const SimulationPosition& minimum,
                                                    const SimulationPosition& maximum,
                                                    const std::vector<std::string>& required,
                                                    const std::vector<std::string>& excluded) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    // Checked before the lookup, so a box across two scenes gets its own log text and sends
    // nothing. The row below is counted on each of the three paths.
    if (minimum.getSceneID() != maximum.getSceneID()) {
        logSimulationEvent(
            "Error in ServerSpacialService::broadcastToObjectsInside - The SceneID does not match across positions.");
    } else if (ServerSimulationScene* scene = sceneOf(minimum.getSceneID())) {
        std::vector<std::string> ids;
        scene->findSimulationObjectIDsInside(ids, minimum, maximum, required, excluded);
        for (const std::string& id : ids)
            service.sendMessageFromServer(messageType, values, id);
    } else {
        logSimulationEvent("Error in ServerSpacialService::broadcastToObjectsInside - The Specified SceneID is not "
                           "recognized. SceneID: " +
                           minimum.getSceneID());
    }
    mRows[RowBroadcastObjInside].add(Timer::getTime() - start);
}

// Step A: the position listeners of the scene that pass, in table order; step B: the sessions
// of the listened objects of the scene that pass, each session once.
std::vector<std::string> ServerSpacialService::gatherSessions(const std::string& sceneID,
                                                              const ListenerTable& objects,
                                                              const PositionTest& test) const
{
    // The caller must hold the lock. Position listeners are added without a duplicate check, while
    // the object step skips sessions already in the list. If s1 has two passing position listeners
    // and a passing object is heard by s1 and s2, the result is s1, s1, s2.
    std::vector<std::string> sessions;
    auto listeners = mPositionListeners.find(sceneID);
    if (listeners != mPositionListeners.end())
        for (const auto& [key, listener] : listeners->second)
            if (test(listener->mPosition))
                sessions.push_back(listener->mSession);
    for (const auto& [id, set] : objects)
        if (set->mPosition.getSceneID() == sceneID && test(set->mPosition))
            appendUnique(sessions, set->mListeners);
    return sessions;
}

// Sends to the sessions whose listening position lies in the area the scene defines around the
// given position. It draws on three sources: position listeners, the object scene listeners, and
// then the plain object listeners.
void ServerSpacialService::broadcastToListeners(const std::string& packet, const ValueMap& values,
                                                const SimulationPosition& position) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    if (ServerSimulationScene* scene = sceneOf(position.getSceneID())) {
        // Captures the scene and the position by reference, so the test must not outlive this
        // call. The listener's position is the first argument and the place of the event the
        // second.
        PositionTest test = [&](const SimulationPosition& p) { return scene->isInListenerArea(p, position); };
        std::vector<std::string> sessions = gatherSessions(position.getSceneID(), mObjectSceneListeners, test);
        // The sessions that listen to an object in the area hear it too.
        for (const auto& [id, set] : mObjectListeners)
            if (set->mPosition.getSceneID() == position.getSceneID() && test(set->mPosition))
                appendUnique(sessions, set->mListeners);
        // Sent in one go after both gathering steps, so a session found through an object in each
        // table gets the packet once.
        sendTo(sessions, packet, values);
    } else {
        logSimulationEvent("Error in ServerSpacialService::broadcastToListeners - The Specified SceneID is not "
                           "recognized. SceneID: " +
                           position.getSceneID());
    }
    mRows[RowBroadcastList].add(Timer::getTime() - start);
}

// Reaches the position listeners and the listeners of objects in one scene, wherever in it they
// are. The object scene listeners are not consulted here, nor in the range and box forms below.
void ServerSpacialService::broadcastToAllSceneListeners(const std::string& packet, const ValueMap& values,
                                                        const std::string& sceneID) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    if (sceneOf(sceneID)) {
        // Accepts any position, because gatherSessions already narrows both steps to the scene.
        PositionTest test = [](const SimulationPosition&) { return true; };
        const std::vector<std::string> sessions = gatherSessions(sceneID, mObjectListeners, test);
        sendTo(sessions, packet, values);
    } else {
        logSimulationEvent("Error in ServerSpacialService::broadcastToAllSceneListeners - The Specified SceneID is "
                           "not recognized. SceneID: " +
                           sceneID);
    }
    mRows[RowBroadcastListInScene].add(Timer::getTime() - start);
}

void ServerSpacialService::broadcastToListenersInRange(const std::string& packet, const ValueMap& values,
                                                       const SimulationPosition& position, float range) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    if (ServerSimulationScene* scene = sceneOf(position.getSceneID())) {
        // The scene measures the range, so what counts as near is its decision; this method only
        // supplies the centre and the distance.
        PositionTest test = [&](const SimulationPosition& p) { return scene->isListenerInRange(p, position, range); };
        const std::vector<std::string> sessions = gatherSessions(position.getSceneID(), mObjectListeners, test);
        sendTo(sessions, packet, values);
    } else {
        logSimulationEvent("Error in ServerSpacialService::broadcastToListenersInRange - The Specified SceneID is "
                           "not recognized. SceneID: " +
                           position.getSceneID());
    }
    mRows[RowBroadcastListInRange].add(Timer::getTime() - start);
}

void ServerSpacialService::broadcastToListenersInside(const std::string& packet, const ValueMap& values,
                                                      const SimulationPosition& minimum,
                                                      const SimulationPosition& maximum) const
{
    const double start = Timer::getTime();
    ReadGuard guard(*this, start);
    // The test below hands both corners to a single scene, so differing scene IDs are turned away
    // before any listener is looked at.
    if (minimum.getSceneID() != maximum.getSceneID()) {
        logSimulationEvent("Error in ServerSpacialService::broadcastToListenersInside - The SceneID does not match "
                           "across positions.");
    } else if (ServerSimulationScene* scene = sceneOf(minimum.getSceneID())) {
        PositionTest test = [&](const SimulationPosition& p) { return scene->isListenerInside(p, minimum, maximum); };
        const std::vector<std::string> sessions = gatherSessions(minimum.getSceneID(), mObjectListeners, test);
        sendTo(sessions, packet, values);
    } else {
        logSimulationEvent("Error in ServerSpacialService::broadcastToListenersInside - The Specified SceneID is not "
                           "recognized. SceneID: " +
                           minimum.getSceneID());
    }
    mRows[RowBroadcastListInside].add(Timer::getTime() - start);
}

// ---- Statistics ---------------------------------------------------------------------------

void ServerSpacialService::resetStatisticCounters()
{
    // Works without the lock because the counters are atomic; a call that finishes during the
    // reset may leave its figures in some counters and not in others. The scene load time is kept,
    // as it describes the last load and is not a running total.
    mWriteLocks.reset();
    mReadLocks.reset();
    mChangeProcessingTime.store(0.0f);
    mProcessingCycles.store(0);
    for (Counter& row : mRows)
        row.reset();
}

// Logs the report under the shared lock, since it walks mScenes and reads the load time. The guard
// is uncounted so that printing does not change the read lock row being printed. Other readers may
// still be adding meanwhile, so the rows are not one exact moment.
void ServerSpacialService::displayStatistics() const
{
    using ZylEngine::Tools::FloatToString;
    using ZylEngine::Tools::StringPad;
    ReadGuard guard(*this, 0.0, false);
    // Pads the text to 26 characters and adds the closing bar, which makes 28 per cell. Labels are
    // written out at 29 characters to line up with the 85-character rule.
    auto cell = [](const std::string& text) { return StringPad(text, 26, false, ' ') + " |"; };
    auto row = [&](const char* label, uint32_t count, float time) {
        logSimulationEvent(std::string(label) + cell(std::to_string(count)) + cell(FloatToString(time, 6)));
    };
    auto counterRow = [&](const char* label, const Counter& counter) {
        row(label, counter.count.load(), counter.time.load());
    };
    logSimulationEvent("Spacial Service Statistics:");
    logSimulationEvent(Rule51);
    logSimulationEvent("Scenes: " + std::to_string(mScenes.size()));
    logSimulationEvent("Load Time: " + FloatToString(mSceneLoadTime, 6));
    logSimulationEvent("Processing Cycles: " + FloatToString(static_cast<float>(mProcessingCycles.load()), 6));
    logSimulationEvent("Total Change Processing Time: " + FloatToString(mChangeProcessingTime.load(), 6));
    logSimulationEvent(Rule51);
    logSimulationEvent("");
    logSimulationEvent(Rule85);
    logSimulationEvent("| Function                  |" + cell("Calls") + cell("Time"));
    logSimulationEvent(Rule85);
    counterRow("| Write Locks               |", mWriteLocks);
    counterRow("| Read Locks                |", mReadLocks);
    logSimulationEvent(Rule85);
    counterRow("| Add Object                |", mRows[RowAddObject]);
    counterRow("| Move Object               |", mRows[RowMoveObject]);
    counterRow("| Remove Object             |", mRows[RowRemoveObject]);
    logSimulationEvent(Rule85);
    counterRow("| Add Position Listener:    |", mRows[RowAddPositionListener]);
    counterRow("| Remove Position Listener  |", mRows[RowRemovePositionListener]);
    counterRow("| Add Object Listener       |", mRows[RowAddObjectListener]);
    counterRow("| Remove Object Listener    |", mRows[RowRemoveObjectListener]);
    counterRow("| Add Obj Scene Listener    |", mRows[RowAddObjSceneListener]);
    counterRow("| Remove Obj Scene Listener |", mRows[RowRemoveObjSceneListener]);
    logSimulationEvent(Rule85);
    counterRow("| Find Objects In Range     |", mRows[RowFindInRange]);
    counterRow("| Find Objects Inside Box   |", mRows[RowFindInside]);
    logSimulationEvent(Rule85);
    counterRow("| Send Scene To Client      |", mRows[RowSendScene]);
    counterRow("| Broadcast (Obj) In Range  |", mRows[RowBroadcastObjInRange]);
    counterRow("| Broadcast (Obj) Inside    |", mRows[RowBroadcastObjInside]);
    counterRow("| Broadcast (List)          |", mRows[RowBroadcastList]);
    counterRow("| Broadcast (List) In Scene |", mRows[RowBroadcastListInScene]);
    counterRow("| Broadcast (List) In Range |", mRows[RowBroadcastListInRange]);
    counterRow("| Broadcast (List) Inside   |", mRows[RowBroadcastListInside]);
    logSimulationEvent(Rule85);
    logSimulationEvent("");
    logSimulationEvent("Scene Statistics:");
    logSimulationEvent(Rule51);
    // Each scene writes its own part under its ID, still inside the lock, so the table of scenes
    // cannot change during the walk.
    for (const auto& [id, scene] : mScenes)
        scene->displayStatistics(id, "");
    logSimulationEvent(Rule51);
}

} // namespace Serkala
