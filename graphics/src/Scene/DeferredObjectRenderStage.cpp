/*
 * Shades a scene by drawing quads that read the textures of a geometry buffer, so that buffer has
 * to be filled before render() runs. A frame is one luminosity quad, then one quad for each point
 * or directional light that reaches the screen, then a closing directional quad fed by the scene's
 * environment settings. The constructor builds the three materials once; render() refills their
 * values before drawing, and a value stays in a material until something overwrites it. The
 * per-light loop and the closing quad share the directional material. The render batch serves only
 * as a source of lights here, as its geometry lists are not drawn.
 */
#include "ZylGraphics/Scene/DeferredObjectRenderStage.h"

#include <algorithm>

#include "../GraphicsServices.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Light.h"
#include "ZylGraphics/Scene/RenderBatch.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"

using ZylEngine::Math::AABB;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector3;
using ZylEngine::Math::saturate;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace ZylGraphics {

namespace {
const char* const LuminosityShader = "core/shaders/deferred/lights/luminosity.shader";
const char* const PointShader = "core/shaders/deferred/lights/point.shader";
const char* const DirectionalShader = "core/shaders/deferred/lights/directional.shader";

RefPointer<Material> lightMaterial(const char* shader)
{
    RefPointer<Material> material(new Material());
    material->setShader(shader);
    return material;
}
} // namespace

DeferredObjectRenderStage::DeferredObjectRenderStage(RenderTarget* target, DeferredRenderTarget* gBuffer)
    : RenderStage(target), mGBuffer(gBuffer)
{
    mLuminosityMaterial = lightMaterial(LuminosityShader);
    mPointLightMaterial = lightMaterial(PointShader);
    mDirectionalLightMaterial = lightMaterial(DirectionalShader);

    mAtmosphere =
        dynamic_cast<Texture*>(GraphicsServices::resourceManager().createResource("Texture", "__atmosphere_"));
    // The cast gives null both when no resource came back and when the resource is not a texture,
    // so this one test covers both cases.
    if (!mAtmosphere)
        throw ZylEngine::Exception("Unable to create the texture __atmosphere_");
    Renderer* renderer = Renderer::Get();
    // A quarter of the display size on each axis, with the fraction cut off: 1366 x 768 gives 341
    // x 192. Without a renderer there is no display mode to read, and both sizes are 0.
    const int width = renderer ? int(float(renderer->getDisplayMode().width) * 0.25f) : 0;
    const int height = renderer ? int(float(renderer->getDisplayMode().height) * 0.25f) : 0;
    mAtmosphere->initialize(width, height, 1, 1, PixelFormat::BGRA8, Texture::TextureType2D);
}

DeferredObjectRenderStage::~DeferredObjectRenderStage() = default;

// Each material needs its own binding, so this is called before every quad. With no buffer the
// four slots are set to null, which replaces textures left from an earlier call.
void DeferredObjectRenderStage::bindGBuffer(Material& material) const
{
    material.setTexture("positiontex", mGBuffer ? mGBuffer->getPositionTexture() : nullptr);
    material.setTexture("normaltex", mGBuffer ? mGBuffer->getNormalTexture() : nullptr);
    material.setTexture("diffusetex", mGBuffer ? mGBuffer->getDiffuseTexture() : nullptr);
    material.setTexture("speculartex", mGBuffer ? mGBuffer->getSpecularTexture() : nullptr);
}

void DeferredObjectRenderStage::render(Renderer& renderer, Camera& camera, Scene& scene)
{
    // The target has to be bound first, because the size below is read from whatever render target
    // 0 is at that moment.
    if (mTarget)
        mTarget->prepareRenderTargets(renderer);
    // Pixel size of the surface being drawn to; it scales the clipping rectangles further down.
    // The display mode stands in when no texture is bound.
    float width;
    float height;
    if (Texture* bound = renderer.getRenderTarget(0)) {
        width = float(bound->getWidth());
        height = float(bound->getHeight());
    } else {
        width = float(renderer.getDisplayMode().width);
        height = float(renderer.getDisplayMode().height);
    }

    RenderBatch batch;
    scene.batchRenderablesInCamera(camera, batch);

    bindGBuffer(*mLuminosityMaterial);
    renderer.setMaterial(mLuminosityMaterial.get());
    renderer.renderQuad();

    Matrix view;
    camera.getViewMatrix(view);
    const Vector3 eye = view.getPosition();

    for (Renderable* entry : batch.getLights()) {
        // Entries get into this list by carrying the "light" flag, which does not prove that they
        // are Light objects.
        auto* light = dynamic_cast<Light*>(entry);
        if (!light)
            continue;
        // A light without a node is placed with the identity matrix, that is, at the origin.
        Matrix m;
        if (SceneNode* node = light->getOwner())
            node->getRenderMatrix(camera, m);
        else
            m.ident();
        const float range = light->getRange();
        AABB box;
        // The box around the light's reach, built only to find which part of the screen the light
        // can touch.
        box.setCenterExtent(m.getPosition(), Vector3(range, range, range));
        Rectangle rectangle;
        if (!camera.getScreenPosition(box, rectangle))
            continue;

        Material* material;
        if (light->getType() == LightPoint) {
            material = mPointLightMaterial.get();
            material->setValue("lightposition", Variant(m.getPosition()));
        } else if (light->getType() == LightDirectional) {
            material = mDirectionalLightMaterial.get();
            material->setValue("lightdirection", Variant(light->getDirection()));
        } else {
            // Other light types have no material here and get no quad.
            continue;
        }
        bindGBuffer(*material);
        material->setValue("lightrange", Variant(range));
        material->setValue("diffusecolor", Variant(light->getDiffuse()));
        material->setValue("ambientcolor", Variant(light->getAmbient()));
        material->setValue("eyepos", Variant(eye));

        Rectangle clip;
        // Mended: a light box around the camera answers an inverted rectangle, which clipped
        // the light away; such a light covers the whole screen.
        if (rectangle.left > rectangle.right || rectangle.top > rectangle.bottom) {
            clip = Rectangle(0.0f, 0.0f, width, height);
        } else {
            // The rectangle holds fractions of the screen and may run past its edges, so each side
            // is clamped to 0..1 before scaling. With a width of 800, left -0.2 and right 0.5
            // become 0 and 400 pixels.
            clip = Rectangle(saturate(rectangle.left) * width, saturate(rectangle.top) * height,
                             saturate(rectangle.right) * width, saturate(rectangle.bottom) * height);
        }
        // Limits the full quad to the pixels the light can reach.
        renderer.setClippingRectangle(clip);
        renderer.setMaterial(material);
        renderer.renderQuad();
    }

    renderer.setShadowMapEnabled(0, true);
    // The last light in the loop left its own rectangle set; without this the closing quad would
    // cover only that area.
    renderer.setClippingRectangle(Rectangle(0.0f, 0.0f, width, height));
    mDirectionalLightMaterial->setShader(DirectionalShader);
    bindGBuffer(*mDirectionalLightMaterial);
    mDirectionalLightMaterial->setValue("eyepos", Variant(eye));
    if (const SceneEnvironmentSettings* environment = scene.getEnvironmentSettings()) {
        // These replace the direction and colours that the last directional light of the loop left
        // in the shared material.
        mDirectionalLightMaterial->setValue("lightdirection", Variant(environment->globalLightDirection));
        mDirectionalLightMaterial->setValue("diffusecolor", Variant(environment->globalLightDiffuse));
        mDirectionalLightMaterial->setValue("ambientcolor", Variant(environment->globalLightAmbient));
    }
    renderer.setMaterial(mDirectionalLightMaterial.get());
    renderer.renderQuad();
}

} // namespace ZylGraphics
