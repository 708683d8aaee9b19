// "Create New" from the main menu of the program started in-process: created and cancelled twenty
// times, the new character's table values, the camera box turning the turntable within its limits,
// and the progress strip and the creation steps following each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "SerkalaCharacterDemo/CharacterFile.h"
#include "ZylGraphics/Render/Renderer.h"
#include "support/ApplicationFixture.h"

namespace ApplicationTest {
namespace {

TEST_F(Application, CreateThenCancelTwentyTimesLeavesTheWindowsAsTheyWere)
{
    frames(2);
    // The baseline before the first visit. If each visit left one window behind, the count at the
    // end would be 20 higher.
    const size_t windows = gui().getWindowCount();
    const size_t states = app->getStateManager().getStateCount();
    for (int visit = 0; visit < 20; ++visit) {
        CreateCharacterState* state = createNew();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(app->getStateManager().getStateCount(), states + 1);
        click(state->getCreationWindow()->getCancelButton());
        EXPECT_EQ(app->getStateManager().getStateCount(), states + 1) << "Cancel pops at the next frame";
        frames(1);
        EXPECT_EQ(app->getStateManager().getStateCount(), states);
        gCreated.clear();
    }
    EXPECT_EQ(gui().getWindowCount(), windows);
    EXPECT_TRUE(CharacterFile::listCharacters(root.string()).empty()) << "Cancel writes nothing";
}

TEST_F(Application, ANewCharacterGetsTheTableValuesAndTheFirstBloodline)
{
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    Serkala::SimulationObjectInstance* character = state->getCharacter();
    ASSERT_NE(character, nullptr);
    ValueMap map;
    character->writeToValueMap(map);
    EXPECT_EQ(map["instance-id"].getAsString(), "new");
    const struct {
        const char* name;
        Variant value;
    } expected[] = {
        {"metadata.application-name", Variant("Serkala Character Creation Demo")},
        {"metadata.application-version", Variant("0.7.6")},
        {"metadata.character-version", Variant(int32_t(1))},
        {"character.name", Variant("Unnamed")},
        {"character.species", Variant("veskari")},
        {"character.origin", Variant("ostrel")},
        {"character.favorite-color", Variant(Color(0.75f, 0.0f, 1.0f, 1.0f))},
        {"character.personality.social", Variant(0.5f)},
        {"character.disposition.strangers", Variant(0.5f)},
        {"character.personality.feared-food", Variant("nelbi-meat")},
        {"compositor.scale", Variant(ZylEngine::Math::Vector3(0.03f, 0.03f, 0.03f))},
        {"compositor.species", Variant("veskari")},
    };
    for (const auto& e : expected) {
        // The type is checked beside the text, because texts alone cannot tell the number 1 from
        // the string "1".
        const Variant value = character->getValue(e.name);
        EXPECT_EQ(value.getType(), e.value.getType()) << e.name;
        EXPECT_EQ(value.getAsString(), e.value.getAsString()) << e.name;
    }
    EXPECT_FLOAT_EQ(character->getValue("character.age").getAsFloat(), 0.25f);
    EXPECT_EQ(character->getValue("compositor.primary-constants").getType(), Variant::ValueType::Map);
    // The preview draws the active character; a picture of the screen is kept for a person.
    EXPECT_TRUE(character->isActiveClient());
    // These frames let the preview be drawn before the screen is saved.
    frames(30);
    EXPECT_TRUE(fs::exists(DemoTest::saveScreen("demo-creation.png")));
    click(state->getCreationWindow()->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, CameraControlsMoveTheTurntableWithinTheirLimits)
{
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    CreateCharacterCameraControlsWindow* controls = state->getCameraControlsWindow();
    using B = CreateCharacterCameraControlsWindow;
    // update() is called by hand with its own time step, so the results do not hang on the frame
    // rate. Up and Out are each let go before the next direction is held, which keeps one update
    // to one movement.
    controls->setHeld(B::Up, true);
    controls->update(nullptr, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(controls->getHeight(), 1.6f);
    controls->setHeld(B::Up, false);
    controls->setHeld(B::Out, true);
    controls->update(nullptr, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(controls->getDistance(), -4.0f);
    controls->setHeld(B::Out, false);
    const float yaw = controls->getYaw();
    controls->setHeld(B::Left, true);
    controls->update(nullptr, 0.9f, 1.0f);
    // The start angle is subtracted rather than assumed. A step of 0.9 turns by 90 degrees to the
    // negative side, which works out at 100 degrees for a step of 1.
    EXPECT_NEAR(controls->getYaw() - yaw, -90.0f * 3.14159265f / 180.0f, 1e-4f);
    // Left is still held from the step before, so the two turns add up to nothing and the angle
    // stays at -90.
    controls->setHeld(B::Right, true);
    controls->update(nullptr, 0.5f, 1.0f);
    EXPECT_NEAR(controls->getYaw() - yaw, -90.0f * 3.14159265f / 180.0f, 1e-4f) << "both held cancel out";
    controls->setHeld(B::Left, false);
    controls->setHeld(B::Right, false);
    // Below 1920 x 1080 the box is centred between the creation and statistics windows, inside.
    const ZylGraphics::DisplayMode& mode = ZylGraphics::Renderer::Get()->getDisplayMode();
    ASSERT_LT(mode.width, 1920);
    // The room is what 505 on the left and 405 on the right leave over, and the box is 290 to 325
    // wide. At a display width of 1280 the room is 370, the box 325, and its left edge 505 + 22.5
    // = 527.5.
    const float room = float(mode.width) - 405.0f - 505.0f, boxWidth = std::clamp(room, 290.0f, 325.0f);
    EXPECT_EQ(controls->getWindow()->getPosition(),
              Vector2(505.0f + (room - boxWidth) * 0.5f, float(mode.height) - 130.0f));

    // Toggle Clothes flips the value twice back; a save still writes true.
    Serkala::SimulationObjectInstance* character = state->getCharacter();
    // Read instead of assumed, so the two clicks are checked against whatever the character
    // started with.
    const bool first = character->getValue("compositor.clothes-enabled").getAsBool();
    click(controls->getToggleClothesButton());
    EXPECT_EQ(character->getValue("compositor.clothes-enabled").getAsBool(), !first);
    click(controls->getToggleClothesButton());
    EXPECT_EQ(character->getValue("compositor.clothes-enabled").getAsBool(), first);
    click(state->getCreationWindow()->getCancelButton());
    frames(1);
    gCreated.clear();
}

TEST_F(Application, ProgressStripAndCreationStepsFollowEachOther)
{
    CreateCharacterState* state = createNew();
    ASSERT_NE(state, nullptr);
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    CreateCharacterWindow* window = state->getCreationWindow();

    // The second pair puts the current step beyond the highest reached one. Item 2 then has a full
    // bar with a border while its label stays disabled, and item 1 has neither a border nor an
    // enabled label.
    const struct {
        int step, maxStep;
    } shows[] = {{3, 5}, {2, 0}};
    for (const auto& s : shows) {
        strip->showSteps(s.step, s.maxStep);
        for (int i = 0; i < CreateCharacterProgressWindow::StepCount; ++i) {
            EXPECT_EQ(strip->getLabel(i)->getEnabled(), i <= s.maxStep) << s.step << "," << s.maxStep << " item " << i;
            EXPECT_EQ(strip->getBar(i)->getValue(), i == s.step ? 1.0f : 0.0f);
            EXPECT_EQ(strip->getBar(i)->getBorderVisible(), i <= s.maxStep || i == s.step);
        }
    }
    strip->onResized(1290);
    // The strip is ten narrower than the width it is told, here 1290 - 10; the resize without
    // values further down gives 100 - 10 = 90 the same way.
    EXPECT_FLOAT_EQ(strip->getWindow()->getSize().x, 1280.0f);

    for (int i = 0; i < 9; ++i)
        click(window->getNextButton());
    EXPECT_EQ(window->getStep(), 9);
    EXPECT_EQ(window->getNextButton()->getText(), "Save");
    EXPECT_EQ(strip->getCurrentStep(), 9);
    // A click on a reached label goes to its step.
    strip->onStepClicked(strip->getLabel(2), ZylGUI::ValueList());
    // Going back lowers the step but not the highest reached one, so steps 3 to 9 can still be
    // clicked.
    EXPECT_EQ(window->getStep(), 2);
    EXPECT_EQ(window->getMaxStep(), 9);
    EXPECT_EQ(strip->getCurrentStep(), 2);
    // With the highest step set back to 0, setStep(1) has to raise it to 1. Label 1 becomes
    // enabled, label 2 does not, and the click on label 5 below is ignored.
    window->setMaxStep(0);
    window->setStep(1);
    EXPECT_EQ(window->getMaxStep(), 1);
    EXPECT_TRUE(strip->getLabel(1)->getEnabled());
    EXPECT_FALSE(strip->getLabel(2)->getEnabled());
    strip->onStepClicked(strip->getLabel(5), ZylGUI::ValueList());
    EXPECT_EQ(window->getStep(), 1) << "an unreached step takes no click";
    // Taken right before the resize, as the earlier step changes may have built pages too.
    const int builds = window->getPageBuildCount();
    // (A broadcast also reaches the renderer, which answers with a resize of its own.)
    state->onWindowResized("Window.OnResized", ValueMap());
    EXPECT_EQ(window->getPageBuildCount(), builds + 1) << "one rebuild per resize";
    EXPECT_FLOAT_EQ(strip->getWindow()->getSize().x, 90.0f) << "a resize without values is 100 wide";
    // From step 1 the first click leads to 0 and the second must stay there instead of going
    // below.
    click(window->getPreviousButton());
    click(window->getPreviousButton());
    EXPECT_EQ(window->getStep(), 0);
    click(window->getCancelButton());
    frames(1);
    gCreated.clear();
}

} // namespace
} // namespace ApplicationTest
