// The character preview scene shared by the creation state and the gallery.
#include "PreviewScene.h"

#include "ScreenSupport.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;

void createPreviewScene(RefPointer<ZylGraphics::Scene>& scene, RefPointer<ZylGraphics::SceneNode>& cameraNode,
                        RefPointer<ZylGraphics::Camera>& camera, RefPointer<ZylGraphics::Viewport>& viewport)
{
    // The select screen's scene: the same light, camera and stages, shadows as configured.
    const Screens::CharacterScene made =
        Screens::makeCharacterScene(0.5f, SerkalaCharacterDemo::Get().getShadowsEnabled());
    scene = made.scene;
    cameraNode = made.cameraNode;
    camera = made.camera;
    viewport = made.viewport;
}

} // namespace SerkalaCharacterDemo
