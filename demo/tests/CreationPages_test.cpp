// The first five creation pages in the program's own core (the built archive's constants plus a
// fixture species merged in from a temp folder), driven by real input messages through the input
// manager with a fixed clock: species and sex, bloodlines, colour and body options, birthplace,
// the name header and the statistics, the preview's pixels, and loaded characters naming ids the
// data lack.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Serkala/CompositeMeshComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylInput/InputManager.h"
#include "ZylInput/InputMessage.h"

namespace {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ColorChooser = Serkala::SerkalaColorSelectWidget;

/// A value map's JSON text; anything else is an empty text.
std::string json(const Variant& value)
{
    std::string text;
    if (value.getType() == Variant::ValueType::Map)
        ZylEngine::Tools::writeValueMapToJSON(value.getMap(), text);
    return text;
}

Variant map(std::initializer_list<std::pair<const std::string, Variant>> entries) { return Variant(ValueMap(entries)); }

/// The pointer where the test puts it.
class TestPointer : public ZylGUI::PointerSource {
public:
    bool getPointerPosition(Vector2& position) override
    {
        position = at;
        return true;
    }
    Vector2 at;
};

/// Keeps every error line of the log.
class ErrorLines : public ZylEngine::Services::LogListener {
public:
    std::vector<std::string> lines;

protected:
    void logMessage(const std::string& message, ZylEngine::Services::LogLevel level, const std::string&,
                    const std::string&, const std::string&) override
    {
        if (level == ZylEngine::Services::Error)
            lines.push_back(message);
    }
};

/// A species of the fixture: no title, not enabled, two sexes, two bloodlines, and colour and
/// body options with every rule of the option list.
ValueMap fixtureConstants()
{
    auto color = [](const std::string& title, const std::string& category, const std::string& parameter) {
        return ValueMap{{"category", Variant(category)}, {"type", Variant("color")}, {"title", Variant(title)},
                        {"parameter", Variant(parameter)}};
    };
    ValueMap follower = color("Follower", "Alpha", "belly-color");
    follower["mode-parameter"] = Variant("belly-mode");
    follower["match-mode-enabled"] = Variant(true);
    follower["match-mode-parameter"] = Variant("skin-color");
    ValueMap pictured{{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Pictured")},
                      {"parameter", Variant("markings")}, {"image", Variant("textures/creation/species/veskari.png")},
                      {"options-source", Variant("fixture-markings")},
                      {"options", map({{"stripes", map({{"title", Variant("Stripes")}})},
                                       {"spots", map({{"requirements", map({{"bloodline", Variant("nobody")}})}})},
                                       {"points", map({})}})},
                      {"requirements", map({{"bloodline", Variant(ValueList{Variant("x"), Variant("druna")})}})}};
    ValueList colorOptions{
        Variant(color("Skin", "Alpha", "skin-color")),
        Variant(follower),
        Variant(color("Lost", "alpha", "eye-color")),   // same category in other letters: listed nowhere
        Variant(color("Hidden", "", "hair-color")),     // no category: never shown
        Variant(pictured),
        map({{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Sourced")},
             {"parameter", Variant("hair-style")}, {"options-source", Variant("fixture-hair")}}),
        map({{"category", Variant("Beta")}, {"type", Variant("enum")}, {"title", Variant("Trailing")},
             {"parameter", Variant("tail-style")}, {"options", map({{"only", map({})}})}}),
        map({{"category", Variant("Gamma")}, {"type", Variant("enum")}, {"title", Variant("Cut here")},
             {"parameter", Variant("markings")}, {"requirements", map({{"bloodline", Variant("nobody")}})}}),
        map({{"category", Variant("Delta")}, {"type", Variant("color")}, {"title", Variant("After the cut")},
             {"parameter", Variant("clothes-color")}})};
    ValueList bodyOptions{
        map({{"category", Variant("Body")}, {"type", Variant("morph")}, {"title", Variant("Plain")},
             {"parameter", Variant("build")}}),
        map({{"category", Variant("Body")}, {"type", Variant("morph")}, {"title", Variant("Ranged")},
             {"parameter", Variant("belly")}, {"range-min", Variant(-1.0f)}, {"range-max", Variant(2.0f)}}),
        map({{"category", Variant("Body")}, {"type", Variant("color")}, {"title", Variant("Colour row")},
             {"parameter", Variant("skin-color")}})};
    ValueMap bloodlines{{"druna", map({{"constants", map({{"Build", map({{"min", Variant(0.0f)}})}})}})},
                        {"tarvi", map({{"constants", map({})}})}};
    ValueMap fixture{{"enabled", Variant(false)},
                     {"sexes", map({{"female", map({{"title", Variant("Female")}})}, {"male", map({})}})},
                     {"bloodlines", Variant(bloodlines)},
                     {"color-options", Variant(colorOptions)},
                     {"body-options", Variant(bodyOptions)}};
    return ValueMap{{"species", map({{"fixture", Variant(fixture)}})},
                    {"fixture-hair", map({{"short", map({})}, {"long", map({})}})},
                    {"fixture-markings", map({{"wrong", map({})}})}};
}

class CreationPages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        folder = fs::temp_directory_path() / ("serkala-demo-pages-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "work");
        fs::create_directories(folder / "fixture" / "pagefixture");
        previous = fs::current_path();
        fs::current_path(folder / "work");
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "home" / ".config").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        app->setMediaArchivePath(ZYL_TEST_BINARY_DIR "/bin/SerkalaCharacterDemo.data");
        app->initialize();

        // The fixture species joins the archive's constants.
        std::string text;
        ZylEngine::Tools::writeValueMapToJSON(fixtureConstants(), text);
        std::ofstream(folder / "fixture" / "pagefixture" / "fixture.json", std::ios::binary) << text;
        auto& resources = dynamic_cast<ZylEngine::Services::ResourceManager&>(*app->getService("ResourceManager"));
        resources.addSource(new ZylEngine::IO::FileResourceManagerSource("page-fixture", (folder / "fixture").string()));
        constants().initialize("pagefixture");

        errors = new ErrorLines();
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).addListener(errors.get());
        app->getDefaultGui().setPointerSource(&pointer);
        app->setShadowsEnabled(false);
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        app->getDefaultGui().setPointerSource(nullptr);
        dynamic_cast<ZylEngine::Services::LogService&>(*app->getService("LogService")).removeListener(errors.get());
        errors.release();
        app->getStateManager().popAllStates();
        app->shutdown();
        delete app;
        app = nullptr;
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_SKIP() << "no display";
        state = new CreateCharacterState(ValueMap());
        app->getStateManager().pushStateNextFrame(state.get());
        frames(1);
        window = state->getCreationWindow();
        character = state->getCharacter();
        errors->lines.clear();
    }
    void TearDown() override
    {
        if (!app)
            return;
        app->getStateManager().popStateNextFrame();
        frames(1);
        state.release();
    }

