// The linked web account on the application object: the token check, the account state with
// its announcements, and the questions that lead to sharing a character.
#include <sys/stat.h>

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/SharingTasks.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// The cast is to a reference, so a service of another type throws std::bad_cast here instead of
// giving a null pointer to be met later.
ZylEngine::Services::MessageService& messageService(SerkalaCharacterDemo& application)
{
    return dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"));
}

// The function returns as soon as the window is shown; the answer arrives later through the
// callback. Anything the answer needs must therefore be kept on the application, as
// mShareCharacter is.
void askYesNo(SerkalaCharacterDemo& application, const std::string& title, const std::string& text,
              void (SerkalaCharacterDemo::*answer)(ZylGUI::GuiElement*, const ZylGUI::ValueList&))
{
    // answeredYes() compares the caption with "Yes" exactly, so a change to these button texts
    // must be made there too.
    ZylGUI::Window* question = application.getDefaultGui().createQuestionWindow(
        title, text, "Yes,No", new ZylGUI::MemberGuiCallback<SerkalaCharacterDemo>(&application, answer),
        ZylEngine::Math::Vector2(300.0f, 100.0f), nullptr);
    question->show(false, true);
}

/// Whether the answer is "Yes"; the answer is logged.
bool answeredYes(SerkalaCharacterDemo& application, const ZylGUI::ValueList& values)
{
    // A callback without values gives an empty caption, which counts as a refusal.
    const std::string caption = values.empty() ? std::string() : values[0].getAsString();
    application.log("Answer: " + caption);
    return caption == "Yes";
}

} // namespace

void SerkalaCharacterDemo::verifyLinkToken()
{
    // A file written by an earlier version may hold the token for anyone to read.
    struct stat status {};
    // The mask 077 picks the rights of group and others: 0644 & 077 is 044, so the file is set to
    // 0600, while 0600 & 077 is 0 and nothing is done. A missing file fails stat() and is passed
    // over.
    if (::stat(getConfigurationFile().c_str(), &status) == 0 && (status.st_mode & 077) != 0)
        ::chmod(getConfigurationFile().c_str(), S_IRUSR | S_IWUSR);
    auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*getService("ResourceManager"));
    // The texture is made before the token is looked at, because setWebAccount() later passes it
    // to the avatar download as the place for the picture.
    mProfileImage = dynamic_cast<ZylGraphics::Texture*>(
        resources.createResource(ZylGraphics::Texture::getClassNameStatic(), std::string()));
    const std::string token = getLinkToken();
    // Without a token there is nothing to ask the server, so the account is reset here and no
    // request is queued. Otherwise the outcome comes later, through VerifyTokenTask::cleanup() and
    // setWebAccount().
    if (token.empty()) {
        messageService(*this).broadcastMessage("Application.WebAccount.OnUnlinked", ValueMap());
        mWebAccountLinked = false;
        mWebAccountID = 0;
        mWebAccountName.clear();
        return;
    }
    RefPointer<VerifyTokenTask> task(new VerifyTokenTask(token));
    task->queue();
}

void SerkalaCharacterDemo::setWebAccount(bool linked, int32_t accountID, const std::string& accountName)
{
    // The state is stored before anything is broadcast, so a listener that asks the application
    // about the account sees the new values.
    mWebAccountLinked = linked;
    mWebAccountID = accountID;
    mWebAccountName = accountName;
    if (!linked) {
        messageService(*this).broadcastMessage("Application.WebAccount.OnUnlinked", ValueMap());
        return;
    }
    ValueMap values;
    values["success"] = Variant(true);
    values["account-id"] = Variant(int(accountID));
    values["account-name"] = Variant(accountName);
    messageService(*this).broadcastMessage("Application.WebAccount.OnLinked", values);
    // The download starts after OnLinked has been announced. The picture has its own message, so
    // listeners must not expect it to be ready when the account is linked.
    RefPointer<DownloadImageTask> avatar(new DownloadImageTask(
        mProfileImage.get(), avatarAddress(WebSite::getAddress(), accountID),
        "Application.WebAccount.OnProfileImageReceived", ValueMap()));
    avatar->queue();
}

void SerkalaCharacterDemo::promptShareCharacter(Serkala::SimulationObjectInstance* character)
{
    // The character is held here because the question is answered after this function has
    // returned; both answer functions take it from this member.
    mShareCharacter = character;
    const std::string site = WebSite::getName();
    // The link state chooses the question and, with it, the function that handles the answer:
    // sharing directly, or opening the link window first.
    if (mWebAccountLinked)
        askYesNo(*this, "Share Character",
                 "Sharing this character will list it on your " + site +
                     " profile and in the community character browser.\r\n\r\nAre you sure you would like to share "
                     "this character with the Serkala community?",
                 &SerkalaCharacterDemo::onShareCharacterPromptAnswered);
    else
        askYesNo(*this, "Link " + site + " Account",
                 "Before you can share your character you must first link the Serkala Character Creation Demo with "
                 "your " +
                     site + " account.\r\n\r\nWould you like to do that now?",
                 &SerkalaCharacterDemo::onLinkAccountPromptAnswered);
}

void SerkalaCharacterDemo::onShareCharacterPromptAnswered(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // Any answer but "Yes" does nothing further; the remembered character stays in
    // mShareCharacter.
    if (answeredYes(*this, values))
        uploadCharacter(mShareCharacter.get());
}

void SerkalaCharacterDemo::onLinkAccountPromptAnswered(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // The window may not exist, so it is tested as well as the answer. It is given the character
    // that the player wanted to share.
    if (answeredYes(*this, values) && mLinkWebAccountWindow)
        mLinkWebAccountWindow->show(mShareCharacter.get());
}

void SerkalaCharacterDemo::uploadCharacter(Serkala::SimulationObjectInstance* character)
{
    // The link state is tested again because the account may have been unlinked while the question
    // was open. The character may be null as well.
    if (!mWebAccountLinked || !character)
        return;
    RefPointer<UploadCharacterTask> task;
    // The constructor copies and renders the character and throws if that fails. Such a failure is
    // reported here, since a task that was never made has no cleanup() to do it; failures after
    // queue() are reported by the task.
    try {
        // The empty reply message means that no reply is broadcast; the player hears of a failed
        // upload through the window alone.
        task = new UploadCharacterTask(getLinkToken(), character, std::string(), ValueMap());
    } catch (const ZylEngine::Exception& e) {
        log("The character could not be prepared for sharing: " + e.getMessage());
        showWebMessage("Share Character", "The character could not be shared.  " + e.getMessage());
        return;
    }
    task->queue();
}

void SerkalaCharacterDemo::unshareCharacter(int32_t characterID, const std::string& replyMessage,
                                            const ValueMap& replyValues)
{
    // The token is read now and stored in the task, so a later change of the link does not alter
    // this request. The outcome comes through the reply message and, on failure, a window.
    RefPointer<UnshareCharacterTask> task(new UnshareCharacterTask(getLinkToken(), characterID, replyMessage, replyValues));
    task->queue();
}

void SerkalaCharacterDemo::showWebMessage(const std::string& title, const std::string& text)
{
    // This is a question window with a single button. No callback is given because nothing depends
    // on the answer.
    ZylGUI::Window* message =
        getDefaultGui().createQuestionWindow(title, text, "OK", nullptr, ZylEngine::Math::Vector2(300.0f, 120.0f), nullptr);
    message->show(false, true);
}

} // namespace SerkalaCharacterDemo
