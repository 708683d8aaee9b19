// The settings dialog.
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Vector2;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Builds a modal dialog for window size, music, background, post effects, shadows and the linked
// web account. The constructor creates the widgets once, fills the lists and chooses the window
// size entry; show() brings the other lists and the account line up to date at each opening. A
// choice in a list calls its handler, which hands the setting to the application at once, with no
// confirming step. Two messages come back the other way: the account's picture has arrived, or the
// renderer kept its old window size.
const ZylGUI::Color NotLinkedColor(1.0f, 0.5f, 0.5f, 1.0f);

/// The window sizes offered, smallest first.
const Vector2 ResolutionCandidates[] = {Vector2(1280.0f, 720.0f),  Vector2(1366.0f, 768.0f),
                                        Vector2(1600.0f, 900.0f),  Vector2(1920.0f, 1080.0f),
                                        Vector2(2560.0f, 1440.0f), Vector2(3840.0f, 2160.0f)};

/// Element 2 of a select callback's values: the chosen entry's value.
Variant chosenValue(const ZylGUI::ValueList& values) { return values.size() > 2 ? values[2] : Variant(); }

} // namespace

// The order of the entries added here is a contract with show(), which selects by position, and
// their values are a contract with the handlers, which read them back. A changed list needs a look
// at both.
SettingsWindow::SettingsWindow()
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    mWindow->setSize(595.0f, 295.0f);
    mWindow->centerX();
    mWindow->centerY();
    mWindow->setText("Settings");
    mWindow->setModal(true);
    // With this way of closing turned off, the Close and Link buttons hide the window through
    // their handlers.
    mWindow->setCloseable(false);
    mWindow->setMovable(false);

    using Callback = ZylGUI::MemberGuiCallback<SettingsWindow>;
    using Handler = void (SettingsWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    // The widget is returned for the account name, whose text and colour change later; the other
    // labels are never touched again.
    auto label = [&](const std::string& text, float x, float y, float width) {
        auto* widget = mWindow->createWidget<ZylGUI::TextWidget>();
        widget->setText(text);
        widget->setPosition(x, y);
        widget->setSize(width, 15.0f);
        return widget;
    };
    // Rows lie 30 units apart. The label starts 5 units below the top of its list, so that its 15
    // units sit in the middle of the list's 25: row 2 has its list at y 65 and its label at y 70.
    auto row = [&](int index, const std::string& text, Handler handler) {
        label(text, 5.0f, 10.0f + 30.0f * float(index), 120.0f);
        auto* select = mWindow->createWidget<ZylGUI::SelectWidget>();
        select->setPosition(220.0f, 5.0f + 30.0f * float(index));
        select->setSize(320.0f, 25.0f);
        select->setCallback(new Callback(this, handler), "Default");
        return select;
    };
    mResolutionSelect = row(0, "Window Resolution:", &SettingsWindow::onResolutionSelected);
    mResolutionSelect->setLayoutName("Window Resolution");
    mMusicSelect = row(1, "Music:", &SettingsWindow::onMusicSelected);
    mBackgroundSelect = row(2, "Background:", &SettingsWindow::onBackgroundSelected);
    mPostEffectsSelect = row(3, "Post Effects:", &SettingsWindow::onPostEffectsSelected);
    mShadowsSelect = row(4, "Shadows:", &SettingsWindow::onShadowsSelected);

    // Offered sizes: those that fit the display in both directions; the stored one is chosen.
    const Vector2 display = ZylEngine::Platform::getPrimaryDisplayResolution();
    bool automatic = true;
    Vector2 stored;
    application.getWindowedResolution(automatic, stored);
    // In automatic mode the stored size is dropped, so that a size left from earlier does not
    // select its entry.
    if (automatic)
        stored = Vector2();
    // Auto carries an empty Variant; its type None is how onResolutionSelected() tells it from a
    // real size.
    mResolutionSelect->addEntry("Auto", "", Variant());
    // The counter starts at 1 because Auto holds position 0. The selection stays 0 when no offered
    // size equals the stored one.
    int counter = 1, selection = 0;
    for (const Vector2& candidate : ResolutionCandidates) {
        if (candidate.x <= display.x && candidate.y <= display.y) {
            mResolutionSelect->addEntry(ZylEngine::Tools::IntToString(int(candidate.x)) + " x " +
                                            ZylEngine::Tools::IntToString(int(candidate.y)),
                                        "", Variant(candidate));
            if (candidate.x == stored.x && candidate.y == stored.y)
                selection = counter;
        }
        // The counter also grows for sizes left out, yet still matches the entry's position: width
        // and height both grow down the candidate list, so those that do not fit come last. On a
        // 1920 x 1080 display four sizes are added, and a stored 1600 x 900 gives selection 3. A
        // candidate added out of order would break this.
        ++counter;
    }
    mResolutionSelect->setSelected(selection, false);

    // Off must stay first here and in the shadows list, since show() selects position 1 for
    // enabled and 0 for disabled.
    mMusicSelect->addEntry("Off", "", Variant(false));
    mMusicSelect->addEntry("On", "", Variant(true));
    // The strings go unchanged to setBackdropScene(). show() compares the current scene with the
    // second one, so a scene of any other name appears as Simple.
    mBackgroundSelect->addEntry("Simple", "", Variant("SimpleBackdropScene"));
    mBackgroundSelect->addEntry("Fancy", "", Variant("FancyBackdropScene"));
    // These numbers are the case labels in onPostEffectsSelected() and equal the positions that
    // show() selects.
    mPostEffectsSelect->addEntry("None", "", Variant(0));
    mPostEffectsSelect->addEntry("Scene Bloom", "", Variant(1));
    mPostEffectsSelect->addEntry("Strong Scene Bloom", "", Variant(2));
    mShadowsSelect->addEntry("Off", "", Variant(false));
    mShadowsSelect->addEntry("On", "", Variant(true));

    label("Link " + WebSite::getName() + " Account:", 5.0f, 160.0f, 195.0f);
    mAccountImage = mWindow->createWidget<ZylGUI::ImageWidget>();
    mAccountImage->setPosition(220.0f, 155.0f);
    mAccountImage->setSize(50.0f, 50.0f);
    mAccountNameText = label("Not Linked", 275.0f, 160.0f, 220.0f);
    mAccountNameText->setColor(NotLinkedColor);
    mLinkButton = mWindow->createWidget<ZylGUI::ButtonWidget>();
    mLinkButton->setText("Link...");
    mLinkButton->setPosition(460.0f, 155.0f);
    mLinkButton->setSize(80.0f, 25.0f);
    mLinkButton->setCallback(new Callback(this, &SettingsWindow::onLinkAccountPressed), "Default");
    mCloseButton = mWindow->createWidget<ZylGUI::ButtonWidget>();
    mCloseButton->setText("Close");
    mCloseButton->setLayoutName("Close");
    mCloseButton->setPosition(460.0f, 215.0f);
    mCloseButton->setSize(80.0f, 25.0f);
    mCloseButton->setCallback(new Callback(this, &SettingsWindow::onClosePressed), "Default");

    // The listeners are added once the widgets exist, because onProfileImageReceived() writes to
    // mAccountImage. The cast to a reference throws std::bad_cast for a service of another type,
    // where a pointer cast would give null.
    dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"))
        .addListener("Application.WebAccount.OnProfileImageReceived",
                     new ZylEngine::Base::MemberFunctionMessageListener<SettingsWindow>(
                         this, &SettingsWindow::onProfileImageReceived));
    // Mended: a window size the renderer could not apply ended the program; now it keeps its
    // size, and the player is told here.
    dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"))
        .addListener("Renderer.OnDisplayModeKept", new ZylEngine::Base::MemberFunctionMessageListener<SettingsWindow>(
                                                       this, &SettingsWindow::onDisplayModeKept));
}

