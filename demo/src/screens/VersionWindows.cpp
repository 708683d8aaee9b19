// The version strip and the update notice of the main menu.
#include "SerkalaCharacterDemo/VersionWindows.h"

#include "DemoSupport.h"

#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Platform/System.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

const ZylGUI::Color NoticeColor(0.0f, 0.75f, 1.0f, 0.75f);
const ZylGUI::Color NoticeHoverColor(0.0f, 0.75f, 1.0f, 1.0f);

} // namespace

VersionWindow::VersionWindow()
{
    const float height = displaySize().y;
    mWindow->setPosition(10.0f, height - 20.0f);
    mWindow->setSize(300.0f, 20.0f);
    mWindow->setBorderVisible(false);
    mWindow->setResizeable(false);
    mWindow->setMovable(false);
    mWindow->setCloseable(false);
    mWindow->setOrderLayer(3);
    mWindow->setOpacity(0.35f);
    mText = static_cast<ZylGUI::TextWidget*>(mWindow->createWidget("TextWidget"));
    mText->setPosition(0.0f, 0.0f);
    mText->setSize(300.0f, 20.0f);
    mText->setText(std::string("Serkala Character Creation Demo - v") + SerkalaCharacterDemo::Get().getVersion());
}

VersionWindow::~VersionWindow() { mText.release(); }

UpdateAvailableWindow::UpdateAvailableWindow()
{
    const float height = displaySize().y;
    mWindow->setPosition(0.0f, height - 510.0f);
    // Mended: 90 pixels high, the notice reached 10 pixels below the news window's top edge
    // (height - 430) and covered the top of its title bar. It ends where the news begins.
    mWindow->setSize(600.0f, 80.0f);
    mWindow->setText("Version Update");
    mWindow->setMovable(false);
    mWindow->setCloseable(false);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mNotice = static_cast<ZylGUI::TextWidget*>(mWindow->createWidget("TextWidget"));
    mNotice->setPosition(0.0f, 12.0f);
    mNotice->setSize(client.getWidth(), client.getHeight());
    mNotice->setHorizontalAlignment(ZylGraphics::TextAlignCenter);
    mNotice->setColor(NoticeColor);
    mNotice->setFont("Version");
    mNotice->setText(NoticeText);
    using Callback = ZylGUI::MemberGuiCallback<UpdateAvailableWindow>;
    mNotice->setCallback(new Callback(this, &UpdateAvailableWindow::onNoticeClicked), "onMouseReleased");
    mNotice->setCallback(new Callback(this, &UpdateAvailableWindow::onNoticeMouseEnter), "onMouseEnter");
    mNotice->setCallback(new Callback(this, &UpdateAvailableWindow::onNoticeMouseLeave), "onMouseLeave");
    ValueMap data;
    data["url"] = Variant(WebSite::getAddress() + "/index.php?page=Download");
    mNotice->setCustomData(data);
}

UpdateAvailableWindow::~UpdateAvailableWindow() { mNotice.release(); }

void UpdateAvailableWindow::checkVersion(const std::string& running, const std::string& latest)
{
    // Mended: the notice was shown again on every frame, which raised it over whatever window
    // had been opened above the menu; it is shown once, when it is hidden.
    if (!mWindow->getVisible() && LiveData::isNewerVersion(running, latest))
        mWindow->show(false, true);
}

void UpdateAvailableWindow::onNoticeClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    const std::string url = ZylEngine::Tools::getValueFromMap(mNotice->getCustomData(), "url", Variant("")).getAsString();
    ZylEngine::Platform::OpenURL(url);
    mWindow->setFocused(nullptr);
}

void UpdateAvailableWindow::onNoticeMouseEnter(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    mNotice->setColor(NoticeHoverColor);
}

void UpdateAvailableWindow::onNoticeMouseLeave(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    mNotice->setColor(NoticeColor);
}

} // namespace SerkalaCharacterDemo
