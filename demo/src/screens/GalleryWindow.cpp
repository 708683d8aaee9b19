// The community gallery's window: the tabs of lists, the rows of characters with their
// thumbnails as they arrive, the preview of the chosen one and the view and unshare buttons.
#include "SerkalaCharacterDemo/GalleryState.h"

#include "DemoSupport.h"
#include "PreviewScene.h"
#include "Serkala/SimulationPosition.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "SerkalaCore/ApplicationStateManager.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/RenderQueue.h"

#include <chrono>
#include <initializer_list>

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// One gallery tab: the label on the button and the query word that requestCharacterList passes to
// the list task.
struct Tab {
    const char* text;
    const char* query;
};
// The position in this table is the tab's identity: the constructor stores it as the entry's
// value, onTabSelected reads it back into mSelectedTab, and requestCharacterList uses it as an
// index. The count 4 is written out in both the constructor's loop and that index check, so a new
// tab has to be added in all three places.
const Tab Tabs[] = {{"Recent Uploads", "list-new-characters"},
                    {"Random", "list-random-characters"},
                    {"Friends", "list-friend-characters"},
                    {"My Characters", "list-my-characters"}};

// The key under which a list request's number travels in its reply values.
const char* const RequestNumberKey = "gallery-request";

ZylEngine::Services::MessageService& messageService()
{
    // A cast to a reference throws std::bad_cast when the service has another type, so callers get
    // a usable service or an exception. The destructor uses a pointer cast instead, which it can
    // test.
    return dynamic_cast<ZylEngine::Services::MessageService&>(*SerkalaCharacterDemo::Get().getService("MessageService"));
}

void logLine(const std::string& text)
{
    SerkalaCharacterDemo::Get().log(text);
}

template <class T>
T* widgetIn(ZylGUI::Window& window, const char* className)
{
    // The cast is not checked at run time, so className must name the same widget type as T.
    return static_cast<T*>(window.createWidget(className));
}

// A value of the entry map, or the fallback when it is absent.
const Variant& entryValue(const ValueMap& map, const char* key, const Variant& fallback)
{
    return ZylEngine::Tools::getValueFromMap(map, key, fallback);
}

/// Once the list is built, its character rows go by "Gallery <user>-<character>" in the GUI's
/// layout report, for the program that drives a scripted run.
void nameRows(ZylGUI::ImageListWidget& list)
{
    for (size_t i = 0; i < list.getEntryCount(); ++i) {
        ZylGUI::ImageListWidgetEntry* entry = list.getEntry(int(i));
        const Variant& value = entry->getValue();
        // Player header rows carry only "user-id" in their value, so they fail this test and get
        // no layout name.
        if (value.getType() == Variant::ValueType::Map && value.getMap().count("object-id"))
            entry->setLayoutName("Gallery " + value.getMap().at("object-id").getAsString());
    }
}

} // namespace

