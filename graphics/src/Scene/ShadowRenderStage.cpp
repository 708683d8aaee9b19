/*
 * Draws the scene's depth as seen from the global light into one texture per cascade layer. The
 * constructor checks its arguments and makes the textures, depth buffers and distances; render
 * then goes through the layers, places a light camera around the viewer, passes its values to the
 * renderer and draws what that camera sees. The index of a layer ties its textures to the
 * renderer's shadow slot of the same number. clearTargets is a separate step and has to come
 * before render, which makes no clear call of its own.
 */
#include "ZylGraphics/Scene/ShadowRenderStage.h"

#include <cmath>

#include "../GraphicsServices.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Render/OrthographicProjection.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Render/TextureRenderTarget.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace ZylGraphics {

namespace {

using GraphicsServices::resourceManager;

/// The texture resource of that name, made when there is none yet, initialised as a square
/// one-channel float target.
Texture* shadowTexture(const std::string& name, int size)
{
    auto& manager = resourceManager();
    Texture* texture = nullptr;
    // Mended: the lookup also tried to load the texture from the media, which hold none of these
    // names, so every stage logged two ERROR lines for each texture it was about to make. It now
    // looks only among the resources made so far.
    try {
        // The cast gives null for a resource of another class, and an exception is turned into
        // null as well, so both cases lead on to createResource.
        texture = dynamic_cast<Texture*>(
            manager.getResource("Texture", name, false, false, ZylEngine::Base::TaskPriorityAverage));
    } catch (const ZylEngine::Exception&) {
        texture = nullptr;
    }
    if (!texture)
        texture = dynamic_cast<Texture*>(manager.createResource("Texture", name));
    // Reached when nothing was created or when the new resource is not a Texture; without the
    // check, initialize would run on a null pointer.
    if (!texture)
        throw ZylEngine::Exception("Unable to create the texture " + name);
    texture->initialize(size, size, 1, 1, PixelFormat::R32F, Texture::TextureType2D);
    return texture;
}

DepthBuffer* squareDepthBuffer(int size)
{
    DepthBuffer* buffer = BufferManager::Get().createDepthBuffer();
    buffer->setSize(size, size);
    return buffer;
}

} // namespace

ShadowRenderStage::ShadowRenderStage() : ShadowRenderStage("Shadow", 1024, 1000, 1, 4) {}

ShadowRenderStage::ShadowRenderStage(const std::string& name, int size, int firstDistance, int layerCount,
                                     int multiplier)
    : RenderStage(nullptr), mName(name)
{
    // Mended: the renderer's shadow state has room for 4 cascades; more were written past it.
    if (layerCount < 1 || layerCount > MaxLayers)
        throw ZylEngine::Exception("A shadow stage has 1 to " + std::to_string(MaxLayers) + " layers, not " +
                                   std::to_string(layerCount));
    // Checked before any texture is made. The width is also a divisor in render, where a 0 would
    // spoil the snapping step.
    if (size < 1)
        throw ZylEngine::Exception("A shadow map needs a size of at least 1, not " + std::to_string(size));
    for (int n = 0; n < layerCount; ++n) {
        // The names carry only the layer number. A later stage that asks for the same number is
        // given the texture already made, initialised again with its own size.
        RefPointer<Texture> shadow(shadowTexture("__Auto_Shadow_" + std::to_string(n), size));
        RefPointer<Texture> cache(shadowTexture("__Auto_Shadow_Cache_" + std::to_string(n), size));
        RefPointer<DepthBuffer> depth(squareDepthBuffer(size));
        RefPointer<DepthBuffer> second(squareDepthBuffer(size));
        // Each layer reaches multiplier times as far as the one before: 1000 with a multiplier of
        // 4 gives 1000, 4000, 16000. Working in double avoids an int overflow in far layers.
        const auto distance = float(double(firstDistance) * std::pow(double(multiplier), double(n)));
        mLayers.emplace_back(shadow.get(), cache.get(), depth.get(), second.get(), distance);
    }
}

ShadowRenderStage::~ShadowRenderStage() = default;

