// The "About" dialog: the project slides, the development team and the supporters.
#include "SerkalaCharacterDemo/AboutWindow.h"

#include "DemoSupport.h"
#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Text/Font.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const ZylGUI::Color LinkColor(0.0f, 0.75f, 1.0f, 0.75f);
// The same colour as LinkColor but fully opaque, so a link under the mouse brightens without
// changing its hue.
const ZylGUI::Color LinkHoverColor(0.0f, 0.75f, 1.0f, 1.0f);

// The most of a text from the web site the window shows: a line (a name, a title, an address)
// and a paragraph. Mended: megabyte texts from the site went whole into the widgets, which
// wrapped them every frame.
constexpr size_t SiteLineLimit = 120;
constexpr size_t SiteParagraphLimit = 1000;

// Creates a child widget and casts it to T without a check, so className must name the class given
// as T.
template <class T>
T* created(ZylGUI::ContainerWidget* container, const char* className)
{
    return static_cast<T*>(container->createWidget(className));
}

/// The team sections in page order: header, list key, columns, picture size.
struct Section {
    const char* header;
    // Key of the section's list in the live "development-team" data.
    const char* key;
    // People per row. It must be at least 1, because addPeopleList divides the page width by it.
    int columns;
    // Edge length of the square pictures. It also sets the row height, which is the size plus 5.
    float size;
};
// The order matters beyond the layout: the limit on shown people runs across all sections, so the
// earlier ones use it up first.
const Section TeamSections[] = {
    {"Halvern - Developers", "halvern-developers", 1, 80.0f},
    {"Freelance Developers", "contributing-developers", 1, 80.0f},
    {"Additional Contributions By", "past-contributions", 2, 60.0f},
    {"Online Moderation Team", "moderators", 2, 60.0f},
    {"Aspiring Developers", "aspiring-developers", 2, 60.0f},
};

/// An address setting of the About window ("web.maker-address", "web.supporters-address"); by
/// default a page of the web site.
std::string addressSetting(const std::string& key, const std::string& page)
{
    // For the page "Maker" this gives the site's address followed by "/index.php?page=Maker". It
    // serves both as the default of the setting and as the answer when reading the setting throws.
    const std::string fallback = WebSite::getAddress() + "/index.php?page=" + page;
    try {
        return SerkalaCharacterDemo::Get().getConfigurationOption(key, Variant(fallback)).getAsString();
    } catch (const ZylEngine::Exception&) {
        return fallback;
    }
}

// Returns the named part of the live data by value, so a page is built from its own copy and a
// later update of the live data does not touch it.
ValueMap liveChannel(const std::string& name)
{
    return LiveData::mapAt(SerkalaCharacterDemo::Get().getLiveApplicationData(), name);
}

} // namespace

