#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrushTestSupport.h"
#include "TextTestSupport.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylInput/InputManager.h"

namespace GuiTest {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

/// The pointer where the test puts it.
class FakePointer : public ZylGUI::PointerSource {
public:
    bool getPointerPosition(Vector2& position) override
    {
        position = at;
        return known;
    }
    Vector2 at;
    bool known = true;
};

struct Raised {
    ZylGUI::GuiElement* element;
    std::string name;
    ValueList values;
};

/// Records every callback it is set for, in order, and runs an optional action.
class Recorder {
public:
    /// Sets a callback under the name on the element that appends to this log.
    void watch(ZylGUI::GuiElement* element, const std::string& name,
               std::function<void(ZylGUI::GuiElement*, const ValueList&)> action = nullptr);
    std::vector<std::string> names() const;
    size_t count(const std::string& name) const;
    void clear() { log.clear(); }
    std::vector<Raised> log;
};

/// A core with the class factory, a resource manager over a temp folder, the message service,
/// an input manager without devices (or the one given), a render queue on the capturing renderer
/// (800 x 600) and the GUI service.
class GuiEnvironment {
public:
    /// With a theme, the default theme resource is a theme file written into the temp folder,
    /// with DejaVu fonts; without one, none is set.
    explicit GuiEnvironment(bool withTheme = true, ZylInput::InputManager* input = nullptr);
    ~GuiEnvironment();
    GuiEnvironment(const GuiEnvironment&) = delete;
    GuiEnvironment& operator=(const GuiEnvironment&) = delete;

    ZylGUI::GuiManager& gui() { return *mGui; }
    ZylGUI::GuiService& service() { return *mService; }
    ZylInput::InputManager& input() { return *mInput; }
    ZylGraphics::RenderQueue& queue() { return *mQueue; }
    BrushTest::CapturingRenderer& renderer() { return mBrushes.renderer(); }
    ZylEngine::Core& core() { return mBrushes.base().core(); }
    const std::filesystem::path& folder() const { return mText.folder(); }
    ZylGUI::Theme* theme() { return mGui->getTheme(); }

    /// A shown, held window with a border at the rectangle.
    RefPointer<ZylGUI::Window> window(float x, float y, float w, float h, bool border = true);

    void moveTo(float x, float y);
    void press(float x, float y, int button = 0);
    void release(float x, float y, int button = 0);
    void click(float x, float y) { press(x, y); release(x, y); }
    void wheel(float amount);
    void key(int keyID, bool pressed);
    void tap(int keyID) { key(keyID, true); key(keyID, false); }
    void character(int code);
    void type(const std::string& text);
    void frame(float seconds = 1.0f / 60.0f);
    /// Processes the render queue and returns what was drawn.
    const std::vector<BrushTest::Draw>& draw();
    /// The draws whose vertices touch the rectangle.
    std::vector<const BrushTest::Draw*> drawsTouching(const Rectangle& area);

    FakePointer pointer;

private:
    void writeTheme();

    BrushTest::BrushEnvironment mBrushes;
    TextTest::TextEnvironment mText;
    RefPointer<ZylGraphics::RenderQueue> mQueue;
    RefPointer<ZylInput::InputManager> mInput;
    ZylGUI::GuiService* mService = nullptr;
    ZylGUI::GuiManager* mGui = nullptr;
};

/// A draw's vertex positions in target pixels (800 x 600).
std::vector<Vector2> pixelsOf(const BrushTest::Draw& draw);

} // namespace GuiTest
