// The requests on the linked web account: upload, unshare and the token check.
#include "SerkalaCharacterDemo/SharingTasks.h"

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterFile.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylNetworking/WebServiceConnection.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// The character's value as text; a value it does not hold is empty text.
std::string textOf(const Serkala::SimulationObjectInstance& character, const std::string& name)
{
    // The type is tested before the conversion because a value the character lacks comes back as
    // None and has to reach the form as empty text.
    const Variant value = character.getValue(name);
    return value.getType() == Variant::ValueType::None ? std::string() : value.getAsString();
}

/// The message of a failure answer's "error" map, fit for a window (empty when there is none).
std::string serverMessage(const ValueMap& answer)
{
    // Each level is tested before it is opened, since the answer may hold no error map or no
    // message. All these cases give empty text, and the windows then show their general sentence
    // alone.
    const auto error = answer.find("error");
    if (error == answer.end() || error->second.getType() != Variant::ValueType::Map)
        return std::string();
    const ValueMap& map = error->second.getMap();
    const auto message = map.find("message");
    if (message == map.end())
        return std::string();
    // A message that cannot be turned into text counts as no message; the failure itself is still
    // reported by cleanup().
    try {
        return WebApi::loggable(message->second.getAsString());
    } catch (const ZylEngine::Exception&) {
        return std::string();
    }
}

/// A texture read back into an image.
RefPointer<ZylGraphics::Image> readBack(ZylGraphics::Texture* texture)
{
    // The null test turns a failed rendering into an exception, which leaves the
    // UploadCharacterTask constructor and is caught in uploadCharacter().
    RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    if (!texture)
        throw ZylEngine::Exception("The character picture could not be rendered");
    texture->save(*image);
    return image;
}

RefPointer<ZylEngine::Tools::Buffer> encodeJPEG(const ZylGraphics::Image& image)
{
    // The encoder writes into a stream that ends with this function, so the bytes are handed to
    // the buffer before returning.
    ZylEngine::IO::MemoryStream stream;
    image.write(stream, "jpg");
    RefPointer<ZylEngine::Tools::Buffer> buffer(new ZylEngine::Tools::Buffer());
    buffer->setCopy(reinterpret_cast<const unsigned char*>(stream.getData()), static_cast<unsigned int>(stream.getSize()));
    return buffer;
}

} // namespace

// ---- UploadCharacterTask

