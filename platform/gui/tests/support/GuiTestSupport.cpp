/*
 * Drives a GUI without a window or devices and captures what it does. The constructor wires a
 * core, an input manager and the GUI service together. The input helpers then feed hand-made
 * messages to that input manager, while the GUI reads the pointer position from a fake source.
 * Callbacks raised on watched elements land in a Recorder's log. On the output side, draw() runs
 * the render queue into a capturing renderer, and drawsTouching() searches that capture, so draw()
 * has to come first.
 */
#include "GuiTestSupport.h"

#include <algorithm>
#include <fstream>

#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"

namespace GuiTest {

namespace fs = std::filesystem;

namespace {

// Holds the recorder as a plain pointer, so the Recorder must outlive each element it watches.
class FunctionCallback : public ZylGUI::GuiCallback {
public:
    FunctionCallback(Recorder* recorder, std::string name,
                     std::function<void(ZylGUI::GuiElement*, const ValueList&)> action)
        : mRecorder(recorder), mName(std::move(name)), mAction(std::move(action))
    {
    }
    void call(ZylGUI::GuiElement* element, const ValueList& values) override
    {
        // Logged before the action runs, so callbacks that the action itself raises appear after
        // this one in the log.
        mRecorder->log.push_back({element, mName, values});
        // An empty std::function throws when called, and watch() passes an empty one by default.
        if (mAction)
            mAction(element, values);
    }

private:
    Recorder* mRecorder;
    std::string mName;
    std::function<void(ZylGUI::GuiElement*, const ValueList&)> mAction;
};

ZylInput::InputMessage message(ZylInput::InputMessageType type, const std::string& device,
                               const std::string& element, int id, float value)
{
    return ZylInput::InputMessage(type, device, element, id, Variant(value), 0);
}

// Any number other than 0 or 1 gets the centre name, though the message still carries the number
// itself as its id.
const char* buttonName(int button)
{
    return button == 0 ? "Left Button" : button == 1 ? "Right Button" : "Center Button";
}

} // namespace

void Recorder::watch(ZylGUI::GuiElement* element, const std::string& name,
                     std::function<void(ZylGUI::GuiElement*, const ValueList&)> action)
{
    element->setCallback(new FunctionCallback(this, name, std::move(action)), name);
}

std::vector<std::string> Recorder::names() const
{
    std::vector<std::string> out;
    for (const Raised& raised : log)
        out.push_back(raised.name);
    return out;
}

size_t Recorder::count(const std::string& name) const
{
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Raised& raised : log)
        n += raised.name == name;
    return n;
}

// mBrushes is declared before mText and so is built first, which mText needs because it takes the
// resource manager from it. The service can only be looked up once the library has been
// initialised, and the manager only through the service.
GuiEnvironment::GuiEnvironment(bool withTheme, ZylInput::InputManager* input)
    : mBrushes(800, 600), mText(&mBrushes.base().resources())
{
    ZylEngine::Services::ClassFactory::Get().addClass<TextTest::SizedTexture>("Texture", "RefCounted,Resource");
    mQueue = new ZylGraphics::RenderQueue();
    mInput = input ? input : new ZylInput::InputManager();
    core().addService("InputManager", mInput.get());
    ZylGUI::ZylGUILibrary_Initialize(core());
    mService = dynamic_cast<ZylGUI::GuiService*>(core().getService("GuiService"));
    mGui = mService->getGui("Default");
    mGui->setPointerSource(&pointer);
    if (withTheme)
        writeTheme();
    // The pictures the build generates (logos, camera strips, vignette).
    mBrushes.base().resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
        "GuiMedia", (fs::path(ZYL_TEST_BINARY_DIR) / "generated-media").string()));
}

// The service is shut down first, while the core, the queue and the input manager are all still
// held.
GuiEnvironment::~GuiEnvironment()
{
    mService->shutdown(core());
    // The manager was given the address of a member of this object, which must not stay registered
    // once the object is gone.
    mGui->setPointerSource(nullptr);
    mQueue->clear();
    mQueue.release();
    mInput.release();
}

// Needs mText's folder to exist already. A missing source file makes copy_file throw, so an
// incomplete build fails here, in the constructor, and not later as a missing theme.
void GuiEnvironment::writeTheme()
{
    const fs::path themes = mText.folder() / "core" / "themes" / "serkala2";
    fs::create_directories(themes);
    // The authored theme, and its fonts as the build copies them into the generated media.
    const fs::path media = fs::path(ZYL_TEST_SOURCE_DIR) / "media" / "core" / "themes";
    const fs::path fonts = fs::path(ZYL_TEST_BINARY_DIR) / "generated-media" / "core" / "themes" / "serkala2";
    for (const char* name : {"sans.ttf", "sans-bold.ttf", "sans-oblique.ttf", "title-bold.otf"})
        fs::copy_file(fonts / name, themes / name, fs::copy_options::overwrite_existing);
    fs::copy_file(media / "serkala2.theme", mText.folder() / "core" / "themes" / "serkala2.theme",
                  fs::copy_options::overwrite_existing);
    // The path is relative to the temp folder that the files were just copied into.
    mBrushes.base().resources().setDefaultResource("Theme", "core/themes/serkala2.theme");
}