// Builds the window hidden and asks for no characters itself; rows come only after
// requestCharacterList has been answered and buildCharacterRows is called. The callbacks and
// listeners made here hold a raw pointer to this object, which is why the destructor has to undo
// them.
BrowseGalleryWindow::BrowseGalleryWindow(BrowseGalleryState* state) : mState(state)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    mWindow = application.getDefaultGui().createWindow(true);
    mWindow->setText("Community Gallery");
    mWindow->setModal(true);
    mWindow->setResizeable(false);
    mWindow->setMovable(false);
    mWindow->setCloseable(false);

    mTabList = widgetIn<ZylGUI::HorizontalListWidget>(*mWindow, "HorizontalListWidget");
    for (int i = 0; i < 4; ++i)
        mTabList->addEntry(new ZylGUI::HorizontalListEntry(Tabs[i].text, "", Variant(i), false));
    // Selected before the callback is attached, so preselecting the first tab cannot reach
    // onTabSelected and start a request from inside the constructor.
    mTabList->setSelected(0, true, true);
    mTabList->setCallback(new ZylGUI::MemberGuiCallback<BrowseGalleryWindow>(this, &BrowseGalleryWindow::onTabSelected),
                          "Default");

    mStatusText = widgetIn<ZylGUI::TextWidget>(*mWindow, "TextWidget");
    mStatusText->setText("Retrieving characters from " + WebSite::getName() + "...");
    mStatusText->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
    mStatusText->setVerticalAlignment(ZylGraphics::TextAlignCenter);
    // Multiplying by this colour keeps red, green and blue and halves the opacity: a text alpha of
    // 1.0 becomes 0.5.
    mStatusText->setColor(mStatusText->getRenderColor() * Color(1.0f, 1.0f, 1.0f, 0.5f));
    mStatusText->setFont("Italics");

    mCharacterList = widgetIn<ZylGUI::ImageListWidget>(*mWindow, "ImageListWidget");
    mCharacterList->setCallback(
        new ZylGUI::MemberGuiCallback<BrowseGalleryWindow>(this, &BrowseGalleryWindow::onCharacterSelected), "Default");
    mCharacterList->setImageWidth(120.0f);
    mCharacterList->setHeaderImageLeftPadding(100.0f);
    mCharacterList->setHeaderImageSize(50.0f);

    // The three buttons differ only in member, text and handler. The text also becomes the layout
    // name, so changing a label changes the name the button has in the layout report.
    auto button = [&](RefPointer<ZylGUI::ButtonWidget>& target, const char* text,
                      void (BrowseGalleryWindow::*callback)(ZylGUI::GuiElement*, const ZylGUI::ValueList&)) {
        target = widgetIn<ZylGUI::ButtonWidget>(*mWindow, "ButtonWidget");
        target->setText(text);
        target->setLayoutName(text);
        target->setSize(80.0f, 25.0f);
        target->setCallback(new ZylGUI::MemberGuiCallback<BrowseGalleryWindow>(this, callback), "Default");
    };
    button(mViewButton, "View", &BrowseGalleryWindow::onViewClicked);
    mViewButton->setEnabled(false);
    button(mUnshareButton, "Unshare", &BrowseGalleryWindow::onUnshareClicked);
    mUnshareButton->setEnabled(false);
    button(mBackButton, "Back", &BrowseGalleryWindow::onBackClicked);
    // Gives the window its size; the client rectangle read below depends on it.
    layOut();
    // The construction's positions: View flush right, Back flush left.
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    // These two calls replace the positions layOut has just set. In a client area 540 wide, View
    // moves from x 455 to 460 and Back from 5 to 0; the next onResized puts layOut's values back.
    mViewButton->setPosition(client.getWidth() - 80.0f, client.getHeight() - 25.0f);
    mBackButton->setPosition(0.0f, client.getHeight() - 25.0f);
    mWindow->hide(false);

    using Listener = ZylEngine::Base::MemberFunctionMessageListener<BrowseGalleryWindow>;
    // The order must match the names array in the destructor, which pairs each listener with its
    // message by index alone.
    const std::pair<const char*, Listener::Function> listeners[] = {
        {ListReply, &BrowseGalleryWindow::onCharacterListReceived},
        {UnsharedReply, &BrowseGalleryWindow::onCharacterUnshared},
        {DataReply, &BrowseGalleryWindow::onCharacterDataReceived},
        {ThumbnailReply, &BrowseGalleryWindow::onCharacterThumbnailReceived},
        {UserThumbnailReply, &BrowseGalleryWindow::onUserThumbnailReceived}};
    for (const auto& [name, function] : listeners) {
        // mListeners owns the listener and the service is handed the raw pointer, so the listener
        // must stay in mListeners until it has been removed from the service.
        mListeners.emplace_back(new Listener(this, function));
        messageService().addListener(name, mListeners.back().get());
    }
}

