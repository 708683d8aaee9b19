// A small application of the engine: starts a core with the log, message, class factory,
// thread pool and scheduler services, runs the frame loop at 60 frames per second, counts a
// one-second scheduled callback and closes itself after three seconds.
//
// With --window (or --frames / --screenshot) it also draws its first real frame: the graphics
// library with the Direct3D 9 renderer plug-in opens a 320 x 240 window and draws a cube of the
// mesh writer with the common shader, a checker texture and a directional light.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/SchedulerService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Mesh/MeshInstance.h"
#include "ZylGraphics/Render/PerspectiveProjection.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "ZylGraphics/Scene/Viewport.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Service/ZylGraphicsExtension.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylTool/CommandLine.h"
#include "ZylTool/EngineErrors.h"

using namespace ZylEngine;

namespace {

// Sums numbers on a worker and reports the result from the main thread.
class SumTask : public Base::Task {
public:
    // The core is held by reference and used again in cleanup, so it must outlive the task.
    explicit SumTask(Core& core) : Task("SampleSum"), mCore(core) {}

    void run() override
    {
        // The sum is 1000000 x 1000001 / 2 = 500000500000, which needs a long of 64 bits. The
        // total stays in the task until cleanup reads it, so the worker never touches the log.
        for (long i = 1; i <= 1000000; ++i)
            mSum += i;
    }
    void cleanup() override { mCore.log("Background task finished: sum " + std::to_string(mSum)); }

private:
    Core& mCore;
    long mSum = 0;
};

// The calls have a fixed order: start, startGraphics if a window is wanted, startFrameLoop, which
// returns once the core quits, then stopGraphics and the core's shutdown.
class SampleCore : public Core {
public:
    SampleCore() : Core("Sample", "1.0") {}

    /// timed: the three-second run that closes itself.
    void start(bool timed = true)
    {
        // The log comes first because the steps below write to it. For the class factory, thread
        // pool and scheduler the core's own start-up step runs first, and ensureService then adds
        // the service only if that step left none.
        initializeLog({}, "Sample", ".log");
        log("Initializing Message Service...");
        initializeMessageService();
        log("Initializing Class Factory Service...");
        initializeClassFactory();
        ensureService("ClassFactory", [] { return new Services::ClassFactory; });
        log("Initializing Thread Pool Service...");
        initializeThreadPool(1, 0);
        ensureService("ThreadPool", [] {
            return new Services::ThreadPool(static_cast<unsigned int>(Services::ThreadPool::getCPUCount()));
        });
        log("Initializing Scheduler Service...");
        initializeScheduler();
        ensureService("SchedulerService", [] { return new Services::SchedulerService; });

        auto* scheduler = static_cast<Services::SchedulerService*>(getService("SchedulerService"));
        // The last argument makes the callback repeat, so onTick runs about once a second. The
        // close message below passes false and is sent once.
        scheduler->schedule(new Services::MemberFunctionSchedulerCallback<SampleCore>(this, &SampleCore::onTick), 1.0f,
                            true);
        if (timed)
            scheduler->schedule(new Services::MessageSchedulerCallback("Window.OnClosed", {}), 3.0f, false);
        // Both modes get the tick and the background task; `timed` decides only whether the core
        // closes itself.
        static_cast<Services::ThreadPool*>(getService("ThreadPool"))
            ->addTask(new SumTask(*this), Base::TaskPriorityAverage);
        setFrameCap(true, 60.0f);
    }

    void onTick()
    {
        ++mTicks;
        log("Tick " + std::to_string(mTicks));
    }

    int getTicks() const { return mTicks; }

