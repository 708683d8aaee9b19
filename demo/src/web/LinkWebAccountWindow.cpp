// The account-linking window: the steps on the web site, the pasted link token and the linked
// account with its avatar.
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"

#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/LinkToken.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Text/Font.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueMap;

namespace {

const Color NotLinkedColour(1.0f, 0.5f, 0.5f, 1.0f);
// The GUI's ordinary text colour.
const Color PlainTextColour(0.0f, 0.0f, 0.0f, 0.0f);
// The two link colours differ only in opacity, 0.75 at rest and 1 under the pointer.
const Color LinkColour(0.0f, 0.75f, 1.0f, 0.75f);
const Color LinkHoverColour(0.0f, 0.75f, 1.0f, 1.0f);

// Drops the fraction, 123.7 becoming 123, so that the layout is computed from whole units.
int truncated(float value) { return int(value); }

// The widget is needed for its font, which decides the width. Without a font the result is 0 and
// the layout closes up instead of failing.
float textWidth(ZylGUI::Widget* widget, const std::string& text)
{
    ZylGraphics::Font* font = widget->getRenderFont();
    return font ? float(truncated(font->getTextWidth(text))) : 0.0f;
}

// The width is the one at which the text wraps, so it must match the width the widget is given
// afterwards.
float textHeight(ZylGUI::Widget* widget, const std::string& text, float width)
{
    ZylGraphics::Font* font = widget->getRenderFont();
    return font ? float(truncated(font->getTextHeight(text, width))) : 0.0f;
}

} // namespace

LinkWebAccountWindow::LinkWebAccountWindow()
{
    // The order matters: createSteps fills the scrolling container that createLayout makes, and
    // the message handlers use widgets from both, so the listeners are added last.
    createLayout();
    createSteps();
    auto& messages =
        dynamic_cast<ZylEngine::Services::MessageService&>(*SerkalaCharacterDemo::Get().getService("MessageService"));
    using Listener = ZylEngine::Base::MemberFunctionMessageListener<LinkWebAccountWindow>;
    messages.addListener("Application.WebAccount.OnLinked", new Listener(this, &LinkWebAccountWindow::onWebAccountLinked));
    messages.addListener("Application.WebAccount.OnUnlinked",
                         new Listener(this, &LinkWebAccountWindow::onWebAccountUnlinked));
    messages.addListener("Application.WebAccount.OnProfileImageReceived",
                         new Listener(this, &LinkWebAccountWindow::onProfileImageReceived));
}

// Builds the window from top to bottom. y is the top of the current row and grows by each row's
// height plus a gap; W and H are the inner width and height.
void LinkWebAccountWindow::createLayout()
{
    ZylGUI::Window* window = mWindow.get();
    window->setSize(600.0f, 400.0f);
    window->centerX();
    window->centerY();
    window->setText("Link Account");
    window->setModal(true);
    window->setMovable(false);
    window->setCloseable(false);
    // Read only after setSize, because every position below is derived from it.
    const ZylGUI::Rectangle client = window->getClientRectangle();
    const float W = float(truncated(client.getWidth()));
    const float H = float(truncated(client.getHeight()));
    using Callback = ZylGUI::MemberGuiCallback<LinkWebAccountWindow>;

    auto* intro = window->createWidget<ZylGUI::TextWidget>();
    const std::string introText = "Linking the Serkala Character Creation Demo to your " + WebSite::getName() +
                                  " account will allow you to upload and share your created characters.";
    intro->setText(introText);
    intro->setWrap(true);
    const float T = textHeight(intro, introText, W - 10.0f);
    intro->setPosition(5.0f, 10.0f);
    intro->setSize(W - 10.0f, T);
    // The intro starts at 10, so the next row lies 15 below its end: a height of 30 ends at 40 and
    // puts the steps at 55.
    float y = T + 25.0f;

    mSteps = window->createWidget<ZylGUI::ScrollingContainerWidget>();
    mSteps->setPosition(5.0f, y);
    mSteps->setSize(W - 10.0f, 150.0f);
    mSteps->setScrollMode(0);
    // The container's height of 150 plus a gap of 5.
    y += 155.0f;

    auto* tokenLabel = window->createWidget<ZylGUI::TextWidget>();
    // The 15 high label is set 5 lower to sit in the middle of the 25 high field.
    tokenLabel->setPosition(5.0f, y + 5.0f);
    tokenLabel->setSize(200.0f, 15.0f);
    tokenLabel->setText("Application Link Token:");
    mTokenField = window->createWidget<ZylGUI::TextEntryWidget>();
    mTokenField->setPosition(210.0f, y);
    // Starting at 210, the field ends at W - 90, which leaves 5 before the Paste button; the
    // button in turn ends 5 before the edge.
    mTokenField->setSize(W - 300.0f, 25.0f);
    // The field holds only the mask that showToken writes, so it is locked; a token comes in
    // through the Paste button.
    mTokenField->setLocked(true);
    // Wider than a valid token, so the mask of an overlong paste can still be longer than that of
    // any acceptable one.
    mTokenField->setMaxCharacters(int(LinkToken::MaximumLength) * 4);
    mPasteButton = window->createWidget<ZylGUI::ButtonWidget>();
    mPasteButton->setPosition(W - 85.0f, y);
    mPasteButton->setSize(80.0f, 25.0f);
    mPasteButton->setText("Paste");
    mPasteButton->setCallback(new Callback(this, &LinkWebAccountWindow::onPasteClicked), "Default");
    y += 35.0f;

    auto* accountLabel = window->createWidget<ZylGUI::TextWidget>();
    accountLabel->setPosition(5.0f, y + 5.0f);
    accountLabel->setSize(200.0f, 15.0f);
    accountLabel->setText("Linked Account:");
    mAvatar = window->createWidget<ZylGUI::ImageWidget>();
    mAvatar->setPosition(210.0f, y);
    mAvatar->setSize(50.0f, 50.0f);
    mAccountName = window->createWidget<ZylGUI::TextWidget>();
    // The avatar spans 210 to 260, so the name begins 5 to its right.
    mAccountName->setPosition(265.0f, y + 5.0f);
    mAccountName->setSize(400.0f, 60.0f);
    mAccountName->setText("Not Linked");
    mAccountName->setColor(NotLinkedColour);
    mClearButton = window->createWidget<ZylGUI::ButtonWidget>();
    // The button ends at y + 50, level with the lower edge of the avatar.
    mClearButton->setPosition(265.0f, y + 25.0f);
    mClearButton->setSize(80.0f, 25.0f);
    mClearButton->setText("Clear");
    mClearButton->setCallback(new Callback(this, &LinkWebAccountWindow::onClearClicked), "Default");

    mCloseButton = window->createWidget<ZylGUI::ButtonWidget>();
    // Placed from the window's bottom and not from y, so it stays 5 above the edge whatever height
    // the intro takes.
    mCloseButton->setPosition(W - 85.0f, H - 30.0f);
    mCloseButton->setSize(80.0f, 25.0f);
    mCloseButton->setText("Close");
    mCloseButton->setCallback(new Callback(this, &LinkWebAccountWindow::onCloseClicked), "Default");
}

