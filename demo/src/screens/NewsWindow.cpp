// The main menu's news window.
#include "SerkalaCharacterDemo/NewsWindow.h"

#include "DemoSupport.h"

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/MessageService.h"

namespace SerkalaCharacterDemo {

// Pins a fixed panel to the display's lower left and fills its client area with a slide carousel.
// Slides, updates and slide changes pass straight through to the carousel. Download replies come
// back by way of the message service: the carousel is given the DownloadReply name, and the
// listener registered here under that same name hands each reply's values to it.
NewsWindow::NewsWindow()
{
    // The 400-high window keeps 30 units free below it: on a display 1080 high it spans 650 to
    // 1050.
    mWindow->setPosition(0.0f, displaySize().y - 430.0f);
    mWindow->setSize(600.0f, 400.0f);
    mWindow->setText("News & Updates");
    mWindow->setMovable(false);
    mWindow->setCloseable(false);
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    mContainer = static_cast<ZylGUI::ScrollingContainerWidget*>(mWindow->createWidget("ScrollingContainerWidget"));
    mContainer->setPosition(0.0f, 0.0f);
    mContainer->setSize(client.getWidth(), client.getHeight());
    mContainer->setScrollMode(0);
    mCarousel = new SlideCarousel(mContainer.get(), SlideTravel, DownloadReply, false);
    dynamic_cast<ZylEngine::Services::MessageService&>(*SerkalaCharacterDemo::Get().getService("MessageService"))
        .addListener(DownloadReply, new ZylEngine::Base::MemberFunctionMessageListener<NewsWindow>(
                                        this, &NewsWindow::onSlideDownloadComplete));
}

NewsWindow::~NewsWindow()
{
    // The carousel was built on the container, so it goes first.
    mCarousel.release();
    mContainer.release();
}

void NewsWindow::setSlides(const ZylEngine::Tools::ValueList& slides) { mCarousel->setSlides(slides); }
void NewsWindow::update() { mCarousel->update(); }
void NewsWindow::showSlide(int index, int direction, float duration) { mCarousel->showSlide(index, direction, duration); }

void NewsWindow::onSlideDownloadComplete(const std::string&, const ZylEngine::Tools::ValueMap& values)
{
    mCarousel->onSlideDownloadComplete(values);
}

} // namespace SerkalaCharacterDemo