// Goes from the outside in: first the listeners, so that no reply can reach a window being taken
// apart, then the preview in the scene, the cached characters and pictures, the question window,
// the widget references and last the window itself.
BrowseGalleryWindow::~BrowseGalleryWindow()
{
    // Mended: the window's listeners stayed on the message service after it was gone, five per
    // gallery visit.
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(
            SerkalaCharacterDemo::Get().findService("MessageService"))) {
        // Same order as the listeners table in the constructor; index i here has to name the
        // message that mListeners[i] was added for.
        const char* names[] = {ListReply, UnsharedReply, DataReply, ThumbnailReply, UserThumbnailReply};
        for (size_t i = 0; i < mListeners.size(); ++i)
            messages->removeListener(names[i], mListeners[i].get());
    }
    dropShownCharacter();
    mCharacterOrder.clear();
    mUserNames.clear();
    mCharacterData.clear();
    mCharacterAnswers.clear();
    mCharacterThumbnails.clear();
    mUserThumbnails.clear();
    // A window that has no manager is not destroyed through one; only the reference to it is
    // dropped. The main window below is treated the same way.
    if (mQuestionWindow && mQuestionWindow->getGuiManager())
        mQuestionWindow->getGuiManager()->destroyWindow(mQuestionWindow.get());
    mQuestionWindow.release();
    mTabList.release();
    mCharacterList.release();
    mStatusText.release();
    mViewButton.release();
    mBackButton.release();
    mUnshareButton.release();
    if (mWindow && mWindow->getGuiManager())
        mWindow->getGuiManager()->destroyWindow(mWindow.get());
    mWindow.release();
}

// Sizes the window from the display height, then places the widgets from the client area that
// results. With a client area of 540 by 1000, the tabs take y 10 to 50, the list 55 to 970 and the
// buttons 975 to 1000; Back spans x 5 to 85, Unshare 370 to 450 and View 455 to 535, which keeps
// gaps of 5 throughout.
void BrowseGalleryWindow::layOut()
{
    const Vector2 display = displaySize();
    mWindow->setSize(550.0f, display.y - 35.0f);
    mWindow->setPosition(20.0f, 0.0f);
    mWindow->centerY();
    // Read after setSize, since the widgets are placed relative to the new client area and not the
    // old one.
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    const float cw = client.getWidth(), ch = client.getHeight();
    mTabList->setPosition(0.0f, 10.0f);
    mTabList->setSize(cw, 40.0f);
    mStatusText->setPosition(0.0f, ch * 0.5f - 10.0f);
    mStatusText->setSize(cw, 20.0f);
    mCharacterList->setPosition(0.0f, 55.0f);
    mCharacterList->setSize(cw, ch - 85.0f);
    mViewButton->setPosition(cw - 85.0f, ch - 25.0f);
    mUnshareButton->setPosition(cw - 170.0f, ch - 25.0f);
    mBackButton->setPosition(5.0f, ch - 25.0f);
}

// The preview stands in the state's scene and not in the window, so hiding the window alone would
// leave the character visible. mShownObjectId is kept, so showing the same character again takes a
// forced selection.
void BrowseGalleryWindow::hide()
{
    mWindow->hide(false);
    dropShownCharacter();
}

// The new size passed in is ignored because layOut asks for the display size itself.
void BrowseGalleryWindow::onResized(float, float) { layOut(); }

// Takes the preview out of the scene in the reverse order of showCharacter: the character is
// deactivated while its node is still in the scene, then the node is removed. Without a state or
// scene only the references are let go. It can be called repeatedly, as a released preview fails
// both tests.
void BrowseGalleryWindow::dropShownCharacter()
{
    if (mShownCharacter && mShownCharacter->isActiveClient() && mState && mState->getScene())
        mShownCharacter->deactivteClient(*mState->getScene(), nullptr);
    if (mShownNode && mState && mState->getScene())
        mState->getScene()->removeSceneNode(mShownNode.get());
    mShownNode.release();
    mShownCharacter.release();
}

// Empties the visible list at once and queues a request for the chosen tab. mCharacterOrder keeps
// the previous list until the answer arrives, and mListReceived is false for that time.
void BrowseGalleryWindow::requestCharacterList()
{
    startRows();
    mStatusText->setVisible(true);
    // An index outside the table falls back to the first tab's query.
    const char* query = mSelectedTab >= 0 && mSelectedTab < 4 ? Tabs[mSelectedTab].query : Tabs[0].query;
    mWaitingForList = true;
    mListReceived = false;
    // Mended: an older list's answer arriving after a newer request replaced the newer list; each
    // request now carries a number and only the newest one's answer is taken.
    static int lastRequestNumber = 0;
    // The counter is static and so shared by successive gallery windows: an answer meant for an
    // earlier window carries a number that a later window's request does not have.
    mListRequestNumber = ++lastRequestNumber;
    (new ListNewCharactersTask(query, SerkalaCharacterDemo::Get().getLinkToken(), ListReply,
                               {{RequestNumberKey, Variant(mListRequestNumber)}}))
        ->queue();
}