    /// The graphics library, the renderer plug-in and a scene with one lit, textured cube.
    void startGraphics(int frames, const std::string& screenshot)
    {
        // Zero means no limit, and an empty screenshot name means no picture; onFrameEnd tests for
        // both.
        mFrameLimit = frames;
        mScreenshot = screenshot;
        log("Initializing Resource Manager...");
        ensureService("ResourceManager", [] { return new Services::ResourceManager; });
        auto* resources = static_cast<Services::ResourceManager*>(getService("ResourceManager"));
        // The source names are the first part of the paths used below:
        // "core/shaders/common.shader" is looked up in the first source, "sample/cube.mesh" in the
        // second.
        resources->addSource(new IO::FileResourceManagerSource("core", ZYL_CORE_MEDIA_DIR));
        resources->addSource(new IO::FileResourceManagerSource("sample", ZYL_SAMPLE_MEDIA_DIR));

        // 320 x 240: the graphics settings take the window's outer size less its frame.
        setConfigurationOption("graphics.windowed-resolution", Tools::Variant("340, 300"));
        log("Initializing Graphics...");
        ZylGraphics::ZylGraphicsLibrary_Initialize(*this);
        ensureService("ExtensionManager", [] { return new Services::ExtensionManager; });
        // The plug-in is loaded after the graphics library, which it supplies with a renderer, and
        // before the scene objects are made.
        static_cast<Services::ExtensionManager*>(getService("ExtensionManager"))
            ->loadExtension("libZylD3D9Renderer.so", Tools::ValueMap());

        using namespace ZylGraphics;
        using Math::Vector3;
        // Scene and viewport are members because they must live on after this function, until
        // stopGraphics. The other objects are held here by local pointers and handed on to the
        // scene, the nodes or the viewport.
        mScene = new Scene();
        Tools::RefPointer<SceneEnvironmentSettings> environment(new SceneEnvironmentSettings());
        environment->globalLightDirection = Vector3(0.5f, -0.3f, -1.0f);
        environment->globalLightDiffuse = Math::Color(0.85f, 0.85f, 0.85f, 1.0f);
        environment->globalLightAmbient = Math::Color(0.25f, 0.25f, 0.25f, 1.0f);
        mScene->setEnvironmentSettings(environment.get());

        // The ratio 320 / 240 has to follow the window's inner size, or the cube is drawn
        // stretched.
        Tools::RefPointer<Camera> camera(new Camera(new PerspectiveProjection(0.1f, 100.0f, 320.0f / 240.0f, 0.8f)));
        Tools::RefPointer<SceneNode> cameraNode(new SceneNode());
        // The cube's node is given no position, so the camera's distance from it is these 3 units
        // along z.
        cameraNode->setPosition(Vector3(0.0f, 0.0f, 3.0f));
        cameraNode->addRenderable(camera);
        mScene->addSceneNode(cameraNode);

        Tools::RefPointer<Material> material(new Material());
        material->setShader("core/shaders/common.shader");
        material->setValue("diffusetexture", Tools::Variant("sample/checker.png"));
        Tools::RefPointer<MeshInstance> cube(new MeshInstance());
        cube->setMesh("sample/cube.mesh");
        cube->setMaterial(material.get());
        Tools::RefPointer<SceneNode> cubeNode(new SceneNode());
        // Turned a little to the left and tipped towards the camera: the front face, the right
        // face and the top show.
        Math::Quaternion turn, tip;
        // Taken as radians, -0.5 is about -28.6 degrees and 0.35 about 20.1 degrees.
        turn.fromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), -0.5f);
        tip.fromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), 0.35f);
        // In the usual quaternion order the right factor acts first: the cube is turned about the
        // upright axis, then tipped about the screen's horizontal axis. Swapped, it would tip
        // about its own turned axis and appear to lean sideways.
        cubeNode->setOrientation(tip * turn);
        cubeNode->addRenderable(cube);
        mScene->addSceneNode(cubeNode);

        Tools::RefPointer<PrimaryRenderTarget> target(new PrimaryRenderTarget());
        mViewport = new Viewport();
        mViewport->setCamera(camera);
        mViewport->setClearColor(Math::Color(0.2f, 0.3f, 0.45f, 1.0f));
        mViewport->addRenderingStage(new SortedObjectRenderStage(target, true, false, true, "", nullptr), 4);
        // Registered last, when camera and rendering stage are in place. stopGraphics must undo
        // this before it lets go of the viewport.
        RenderQueue::Get().addListener(mViewport, 1000);
    }

    void onFrameEnd(float) override
    {
        ++mFrames;
        // Testing for equality makes the end happen once: with a limit of 30, frame 30 saves and
        // quits, and a frame that still ends after quit() does nothing. With a limit of 0 the loop
        // runs until something else closes it.
        if (mFrameLimit <= 0 || mFrames != mFrameLimit)
            return;
        // The picture is taken before quit(), while the renderer is still there. A window closed
        // before the limit is reached gets no picture, which main then reports as a failure.
        if (!mScreenshot.empty()) {
            if (auto* graphics = dynamic_cast<ZylGraphics::GraphicsService*>(findService("GraphicsService")))
                graphics->getRenderer()->saveScreenshot(mScreenshot, false);
            log("Screenshot: " + mScreenshot);
        }
        quit();
    }

    // Also called after a timed run, where startGraphics never ran and the viewport is empty; the
    // listener step is skipped then. The viewport leaves the queue before it is released, so the
    // queue is not left with a listener that is gone.
    void stopGraphics()
    {
        if (mViewport)
            ZylGraphics::RenderQueue::Get().removeListener(mViewport.get());
        mViewport.release();
        mScene.release();
    }