    static ZylEngine::Services::ConstantsService& constants()
    {
        return dynamic_cast<ZylEngine::Services::ConstantsService&>(*app->getService("ConstantsService"));
    }
    static void frames(int count, float seconds = 1.0f / 60.0f)
    {
        for (int i = 0; i < count; ++i)
            app->runFrame(seconds);
    }
    static void send(ZylInput::InputMessageType type, const std::string& device, const std::string& element, int id,
                     float value)
    {
        auto& input = dynamic_cast<ZylInput::InputManager&>(*app->getService("InputManager"));
        input.handleMessage(ZylInput::InputMessage(type, device, element, id, Variant(value), 0));
    }
    static void moveTo(const Vector2& at)
    {
        const Vector2 before = pointer.at;
        pointer.at = at;
        send(ZylInput::InputMessageType::Axis, "Mouse", "X Axis", 0, at.x - before.x);
    }
    static void press(const Vector2& at)
    {
        moveTo(at);
        send(ZylInput::InputMessageType::Button, "Mouse", "Left Button", 0, 1.0f);
    }
    static void release(const Vector2& at)
    {
        moveTo(at);
        send(ZylInput::InputMessageType::Button, "Mouse", "Left Button", 0, 0.0f);
    }
    static void clickAt(const Vector2& at)
    {
        press(at);
        release(at);
        frames(1, 0.0f);
    }
    static Vector2 centre(const ZylGUI::Rectangle& r) { return Vector2((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f); }
    static void click(ZylGUI::Widget* widget) { clickAt(centre(widget->getScreenRectangle())); }
    /// A click on the row of an image list, a little below its top.
    static void clickRow(ZylGUI::ImageListWidget* list, int index)
    {
        const ZylGUI::Rectangle client = list->getClientRectangle();
        const ZylGUI::Rectangle row = list->layoutRows().at(size_t(index));
        clickAt(Vector2(client.left + 150.0f, client.top + row.top + 8.0f));
    }
    /// Opens the select's popup and clicks the row.
    static void choose(ZylGUI::SelectWidget* select, int row)
    {
        click(select);
        ASSERT_TRUE(select->isOpen());
        const ZylGUI::Rectangle popup = select->getPopupRectangle();
        const float height = (popup.getHeight() - 2.0f) / float(std::min<size_t>(select->getEntryCount(), 10));
        clickAt(Vector2(popup.left + 20.0f, popup.top + 1.0f + height * (float(row) + 0.5f)));
    }
    /// Drags the slider's thumb to the far end (right or left).
    static void dragToEnd(ZylGUI::ScrollWidget* slider, bool right)
    {
        const ZylGUI::Rectangle r = slider->getClientRectangle();
        const float span = slider->getRange().y - slider->getRange().x;
        const float fraction = span != 0.0f ? (slider->getValue() - slider->getRange().x) / span : 0.0f;
        const Vector2 thumb(r.left + 4.0f + (r.getWidth() - 8.0f) * fraction, (r.top + r.bottom) * 0.5f);
        press(thumb);
        for (int i = 1; i <= 4; ++i)
            moveTo(Vector2(thumb.x + (right ? 1.0f : -1.0f) * 150.0f * float(i), thumb.y));
        release(pointer.at);
        frames(1, 0.0f);
    }

    /// Widgets of a class under the widget, depth first.
    static std::vector<ZylGUI::Widget*> find(ZylGUI::Widget* root, const std::string& className)
    {
        std::vector<ZylGUI::Widget*> out;
        for (const auto& child : root->getChildren()) {
            if (child->getClassName() == className)
                out.push_back(child.get());
            for (ZylGUI::Widget* below : find(child.get(), className))
                out.push_back(below);
        }
        return out;
    }
    static ZylGUI::Widget* findText(ZylGUI::Widget* root, const std::string& text)
    {
        for (ZylGUI::Widget* widget : find(root, "TextWidget"))
            if (widget->getText() == text)
                return widget;
        return nullptr;
    }
    static int entryIndex(ZylGUI::ImageListWidget* list, const std::string& id)
    {
        for (size_t i = 0; i < list->getEntryCount(); ++i)
            if (list->getEntry(int(i))->getValue().getAsString() == id)
                return int(i);
        return -1;
    }
    std::string value(const std::string& name) const { return character->getValue(name).getAsString(); }

    /// The preview after the compositor has caught up, without time passing (so the idle
    /// animation and the backdrop stand still between pictures).
    ZylGraphics::Image picture()
    {
        auto* compositor = dynamic_cast<Serkala::CompositeMeshComponent*>(character->getComponent("compositor"));
        auto busy = [&] {
            if (!compositor)
                return false;
            bool pending = compositor->getDirty();
            for (const auto& [name, textures] : compositor->getTextureCompositors())
                pending = pending || textures->getDirty() || !textures->getResourcesReady();
            for (const auto& [name, meshes] : compositor->getMeshCompositors())
                pending = pending || meshes->getDirty() || !meshes->getResourcesReady();
            return pending;
        };
        // Background loads finish on the thread pool: frames until the compositors are done (a
        // minute at most on a loaded machine), then a few more for the drawn result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (busy() && std::chrono::steady_clock::now() < deadline)
            frames(1, 0.0f);
        frames(3, 0.0f);
        const fs::path file = folder / "preview.png";
        ZylGraphics::Renderer::Get()->saveScreenshot(file.string(), false);
        ZylGraphics::Image image;
        ZylEngine::IO::FileStream stream;
        stream.open(file.string(), "rb");
        image.read(stream, "png");
        return image;
    }
    /// The preview area between the creation and statistics windows.
    static ZylGUI::Rectangle previewArea(const ZylGraphics::Image& image)
    {
        return ZylGUI::Rectangle(520.0f, 130.0f, float(image.getWidth()) - 420.0f, float(image.getHeight()) - 130.0f);
    }
    static Color pixel(const ZylGraphics::Image& image, int x, int y)
    {
        const unsigned char* p = image.getPixelBytes(x, y);
        const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 ||
                          image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
        return bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f)
                    : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
    }
    struct Difference {
        int pixels = 0;
        float redMinusBlueA = 0.0f, redMinusBlueB = 0.0f, lightA = 0.0f, lightB = 0.0f;
    };
    /// The preview pixels that differ between two pictures, with their mean colours in each.
    static Difference compare(const ZylGraphics::Image& a, const ZylGraphics::Image& b)
    {
        Difference d;
        const ZylGUI::Rectangle area = previewArea(a);
        for (int y = int(area.top); y < int(area.bottom); ++y)
            for (int x = int(area.left); x < int(area.right); ++x) {
                const Color ca = pixel(a, x, y), cb = pixel(b, x, y);
                if (std::abs(ca.r - cb.r) + std::abs(ca.g - cb.g) + std::abs(ca.b - cb.b) < 0.1f)
                    continue;
                ++d.pixels;
                d.redMinusBlueA += ca.r - ca.b;
                d.redMinusBlueB += cb.r - cb.b;
                d.lightA += ca.r + ca.g + ca.b;
                d.lightB += cb.r + cb.g + cb.b;
            }
        return d;
    }

    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous;
    static inline TestPointer pointer;
    static inline RefPointer<ErrorLines> errors;
    RefPointer<CreateCharacterState> state;
    CreateCharacterWindow* window = nullptr;
    Serkala::SimulationObjectInstance* character = nullptr;
};