// The tab entry's value, its index in Tabs, arrives as "selection-value" in the first map.
// Choosing a tab starts a new request even when it is the tab already shown.
void BrowseGalleryWindow::onTabSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.empty() || values[0].getType() != Variant::ValueType::Map)
        return;
    mSelectedTab = entryValue(values[0].getMap(), "selection-value", Variant(0)).getAsInteger();
    requestCharacterList();
}

// Splits a "<user>-<character>" key: "5-12" gives 5 and 12. With more or fewer than two parts, as
// in "5" or "5-12-3", it returns false and leaves both outputs untouched.
bool BrowseGalleryWindow::splitKey(const std::string& key, int32_t& userID, int32_t& characterID)
{
    const ZylEngine::Tools::StringList parts = ZylEngine::Tools::SplitString(key, "-");
    if (parts.size() != 2)
        return false;
    userID = ZylEngine::Tools::StringToInt(parts[0]);
    characterID = ZylEngine::Tools::StringToInt(parts[1]);
    return true;
}

// Replaces the order and the player names with those of the answer, then asks for whatever the
// caches lack. The characters' replies come back through the two character handlers, which fill
// the caches or shorten the order, and buildCharacterRows turns the result into rows.
void BrowseGalleryWindow::onCharacterListReceived(const std::string&, const ValueMap& values)
{
    // Requests are numbered from 1 upwards, so an answer without a number reads as -1 and matches
    // none of them.
    if (entryValue(values, RequestNumberKey, Variant(-1)).getAsInteger() != mListRequestNumber)
        return;
    try {
        mUserNames.clear();
        mCharacterOrder.clear();
        // names stays null when the player map is absent or of another type; the loop is then
        // skipped and the list ends up empty.
        const auto users = values.find("user-names");
        const ValueMap* names = users != values.end() && users->second.getType() == Variant::ValueType::Map
                                    ? &users->second.getMap()
                                    : nullptr;
        // Mended: every player the answer named was kept and asked for an avatar, thousands for
        // one character; only the players of listed characters are kept, as many as characters.
        if (const auto order = values.find("character-order");
            names && order != values.end() && order->second.getType() == Variant::ValueType::List)
            for (const Variant& key : order->second.getList()) {
                if (mCharacterOrder.size() >= WebApi::MaxListedCharacters)
                    break;
                int32_t user = 0, character = 0;
                // A character must split into its two ids, and its player must be named: a row
                // without its player's row cannot be shown.
                if (key.getType() != Variant::ValueType::String || !splitKey(key.getAsString(), user, character))
                    continue;
                // The name map is keyed by the player's id as decimal text: for the character
                // "5-12" the name is looked up under "5".
                const auto name = names->find(std::to_string(user));
                if (name == names->end() || name->second.getType() != Variant::ValueType::String)
                    continue;
                mUserNames[user] = name->second.getAsString();
                mCharacterOrder.push_back(key.getAsString());
            }
    } catch (const ZylEngine::Exception& e) {
        logLine("The gallery's list could not be read: " + WebApi::loggable(e.getMessage()));
        // An exception can come after some characters were already taken, so the partly read list
        // is thrown away and the answer counts as an empty list.
        mCharacterOrder.clear();
        mUserNames.clear();
    }
    // Set for an empty or unreadable answer too, since an answer has come either way.
    mListReceived = true;
    // mBuiltRows indexes into mCharacterOrder, which has just been replaced, so row building must
    // start again from zero.
    startRows();

    for (const std::string& key : mCharacterOrder) {
        int32_t user = 0, character = 0;
        // The result needs no test: only keys that split correctly were put into the order above.
        splitKey(key, user, character);
        // The caches outlive a change of tab, so a character already seen in another list is not
        // fetched again. An answer still waiting to be made into an instance counts as present.
        if (!mCharacterData.count(key) && !mCharacterAnswers.count(key)) {
            RefPointer<GetCharacterDataTask> task(new GetCharacterDataTask(user, character, DataReply, {}));
            // Makes the reply carry the character's raw answer, which onCharacterDataReceived
            // stores for buildCharacterRows.
            task->setInstanceDeferred(true);
            task->queue();
        }
        if (!mCharacterThumbnails.count(key))
            (new GetCharacterThumbnailTask(user, character, ThumbnailReply, {}))->queue();
    }
    // mUserNames holds one entry per player, so a player with several listed characters is asked
    // for once in this loop.
    for (const auto& [user, name] : mUserNames)
        mUserThumbnails.request(user);
}

