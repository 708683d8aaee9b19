#include "Serkala/SimulationOwnershipService.h"

#include <algorithm>
#include <mutex>

#include "../SimulationLog.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ServerSupport.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"

namespace Serkala {

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const std::string Suffix = ".ownership.json";

std::vector<std::string> readList(const ValueMap& values, const char* key)
{
    auto it = values.find(key);
    if (it == values.end())
        return {};
    return ZylEngine::Tools::convertValueListToStringList(it->second.getList());
}

} // namespace

SimulationOwnershipService::SimulationOwnershipService()
{
    using Listener = ZylEngine::Base::MemberFunctionMessageListener<SimulationOwnershipService>;
    mAuthorizedListener = new Listener(this, &SimulationOwnershipService::onClientAuthorized);
    mDisconnectedListener = new Listener(this, &SimulationOwnershipService::onClientDisconnected);
    if (auto* messages = findMessageService()) {
        messages->addListener("AuthorizationService.OnClientAuthorized", mAuthorizedListener.get());
        messages->addListener("ClientConnectionPoolService.OnClientDisconnected", mDisconnectedListener.get());
    }
}

SimulationOwnershipService::~SimulationOwnershipService()
{
    if (auto* messages = findMessageService()) {
        messages->removeListener("AuthorizationService.OnClientAuthorized", mAuthorizedListener.get());
        messages->removeListener("ClientConnectionPoolService.OnClientDisconnected", mDisconnectedListener.get());
    }
}

void SimulationOwnershipService::setSourceDirectory(const std::string& path)
{
    std::unique_lock lock(mLock);
    mSourceDirectory = path;
}

std::string SimulationOwnershipService::getOwnershipFileName(const std::string& loginID)
{
    static const char* const Hex = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : loginID) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += Hex[c >> 4];
            name += Hex[c & 15];
        }
    }
    return name + Suffix;
}

std::string SimulationOwnershipService::getLoginFromFileName(const std::string& fileName)
{
    if (fileName.size() <= Suffix.size() || !ZylEngine::Tools::StringEndsWith(fileName, Suffix))
        return {};
    const std::string encoded = fileName.substr(0, fileName.size() - Suffix.size());
    std::string login;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            login += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size())
            return {};
        const std::string digits = encoded.substr(i + 1, 2);
        if (digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            return {};
        login += static_cast<char>(std::stoi(digits, nullptr, 16));
        i += 2;
    }
    return login;
}

void SimulationOwnershipService::setInstanceOwnership(const std::vector<std::string>& ids, const std::string& loginID)
{
    for (const std::string& id : ids)
        mInstanceOwners[id] = loginID;
}

