// The view screen in the program's own process: the clone on its platform over its favourite
// colour, an animation that moves the figure's pixels, Done back to the list, the camera buttons
// within their limits, and the layout after a resize and on the smallest screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "support/CharacterScreensFixture.h"

namespace CharacterScreensTest {
namespace {

// The first half drives a view built by hand and checks what setCharacter alone does. The second
// half goes through the list's View button, so state changes, drawing and frames take part.
TEST_F(CharacterScreens, ViewShowsTheCloneOnItsPlatformOverItsFavouriteColour)
{
    // Given its character, the view places the clone before any frame moves it.
    Serkala::SimulationObjectInstance* amy = nullptr;
    {
        SelectCharacterState* state = load();
        ASSERT_NE(state, nullptr);
        // Borrowed from the select state's character map and used again after this block, so that
        // state has to outlive the block.
        amy = state->getCharacters().at("Amy").get();
        RefPointer<ViewCharacterState> view(new ViewCharacterState(ValueMap()));
        view->setCharacter(amy);
        EXPECT_FALSE(amy->isActiveClient());
        ASSERT_NE(view->getCharacter(), nullptr);
        // The view works on an object of its own, so the animation picked further down is read
        // from view->getCharacter(), not from amy.
        EXPECT_NE(view->getCharacter(), amy);
        ZylGraphics::SceneNode* node = view->getCharacterNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getPosition(), Vector3(0.0f, -1.0f, -5.0f));
        EXPECT_NEAR(yawDegrees(node->getOrientation()), -30.0f, 1e-3f);
        ASSERT_NE(view->getPlatformNode(), nullptr);
        // As a child of the character's node the platform follows its moves and turns without
        // being placed again.
        EXPECT_EQ(view->getPlatformNode()->getParentSceneNode(), node);
        EXPECT_EQ(view->getPlatformNode()->getScale(), Vector3(0.05f, 0.05f, 0.05f));
        EXPECT_EQ(view->getWindow()->getNameText()->getText(), "Amy da'Quessan");
        EXPECT_NE(view->getWindow()->getGlyphImage()->getImage(), nullptr);
        // No shadow stage, with shadows on in the configuration.
        ASSERT_TRUE(app->getShadowsEnabled());
        EXPECT_EQ(view->getShadowStage(), nullptr);
        // The counterpart to the null above: the select state does have a shadow stage, so its
        // absence belongs to the view and not to the whole program.
        EXPECT_NE(dynamic_cast<ZylGraphics::ShadowRenderStage*>(gSelects.back()->getShadowStage()), nullptr);
    }
    // View from the list: the select window hides, its viewport keeps drawing.
    SelectCharacterState* state = gSelects.back().get();
    SelectCharacterWindow* window = state->getWindow();
    click(window->getViewButton());
    frames(1);
    ViewCharacterState* view = window->getViewState();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(window->getWindow()->getVisible());
    EXPECT_EQ(window->getPreview(), nullptr);
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    // The whole vector is compared, so a viewport queued twice or taken out of the queue fails as
    // surely as one with a wrong order.
    EXPECT_EQ(queue.getOrders(state->getViewport()), std::vector<int>{1100});
    EXPECT_EQ(queue.getOrders(view->getViewport()), std::vector<int>{1100});
    EXPECT_FALSE(amy->isActiveClient());
    Serkala::SerkalaBackdropScene* backdrop = app->getCurentBackdropScene();
    ASSERT_NE(backdrop, nullptr);
    // 92 steps of 1/60 s make about 1.53 s, time for the backdrop to arrive at the colour before
    // it is compared to within 0.001 per channel.
    frames(92, 1.0f / 60.0f);
    const Color shown = backdrop->getCurrentBackgroundColor();
    EXPECT_NEAR(shown.r, CharacterFixtures::AmyColour.r, 1e-3f);
    EXPECT_NEAR(shown.g, CharacterFixtures::AmyColour.g, 1e-3f);
    EXPECT_NEAR(shown.b, CharacterFixtures::AmyColour.b, 1e-3f);
    EXPECT_EQ(view->getWindow()->getColorChooser()->getColor(), CharacterFixtures::AmyColour);
    screen("view");

