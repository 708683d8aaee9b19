// The main menu of the program started in-process: its column of buttons from ninety pixels above
// the bottom, the menu and the logo laid out on resizes, and the modal windows over it (Settings,
// linking an account, About's tabs) hiding the menu and the news behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SerkalaCharacterDemo/AboutWindow.h"
#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "support/ApplicationFixture.h"

namespace ApplicationTest {
namespace {

// The root's children are sorted by their y before the check, so the test reads the column from
// top to bottom whatever order the widgets were added in.
TEST_F(Application, TheMenuColumnStacksUpFromNinetyPixelsAboveTheBottom)
{
    ZylGUI::Window* window = menu();
    ASSERT_NE(window, nullptr);
    std::vector<ZylGUI::Widget*> column;
    for (const auto& child : window->getRoot()->getChildren())
        column.push_back(child.get());
    std::sort(column.begin(), column.end(),
              [](ZylGUI::Widget* a, ZylGUI::Widget* b) { return a->getPosition().y < b->getPosition().y; });
    // The two empty texts, at indexes 5 and 8, are gaps between the groups of buttons; the last
    // check measures the one at 5 as ten pixels high.
    const std::vector<std::string> texts = {"Character", "Create New", "Load", "Community", "View Gallery", "",
                                            "Settings",  "About",      "",     "Quit"};
    // The loop indexes texts by the column's own length, so a different count has to end the test
    // here.
    ASSERT_EQ(column.size(), texts.size());
    const float clientWidth = window->getClientRectangle().getWidth();
    for (size_t i = 0; i < column.size(); ++i) {
        EXPECT_EQ(column[i]->getText(), texts[i]);
        // The left edge stands 50 pixels left of the middle: a client width of 200 gives x = 50.
        EXPECT_FLOAT_EQ(column[i]->getPosition().x, clientWidth * 0.5f - 50.0f);
        if (i > 0) {
            EXPECT_FLOAT_EQ(column[i]->getPosition().y, column[i - 1]->getPosition().y + column[i - 1]->getSize().y + 5.0f)
                << texts[i];
        }
    }
    EXPECT_FLOAT_EQ(column.back()->getPosition().y + column.back()->getSize().y,
                    window->getClientRectangle().getHeight() - 90.0f);
    EXPECT_FLOAT_EQ(column[5]->getSize().y, 10.0f);
}

TEST_F(Application, ResizesLayTheMenuAndTheLogoOut)
{
    SerkalaLogoWindow logo;
    // The two heights stand on either side of the switch in size. At 900 the logo has the small
    // picture and x = 1225; one pixel more gives the large one and x = 1100.
    const struct {
        int height;
        Vector2 image;
        std::string font;
        float x;
    } logos[] = {{900, Vector2(300.0f, 240.0f), "Header", 1600.0f - 375.0f},
                 {901, Vector2(500.0f, 400.0f), "Title", 1600.0f - 500.0f}};
    for (const auto& c : logos) {
        logo.onResized(1600, c.height);
        EXPECT_EQ(logo.getImage()->getSize(), c.image) << c.height;
        EXPECT_EQ(logo.getCaption()->getFont(), c.font);
        EXPECT_FLOAT_EQ(logo.getWindow()->getPosition().x, c.x);
        EXPECT_FLOAT_EQ(logo.getCaption()->getPosition().y, c.image.y);
    }
    // No values: laid out for 100 x 100 (the renderer's window follows; it is put back after).
    const ZylGraphics::DisplayMode before = ZylGraphics::Renderer::Get()->getDisplayMode();
    app->runFrame(0.0f);
    dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
        .broadcastMessage("Window.OnResized", ValueMap());
    // The x follows from the width of 100: 100 - 300 = -200, the same offset from the right edge
    // that is checked below for the real width.
    EXPECT_EQ(menu()->getPosition(), Vector2(-200.0f, -50.0f));
    EXPECT_EQ(menu()->getSize(), Vector2(200.0f, 200.0f));
    ValueMap values;
    values["width"] = Variant(int32_t(before.width));
    values["height"] = Variant(int32_t(before.height));
    dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
        .broadcastMessage("Window.OnResized", values);
    EXPECT_FLOAT_EQ(menu()->getPosition().x, float(before.width) - 300.0f);
    EXPECT_EQ(ZylGraphics::Renderer::Get()->getDisplayMode().width, before.width);
}

TEST_F(Application, ModalWindowsHideTheMenuAndTheNewsBehindThem)
{
    // Each window over the menu is pictured twice: with every other window drawn, and with none.
    // What lies behind must not show through it, nor be drawn over it.
    auto picture = [](const std::string& name) {
        // Frames run before the screen is saved, so that a window just opened or an opacity just
        // changed is in the picture.
        frames(3);
        ZylGraphics::Image image;
        image.open(DemoTest::saveScreen(name).string());
        return image;
    };
    // An ASSERT that fails in here leaves only this lambda, and the test goes on with the next
    // window.
    auto check = [&](ZylGUI::Window* modal, const std::string& name) {
        ASSERT_TRUE(modal->getVisible()) << name;
        ASSERT_TRUE(modal->getModal()) << name;
        const ZylGraphics::Image over = picture("demo-modal-" + name + ".png");
        // Each window's own opacity is kept beside it, since the others need not share one value.
        // They are made transparent rather than hidden, so they stay visible windows in the same
        // order.
        std::vector<std::pair<ZylGUI::Window*, float>> others;
        for (ZylGUI::Window* window : gui().getWindowOrder())
            if (window != modal && window->getVisible()) {
                others.emplace_back(window, window->getOpacity());
                window->setOpacity(0.0f);
            }
        const ZylGraphics::Image alone = picture("demo-modal-" + name + "-alone.png");
        for (const auto& [window, opacity] : others)
            window->setOpacity(opacity);
        const ZylGUI::Rectangle r = modal->getRectangle();
        int differing = 0;
        // The outermost pixels are left out and the far edges are held inside the picture. A
        // window from top 100 to bottom 300 is compared over rows 101 to 298.
        for (int y = int(r.top) + 1; y < std::min(int(r.bottom) - 1, over.getHeight()); ++y)
            for (int x = int(r.left) + 1; x < std::min(int(r.right) - 1, over.getWidth()); ++x) {
                const Color p = over.getPixel(x, y), q = alone.getPixel(x, y);
                // The three channel differences are added up: 0.04 in each makes 0.12 and counts,
                // 0.03 in each makes 0.09 and does not.
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.1f)
                    ++differing;
            }
        // A caret blinking in an entry may differ; nothing of the size of a word or a picture.
        EXPECT_LE(differing, 40) << name << ": pixels of the window that show what is behind it";
    };
    ASSERT_NE(menu(), nullptr);
    SettingsWindow* settings = app->getSettingsWindow();
    app->onSettingsPressed(nullptr, ZylGUI::ValueList());
    check(settings->getWindow(), "settings");
    settings->getLinkButton()->onClicked(Vector2(1.0f, 1.0f));
    ASSERT_NE(app->getLinkWebAccountWindow(), nullptr);
    check(app->getLinkWebAccountWindow()->getWindow(), "link-account");
    // The account window is put away first, so that it does not lie over About in the next
    // pictures.
    app->getLinkWebAccountWindow()->getWindow()->hide(false);
    AboutWindow* about = app->getAboutWindow();
    app->onAboutPressed(nullptr, ZylGUI::ValueList());
    for (int tab = 0; tab < 3; ++tab) {
        // Each tab has its own contents, so each is selected and compared under its own picture
        // name, from about-0 to about-2.
        about->getTabList()->setSelected(tab, true, false);
        check(about->getWindow(), "about-" + std::to_string(tab));
    }
    about->getCloseButton()->onClicked(Vector2(1.0f, 1.0f));
    frames(1);
}

} // namespace
} // namespace ApplicationTest
