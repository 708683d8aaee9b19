// The canvas library's viewer: the Direct3D 9 renderer plug-in in an SDL2 window, the input
// manager and the GUI, and one GUI window filled by a canvas widget showing a canvas document
// (engine JSON text) or a built-in demo. Every callback of the widget is logged with its values.
//   zyl-canvassample [DOCUMENT] [--frames N] [--screenshot FILE]
// --frames N ends after N frames, saving the screenshot first. Without --frames a screenshot is
// written after the first frames and again whenever the view settles after a change; each write
// is logged as "Screenshot: FILE (view K)", K counting the view callbacks so far.
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZylDirectXInput/DirectXInput.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylInput/InputManager.h"
#include "ZylInterface/CanvasWidget.h"
#include "ZylInterface/Grid2D.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/TextureFillRenderer.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"
#include "ZylInterface/ZylInterfaceExtension.h"
#include "ZylTool/EngineErrors.h"

namespace {

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::FloatToString;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

const char* const Usage =
    "zyl-canvassample --demo | DOCUMENT.json [--frames N] [--screenshot FILE]\n"
    "  --demo             opens a 640 x 480 window with a canvas widget showing the built-in demo\n"
    "                     (a stroke, a picture and the grid); the widget's callbacks are logged\n"
    "  DOCUMENT.json      shows a canvas document instead of the demo\n"
    "options:\n"
    "  --frames N         end after N frames, 1 to 1000000 (implies --demo without a document;\n"
    "                     default: until the window is closed)\n"
    "  --screenshot FILE  save the window's picture to FILE before the program ends (implies --demo\n"
    "                     without a document); the extension picks the format\n"
    "  -h, --help         this text\n";
constexpr int Width = 640, Height = 480;
/// Frames after a view change before its picture is taken: one to redraw the cache, one to show it.
constexpr int SettleFrames = 3;

const char* const CallbackNames[] = {"onPan",
                                     "onZoom",
                                     "onRotate",
                                     "onToolModeMousePressed",
                                     "onToolModeMouseReleased",
                                     "onToolModeMouseMotion",
                                     "onToolModeMouseScrolled",
                                     "onToolModeKeyPressed",
                                     "onToolModeKeyReleased"};

std::string describe(const Variant& value)
{
    if (value.getType() == Variant::ValueType::Vector2) {
        const Vector2 v = value.getVector2();
        std::string text(1, '(');
        text += FloatToString(v.x, 3);
        text += ", ";
        text += FloatToString(v.y, 3);
        text += ')';
        return text;
    }
    return value.getAsString();
}

class ViewerCore;

/// Logs one named callback of the widget with its values.
class LoggedCallback : public ZylGUI::GuiCallback {
public:
    LoggedCallback(ViewerCore& core, std::string name) : mCore(core), mName(std::move(name)) {}
    void call(ZylGUI::GuiElement*, const ZylEngine::Tools::ValueList& values) override;

private:
    ViewerCore& mCore;
    std::string mName;
};

class ViewerCore : public ZylEngine::Core {
public:
    ViewerCore(int frames, std::string screenshot)
        : Core("CanvasSample", "1.0"), mFrameLimit(frames), mScreenshot(std::move(screenshot))
    {
    }

    /// The engine's services, the graphics library with the renderer plug-in, input, the GUI
    /// and the canvas library, in the order a game core starts them.
    void start()
    {
        initializeLog({}, "CanvasSample", ".log");
        log("Initializing Message Service...");
        initializeMessageService();
        initializeClassFactory();
        ensureService("ClassFactory", [] { return new ZylEngine::Services::ClassFactory; });
        initializeThreadPool(1, 0);
        initializeDefaultMessageCallbacks();
        initializeScheduler();
        ensureService("ResourceManager", [] { return new ZylEngine::Services::ResourceManager; });
        auto* resources = static_cast<ZylEngine::Services::ResourceManager*>(getService("ResourceManager"));
        resources->addSource(new ZylEngine::IO::FileResourceManagerSource("media", ZYL_CORE_MEDIA_DIR));
        resources->addSource(new ZylEngine::IO::FileResourceManagerSource("generated", ZYL_GENERATED_MEDIA_DIR));
        resources->addSource(new ZylEngine::IO::FileResourceManagerSource("strokes", ZYL_STROKE_TEXTURE_DIR));

        // The graphics settings take the window's outer size less its frame.
        setConfigurationOption("graphics.windowed-resolution",
                               Variant(std::to_string(Width + 20) + ", " + std::to_string(Height + 60)));
        log("Initializing Graphics Service...");
        ZylGraphics::ZylGraphicsLibrary_Initialize(*this);
        ensureService("ExtensionManager", [] { return new ZylEngine::Services::ExtensionManager; });
        static_cast<ZylEngine::Services::ExtensionManager*>(getService("ExtensionManager"))
            ->loadExtension("libZylD3D9Renderer.so", ValueMap());
        log("Initializing Input Service...");
        ZylInput::ZylInputLibrary_Initialize(*this);
        ZylDirectXInput::ZylDirectXInputLibrary_Initialize(*this);
        // The mouse buttons as the input manager hands them on: a driver of the program knows a
        // press has been taken in before it moves on.
        auto* messages = static_cast<ZylEngine::Services::MessageService*>(getService("MessageService"));
        for (const char* button : {"Left Button", "Right Button", "Center Button"})
            messages->addListener(std::string("Input.Devices.Mouse.") + button,
                                  new ZylEngine::Base::MemberFunctionMessageListener<ViewerCore>(
                                      this, &ViewerCore::onMouseButton));
        log("Initializing GUI Service...");
        ZylGUI::ZylGUILibrary_Initialize(*this);
        resources->setDefaultResource("Theme", "core/themes/serkala2.theme");
        log("Initializing Graphics2 Library...");
        ZylGraphics2Library_Initialize(*this);
        // The reference grid is the host's to offer.
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        if (!factory.factoryExists(Grid2D::getClassNameStatic()))
            factory.addClass<Grid2D>(Grid2D::getClassNameStatic(), "RefCounted,Element", "Grid", ValueMap());
        setFrameCap(true, 60.0f);
    }

