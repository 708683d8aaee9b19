#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Platform/CountdownTimer.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/Texture.h"

namespace SerkalaCharacterDemo {

/// The slide carousel of the news and about windows: two image widgets in a container that
/// slide sideways between pictures, "Previous" and "Next", and an automatic advance every
/// 12 seconds after the last change or press. Pictures come from the cache folder of the
/// user's data, else are downloaded and then written there. Times are read from the process
/// clock (`ZylEngine::Platform::Timer::getTime`), which a test can hold fixed.
class SlideCarousel : public ZylEngine::Base::RefCounted {
public:
    static constexpr float AdvanceSeconds = 12.0f;
    static constexpr float ChangeSeconds = 0.2f;

    /// Builds the two images and the buttons inside `page`. `travel` is how far a slide moves
    /// in pixels; `replyMessage` names the download replies the owner hands to
    /// `onSlideDownloadComplete`; `disableButtons` greys the buttons out below two slides.
    SlideCarousel(ZylGUI::ContainerWidget* page, float travel, const std::string& replyMessage, bool disableButtons);
    ~SlideCarousel() override;

    /// Replaces the slides (value maps with "image-url", "link-url" and "cache-id"). A slide
    /// whose cache id is not a plain picture name is logged and left out.
    void setSlides(const ZylEngine::Tools::ValueList& slides);
    /// Starts a change to the slide unless one runs or the index is outside the list; always
    /// restarts the countdown.
    void showSlide(int index, int direction, float duration);
    void showNext();
    void showPrevious();
    /// One frame: the first picture once it has loaded, the running change, the advance.
    void update();
    void restartCountdown(float seconds = AdvanceSeconds);
    /// The reply of a slide download ("cache-id", "texture"): the picture is written to the
    /// cache folder.
    void onSlideDownloadComplete(const ZylEngine::Tools::ValueMap& values);

    /// Opens the address in the custom value "url" of the widget, when there is one, and takes the
    /// keyboard focus off its window.
    static void openLink(ZylGUI::GuiElement* element);
    /// The cache file of a cache id: the user-data root, "/cache/", the id.
    static std::string cachePath(const std::string& cacheID);

    size_t getSlideCount() const { return mSlideIDs.size(); }
    int getSlideIndex() const { return mSlideIndex; }
    bool isSliding() const { return mSliding; }
    float getCountdownRemaining() const { return mCountdown.getTimeRemaining(); }
    ZylGUI::ImageWidget* getImage() const { return mImage.get(); }
    ZylGUI::ImageWidget* getIncomingImage() const { return mIncomingImage.get(); }
    ZylGUI::ButtonWidget* getPreviousButton() const { return mPreviousButton.get(); }
    ZylGUI::ButtonWidget* getNextButton() const { return mNextButton.get(); }
    ZylGraphics::Texture* getSlideTexture(const std::string& cacheID) const;
    /// Downloads started since construction (one per picture not in the cache).
    int getDownloadCount() const { return mDownloads; }

private:
    void onPreviousClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onNextClicked(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onSlideClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList&);
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> cachedOrDownloaded(const std::string& imageURL,
                                                                          const std::string& cacheID);

    ZylEngine::Tools::RefPointer<ZylGUI::ContainerWidget> mPage;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mImage;
    ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget> mIncomingImage;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mPreviousButton;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mNextButton;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mPendingTexture;
    ZylEngine::Platform::CountdownTimer mCountdown;
    std::string mReplyMessage;
    float mTravel;
    bool mDisableButtons;
    int mDirection = 0;
    bool mSliding = false;
    double mChangeStart = 0.0;
    float mChangeDuration = ChangeSeconds;
    int mSlideIndex = 0;
    int mTargetIndex = 0;
    std::map<std::string, ZylEngine::Tools::RefPointer<ZylGraphics::Texture>> mTextures;
    std::vector<std::string> mSlideIDs;
    std::map<std::string, std::string> mLinks;
    int mDownloads = 0;
};

} // namespace SerkalaCharacterDemo
