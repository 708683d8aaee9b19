// The scene in which the creation state and the gallery show a character.
#pragma once

#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"

namespace SerkalaCharacterDemo {

/// A scene with a camera node at the origin, the preview's light, fog and water, a camera of the
/// display's aspect ratio and a viewport with the shadow stage (when shadows are on) and the
/// opaque and translucent stages.
void createPreviewScene(ZylEngine::Tools::RefPointer<ZylGraphics::Scene>& scene,
                        ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode>& cameraNode,
                        ZylEngine::Tools::RefPointer<ZylGraphics::Camera>& camera,
                        ZylEngine::Tools::RefPointer<ZylGraphics::Viewport>& viewport);

} // namespace SerkalaCharacterDemo