// Removes a character that cannot be shown, so that buildCharacterRows does not wait for it. With
// the order "5-12", "5-13", "7-2" and one row built, dropping "5-13" moves "7-2" to index 1, the
// next to build, while dropping "5-12" changes nothing. A key that is not in the order is ignored.
void BrowseGalleryWindow::dropFromOrder(const std::string& key)
{
    for (auto it = mCharacterOrder.begin(); it != mCharacterOrder.end(); ++it)
        if (*it == key) {
            // A row in the list stays (its character and thumbnail have come, so no failure of
            // them follows).
            if (size_t(it - mCharacterOrder.begin()) < mBuiltRows)
                return;
            mCharacterOrder.erase(it);
            return;
        }
}

void BrowseGalleryWindow::onCharacterDataReceived(const std::string&, const ValueMap& values)
{
    // Rebuilds the key in the form used by mCharacterOrder, so ids 5 and 12 give "5-12". A late
    // reply for another tab's character is still cached under its key.
    const std::string key = std::to_string(entryValue(values, "user-id", Variant(0)).getAsInteger()) + "-" +
                            std::to_string(entryValue(values, "character-id", Variant(0)).getAsInteger());
    // The instance is made later, a few a frame (buildCharacterRows).
    const Variant& answer = entryValue(values, "character-answer", Variant());
    // A failed character has to leave the order, because rows are built strictly in sequence and
    // one missing answer would hold back all rows after it.
    if (entryValue(values, "success", Variant(false)).getAsBool() && answer.getType() == Variant::ValueType::Map)
        mCharacterAnswers[key] = answer.getMap();
    else
        dropFromOrder(key);
}

void BrowseGalleryWindow::onCharacterThumbnailReceived(const std::string&, const ValueMap& values)
{
    const std::string key = std::to_string(entryValue(values, "user-id", Variant(0)).getAsInteger()) + "-" +
                            std::to_string(entryValue(values, "character-id", Variant(0)).getAsInteger());
    const Variant& thumbnail = entryValue(values, "thumbnail", Variant());
    // The dynamic cast gives null for a counted object that is not a texture, and the character is
    // then dropped just as after a failed download.
    auto* texture = thumbnail.isRefCounted() ? dynamic_cast<ZylGraphics::Texture*>(thumbnail.getRefCounted()) : nullptr;
    if (entryValue(values, "success", Variant(false)).getAsBool() && texture)
        mCharacterThumbnails[key] = texture;
    else
        dropFromOrder(key);
}

void BrowseGalleryWindow::onUserThumbnailReceived(const std::string&, const ValueMap& values)
{
    const int32_t user = mUserThumbnails.receive(values);
    // The list is built without waiting for avatars: one that comes later fills its player's rows.
    for (size_t i = 0; i < mCharacterList->getEntryCount(); ++i) {
        ZylGUI::ImageListWidgetEntry* row = mCharacterList->getEntry(int(i));
        const Variant& value = row->getValue();
        // Character rows carry "user-id" as well; the header test keeps the avatar from replacing
        // the thumbnails of that player's characters.
        if (row->getHeader() && value.getType() == Variant::ValueType::Map &&
            entryValue(value.getMap(), "user-id", Variant(0)).getAsInteger() == user)
            row->setTexture(mUserThumbnails.find(user));
    }
}

// Tells whether each listed character has its thumbnail and either an instance or a waiting
// answer. It says nothing about rows already built, and it is true for an empty order.
bool BrowseGalleryWindow::isCharacterListComplete() const
{
    // Mended: the list waited for every player's avatar as well; avatars fill in as they come.
    for (const std::string& key : mCharacterOrder)
        if ((!mCharacterData.count(key) && !mCharacterAnswers.count(key)) || !mCharacterThumbnails.count(key))
            return false;
    return true;
}