AboutWindow::AboutWindow()
{
    // The size comes first, since both the centring below and the client rectangle read further
    // down depend on it.
    mWindow->setSize(975.0f, 650.0f);
    mWindow->centerX();
    mWindow->centerY();
    mWindow->setCloseable(false);
    mWindow->setMovable(false);
    mWindow->setModal(true);
    mWindow->setText("About");
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    const float width = client.getWidth(), height = client.getHeight();

    mTabList = static_cast<ZylGUI::HorizontalListWidget*>(mWindow->createWidget("HorizontalListWidget"));
    mTabList->setPosition(0.0f, 5.0f);
    mTabList->setSize(width, 40.0f);
    mTabList->setLayoutName("About tabs");
    // Each tab carries its number, 0 to 2, as its value. onTabSelected gets that number back as
    // "selection-value" and picks the page by it, so the order of the names must match the tests
    // there.
    int value = 0;
    for (const char* tab : {"Project", "Development", "Patron Supporters"})
        mTabList->addEntry(new ZylGUI::HorizontalListEntry(tab, "", Variant(value++), false));
    // Selected before the callback is attached, so onTabSelected does not run while the pages are
    // still missing. The first page needs no call, as createProjectPage makes it visible itself.
    mTabList->setSelected(0, false, false);
    mTabList->setCallback(new ZylGUI::MemberGuiCallback<AboutWindow>(this, &AboutWindow::onTabSelected), "Default");

    mCloseButton = static_cast<ZylGUI::ButtonWidget*>(mWindow->createWidget("ButtonWidget"));
    mCloseButton->setText("Close");
    mCloseButton->setLayoutName("Close");
    mCloseButton->setPosition(width - 85.0f, height - 30.0f);
    mCloseButton->setSize(80.0f, 25.0f);
    mCloseButton->setCallback(new ZylGUI::MemberGuiCallback<AboutWindow>(this, &AboutWindow::onClosePressed), "Default");

    createProjectPage();
    createDevelopmentPage();
    createSupportersPage();
    // The cast to a reference throws if the service has another type, so a window is never left
    // half connected without notice.
    auto& messages =
        dynamic_cast<ZylEngine::Services::MessageService&>(*SerkalaCharacterDemo::Get().getService("MessageService"));
    messages.addListener(DownloadReply, new ZylEngine::Base::MemberFunctionMessageListener<AboutWindow>(
                                            this, &AboutWindow::onSlideDownloadComplete));
    // Held in a member because the destructor must pass the same pointer to removeListener.
    mAvatarListener =
        new ZylEngine::Base::MemberFunctionMessageListener<AboutWindow>(this, &AboutWindow::onAvatarReceived);
    messages.addListener(AvatarReply, mAvatarListener.get());
}

AboutWindow::~AboutWindow()
{
    // Looks the service up again with a pointer cast, so that a service that is already gone at
    // shutdown skips the removal and does not throw out of the destructor.
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(
            SerkalaCharacterDemo::Get().findService("MessageService")))
        messages->removeListener(AvatarReply, mAvatarListener.get());
    // Released only after it has been taken off the message service, which would otherwise be left
    // with the listener of a window that is going away.
    mAvatarListener.release();
    mAvatarPictures.clear();
    mAvatars.clear();
    mSupporterGroups.clear();
    mCloseButton.release();
    mSupporterList.release();
    mSupporterGroupSelect.release();
    mSupportersPage.release();
    mDevelopmentPage.release();
    mCarousel.release();
    mProjectPage.release();
    mTabList.release();
}

void AboutWindow::createProjectPage()
{
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mProjectPage = static_cast<ZylGUI::ScrollingContainerWidget*>(mWindow->createWidget("ScrollingContainerWidget"));
    // The three pages share this rectangle and only one is shown at a time. The top 50 hold the
    // tab row, and the height of 90 less than the client area leaves 40 at the bottom for the
    // Close button. A client height of 620 gives a page from 50 to 580 and a button from 590 to
    // 615.
    mProjectPage->setPosition(0.0f, 50.0f);
    mProjectPage->setSize(client.getWidth(), client.getHeight() - 90.0f);
    mProjectPage->setScrollMode(0);
    mProjectPage->setVisible(true);
    // The carousel builds its slides inside this page. The window's slide methods only pass their
    // arguments on to it, so the slide state lives in one place.
    mCarousel = new SlideCarousel(mProjectPage.get(), SlideTravel, DownloadReply, true);
}

void AboutWindow::createDevelopmentPage()
{
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mDevelopmentPage = static_cast<ZylGUI::ScrollingContainerWidget*>(mWindow->createWidget("ScrollingContainerWidget"));
    mDevelopmentPage->setPosition(0.0f, 50.0f);
    mDevelopmentPage->setSize(client.getWidth(), client.getHeight() - 90.0f);
    // Starts hidden and empty. buildTeamPage fills it, and onTabSelected shows it.
    mDevelopmentPage->setVisible(false);
}

void AboutWindow::createSupportersPage()
{
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mSupportersPage = static_cast<ZylGUI::ScrollingContainerWidget*>(mWindow->createWidget("ScrollingContainerWidget"));
    mSupportersPage->setPosition(0.0f, 50.0f);
    mSupportersPage->setSize(client.getWidth(), client.getHeight() - 90.0f);
    mSupportersPage->setScrollMode(0);
    // Starts hidden and empty as well, until buildSupportersPage adds the group select and the
    // list of names.
    mSupportersPage->setVisible(false);
    mSupportersPage->setBorderVisible(false);
}

