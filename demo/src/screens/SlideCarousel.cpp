// The slide carousel shared by the news and about windows.
#include "SerkalaCharacterDemo/SlideCarousel.h"

#include <cstdio>

#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/Files.h"
#include "ZylEngine/Platform/System.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Shows a list of pictures one at a time on a page and slides from one to the next, by button or
// by countdown. setSlides() takes each picture from the cache folder or queues a download, and
// onSlideDownloadComplete() writes the downloaded picture to that folder for later use.
// showSlide() only prepares a change; update() has to be called regularly, since it moves the
// images, finishes the change and watches the countdown. One image widget holds the current slide
// and a second the incoming one, each with its link in its custom data.
ZylEngine::Services::ResourceManager& resources()
{
    return dynamic_cast<ZylEngine::Services::ResourceManager&>(*SerkalaCharacterDemo::Get().getService("ResourceManager"));
}

ValueMap linkData(const std::string& url)
{
    ValueMap data;
    data["url"] = Variant(url);
    return data;
}

} // namespace

// Both images fill the page and share one click handler, which reads the link from the clicked
// widget. The travel is the distance a slide covers during a change, and the reply message is the
// name given to each download.
SlideCarousel::SlideCarousel(ZylGUI::ContainerWidget* page, float travel, const std::string& replyMessage,
                             bool disableButtons)
    : mPage(page), mReplyMessage(replyMessage), mTravel(travel), mDisableButtons(disableButtons)
{
    const ZylGUI::Rectangle client = page->getClientRectangle();
    const float width = client.getWidth(), height = client.getHeight();
    for (RefPointer<ZylGUI::ImageWidget>* image : {&mImage, &mIncomingImage}) {
        *image = static_cast<ZylGUI::ImageWidget*>(page->createWidget("ImageWidget"));
        (*image)->setPosition(0.0f, 0.0f);
        (*image)->setSize(width, height);
        (*image)->setBorderVisible(false);
        (*image)->setCustomData(linkData(""));
        (*image)->setCallback(new ZylGUI::MemberGuiCallback<SlideCarousel>(this, &SlideCarousel::onSlideClicked),
                              "onMouseReleased");
    }
    // Stays hidden until update() has given it a position in a running change.
    mIncomingImage->setVisible(false);
    mPreviousButton = static_cast<ZylGUI::ButtonWidget*>(page->createWidget("ButtonWidget"));
    mPreviousButton->setText("Previous");
    mPreviousButton->setPosition(5.0f, height - 30.0f);
    mPreviousButton->setSize(85.0f, 25.0f);
    mPreviousButton->setCallback(new ZylGUI::MemberGuiCallback<SlideCarousel>(this, &SlideCarousel::onPreviousClicked),
                                 "Default");
    mNextButton = static_cast<ZylGUI::ButtonWidget*>(page->createWidget("ButtonWidget"));
    mNextButton->setText("Next");
    // Leaves the same 5 units at the right edge as the other button has at the left: on a page 600
    // wide it runs from 510 to 595.
    mNextButton->setPosition(width - 90.0f, height - 30.0f);
    mNextButton->setSize(85.0f, 25.0f);
    mNextButton->setCallback(new ZylGUI::MemberGuiCallback<SlideCarousel>(this, &SlideCarousel::onNextClicked),
                             "Default");
    // No slides exist yet; setSlides() enables the buttons once there are two.
    if (mDisableButtons) {
        mPreviousButton->setEnabled(false);
        mNextButton->setEnabled(false);
    }
}

// Lets go of the widgets in the reverse order of their creation, and of the page they were created
// on last.
SlideCarousel::~SlideCarousel()
{
    mTextures.clear();
    mPendingTexture.release();
    mNextButton.release();
    mPreviousButton.release();
    mIncomingImage.release();
    mImage.release();
    mPage.release();
}

// The id is joined on unchanged, so it has to be checked beforehand. setSlides() passes ids that
// readSlides() kept, and onSlideDownloadComplete() tests the id first.
std::string SlideCarousel::cachePath(const std::string& cacheID)
{
    return SerkalaCharacterDemo::Get().getSaveGameDataLocation() + "/cache/" + cacheID;
}

// Returns null for an unknown id; find() is used because the index operator would add an empty
// entry. The caller gets a plain pointer, while the map holds the reference until the next
// setSlides().
ZylGraphics::Texture* SlideCarousel::getSlideTexture(const std::string& cacheID) const
{
    auto found = mTextures.find(cacheID);
    return found == mTextures.end() ? nullptr : found->second.get();
}