private:
    // Registers the service when the start-up step did not.
    template <class Make>
    void ensureService(const std::string& name, Make make)
    {
        // A service already there is kept, and `make` is not called.
        if (findService(name))
            return;
        // The service is added before it is initialized, so it can already be found by its name
        // while it starts.
        Tools::RefPointer<Base::Service> service(make());
        addService(name, service);
        service->initialize(*this);
    }

    int mTicks = 0;
    int mFrames = 0;
    int mFrameLimit = 0;
    std::string mScreenshot;
    Tools::RefPointer<ZylGraphics::Scene> mScene;
    Tools::RefPointer<ZylGraphics::Viewport> mViewport;
};

} // namespace

namespace {

const char* const Usage =
    "zyl-sample --timed | --window [--frames N] [--screenshot FILE]\n"
    "  --timed            the engine's services without a window: a one-second scheduled tick, a\n"
    "                     background task, and the program closes itself after three seconds\n"
    "  --window           also opens a 320 x 240 window and draws a lit, textured cube; the window\n"
    "                     stays until it is closed\n"
    "options:\n"
    "  --frames N         end after N frames, 1 to 1000000 (implies --window; default: until closed,\n"
    "                     30 with --screenshot)\n"
    "  --screenshot FILE  save the last frame to FILE (implies --window); the extension picks the\n"
    "                     format (.png, .jpg, .bmp, .tga), PNG when there is none\n"
    "  -h, --help         this text\n"
    "The log, Sample.log, is written into the current folder.\n";

/// Mended: the renderer takes a path without a folder or extension for a folder to put a newly
/// named screenshot in; the sample saves to a name with ".png" beside the target and renames it.
std::filesystem::path screenshotSaveName(const std::filesystem::path& target)
{
    // The name "shot.tga" is used as it is, while "shot" becomes "shot.saving.png" in the same
    // folder, so the later rename does not cross file systems. A name such as ".png" counts as
    // having no extension.
    if (target.has_extension())
        return target;
    return target.string() + ".saving.png";
}

} // namespace

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-sample", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        // Flags and options are read before positional(0, 0), which allows no further words.
        const bool timed = arguments.flag("--timed");
        bool window = arguments.flag("--window");
        const auto frameText = arguments.option("--frames");
        const auto screenshotText = arguments.option("--screenshot");
        arguments.positional(0, 0);
        if (timed && (window || frameText || screenshotText))
            throw ZylTool::UsageError("--timed runs without a window; it takes no --window, --frames or --screenshot",
                                      true);
        // Since 1 is the least the user can give, 0 stays free to mean "no limit". The upper bound
        // fits an int, so the cast loses nothing.
        int frames = frameText ? static_cast<int>(ZylTool::parseInteger("--frames", *frameText, 1, 1000000)) : 0;
        std::filesystem::path screenshot;
        if (screenshotText) {
            if (screenshotText->empty() || std::filesystem::is_directory(*screenshotText))
                throw ZylTool::UsageError("--screenshot: '" + *screenshotText + "' is not a file name");
            // Fixes the path against the folder the program was started in; the messages below
            // then show it in full.
            screenshot = std::filesystem::absolute(*screenshotText);
        }
        window = window || frameText || screenshotText;
        if (!window && !timed)
            throw ZylTool::UsageError("give --timed or --window", true);
        // A screenshot is of the last frame, so there has to be one: without --frames the run ends
        // after 30.
        if (!screenshot.empty() && frames <= 0)
            frames = 30;
        // The empty path is passed on untouched, because screenshotSaveName would turn it into
        // ".saving.png" and onFrameEnd would then save a picture nobody asked for.
        const std::filesystem::path saveName = screenshot.empty() ? screenshot : screenshotSaveName(screenshot);
        std::error_code ignored;
        // An old picture under the save name is removed first, so that finding a file there at the
        // end shows this run wrote it. A missing file is no error here.
        if (!screenshot.empty())
            std::filesystem::remove(saveName, ignored);

        SampleCore core;
        // A window run is not timed, so it does not schedule the closing message.
        core.start(!window);
        if (window)
            core.startGraphics(frames, saveName.string());
        core.startFrameLoop();
        // The graphics objects go before shutdown ends the services they use. The two log lines
        // also have to come before it, while the log is open.
        core.stopGraphics();
        core.log("Frames: " + std::to_string(static_cast<long>(core.getTotalFrames())));
        core.log("Scheduled ticks: " + std::to_string(core.getTicks()));
        core.shutdown();
        if (!screenshot.empty()) {
            if (!std::filesystem::is_regular_file(saveName))
                throw ZylTool::Failure(screenshot.string() + ": the screenshot was not written (see Sample.log)");
            // Only a target without an extension gets here with another save name; its older file
            // stays untouched until this rename replaces it.
            if (saveName != screenshot)
                std::filesystem::rename(saveName, screenshot);
            tool.summary("Screenshot written to " + screenshot.string());
        }
        return 0;
    }));
}