// Resets everything tied to the visible rows: the list, both selection buttons and the building
// position. The cached characters and pictures stay, and so does the preview, until the next
// selection replaces it.
void BrowseGalleryWindow::startRows()
{
    mCharacterList->clearEntries();
    // A one-character marker that no "<user>-<character>" key equals, so the first selection in
    // the new list is not mistaken for the character already shown.
    mShownObjectId = std::string(1, char(255));
    mViewButton->setEnabled(false);
    mUnshareButton->setEnabled(false);
    mBuiltRows = 0;
    // Zero stands for no player yet, so the first character's player gets a header row.
    mPreviousUser = 0;
}

// Adds one character's row, preceded by a header when the player changes. The caller must have put
// the instance and the thumbnail under key beforehand. For "5-12", "5-13", "7-2" the list gets
// five entries, header 5, two rows, header 7 and one row, while mBuiltRows counts only the three
// characters. Returns false, with nothing added, if the character cannot be described.
bool BrowseGalleryWindow::appendRow(const std::string& key)
{
    // 0 when no account is linked; the "unshare" value below checks for it, so no row is offered
    // for unsharing then.
    const int32_t account = SerkalaCharacterDemo::Get().isWebAccountLinked() ? SerkalaCharacterDemo::Get().getWebAccountID() : 0;
    const Color faint = mCharacterList->getRenderColor() * Color(1.0f, 1.0f, 1.0f, 0.5f);
    const bool first = mBuiltRows == 0;
    Serkala::SimulationObjectInstance* character = mCharacterData[key].get();
    int32_t user = 0, id = 0;
    splitKey(key, user, id);
    RefPointer<ZylGUI::ImageListWidgetEntry> row;
    ValueMap entry;
    try {
        auto text = [&](const char* name) { return character->getValue(name).getAsString(); };
        const std::string primary = ZylEngine::Tools::CapitalizeString(text("compositor.primary-bloodline"));
        const std::string secondary = ZylEngine::Tools::CapitalizeString(text("compositor.secondary-bloodline"));
        const std::string line1 = "Veskari " + ZylEngine::Tools::CapitalizeString(text("compositor.sex")) + " " +
                                  (primary == secondary ? primary : primary + "/" + secondary);
        std::string quote = ZylEngine::Tools::TrimString(text("character.quote"), " \t\r\n");
        // An empty quote gets no marks, so the row does not show a bare pair of them.
        if (!quote.empty())
            quote = "\"" + quote + "\"";
        // This map is the row's value and comes back on selection: onCharacterSelected and
        // showCharacter read the id, the instance and the unshare flag from it, and nameRows reads
        // "object-id".
        entry = {{"object-id", Variant(key)},
                 {"simulation-object", Variant(static_cast<ZylEngine::Base::Object*>(character))},
                 {"user-id", Variant(static_cast<int>(user))},
                 {"character-id", Variant(static_cast<int>(id))},
                 {"unshare", Variant(account != 0 && user == account)}};
        // Texts from the site are cut to what a row shows (the creation pages' limits).
        row = new ZylGUI::ImageListWidgetEntry(shownText(Serkala::SerkalaCore::getCharacterName(character), 128), "",
                                               mCharacterThumbnails[key].get(), Variant(entry), first, false);
        row->addLine(new ZylGUI::ImageListEntryLine(shownText(line1, 128), "Italics", faint, ZylGraphics::TextAlignLeft));
        row->addLine(new ZylGUI::ImageListEntryLine(shownText(text("character.description"), 300), "",
                                                    Color(0.0f, 0.0f, 0.0f, 0.0f), ZylGraphics::TextAlignLeft));
        // The limit covers the two added marks as well, which leaves 200 for the quote itself.
        row->addLine(new ZylGUI::ImageListEntryLine(shownText(quote, 202), "Italics", Color(0.0f, 0.0f, 0.0f, 0.0f),
                                                    ZylGraphics::TextAlignCenter));
    } catch (const ZylEngine::Exception& e) {
        // A character the program cannot describe is left out rather than ending the program.
        logLine("The gallery left out the character " + key + ": " + WebApi::loggable(e.getMessage()));
        return false;
    }
    // Done only after the row was made without an exception, so a character that is left out does
    // not leave its player's header behind. Only neighbours are compared: players in the order 5,
    // 7, 5 get three headers.
    if (user != mPreviousUser) {
        mCharacterList->addEntry(new ZylGUI::ImageListWidgetEntry(
            shownText(mUserNames[user], 128), "", mUserThumbnails.find(user),
            Variant(ValueMap{{"user-id", Variant(static_cast<int>(user))}}), false, true));
        mPreviousUser = user;
    }
    mCharacterList->addEntry(row.get());
    ++mBuiltRows;
    if (first) {
        // Passes the first character through the normal selection handler, in the shape it
        // expects: the entry map as the second value and no force flag.
        onCharacterSelected(mCharacterList.get(), ValueList{Variant(0), Variant(entry)});
        mViewButton->setEnabled(true);
    }
    return true;
}

