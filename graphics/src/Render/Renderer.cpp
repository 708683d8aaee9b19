/*
 * Keeps the render state shared by draws: targets, transforms and their products, the matrix
 * palette, lights and shadow map values. Lights collect in mLights, then sortLightsObject or
 * sortLightsPosition orders them and copies them into a fixed number of slots. renderPasses turns
 * the current material into passes and calls the supplied draw callback for each iteration. The
 * constructor makes the new renderer current and subscribes it to window resize messages.
 * setupQuadBuffer has to run before renderQuad, which uses the buffer and operation it prepares.
 */
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Scene/SceneEnvironmentSettings.h"

#include <algorithm>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Pass.h"
#include "ZylGraphics/Shading/Technique.h"

using namespace ZylEngine;
using namespace ZylEngine::Math;

namespace ZylGraphics {

namespace {
Renderer* gRenderer = nullptr;

const char* const kResizeMessage = "Window.OnResized";

// Returns null when there is no core or the service found is not a MessageService, and callers
// then skip their messaging work.
Services::MessageService* findMessageService()
{
    Core* core = Core::GetPointer();
    if (!core)
        return nullptr;
    return dynamic_cast<Services::MessageService*>(core->findService("MessageService"));
}
} // namespace

Renderer::Renderer()
{
    // Identity matrices give setTransform usable factors before projection, view and model have
    // all been set.
    for (Matrix& m : mTransforms)
        m.ident();
    for (Matrix& m : mMatrixPalette)
        m.ident();
    mLights.reserve(MaxLights);
    registerMessageHandlers();
    gRenderer = this;
}

Renderer::~Renderer()
{
    // The service is looked up again instead of being stored, so removal is skipped when none is
    // found.
    if (Services::MessageService* messages = findMessageService())
        messages->removeListener(kResizeMessage, this);
    // Only the current renderer resets the pointer; a newer one may have replaced it.
    if (gRenderer == this)
        gRenderer = nullptr;
}

Renderer* Renderer::Get()
{
    return gRenderer;
}

void Renderer::registerMessageHandlers()
{
    Services::MessageService* messages = findMessageService();
    if (!messages)
        return;
    using Handler = void (Renderer::*)(const std::string&, const Tools::ValueMap&);
    // The typed pointer selects the overload that takes message values, not the one that takes a
    // width and height.
    Handler handler = &Renderer::onWindowResized;
    messages->addListener(kResizeMessage, new Base::MemberFunctionMessageListener<Renderer>(this, handler));
}

void Renderer::onWindowResized(const std::string&, const Tools::ValueMap& values)
{
    const Tools::Variant fallback(100.0f);
    // The value is read as a float and truncated, so 799.9 becomes 799.
    const int width = int(Tools::getValueFromMap(values, "width", fallback).getAsFloat());
    const int height = int(Tools::getValueFromMap(values, "height", fallback).getAsFloat());
    onWindowResized(width, height);
}

void Renderer::setRenderTarget(int index, Texture* texture, int, bool unbindOthers)
{
    if (index < 0 || index >= MaxRenderTargets)
        return;
    mRenderTargets[index] = texture;
    if (unbindOthers) {
        for (int i = 0; i < MaxRenderTargets; ++i) {
            // Passing false here makes each nested call clear its one slot and go no deeper.
            if (i != index)
                setRenderTarget(i, nullptr, 0, false);
        }
    }
}

Texture* Renderer::getRenderTarget(int index)
{
    if (index < 0 || index >= MaxRenderTargets)
        return nullptr;
    return mRenderTargets[index];
}

void Renderer::render(const RenderOp& op, Material* material)
{
    setMaterial(material);
    render(op);
}

void Renderer::setBufferConfiguration(VertexDeclaration* declaration, VertexBuffer* vertices, IndexBuffer* indices,
                                      VertexBuffer* instances)
{
    setVertexDeclaration(declaration);
    setInstanceBuffer(instances);
    setVertexBuffer(vertices);
    setIndexBuffer(indices);
}

void Renderer::resetCamera()
{
    Rectangle rectangle;
    rectangle.setSize(float(mDisplayMode.width), float(mDisplayMode.height));
    setCamera(rectangle);
}

// Stores a matrix and rebuilds the products that depend on it from the current values of the
// others, so projection, view and model can be set in any order. Products multiply model first,
// then view, then projection. Setting one of the derived types directly lasts only until one of
// its sources is set again. An invalid type is ignored.
void Renderer::setTransform(const Matrix& matrix, TransformType type)
{
    if (type < 0 || type >= TransformCount)
        return;
    mTransforms[type] = matrix;
    Matrix* t = mTransforms;
    switch (type) {
    case TransformProjection:
        t[TransformViewProjection] = t[TransformView] * t[TransformProjection];
        t[TransformModelViewProjection] = t[TransformModelView] * t[TransformProjection];
        break;
    case TransformView:
        t[TransformInverseView] = t[TransformView];
        t[TransformInverseView].invert();
        // ModelView has to be refreshed before its inverse and ModelViewProjection, since both are
        // computed from it.
        t[TransformModelView] = t[TransformModel] * t[TransformView];
        t[TransformInverseModelView] = t[TransformModelView];
        t[TransformInverseModelView].simpleInvert();
        t[TransformViewProjection] = t[TransformView] * t[TransformProjection];
        t[TransformModelViewProjection] = t[TransformModelView] * t[TransformProjection];
        break;
    case TransformModel:
        t[TransformInverseModel] = t[TransformModel];
        t[TransformInverseModel].simpleInvert();
        t[TransformModelView] = t[TransformModel] * t[TransformView];
        t[TransformInverseModelView] = t[TransformModelView];
        t[TransformInverseModelView].simpleInvert();
        t[TransformModelViewProjection] = t[TransformModelView] * t[TransformProjection];
        break;
    default:
        break;
    }
}

const Matrix& Renderer::getTransform(TransformType type) const
{
    // setTransform ignores a bad type, but here a reference must be returned, so the call throws.
    if (type < 0 || type >= TransformCount)
        throw Exception("Invalid transform type " + std::to_string(int(type)));
    return mTransforms[type];
}

// Copies a run of matrices to the start of the palette. The first argument is an offset into the
// source, not into the palette: first = 2 and count = 3 copy source entries 2 to 4 into palette
// entries 0 to 2. Counts above MaxPaletteMatrices are cut, and unusable arguments set the length
// to 0 while leaving the stored matrices as they were.
void Renderer::setMatrixPalette(int first, int count, const Matrix* matrices)
{
    if (count <= 0 || !matrices || first < 0) {
        mPaletteLength = 0;
        return;
    }
    count = std::min(count, int(MaxPaletteMatrices));
    std::copy(matrices + first, matrices + first + count, mMatrixPalette);
    mPaletteLength = count;
}

void Renderer::resetMatrixPalette()
{
    for (Matrix& m : mMatrixPalette)
        m.ident();
    // The full length counts as valid here, in contrast to the length of 0 that rejected input
    // gives.
    mPaletteLength = MaxPaletteMatrices;
}

void Renderer::clearLights()
{
    mLights.clear();
    // Positions are not reset; a zero in mLightEnabled is what marks the slot as off.
    for (int i = 0; i < MaxLights; ++i) {
        mLightEnabled[i] = 0;
        mLightDiffuse[i] = Vector3();
        mLightAmbient[i] = Vector3();
        mLightRange[i] = 0.0f;
    }
}

void Renderer::sortLights(const Vector3& center)
{
    auto key = [&center](const LightParams& light) {
        // Subtracting the squared range favours lights that reach the center over lights that are
        // merely near. A light 5 away with range 10 scores 25 - 100 = -75 and goes before one 3
        // away with range 1, which scores 8.
        return (center - light.position).squaredLength() - light.range * light.range;
    };
    std::sort(mLights.begin(), mLights.end(),
              [&key](const LightParams& a, const LightParams& b) { return key(a) < key(b); });
}

// Copies lights into slots in the present order of mLights, so the caller sorts first. A null
// reach accepts every light until the slots run out.
void Renderer::fillLightSlots(const Sphere* reach)
{
    int slot = 0;
    for (const LightParams& light : mLights) {
        if (slot >= MaxLights)
            break;
        // A light that misses the sphere uses no slot, which leaves room for a later one that
        // touches it.
        if (reach && !Sphere(light.position, light.range).intersects(*reach))
            continue;
        mLightPositions[slot] = light.position;
        mLightDiffuse[slot] = Vector3(light.diffuse.r, light.diffuse.g, light.diffuse.b);
        mLightAmbient[slot] = Vector3(light.ambient.r, light.ambient.g, light.ambient.b);
        mLightRange[slot] = light.range;
        mLightEnabled[slot] = 1;
        ++slot;
    }
    // Unused slots are switched off so that lights from an earlier fill do not linger.
    for (; slot < MaxLights; ++slot) {
        mLightEnabled[slot] = 0;
        mLightDiffuse[slot] = Vector3();
        mLightAmbient[slot] = Vector3();
        mLightRange[slot] = 0.0f;
    }
}

void Renderer::sortLightsObject(const Sphere& sphere)
{
    sortLights(sphere.center);
    fillLightSlots(&sphere);
}

// No reach test is made here, so lights can take slots even when the position lies outside their
// range.
void Renderer::sortLightsPosition(const Vector3& position)
{
    sortLights(position);
    fillLightSlots(nullptr);
}

// The shadow map setters ignore an index out of range, and the matching getters answer with zero,
// false or a default vector.
void Renderer::setShadowMapDistance(int index, float distance)
{
    if (index >= 0 && index < MaxShadowMaps)
        mShadowMapDistance[index] = distance;
}

float Renderer::getShadowMapDistance(int index) const
{
    return index >= 0 && index < MaxShadowMaps ? mShadowMapDistance[index] : 0.0f;
}

void Renderer::setShadowMapEnabled(int index, bool enabled)
{
    if (index >= 0 && index < MaxShadowMaps)
        mShadowMapEnabled[index] = enabled;
}

bool Renderer::getShadowMapEnabled(int index) const
{
    return index >= 0 && index < MaxShadowMaps && mShadowMapEnabled[index];
}

void Renderer::setShadowLightPosition(int index, const Vector3& position)
{
    if (index >= 0 && index < MaxShadowMaps)
        mShadowLightPosition[index] = position;
}

Vector3 Renderer::getShadowLightPosition(int index) const
{
    return index >= 0 && index < MaxShadowMaps ? mShadowLightPosition[index] : Vector3();
}

void Renderer::setShadowEyePosition(int index, const Vector3& position)
{
    if (index >= 0 && index < MaxShadowMaps)
        mShadowEyePosition[index] = position;
}

Vector3 Renderer::getShadowEyePosition(int index) const
{
    return index >= 0 && index < MaxShadowMaps ? mShadowEyePosition[index] : Vector3();
}

void Renderer::setupQuadBuffer()
{
    mQuadDeclaration.create();
    mQuadDeclaration->addComponent(0, SemanticPosition, ComponentFloat3, 0, 0);
    mQuadDeclaration->addComponent(0, SemanticTextureCoordinate, ComponentFloat2, 12, 0);

    // Each vertex takes 20 bytes: 12 for the position and 8 for the texture coordinate, matching
    // the offsets declared above.
    mQuadBuffer = BufferManager::Get().createVertexBuffer(20, 6, 5);
    VertexBuffer& b = *mQuadBuffer;
    b.lockStream(LockDiscard);
    // Two triangles cover -1 to 1 on both axes. The v coordinate runs against y, so the edge at y
    // = 1 samples v = 0.
    const struct {
        float x, y, u, v;
    } corners[6] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
    for (const auto& c : corners) {
        b.writeVector3(Vector3(c.x, c.y, 0.0f));
        b.writeVector2(Vector2(c.u, c.v));
    }
    // unlockStream throws unless the fill is exact, so the loop must write all 6 * 20 = 120 bytes.
    b.unlockStream();

    mQuadOperation = RenderOp();
    mQuadOperation.vertexStart = 0;
    mQuadOperation.vertexCount = 6;
    mQuadOperation.indexed = false;
    mQuadOperation.primitiveType = PrimitiveTriangleList;
}

void Renderer::renderQuad()
{
    setBufferConfiguration(mQuadDeclaration.get(), mQuadBuffer.get(), nullptr, nullptr);
    render(mQuadOperation);
}

// Lists divide the element count, dropping any remainder, while strips and fans reuse earlier
// vertices. Six elements make 2 triangles as a list but 4 as a strip.
int32_t RenderOp::getPrimitiveCount(PrimitiveType type, int32_t n)
{
    switch (type) {
    case PrimitiveTriangleList: return n / 3;
    case PrimitiveTriangleStrip:
    case PrimitiveTriangleFan: return n - 2;
    case PrimitiveLineList: return n / 2;
    case PrimitiveLineStrip: return n - 1;
    case PrimitivePointList: return n;
    }
    return 0;
}

void LightParams::buildViewMatrix(Matrix& out) const
{
    out.ident();
    out.setPosition(position);
    out.lookDirectionRH(direction, Vector3(0.0f, 1.0f, 0.0f));
}

void Renderer::setEnvironmentSettings(const SceneEnvironmentSettings* settings)
{
    // Null leaves the present environment values in force.
    if (!settings)
        return;
    setGlobalLightAmbient(settings->globalLightAmbient);
    setGlobalLightDiffuse(settings->globalLightDiffuse);
    setGlobalLightDirection(settings->globalLightDirection);
    setFogColor(settings->fogColor);
    setFogDistance(settings->fogDistance);
    setWaterFogColor(settings->waterFogColor);
    setWaterFogDistance(settings->waterFogDistance);
    setWaterHeight(settings->waterHeight);
    setWind(settings->wind);
}

// Uses the current material or, failing that, the graphics service's default, then narrows it to
// the operation's sub-material. The draw callback runs once for each iteration of each pass, after
// that pass is activated. Nothing is drawn when no material or technique can be found.
void Renderer::renderPasses(const RenderOp& op, const std::function<void()>& draw)
{
    Material* material = getMaterial();
    if (!material) {
        ZylEngine::Core* core = ZylEngine::Core::GetPointer();
        auto* service = core ? dynamic_cast<GraphicsService*>(core->findService("GraphicsService")) : nullptr;
        material = service ? service->getDefaultMaterial() : nullptr;
    }
    if (!material)
        return;
    // The cast turns a negative index into a very large number, so this one comparison rejects
    // both ends and keeps the parent material.
    if (unsigned(op.subMaterialIndex) < material->getSubMaterialCount())
        material = material->getSubMaterial(unsigned(op.subMaterialIndex));
    if (!material)
        return;
    material->updateCache();
    Technique* technique = material->getRenderTechnique(getTechniqueOverride());
    if (!technique)
        return;
    for (int p = 0; p < technique->getPassCount(); ++p) {
        Pass* pass = technique->getPass(p);
        const int iterations = pass->getIterationCount(*material);
        for (int i = 0; i < iterations; ++i) {
            // Set before activate, so that code reading the iteration from the renderer during
            // activation sees the current one.
            setRenderIteration(i);
            pass->activate(i, *this, *material);
            draw();
        }
    }
}

} // namespace ZylGraphics