// Fills the scrolling container. The first step is one line made of three widgets, so that only
// the address in the middle acts as a link; the others are wrapped texts stacked by their measured
// heights.
void LinkWebAccountWindow::createSteps()
{
    const std::string address = WebSite::getAddress();
    const float C = float(truncated(mSteps->getClientRectangle().getWidth()));
    // Creates a wrapped text without position or size: the caller has to measure it first and then
    // place it.
    auto text = [&](const std::string& content) {
        auto* widget = mSteps->createWidget<ZylGUI::TextWidget>();
        widget->setText(content);
        widget->setWrap(true);
        return widget;
    };
    using Callback = ZylGUI::MemberGuiCallback<LinkWebAccountWindow>;

    const std::string startText = "Step 1:  Open ";
    auto* start = text(startText);
    const float A = textWidth(start, startText);
    start->setPosition(5.0f, 5.0f);
    start->setSize(A, 15.0f);

    mSiteLink = text(address);
    // Starts exactly where the first text ends. With A = 90 that is 95, and an address 150 wide
    // puts the closing text at 245.
    mSiteLink->setPosition(A + 5.0f, 5.0f);
    mSiteLink->setSize(C - 10.0f, 15.0f);
    mSiteLink->setColor(LinkColour);
    mSiteLink->setCallback(new Callback(this, &LinkWebAccountWindow::onSiteLinkClicked), "onMouseReleased");
    mSiteLink->setCallback(new Callback(this, &LinkWebAccountWindow::onSiteLinkEnter), "onMouseEnter");
    mSiteLink->setCallback(new Callback(this, &LinkWebAccountWindow::onSiteLinkLeave), "onMouseLeave");

    const std::string endText = " in your web browser and log into your account.";
    auto* end = text(endText);
    // Measured on the link itself, as its own font determines where the closing text must begin.
    const float L = textWidth(mSiteLink.get(), address);
    end->setPosition(A + 5.0f + L, 5.0f);
    end->setSize(textWidth(end, endText), 15.0f);

    const std::string step2 = "Step 2: Click the 'profile' link in the header at the top of the screen.";
    const std::string step3 = "Step 3: Locate the 'Application Link Token' panel in the right hand column, and click "
                              "the 'Reveal Token' button.";
    const std::string step4 = "Step 4: Click the 'Copy' button to copy your application link token into your "
                              "clipboard, then click the 'Paste' button in the window below.";
    auto* second = text(step2);
    const float S2 = textHeight(second, step2, C - 10.0f);
    second->setPosition(5.0f, 35.0f);
    second->setSize(C - 10.0f, S2);
    auto* third = text(step3);
    const float S3 = textHeight(third, step3, C - 10.0f);
    // Each step begins 10 below the end of the one before. With S2 = 15 and S3 = 30 the second
    // ends at 50, the third starts at 60 and the fourth at 100.
    third->setPosition(5.0f, S2 + 45.0f);
    third->setSize(C - 10.0f, S3);
    auto* fourth = text(step4);
    const float S4 = textHeight(fourth, step4, C - 10.0f);
    fourth->setPosition(5.0f, S2 + 45.0f + S3 + 10.0f);
    fourth->setSize(C - 10.0f, S4);
    // Comes last, when all the steps have their final place and size.
    mSteps->updateScrollRange();
}