// Called with the frame time, which is not used here. The slides stand still while the window is
// hidden.
void AboutWindow::update(float)
{
    if (mWindow->getVisible())
        mCarousel->update();
}

void AboutWindow::setSlides(const ValueList& slides) { mCarousel->setSlides(slides); }
void AboutWindow::showSlide(int index, int direction, float duration) { mCarousel->showSlide(index, direction, duration); }

void AboutWindow::onSlideDownloadComplete(const std::string&, const ValueMap& values)
{
    mCarousel->onSlideDownloadComplete(values);
}

// Gives a newly arrived avatar to every picture that waits for that user. addPeopleList registers
// the pictures, and mAvatars keeps the texture for later builds of the page.
void AboutWindow::onAvatarReceived(const std::string&, const ValueMap& values)
{
    const int32_t user = mAvatars.receive(values);
    // One user can stand in several sections, so the map may hold several pictures under one id
    // and the whole range is filled.
    const auto pictures = mAvatarPictures.equal_range(user);
    if (ZylGraphics::Texture* avatar = mAvatars.find(user))
        for (auto it = pictures.first; it != pictures.second; ++it)
            it->second->setImage(avatar);
    // The entries go even when the reply brought no texture. Such pictures stay as they are until
    // buildTeamPage runs again and asks once more.
    mAvatarPictures.erase(pictures.first, pictures.second);
}

// Hides all pages first and then shows the one whose number arrived, so two pages are never
// visible together. A value that cannot be read leaves all three hidden.
void AboutWindow::onTabSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    mProjectPage->setVisible(false);
    mDevelopmentPage->setVisible(false);
    mSupportersPage->setVisible(false);
    // Stands for "no tab". It remains when the callback brings no map, when the map lacks the
    // value, or when reading it throws.
    int tab = -1;
    try {
        if (!values.empty() && values[0].getType() == Variant::ValueType::Map)
            tab = ZylEngine::Tools::getValueFromMap(values[0].getMap(), "selection-value", Variant(-1)).getAsInteger();
    } catch (const ZylEngine::Exception&) {
    }
    // The range is tested before getEntry is called, because the number comes from the callback's
    // data.
    if (tab >= 0 && tab < int(mTabList->getEntryCount()))
        SerkalaCharacterDemo::Get().log("About page: " + mTabList->getEntry(tab)->getText());
    if (tab == 0)
        mProjectPage->setVisible(true);
    else if (tab == 1)
        mDevelopmentPage->setVisible(true);
    else if (tab == 2)
        mSupportersPage->setVisible(true);
}

// The window is only hidden, so its pages and widgets remain for the next time it is shown.
void AboutWindow::onClosePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&) { mWindow->hide(false); }

void AboutWindow::onLinkClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    // The address travels in the widget's custom data, where addLinkText stored it, so one handler
    // serves all links.
    SlideCarousel::openLink(element);
}

void AboutWindow::onLinkMouseEnter(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    // The callback hands over a general GUI element. The cast finds out whether it has a colour to
    // set, and anything else is ignored.
    if (auto* widget = dynamic_cast<ZylGUI::Widget*>(element))
        widget->setColor(LinkHoverColor);
}

void AboutWindow::onLinkMouseLeave(ZylGUI::GuiElement* element, const ZylGUI::ValueList&)
{
    if (auto* widget = dynamic_cast<ZylGUI::Widget*>(element))
        widget->setColor(LinkColor);
}

ZylGUI::TextWidget* AboutWindow::addText(ZylGUI::ContainerWidget* container, const std::string& text, float x, float y,
                                         float width, float height, const std::string& font)
{
    auto* widget = created<ZylGUI::TextWidget>(container, "TextWidget");
    widget->setPosition(x, y);
    widget->setSize(width, height);
    widget->setText(text);
    // An empty font name means that the widget keeps its default font.
    if (!font.empty())
        widget->setFont(font);
    return widget;
}

