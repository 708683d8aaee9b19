#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector2.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Scene/Viewport.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/CanvasLayer.h"
#include "ZylInterface/CanvasRendering.h"
#include "ZylInterface/Rectangle2D.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace ZylGraphics {
class Font;
}

namespace SerkalaCharacterDemo {

/// The framed picture of the view screen: the character's scene and the application backdrop
/// rendered again every frame into a texture of the frame's size, decorated with the logo, the
/// character's name in the interface font and in the glyph script and the web site's name, and
/// shown centred on the screen with a soft shadow.
///
/// While built, the picture viewport listens to the render queue at `PictureOrder` and the
/// preview at `PreviewOrder`; one camera node lies in the character's scene and one in the
/// application scene. The view window hosts it (picture mode, bloom, its own windows). Main
/// thread only.
class CharacterPicture : public ZylEngine::Base::RefCounted {
public:
    static constexpr int PictureOrder = 990;
    static constexpr int PreviewOrder = 1990;
    static constexpr const char* LogoFile = "core/textures/logo.png";
    static constexpr const char* NameFont = "core/themes/serkala2/title-bold.otf|24";
    static constexpr const char* SiteFont = "core/themes/serkala2/sans-bold.ttf|10";

    /// Keeps the scene the character is shown in.
    explicit CharacterPicture(ZylGraphics::Scene* characterScene);
    /// Tears the picture down.
    ~CharacterPicture() override;

    /// Tears the current picture down, then builds one of the size (pixels, truncated) for the
    /// character (none: no name) and registers it with the render queue. A picture that cannot
    /// be built throws, with nothing of it left behind.
    void build(const ZylEngine::Math::Vector2& size, Serkala::SimulationObjectInstance* character);
    /// Takes the camera nodes out of their scenes, the viewport and the preview out of the render
    /// queue, and releases everything; nothing happens without a picture.
    void teardown();
    bool isBuilt() const { return mTexture.isValid(); }

    ZylGraphics::Texture* getTexture() const { return mTexture.get(); }
    ZylGraphics::Viewport* getViewport() const { return mViewport.get(); }
    ZylGraphics::Camera* getPictureCamera() const { return mPictureCamera.get(); }
    ZylGraphics::Camera* getViewportCamera() const { return mViewportCamera.get(); }
    ZylGraphics::SceneNode* getPictureCameraNode() const { return mPictureCameraNode.get(); }
    ZylGraphics::SceneNode* getBackdropCameraNode() const { return mBackdropCameraNode.get(); }
    ZylInterface::Canvas* getPictureCanvas() const { return mPictureCanvas.get(); }
    ZylInterface::Canvas* getPreviewCanvas() const { return mPreviewCanvas.get(); }
    ZylInterface::CanvasRenderListener* getPreviewListener() const { return mPreviewListener.get(); }

    /// One line of text in the font and colour on a transparent ground of the text's size. An
    /// empty text, or one of no size, makes no texture (null).
    static ZylEngine::Tools::RefPointer<ZylGraphics::Texture> renderTextToTexture(const std::string& text,
                                                                                  ZylGraphics::Font* font,
                                                                                  const ZylEngine::Math::Color& color);
    /// The web site's name from the configuration.
    static std::string getSiteText();

private:
    void buildPicture(const ZylEngine::Math::Vector2& size, Serkala::SimulationObjectInstance* character);
    void buildPictureCanvas(int width, int height, const std::string& fullName);
    void buildPreview(int width, int height);

    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> mCharacterScene;
    ZylEngine::Tools::RefPointer<ZylInterface::CanvasRenderListener> mPreviewListener;
    ZylEngine::Tools::RefPointer<ZylInterface::Canvas> mPreviewCanvas;
    ZylEngine::Tools::RefPointer<ZylInterface::Canvas> mPictureCanvas;
    ZylEngine::Tools::RefPointer<ZylInterface::CanvasLayer> mPictureLayer;
    ZylEngine::Tools::RefPointer<ZylInterface::Rectangle2D> mLogoElement;
    ZylEngine::Tools::RefPointer<ZylInterface::Rectangle2D> mGlyphElement;
    ZylEngine::Tools::RefPointer<ZylInterface::Rectangle2D> mTextElement;
    ZylEngine::Tools::RefPointer<ZylGraphics::Texture> mTexture;
    ZylEngine::Tools::RefPointer<ZylGraphics::Viewport> mViewport;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mPictureCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::Camera> mViewportCamera;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mPictureCameraNode;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mBackdropCameraNode;
};

} // namespace SerkalaCharacterDemo
