// Requests to the game's web API: thread-pool tasks that ask on a worker and answer on the main
// thread with a broadcast message whose name and values the caller chose.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace ZylGraphics {
class Image;
}
namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo {

/// The web site's settings, read on the main thread from the configuration.
namespace WebSite {

/// "web.site-address" ("http://127.0.0.1:8421"; the environment's SERKALA_WEB_SITE wins): scheme
/// and host of the site, without a trailing "/".
std::string getAddress();
/// The host part of the address, named in log texts ("web.api-host-name" when set).
std::string getHostName();
/// The site's name shown in the program's texts ("web.site-name").
std::string getName();
/// A PEM file of certificate authorities trusted for an "https://" site beside the system's
/// store ("web.ca-file"; the environment's SERKALA_WEB_CA_FILE wins); empty for none.
std::string getCAFile();
/// The host part (the authority) of an address: between "://" and the first "/".
std::string hostOf(const std::string& address);

} // namespace WebSite

/// Fixed values of every API request.
namespace WebApi {

constexpr const char* ApplicationID = "serkala-character-demo";
constexpr const char* Version = "v1";
constexpr int ListFormatVersion = 1;
/// Server texts in the log are cut to this many characters.
constexpr size_t MaxLoggedText = 200;
/// A list answer gives at most this many characters (the rest is ignored).
constexpr size_t MaxListedCharacters = 500;

using Parameters = std::vector<std::pair<std::string, std::string>>;

/// site + "/api.php?application-id=...&api-version=v1", the leading parameters, "&query=" +
/// query, then the parameters; every name and value is url-encoded.
std::string address(const std::string& site, const std::string& query, const Parameters& parameters,
                    const Parameters& leading = {});
/// Channel names joined by "," (each once, in order).
std::string joinChannels(const std::vector<std::string>& channels);
/// A text from outside as it may stand in a log line: control characters become spaces and it
/// is cut to MaxLoggedText characters ("..." marks a cut).
std::string loggable(const std::string& text);

} // namespace WebApi

/// What every request task shares: the reply message and values, the success flag, the site it
/// talks to (taken from the settings when it is made, on the main thread) and its log texts.
class WebRequestTask : public ZylEngine::Base::Task {
public:
    WebRequestTask(const std::string& replyMessage, const ZylEngine::Tools::ValueMap& replyValues);

    bool getSuccess() const { return mSuccess; }
    const std::string& getReplyMessage() const { return mReplyMessage; }
    const ZylEngine::Tools::ValueMap& getReplyValues() const { return mReplyValues; }
    /// The site the task talks to; the settings' at construction unless set before queueing.
    void setSiteAddress(const std::string& address);
    const std::string& getSiteAddress() const { return mSiteAddress; }

    /// Queues the task on the "ThreadPool" service at priority 3 (the pool then holds it).
    void queue();

protected:
    std::string apiAddress(const std::string& query, const WebApi::Parameters& parameters,
                           const WebApi::Parameters& leading = {}) const;
    /// Reads "success" (with the default); on a failure builds the server's error line from
    /// "error" ("code", "message"), which throw when missing. True on success.
    bool readSuccess(const ZylEngine::Tools::ValueMap& answer, bool successDefault, std::string& errorLine) const;
    /// "Error returned from HOST API request.  Error Code: C, Message: M".
    std::string serverErrorLine(int code, const std::string& message) const;
    /// Runs the work and logs whatever it throws at level Error; never lets anything out.
    template <class Work>
    void guarded(Work&& work) noexcept
    {
        try {
            work();
        } catch (...) {
            logCurrentException();
        }
    }
    void logCurrentException() const noexcept;
    /// A line of the program's own at level Event.
    void logEvent(const std::string& text) const noexcept;
    /// Sets "success" (the task's, false when no texture could be made), "thumbnail" (a new
    /// texture, filled from the image when one is given) and "user-id" into the reply values.
    void setThumbnailReply(ZylGraphics::Image* image, int32_t userID);
    /// Broadcasts the reply values under the reply message name (nothing when it is empty).
    void broadcastReply();

    std::string mReplyMessage;
    ZylEngine::Tools::ValueMap mReplyValues;
    bool mSuccess = false;
    std::string mSiteAddress;
    std::string mHostName;
};

/// The live-data channels; answers "channels" on success only.
class GetApplicationUpdatesTask : public WebRequestTask {
public:
    GetApplicationUpdatesTask(const std::vector<std::string>& channels, const std::string& replyMessage,
                              const ZylEngine::Tools::ValueMap& replyValues);
    void run() override;
    void cleanup() override;
    /// Reads the answer: the channels on success, else the server's error line to the log.
    /// Throws for a failure without its error.
    void readAnswer(const ZylEngine::Tools::ValueMap& answer);

private:
    std::vector<std::string> mChannels;
};

/// One of the gallery's lists; always answers "character-order" ("USER-CHARACTER" texts) and
/// "user-names" (the answer's "users").
class ListNewCharactersTask : public WebRequestTask {
public:
    ListNewCharactersTask(const std::string& query, const std::string& linkToken, const std::string& replyMessage,
                          const ZylEngine::Tools::ValueMap& replyValues);
    void run() override;
    void cleanup() override;
    /// Asks for the list; a server error is thrown as its error line.
    void requestCharacters(ZylEngine::Tools::ValueList& characters);
    /// Reads the list answer: its characters, and its users into the user names; a server error
    /// is thrown as its error line.
    void readCharacters(const ZylEngine::Tools::ValueMap& answer, ZylEngine::Tools::ValueList& characters);
    /// Appends "USER-CHARACTER" of each character in order; throws at the first without its ids.
    void readOrder(const ZylEngine::Tools::ValueList& characters);

    const ZylEngine::Tools::ValueList& getCharacterOrder() const { return mCharacterOrder; }
    const ZylEngine::Tools::ValueMap& getUserNames() const { return mUserNames; }

private:
    std::string mQuery;
    std::string mLinkToken;
    ZylEngine::Tools::ValueList mCharacterOrder;
    ZylEngine::Tools::ValueMap mUserNames;
};

/// One shared character. The answer is read and checked on the worker; the instance is made in
/// `cleanup`. Answers "success", "character-id", "character" and "user-id".
class GetCharacterDataTask : public WebRequestTask {
public:
    static constexpr const char* PlayerTemplate = "player.simulationobject.json";

    GetCharacterDataTask(int32_t userID, int32_t characterID, const std::string& replyMessage,
                         const ZylEngine::Tools::ValueMap& replyValues);
    ~GetCharacterDataTask() override;
    void run() override;
    void cleanup() override;
    /// Reads the answer on the worker: keeps it for `cleanup` when it has a character's shape,
    /// else logs why not. Throws for a failure without its error.
    void readAnswer(ZylEngine::Tools::ValueMap answer);
    bool getAnswerRead() const { return mAnswerRead; }
    Serkala::SimulationObjectInstance* getCharacter() const { return mCharacter.get(); }
    /// The checked answer goes in the reply as "character-answer" instead of an instance: the
    /// receiver makes the instance (`makeCharacter`) when it has the time.
    void setInstanceDeferred(bool deferred) { mInstanceDeferred = deferred; }
    /// A new instance of a checked answer; throws the engine's exception.
    static ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> makeCharacter(
        const ZylEngine::Tools::ValueMap& answer);

    /// Empty when the answer has the shape of a character (the player template, a "values" map,
    /// the compositor's two paths as plain relative paths, an origin and a vector scale), else
    /// why not.
    static std::string checkCharacterShape(const ZylEngine::Tools::ValueMap& answer);
    /// Empty when the program knows the character's origin and its archive holds the
    /// compositor's files (main thread), else why not.
    static std::string checkCharacterContent(const ZylEngine::Tools::ValueMap& answer);

private:
    int32_t mUserID;
    int32_t mCharacterID;
    bool mAnswerRead = false;
    bool mInstanceDeferred = false;
    ZylEngine::Tools::ValueMap mAnswer;
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> mCharacter;
};

/// One shared character's thumbnail (a JPEG body), decoded on the worker; answers "success",
/// "character-id", "thumbnail" (a texture, filled on success) and "user-id".
class GetCharacterThumbnailTask : public WebRequestTask {
public:
    GetCharacterThumbnailTask(int32_t userID, int32_t characterID, const std::string& replyMessage,
                              const ZylEngine::Tools::ValueMap& replyValues);
    ~GetCharacterThumbnailTask() override;
    void run() override;
    void cleanup() override;

private:
    int32_t mUserID;
    int32_t mCharacterID;
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mImage;
};

} // namespace SerkalaCharacterDemo
