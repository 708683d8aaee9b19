#pragma once

#include <string>

#include "SerkalaCharacterDemo/SlideCarousel.h"
#include "SerkalaCharacterDemo/WebWindows.h"

namespace SerkalaCharacterDemo {

/// "News & Updates" in the main menu's lower left corner: the news slides of the live data in a
/// carousel; a click on a slide opens its link.
class NewsWindow : public ProgramWindow {
public:
    static constexpr const char* DownloadReply = "NewsWindow.OnSlideDownloadComplete";
    static constexpr float SlideTravel = 536.0f;

    NewsWindow();
    ~NewsWindow() override;
    void setSlides(const ZylEngine::Tools::ValueList& slides);
    /// One frame of the carousel (the main menu calls it while it is on top).
    void update();
    void showSlide(int index, int direction, float duration);
    void onSlideDownloadComplete(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    SlideCarousel* getCarousel() const { return mCarousel.get(); }

private:
    ZylEngine::Tools::RefPointer<ZylGUI::ScrollingContainerWidget> mContainer;
    ZylEngine::Tools::RefPointer<SlideCarousel> mCarousel;
};

} // namespace SerkalaCharacterDemo