// The texture returned may still be without a picture, so callers must test it before relying on
// its contents. A cached file that cannot be imported falls through to the download.
RefPointer<ZylGraphics::Texture> SlideCarousel::cachedOrDownloaded(const std::string& imageURL,
                                                                    const std::string& cacheID)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    const std::string path = cachePath(cacheID);
    if (ZylEngine::IO::FileExists(path)) {
        try {
            return RefPointer<ZylGraphics::Texture>(dynamic_cast<ZylGraphics::Texture*>(
                resources().importFile("Texture", path, true, ZylEngine::Base::TaskPriorityAverage, ValueMap())));
        } catch (const ZylEngine::Exception& e) {
            // Mended: a cached picture that no longer reads stayed blank for good; it is
            // downloaded again and the file replaced.
            application.log("The cached slide " + cacheID + " cannot be read and is downloaded again: " + e.getMessage());
        }
    }
    // The empty texture goes both to the task and to the caller, so the slide has its texture
    // object before the picture arrives.
    RefPointer<ZylGraphics::Texture> texture(
        dynamic_cast<ZylGraphics::Texture*>(resources().createResource("Texture", "")));
    // The id travels with the reply, because onSlideDownloadComplete() needs it to find the
    // texture and to name the file.
    ValueMap reply;
    reply["cache-id"] = Variant(cacheID);
    (new DownloadImageTask(texture.get(), imageURL, mReplyMessage, reply))->queue();
    ++mDownloads;
    return texture;
}

void SlideCarousel::setSlides(const ValueList& slides)
{
    std::vector<std::string> dropped;
    const std::vector<LiveData::Slide> kept = LiveData::readSlides(slides, dropped);
    // Mended: a cache id is a file name in the cache folder; one with a folder, a ".." or a
    // picture type the texture writer does not know could write outside it or stop the program.
    for (const std::string& reason : dropped)
        SerkalaCharacterDemo::Get().log("A slide was left out: " + reason);
    // The copy holds references, not pictures. It keeps the old textures alive after the map is
    // cleared, so that one still being downloaded can be taken over below.
    const std::map<std::string, RefPointer<ZylGraphics::Texture>> previous = mTextures;
    mTextures.clear();
    mSlideIDs.clear();
    mLinks.clear();
    // A first picture still awaited belongs to the old list; without this, update() could show it
    // after an empty list was set.
    mPendingTexture.release();
    for (const LiveData::Slide& slide : kept) {
        // An id that comes twice is fetched once but still fills two places in the order: a, b, a
        // gives two textures and three slides.
        if (!mTextures.count(slide.cacheID)) {
            // A picture still on its way from an earlier list is not asked for twice.
            auto before = previous.find(slide.cacheID);
            // Both tests are needed. An unfinished texture without a file is still awaited and is
            // reused; if the file exists, cachedOrDownloaded() imports it.
            const bool waiting = before != previous.end() && !before->second->getValid() &&
                                 !ZylEngine::IO::FileExists(cachePath(slide.cacheID));
            mTextures[slide.cacheID] = waiting ? before->second : cachedOrDownloaded(slide.imageURL, slide.cacheID);
        }
        // The first slide is not set on the widget here, as its picture may not be ready; update()
        // does so once the texture is loaded and valid.
        if (mSlideIDs.empty()) {
            mPendingTexture = mTextures[slide.cacheID];
            mImage->setCustomData(linkData(slide.linkURL));
        }
        mLinks[slide.cacheID] = slide.linkURL;
        mSlideIDs.push_back(slide.cacheID);
    }
    // Stops a change that is under way. Its target index and incoming image come from the old
    // list, and update() would otherwise finish it with them.
    mSliding = false;
    mImage->setPosition(0.0f, 0.0f);
    mIncomingImage->setVisible(false);
    restartCountdown();
    if (mDisableButtons) {
        mPreviousButton->setEnabled(mSlideIDs.size() >= 2);
        mNextButton->setEnabled(mSlideIDs.size() >= 2);
    }
}

void SlideCarousel::restartCountdown(float seconds) { mCountdown.setTimeRemaining(seconds); }

// Starts a change unless one is running or the index is out of range. Direction -1 moves the
// pictures left, +1 right. The incoming image is not made visible here, because update() has to
// place it first.
void SlideCarousel::showSlide(int index, int direction, float duration)
{
    if (!mSliding && index >= 0 && index < int(mSlideIDs.size())) {
        mDirection = direction;
        mSliding = true;
        mChangeStart = ZylEngine::Platform::Timer::getTime();
        mChangeDuration = duration;
        mTargetIndex = index;
        const std::string& id = mSlideIDs[size_t(index)];
        mIncomingImage->setImage(mTextures[id].get());
        mIncomingImage->setCustomData(linkData(mLinks[id]));
    }
    // Restarts even when the request was refused, so an automatic change does not follow directly
    // on a click.
    restartCountdown();
}