void SimulationOwnershipService::loadOwnershipInformation()
{
    std::unique_lock lock(mLock);
    const std::string folder = mSourceDirectory + "/ownership";
    for (const std::string& name : listFolderFiles(folder)) {
        const std::string path = folder + "/" + name;
        // Mended: a record that could not be read was skipped without a word, and the login's
        // next character wrote a record listing only that one over it. The load stops instead.
        const ZylEngine::IO::PathCheck file = ZylEngine::IO::checkFileForReading(path);
        if (file.state == ZylEngine::IO::PathCheck::Absent)
            continue;
        if (file.state != ZylEngine::IO::PathCheck::Readable)
            throw ZylEngine::Exception("The ownership record " + path + " cannot be read: " + file.reason);
        // Mended: every file counted and the login was the name cut at its first ".", so a login
        // with a dot was read back as another login; only ".ownership.json" files are read, and
        // the login is the decoded rest of the name.
        const std::string login = getLoginFromFileName(name);
        if (login.empty())
            continue;
        logSimulationEvent("Loading Ownership Information for: " + path);
        try {
            std::string text;
            ZylEngine::IO::FileStream::readFileIntoString(path, text);
            ValueMap values;
            ZylEngine::Tools::readValueMapFromJSON(text, values);
            ZylEngine::Tools::RefPointer<OwnershipInformation> record(new OwnershipInformation());
            record->mCharacters = readList(values, "characters");
            record->mCreatures = readList(values, "creatures");
            record->mVehicles = readList(values, "vehicals");
            record->mProperties = readList(values, "properties");
            // Mended: a character whose file was never written (the server ended between the
            // two saves) stayed owned: it could not load and counted against the login's limit.
            // It is dropped, and the record saved without it.
            // Mended: a file that could not be read (its mode, or its folder's) counted as
            // missing, so the character was dropped for good though its file was whole. Only a
            // file known to be absent drops it; one that cannot be read keeps it, with a line.
            const size_t listed = record->mCharacters.size();
            std::erase_if(record->mCharacters, [&](const std::string& id) {
                if (!SimulationObjectInstance::isValidInstanceID(id)) {
                    logSimulationEvent("Owned character without a file dropped.  LoginID: " + login +
                                       ", InstanceID: " + id);
                    return true;
                }
                const std::string file = characterFilePath(id);
                const ZylEngine::IO::PathCheck check = ZylEngine::IO::checkFileForReading(file);
                if (check.state == ZylEngine::IO::PathCheck::Readable)
                    return false;
                if (check.state == ZylEngine::IO::PathCheck::Unknown) {
                    logSimulationEvent("Owned character whose file cannot be read kept.  LoginID: " + login +
                                       ", InstanceID: " + id + ", File: " + file + ", Reason: " + check.reason);
                    return false;
                }
                logSimulationEvent("Owned character without a file dropped.  LoginID: " + login +
                                   ", InstanceID: " + id);
                return true;
            });
            if (record->mCharacters.size() != listed)
                mDueLogins.insert(login);
            mOwnershipInformation[login] = record;
            setInstanceOwnership(record->mCharacters, login);
            setInstanceOwnership(record->mCreatures, login);
            setInstanceOwnership(record->mVehicles, login);
            setInstanceOwnership(record->mProperties, login);
        } catch (const ZylEngine::Exception& error) {
            logSimulationEvent("Exception in SimulationOwnershipService::loadOwnershipInformation.  Message: " +
                               error.getMessage());
        }
    }
}

bool SimulationOwnershipService::isInstanceOwnedByConnection(const std::string& instanceID,
                                                             const std::string& sessionID) const
{
    std::shared_lock lock(mLock);
    auto login = mSessionLogins.find(sessionID);
    if (login == mSessionLogins.end())
        return false;
    auto owner = mInstanceOwners.find(instanceID);
    return owner != mInstanceOwners.end() && owner->second == login->second;
}

std::string SimulationOwnershipService::getInstanceOwner(const std::string& instanceID) const
{
    std::shared_lock lock(mLock);
    auto it = mInstanceOwners.find(instanceID);
    return it == mInstanceOwners.end() ? std::string() : it->second;
}

std::string SimulationOwnershipService::getLoginSessionID(const std::string& loginID) const
{
    std::shared_lock lock(mLock);
    auto it = mLoginSessions.find(loginID);
    return it == mLoginSessions.end() ? std::string() : it->second;
}

std::string SimulationOwnershipService::getSessionLogin(const std::string& sessionID) const
{
    std::shared_lock lock(mLock);
    auto it = mSessionLogins.find(sessionID);
    return it == mSessionLogins.end() ? std::string() : it->second;
}

int SimulationOwnershipService::getCharacterCount(const std::string& loginID) const
{
    std::shared_lock lock(mLock);
    auto it = mOwnershipInformation.find(loginID);
    return it == mOwnershipInformation.end() ? 0 : static_cast<int>(it->second->mCharacters.size());
}

bool SimulationOwnershipService::addOwnedCharacter(const std::string& loginID, const std::string& characterID)
{
    if (loginID.empty())
        return false;
    {
        std::unique_lock lock(mLock);
        // Mended: a login without a record kept nothing, so a new player's first character was
        // saved but owned by nobody; the login gets an empty record.
        auto& record = mOwnershipInformation[loginID];
        if (!record)
            record = new OwnershipInformation();
        record->mCharacters.push_back(characterID);
        mInstanceOwners[characterID] = loginID;
        mCharactersWithoutFile.insert(characterID);
    }
    saveOwnershipFile(loginID);
    return true;
}