// Gives up the widgets this class holds itself; mWindow is not released here.
SettingsWindow::~SettingsWindow()
{
    mAccountImage.release();
    mCloseButton.release();
    mLinkButton.release();
    mAccountNameText.release();
    mShadowsSelect.release();
    mPostEffectsSelect.release();
    mBackgroundSelect.release();
    mMusicSelect.release();
    mResolutionSelect.release();
}

// The same widgets serve every opening, so each state has to be set both ways, on and off, linked
// and not linked. A branch that skipped a widget would leave what the previous opening showed.
void SettingsWindow::show()
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    mMusicSelect->setSelected(application.getMusicEnabled() ? 1 : 0, false);
    mBackgroundSelect->setSelected(application.getBackdropScene() == "FancyBackdropScene" ? 1 : 0, false);
    mShadowsSelect->setSelected(application.getShadowsEnabled() ? 1 : 0, false);
    // The configuration keeps the bloom strength, not the entry: the strong entry writes 0.5.
    int bloom = 0;
    if (application.getBloomEnabled()) {
        // This value remains if reading the option throws, and it leads to the plain bloom entry.
        float strength = 0.3f;
        try {
            strength = application.getConfigurationOption("graphics.post-effects.bloom.strength", Variant(0.3f)).getAsFloat();
        } catch (const ZylEngine::Exception&) {
        }
        // The limit lies between the two strengths, so a small rounding difference cannot change
        // the entry: 0.5 gives entry 2, 0.3 gives entry 1.
        bloom = strength >= 0.45f ? 2 : 1;
    }
    mPostEffectsSelect->setSelected(bloom, false);
    if (application.isWebAccountLinked()) {
        mAccountNameText->setText(application.getWebAccountName());
        mAccountNameText->setColor(ZylGUI::Color(0.0f, 0.0f, 0.0f, 0.0f));
        mAccountImage->setImage(application.getProfileImage());
    } else {
        mAccountNameText->setText("Not Linked");
        mAccountNameText->setColor(NotLinkedColor);
        // Clears the picture of an account that was linked at an earlier opening. The cast gives
        // the null pointer the same type as in the linked branch.
        mAccountImage->setImage(static_cast<ZylGraphics::Texture*>(nullptr));
    }
    mWindow->show(false, true);
}

