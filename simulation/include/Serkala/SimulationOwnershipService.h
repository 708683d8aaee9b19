#pragma once

#include <chrono>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

/// The objects one login owns, by kind.
class OwnershipInformation : public ZylEngine::Base::RefCounted {
public:
    std::vector<std::string> mCharacters;
    std::vector<std::string> mCreatures;
    std::vector<std::string> mVehicles;
    std::vector<std::string> mProperties;
};

/// Which login owns which objects, kept in one JSON file per login under "ownership" of the save
/// folder, and which session each authorized login uses. The tables have a lock of their own:
/// the simulation threads ask while the main thread changes them. A record's file lists a
/// character only once the character's own file exists, so the file never owns a character that
/// cannot load; a save that fails, or waits for a character's file, is retried.
class SimulationOwnershipService : public ZylEngine::Base::RefCounted {
public:
    SimulationOwnershipService();
    ~SimulationOwnershipService() override;

    void setSourceDirectory(const std::string& path);
    /// Reads every record; an owned character whose file is known to be absent is dropped from its
    /// record (one log line each) and the record saved again; one whose file cannot be read is
    /// kept, with a line. Throws `ZylEngine::Exception` when the folder cannot be listed or a
    /// record cannot be read.
    void loadOwnershipInformation();

    bool isInstanceOwnedByConnection(const std::string& instanceID, const std::string& sessionID) const;
    std::string getInstanceOwner(const std::string& instanceID) const;
    std::string getLoginSessionID(const std::string& loginID) const;
    std::string getSessionLogin(const std::string& sessionID) const;
    /// Appends the character to the login's characters (a login without a record gets an empty
    /// one first), records the owner and saves the login's file, which lists the character once
    /// the character's file exists. False, with nothing changed, for an empty login.
    bool addOwnedCharacter(const std::string& loginID, const std::string& characterID);
    int getCharacterCount(const std::string& loginID) const;
    void sendOwnedObjectList(const std::string& loginID, const std::string& sessionID) const;
    /// Saves the login's file now, unless the text it would write is the one its last save wrote;
    /// when the write fails or a character's file is still missing, the save stays due. A failure
    /// is logged once until a save of the login succeeds.
    void saveOwnershipFile(const std::string& loginID);
    /// Retries the due saves, at most 30 times a second (call it every frame); a login whose save
    /// failed waits 0.1 s before its next try, twice as long after each further failure, 3.2 s at
    /// most.
    void saveDueOwnershipFiles();
    /// At shutdown: saves every due login now, whatever its pause. Logs each login whose record
    /// still cannot be written, and each character left out because its file is still missing.
    void saveAllDueOwnershipFiles();
    /// Whether a login's save is due.
    bool isOwnershipSaveDue(const std::string& loginID) const;
    /// Forgets a closed session: its login no longer uses it.
    void forgetSession(const std::string& sessionID);

    /// The file name of a login's record: the login percent-encoded (every byte but letters,
    /// digits, "-" and "_"), then ".ownership.json".
    static std::string getOwnershipFileName(const std::string& loginID);
    /// The login of a file name made by getOwnershipFileName; empty when the name is not one.
    static std::string getLoginFromFileName(const std::string& fileName);

private:
    void onClientAuthorized(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onClientDisconnected(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void setInstanceOwnership(const std::vector<std::string>& ids, const std::string& loginID);
    static ZylEngine::Tools::ValueMap buildValueMap(const OwnershipInformation& record);
    std::string characterFilePath(const std::string& characterID) const;

    std::string mSourceDirectory;
    std::map<std::string, ZylEngine::Tools::RefPointer<OwnershipInformation>> mOwnershipInformation;
    std::map<std::string, std::string> mSessionLogins;
    std::map<std::string, std::string> mLoginSessions;
    std::map<std::string, std::string> mInstanceOwners;
    /// A login whose last save failed (and was logged): the pause before its next try and when
    /// that try is due.
    struct FailedSave {
        std::chrono::steady_clock::duration pause{};
        std::chrono::steady_clock::time_point next;
    };
    /// Logins whose file must be saved (again), characters added whose file was not seen yet,
    /// logins whose last save failed, and the text each login's last successful save wrote.
    std::set<std::string> mDueLogins;
    std::set<std::string> mCharactersWithoutFile;
    std::map<std::string, FailedSave> mFailedSaves;
    std::map<std::string, std::string> mWrittenTexts;
    std::chrono::steady_clock::time_point mNextCheck;
    mutable std::shared_mutex mLock;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mAuthorizedListener;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mDisconnectedListener;
};

} // namespace Serkala
