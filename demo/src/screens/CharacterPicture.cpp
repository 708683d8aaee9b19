// The view screen's framed picture: the character and the backdrop rendered off screen, the
// decorations drawn over them on a canvas, and the preview with its shadow.
#include "SerkalaCharacterDemo/CharacterPicture.h"

#include "DemoSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterListing.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/WebRequests.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"
#include "ZylGraphics/Text/Font.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/FillStyle.h"
#include "ZylInterface/LineStyle.h"
#include "ZylInterface/LineStyleEffects.h"
#include "ZylInterface/TextureFillRenderer.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

// Looks the manager up again on each call and throws when the service is of another type, so the
// callers below chain straight onto the returned reference without a null check.
ZylEngine::Services::ResourceManager& resourceManager()
{
    auto* resources =
        dynamic_cast<ZylEngine::Services::ResourceManager*>(SerkalaCharacterDemo::Get().getService("ResourceManager"));
    if (!resources)
        throw ZylEngine::Exception("The service ResourceManager is not a resource manager");
    return *resources;
}

// Creates an empty BGRA8 texture of its own for every call, used both for the picture and for
// rendered text. A result that is null or of another class ends in an exception, so callers may
// use the pointer at once. The size is passed on unchecked: buildPicture and renderTextToTexture
// both refuse sizes below 1 before they get here.
RefPointer<ZylGraphics::Texture> newTexture(int width, int height)
{
    RefPointer<ZylGraphics::Texture> texture(dynamic_cast<ZylGraphics::Texture*>(
        resourceManager().createResource(ZylGraphics::Texture::getClassNameStatic(), "")));
    if (!texture)
        throw ZylEngine::Exception("The resource class Texture made no texture");
    texture->initialize(width, height, 1, 1, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
    return texture;
}

// Throws instead of returning null, so a missing font stops the whole build; the null check in
// renderTextToTexture is for its other callers.
ZylGraphics::Font* fontResource(const std::string& id)
{
    auto* font = dynamic_cast<ZylGraphics::Font*>(
        resourceManager().getFileResource("Font", id, false, ZylEngine::Base::TaskPriorityAverage, nullptr));
    if (!font)
        throw ZylEngine::Exception("The font " + id + " could not be loaded");
    return font;
}

/// A rectangle filled with the texture (white, alpha-blended), without an outline.
RefPointer<ZylInterface::Rectangle2D> texturedRectangle(ZylGraphics::Texture* texture, const Rectangle& area)
{
    RefPointer<ZylInterface::Rectangle2D> element(new ZylInterface::Rectangle2D());
    element->setRectangle(area);
    RefPointer<ZylInterface::FillStyle> fill(new ZylInterface::FillStyle());
    RefPointer<ZylInterface::TextureFillRenderer> renderer(new ZylInterface::TextureFillRenderer());
    renderer->setTexture(texture);
    fill->addFillStyleRenderer(renderer.get(), "");
    element->setFillStyleCustom(fill.get());
    element->setLineStyleNone();
    return element;
}

/// Canvas positions are worked out in double precision and stored as floats.
Rectangle canvasRectangle(double x1, double y1, double x2, double y2)
{
    return Rectangle(float(x1), float(y1), float(x2), float(y2));
}

} // namespace

CharacterPicture::CharacterPicture(ZylGraphics::Scene* characterScene) : mCharacterScene(characterScene) {}

CharacterPicture::~CharacterPicture() { teardown(); }

// Can be called again at any time, since the previous picture is torn down first. The two
// listeners join the render queue only after everything has been built, so the queue does not draw
// a half-made picture. If any step throws, teardown clears what exists by then and the exception
// goes on to the caller, leaving the object empty.
void CharacterPicture::build(const Vector2& size, Serkala::SimulationObjectInstance* character)
{
    teardown();
    try {
        buildPicture(size, character);
        ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
        queue.addListener(mViewport.get(), PictureOrder);
        queue.addListener(mPreviewListener.get(), PreviewOrder);
    } catch (...) {
        teardown();
        throw;
    }
}