TEST_F(CreationPages, SpeciesPageListsTheSpeciesAndWritesTheSex)
{
    ZylGUI::ImageListWidget* list = window->getSpeciesList();
    ASSERT_NE(list, nullptr);
    const int fixture = entryIndex(list, "fixture");
    ASSERT_GE(fixture, 0);
    EXPECT_EQ(list->getEntry(fixture)->getTitle(), "fixture") << "a record without a title is listed by its id";
    ASSERT_FALSE(list->getEntry(fixture)->getLines().empty());
    EXPECT_EQ(list->getEntry(fixture)->getLines().back()->getText(), "This option is not yet available.");
    EXPECT_EQ(list->getFirstSelected(), entryIndex(list, "veskari"));
    const std::string subtitle = list->getEntry(entryIndex(list, "veskari"))->getSubtitle();
    EXPECT_NE(subtitle.find("valleys.\nPlayable."), std::string::npos) << "backslash-n becomes a line break";
    EXPECT_EQ(window->getSexSelect()->getSelectedEntry()->getID(), "female");

    // "Veskari" in the character still pre-selects "veskari"; an unknown sex writes the first one.
    character->setValueClient("character.species", Variant("Veskari"), nullptr);
    character->setValueClient("compositor.sex", Variant("unknown"), nullptr);
    character->setValueClient("character.sex", Variant("unknown"), nullptr);
    window->setStep(0);
    EXPECT_EQ(window->getSpeciesList()->getFirstSelected(), entryIndex(window->getSpeciesList(), "veskari"));
    EXPECT_EQ(value("character.sex"), "female");
    EXPECT_EQ(value("compositor.sex"), "female");

    // The player picks "Male" in the popup and drags the age slider to its end.
    choose(window->getSexSelect(), 1);
    EXPECT_EQ(value("character.sex"), "male");
    EXPECT_EQ(value("compositor.sex"), "male");
    auto* age = static_cast<ZylGUI::ScrollWidget*>(find(window->getPage(0), "ScrollWidget").at(0));
    dragToEnd(age, true);
    EXPECT_FLOAT_EQ(character->getValue("character.age").getAsFloat(), 1.0f);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, TovviAndMalquoReplaceTheCharacterAndLockTheLaterSteps)
{
    std::vector<ValueMap> raised;
    struct Recorder : ZylEngine::Base::Callback {
        std::vector<ValueMap>* out;
        void onEvent(const std::string&, const ValueMap& values) override { out->push_back(values); }
    };
    auto* recorder = new Recorder();
    recorder->out = &raised;
    window->addCallback("OnStepChanged", recorder);
    for (int i = 0; i < 4; ++i)
        click(window->getNextButton());
    ASSERT_EQ(window->getStep(), 4);
    window->setStep(0);
    const ZylGraphics::Image veskari = picture();

    raised.clear();
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "tovvi"));
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().at("step").getAsInteger(), 0);
    EXPECT_EQ(raised.back().at("max-step").getAsInteger(), 0);
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    const ZylGraphics::Image tovvi = picture();
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "malquo"));
    const ZylGraphics::Image malquo = picture();
    // A species other than the three changes nothing.
    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "fixture"));
    const ZylGraphics::Image still = picture();
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(value("character.species"), "veskari") << "the species list writes nothing";

    const Difference toTovvi = compare(veskari, tovvi), toMalquo = compare(veskari, malquo),
                     between = compare(tovvi, malquo), unchanged = compare(malquo, still);
    EXPECT_GT(toTovvi.pixels, 2000);
    EXPECT_GT(toMalquo.pixels, 2000);
    EXPECT_GT(between.pixels, 500) << "the two creatures differ";
    EXPECT_LT(unchanged.pixels, 50);

    clickRow(window->getSpeciesList(), entryIndex(window->getSpeciesList(), "veskari"));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    EXPECT_LT(compare(veskari, picture()).pixels, 50) << "the character stands there again";
    raised.clear();
    click(window->getNextButton());
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().at("step").getAsInteger(), 1);
    EXPECT_EQ(raised.back().at("max-step").getAsInteger(), 1);

    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
    fs::create_directories(shots);
    ZylEngine::IO::FileStream out;
    out.open((shots / "demo-pages-tovvi.png").string(), "wb");
    tovvi.write(out, "png");
}