// Adds rows until the order is used up, the time is spent or the next character is still missing
// something. It returns true only when all rows are there, and a later call goes on from
// mBuiltRows. An empty order finishes at once.
bool BrowseGalleryWindow::buildCharacterRows(double seconds)
{
    // Mended: the whole list, every character's instance with it, was made in one frame once the
    // last answer had come, which held that frame for as long as all of them took. Rows are
    // added in list order as their character and thumbnail are there, while the frame's time
    // allows, and the first character goes into the preview as soon as its row is there.
    const auto start = std::chrono::steady_clock::now();
    auto spent = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (mBuiltRows < mCharacterOrder.size()) {
        // Time is checked between rows and not within one, so a single slow character can run past
        // the limit. A limit of 0 builds nothing.
        if (spent() >= seconds)
            return false;
        // A copy, because dropFromOrder erases the string from mCharacterOrder while the key is
        // still in use.
        const std::string key = mCharacterOrder[mBuiltRows];
        if (!mCharacterThumbnails.count(key))
            return false;
        if (!mCharacterData.count(key)) {
            const auto answer = mCharacterAnswers.find(key);
            if (answer == mCharacterAnswers.end())
                return false;
            try {
                // The right side is evaluated before the map is indexed, so an exception leaves no
                // empty entry under key and the count below recognises the failure.
                mCharacterData[key] = GetCharacterDataTask::makeCharacter(answer->second);
            } catch (const ZylEngine::Exception& e) {
                logLine("The gallery left out the character " + key + ": " + WebApi::loggable(e.getMessage()));
            }
            // Used up whether or not an instance was made; after a failure a later list will ask
            // for the character again.
            mCharacterAnswers.erase(answer);
            if (!mCharacterData.count(key)) {
                // Shortens the order instead of advancing mBuiltRows, so the same index now names
                // the next character and the loop still moves towards its end.
                dropFromOrder(key);
                continue;
            }
        }
        // Taken before appendRow raises the count. If the first character is left out, the next
        // one is still treated as the first.
        const bool first = mBuiltRows == 0;
        if (!appendRow(key))
            dropFromOrder(key);
        else if (first)
            return mBuiltRows == mCharacterOrder.size() && finishRows(); // the preview takes the frame
    }
    return finishRows();
}

// Returns true so that buildCharacterRows can use it directly as its result. The rows are named
// only now, when the list has its final entries.
bool BrowseGalleryWindow::finishRows()
{
    mCharacterList->setEnabled(true);
    nameRows(*mCharacterList);
    return true;
}

void BrowseGalleryWindow::onCharacterSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // The second value is the chosen row's map; the optional third one forces the preview to be
    // rebuilt.
    if (values.size() < 2 || values[1].getType() != Variant::ValueType::Map)
        return;
    const ValueMap& entry = values[1].getMap();
    // A user row carries no character.
    if (!entry.count("object-id"))
        return;
    const bool force = values.size() > 2 && values[2].getAsBool();
    showCharacter(entry, force);
    logLine("Gallery shows: " + mShownObjectId);
    // Kept for onUnshareAnswer, which receives only the text of the pressed button and no
    // character.
    mSelectedCharacterId = entryValue(entry, "character-id", Variant(0)).getAsInteger();
    mUnshareButton->setEnabled(entryValue(entry, "unshare", Variant(false)).getAsBool());
    mViewButton->setEnabled(true);
}