    // "Wave" picked in the animation list raises an arm above the head that idling lets hang: the
    // figure's top edge moves up, where idling leaves it.
    ViewCharacterWindow* viewWindow = view->getWindow();
    // topEdge gives a picture row counted from the top, so a smaller number means a higher figure.
    const int idle0 = topEdge(figure(view->getScene(), view->getCharacterNode(), "view-idle"));
    // Two idle samples 45 frames apart measure how far idling itself shifts the edge, the baseline
    // the wave has to beat.
    frames(45);
    const int idle1 = topEdge(figure(view->getScene(), view->getCharacterNode(), "view-idle-later"));
    click(viewWindow->getAnimationChoice());
    ASSERT_TRUE(viewWindow->getAnimationChoice()->isOpen());
    // The row is picked by index, so a reordered list would choose another animation; the value
    // check that follows catches that.
    clickAt(viewWindow->getAnimationChoice()->getRowRectangle(6).getCenter());
    EXPECT_EQ(view->getCharacter()->getValue("compositor.animation").getAsString(), "Wave");
    frames(45);
    const int waving = topEdge(figure(view->getScene(), view->getCharacterNode(), "view-wave"));
    // With idle edges at rows 200 and 204 the drift of 4 passes, and the wave then has to reach
    // row 183 or higher up, since 204 - 183 = 21.
    EXPECT_LT(std::abs(idle1 - idle0), 8) << idle0 << " " << idle1;
    EXPECT_GT(idle1 - waving, 20) << idle1 << " " << waving;

