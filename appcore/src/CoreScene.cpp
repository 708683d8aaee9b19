// The application scene, bloom, vignette, frame-rate window, backdrop selection and the
// handlers of the window and state messages.
#include <cmath>

#include "SerkalaCore/SerkalaCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Throws when there is no renderer, so callers can use the result without a test.
const ZylGraphics::DisplayMode& displayMode()
{
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("Error - No renderer exists.");
    return renderer->getDisplayMode();
}

// A service of another class under this name raises an exception here, not at some later use.
ZylGUI::GuiManager& defaultGui(ZylEngine::Core& core)
{
    auto* service = dynamic_cast<ZylGUI::GuiService*>(core.getService("GuiService"));
    if (!service)
        throw ZylEngine::Exception("The service GuiService is not a GUI service");
    return *service->getGui("Default");
}

// The cast also yields null when no widget was made, so a failed creation and a wrong class end in
// the same exception and the result is never null.
template <class T>
T* createIn(ZylGUI::Window& window, const std::string& className)
{
    ZylGUI::Widget* widget = window.createWidget(className);
    if (auto* typed = dynamic_cast<T*>(widget))
        return typed;
    throw ZylEngine::Exception("The widget class " + className + " is not of the kind expected here");
}

} // namespace

// Has to run before initializeApplicationBloom, which reuses the camera and the render target made
// here. The viewport is not yet in the render queue; setApplicationSceneVisible puts it there.
void SerkalaCore::initializeApplicationScene()
{
    const ZylGraphics::DisplayMode& mode = displayMode();
    mApplicationCamera = new ZylGraphics::Camera(nullptr);
    mApplicationCamera->getProjection()->setZNear(0.5f);
    // Mended: a display mode of zero size gave an infinite or NaN aspect ratio.
    if (mode.width > 0 && mode.height > 0)
        mApplicationCamera->getProjection()->setAspectRatio(float(mode.width) / float(mode.height));

    mApplicationScene = new ZylGraphics::Scene();
    mCameraNode = mApplicationScene->createSceneNode();
    mCameraNode->addRenderable(mApplicationCamera.get());
    mApplicationScene->addSceneNode(mCameraNode.get());

    ZylGraphics::SceneEnvironmentSettings* environment = mApplicationScene->getEnvironmentSettings();
    Vector3 direction(1.0f, -0.0f, -1.0f);
    // Scales (1, 0, -1) to unit length, about (0.707, 0, -0.707).
    direction.normalize();
    environment->globalLightDirection = direction;
    environment->globalLightAmbient = Color(0.3f, 0.3f, 0.3f, 1.0f);
    environment->globalLightDiffuse = Color(0.8f, 0.8f, 0.8f, 1.0f);
    environment->fogColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    environment->fogDistance = 70000.0f;
    environment->waterHeight = -5000.0f;

    mApplicationViewport = new ZylGraphics::Viewport();
    mApplicationViewport->setCamera(mApplicationCamera.get());
    mApplicationViewport->setClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    // One target serves both stages below and later the bloom stage, so all of them work on the
    // same image.
    mPrimaryRenderTarget = new ZylGraphics::PrimaryRenderTarget();
    mApplicationViewport->addRenderingStage(
        new ZylGraphics::SortedObjectRenderStage(mPrimaryRenderTarget.get(), true, false, true, "", nullptr), 4);
    mApplicationViewport->addRenderingStage(
        new ZylGraphics::SortedObjectRenderStage(mPrimaryRenderTarget.get(), false, true, true, "", nullptr), 5);
}

// Does nothing until the scene has been initialised.
void SerkalaCore::setApplicationSceneVisible(bool visible)
{
    if (!mApplicationViewport)
        return;
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    // Taken out first in either case, so that repeated calls with true leave a single entry in the
    // queue.
    queue.removeListener(mApplicationViewport.get());
    if (visible)
        queue.addListener(mApplicationViewport.get(), 1000);
    mApplicationViewport->setEnabled(visible);
}