// Undoes build from any point, also after a failure halfway, which is why each part is tested
// before use. The camera nodes leave their scenes and the listeners leave the queue before the
// references are dropped, because those removals need the pointers. Running it twice does no harm:
// the second time the pointers are empty.
void CharacterPicture::teardown()
{
    if (mPictureCameraNode && mCharacterScene)
        mCharacterScene->removeSceneNode(mPictureCameraNode.get());
    // This node belongs to the application scene, not to mCharacterScene, so the node itself is
    // asked for its scene. The answer may be null when the build failed before the node was added.
    if (mBackdropCameraNode) {
        if (ZylGraphics::Scene* scene = mBackdropCameraNode->getScene())
            scene->removeSceneNode(mBackdropCameraNode.get());
    }
    if (mViewport || mPreviewListener) {
        // Called from the destructor too: a render queue already gone has nothing to remove.
        try {
            ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
            queue.removeListener(mViewport.get());
            queue.removeListener(mPreviewListener.get());
        } catch (const ZylEngine::Exception&) {
        }
    }
    mViewport.release();
    mTexture.release();
    mPictureCanvas.release();
    mPictureLayer.release();
    mLogoElement.release();
    mGlyphElement.release();
    mTextElement.release();
    mPreviewListener.release();
    mPreviewCanvas.release();
    mPictureCamera.release();
    mViewportCamera.release();
    mPictureCameraNode.release();
    mBackdropCameraNode.release();
}

// Makes the target texture, the viewport with its stages, the two cameras and both canvases, but
// registers nothing with the render queue; build does that afterwards. A null character is allowed
// and gives a picture without a name.
void CharacterPicture::buildPicture(const Vector2& size, Serkala::SimulationObjectInstance* character)
{
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Fractions are cut off before the check, so 640.9 becomes 640 and 0.5 becomes 0, which is
    // refused.
    const int w = int(size.x), h = int(size.y);
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
        throw ZylEngine::Exception("A character picture needs a size between 1 and 8192 pixels");
    if (!mCharacterScene || !application.getApplicationScene() || !application.getApplicationCamera())
        throw ZylEngine::Exception("A character picture needs the character's scene and the application scene");
    const std::string fullName = character ? CharacterListing::fullName(*character) : std::string();

    mTexture = newTexture(w, h);
    RefPointer<ZylGraphics::DepthBuffer> depth(ZylGraphics::BufferManager::Get().createDepthBuffer());
    depth->setSize(w, h);
    mViewport = new ZylGraphics::Viewport();
    mViewport->setClearFlags(7);
    RefPointer<ZylGraphics::TextureRenderTarget> target(new ZylGraphics::TextureRenderTarget(mTexture.get(), depth.get()));
    // These two stages name no camera of their own, while stages 20 and 21 are given
    // mPictureCamera. The viewport's camera, set further down, stands in the application scene and
    // supplies the backdrop; the character is drawn over it from the other scene.
    mViewport->addRenderingStage(new ZylGraphics::SortedObjectRenderStage(target.get(), true, false, false, "", nullptr), 10);
    mViewport->addRenderingStage(new ZylGraphics::SortedObjectRenderStage(target.get(), false, true, false, "", nullptr), 11);

    // Both cameras hang on scene nodes, and teardown has to take those nodes out of the scenes
    // again.
    mPictureCamera = new ZylGraphics::Camera(nullptr);
    mPictureCameraNode = mCharacterScene->createSceneNode();
    mPictureCameraNode->addRenderable(mPictureCamera.get());
    mCharacterScene->addSceneNode(mPictureCameraNode.get());
    mViewport->addRenderingStage(
        new ZylGraphics::SortedObjectRenderStage(target.get(), true, false, false, "", mPictureCamera.get()), 20);
    mViewport->addRenderingStage(
        new ZylGraphics::SortedObjectRenderStage(target.get(), false, true, false, "", mPictureCamera.get()), 21);

    mViewport->setSceneSetting("bloombrightness", Variant(2.0f));
    mViewport->setSceneSetting("bloomstrength", Variant(0.3f));
    auto* bloom = dynamic_cast<ZylGraphics::PostEffect*>(resourceManager().getFileResource(
        "PostEffect", "core/posteffects/bloom.posteffect", false, ZylEngine::Base::TaskPriorityAverage, nullptr));
    if (!bloom)
        throw ZylEngine::Exception("The post effect core/posteffects/bloom.posteffect could not be loaded");
    // The effect reads mTexture and writes to a target that wraps the same texture, so its result
    // replaces the picture in place and the preview needs no second texture.
    mViewport->addRenderingStage(new ZylGraphics::PostEffectRenderStage(target.get(), bloom, mTexture.get()), 100);

    // A picture as tall as the display sees as much as the application camera; a shorter one
    // sees that share of it, so the character keeps its size on the screen.
    const float fov = application.getApplicationCamera()->getProjection()->getFovY();
    const float displayHeight = displaySize().y;
    // With a field of view of 0.8 and a display 1080 high, a picture 540 high gets 540 / 1080 *
    // 0.8 = 0.4. A display height of zero would divide by zero, so the application camera's value
    // is then taken unchanged.
    const float pictureFov = displayHeight > 0.0f ? float(h) / displayHeight * fov : fov;
    const float aspect = float(w) / float(h);
    // This camera and mPictureCamera get the same aspect ratio and field of view; if they
    // differed, the character and the backdrop would be drawn at different scales. Change the two
    // together.
    mViewportCamera = new ZylGraphics::Camera(nullptr);
    mViewport->setCamera(mViewportCamera.get());
    mViewportCamera->getProjection()->setAspectRatio(aspect);
    mViewportCamera->getProjection()->setFovY(pictureFov);
    mPictureCamera->getProjection()->setAspectRatio(aspect);
    mPictureCamera->getProjection()->setFovY(pictureFov);
    mPictureCamera->getProjection()->setZNear(0.1f);

    ZylGraphics::Scene* applicationScene = application.getApplicationScene();
    mBackdropCameraNode = applicationScene->createSceneNode();
    mBackdropCameraNode->addRenderable(mViewportCamera.get());
    applicationScene->addSceneNode(mBackdropCameraNode.get());

    buildPictureCanvas(w, h, fullName);
    RefPointer<ZylInterface::CanvasRenderStage> decorations(new ZylInterface::CanvasRenderStage(target.get(), mPictureCanvas.get()));
    // The scale makes one canvas unit one pixel of the picture, with the origin in its centre: for
    // a width of 800 it is 2 / 800 = 0.0025, so x = 400 lands on 1, the edge.
    decorations->buildViewMatrix(Vector2(0.0f, 0.0f), 2.0f / float(w), 0.0f);
    // The number, not the order of the calls, places a stage: 30 comes after the character's 20
    // and 21 and before the bloom's 100, although the bloom was added earlier.
    mViewport->addRenderingStage(decorations.get(), 30);

    buildPreview(w, h);
}

