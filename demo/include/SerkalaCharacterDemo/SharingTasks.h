// The requests that act on the linked web account: sharing a character, withdrawing one, and
// checking the link token.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Tools/Buffer.h"

namespace SerkalaCharacterDemo {

/// Shares a character under the account of the link token (a multipart POST). The constructor
/// works on the main thread on a clone of the character: its clothes on, its file text, the
/// fourteen form fields and both pictures rendered and read back; `run` encodes and sends. A
/// failure shows a message window with the site's message.
class UploadCharacterTask : public WebRequestTask {
public:
    static constexpr const char* Query = "upload-character";

    UploadCharacterTask(const std::string& linkToken, Serkala::SimulationObjectInstance* character,
                        const std::string& replyMessage, const ZylEngine::Tools::ValueMap& replyValues);
    ~UploadCharacterTask() override;
    void run() override;
    void cleanup() override;

    const std::map<std::string, std::string>& getFormFields() const { return mFormFields; }
    /// The form fields read from a character, by field name.
    static std::map<std::string, std::string> readFormFields(const Serkala::SimulationObjectInstance& character);

private:
    std::string mLinkToken;
    ZylEngine::Tools::RefPointer<ZylEngine::Tools::Buffer> mCharacterData;
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mThumbnailImage;
    ZylEngine::Tools::RefPointer<ZylGraphics::Image> mCharacterImage;
    std::map<std::string, std::string> mFormFields;
    /// The site's message (or what went wrong on the way) after a failure.
    std::string mFailure;
};

/// Withdraws a shared character of the token's account. Answers "success" (and "message"
/// after a failure); a failure also shows a message window with the site's message.
class UnshareCharacterTask : public WebRequestTask {
public:
    UnshareCharacterTask(const std::string& linkToken, int32_t characterID, const std::string& replyMessage,
                         const ZylEngine::Tools::ValueMap& replyValues);
    void run() override;
    void cleanup() override;

private:
    std::string mLinkToken;
    int32_t mCharacterID;
    std::string mFailure;
};

/// Checks the link token and learns its account; `cleanup` hands the result to the
/// application's account state.
class VerifyTokenTask : public WebRequestTask {
public:
    explicit VerifyTokenTask(const std::string& linkToken);
    void run() override;
    void cleanup() override;

    int32_t getUserID() const { return mUserID; }
    const std::string& getUserName() const { return mUserName; }
    /// Reads a verify answer: true with the account's id and name, false (logged) otherwise.
    /// Throws the engine's exception for an answer of the wrong shape.
    bool readAnswer(const ZylEngine::Tools::ValueMap& answer);

private:
    std::string mLinkToken;
    int32_t mUserID = 0;
    std::string mUserName;
};

} // namespace SerkalaCharacterDemo
