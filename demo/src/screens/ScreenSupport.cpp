// Windows, scenes, camera buttons and listeners of the character screens.
#include "ScreenSupport.h"

#include "DemoSupport.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/PrimaryRenderTarget.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/ShadowRenderStage.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"

namespace SerkalaCharacterDemo::Screens {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

// Builds the windows, camera buttons and 3D scene that character screens share, and connects them
// to the render queue and the message service. makeCharacterScene only assembles a scene; its
// viewport joins the render queue through listen and leaves it through stopListening. A camera
// button carries its index in its custom data, which cameraButtonOf reads back when an element has
// to be identified. The functions keep no state of their own, so the caller holds what they return
// and pairs each add with its remove.
ZylGUI::Window* newWindow()
{
    ZylGUI::Window* window = SerkalaCharacterDemo::Get().getDefaultGui().createWindow(true);
    window->hide(false);
    return window;
}

ZylGUI::Window* newFixedWindow()
{
    ZylGUI::Window* window = newWindow();
    window->setResizeable(false);
    window->setMovable(false);
    window->setCloseable(false);
    window->setText("");
    return window;
}

// The manager lets go of the window first, while the caller's reference still holds it. A null
// reference, or a window without a manager, skips that step.
void destroyWindow(RefPointer<ZylGUI::Window>& window)
{
    if (window && window->getGuiManager())
        window->getGuiManager()->destroyWindow(window.get());
    window.release();
}

// The index must be 0 to 5, since it picks from the image table unchecked. Buttons are 45 apart
// and 40 wide, leaving gaps of 5: index 3 spans x 140 to 180.
ZylGUI::ButtonWidget* newCameraButton(ZylGUI::Window* window, int index, float y)
{
    static const char* const images[CameraButtonCount] = {"left", "right", "up", "down", "in", "out"};
    auto* button = static_cast<ZylGUI::ButtonWidget*>(window->createWidget("ButtonWidget"));
    button->setPosition(5.0f + 45.0f * float(index), y);
    button->setSize(40.0f, 40.0f);
    button->setBorderVisible(false);
    button->setAnimatedImage(true);
    button->setImage(std::string("ui/cameracontrols/") + images[index] + ".png");
    ZylEngine::Tools::ValueMap data;
    data["button"] = ZylEngine::Tools::Variant(int32_t(index));
    button->setCustomData(data);
    return button;
}

int cameraButtonOf(ZylGUI::GuiElement* element)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    if (!widget)
        return -1;
    // A widget without a "button" entry falls back to -1, which the range check below also returns
    // for numbers outside 0 to 5.
    const int button =
        ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "button", ZylEngine::Tools::Variant(-1)).getAsInteger();
    return button >= 0 && button < CameraButtonCount ? button : -1;
}

// The yaw turns the node in place and doesn't swing its position around the origin. Both values
// are set outright, so repeated calls don't add up.
void placeCamera(ZylGraphics::SceneNode* node, float yaw, float height, float distance)
{
    if (!node)
        return;
    node->setPosition(Vector3(0.0f, height, distance));
    ZylEngine::Math::Quaternion turn;
    turn.ident();
    turn.setRotationY(yaw);
    node->setOrientation(turn);
}

CharacterScene makeCharacterScene(float nearPlane, bool shadows)
{
    CharacterScene made;
    made.scene = new ZylGraphics::Scene();
    ZylGraphics::SceneEnvironmentSettings* environment = made.scene->getEnvironmentSettings();
    // This vector has length 1.5, so normalizing gives about (0.667, -0.333, -0.667).
    Vector3 direction(1.0f, -0.5f, -1.0f);
    direction.normalize();
    environment->globalLightDirection = direction;
    environment->globalLightAmbient = Color(0.3f, 0.3f, 0.3f, 1.0f);
    environment->globalLightDiffuse = Color(0.95f, 0.95f, 0.95f, 1.0f);
    environment->fogColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    environment->fogDistance = 70000.0f;
    environment->waterHeight = -5000.0f;
    made.cameraNode = made.scene->createSceneNode();
    made.scene->addSceneNode(made.cameraNode.get());
    made.camera = new ZylGraphics::Camera(nullptr);
    const Vector2 display = displaySize();
    // A display without a size would mean dividing by zero, so the projection then keeps the
    // aspect it already has. 1920 by 1080 gives about 1.78.
    if (display.x > 0.0f && display.y > 0.0f)
        made.camera->getProjection()->setAspectRatio(display.x / display.y);
    made.camera->getProjection()->setZNear(nearPlane);
    made.cameraNode->addRenderable(made.camera.get());
    RefPointer<ZylGraphics::PrimaryRenderTarget> target(new ZylGraphics::PrimaryRenderTarget());
    made.viewport = new ZylGraphics::Viewport();
    made.viewport->setCamera(made.camera.get());
    made.viewport->setClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    made.viewport->setClearFlags(6);
    // Without shadows, made.shadow stays null, so callers must test it before use.
    if (shadows) {
        made.shadow = new ZylGraphics::ShadowRenderStage("Shadow", 2048, 8, 1, 4);
        made.viewport->addRenderingStage(made.shadow.get(), 1);
    }
    made.viewport->addRenderingStage(
        new ZylGraphics::SortedObjectRenderStage(target.get(), true, false, true, "", nullptr), 4);
    made.viewport->addRenderingStage(
        new ZylGraphics::SortedObjectRenderStage(target.get(), false, true, true, "", nullptr), 5);
    return made;
}

void listen(ZylGraphics::Viewport* viewport)
{
    if (!viewport)
        return;
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    // Removing first keeps a viewport from being queued twice when a screen is restored without
    // having been hidden.
    queue.removeListener(viewport);
    queue.addListener(viewport, 1100);
}

void stopListening(ZylGraphics::Viewport* viewport)
{
    if (viewport)
        ZylGraphics::RenderQueue::Get().removeListener(viewport);
}

// Without a message service nothing is registered and the caller isn't told.
void addResizeListener(ZylEngine::Base::MessageListener2* listener)
{
    if (auto* messages = dynamic_cast<ZylEngine::Services::MessageService*>(
            SerkalaCharacterDemo::Get().findService("MessageService")))
        messages->addListener("Window.OnResized", listener);
}

// Pass the same pointer that was added, before releasing it. A null listener, a missing core or a
// missing service each make this a no-op, so it can be called while the application is being torn
// down.
void removeResizeListener(ZylEngine::Base::MessageListener2* listener)
{
    if (!listener)
        return;
    ZylEngine::Core* core = ZylEngine::Core::GetPointer();
    if (auto* messages = core ? dynamic_cast<ZylEngine::Services::MessageService*>(core->findService("MessageService"))
                              : nullptr)
        messages->removeListener("Window.OnResized", listener);
}

} // namespace SerkalaCharacterDemo::Screens