// Text and address are separate arguments because the visible text may be shortened while the link
// still needs the whole address. Position and size are left to the caller.
ZylGUI::TextWidget* AboutWindow::addLinkText(ZylGUI::ContainerWidget* container, const std::string& text,
                                             const std::string& url)
{
    auto* widget = created<ZylGUI::TextWidget>(container, "TextWidget");
    widget->setText(text);
    widget->setColor(LinkColor);
    ValueMap data;
    // The key under which the address is kept for the click handler.
    data["url"] = Variant(url);
    widget->setCustomData(data);
    using Callback = ZylGUI::MemberGuiCallback<AboutWindow>;
    // The first two callbacks only swap the two link colours. The link opens when the button is
    // released over the text, not when it is pressed.
    widget->setCallback(new Callback(this, &AboutWindow::onLinkMouseEnter), "onMouseEnter");
    widget->setCallback(new Callback(this, &AboutWindow::onLinkMouseLeave), "onMouseLeave");
    widget->setCallback(new Callback(this, &AboutWindow::onLinkClicked), "onMouseReleased");
    return widget;
}

// Draws a darkened band with a centred title over the same rectangle. The band is 20 high, and
// callers start their content 25 below y, which leaves a gap of 5.
void AboutWindow::addSectionHeader(ZylGUI::ContainerWidget* container, const std::string& text, float y)
{
    const float width = mWindow->getClientRectangle().getWidth() - 30.0f;
    auto* band = created<ZylGUI::RectangleWidget>(container, "RectangleWidget");
    band->setRectangleStyle(1);
    band->setColor(ZylGUI::Color(0.0f, 0.0f, 0.0f, 0.25f));
    band->setPosition(0.0f, y);
    band->setSize(width, 20.0f);
    ZylGUI::TextWidget* label = addText(container, text, 0.0f, y, width, 20.0f, "Header");
    label->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
    label->setVerticalAlignment(ZylGraphics::TextAlignCenter);
}

// Fills a picture that has no image of its own: a plain white texture takes on the tint. Only the
// hue varies, and the fixed saturation and brightness keep such pictures alike in tone.
void AboutWindow::tintedPicture(ZylGUI::ImageWidget* picture, float hue)
{
    try {
        picture->setImage(std::string("core/textures/white.dds"));
    } catch (const ZylEngine::Exception& e) {
        // A missing texture is only logged. The tint is still set below, and the rest of the page
        // is built as usual.
        SerkalaCharacterDemo::Get().log("The blank picture cannot be read: " + e.getMessage());
    }
    ZylGUI::Color tint;
    tint.setHSVA(hue, 0.5f, 0.5f, 1.0f);
    picture->setColor(tint);
}