// Copies four configuration values into the bloom viewport, each with its own fallback. The
// strength's fallback comes from the caller: 0.35 at initialisation and 0.25 from setBloomEnabled.
// It matters only when the configuration has no usable strength.
void SerkalaCore::readBloomSettings(const char* strengthDefault)
{
    if (!mPostEffectViewport)
        return;
    const struct {
        const char* key;
        const char* fallback;
        const char* setting;
    } settings[] = {{"graphics.post-effects.bloom.brightness", "1.00", "bloombrightness"},
                    {"graphics.post-effects.bloom.strength", strengthDefault, "bloomstrength"},
                    {"graphics.post-effects.bloom.contrast", "1.1", "bloomcontrast"},
                    {"graphics.post-effects.bloom.viberance", "1.1", "bloomviberance"}};
    for (const auto& entry : settings) {
        float value = 0.0f;
        // Caught per entry, so one unreadable value is logged and replaced by its fallback while
        // the others still apply.
        try {
            value = getValueFromMap(mConfiguration, entry.key, Variant(entry.fallback)).getAsFloat();
        } catch (const ZylEngine::Exception& e) {
            log(std::string("Ignoring the setting ") + entry.key + ": " + e.getMessage(), ZylEngine::Services::Warning);
            value = Variant(entry.fallback).getAsFloat();
        }
        mPostEffectViewport->setSceneSetting(entry.setting, Variant(value));
    }
}

// Needs the camera and the render target of initializeApplicationScene. It only prepares the
// viewport; nothing is queued for rendering until setBloomEnabled.
void SerkalaCore::initializeApplicationBloom()
{
    mPostEffectViewport = new ZylGraphics::Viewport();
    // Clears nothing, as the effect works on the image that the scene has already drawn.
    mPostEffectViewport->setClearFlags(0);
    // With no resource manager, or a resource of another class, the effect is null and the stage
    // is built with that.
    auto* resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(getService("ResourceManager"));
    auto* effect = resources ? dynamic_cast<ZylGraphics::PostEffect*>(resources->getFileResource(
                                   "PostEffect", "core/posteffects/bloom.posteffect", false,
                                   ZylEngine::Base::TaskPriorityAverage, nullptr))
                             : nullptr;
    mBloomStage = new ZylGraphics::PostEffectRenderStage(mPrimaryRenderTarget.get(), effect, nullptr);
    mPostEffectViewport->addRenderingStage(mBloomStage.get(), 0);
    mPostEffectViewport->setCamera(mApplicationCamera.get());
    readBloomSettings("0.35");
}

void SerkalaCore::setBloomEnabled(bool enabled, bool includeUI)
{
    if (mPostEffectViewport) {
        ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
        // Removed before it is added, so a call that only changes includeUI moves the viewport
        // between 1900 and 2100 instead of entering it twice.
        queue.removeListener(mPostEffectViewport.get());
        if (enabled)
            queue.addListener(mPostEffectViewport.get(), includeUI ? 2100 : 1900);
    }
    // The GUI is optional here: without the service this step is skipped.
    if (auto* gui = dynamic_cast<ZylGUI::GuiService*>(findService("GuiService")))
        gui->getGui("Default")->setBlurredBackgroundTextureAvailable(enabled);
    // Read again on each call, so configuration changed in the meantime takes effect when bloom is
    // switched.
    readBloomSettings("0.25");
}

// Builds a borderless window over the whole display with one black-tinted image in it. How
// strongly it shows is left to setVignetteStrength, and onWindowResized keeps both sizes in step
// with the window.
void SerkalaCore::setupVignette()
{
    const ZylGraphics::DisplayMode& mode = displayMode();
    const float width = float(mode.width), height = float(mode.height);
    mVignetteWindow = defaultGui(*this).createWindow(true);
    mVignetteWindow->setDecorator(nullptr);
    mVignetteWindow->setPosition(0.0f, 0.0f);
    mVignetteWindow->setSize(width, height);
    mVignetteWindow->setBorderVisible(false);
    mVignetteWindow->setBorder("");
    mVignetteWindow->setOrderLayer(0);
    mVignetteWindow->setFader(nullptr);
    mVignetteWindow->setEnabled(false);
    mVignetteImage = createIn<ZylGUI::ImageWidget>(*mVignetteWindow, "ImageWidget");
    mVignetteImage->setPosition(0.0f, 0.0f);
    mVignetteImage->setSize(width, height);
    mVignetteImage->setImage("core/textures/vignette.png");
    mVignetteImage->setEnabled(false);
    mVignetteImage->setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    mVignetteImage->setBorderVisible(false);
}

