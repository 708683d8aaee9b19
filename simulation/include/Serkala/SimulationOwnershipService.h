#pragma once

#include <map>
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
/// the simulation threads ask while the main thread changes them.
class SimulationOwnershipService : public ZylEngine::Base::RefCounted {
public:
    SimulationOwnershipService();
    ~SimulationOwnershipService() override;

    void setSourceDirectory(const std::string& path);
    void loadOwnershipInformation();

    bool isInstanceOwnedByConnection(const std::string& instanceID, const std::string& sessionID) const;
    std::string getInstanceOwner(const std::string& instanceID) const;
    std::string getLoginSessionID(const std::string& loginID) const;
    std::string getSessionLogin(const std::string& sessionID) const;
    /// Appends the character to the login's characters (a login without a record gets an empty
    /// one first), records the owner and saves the login's file. False, with nothing changed,
    /// for an empty login.
    bool addOwnedCharacter(const std::string& loginID, const std::string& characterID);
    int getCharacterCount(const std::string& loginID) const;
    void sendOwnedObjectList(const std::string& loginID, const std::string& sessionID) const;
    void saveOwnershipFile(const std::string& loginID) const;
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

    std::string mSourceDirectory;
    std::map<std::string, ZylEngine::Tools::RefPointer<OwnershipInformation>> mOwnershipInformation;
    std::map<std::string, std::string> mSessionLogins;
    std::map<std::string, std::string> mLoginSessions;
    std::map<std::string, std::string> mInstanceOwners;
    mutable std::shared_mutex mLock;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mAuthorizedListener;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mDisconnectedListener;
};

} // namespace Serkala
