// The web API's request tasks: addresses, answers, log texts and replies.
#include "SerkalaCharacterDemo/WebRequests.h"

#include <cstdlib>
#include <new>
#include <set>

#include "DemoSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylNetworking/WebServiceConnection.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylNetworking::WebServiceConnection;

namespace {

// The keys of the web settings. For the site address and the CA file a non-empty environment
// variable takes precedence over the setting.
const char* const SiteAddressKey = "web.site-address";
const char* const HostNameKey = "web.api-host-name";
const char* const SiteNameKey = "web.site-name";
const char* const CAFileKey = "web.ca-file";
const char* const DefaultSiteAddress = "http://127.0.0.1:8421";
const char* const DefaultSiteName = "Serkala Online";
// checkCharacterContent() accepts these two paths without looking for the files, so they must stay
// equal to those the program gives its own characters.
const char* const ProgramCompositor = "characters/veskari/compositors/body.compositor.json";
const char* const ProgramParameters = "characters/veskari/compositors/body.parameters.json";

// A line of the program's own log; nothing when there is no program (or the log fails).
void logLine(const std::string& text, ZylEngine::Services::LogLevel level) noexcept
{
    // This is called while other exceptions are being handled, so neither a missing program nor a
    // failing log may raise another one.
    try {
        if (ZylEngine::Core* core = ZylEngine::Core::GetPointer())
            core->log(text, level);
    } catch (...) {
    }
}

std::string setting(const char* key, const std::string& fallback)
{
    return configurationText(key, fallback);
}

} // namespace

// ---- settings

