#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "SerkalaCharacterDemo/ImageDownloads.h"
#include "SerkalaCharacterDemo/SlideCarousel.h"
#include "SerkalaCharacterDemo/WebWindows.h"
#include "ZylEngine/Base/MessageListener.h"

namespace SerkalaCharacterDemo {

/// The "About" dialog: "Project" (a carousel of the live data's about slides), "Development"
/// (version, maker, the team in five sections and the software libraries) and "Patron
/// Supporters" (the supporters by group). The pages are built from the live data each time the
/// window is opened; the team's avatars are asked for once each and fill their pictures as they
/// come.
class AboutWindow : public ProgramWindow {
public:
    static constexpr const char* DownloadReply = "AboutWindow.OnSlideDownloadComplete";
    static constexpr const char* AvatarReply = "AboutWindow.OnAvatarReceived";
    static constexpr float SlideTravel = 911.0f;
    /// The most people the team page shows, over all its sections: as many as the gallery lists
    /// characters, so the page asks for at most as many avatars as the gallery does.
    static constexpr size_t MaxShownPeople = WebApi::MaxListedCharacters;

    AboutWindow();
    ~AboutWindow() override;

    /// One frame of the carousel; nothing while the window is hidden.
    void update(float dt = 0.0f);
    void setSlides(const ZylEngine::Tools::ValueList& slides);
    void showSlide(int index, int direction, float duration);
    void setSlideCountdown(float seconds) { mCarousel->restartCountdown(seconds); }
    void buildTeamPage();
    void buildSupportersPage();
    /// Lays a list of people out in columns from y, while the page shows fewer than MaxShownPeople;
    /// the height used.
    float addPeopleList(ZylGUI::ContainerWidget* container, const ZylEngine::Tools::ValueList& list, int columns,
                        float size, float y);
    float addLibraryList(ZylGUI::ContainerWidget* container, const ZylEngine::Tools::ValueList& list, float y);

    void onTabSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onClosePressed(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    void onLinkClicked(ZylGUI::GuiElement* element, const ZylGUI::ValueList&);
    void onLinkMouseEnter(ZylGUI::GuiElement* element, const ZylGUI::ValueList&);
    void onLinkMouseLeave(ZylGUI::GuiElement* element, const ZylGUI::ValueList&);
    void onSupporterGroupSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values);
    void onSlideDownloadComplete(const std::string& name, const ZylEngine::Tools::ValueMap& values);
    void onAvatarReceived(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    SlideCarousel* getCarousel() const { return mCarousel.get(); }
    ZylGUI::HorizontalListWidget* getTabList() const { return mTabList.get(); }
    ZylGUI::ScrollingContainerWidget* getProjectPage() const { return mProjectPage.get(); }
    ZylGUI::ScrollingContainerWidget* getDevelopmentPage() const { return mDevelopmentPage.get(); }
    ZylGUI::ScrollingContainerWidget* getSupportersPage() const { return mSupportersPage.get(); }
    ZylGUI::SelectWidget* getSupporterGroupSelect() const { return mSupporterGroupSelect.get(); }
    ZylGUI::ScrollingContainerWidget* getSupporterList() const { return mSupporterList.get(); }
    ZylGUI::ButtonWidget* getCloseButton() const { return mCloseButton.get(); }

private:
    void createProjectPage();
    void createDevelopmentPage();
    void createSupportersPage();
    void addSectionHeader(ZylGUI::ContainerWidget* container, const std::string& text, float y);
    ZylGUI::TextWidget* addLinkText(ZylGUI::ContainerWidget* container, const std::string& text, const std::string& url);
    ZylGUI::TextWidget* addText(ZylGUI::ContainerWidget* container, const std::string& text, float x, float y,
                                float width, float height, const std::string& font = std::string());
    void tintedPicture(ZylGUI::ImageWidget* picture, float hue);

    ZylEngine::Tools::RefPointer<ZylGUI::HorizontalListWidget> mTabList;
    ZylEngine::Tools::RefPointer<ZylGUI::ScrollingContainerWidget> mProjectPage;
    ZylEngine::Tools::RefPointer<SlideCarousel> mCarousel;
    ZylEngine::Tools::RefPointer<ZylGUI::ScrollingContainerWidget> mDevelopmentPage;
    ZylEngine::Tools::RefPointer<ZylGUI::ScrollingContainerWidget> mSupportersPage;
    ZylEngine::Tools::RefPointer<ZylGUI::SelectWidget> mSupporterGroupSelect;
    ZylEngine::Tools::RefPointer<ZylGUI::ScrollingContainerWidget> mSupporterList;
    ZylEngine::Tools::RefPointer<ZylGUI::ButtonWidget> mCloseButton;
    ZylEngine::Tools::ValueMap mSupporterGroups;
    UserAvatars mAvatars{AvatarReply};
    /// The team page's pictures still waiting for their person's avatar.
    std::multimap<int32_t, ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget>> mAvatarPictures;
    size_t mShownPeople = 0, mListedPeople = 0; ///< of the team page being built
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mAvatarListener;
};

} // namespace SerkalaCharacterDemo