UploadCharacterTask::UploadCharacterTask(const std::string& linkToken, Serkala::SimulationObjectInstance* character,
                                         const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mLinkToken(linkToken)
{
    // All work that needs the character or the renderer happens in this constructor, on the
    // caller's thread. run() then uses only the stored text, form fields and images. Every failure
    // here is an exception, so a task that exists is ready to queue.
    if (!character)
        throw ZylEngine::Exception("No character to share");
    // Mended: the clothes were switched on in the caller's character, which another state
    // may show; a clone carries them.
    RefPointer<Serkala::SimulationObjectInstance> clone(character->clone());
    // This must precede the text and both renderings, so that the uploaded data and the two
    // pictures agree about the clothes.
    clone->setValue("compositor.clothes-enabled", Variant(true));
    const std::string text = CharacterFile::toText(*clone);
    // The buffer takes text.size() bytes, without a terminating zero.
    mCharacterData = new ZylEngine::Tools::Buffer();
    mCharacterData->setCopy(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    mFormFields = readFormFields(*clone);
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // The rendered texture is a temporary that lives to the end of the whole statement, so the
    // plain pointer from get() stays valid while readBack() copies the picture out. The same holds
    // for the larger picture below.
    mThumbnailImage =
        readBack(application.renderCharacterThumbnail(clone.get(), ZylEngine::Math::Vector2(256.0f, 256.0f)).get());
    mCharacterImage =
        readBack(application.renderCharacterImage(clone.get(), ZylEngine::Math::Vector2(512.0f, 1024.0f)).get());
}

UploadCharacterTask::~UploadCharacterTask() = default;

std::map<std::string, std::string> UploadCharacterTask::readFormFields(const Serkala::SimulationObjectInstance& character)
{
    // Every field is sent with each upload; a value the character does not hold goes as empty text
    // and is not left out.
    std::map<std::string, std::string> fields;
    // The field name is the value's name without its prefix: "origin" is read from
    // "character.origin".
    for (const char* name : {"name", "fathers-name", "mothers-name", "origin", "species", "sex", "primary-bloodline",
                             "secondary-bloodline"})
        fields[name] = textOf(character, std::string("character.") + name);
    // The colour is not held as text, so it bypasses textOf() and is sent in its hexadecimal form,
    // or empty when none is chosen.
    const Variant colour = character.getValue("character.favorite-color");
    fields["favorite-color"] =
        colour.getType() == Variant::ValueType::None ? std::string() : colour.getAsColor().getHex();
    fields["description"] = textOf(character, "character.description");
    fields["quote"] = textOf(character, "character.quote");
    fields["application-name"] = textOf(character, "metadata.application-name");
    fields["application-version"] = textOf(character, "metadata.application-version");
    fields["character-version"] = textOf(character, "metadata.character-version");
    return fields;
}

// This has its own handlers instead of guarded(), because the text of an exception must also reach
// mFailure, from which cleanup() builds the player's message.
void UploadCharacterTask::run()
{
    // It is called from the handlers below, where a second exception would leave run(). A failing
    // log is therefore ignored.
    auto logError = [](const std::string& text) noexcept {
        try {
            ZylEngine::Core::Get().log(text, ZylEngine::Services::Error);
        } catch (...) {
        }
    };
    try {
        // The token is passed as a leading parameter, so it stands before "&query=" in the
        // address. The form fields and files travel in the posted body.
        const std::string address = apiAddress(Query, {}, {{"link-token", mLinkToken}});
        ZylNetworking::WebServiceConnection::Files files;
        files["character-data"] = mCharacterData;
        // The JPEG encoding is done here, not in the constructor, to keep it off the caller's
        // thread; an encoding error is then handled like a failed request.
        files["thumbnail-image"] = encodeJPEG(*mThumbnailImage);
        files["character-image"] = encodeJPEG(*mCharacterImage);
        ValueMap answer;
        ZylNetworking::WebServiceConnection::postVars(answer, address, mFormFields, files, 80);
        std::string errorLine;
        // With false as the default, an answer lacking "success" counts as a failure. On success
        // the early return leaves mFailure empty.
        if (readSuccess(answer, false, errorLine)) {
            mSuccess = true;
            return;
        }
        // The log gets the full line with host and error code, while the player is shown only the
        // server's message.
        logEvent(errorLine);
        mFailure = serverMessage(answer);
    } catch (const ZylEngine::Exception& e) {
        // The client's texts name host and path, never the query with the token.
        const std::string message = WebApi::loggable(e.getMessage());
        logError("Exception encoutnered in " + mHostName + " API request. Query: upload-character, Message: " + message);
        mFailure = message;
    } catch (...) {
        // There is no text to pass on here, so mFailure stays empty and the window shows only the
        // general sentence.
        logError("Unknown Exception encoutnered in " + mHostName + " API request. Query: upload-character");
    }
}

void UploadCharacterTask::cleanup()
{
    // The reply reports failures as well as successes, but broadcastReply() sends nothing when the
    // task was given no reply message.
    mReplyValues["success"] = Variant(mSuccess);
    broadcastReply();
    // Mended: a failed upload told the player nothing.
    if (!mSuccess)
        SerkalaCharacterDemo::Get().showWebMessage(
            "Share Character", "The character could not be shared." + (mFailure.empty() ? "" : "  " + mFailure));
}

// ---- UnshareCharacterTask

UnshareCharacterTask::UnshareCharacterTask(const std::string& linkToken, int32_t characterID,
                                           const std::string& replyMessage, const ValueMap& replyValues)
    : WebRequestTask(replyMessage, replyValues), mLinkToken(linkToken), mCharacterID(characterID)
{
}

void UnshareCharacterTask::run()
{
    // The `return` inside leaves only the lambda. If the request throws, mFailure is not set, so
    // the window shows its general sentence without a reason.
    guarded([this] {
        ValueMap answer;
        ZylNetworking::WebServiceConnection::getVars(
            answer,
            apiAddress("unshare-character",
                       {{"link-token", mLinkToken}, {"character-id", std::to_string(mCharacterID)}}),
            80);
        std::string errorLine;
        if (readSuccess(answer, false, errorLine)) {
            mSuccess = true;
            return;
        }
        logEvent(errorLine);
        mFailure = serverMessage(answer);
    });
}

void UnshareCharacterTask::cleanup()
{
    mReplyValues["success"] = Variant(mSuccess);
    // Listeners find "message" only after a failure, and it is empty when the server gave no
    // usable reason.
    if (!mSuccess)
        mReplyValues["message"] = Variant(mFailure);
    broadcastReply();
    // Mended: a failed unshare told the player nothing.
    if (!mSuccess)
        SerkalaCharacterDemo::Get().showWebMessage(
            "Unshare Character", "The character could not be unshared." + (mFailure.empty() ? "" : "  " + mFailure));
}

// ---- VerifyTokenTask

VerifyTokenTask::VerifyTokenTask(const std::string& linkToken)
    : WebRequestTask(std::string(), ValueMap()), mLinkToken(linkToken)
{
}

// Returns false for a refused token. For an accepted one both the id and the name must be
// readable; a conversion that throws leaves the function without a result.
bool VerifyTokenTask::readAnswer(const ValueMap& answer)
{
    std::string errorLine;
    if (!readSuccess(answer, false, errorLine)) {
        logEvent(errorLine);
        return false;
    }
    mUserID = int32_t(ZylEngine::Tools::getValueFromMap(answer, "user-id").getAsInteger());
    mUserName = ZylEngine::Tools::getValueFromMap(answer, "user-name").getAsString();
    return true;
}

void VerifyTokenTask::run()
{
    guarded([this] {
        ValueMap answer;
        ZylNetworking::WebServiceConnection::getVars(answer, apiAddress("verify-token", {{"link-token", mLinkToken}}),
                                                     80);
        // If the request or readAnswer() throws, this assignment does not take place and mSuccess
        // keeps the value it had.
        mSuccess = readAnswer(answer);
    });
}

void VerifyTokenTask::cleanup()
{
    // Mended: the answer for a token the user has since replaced or cleared could arrive after
    // the current token's and unlink the account just linked (or link a cleared one); only the
    // answer for the token still stored decides.
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    if (mLinkToken != application.getLinkToken())
        return;
    // A refused token and a failed request both arrive here as false, and setWebAccount() then
    // announces the account as unlinked.
    application.setWebAccount(mSuccess, mUserID, mUserName);
}

} // namespace SerkalaCharacterDemo