void SerkalaCore::setVignetteStrength(float strength)
{
    if (!mVignetteWindow)
        return;
    // Written as a negation so that NaN hides the window too, along with zero and negative
    // strengths.
    if (!(strength > 0.0f)) {
        mVignetteWindow->hide(false);
        return;
    }
    // Shown only if hidden, so a strength that changes every frame does not show the window anew
    // each time.
    if (!mVignetteWindow->getVisible())
        mVignetteWindow->show(false, true);
    mVignetteWindow->setOpacity(strength);
}

// An empty name just removes the current backdrop. Failures are logged and not thrown, so a caller
// cannot tell from the call whether the switch worked; when making or adding the new one fails,
// the old one stays.
void SerkalaCore::selectBackdropScene(const std::string& className)
{
    log("Setting Backdrop Scene to: " + className);
    if (className.empty()) {
        // Must come before the release: the backdrop's nodes were added to the scene and would
        // stay there without it.
        if (mCurrentBackdrop && mApplicationScene)
            mCurrentBackdrop->removeFromScene(mApplicationScene.get());
        mCurrentBackdrop.release();
        return;
    }
    // Mended: the new object was used as a backdrop whatever its class, and a failed switch
    // left the scene without any backdrop. The class must be a backdrop scene, and the old
    // backdrop leaves the scene only once the new one is in it.
    RefPointer<SerkalaBackdropScene> next;
    try {
        auto* factory = dynamic_cast<ZylEngine::Services::ClassFactory*>(getService("ClassFactory"));
        if (!factory)
            throw ZylEngine::Exception("The service ClassFactory is not a class factory");
        next = factory->createAs<SerkalaBackdropScene>(className, ValueMap());
        // A null result is turned into an exception, so it takes the same way out as the other
        // failures.
        if (!next)
            throw ZylEngine::Exception("The class factory made no " + className);
        // Without a scene the backdrop is only remembered, not added to anything.
        if (mApplicationScene) {
            try {
                next->addToScene(mApplicationScene.get());
            } catch (...) {
                // Adding may have thrown halfway, so whatever nodes already got in are taken out
                // before the error goes on.
                next->removeFromScene(mApplicationScene.get());
                throw;
            }
            if (mCurrentBackdrop)
                mCurrentBackdrop->removeFromScene(mApplicationScene.get());
        }
        mCurrentBackdrop = next;
    } catch (const ZylEngine::Exception& e) {
        log("Exception setting backdrop scene.  Error: " + e.getMessage());
    } catch (...) {
        log("ERROR: Could not set backdrop to " + className);
    }
}

// Switches the frame-rate window on or off, building it on first use. A missing or unreadable
// value is ignored.
void SerkalaCore::onFPSKeyPressed(const std::string&, const ValueMap& values)
{
    auto it = values.find("value");
    if (it == values.end())
        return;
    float value = 1.0f;
    try {
        value = it->second.getAsFloat();
    } catch (const ZylEngine::Exception&) {
        return;
    }
    // Only values below 0.5 pass: a key that reports 1 when pressed and 0 when released switches
    // once per stroke, on the release. NaN is ignored as well.
    if (!(value < 0.5f))
        return;
    if (!mFrameRateWindow) {
        const ZylGraphics::DisplayMode& mode = displayMode();
        mFrameRateWindow = defaultGui(*this).createWindow(true);
        // The window's width of 100 plus a margin of 5: on a display 1920 wide it covers 1815 to
        // 1915.
        mFrameRateWindow->setPosition(float(mode.width - 105), 5.0f);
        mFrameRateWindow->setBorderVisible(false);
        mFrameRateWindow->setSize(100.0f, 38.0f);
        mFrameRateWindow->setOrderLayer(4);
        auto* back = createIn<ZylGUI::RectangleWidget>(*mFrameRateWindow, ZylGUI::RectangleWidget::getClassNameStatic());
        back->setSize(mFrameRateWindow->getClientRectangle().getSize());
        back->setColor(Color(0.0f, 0.0f, 0.0f, 0.5f));
        mFrameRateText = createIn<ZylGUI::TextWidget>(*mFrameRateWindow, ZylGUI::TextWidget::getClassNameStatic());
        // The two lines of text are 15 high and start at 5 and 20, so they end at 35 within the
        // height of 38.
        mFrameRateText->setPosition(5.0f, 5.0f);
        mFrameRateText->setSize(90.0f, 15.0f);
        mFrameRateText->setHorizontalAlignment(ZylGraphics::TextAlignmentMode(1));
        mFrameTimeText = createIn<ZylGUI::TextWidget>(*mFrameRateWindow, ZylGUI::TextWidget::getClassNameStatic());
        mFrameTimeText->setPosition(5.0f, 20.0f);
        mFrameTimeText->setSize(90.0f, 15.0f);
        mFrameTimeText->setHorizontalAlignment(ZylGraphics::TextAlignmentMode(1));
    }
    // A window just built goes through this switch as well.
    if (mFrameRateWindow->getVisible())
        mFrameRateWindow->hide(false);
    else
        mFrameRateWindow->show(false, true);
}