    /// The window and its canvas widget showing the document, or the demo when none is named.
    void open(const std::string& document)
    {
        RefPointer<Canvas> canvas = document.empty() ? demo() : load(document);
        auto* gui = dynamic_cast<ZylGUI::GuiService&>(*getService("GuiService")).getGui("Default");
        mWindow = gui->createWindow(true);
        mWindow->setBorderVisible(false);
        mWindow->setMovable(false);
        mWindow->setCloseable(false);
        mWindow->setPosition(0.0f, 0.0f);
        mWindow->setSize(float(Width), float(Height));
        mWidget = dynamic_cast<CanvasWidget*>(mWindow->createWidget(CanvasWidget::getClassNameStatic()));
        if (!mWidget)
            throw ZylEngine::Exception("The canvas widget could not be made");
        mWidget->setBorderVisible(false);
        mWidget->setPosition(0.0f, 0.0f);
        mWidget->setSize(mWindow->getClientRectangle().getSize());
        for (const char* name : CallbackNames)
            mWidget->setCallback(new LoggedCallback(*this, name), name);
        mWidget->setCanvas(canvas.get());
        mWindow->show(false, true);
        mWindow->setFocused(mWidget);
        const ZylGUI::Rectangle client = mWidget->getClientRectangle();
        log("Canvas widget: " + FloatToString(client.getWidth(), 0) + " x " + FloatToString(client.getHeight(), 0) +
            (document.empty() ? " showing the demo" : " showing " + document));
    }

    void onCallback(const std::string& name, const ZylEngine::Tools::ValueList& values)
    {
        std::string line = "Callback " + name + ":";
        for (const Variant& value : values) {
            line += ' ';
            line += describe(value);
        }
        log(line);
        if (name == "onPan" || name == "onZoom" || name == "onRotate") {
            ++mViewChanges;
            mSettle = SettleFrames;
        }
    }

    void onMouseButton(const std::string&, const ValueMap& values)
    {
        const auto element = values.find("element");
        const auto value = values.find("value");
        if (element != values.end() && value != values.end())
            log("Input: Mouse " + element->second.getAsString() + " " + value->second.getAsString());
    }

    void stop()
    {
        if (mWindow)
            mWindow->hide(false);
        mWidget = nullptr;
        mWindow.release();
    }

protected:
    void onFrameEnd(float) override
    {
        ++mFrames;
        if (mFrameLimit > 0) {
            if (mFrames == mFrameLimit) {
                screenshot();
                quit();
            }
            return;
        }
        // The first picture once the cache has been drawn, then one after each settled change.
        if (mFrames == SettleFrames + 2 || (mSettle > 0 && --mSettle == 0))
            screenshot();
    }

private:
    void screenshot()
    {
        if (mScreenshot.empty())
            return;
        if (auto* graphics = dynamic_cast<ZylGraphics::GraphicsService*>(findService("GraphicsService")))
            graphics->getRenderer()->saveScreenshot(mScreenshot, false);
        log("Screenshot: " + mScreenshot + " (view " + std::to_string(mViewChanges) + ")");
    }

    /// A document read from engine JSON text through the class factory.
    static RefPointer<Canvas> load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw ZylEngine::Exception("The document " + path + " cannot be read");
        std::stringstream text;
        text << in.rdbuf();
        ValueMap values;
        ZylEngine::Tools::readValueMapFromJSON(text.str(), values);
        RefPointer<Canvas> canvas(new Canvas());
        canvas->readFromValueMap(values);
        return canvas;
    }