RefPointer<ZylGUI::Window> GuiEnvironment::window(float x, float y, float w, float h, bool border)
{
    RefPointer<ZylGUI::Window> window(mGui->createWindow(true));
    window->setBorderVisible(border);
    window->setPosition(x, y);
    window->setSize(w, h);
    window->show(false, true);
    return window;
}

// The fake pointer is updated before the message goes out, so code that asks for the position
// while handling it gets the new one. Only the x change is sent: going from (10, 10) to (30, 50)
// sends 20, and a purely vertical move still sends a message, with value 0.
void GuiEnvironment::moveTo(float x, float y)
{
    const Vector2 before = pointer.at;
    pointer.at = Vector2(x, y);
    mInput->handleMessage(message(ZylInput::InputMessageType::Axis, "Mouse", "X Axis", 0, x - before.x));
}

// Moves first, so callbacks caused by the move can precede those of the press in a log.
void GuiEnvironment::press(float x, float y, int button)
{
    moveTo(x, y);
    mInput->handleMessage(message(ZylInput::InputMessageType::Button, "Mouse", buttonName(button), button, 1.0f));
}

void GuiEnvironment::release(float x, float y, int button)
{
    moveTo(x, y);
    mInput->handleMessage(message(ZylInput::InputMessageType::Button, "Mouse", buttonName(button), button, 0.0f));
}

// Carries no position; the pointer stays where the last move left it.
void GuiEnvironment::wheel(float amount)
{
    mInput->handleMessage(message(ZylInput::InputMessageType::Axis, "Mouse", "Z Axis", 2, amount));
}

void GuiEnvironment::key(int keyID, bool pressed)
{
    mInput->handleMessage(message(ZylInput::InputMessageType::Button, "Keyboard", "Key" + std::to_string(keyID), keyID,
                                  pressed ? 1.0f : 0.0f));
}

// Sends only the value 1: unlike key(), a character has no matching release.
void GuiEnvironment::character(int code)
{
    mInput->handleMessage(
        message(ZylInput::InputMessageType::Button, "WindowInput", std::to_string(code), code, 1.0f));
}

void GuiEnvironment::type(const std::string& text)
{
    // The cast keeps bytes above 127 from turning negative. Each byte is sent as its own
    // character, so a two-byte UTF-8 letter arrives as two codes.
    for (char c : text)
        character(static_cast<unsigned char>(c));
}

void GuiEnvironment::frame(float seconds) { mService->onFrameStart(core(), seconds); }

// Clears the previous capture first, so the result holds this pass alone. The next call overwrites
// it, and pointers from drawsTouching() go stale with it.
const std::vector<BrushTest::Draw>& GuiEnvironment::draw()
{
    renderer().draws.clear();
    mQueue->process(renderer());
    return renderer().draws;
}

std::vector<Vector2> pixelsOf(const BrushTest::Draw& draw)
{
    std::vector<Vector2> out;
    // Maps -1..1 clip coordinates to 800 x 600 pixels and flips y: (-1, 1) becomes (0, 0) and (0,
    // 0) becomes (400, 300).
    for (const BrushTest::Vertex& v : draw.vertices)
        out.emplace_back((v.x + 1.0f) * 400.0f, 600.0f - (v.y + 1.0f) * 300.0f);
    return out;
}

std::vector<const BrushTest::Draw*> GuiEnvironment::drawsTouching(const Rectangle& area)
{
    // A draw touches the area when the box around its vertices overlaps it with some extent.
    std::vector<const BrushTest::Draw*> out;
    for (const BrushTest::Draw& d : renderer().draws) {
        const std::vector<Vector2> points = pixelsOf(d);
        if (points.empty())
            continue;
        // Starts from the first vertex, since a box starting at zero would always stretch to the
        // origin.
        Rectangle box(points[0].x, points[0].y, points[0].x, points[0].y);
        for (const Vector2& p : points) {
            box.left = std::min(box.left, p.x);
            box.right = std::max(box.right, p.x);
            box.top = std::min(box.top, p.y);
            box.bottom = std::max(box.bottom, p.y);
        }
        // Both overlaps must exceed 0.01 pixel, so neighbours sharing an edge do not count: a box
        // ending at x = 100 and an area starting there overlap by 0. A draw with no width or
        // height never matches.
        if (std::min(box.right, area.right) - std::max(box.left, area.left) > 0.01f &&
            std::min(box.bottom, area.bottom) - std::max(box.top, area.top) > 0.01f)
            out.push_back(&d);
    }
    return out;
}

} // namespace GuiTest