// Places the logo, the name in two scripts and the site text, measured from the picture's centre:
// x runs from -w/2 to w/2 and y from -h/2 to h/2. Each decoration keeps its size whatever the
// picture's size and only moves with the edges. A missing logo throws, whereas text that yields no
// texture is left out.
void CharacterPicture::buildPictureCanvas(int width, int height, const std::string& fullName)
{
    // Halving is done in double, so an odd width keeps its half: 801 / 2 gives 400.5, where
    // integers would give 400.
    const double w = width, h = height;
    mPictureCanvas = new ZylInterface::Canvas();
    mPictureLayer = mPictureCanvas->getLayer(mPictureCanvas->addLayer(nullptr, "", ""));

    RefPointer<ZylGraphics::Texture> logo(dynamic_cast<ZylGraphics::Texture*>(resourceManager().getFileResource(
        "Texture", LogoFile, false, ZylEngine::Base::TaskPriorityAverage, nullptr)));
    if (!logo)
        throw ZylEngine::Exception(std::string("The picture's logo ") + LogoFile + " could not be loaded");
    // The logo is always 250 by 200, ten units in from the two positive edges: in an 800 by 600
    // picture it covers x 140 to 390 and y 90 to 290.
    mLogoElement = texturedRectangle(logo.get(), canvasRectangle(w / 2 - 260, h / 2 - 210, w / 2 - 10, h / 2 - 10));
    mPictureLayer->addElement(mLogoElement.get());

    // Mended: an empty name (no character) asked for textures of no width; it adds nothing.
    if (!fullName.empty()) {
        RefPointer<ZylGraphics::Texture> glyphs(
            SerkalaCharacterDemo::Get().renderVeskariScript(fullName, Color(1.0f, 1.0f, 1.0f, 0.5f)));
        const double tw = glyphs->getWidth(), th = glyphs->getHeight();
        // Drawn at a quarter of the texture's size: 400 by 80 texels become 100 by 20 units. The
        // row begins 10 units from the edge and the plain name at 30, so script up to 80 texels
        // high stays clear of the name.
        mGlyphElement = texturedRectangle(
            glyphs.get(), canvasRectangle(30 - w / 2, 10 - h / 2, 30 - w / 2 + tw * 0.25, 10 - h / 2 + th * 0.25));
        mPictureLayer->addElement(mGlyphElement.get());

        if (RefPointer<ZylGraphics::Texture> name =
                renderTextToTexture(fullName, fontResource(NameFont), Color(1.0f, 1.0f, 1.0f, 1.0f))) {
            const double nw = name->getWidth(), nh = name->getHeight();
            mTextElement =
                texturedRectangle(name.get(), canvasRectangle(10 - w / 2, 30 - h / 2, 10 - w / 2 + nw, 30 - h / 2 + nh));
            mPictureLayer->addElement(mTextElement.get());
        }
    }

    if (RefPointer<ZylGraphics::Texture> site =
            renderTextToTexture(getSiteText(), fontResource(SiteFont), Color(1.0f, 1.0f, 1.0f, 0.5f))) {
        const double sw = site->getWidth(), sh = site->getHeight();
        // Anchored by its far end, since the text's width varies: 150 wide in an 800 picture, it
        // runs from 240 to 390, always ending 10 units before the edge.
        mTextElement = texturedRectangle(site.get(), canvasRectangle(w / 2 - sw - 10, 10 - h / 2, w / 2 - 10, 10 - h / 2 + sh));
        mPictureLayer->addElement(mTextElement.get());
    }
}