// An empty Variant asks for automatic sizing; chosenValue() also returns one when the callback
// brings fewer than three values. Engine exceptions end here in the log and do not pass out
// through the GUI callback.
void SettingsWindow::onResolutionSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    const Variant value = chosenValue(values);
    try {
        if (value.getType() == Variant::ValueType::None)
            SerkalaCharacterDemo::Get().setWindowedResolution(true, Vector2());
        else
            SerkalaCharacterDemo::Get().setWindowedResolution(false, value.getAsVector2());
    } catch (const ZylEngine::Exception& e) {
        SerkalaCharacterDemo::Get().log("The window size cannot be set: " + e.getMessage());
    }
}

// Expects the size still in force under "kept-width" and "kept-height"; a missing number is shown
// as 0. With 1600 and 900 the message ends in "1600 x 900."
void SettingsWindow::onDisplayModeKept(const std::string&, const ValueMap& values)
{
    auto size = [&](const char* width, const char* height) {
        return std::to_string(ZylEngine::Tools::getValueFromMap(values, width, Variant(0)).getAsInteger()) + " x " +
               std::to_string(ZylEngine::Tools::getValueFromMap(values, height, Variant(0)).getAsInteger());
    };
    // The renderer's log line says why.
    SerkalaCharacterDemo::Get().showWebMessage("Window Resolution",
                                               "The new window size could not be applied.  The window keeps its size of " +
                                                   size("kept-width", "kept-height") + ".");
}

void SettingsWindow::onMusicSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    SerkalaCharacterDemo::Get().setMusicEnabled(chosenValue(values).getAsBool());
}

// Passes on the entry's stored scene name, not the visible "Simple" or "Fancy".
void SettingsWindow::onBackgroundSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    SerkalaCharacterDemo::Get().setBackdropScene(chosenValue(values).getAsString());
}

// The first flag turns bloom on and the third is set for the strong entry alone. show() has no
// entry number to read back and works it out from the strength.
void SettingsWindow::onPostEffectsSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    switch (chosenValue(values).getAsInteger()) {
    case 0:
        SerkalaCharacterDemo::Get().setBloom(false, false, false);
        break;
    case 1:
        SerkalaCharacterDemo::Get().setBloom(true, false, false);
        break;
    case 2:
        SerkalaCharacterDemo::Get().setBloom(true, false, true);
        break;
    // A number without an entry leaves the bloom as it is.
    default:
        break;
    }
}

void SettingsWindow::onShadowsSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    SerkalaCharacterDemo::Get().setShadowsEnabled(chosenValue(values).getAsBool());
}

// This modal window is hidden before the other is shown, so the two are not open together. Without
// a link window the button just closes the settings.
void SettingsWindow::onLinkAccountPressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    mWindow->hide(false);
    // No character waits to be shared: the user is back at the menu when the window closes.
    if (LinkWebAccountWindow* linking = SerkalaCharacterDemo::Get().getLinkWebAccountWindow())
        linking->show();
}

// Nothing is stored or undone on closing, because the handlers have already passed each choice on.
void SettingsWindow::onClosePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&) { mWindow->hide(false); }

// Updates the picture without waiting for the next show(), which would take it from the
// application anyway.
void SettingsWindow::onProfileImageReceived(const std::string&, const ValueMap& values)
{
    auto found = values.find("texture");
    ZylGraphics::Texture* texture = nullptr;
    // The type is checked before the object is taken out, and the cast gives null for anything but
    // a texture. A missing key also leaves the pointer null, which ends the method below.
    if (found != values.end() && found->second.getType() == Variant::ValueType::RefCounted)
        texture = dynamic_cast<ZylGraphics::Texture*>(found->second.getRefCounted());
    // Only the avatar of the account linked now: a download that outlived a Clear or a new
    // token belongs to someone else.
    const SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Addresses are compared, not picture contents, so the application must already hold this very
    // texture as its profile image when the message is sent.
    if (!texture || !application.isWebAccountLinked() || texture != application.getProfileImage())
        return;
    mAccountImage->setImage(texture);
}

} // namespace SerkalaCharacterDemo