// Builds the development page anew from the live data, from top to bottom: title, maker, the team
// sections and the software libraries. The variable y carries the layout from one section to the
// next.
void AboutWindow::buildTeamPage()
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    mDevelopmentPage->clearChildren();
    const ValueMap team = liveChannel("development-team");
    addSectionHeader(mDevelopmentPage.get(),
                     application.getApplicationName() + " - Version " + application.getApplicationVersion(), 5.0f);
    auto* logo = created<ZylGUI::ImageWidget>(mDevelopmentPage.get(), "ImageWidget");
    logo->setPosition(250.0f, 50.0f);
    logo->setSize(150.0f, 38.0f);
    logo->setBorderVisible(false);
    try {
        logo->setImage(std::string("core/textures/halvernlogo.png"));
    } catch (const ZylEngine::Exception& e) {
        // The logo is decoration, so a failure to read it is logged and the page goes on without
        // it.
        application.log("The maker's logo cannot be read: " + e.getMessage());
    }
    addText(mDevelopmentPage.get(), "Developed By Halvern Inc.", 415.0f, 50.0f, 800.0f, 40.0f);
    const std::string maker = addressSetting("web.maker-address", "Maker");
    ZylGUI::TextWidget* makerLink = addLinkText(mDevelopmentPage.get(), maker, maker);
    makerLink->setPosition(415.0f, 70.0f);
    makerLink->setSize(200.0f, 15.0f);

    // The waiting pictures belonged to the page just cleared. Avatars that arrive from now on may
    // fill only pictures made by this build.
    mAvatarPictures.clear();
    // The counters cover one build and add up over all sections, so they must start at zero here
    // and not in addPeopleList.
    mShownPeople = mListedPeople = 0;
    float y = 110.0f;
    for (const Section& section : TeamSections) {
        addSectionHeader(mDevelopmentPage.get(), section.header, y);
        const float used =
            addPeopleList(mDevelopmentPage.get(), LiveData::listAt(team, section.key), section.columns, section.size, y + 25.0f);
        // Moves past the header's 25 and the rows. Three people in one column with pictures of 80
        // use 3 * 85 = 255, so y goes from 110 to 390. An empty section uses only the 25.
        y = y + 25.0f + float(int(used));
    }
    // Written once after all sections, when both counters are final.
    if (mListedPeople > mShownPeople)
        application.log("The About window shows the first " + std::to_string(mShownPeople) + " of the " +
                        std::to_string(mListedPeople) + " people the web site names.");
    addSectionHeader(mDevelopmentPage.get(), "Software Libraries", y);
    addLibraryList(mDevelopmentPage.get(), LiveData::listAt(team, "software-libraries"), y + 25.0f);
    // Comes last, so that the scroll range covers all widgets added above.
    mDevelopmentPage->updateScrollRange();
}

// Lays the people out in rows from left to right, starting at y, and returns the height used. y is
// a copy, so the caller must add the result itself.
float AboutWindow::addPeopleList(ZylGUI::ContainerWidget* container, const ValueList& list, int columns, float size,
                                 float y)
{
    const float pageWidth = mDevelopmentPage->getClientRectangle().getWidth();
    // Column width after a margin of 10, cut to a whole number. A page width of 935 with two
    // columns gives 462.
    const float cw = float(int((pageWidth - 10.0f) / float(columns)));
    ZylEngine::Math::RandomGenerator random;
    int column = 0, rows = 0;
    for (const LiveData::Person& person : LiveData::readPeople(list)) {
        // Counted before the limit is tested, so people left out are included and buildTeamPage
        // can report both numbers.
        ++mListedPeople;
        // Mended: every person the site named got a row and an avatar request of its own, so an
        // answer naming thousands made thousands of requests and widgets each time the window
        // opened. The page shows at most MaxShownPeople, and each user's avatar is asked for once
        // and fills every picture of that user when it comes.
        if (mShownPeople >= MaxShownPeople)
            continue;
        ++mShownPeople;
        const float x = float(column) * cw + 5.0f;
        auto* picture = created<ZylGUI::ImageWidget>(container, "ImageWidget");
        picture->setPosition(x, y);
        picture->setSize(size, size);
        picture->setBorderVisible(true);
        picture->setBorder("Dark");
        // An id below 1 belongs to no user of the site, so no avatar is requested and the picture
        // gets a random tint.
        if (person.userID < 1) {
            tintedPicture(picture, random.randomFloat());
        } else if (ZylGraphics::Texture* avatar = mAvatars.find(person.userID)) {
            // The avatar came with an earlier reply, so no request is needed.
            picture->setImage(avatar);
        } else {
            // Registered before the request, so that onAvatarReceived finds the picture however
            // soon the reply comes.
            mAvatarPictures.emplace(person.userID, picture);
            mAvatars.request(person.userID);
        }
        addText(container, shownText(person.name, SiteLineLimit), x + size + 5.0f, y, cw - size, 20.0f, "Header");
        // Start of the text below the name. A title moves it down by 20, so without one the
        // contributions take its place.
        float line = y + 25.0f;
        if (!person.title.empty()) {
            addText(container, shownText(person.title, SiteLineLimit), x + size + 15.0f, line, cw - size, 20.0f);
            line += 20.0f;
        }
        if (!person.contributions.empty()) {
            std::string joined;
            for (const std::string& contribution : person.contributions) {
                joined += (joined.empty() ? "" : ", ") + shownText(contribution, SiteLineLimit);
                // Stops joining once the text is longer than a paragraph may be, because shownText
                // would cut the rest anyway. A very long list thus costs no more than a short one.
                if (joined.size() > SiteParagraphLimit)
                    break;
            }
            const std::string text = shownText("Contributions: " + joined, SiteParagraphLimit);
            ZylGUI::TextWidget* contributions = addText(container, text, x + size + 15.0f, line, cw - size, 20.0f);
            contributions->setWrap(true);
            if (ZylGraphics::Font* font = contributions->getRenderFont())
                contributions->setSize(cw - size, font->getTextHeight(text, cw - size));
            contributions->setFont("Italics");
        }
        // A full row goes back to the first column and moves y down. People beyond the limit never
        // get here, so they leave no gaps.
        if (++column == columns) {
            column = 0;
            ++rows;
            y += size + 5.0f;
        }
    }
    // A last row that is only partly filled counts as a whole one. Three people in two columns
    // with pictures of 60 make one full row and one begun, so 2 * 65 = 130.
    return float(rows + (column > 0 ? 1 : 0)) * (size + 5.0f);
}