// Builds the on-screen frame, centred on the display and textured with mTexture itself, not a
// copy, so it shows whatever the viewport last rendered there. buildPicture therefore has to
// create the texture before calling this.
void CharacterPicture::buildPreview(int width, int height)
{
    const double w = width, h = height;
    mPreviewCanvas = new ZylInterface::Canvas();
    ZylInterface::CanvasLayer* layer = mPreviewCanvas->getLayer(mPreviewCanvas->addLayer(nullptr, "", ""));
    RefPointer<ZylInterface::Rectangle2D> frame(new ZylInterface::Rectangle2D());
    frame->setRectangle(canvasRectangle(-w / 2, -h / 2, w / 2, h / 2));

    // The shadow: a broad, soft, half-transparent black stroke along the outline, moved 20
    // towards +x and -y.
    RefPointer<ZylInterface::LineStyle> shadow(new ZylInterface::LineStyle());
    RefPointer<ZylInterface::AirbrushLineStyleRenderer> airbrush(new ZylInterface::AirbrushLineStyleRenderer());
    airbrush->setColorOverride(true, Color(0.0f, 0.0f, 0.0f, 0.5f));
    airbrush->setSizeOffset(80.0f);
    RefPointer<ZylInterface::ModifyPositionLineStyleEffect> offset(new ZylInterface::ModifyPositionLineStyleEffect());
    offset->setOffset(Vector2(20.0f, -20.0f));
    airbrush->addEffect(offset.get(), "");
    shadow->addLineStyleRenderer(airbrush.get(), "");

    // The picture itself, its alpha ignored.
    RefPointer<ZylInterface::FillStyle> fill(new ZylInterface::FillStyle());
    RefPointer<ZylInterface::TextureFillRenderer> picture(new ZylInterface::TextureFillRenderer());
    picture->setTexture(mTexture.get());
    picture->setBlendMode(ZylGraphics::BrushBlendNone);
    fill->addFillStyleRenderer(picture.get(), "");

    frame->setLineStyleCustom(shadow.get());
    frame->setFillStyleCustom(fill.get());
    layer->addElement(frame.get());

    mPreviewListener = new ZylInterface::CanvasRenderListener(mPreviewCanvas.get());
    // The scale comes from the display's width, not the picture's, so one canvas unit is one
    // display pixel and the picture appears at its own size: on a display 1600 wide, a picture 800
    // wide fills half the width.
    mPreviewListener->buildViewMatrix(Vector2(0.0f, 0.0f), 2.0f / displaySize().x, 0.0f);
}

// Measures the text, makes a texture of just that size and draws into it. Returns null for empty
// text, a null font or a measured size below one pixel; callers test the result and then add no
// element.
RefPointer<ZylGraphics::Texture> CharacterPicture::renderTextToTexture(const std::string& text, ZylGraphics::Font* font,
                                                                       const Color& color)
{
    if (text.empty() || !font)
        return nullptr;
    Vector2 size;
    font->getTextSize(text, size);
    const int width = int(size.x), height = int(size.y);
    if (width <= 0 || height <= 0)
        return nullptr;
    RefPointer<ZylGraphics::Texture> texture = newTexture(width, height);
    const Rectangle area(0.0f, 0.0f, float(texture->getWidth()), float(texture->getHeight()));
    ZylGraphics::Brush brush;
    brush.setTarget(texture.get(), 1.0f);
    brush.begin();
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setClipRegion(area);
    brush.setFilterMode(ZylGraphics::BrushFilterLinear);
    brush.setOpacity(1.0f);
    // Transparent in the text's own colour, so the edges blend towards it and not to black.
    brush.setColor(color * Color(1.0f, 1.0f, 1.0f, 0.0f));
    brush.clear();
    brush.setColor(color);
    brush.drawText(font, text, area, false, ZylGraphics::TextAlignLeft, ZylGraphics::TextAlignTop, nullptr);
    brush.end();
    return texture;
}

std::string CharacterPicture::getSiteText()
{
    // Mended: the picture had a default of its own for "web.site-name", so an unset setting
    // named another site here than in the program's other texts.
    return WebSite::getName();
}

} // namespace SerkalaCharacterDemo