std::string WebSite::getAddress()
{
    std::string address;
    // A variable that is set but empty counts as not set, and the configuration is read instead.
    if (const char* environment = std::getenv("SERKALA_WEB_SITE"); environment && *environment)
        address = environment;
    else
        address = setting(SiteAddressKey, DefaultSiteAddress);
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::string WebSite::hostOf(const std::string& address)
{
    size_t start = address.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = address.find_first_of("/?#", start);
    return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string WebSite::getHostName()
{
    // The configured name wins; the host is only derived from the address when the setting is
    // absent. The tasks use this name in their log lines.
    return setting(HostNameKey, hostOf(getAddress()));
}

std::string WebSite::getName()
{
    return setting(SiteNameKey, DefaultSiteName);
}

std::string WebSite::getCAFile()
{
    // An empty result is possible when neither the variable nor the setting names a file; the
    // WebRequestTask constructor hands it to the client all the same.
    if (const char* environment = std::getenv("SERKALA_WEB_CA_FILE"); environment && *environment)
        return environment;
    return setting(CAFileKey, "");
}

// ---- addresses and texts

std::string WebApi::address(const std::string& site, const std::string& query, const Parameters& parameters,
                            const Parameters& leading)
{
    // Mended: values went into the address as they were, so a token or text holding "&", "#",
    // "+" or a space changed the request's parameters; every name and value is encoded now.
    auto append = [](std::string& text, const Parameters& list) {
        for (const auto& [name, value] : list)
            text += "&" + WebServiceConnection::urlEncode(name) + "=" + WebServiceConnection::urlEncode(value);
    };
    // The fixed part already holds the '?', so each later pair can begin with '&'. The order is
    // leading parameters, query, then the other parameters: a leading token t with query q gives
    // "&link-token=t&query=q". `site` must come without a trailing slash.
    std::string text = site + "/api.php?application-id=" + ApplicationID + "&api-version=" + Version;
    append(text, leading);
    text += "&query=" + WebServiceConnection::urlEncode(query);
    append(text, parameters);
    return text;
}

std::string WebApi::joinChannels(const std::vector<std::string>& channels)
{
    std::string text;
    std::set<std::string> seen;
    for (const std::string& channel : channels) {
        // insert() tells whether the name is new, so repeats are skipped and the first appearance
        // sets the order: "a", "b", "a" gives "a,b". An empty list gives empty text.
        if (!seen.insert(channel).second)
            continue;
        if (!text.empty())
            text += ",";
        text += channel;
    }
    return text;
}

std::string WebApi::loggable(const std::string& text)
{
    // Mended: server texts went into the log whole, line breaks and all, so a server could write
    // lines of its own or fill the log.
    std::string out;
    // The result is never longer than MaxLoggedText plus the three dots, so one reservation is
    // enough.
    out.reserve(text.size() < MaxLoggedText ? text.size() : MaxLoggedText + 3);
    for (char c : text) {
        // The test comes before a character is added, so a text of exactly MaxLoggedText bytes
        // ends the loop unmarked and only a longer one gets the dots.
        if (out.size() >= MaxLoggedText) {
            out += "...";
            break;
        }
        // Where char is signed, bytes from 0x80 up would be negative and compare below 0x20; the
        // cast keeps UTF-8 text from being blanked.
        const unsigned char u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7f ? ' ' : c;
    }
    return out;
}

// ---- the common task

WebRequestTask::WebRequestTask(const std::string& replyMessage, const ValueMap& replyValues)
    : ZylEngine::Base::Task(""), mReplyMessage(replyMessage), mReplyValues(replyValues),
      mSiteAddress(WebSite::getAddress()), mHostName(WebSite::getHostName())
{
    // The trusted authorities follow the settings as the site does (the client keeps them).
    WebServiceConnection::setCAFile(WebSite::getCAFile());
}

void WebRequestTask::setSiteAddress(const std::string& address)
{
    // The constructor has already taken the address from the settings; this replaces it for one
    // task and must be called before the task runs. The slashes are trimmed as in
    // WebSite::getAddress(), because apiAddress() passes the address on unchanged.
    mSiteAddress = address;
    while (!mSiteAddress.empty() && mSiteAddress.back() == '/')
        mSiteAddress.pop_back();
    // The name follows the new address and not the host name setting, so log lines tell which
    // server was really asked.
    mHostName = WebSite::hostOf(mSiteAddress);
}

void WebRequestTask::queue()
{
    auto& pool = dynamic_cast<ZylEngine::Services::ThreadPool&>(*ZylEngine::Core::Get().getService("ThreadPool"));
    // The task hands itself to the pool. run() does the request, and cleanup() afterwards applies
    // the result and sends the reply.
    pool.addTask(this, ZylEngine::Base::TaskPriorityAverage);
}

std::string WebRequestTask::apiAddress(const std::string& query, const WebApi::Parameters& parameters,
                                       const WebApi::Parameters& leading) const
{
    return WebApi::address(mSiteAddress, query, parameters, leading);
}

bool WebRequestTask::readSuccess(const ValueMap& answer, bool successDefault, std::string& errorLine) const
{
    // `successDefault` decides for an answer without "success". Most tasks here pass false;
    // GetCharacterDataTask passes true because a character's data need not carry the flag.
    // `errorLine` is written only when the result is false.
    if (ZylEngine::Tools::getValueFromMap(answer, "success", Variant(successDefault)).getAsBool())
        return true;
    const ValueMap& error = ZylEngine::Tools::getValueFromMap(answer, "error").getMap();
    const int code = ZylEngine::Tools::getValueFromMap(error, "code").getAsInteger();
    const std::string message = ZylEngine::Tools::getValueFromMap(error, "message").getAsString();
    errorLine = serverErrorLine(code, message);
    return false;
}

std::string WebRequestTask::serverErrorLine(int code, const std::string& message) const
{
    // The server's message is cleaned and cut here, so callers pass it as received.
    return "Error returned from " + mHostName + " API request.  Error Code: " + std::to_string(code) +
           ", Message: " + WebApi::loggable(message);
}

void WebRequestTask::logCurrentException() const noexcept
{
    // Mended: only the engine's exceptions were caught, so anything else (a failed allocation)
    // escaped the worker and ended the program. The client's texts name host and path, never
    // the query with its token; a server's texts in them are cut and cleaned.
    try {
        // A bare throw raises the exception being handled once more, to sort it by type in one
        // place. This function may therefore be called only from within a catch block; elsewhere
        // the throw would end the program.
        throw;
    } catch (const ZylEngine::Exception& e) {
        logLine("Exception encoutered in " + mHostName + " API request. Message: " + WebApi::loggable(e.getMessage()),
                ZylEngine::Services::Error);
    } catch (...) {
        logLine("Unknown Exception encoutered in " + mHostName + " API request.", ZylEngine::Services::Error);
    }
}

void WebRequestTask::logEvent(const std::string& text) const noexcept
{
    // Refusals that the server answered properly are logged as events; exceptions go through
    // logCurrentException() as errors.
    logLine(text, ZylEngine::Services::Event);
}

void WebRequestTask::setThumbnailReply(ZylGraphics::Image* image, int32_t userID)
{
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> texture;
    // Making the texture can fail even after a good download. guarded() keeps such an exception
    // from leaving cleanup(), and the texture then stays null.
    guarded([&] { texture = Pictures::makeTexture(image, true); });
    // Success needs both a finished request and a texture, so a listener that sees true can rely
    // on "thumbnail" being filled. Otherwise the thumbnail is an empty value.
    mReplyValues["success"] = Variant(mSuccess && texture != nullptr);
    mReplyValues["thumbnail"] = texture ? Variant(static_cast<ZylEngine::Base::RefCounted*>(texture.get())) : Variant();
    mReplyValues["user-id"] = Variant(static_cast<int>(userID));
}

void WebRequestTask::broadcastReply()
{
    // An empty name means that nobody waits for a reply, so the message service is not even looked
    // up.
    if (mReplyMessage.empty())
        return;
    auto& messages =
        dynamic_cast<ZylEngine::Services::MessageService&>(*ZylEngine::Core::Get().getService("MessageService"));
    messages.broadcastMessage(mReplyMessage, mReplyValues);
}

// ---- GetApplicationUpdatesTask

GetApplicationUpdatesTask::GetApplicationUpdatesTask(const std::vector<std::string>& channels,
                                                     const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mChannels(channels)
{
}

void GetApplicationUpdatesTask::run()
{
    guarded([this] {
        ValueMap answer;
        // The channel names are sent as one parameter, joined with commas and without repeats.
        WebServiceConnection::getVars(answer, apiAddress("get-application-updates",
                                                         {{"channels", WebApi::joinChannels(mChannels)}}),
                                      80);
        readAnswer(answer);
    });
}

void GetApplicationUpdatesTask::readAnswer(const ValueMap& answer)
{
    std::string errorLine;
    // A refusal is logged and leaves mSuccess unset, which makes cleanup() stay silent.
    if (!readSuccess(answer, false, errorLine)) {
        logEvent(errorLine);
        return;
    }
    // A copy: the answer's map, not a view of it.
    ValueMap channels = ZylEngine::Tools::getValueFromMap(answer, "channels").getMap();
    mReplyValues["channels"] = Variant(std::move(channels));
    // This is set only after the channels are stored. If the answer holds no readable map the
    // exception skips it, and no half-filled reply goes out.
    mSuccess = true;
}

void GetApplicationUpdatesTask::cleanup()
{
    // Unlike the other tasks, this one sends nothing on failure. The receiver replaces all its
    // channels with those of the reply, so silence keeps the data already loaded from the cache or
    // the archive.
    if (mSuccess)
        broadcastReply();
}

// ---- ListNewCharactersTask

ListNewCharactersTask::ListNewCharactersTask(const std::string& query, const std::string& linkToken,
                                             const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mQuery(query), mLinkToken(linkToken)
{
}

void ListNewCharactersTask::requestCharacters(ValueList& characters)
{
    ValueMap answer;
    // The query name comes from the constructor, so one task class can serve different lists that
    // share an answer format. The version parameter tells the server which format is expected.
    WebServiceConnection::getVars(
        answer,
        apiAddress(mQuery, {{"link-token", mLinkToken}, {"version", std::to_string(WebApi::ListFormatVersion)}}), 80);
    readCharacters(answer, characters);
}

void ListNewCharactersTask::readCharacters(const ValueMap& answer, ValueList& characters)
{
    std::string errorLine;
    // A refusal is thrown here, not logged as in the other tasks, because requestCharacters() has
    // no result to return. The exception skips readOrder() and is dealt with by guarded() in
    // run().
    if (!readSuccess(answer, false, errorLine))
        throw ZylEngine::Exception(errorLine);
    characters = ZylEngine::Tools::getValueFromMap(answer, "characters").getList();
    mUserNames = ZylEngine::Tools::getValueFromMap(answer, "users").getMap();
}

void ListNewCharactersTask::readOrder(const ValueList& characters)
{
    for (const Variant& entry : characters) {
        // The limit applies to the entries collected in mCharacterOrder, so a longer answer is cut
        // and the first ones are kept.
        if (mCharacterOrder.size() >= WebApi::MaxListedCharacters)
            break;
        const ValueMap& character = entry.getMap();
        const int userID = ZylEngine::Tools::getValueFromMap(character, "user-id").getAsInteger();
        const int characterID = ZylEngine::Tools::getValueFromMap(character, "character-id").getAsInteger();
        // The user id and the character id together name a character: user 7 and character 42 give
        // "7-42". The order of the server's list is kept.
        mCharacterOrder.push_back(Variant(std::to_string(userID) + "-" + std::to_string(characterID)));
    }
}

void ListNewCharactersTask::run()
{
    guarded([this] {
        ValueList characters;
        requestCharacters(characters);
        readOrder(characters);
    });
}

void ListNewCharactersTask::cleanup()
{
    // The reply goes out after a failure too, with whatever had been read by then, and this task
    // adds no "success" value to it.
    mReplyValues["character-order"] = Variant(mCharacterOrder);
    mReplyValues["user-names"] = Variant(mUserNames);
    broadcastReply();
}

// ---- GetCharacterDataTask

GetCharacterDataTask::GetCharacterDataTask(int32_t userID, int32_t characterID, const std::string& replyMessage,
                                           const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mUserID(userID), mCharacterID(characterID)
{
}

GetCharacterDataTask::~GetCharacterDataTask() = default;

namespace {

// A path of the archive as a character may name it: relative, no "..", no backslash.
bool isPlainArchivePath(const std::string& path)
{
    // The empty test must come first because path[0] is read in the same condition. A length of
    // 256 is still accepted.
    if (path.empty() || path.size() > 256 || path[0] == '/' || path.find('\\') != std::string::npos)
        return false;
    // Whole parts are compared, so "a/../b" is refused while "a..b/c" passes.
    for (const std::string& part : ZylEngine::Tools::SplitString(path, "/"))
        if (part == ".." || part == ".")
            return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// The pointer leads into the map itself and is valid only while that entry exists; null means the
// key is absent.
const Variant* findValue(const ValueMap& map, const std::string& key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

std::string GetCharacterDataTask::checkCharacterShape(const ValueMap& answer)
{
    // Mended: any value map was read as a character (an error body without "success" counted as
    // one) and the server chose template and compositor files; a character must now be the
    // player's, with the values the gallery reads.
    const Variant* templateID = findValue(answer, "template-id");
    // Presence, type and content are tested in that order, so getAsString() is reached only for a
    // real string. The result is a reason for the log, or empty text when the character passes.
    if (!templateID || templateID->getType() != Variant::ValueType::String || templateID->getAsString() != PlayerTemplate)
        return "its template is not the player's";
    const Variant* values = findValue(answer, "values");
    // The checks below and checkCharacterContent() all read from this map, so its type is settled
    // first.
    if (!values || values->getType() != Variant::ValueType::Map)
        return "it has no values";
    const ValueMap& map = values->getMap();
    // Only the form of the two paths is tested here, on the worker. Whether they name existing
    // files is left to checkCharacterContent(), which asks the engine's services.
    for (const char* key : {"compositor.compositor", "compositor.parameters"}) {
        const Variant* path = findValue(map, key);
        if (!path || path->getType() != Variant::ValueType::String || !isPlainArchivePath(path->getAsString()))
            return std::string("its ") + key + " is not a path of the program's media";
    }
    // The origin later becomes one part of a dotted constant name. A dot in it would add a level:
    // "a.b" would look up "species.veskari.origins.a.b.origin-title".
    const Variant* origin = findValue(map, "character.origin");
    if (!origin || origin->getType() != Variant::ValueType::String || origin->getAsString().empty() ||
        origin->getAsString().find('.') != std::string::npos)
        return "it has no origin";
    const Variant* scale = findValue(map, "compositor.scale");
    if (!scale || scale->getType() != Variant::ValueType::Vector3)
        return "its scale is not a vector";
    return "";
}

std::string GetCharacterDataTask::checkCharacterContent(const ValueMap& answer)
{
    // The direct at() calls and conversions here rely on checkCharacterShape() having accepted the
    // answer; it must run first.
    const ValueMap& values = answer.at("values").getMap();
    auto& core = ZylEngine::Core::Get();
    // A missing service gives null here. Without a resource manager only the program's own two
    // paths are accepted.
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(core.findService("ResourceManager"));
    // The paths the program gives its own characters, or files of its media.
    const std::pair<const char*, const char*> paths[] = {{"compositor.compositor", ProgramCompositor},
                                                         {"compositor.parameters", ProgramParameters}};
    for (const auto& [key, own] : paths) {
        const std::string path = values.at(key).getAsString();
        // The program's own path is compared first and passes without a look into the archive;
        // other paths must exist there.
        if (path != own && (!resources || !resources->resourceFileExists(path)))
            return std::string("its ") + key + " is not in the program's media";
    }
    auto* constants = dynamic_cast<ZylEngine::Services::ConstantsService*>(core.findService("ConstantsService"));
    // An origin counts as known when the constants hold a title text for it. Without the constants
    // service the value stays empty, so the character is refused.
    const Variant& title = constants ? constants->getConstant("species.veskari.origins." +
                                                                   values.at("character.origin").getAsString() +
                                                                   ".origin-title",
                                                               Variant())
                                     : Variant();
    if (title.getType() != Variant::ValueType::String)
        return "its origin is not known";
    return "";
}

void GetCharacterDataTask::run()
{
    // Mended: nothing was caught here, so an exception other than the engine's ended the program.
    guarded([this] {
        ValueMap answer;
        WebServiceConnection::getVars(answer,
                                      apiAddress("get-character-data", {{"user-id", std::to_string(mUserID)},
                                                                         {"character-id", std::to_string(mCharacterID)}}),
                                      80);
        // The map is moved along, as it is not needed here any more. Nothing of the character is
        // built at this point.
        readAnswer(std::move(answer));
    });
}

void GetCharacterDataTask::readAnswer(ValueMap answer)
{
    std::string errorLine;
    // The character's data is the body of the answer itself, so a missing "success" is taken as
    // true and the shape check decides whether it really is a character.
    if (!readSuccess(answer, true, errorLine)) {
        logEvent(errorLine);
        return;
    }
    // A refused character is logged by its ids and the reason; mAnswerRead then stays unset and
    // cleanup() skips the second check.
    const std::string problem = checkCharacterShape(answer);
    if (!problem.empty()) {
        logEvent("The character " + std::to_string(mUserID) + "-" + std::to_string(mCharacterID) + " from " +
                 mHostName + " was dropped: " + problem + ".");
        return;
    }
    mAnswer = std::move(answer);
    // The flag follows the move, so cleanup() touches mAnswer only when it holds an answer that
    // passed the shape check.
    mAnswerRead = true;
}

void GetCharacterDataTask::cleanup()
{
    // Mended: the instance was made on the worker, where making its components is not safe;
    // the worker only reads and checks the answer.
    if (mAnswerRead) {
        // mSuccess is set as the last step inside, so a refusal or an exception while the
        // character is being made leaves the task unsuccessful, and the reply below is still sent.
        guarded([this] {
            const std::string problem = checkCharacterContent(mAnswer);
            if (!problem.empty()) {
                logEvent("The character " + std::to_string(mUserID) + "-" + std::to_string(mCharacterID) + " from " +
                         mHostName + " was dropped: " + problem + ".");
                return;
            }
            // In deferred mode no instance is made: the checked answer goes into the reply as
            // "character-answer" for the receiver to build from. "success" is then true although
            // mCharacter was not filled here, so receivers must look at "character-answer".
            if (mInstanceDeferred) {
                mReplyValues["character-answer"] = Variant(mAnswer);
            } else {
                mCharacter = makeCharacter(mAnswer);
            }
            mSuccess = true;
        });
        // The answer is no longer needed after either path, so its memory is given up before the
        // reply goes out.
        mAnswer.clear();
    }
    if (mReplyMessage.empty())
        return;
    mReplyValues["success"] = Variant(mSuccess);
    mReplyValues["character-id"] = Variant(static_cast<int>(mCharacterID));
    // The character is put into the reply through its Object base. After a failure the value is
    // empty, so listeners should test "success" first.
    mReplyValues["character"] = mSuccess ? Variant(static_cast<ZylEngine::Base::Object*>(mCharacter.get())) : Variant();
    mReplyValues["user-id"] = Variant(static_cast<int>(mUserID));
    broadcastReply();
}

ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> GetCharacterDataTask::makeCharacter(const ValueMap& answer)
{
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> character(new Serkala::SimulationObjectInstance());
    // The instance starts empty and takes everything from the answer, so the answer must have
    // passed both checks before it comes here.
    character->readFromValueMap(answer);
    return character;
}

// ---- GetCharacterThumbnailTask

GetCharacterThumbnailTask::GetCharacterThumbnailTask(int32_t userID, int32_t characterID,
                                                     const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mUserID(userID), mCharacterID(characterID)
{
}

GetCharacterThumbnailTask::~GetCharacterThumbnailTask() = default;

void GetCharacterThumbnailTask::run()
{
    // Any failure of the fetch or the decode leaves success false without a word.
    try {
        Pictures::LimitedStream stream;
        Pictures::fetch(stream, apiAddress("get-character-thumbnail", {{"user-id", std::to_string(mUserID)},
                                                                        {"character-id", std::to_string(mCharacterID)}}));
        // The download leaves the stream at its end; without this the decoder would start reading
        // behind the last byte.
        stream.seek(0);
        // The raw bytes are checked before the decoder sees them. A picture that fails throws and
        // ends in the handler below.
        Pictures::check(stream.getData(), static_cast<size_t>(stream.getSize()));
        ZylEngine::Tools::RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
        image->read(stream, "jpg");
        // The image is stored only once it has been decoded, so mImage never holds a half-read
        // picture.
        mImage = image;
        mSuccess = true;
    } catch (...) {
        mSuccess = false;
    }
}

void GetCharacterThumbnailTask::cleanup()
{
    if (mReplyMessage.empty())
        return;
    // The texture is made here from the image that run() decoded. If that fails the reply says so,
    // even though mSuccess is still true.
    setThumbnailReply(mSuccess ? mImage.get() : nullptr, mUserID);
    mReplyValues["character-id"] = Variant(static_cast<int>(mCharacterID));
    // The image has served its purpose once the texture exists, so it is let go before the
    // listeners are called.
    mImage.release();
    broadcastReply();
}

} // namespace SerkalaCharacterDemo