// Gives each library a picture on the left and title, description and link on the right. The rows
// have a fixed pitch of 85, the picture's 80 and a gap of 5.
float AboutWindow::addLibraryList(ZylGUI::ContainerWidget* container, const ValueList& list, float y)
{
    const float cw = mDevelopmentPage->getClientRectangle().getWidth() - 10.0f;
    ZylEngine::Math::RandomGenerator random;
    int rows = 0;
    for (const LiveData::Library& library : LiveData::readLibraries(list)) {
        auto* picture = created<ZylGUI::ImageWidget>(container, "ImageWidget");
        picture->setPosition(5.0f, y);
        picture->setSize(80.0f, 80.0f);
        picture->setBorderVisible(true);
        picture->setBorder("Dark");
        // Without an image address there is nothing to fetch and the picture is tinted. Otherwise
        // a queued task gets the image, and the page is built without waiting for it.
        if (library.image.empty())
            tintedPicture(picture, random.randomFloat());
        else
            (new DownloadWidgetImageTask(picture, library.image))->queue();
        addText(container, shownText(library.title, SiteLineLimit), 90.0f, y, cw - 80.0f, 20.0f, "Header");
        float line = y + 25.0f;
        if (!library.description.empty()) {
            const std::string text = shownText(library.description, SiteParagraphLimit);
            ZylGUI::TextWidget* description = addText(container, text, 100.0f, line, cw - 80.0f, 20.0f);
            description->setWrap(true);
            // Used when the widget has no font to measure with. Otherwise the height of the
            // wrapped text replaces it.
            float height = 20.0f;
            if (ZylGraphics::Font* font = description->getRenderFont())
                height = font->getTextHeight(text, cw - 80.0f);
            description->setSize(cw - 80.0f, height);
            // The link starts 5 below the description, at a whole number. With line at 135 and a
            // text height of 32.5 it comes to 172.
            line = float(int(line + height + 5.0f));
        }
        if (!library.website.empty()) {
            // The visible text is cut to a line's length, but the link keeps the full address and
            // still opens the right page.
            ZylGUI::TextWidget* website = addLinkText(container, shownText(library.website, SiteLineLimit), library.website);
            website->setPosition(100.0f, line);
            website->setSize(cw - 80.0f, 20.0f);
        }
        y += 85.0f;
        ++rows;
    }
    return float(rows) * 85.0f;
}