    /// A dark ground and the grid behind a textured rectangle and a spline stroked by pen, spray and texture pen.
    RefPointer<Canvas> demo()
    {
        RefPointer<Canvas> canvas(new Canvas());
        const std::string back = canvas->addLayer(nullptr, "grid", "");
        const std::string front = canvas->addLayer(nullptr, "shapes", "");
        // A dark ground under the grid's extent, so the grid and the white textures show.
        auto* groundFill = new SolidFillRenderer();
        groundFill->setFillColor(Color(0.12f, 0.14f, 0.18f, 1.0f));
        auto* groundStyle = new FillStyle();
        groundStyle->addFillStyleRenderer(groundFill, "");
        auto* ground = new Rectangle2D();
        ground->setRectangle(ZylEngine::Math::Rectangle(-4000, -4000, 4000, 4000));
        ground->setFillStyleCustom(groundStyle);
        ground->setLineStyleNone();
        canvas->getLayer(back)->addElement(ground);
        // The grid strokes its lines with the colours and alphas it gives them.
        Element* grid = ZylEngine::Services::ClassFactory::Get().createAs<Element>(Grid2D::getClassNameStatic(), ValueMap());
        auto* gridStyle = new LineStyle();
        gridStyle->addLineStyleRenderer(new PenLineStyleRenderer(), "");
        grid->setLineStyleCustom(gridStyle);
        canvas->getLayer(back)->addElement(grid);

        auto* fill = new TextureFillRenderer();
        auto* resources = static_cast<ZylEngine::Services::ResourceManager*>(getService("ResourceManager"));
        fill->setTexture(
            dynamic_cast<ZylGraphics::Texture*>(resources->getFileResource("Texture", "canvas_red_over_blue.png")));
        auto* fillStyle = new FillStyle();
        fillStyle->addFillStyleRenderer(fill, "");
        auto* picture = new Rectangle2D();
        picture->setRectangle(ZylEngine::Math::Rectangle(-220, -170, -40, -30));
        picture->setFillStyleCustom(fillStyle);
        picture->setLineStyleNone();
        canvas->getLayer(front)->addElement(picture);

        auto* spray = new TextureSprayLineStyleRenderer();
        spray->setTextureResourceID("stroke_soft_dot.png");
        spray->setFrequency(12);
        auto* pen = new PenLineStyleRenderer();
        pen->setColorOverride(true, Color(1, 0, 0, 1));
        auto* texturePen = new TexturePenLineStyleRenderer();
        texturePen->setTextureResourceID("stroke_stripe.png");
        texturePen->setTextureRepeatFrequency(128);
        texturePen->setSizeOffset(-4);
        auto* style = new LineStyle();
        style->addLineStyleRenderer(pen, "");
        style->addLineStyleRenderer(spray, "");
        style->addLineStyleRenderer(texturePen, "");
        auto* spline = new Spline2D();
        for (const Vector2& at : {Vector2(-200, 120), Vector2(-60, 40), Vector2(80, 150), Vector2(200, 20)})
            spline->addHandle(new Point2D(at, 10, Color(1, 1, 1, 1), Point2D::FreeHandle));
        spline->setLineStyleCustom(style);
        spline->setFillStyleNone();
        canvas->getLayer(front)->addElement(spline);
        return canvas;
    }

    template <class Make>
    void ensureService(const std::string& name, Make make)
    {
        if (findService(name))
            return;
        RefPointer<ZylEngine::Base::Service> service(make());
        addService(name, service);
        service->initialize(*this);
    }

    int mFrames = 0;
    int mFrameLimit;
    int mSettle = 0;
    int mViewChanges = 0;
    std::string mScreenshot;
    RefPointer<ZylGUI::Window> mWindow;
    CanvasWidget* mWidget = nullptr;
};

void LoggedCallback::call(ZylGUI::GuiElement*, const ZylEngine::Tools::ValueList& values)
{
    mCore.onCallback(mName, values);
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-canvassample", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        const bool demo = arguments.flag("--demo");
        const int frames = static_cast<int>(arguments.integer("--frames", 1, 1000000, 0));
        const std::string screenshot = arguments.option("--screenshot").value_or("");
        const std::vector<std::string> documents = arguments.positional(0, 1);
        if (demo && !documents.empty())
            throw ZylTool::UsageError("--demo shows the demo; it takes no document", true);
        if (!demo && documents.empty() && frames == 0 && screenshot.empty())
            throw ZylTool::UsageError("give --demo or a document", true);
        ViewerCore core(frames, screenshot);
        core.start();
        core.open(documents.empty() ? std::string() : documents[0]);
        core.startFrameLoop();
        core.stop();
        core.shutdown();
        return 0;
    }));
}