// Brings the window up to date with the application's state each time it opens. A character passed
// in is kept until hide, which offers it for sharing if an account is linked by then; null means
// that none is waiting.
void LinkWebAccountWindow::show(Serkala::SimulationObjectInstance* waitingCharacter)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    mWindow->show(false, true);
    showToken(application.getLinkToken());
    showAccount(application.isWebAccountLinked(), application.getWebAccountName());
    // Has to follow showAccount, which empties the avatar.
    if (application.isWebAccountLinked())
        mAvatar->setImage(application.getProfileImage());
    mWaitingCharacter = waitingCharacter;
}

void LinkWebAccountWindow::hide()
{
    mWindow->hide(false);
    // The member is cleared before the prompt, so a further hide does not offer the character
    // twice. This local reference keeps it alive meanwhile. If no account is linked, the character
    // is dropped without a prompt.
    ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> waiting = mWaitingCharacter;
    mWaitingCharacter.release();
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    if (waiting && application.isWebAccountLinked())
        application.promptShareCharacter(waiting.get());
}

void LinkWebAccountWindow::showToken(const std::string& token)
{
    // Only the length is passed on: a token of three characters shows as three mask characters,
    // and its text does not reach the widget.
    mTokenField->setText(std::string(token.size(), MaskCharacter));
}

void LinkWebAccountWindow::showAccount(bool linked, const std::string& accountName)
{
    mAccountName->setText(linked ? accountName : std::string("Not Linked"));
    mAccountName->setColor(linked ? PlainTextColour : NotLinkedColour);
    // Empties the avatar in both cases, so the former account's picture does not stand beside a
    // new name. The cast tells the compiler which type of null pointer is meant.
    mAvatar->setImage(static_cast<ZylGraphics::Texture*>(nullptr));
}

void LinkWebAccountWindow::onPasteClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // If the clipboard yields no text, this stays empty: the field is cleared and isWellFormed
    // refuses the token.
    std::string text;
    ZylEngine::Platform::getClipboardText(text);
    showToken(text);
    // A text that is not a token of the site is shown (masked) and goes no further.
    if (LinkToken::isWellFormed(text, LinkToken::getMarker()))
        application.setLinkToken(text);
}

// Only the field is emptied here. The account name and avatar change when the unlinked message
// arrives, just as a paste shows a name only after the linked message.
void LinkWebAccountWindow::onClearClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    showToken(std::string());
    SerkalaCharacterDemo::Get().clearLinkToken();
}

// Closing goes through hide so that a waiting character is still offered.
void LinkWebAccountWindow::onCloseClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&) { hide(); }

void LinkWebAccountWindow::onSiteLinkClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    ZylEngine::Platform::OpenURL(WebSite::getAddress());
    mWindow->setFocused(nullptr);
}

void LinkWebAccountWindow::onSiteLinkEnter(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    mSiteLink->setColor(LinkHoverColour);
}

void LinkWebAccountWindow::onSiteLinkLeave(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    mSiteLink->setColor(LinkColour);
}

void LinkWebAccountWindow::onWebAccountLinked(const std::string&, const ValueMap& values)
{
    // A message without a name shows an empty one. The avatar stays blank until
    // OnProfileImageReceived brings it.
    showAccount(true, ZylEngine::Tools::getValueFromMap(values, "account-name", ZylEngine::Tools::Variant(std::string()))
                          .getAsString());
}

void LinkWebAccountWindow::onWebAccountUnlinked(const std::string&, const ValueMap&) { showAccount(false, ""); }

void LinkWebAccountWindow::onProfileImageReceived(const std::string&, const ValueMap& values)
{
    const auto found = values.find("texture");
    // The type is tested before getRefCounted is called; a missing or different value leaves the
    // present avatar as it is.
    if (found == values.end() || !found->second.isRefCounted())
        return;
    // An avatar of an account no longer linked (its download outlived a Clear or a new token)
    // would put a stranger's face over the current name: only the current account's is shown.
    const SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    auto* texture = dynamic_cast<ZylGraphics::Texture*>(found->second.getRefCounted());
    // Compares the pointers themselves, so the application must already hold this very texture as
    // its profile image when the message is sent.
    if (texture && application.isWebAccountLinked() && texture == application.getProfileImage())
        mAvatar->setImage(texture);
}

} // namespace SerkalaCharacterDemo
