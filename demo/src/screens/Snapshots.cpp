// Pictures of a character rendered off screen: the thumbnail and the full-body image.
#include <cstdio>
#include <filesystem>

#include "DemoSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationPosition.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCore/BackdropScenes.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileStream.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/DepthBuffer.h"
#include "ZylGraphics/Render/PostEffect.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SortedObjectRenderStage.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace {

/// A scene of its own holding a clone of the character over the simple backdrop, drawn into a
/// texture of the size asked for.
struct SnapshotScene {
    RefPointer<Serkala::SimulationObjectInstance> clone;
    RefPointer<ZylGraphics::TextureRenderTarget> target;
    RefPointer<ZylGraphics::Viewport> viewport;
    RefPointer<ZylGraphics::Scene> scene;
    RefPointer<ZylGraphics::Camera> camera;
    RefPointer<ZylGraphics::SceneNode> cameraNode;
    RefPointer<ZylGraphics::SceneNode> characterNode;
    RefPointer<Serkala::SerkalaBackdropScene> backdrop;
    ZylEngine::Services::ResourceManager* resources = nullptr;

    SnapshotScene(SerkalaCharacterDemo& application, Serkala::SimulationObjectInstance& character, const Vector2& size)
    {
        const int width = int(size.x), height = int(size.y);
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
            throw ZylEngine::Exception("A character picture needs a size between 1 and 8192 pixels");
        // A texture of its own for every picture: a named one would be found and drawn over by
        // the next picture.
        resources = dynamic_cast<ZylEngine::Services::ResourceManager*>(application.getService("ResourceManager"));
        RefPointer<ZylGraphics::Texture> texture(dynamic_cast<ZylGraphics::Texture*>(
            resources->createResource(ZylGraphics::Texture::getClassNameStatic(), "")));
        if (!texture)
            throw ZylEngine::Exception("No texture could be made for a character picture");
        texture->initialize(width, height, 1, 1, ZylGraphics::PixelFormat::BGRA8, ZylGraphics::Texture::TextureType2D);
        RefPointer<ZylGraphics::DepthBuffer> depth(ZylGraphics::BufferManager::Get().createDepthBuffer());
        depth->setSize(width, height);
        target = new ZylGraphics::TextureRenderTarget(texture.get(), depth.get());
        viewport = new ZylGraphics::Viewport();
        viewport->setClearFlags(7);
        viewport->addRenderingStage(new ZylGraphics::SortedObjectRenderStage(target.get(), true, false, false, "", nullptr), 10);
        viewport->addRenderingStage(new ZylGraphics::SortedObjectRenderStage(target.get(), false, true, false, "", nullptr), 11);
        scene = new ZylGraphics::Scene();
        camera = new ZylGraphics::Camera(nullptr);
        viewport->setCamera(camera.get());
        cameraNode = scene->createSceneNode();
        cameraNode->addRenderable(camera.get());
        scene->addSceneNode(cameraNode.get());
        viewport->setSceneSetting("bloombrightness", Variant(2.0f));
        viewport->setSceneSetting("bloomstrength", Variant(0.3f));
        auto* bloom = dynamic_cast<ZylGraphics::PostEffect*>(resources->getFileResource(
            "PostEffect", "core/posteffects/bloom.posteffect", false, ZylEngine::Base::TaskPriorityAverage, nullptr));
        if (bloom)
            viewport->addRenderingStage(new ZylGraphics::PostEffectRenderStage(target.get(), bloom, target->getTexture()), 100);
        camera->getProjection()->setAspectRatio(float(width) / float(height));
        camera->getProjection()->setZNear(0.1f);
        ZylGraphics::SceneEnvironmentSettings* environment = scene->getEnvironmentSettings();
        environment->globalLightAmbient = Color(0.3f, 0.3f, 0.3f, 1.0f);
        environment->globalLightDiffuse = Color(0.8f, 0.8f, 0.8f, 1.0f);
        Vector3 direction(1.0f, 0.0f, -1.0f);
        direction.normalize();
        environment->globalLightDirection = direction;
        environment->fogColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        environment->fogDistance = 70000.0f;
        environment->waterHeight = -5000.0f;

        clone = character.clone();
        // Mended: the clone kept the character's instance id, which names its compositors'
        // textures; activated, it took those names from the character on screen, whose textures
        // then belonged to no resource entry: the device reset of the next size change never
        // released them and was refused. The picture's clone has an id of its own.
        static unsigned snapshots = 0;
        clone->setInstanceID("snapshot-" + std::to_string(++snapshots));
        clone->setValueClient("compositor.animation", Variant("Snapshot"), nullptr);
        clone->setPositionClient(Serkala::SimulationPosition(), nullptr);
        characterNode = scene->createSceneNode();
        scene->addSceneNode(characterNode.get());
        clone->activateClient(characterNode.get(), nullptr);
        clone->prepareforRenderingClient();
        cameraNode->setPosition(Vector3(0.0f, 0.0f, 5.0f));
        backdrop = new Serkala::SimpleBackdropScene();
        backdrop->addToScene(scene.get());
        backdrop->setBackgroundColor(clone->getValue("character.favorite-color").getAsColor(), 0.0f);
    }