Matrix ShadowRenderStage::buildLightBasis(const Vector3& globalLightDirection)
{
    // The axis points against the light's travel. For light going straight down, (0, -1, 0), it is
    // (0, 1, 0); the first cross product is then zero, the second gives right = (0, 0, 1), and up
    // becomes (1, 0, 0).
    const Vector3 direction = -globalLightDirection;
    Vector3 right = Vector3(0.0f, 1.0f, 0.0f).crossProduct(direction);
    // Mended: a vertical light made the cross product zero and every shadow matrix NaN.
    if (right.length() < 1e-6f * std::max(1.0f, direction.length()))
        right = Vector3(1.0f, 0.0f, 0.0f).crossProduct(direction);
    right.normalize();
    Vector3 up = direction.crossProduct(right);
    up.normalize();
    return Matrix(right.x, right.y, right.z, 0.0f, up.x, up.y, up.z, 0.0f, direction.x, direction.y, direction.z,
                  0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3 ShadowRenderStage::snap(const Vector3& p, float step)
{
    // The int cast cuts toward zero: with a step of 16, 40 becomes 32 and -40 becomes -32. The
    // step must not be 0.
    auto one = [step](float v) { return float(int(v / step)) * step; };
    return Vector3(one(p.x), one(p.y), one(p.z));
}

void ShadowRenderStage::render(Renderer& renderer, Camera& camera, Scene& scene)
{
    renderer.setTechniqueOverride(mName);
    const float wind = renderer.getWind();
    renderer.setWind(0.0f);
    // The destructor puts wind and technique back on each way out, also when a draw call throws;
    // otherwise the next stage would draw with the shadow settings.
    struct Restore {
        Renderer& renderer;
        float wind;
        ~Restore()
        {
            renderer.setWind(wind);
            renderer.setTechniqueOverride(std::string());
        }
    } restore{renderer, wind};

    Matrix view;
    camera.getViewMatrix(view);
    const Vector3 viewer = view.getPosition();
    const SceneEnvironmentSettings* environment = scene.getEnvironmentSettings();
    // Without environment settings the direction comes from a default-constructed set, so the
    // stage still has a light to work with.
    const Vector3 globalDirection =
        environment ? environment->globalLightDirection : SceneEnvironmentSettings().globalLightDirection;

    for (size_t k = 0; k < mLayers.size(); ++k) {
        CascadingShadowLayer& layer = mLayers[k];
        const float d = layer.distance;
        const int s = layer.shadowTexture->getWidth();
        const int index = int(k);
        renderer.setShadowMapDistance(index, d);
        renderer.setShadowMapEnabled(index, true);

        Matrix light = buildLightBasis(globalDirection);
        const float step = d * 16.0f / float(s);
        // Snapping in the light's own axes keeps the map still while the viewer moves a little,
        // which would otherwise make shadow edges shimmer. With d = 1000 and s = 1024 the step is
        // 15.625: viewer coordinates 100 and 105 both give 93.75, and 110 gives 109.375.
        const Vector3 snapped = snap(light.transform(viewer), step);
        Matrix inverse = light;
        inverse.invert();
        const Vector3 center = inverse.transform(snapped);
        // Stored before setPosition, so the layer keeps the bare basis and holds the centre
        // separately.
        layer.lightMatrix = light;
        layer.center = center;
        const Vector3 lightPosition = center + light.rotateVector(Vector3(0.0f, 0.0f, 10.0f * d));
        light.setPosition(lightPosition);

        RefPointer<OrthographicProjection> projection(new OrthographicProjection(1.0f, 20.0f * d, 1.0f, d));
        RefPointer<Camera> lightCamera(new Camera(projection.get()));
        lightCamera->setFixedViewMatrix(light);
        RefPointer<TextureRenderTarget> target(
            new TextureRenderTarget(layer.shadowTexture.get(), layer.depthBuffer.get()));

        renderer.setShadowLightPosition(index, lightPosition);
        renderer.setShadowEyePosition(index, center);
        // The enum values for the shadow lights have to follow one another, as the layer index is
        // added to the first.
        renderer.setTransform(light, TransformType(TransformShadowLight0 + index));
        renderer.setShadowMapResolution(s);
        // While the layer is drawn the active camera is the light's, so the real viewer position
        // is passed on separately.
        renderer.setOriginalEyePosition(viewer);

        lightCamera->prepare(renderer);
        target->prepareRenderTargets(renderer);
        RenderBatch batch;
        // The light camera makes the selection, not the viewer's: an object outside the viewer's
        // picture can still cast a shadow into it.
        scene.batchRenderablesInCamera(*lightCamera, batch);
        batch.render(renderer, *lightCamera, true, true, false);
    }
}

void ShadowRenderStage::clearTargets(Renderer& renderer, const Color&, int flags)
{
    for (const CascadingShadowLayer& layer : mLayers) {
        RefPointer<TextureRenderTarget> target(
            new TextureRenderTarget(layer.shadowTexture.get(), layer.depthBuffer.get()));
        // The colour passed in is ignored; the shadow textures are cleared to zero whatever
        // background the caller uses.
        target->clear(renderer, Color(0.0f, 0.0f, 0.0f, 0.0f), flags);
    }
}

} // namespace ZylGraphics
