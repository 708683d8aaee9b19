// What the character screens share: their windows, their 3D scene and their listeners.
#pragma once

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo::Screens {

/// A window of the default GUI, hidden.
ZylGUI::Window* newWindow();
/// A hidden window that cannot be resized, moved or closed.
ZylGUI::Window* newFixedWindow();
/// Takes the window out of its manager and drops the reference.
void destroyWindow(ZylEngine::Tools::RefPointer<ZylGUI::Window>& window);
/// Camera button `index` of the six ("left", "right", "up", "down", "in", "out") in a row at
/// the window's (5, y): 40 by 40, borderless, its index as "button" in its custom data.
ZylGUI::ButtonWidget* newCameraButton(ZylGUI::Window* window, int index, float y);
constexpr int CameraButtonCount = 6;
/// The index of the camera button the element is; -1 for anything else.
int cameraButtonOf(ZylGUI::GuiElement* element);
/// The camera's node turned by the yaw about the vertical and placed at (0, height, distance).
void placeCamera(ZylGraphics::SceneNode* node, float yaw, float height, float distance);

/// A character screen's own scene: lit like the creation preview, a camera at the origin with
/// the display's aspect and the near plane, a viewport that clears depth and stencil, an
/// optional shadow stage and the opaque and translucent stages.
struct CharacterScene {
    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> scene;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> viewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> camera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> cameraNode;
    /// The shadow stage when there is one.
    ZylEngine::Tools::RefPointer<ZylGraphics::RenderStage> shadow;
};
CharacterScene makeCharacterScene(float nearPlane, bool shadows);
/// The viewport listening at order 1100, once.
void listen(ZylGraphics::Viewport* viewport);
void stopListening(ZylGraphics::Viewport* viewport);

/// Adds / removes a "Window.OnResized" listener at the message service (when there is one).
void addResizeListener(ZylEngine::Base::MessageListener2* listener);
void removeResizeListener(ZylEngine::Base::MessageListener2* listener);

} // namespace SerkalaCharacterDemo::Screens