// Replaces the preview with a clone of the row's character. Choosing the character already shown
// does nothing unless forced, which avoids cloning and activating it again.
void BrowseGalleryWindow::showCharacter(const ValueMap& entry, bool force)
{
    const std::string objectId = entryValue(entry, "object-id", Variant(std::string())).getAsString();
    if (objectId == mShownObjectId && !force)
        return;
    dropShownCharacter();
    // Set before the character is made, so one that fails to show is not tried again by choosing
    // it a second time without force.
    mShownObjectId = objectId;
    const Variant& object = entryValue(entry, "simulation-object", Variant());
    auto* character = object.isRefCounted() || object.isObject()
                          ? dynamic_cast<Serkala::SimulationObjectInstance*>(object.getRefCounted())
                          : nullptr;
    if (!character || !mState || !mState->getScene())
        return;
    try {
        // The clone takes the position and the activation, so the instance kept in mCharacterData
        // for the list stays as it was.
        mShownCharacter = character->clone();
        const float y = mShownCharacter->getValue("compositor.scale").getAsVector3().y;
        Serkala::SimulationPosition position;
        // The vertical offset grows with the character's scale: -60 at a scale of 1.0 and -72 at
        // 1.2.
        position.setPosition(Vector3(0.3f, -60.0f * y, -1.0f));
        position.setOrientation(turnAbout(-30.0f, false));
        mShownCharacter->setPositionClient(position, nullptr);
        mShownNode = mState->getScene()->createSceneNode();
        mState->getScene()->addSceneNode(mShownNode.get());
        mShownCharacter->activateClient(mShownNode.get(), nullptr);
    } catch (const ZylEngine::Exception& e) {
        logLine("The gallery cannot show the character " + objectId + ": " + WebApi::loggable(e.getMessage()));
        // The exception may come when the clone or the node already exists, so whatever was set up
        // is taken down again.
        dropShownCharacter();
    }
}

void BrowseGalleryWindow::onViewClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    // The button can be enabled while there is no preview, for instance when showCharacter caught
    // an exception.
    if (!mShownCharacter)
        return;
    auto* view = new ViewCharacterState(ValueMap());
    // Holds a counted reference to the new state while it is given its character and handed to the
    // state manager.
    RefPointer<Serkala::ApplicationState> held(view);
    // The view gets a copy of its own, because this window deactivates and releases its preview
    // when it is hidden or another row is chosen.
    RefPointer<Serkala::SimulationObjectInstance> clone(mShownCharacter->clone());
    view->setCharacter(clone.get());
    SerkalaCharacterDemo::Get().getStateManager().pushStateNextFrame(view);
}

void BrowseGalleryWindow::onBackClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    SerkalaCharacterDemo::Get().getStateManager().popStateNextFrame();
}

// Asks before anything is removed; the request itself is sent from onUnshareAnswer. A question
// left from an earlier click is destroyed first, so there is at most one.
void BrowseGalleryWindow::onUnshareClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    auto& gui = SerkalaCharacterDemo::Get().getDefaultGui();
    if (mQuestionWindow && mQuestionWindow->getGuiManager())
        mQuestionWindow->getGuiManager()->destroyWindow(mQuestionWindow.get());
    mQuestionWindow = gui.createQuestionWindow(
        "Unshare Character",
        "Unsharing will remove this character from the " + WebSite::getName() +
            " gallery.\r\n\r\nAre you sure you wish to unshare this character?",
        "Yes,No", new ZylGUI::MemberGuiCallback<BrowseGalleryWindow>(this, &BrowseGalleryWindow::onUnshareAnswer),
        Vector2(300.0f, 100.0f), nullptr);
    mQuestionWindow->show(false, true);
}

void BrowseGalleryWindow::onUnshareAnswer(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // The answer is compared with the button text from "Yes,No" above, so the two must be changed
    // together. Any other answer, or none, leaves the character shared.
    if (values.empty() || values[0].getAsString() != "Yes")
        return;
    SerkalaCharacterDemo::Get().unshareCharacter(mSelectedCharacterId, UnsharedReply, ValueMap());
}

void BrowseGalleryWindow::onCharacterUnshared(const std::string&, const ValueMap&)
{
    // The reply's values are not read, so the list is requested again whatever the outcome.
    // Characters already cached are not fetched a second time.
    requestCharacterList();
}

} // namespace SerkalaCharacterDemo