void SlideCarousel::showNext()
{
    if (mSlideIDs.size() < 2)
        return;
    // Wraps from the last slide to the first: with three slides, 2 leads to 3 and so to 0. The
    // check also catches an index left over from a longer list.
    const int next = mSlideIndex + 1;
    showSlide(next >= int(mSlideIDs.size()) || next < 0 ? 0 : next, -1, ChangeSeconds);
}

void SlideCarousel::showPrevious()
{
    if (mSlideIDs.size() < 2)
        return;
    const int previous = mSlideIndex - 1;
    // Wraps the other way: with three slides, 0 leads to -1 and so to 2. An index beyond a
    // shortened list also ends at the last slide.
    showSlide(previous < 0 || previous >= int(mSlideIDs.size()) ? int(mSlideIDs.size()) - 1 : previous, +1,
              ChangeSeconds);
}

void SlideCarousel::update()
{
    if (mPendingTexture && mPendingTexture->isLoaded() && mPendingTexture->getValid()) {
        mImage->setImage(mPendingTexture.get());
        mPendingTexture.release();
    }
    if (mSliding) {
        // Progress follows the clock, not the number of calls, so a change takes equally long at
        // any frame rate.
        const double elapsed = ZylEngine::Platform::Timer::getTime() - mChangeStart;
        // A duration of zero counts as finished at once and avoids the division by zero.
        const float t = mChangeDuration > 0.0f ? float(elapsed / double(mChangeDuration)) : 1.0f;
        if (t < 1.0f) {
            const float d = float(mDirection);
            mImage->setPosition(d * mTravel * t, 0.0f);
            // The two images stay exactly one travel apart. With a travel of 600, direction -1 and
            // t at 0.25, the current one is at -150 and the incoming one at 450.
            mIncomingImage->setPosition(d * mTravel * t - d * mTravel, 0.0f);
            mIncomingImage->setVisible(true);
        } else {
            mSliding = false;
            mSlideIndex = mTargetIndex;
            // The current widget takes over picture and link and returns to the origin before the
            // incoming one is hidden, so the next change starts from the same arrangement.
            mImage->setImage(mIncomingImage->getImage());
            mImage->setCustomData(mIncomingImage->getCustomData());
            mImage->setPosition(0.0f, 0.0f);
            mIncomingImage->setVisible(false);
        }
    }
    if (!mCountdown.getObserved() && mCountdown.getTimeRemaining() <= 0.0f && mSlideIDs.size() > 1) {
        // Marked before showNext(), so that one expiry starts one change.
        mCountdown.setObserved();
        showNext();
    }
}

// Saves the picture only if its id is still in the current list and the texture is valid, so a
// failed download writes no file. The handlers run from the engine's own exception to the
// catch-all, which keeps every C++ exception from reaching the sender of the message.
void SlideCarousel::onSlideDownloadComplete(const ValueMap& values)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Mended: the picture is written from inside a message listener; a failure to write it
    // ended the program. It is logged, and the slide is downloaded again at the next start.
    try {
        const std::string id = ZylEngine::Tools::getValueFromMap(values, "cache-id", Variant("")).getAsString();
        auto texture = mTextures.find(id);
        // The end test must come before the texture is used, as an id from a replaced list has no
        // entry.
        if (!LiveData::isSlideCacheID(id) || texture == mTextures.end() || !texture->second->getValid())
            return;
        // The save writes beside the final name and renames, so that a failed write never leaves
        // half a picture, and its error names the cached file and the reason.
        texture->second->save(cachePath(id));
    } catch (const ZylEngine::Exception& e) {
        application.log("A downloaded slide cannot be cached: " + e.getMessage());
    } catch (const std::exception& e) {
        application.log(std::string("A downloaded slide cannot be cached: ") + e.what());
    } catch (...) {
        application.log("A downloaded slide cannot be cached.");
    }
}

void SlideCarousel::onPreviousClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&) { showPrevious(); }
void SlideCarousel::onNextClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&) { showNext(); }

void SlideCarousel::onSlideClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList&) { openLink(element); }

// Works for either image, because the link is stored in the widget and moves with the slide. An
// element that is no widget, or a slide without a link, is ignored.
void SlideCarousel::openLink(ZylGUI::GuiElement* element)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    if (!widget)
        return;
    const std::string url = ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "url", Variant("")).getAsString();
    if (url.empty())
        return;
    ZylEngine::Platform::OpenURL(url);
    if (ZylGUI::Window* window = widget->getWindow())
        window->setFocused(nullptr);
}

} // namespace SerkalaCharacterDemo