// Builds the group select and an empty list below it. onSupporterGroupSelected fills that list,
// here for the group chosen at the end and later whenever another one is picked.
void AboutWindow::buildSupportersPage()
{
    mSupportersPage->clearChildren();
    const ZylGUI::Rectangle window = mWindow->getClientRectangle();
    const ZylGUI::Rectangle page = mSupportersPage->getClientRectangle();
    mSupporterGroupSelect = created<ZylGUI::SelectWidget>(mSupportersPage.get(), "SelectWidget");
    mSupporterGroupSelect->setPosition(window.getWidth() * 0.5f - 200.0f, 5.0f);
    mSupporterGroupSelect->setSize(400.0f, 25.0f);
    mSupporterGroupSelect->setCallback(
        new ZylGUI::MemberGuiCallback<AboutWindow>(this, &AboutWindow::onSupporterGroupSelected), "Default");
    // Must exist before the selection at the end of this method, because the selection handler
    // clears and fills it.
    mSupporterList = created<ZylGUI::ScrollingContainerWidget>(mSupportersPage.get(), "ScrollingContainerWidget");
    mSupporterList->setPosition(0.0f, 35.0f);
    mSupporterList->setSize(page.getWidth(), page.getHeight() - 35.0f);
    // Kept in a member, so the handler can find a group by its key without reading the live data
    // again. The select therefore always matches the groups it was built from.
    mSupporterGroups = liveChannel("patron-supporters");
    for (const LiveData::SupporterGroup& group : LiveData::readSupporterGroups(mSupporterGroups))
        mSupporterGroupSelect->addEntry(shownText(group.title, SiteLineLimit), group.key, Variant());
    // Chooses the last group in the list: with three groups the index is 2. Without groups it is
    // -1, which names no entry.
    mSupporterGroupSelect->setSelected(int(mSupporterGroupSelect->getEntryCount()) - 1, true);
}

void AboutWindow::onSupporterGroupSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    // Stays empty when the callback brings no key or the key cannot be read. Unless a group has
    // that key, only the heading and the link are shown.
    std::string id;
    try {
        if (values.size() > 1)
            id = values[1].getAsString();
    } catch (const ZylEngine::Exception&) {
    }
    ValueMap groups;
    // The test matters because the index operator of a map would add an empty group under an
    // unknown key.
    if (mSupporterGroups.count(id))
        groups[id] = mSupporterGroups[id];
    // The map holds at most the chosen group, so the reader used for the select can be used again
    // and its first result is the one wanted.
    const std::vector<LiveData::SupporterGroup> chosen = LiveData::readSupporterGroups(groups);
    // Everything in the list is made again on each change, including the heading and the link,
    // which are children of the same container.
    mSupporterList->clearChildren();
    const float width = mSupporterList->getClientRectangle().getWidth();
    ZylGUI::TextWidget* heading =
        addText(mSupporterList.get(), "Thank You to our Patron Supporters!", 0.0f, 5.0f, width, 35.0f, "Header");
    heading->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
    // The same address is shown in the text and opened by the link.
    const std::string page = addressSetting("web.supporters-address", "Supporters");
    ZylGUI::TextWidget* link =
        addLinkText(mSupporterList.get(), "To support Serkala as a patron please visit " + page, page);
    link->setPosition(width * 0.5f - 250.0f, 40.0f);
    link->setSize(500.0f, 15.0f);
    link->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
    link->setFont("Version");
    if (!chosen.empty()) {
        // Half of the width after a margin of 10, cut to a whole number: a width of 900 gives 445.
        const float cw = float(int((width - 10.0f) * 0.5f));
        int i = 0;
        for (const std::string& name : chosen.front().patrons) {
            // Names fill two columns row by row. The name at index 5 goes to the right column (5 %
            // 2 = 1) of the third row (5 / 2 = 2), at y = 90 + 25 * 2 = 140.
            ZylGUI::TextWidget* text = addText(mSupporterList.get(), shownText(name, SiteLineLimit), float(i % 2) * cw + 5.0f,
                                               90.0f + 25.0f * float(i / 2), cw, 20.0f, "Header");
            text->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
            ++i;
        }
    }
    // Needed after each change of group, because the number of rows differs from one group to the
    // next.
    mSupporterList->updateScrollRange();
}

} // namespace SerkalaCharacterDemo