    // Done pops the view; the list comes back from the characters in memory.
    fs::remove(characters / "Nomad.character.json");
    // One character file was deleted just before this click, so a list rebuilt from the folder
    // would lack its entry.
    click(viewWindow->getDoneButton());
    // The pop takes effect in this frame. view and viewWindow are plain pointers into the popped
    // state and must not be used afterwards.
    frames(1);
    EXPECT_EQ(window->getViewState(), nullptr) << "the view state is gone";
    EXPECT_TRUE(window->getWindow()->getVisible());
    EXPECT_EQ(window->getList()->getEntryCount(), 4u) << "the folder is not read again";
    EXPECT_EQ(window->getSelectedID(), "Amy");
    EXPECT_TRUE(window->getViewButton()->getEnabled());
}

// Real mouse input covers one button; the others are set with setHeld and stepped through update,
// which gives exact times without running frames.
TEST_F(CharacterScreens, CameraButtonsMoveTheCharacterWithinTheirLimits)
{
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    ViewCharacterWindow* window = view->getWindow();
    using W = ViewCharacterWindow;
    EXPECT_FLOAT_EQ(window->getDistance(), -4.0f);
    EXPECT_FLOAT_EQ(window->getHeight(), -1.0f);
    // "in" held by the mouse for two seconds: from -4 to exactly 0; let go off the button, it stops.
    const Vector2 in = window->getCameraButton(W::In)->getScreenRectangle().getCenter();
    press(in);
    EXPECT_TRUE(window->getHeld(W::In));
    frames(120);
    // The release lands 200 pixels above the button and must still end the hold; otherwise "in"
    // would keep working against the "out" row of the table below.
    release(Vector2(in.x, in.y - 200.0f));
    EXPECT_FALSE(window->getHeld(W::In));
    // Compared exactly, without a tolerance, because the distance has to rest on the limit itself
    // and not near it.
    EXPECT_EQ(window->getDistance(), 0.0f);
    EXPECT_EQ(view->getCharacterNode()->getPosition().z, 0.0f);

    // The rows build on each other: "out" starts from the 0 reached above and ends at -6, which
    // the next two rows keep while the height goes from -1 to 0 and then to -2.5.
    const struct {
        W::CameraButton button;
        float seconds;
        float distance, height;
    } limits[] = {{W::Out, 3.0f, -6.0f, -1.0f}, {W::Up, 2.0f, -6.0f, 0.0f}, {W::Down, 4.0f, -6.0f, -2.5f}};
    for (const auto& c : limits) {
        window->setHeld(c.button, true);
        // One single step of several seconds, so the limit must hold even when a step would carry
        // far past it.
        window->update(view->getCharacterNode(), c.seconds);
        // Let go before the next row, or "up" would still be held while "down" is tested.
        window->setHeld(c.button, false);
        EXPECT_EQ(window->getDistance(), c.distance) << c.button;
        EXPECT_EQ(window->getHeight(), c.height) << c.button;
    }
    // "left" for 0.9 s from -10 degrees: -100; both together cancel.
    window->setHeld(W::Left, true);
    // Nine steps of 0.1 s turn 90 degrees, a rate of 100 degrees a second: -10 - 90 = -100.
    for (int i = 0; i < 9; ++i)
        window->update(view->getCharacterNode(), 0.1f);
    EXPECT_NEAR(ZylEngine::Math::radToDeg(window->getYaw()), -100.0f, 1e-3f);
    window->setHeld(W::Right, true);
    // Either button alone would turn 50 degrees in this half second.
    window->update(view->getCharacterNode(), 0.5f);
    EXPECT_NEAR(ZylEngine::Math::radToDeg(window->getYaw()), -100.0f, 1e-3f);
    EXPECT_NEAR(yawDegrees(view->getCharacterNode()->getOrientation()), -100.0f, 1e-3f);
    window->setHeld(W::Left, false);
    window->setHeld(W::Right, false);
}

TEST_F(CharacterScreens, AResizeLaysTheViewOutAtOnce)
{
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    // The select state lies beneath the view; its window is checked too, as it must fit when the
    // view is popped.
    SelectCharacterState* state = gSelects.back().get();
    ViewCharacterWindow* window = view->getWindow();
    const ZylGraphics::DisplayMode before = ZylGraphics::Renderer::Get()->getDisplayMode();
    // Broadcasts the size message directly instead of resizing the real window. Listeners are
    // expected to finish their layout within the call, which is why positions are checked before
    // any frame runs.
    auto resize = [&](int width, int height) {
        ValueMap values;
        values["width"] = Variant(int32_t(width));
        values["height"] = Variant(int32_t(height));
        dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService"))
            .broadcastMessage("Window.OnResized", values);
    };
    resize(1920, 1080);
    ASSERT_EQ(ZylGraphics::Renderer::Get()->getDisplayMode().width, 1920);
    // 1920 / 2 - 170 = 790, and 1080 - 85 = 995. Below this size the controls sit 105 above the
    // bottom edge instead, as checked at the end.
    EXPECT_EQ(window->getCameraControls()->getPosition(), Vector2(790.0f, 995.0f));
    EXPECT_EQ(window->getSidePanel()->getPosition(), Vector2(1535.0f, 825.0f));
    EXPECT_EQ(window->getLogoWindow()->getPosition(), Vector2(1630.0f, 40.0f));
    EXPECT_EQ(window->getNameWindow()->getPosition(), Vector2(40.0f, 40.0f));
    EXPECT_EQ(window->getGlyphWindow()->getPosition(), Vector2(40.0f, 40.0f));
    frames(2);
    screen("view-1920");
    EXPECT_EQ(state->getWindow()->getWindow()->getSize().y, 1080.0f - 35.0f) << "the list below follows too";
    resize(before.width, before.height);
    frames(1);
    // Below 1920 x 1080 nothing hangs past the edges.
    EXPECT_EQ(window->getCameraControls()->getPosition(),
              Vector2(float(before.width / 2 - 170), float(before.height - 105)));
    // On 1280 x 720 this gives (875, 445). At 1920 x 1080 the offsets were 385 and 255, 20 less
    // each way, so the expected values hold only for a starting size below that.
    EXPECT_EQ(window->getSidePanel()->getPosition(), Vector2(float(before.width - 405), float(before.height - 275)));
}

TEST_F(CharacterScreens, OnTheSmallestScreenTheViewKeepsEveryPanelInside)
{
    ViewCharacterState* view = viewFirst();
    ASSERT_NE(view, nullptr);
    ViewCharacterWindow* window = view->getWindow();
    const ZylGraphics::DisplayMode before = ZylGraphics::Renderer::Get()->getDisplayMode();
    const Vector2 display(1280.0f, 720.0f);
    // Everything after this is measured against display, so the test stops if the size was not
    // taken.
    ASSERT_TRUE(DemoTest::resizeWindow(*app, display));
    frames(30);
    screen("view-1280x720");
    // Touching an edge counts as inside: a right edge at exactly 1280 passes.
    auto inside = [&](const ZylGUI::Rectangle& r) {
        return r.left >= 0.0f && r.top >= 0.0f && r.right <= display.x && r.bottom <= display.y;
    };
    for (ZylGUI::Window* panel :
         {window->getCameraControls(), window->getSidePanel(), window->getNameWindow(), window->getLogoWindow()}) {
        const ZylGUI::Rectangle r = panel->getRectangle();
        EXPECT_TRUE(inside(r)) << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom;
        // Widgets are checked one by one because a child can reach past a panel that itself fits;
        // their screen rectangles share the display's coordinates.
        for (const auto& widget : panel->getRoot()->getChildren()) {
            const ZylGUI::Rectangle w = widget->getScreenRectangle();
            EXPECT_TRUE(inside(w)) << widget->getClassName() << " " << widget->getText() << ": " << w.left << ", "
                                   << w.top << " to " << w.right << ", " << w.bottom;
        }
    }
    EXPECT_TRUE(DemoTest::resizeWindow(*app, Vector2(float(before.width), float(before.height))));
}

} // namespace
} // namespace CharacterScreensTest