ValueMap SimulationOwnershipService::buildValueMap(const OwnershipInformation& record)
{
    ValueMap values;
    values["characters"] = Variant(ZylEngine::Tools::convertStringListToValueList(record.mCharacters));
    values["creatures"] = Variant(ZylEngine::Tools::convertStringListToValueList(record.mCreatures));
    values["properties"] = Variant(ZylEngine::Tools::convertStringListToValueList(record.mProperties));
    values["vehicals"] = Variant(ZylEngine::Tools::convertStringListToValueList(record.mVehicles));
    return values;
}

void SimulationOwnershipService::sendOwnedObjectList(const std::string& loginID, const std::string& sessionID) const
{
    ValueMap values;
    {
        std::shared_lock lock(mLock);
        auto it = mOwnershipInformation.find(loginID);
        if (it == mOwnershipInformation.end()) {
            lock.unlock();
            logSimulationEvent("No ownership information for login.  LoginID: " + loginID);
            return;
        }
        values = buildValueMap(*it->second);
    }
    sendPacketToSession(sessionID, "ClientSimulation.OwnershipInformation", values);
}

std::string SimulationOwnershipService::characterFilePath(const std::string& characterID) const
{
    return instanceFilePath(instanceFolderOf(mSourceDirectory), characterID);
}

void SimulationOwnershipService::saveOwnershipFile(const std::string& loginID)
{
    std::string folder;
    std::string text;
    bool waiting = false;
    {
        std::unique_lock lock(mLock);
        auto it = mOwnershipInformation.find(loginID);
        // Nothing is written before the save folder is known, nor for an empty login.
        if (it == mOwnershipInformation.end() || mSourceDirectory.empty() || loginID.empty()) {
            mDueLogins.erase(loginID);
            return;
        }
        // Mended: the record was saved as soon as a character was added, while the character's
        // file was written at its thread's next cycle, so a server killed in between left an
        // owned character that could never load. A character is listed once its file exists.
        OwnershipInformation written = *it->second;
        std::erase_if(written.mCharacters, [&](const std::string& id) {
            if (!mCharactersWithoutFile.count(id))
                return false;
            if (ZylEngine::IO::FileExists(characterFilePath(id))) {
                mCharactersWithoutFile.erase(id);
                return false;
            }
            waiting = true;
            return true;
        });
        ZylEngine::Tools::writeValueMapToJSON(buildValueMap(written), text, true);
        // Mended: while a character's file was missing the same text was written again at every
        // retry, 30 times a second for as long as the file stayed missing. A text already on disk
        // is not written again; the save stays due only to watch for the file.
        auto last = mWrittenTexts.find(loginID);
        if (last != mWrittenTexts.end() && last->second == text) {
            if (waiting)
                mDueLogins.insert(loginID);
            else
                mDueLogins.erase(loginID);
            return;
        }
        folder = mSourceDirectory + "/ownership";
        // Due until written whole: a save that fails is retried.
        mDueLogins.insert(loginID);
    }
    try {
        ZylEngine::IO::createDirectoryIfMissing(folder);
        ZylEngine::IO::FileStream::replaceFileWithString(folder + "/" + getOwnershipFileName(loginID), text);
    } catch (const ZylEngine::Exception& error) {
        // Mended: a failed save was logged and forgotten, so once the disk had room again the
        // record was never written and its new character belonged to nobody after a restart.
        // Mended: a failing save was then tried again at every retry, 30 times a second while the
        // disk stayed full; each failure doubles the pause before the next try, up to a bound.
        std::unique_lock lock(mLock);
        auto [retry, first] = mFailedSaves.try_emplace(loginID);
        retry->second.pause = first ? FirstSaveRetryPause : std::min(retry->second.pause * 2, LongestSaveRetryPause);
        retry->second.next = std::chrono::steady_clock::now() + retry->second.pause;
        if (!first)
            return;
        lock.unlock();
        logSimulationEvent("Exception in SimulationOwnershipService::saveOwnershipFile.  Message: " +
                           error.getMessage());
        return;
    }
    std::unique_lock lock(mLock);
    mFailedSaves.erase(loginID);
    mWrittenTexts[loginID] = text;
    if (!waiting)
        mDueLogins.erase(loginID);
}