TEST_F(CreationPages, BloodlinesWriteBothOrTheSecondaryAndCountForTheStatistics)
{
    window->setStep(1);
    ZylGUI::ImageListWidget* primary = window->getPrimaryBloodlineList();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->getFirstSelected(), entryIndex(primary, "druna"));
    const int tarvi = entryIndex(primary, "tarvi"), olven = entryIndex(primary, "olven");
    ASSERT_GE(tarvi, 0);
    clickRow(primary, tarvi);
    for (const char* name : {"character.primary-bloodline", "character.secondary-bloodline",
                             "compositor.primary-bloodline", "compositor.secondary-bloodline"})
        EXPECT_EQ(value(name), "tarvi") << name;
    const std::string tarviConstants = json(constants().getConstant("species.veskari.bloodlines.tarvi.constants"));
    EXPECT_EQ(json(character->getValue("compositor.primary-constants")), tarviConstants);
    EXPECT_EQ(json(character->getValue("compositor.secondary-constants")), tarviConstants);
    EXPECT_EQ(window->getSecondaryBloodlineList()->getFirstSelected(), tarvi);
    EXPECT_TRUE(character->getValue("compositor.skin-color") ==
                constants().getConstant("species.veskari.bloodlines.tarvi.primary-defaults.compositor.skin-color"));

    // Statistics at step 1: the defaults, the species and the primary bloodline only.
    auto attribute = [&](const std::string& id) {
        return character->getValue("character.core-attributes." + id).getAsFloat();
    };
    auto initial = [&](const std::string& id) {
        return constants().getConstant("core-attributes." + id + ".default", Variant(0.0f)).getAsFloat();
    };
    EXPECT_FLOAT_EQ(attribute("willpower"), initial("willpower") + 2.0f) << "tarvi";
    EXPECT_FLOAT_EQ(attribute("agility"), initial("agility") + 3.0f) << "species; not the birthplace yet";
    EXPECT_FLOAT_EQ(attribute("endurance"), initial("endurance")) << "druna no longer counts";

    // A later secondary choice changes only the secondary values.
    const ZylGUI::Rectangle client = window->getSecondaryBloodlineList()->getClientRectangle();
    const ZylGUI::Rectangle tab = window->getSecondaryBloodlineList()->layoutEntries().at(size_t(olven));
    clickAt(Vector2(client.left + (tab.left + tab.right) * 0.5f, client.top + 10.0f));
    EXPECT_EQ(value("character.secondary-bloodline"), "olven");
    EXPECT_EQ(value("compositor.secondary-bloodline"), "olven");
    EXPECT_EQ(value("character.primary-bloodline"), "tarvi");
    EXPECT_EQ(value("compositor.primary-bloodline"), "tarvi");
    EXPECT_EQ(json(character->getValue("compositor.primary-constants")), tarviConstants);
    EXPECT_EQ(json(character->getValue("compositor.secondary-constants")),
              json(constants().getConstant("species.veskari.bloodlines.olven.constants")));
    EXPECT_FLOAT_EQ(attribute("charisma"), initial("charisma")) << "the secondary bloodline has no effects";

    // Back at step 0 the statistics hold the species alone; the panel shows the attribute rows.
    window->setStep(0);
    EXPECT_FLOAT_EQ(attribute("willpower"), initial("willpower"));
    EXPECT_NE(findText(window->getStatisticsContainer(), "Willpower"), nullptr);
    EXPECT_NE(findText(window->getStatisticsContainer(), "Core Attributes"), nullptr);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, OptionListsAreCutAtTheFirstFailingOptionAndLaidOutByRow)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.markings", Variant("zzz"), nullptr);
    character->setValueClient("compositor.belly-mode", Variant("match"), nullptr);
    window->setStep(2);
    ZylGUI::Widget* page = window->getPage(2);

    // Headers: Alpha (as the first option writes it) and Beta; the cut hides Gamma and Delta.
    std::vector<std::string> shown;
    for (const auto& child : find(page, "ScrollingContainerWidget").at(0)->getChildren())
        if (child->getClassName() == "TextWidget")
            shown.push_back(child->getText());
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Skin", "Follower", "Beta", "Pictured", "Sourced", "Trailing"}));
    const std::vector<ZylGUI::Widget*> choosers = find(page, ColorChooser::getClassNameStatic());
    ASSERT_EQ(choosers.size(), 2u);
    const std::vector<ZylGUI::Widget*> selects = find(page, "SelectWidget");
    ASSERT_EQ(selects.size(), 3u);

    // Rows: a colour row advances 155 from its control line, an enum row 30 or its image + 5.
    auto top = [&](const std::string& title) { return findText(page, title)->getPosition().y; };
    EXPECT_FLOAT_EQ(top("Follower") - (top("Skin") + 20.0f), 155.0f);
    auto* image = static_cast<ZylGUI::ImageWidget*>(find(page, "ImageWidget").at(0));
    ASSERT_NE(image->getImage(), nullptr);
    const float imageHeight = float(image->getImage()->getHeight());
    EXPECT_FLOAT_EQ(top("Sourced") - (top("Pictured") + 20.0f), std::max(30.0f, float(int(imageHeight + 5.0f))));
    EXPECT_FLOAT_EQ(image->getSize().y, imageHeight);
    EXPECT_FLOAT_EQ(top("Trailing") - (top("Sourced") + 20.0f), 30.0f);

    // "options" wins over "options-source"; a failing choice is left out; an unmatched value
    // shows the first choice, which the build stores.
    auto* pictured = static_cast<ZylGUI::SelectWidget*>(selects[0]);
    ASSERT_EQ(pictured->getEntryCount(), 2u);
    EXPECT_EQ(pictured->getSelectedIndex(), 0);
    EXPECT_EQ(value("compositor.markings"), "points");
    choose(pictured, 1);
    EXPECT_EQ(value("compositor.markings"), "stripes");
    window->setStep(2);
    EXPECT_EQ(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(2), "SelectWidget")[0])->getSelectedIndex(), 1)
        << "the index counts listed choices only";

    // Requirement test cases.
    const struct {
        ValueMap requirements;
        bool holds;
    } cases[] = {
        {ValueMap(), false},
        {ValueMap{{"bloodline", Variant("druna")}}, true},
        {ValueMap{{"bloodline", Variant(ValueList{Variant("x"), Variant("druna")})}}, true},
        {ValueMap{{"bloodline", Variant("tarvi")}}, false},
        {ValueMap{{"markings", Variant("stripes")}}, true},
        {ValueMap{{"markings", Variant("spots")}, {"bloodline", Variant("druna")}}, true},
        {ValueMap{{"markings", Variant(int32_t(1))}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->checkOptionRequirements(c.requirements), c.holds) << Variant(c.requirements).getAsString();
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, AColourReachesItsFollowersAndOnlyMatchingOnesStoreIt)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.belly-mode", Variant("match"), nullptr);
    const Color before = character->getValue("compositor.belly-color").getAsColor();
    window->setStep(2);
    const auto choosers = find(window->getPage(2), ColorChooser::getClassNameStatic());
    ASSERT_EQ(choosers.size(), 2u);
    auto* skin = static_cast<ColorChooser*>(choosers[0]);
    auto* follower = static_cast<ColorChooser*>(choosers[1]);
    EXPECT_EQ(skin->getSelectedMode(), ColorChooser::ModePalette) << "no default mode and no stored one";
    EXPECT_EQ(follower->getSelectedMode(), ColorChooser::ModeMatch);
    ASSERT_EQ(window->getMatchColorWidgets().at("skin-color").size(), 1u);

    const Color red(0.9f, 0.1f, 0.1f, 1.0f), blue(0.1f, 0.1f, 0.9f, 1.0f);
    skin->doCallback(ValueList{Variant("custom"), Variant(red)}, "Default");
    EXPECT_EQ(character->getValue("compositor.skin-color").getAsColor(), red);
    EXPECT_EQ(follower->getMatchColor(), red);
    EXPECT_EQ(character->getValue("compositor.belly-color").getAsColor(), red) << "the follower matches";
    EXPECT_NE(before, red);

    follower->setSelectedMode(ColorChooser::ModeCustom);
    skin->doCallback(ValueList{Variant("custom"), Variant(blue)}, "Default");
    EXPECT_EQ(follower->getMatchColor(), blue);
    EXPECT_EQ(character->getValue("compositor.belly-color").getAsColor(), red) << "a custom follower keeps its colour";

    // The follower's own change stores its mode under its mode parameter.
    follower->doCallback(ValueList{Variant("palette"), Variant(blue)}, "Default");
    EXPECT_EQ(value("compositor.belly-mode"), "palette");

    // Leaving the page and coming back leaves only the new followers.
    window->setStep(3);
    window->setStep(2);
    const auto& followers = window->getMatchColorWidgets().at("skin-color");
    ASSERT_EQ(followers.size(), 1u);
    EXPECT_EQ(followers.front()->getParent(), find(window->getPage(2), "ScrollingContainerWidget").at(0));
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, BodySlidersTakeTheirRangesAndWriteTheirParameters)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.build", Variant(0.25f), nullptr);
    window->setStep(3);
    ZylGUI::Widget* page = window->getPage(3);
    const auto sliders = find(page, "ScrollWidget");
    ASSERT_EQ(sliders.size(), 2u);
    auto* plain = static_cast<ZylGUI::ScrollWidget*>(sliders[0]);
    auto* ranged = static_cast<ZylGUI::ScrollWidget*>(sliders[1]);
    EXPECT_EQ(plain->getRange(), Vector2(0.0f, 1.0f));
    EXPECT_EQ(ranged->getRange(), Vector2(-1.0f, 2.0f));
    EXPECT_FLOAT_EQ(plain->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(ranged->getPosition().y - plain->getPosition().y, 50.0f) << "30 below the control line, 20 title";
    EXPECT_NE(findText(page, "Colour row"), nullptr) << "a colour option on the body page is a title only";
    EXPECT_TRUE(find(page, ColorChooser::getClassNameStatic()).empty());
    dragToEnd(ranged, true);
    EXPECT_FLOAT_EQ(character->getValue("compositor.belly").getAsFloat(), 2.0f);
    dragToEnd(plain, false);
    EXPECT_FLOAT_EQ(character->getValue("compositor.build").getAsFloat(), 0.0f);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, SkinColoursAndBodyOptionsChangeThePreview)
{
    window->setStep(2);
    const auto choosers = find(window->getPage(2), ColorChooser::getClassNameStatic());
    ASSERT_FALSE(choosers.empty());
    auto* skin = static_cast<ColorChooser*>(choosers[0]);
    ASSERT_EQ(skin->getParameterID(), "skin-color");
    ZylGUI::ColorPaletteWidget* palette = skin->getPaletteWidget();
    ASSERT_NE(palette, nullptr);
    frames(1, 0.0f);
    const std::vector<ZylGUI::Rectangle> swatches = palette->layoutSwatches();
    ASSERT_GE(swatches.size(), 2u);
    // The palette's first and last swatches: one dark, one light fur.
    const ZylGUI::Rectangle client = palette->getClientRectangle();
    auto swatch = [&](size_t i) {
        return Vector2(client.left + (swatches[i].left + swatches[i].right) * 0.5f,
                       client.top + (swatches[i].top + swatches[i].bottom) * 0.5f);
    };
    clickAt(swatch(0));
    const Color first = character->getValue("compositor.skin-color").getAsColor();
    const ZylGraphics::Image a = picture();
    clickAt(swatch(swatches.size() - 1));
    const Color last = character->getValue("compositor.skin-color").getAsColor();
    ASSERT_NE(first, last) << "the swatches set the skin colour";
    const ZylGraphics::Image b = picture();
    const Difference skinChange = compare(a, b);
    EXPECT_GT(skinChange.pixels, 1000);
    const bool lighter = last.r + last.g + last.b > first.r + first.g + first.b;
    EXPECT_EQ(skinChange.lightB > skinChange.lightA, lighter) << "the preview follows the fur's lightness";

    // The build slider and the hair style, each at both ends.
    window->setStep(3);
    ZylGUI::Widget* page = window->getPage(3);
    ZylGUI::ScrollWidget* build = nullptr;
    ZylGUI::SelectWidget* hair = nullptr;
    for (ZylGUI::Widget* slider : find(page, "ScrollWidget"))
        if (slider->getCustomData().at("parameter").getAsString() == "build")
            build = static_cast<ZylGUI::ScrollWidget*>(slider);
    for (ZylGUI::Widget* select : find(page, "SelectWidget"))
        if (select->getCustomData().at("parameter").getAsString() == "hair-style")
            hair = static_cast<ZylGUI::SelectWidget*>(select);
    ASSERT_NE(build, nullptr);
    ASSERT_NE(hair, nullptr);
    dragToEnd(build, false);
    const ZylGraphics::Image thin = picture();
    dragToEnd(build, true);
    const ZylGraphics::Image broad = picture();
    EXPECT_GT(compare(thin, broad).pixels, 500) << "the build changes the figure";
    choose(hair, 0);
    const std::string firstStyle = value("compositor.hair-style");
    const ZylGraphics::Image styleA = picture();
    choose(hair, 1);
    EXPECT_NE(value("compositor.hair-style"), firstStyle);
    EXPECT_GT(compare(styleA, picture()).pixels, 200) << "the hair style changes the figure";

    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
    fs::create_directories(shots);
    ZylEngine::IO::FileStream out;
    out.open((shots / "demo-pages-body.png").string(), "wb");
    broad.write(out, "png");
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, BirthplaceFeedsTheNameHeaderAndTheStatistics)
{
    EXPECT_EQ(window->getNameText()->getText(), "Unnamed da'Quessan");
    window->setStep(4);
    auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
    EXPECT_EQ(list->getFirstSelected(), entryIndex(list, "ostrel"));
    EXPECT_EQ(list->getEntry(entryIndex(list, "ostrel"))->getLines().front()->getText(), "Survival Statistics: +1 Health");
    const std::string told = list->getEntry(entryIndex(list, "ostrel"))->getSubtitle();
    EXPECT_NE(told.find("Unnamed grew up"), std::string::npos) << told;
    EXPECT_EQ(told.find("[["), std::string::npos) << "the description's tags are filled in";
    const float agility = character->getValue("character.core-attributes.agility").getAsFloat();
    auto glyphTextures = [&] {
        std::vector<ZylGraphics::Texture*> textures;
        for (const auto& glyph : window->getNameGlyphs())
            textures.push_back(glyph->getImage());
        return textures;
    };
    const std::vector<ZylGraphics::Texture*> glyphs = glyphTextures();
    clickRow(list, entryIndex(list, "varnhold"));
    EXPECT_EQ(value("character.origin"), "varnhold");
    EXPECT_EQ(window->getNameText()->getText(), "Unnamed da'Varnessi");
    EXPECT_FLOAT_EQ(character->getValue("character.core-attributes.agility").getAsFloat(), agility - 2.0f)
        << "ostrel's +2 agility is gone";
    if (!glyphs.empty()) {
        EXPECT_NE(glyphTextures(), glyphs) << "the glyph column spells the new name";
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, ALoadedCharacterNamingIdsTheDataLackIsLoggedAndThePageGoesOn)
{
    const struct {
        int step;
        const char* name;
        const char* value;
        const char* logged;
    } cases[] = {
        {0, "character.species", "dragon", "species.dragon.sexes"},
        {1, "character.species", "dragon", "species.dragon.bloodlines"},
        {2, "character.species", "dragon", "species.dragon.color-options"},
        {3, "character.species", "dragon", "species.dragon.body-options"},
        {4, "character.origin", "atlantis", "species.veskari.origins.atlantis"},
    };
    const RefPointer<Serkala::SimulationObjectInstance> base(character->clone());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        RefPointer<Serkala::SimulationObjectInstance> loaded(base->clone());
        loaded->setValue(c.name, Variant(c.value));
        state->setCharacter(loaded.get());
        character = state->getCharacter();
        errors->lines.clear();
        const std::string header = window->getNameText()->getText();
        EXPECT_NO_THROW(window->setStep(c.step));
        EXPECT_EQ(window->getStep(), c.step);
        EXPECT_TRUE(window->getPage(c.step)->getVisible());
        bool named = false;
        for (const std::string& line : errors->lines)
            named = named || (line.find("Exception encountered in CreateCharacterWindow::") == 0 &&
                              line.find(c.logged) != std::string::npos);
        EXPECT_TRUE(named) << (errors->lines.empty() ? std::string("nothing logged") : errors->lines.front());
        if (c.step == 4) {
            EXPECT_EQ(header, "Unnamed da'Quessan") << "the header of the loaded character";
            auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
            EXPECT_EQ(list->getFirstSelected(), -1) << "an unknown origin selects nothing";
            EXPECT_GT(list->getEntryCount(), 0u) << "the page keeps what it built";
        }
        frames(2);
    }
}

} // namespace

namespace {

TEST_F(CreationPages, EveryPageBuildsFromTheArchiveAndIsKeptAsAPicture)
{
    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
    fs::create_directories(shots);
    const char* const names[] = {"species", "bloodlines", "colours", "body", "birthplace"};
    for (int step = 0; step <= 4; ++step) {
        if (step > 0)
            click(window->getNextButton());
        ASSERT_EQ(window->getStep(), step);
        EXPECT_FALSE(window->getPage(step)->getChildren().empty()) << names[step];
        EXPECT_TRUE(window->getNextButton()->getEnabled()) << names[step];
        frames(2, 0.0f);
        ZylGraphics::Renderer::Get()->saveScreenshot((shots / ("demo-page-" + std::string(names[step]) + ".png")).string(),
                                                     false);
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

} // namespace