    ~SnapshotScene()
    {
        if (clone && clone->isActiveClient())
            clone->deactivteClient(*scene, nullptr);
        if (backdrop)
            backdrop->removeFromScene(scene.get());
    }

    float heightScale() const { return clone->getValue("compositor.scale").getAsVector3().y; }

    RefPointer<ZylGraphics::Texture> render()
    {
        ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
        if (!renderer)
            throw ZylEngine::Exception("Error - No renderer exists.");
        viewport->render(*renderer);
        return RefPointer<ZylGraphics::Texture>(target->getTexture());
    }
};

} // namespace

RefPointer<ZylGraphics::Texture> SerkalaCharacterDemo::renderCharacterThumbnail(Serkala::SimulationObjectInstance* character,
                                                                                const Vector2& size)
{
    if (!character)
        throw ZylEngine::Exception("No character to picture");
    ZylEngine::Math::RandomGenerator random;
    SnapshotScene snapshot(*this, *character, size);
    const float s = snapshot.heightScale();
    snapshot.cameraNode->setPosition(Vector3(0.0f, s * 64.0f, 0.75f));
    ZylGraphics::Projection* projection = snapshot.camera->getProjection();
    projection->setFovY(projection->getFovY() * 0.8f);
    snapshot.characterNode->setOrientation(turnAbout(random.randomRange(-18.0f, 18.0f), false));
    return snapshot.render();
}

RefPointer<ZylGraphics::Texture> SerkalaCharacterDemo::renderCharacterImage(Serkala::SimulationObjectInstance* character,
                                                                            const Vector2& size)
{
    if (!character)
        throw ZylEngine::Exception("No character to picture");
    SnapshotScene snapshot(*this, *character, size);
    const float s = snapshot.heightScale();
    snapshot.cameraNode->setPosition(Vector3(0.0f, s * 52.0f, 3.0f));
    ZylGraphics::Projection* projection = snapshot.camera->getProjection();
    projection->setFovY(projection->getFovY() * 1.1f);
    snapshot.cameraNode->setOrientation(turnAbout(-10.0f, true));
    snapshot.characterNode->setOrientation(turnAbout(15.0f, false));
    return snapshot.render();
}

std::string SerkalaCharacterDemo::encodeCharacterThumbnail(Serkala::SimulationObjectInstance* character)
{
    RefPointer<ZylGraphics::Texture> texture = renderCharacterThumbnail(character, Vector2(256.0f, 256.0f));
    ZylGraphics::Image image;
    texture->save(image);
    // Mended: the picture kept the alpha of its render target, where the figure's surfaces, drawn
    // unblended, leave their textures' alpha (about 15 of 255 over the face, 0 in places). The
    // Load rows draw the thumbnail over their colour, which showed through the face. A thumbnail
    // is an opaque picture: its alpha is made full, its colours stay as rendered.
    image.setAlpha(1.0f);
    ZylEngine::IO::MemoryStream encoded;
    image.write(encoded, "png");
    return std::string(encoded.getData(), static_cast<size_t>(encoded.getSize()));
}

void SerkalaCharacterDemo::saveCharacterThumbnail(Serkala::SimulationObjectInstance* character, const std::string& path)
{
    // The picture is written beside the target and renamed over it, so a failed write keeps the
    // old picture. Mended: that was done here under a name of its own, ".saving.png", which the
    // errors then named in place of the file the user knows.
    ZylEngine::IO::FileStream::replaceFileWithString(path, encodeCharacterThumbnail(character));
}

} // namespace SerkalaCharacterDemo