void SimulationOwnershipService::saveDueOwnershipFiles()
{
    std::vector<std::string> due;
    {
        std::unique_lock lock(mLock);
        const auto now = std::chrono::steady_clock::now();
        if (mDueLogins.empty() || now < mNextCheck)
            return;
        mNextCheck = now + std::chrono::microseconds(33333);
        for (const std::string& login : mDueLogins) {
            auto failed = mFailedSaves.find(login);
            if (failed == mFailedSaves.end() || now >= failed->second.next)
                due.push_back(login);
        }
    }
    for (const std::string& login : due)
        saveOwnershipFile(login);
}

void SimulationOwnershipService::saveAllDueOwnershipFiles()
{
    std::vector<std::string> due;
    {
        std::shared_lock lock(mLock);
        due.assign(mDueLogins.begin(), mDueLogins.end());
    }
    for (const std::string& login : due)
        saveOwnershipFile(login);
    std::vector<std::string> lines;
    {
        std::shared_lock lock(mLock);
        for (const std::string& login : mDueLogins) {
            if (mFailedSaves.count(login)) {
                lines.push_back("Ownership information not saved at shutdown.  LoginID: " + login);
                continue;
            }
            auto record = mOwnershipInformation.find(login);
            if (record == mOwnershipInformation.end())
                continue;
            for (const std::string& id : record->second->mCharacters)
                if (mCharactersWithoutFile.count(id))
                    lines.push_back("Owned character without a file left out at shutdown.  LoginID: " + login +
                                    ", InstanceID: " + id);
        }
    }
    for (const std::string& line : lines)
        logSimulationEvent(line);
}

bool SimulationOwnershipService::isOwnershipSaveDue(const std::string& loginID) const
{
    std::shared_lock lock(mLock);
    return mDueLogins.count(loginID) != 0;
}

void SimulationOwnershipService::forgetSession(const std::string& sessionID)
{
    std::unique_lock lock(mLock);
    auto login = mSessionLogins.find(sessionID);
    if (login == mSessionLogins.end())
        return;
    auto session = mLoginSessions.find(login->second);
    if (session != mLoginSessions.end() && session->second == sessionID)
        mLoginSessions.erase(session);
    mSessionLogins.erase(login);
}

void SimulationOwnershipService::onClientAuthorized(const std::string&, const ValueMap& values)
{
    const std::string login = ZylEngine::Tools::getValueFromMap(values, "login-id").getAsString();
    const std::string session = ZylEngine::Tools::getValueFromMap(values, "session-id").getAsString();
    {
        std::unique_lock lock(mLock);
        // Mended: a login authorized again kept owner rights on its old session, and a session
        // that changed login kept its old login's session entry.
        auto previous = mLoginSessions.find(login);
        if (previous != mLoginSessions.end() && previous->second != session)
            mSessionLogins.erase(previous->second);
        auto previousLogin = mSessionLogins.find(session);
        if (previousLogin != mSessionLogins.end() && previousLogin->second != login) {
            auto entry = mLoginSessions.find(previousLogin->second);
            if (entry != mLoginSessions.end() && entry->second == session)
                mLoginSessions.erase(entry);
        }
        mLoginSessions[login] = session;
        mSessionLogins[session] = login;
    }
    sendOwnedObjectList(login, session);
}

void SimulationOwnershipService::onClientDisconnected(const std::string&, const ValueMap& values)
{
    auto it = values.find("_SESSIONID_");
    if (it != values.end())
        forgetSession(it->second.getAsString());
}

} // namespace Serkala