void SerkalaCore::onFrameStart(float)
{
    if (!mFrameRateWindow)
        return;
    // The texts change about once a second, which keeps them readable. This query is made with
    // false, and the timer is set back only after the texts were written.
    if (!(mFPSDisplayTimer.getDeltaSeconds(false) > 1.0))
        return;
    using ZylEngine::Tools::FloatToString;
    std::string rate = FloatToString(getFramesLastSecond(), 0);
    // With a cap the text reads like 60 / 120 fps, without one like 60 fps.
    if (getFrameCapEnabled())
        rate += " / " + FloatToString(getFrameCapMaxFPS(), 0);
    rate += " fps";
    mFrameRateText->setText(rate);
    // Seconds to milliseconds: a frame of 0.01667 s is shown as 16.67 ms.
    mFrameTimeText->setText(FloatToString(float(getLastFrameTime() * 1000.0), 2) + " ms");
    mFPSDisplayTimer.reset();
}

// Only raises the flag, so nothing is torn down while the message is still being delivered.
void SerkalaCore::onWindowClosed(const std::string&, const ValueMap&)
{
    mQuit = true;
}

void SerkalaCore::onWindowResized(const std::string&, const ValueMap& values)
{
    float width = 100.0f, height = 100.0f;
    // Both values are read before anything is changed, so an unreadable one leaves sizes,
    // configuration and camera as they were. A missing one counts as 100.
    try {
        width = getValueFromMap(values, "width", Variant(100)).getAsFloat();
        height = getValueFromMap(values, "height", Variant(100)).getAsFloat();
    } catch (const ZylEngine::Exception&) {
        return;
    }
    // Mended: a minimised window reports 0 x 0, which made the aspect ratio infinite or NaN;
    // such a size keeps the last one.
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    if (mVignetteWindow) {
        mVignetteWindow->setSize(width, height);
        if (mVignetteImage)
            mVignetteImage->setSize(width, height);
    }
    // Remembered only in windowed mode, so that a full-screen size does not replace the user's
    // window size.
    if (!getValueFromMap(mConfiguration, "Graphics.Fullscreen", Variant(false)).getAsBool())
        mConfiguration["Graphics.WindowedResolution"] = Variant(Vector2(width, height));
    // The camera must follow the window or the picture is stretched: 1920 by 1080 gives about
    // 1.78.
    if (mApplicationCamera)
        mApplicationCamera->getProjection()->setAspectRatio(width / height);
}

void SerkalaCore::onSetStatePacket(const std::string&, const ValueMap& values)
{
    // Mended: a server could name any state with any values, an unknown name crashed, and the
    // push ran inside the packet's delivery. Only states the application allowed are pushed,
    // at the start of the next frame.
    try {
        auto it = values.find("state");
        if (it == values.end() || !mStateManager)
            return;
        const std::string state = it->second.getString();
        // Checked before the values are read and before any creator runs, so a refused name has no
        // effect beyond the log line.
        if (!isServerPushableState(state)) {
            log("Refused the server's request for the application state: " + state, ZylEngine::Services::Warning);
            return;
        }
        // A packet without values gives the state an empty map.
        ValueMap stateValues;
        auto found = values.find("values");
        if (found != values.end())
            stateValues = found->second.getMap();
        // The creator runs here, within the try, and only the push waits for the next frame. A
        // permitted name without a creator is logged by create and nothing is queued.
        mStateManager->pushStateNextFrame(state, stateValues);
    } catch (const ZylEngine::Exception& e) {
        log("Refused the server's request for an application state: " + e.getMessage(), ZylEngine::Services::Warning);
    }
}

} // namespace Serkala
