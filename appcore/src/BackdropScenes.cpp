/*
 * Draws animated backdrops whose colour can fade from one value to another. The base class listens
 * for the frame message; each one moves the fade on, hands the new colour to
 * onUpdateBackgroundColor and then calls the subclass's onFrame with the time step. Messages
 * arrive from construction on, so frames and colour changes can come before the backdrop is in a
 * scene, and the shared parts are tested for null before use. Both scenes share a sky sphere and
 * two spline effects; the simple one only turns its sky, while the fancy one adds three particle
 * systems and rebuilds the splines each frame.
 */
#include "SerkalaCore/BackdropScenes.h"

#include <cmath>

#include "CoreLog.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Quaternion.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Primitives/SpherePrimitive.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylParticleSystem/ParticleSystem.h"

namespace Serkala {

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

const Color SerkalaBackdropScene::DefaultBackgroundColor(0.75f, 0.0f, 1.0f, 1.0f);

namespace {

const char* const FrameMessage = "Application.OnFrame";

ZylEngine::Services::ResourceManager* resources()
{
    return Detail::findService<ZylEngine::Services::ResourceManager>("ResourceManager");
}

// The two records that buildEffects makes for a spline share one grey and differ only in the
// rotation argument, by 180.
MagicSplineEffect effectRecord(float grey, float initialRotation)
{
    MagicSplineEffect effect(Color(grey, grey, grey, 1.0f), 360.0f, initialRotation, "", "", "", 0.3f, 10.0f);
    effect.light = false;
    return effect;
}

} // namespace

// Without a message service there is no listener, so neither fades nor motion run; a colour set
// with zero duration still takes effect.
SerkalaBackdropScene::SerkalaBackdropScene()
    : mStartColor(DefaultBackgroundColor), mTargetColor(DefaultBackgroundColor), mCurrentColor(DefaultBackgroundColor)
{
    if (auto* messages = Detail::findService<ZylEngine::Services::MessageService>("MessageService")) {
        mFrameListener = new ZylEngine::Base::MemberFunctionMessageListener<SerkalaBackdropScene>(
            this, &SerkalaBackdropScene::onFrame);
        messages->addListener(FrameMessage, mFrameListener.get());
    }
}

SerkalaBackdropScene::~SerkalaBackdropScene()
{
    // Mended: the frame listener stayed with the message service for good, one dead entry per
    // backdrop ever made.
    if (mFrameListener)
        if (auto* messages = Detail::findService<ZylEngine::Services::MessageService>("MessageService"))
            messages->removeListener(FrameMessage, mFrameListener.get());
}

void SerkalaBackdropScene::addToScene(ZylGraphics::Scene* scene)
{
    onAddToScene(scene);
}

void SerkalaBackdropScene::removeFromScene(ZylGraphics::Scene* scene)
{
    onRemoveFromScene(scene);
}

// The duration is in the units of the frame message's delta and must not be negative: zero applies
// the colour at once, and only a positive one is advanced by onFrame.
void SerkalaBackdropScene::setBackgroundColor(const Color& color, float duration)
{
    if (duration == 0.0f) {
        // Ends a fade still in progress, which would otherwise overwrite this colour on the next
        // frame.
        mFadeDuration = 0.0f;
        mFadeTime = 0.0f;
        mStartColor = mTargetColor = mCurrentColor = color;
        onUpdateBackgroundColor(color);
        return;
    }
    // Starting from the colour shown now, not the old target, avoids a jump when one fade
    // interrupts another.
    mStartColor = mCurrentColor;
    mTargetColor = color;
    mFadeDuration = duration;
    mFadeTime = 0.0f;
}

void SerkalaBackdropScene::restoreDefaultBackgroundColor(float duration)
{
    setBackgroundColor(DefaultBackgroundColor, duration);
}

void SerkalaBackdropScene::onFrame(const std::string&, const ValueMap& values)
{
    // The message holds this object for the call: a handler may drop the last other reference.
    RefPointer<SerkalaBackdropScene> self(this);
    const float dt = ZylEngine::Tools::getValueFromMap(values, "delta", Variant(0.01f)).getAsFloat();
    // With a duration of 2 and a delta of 0.5, t runs 0.25, 0.5, 0.75, 1. At 1 the target is
    // assigned as it is, free of rounding, and the zero duration stops further colour updates
    // until the next fade.
    if (mFadeDuration > 0.0f) {
        mFadeTime += dt;
        float t = mFadeTime / mFadeDuration;
        // A long frame may step past the end, so t is held between 0 and 1; the test for exactly 1
        // below relies on this.
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        if (t == 1.0f) {
            mFadeDuration = 0.0f;
            mCurrentColor = mStartColor = mTargetColor;
        } else {
            mCurrentColor = mStartColor + (mTargetColor - mStartColor) * t;
        }
        onUpdateBackgroundColor(mCurrentColor);
    }
    // Runs for each message, whether or not a fade is active.
    onFrame(dt);
}

void SerkalaBackdropScene::SkyAndSplines::buildSky(ZylGraphics::Scene* scene)
{
    RefPointer<ZylGraphics::SpherePrimitive> sphere(new ZylGraphics::SpherePrimitive());
    sphere->build(1000.0f, 64, 32, 6, 12, true, 0.0f, 1.0f, 0.0f, 1.0f, Color(1.0f, 1.0f, 1.0f, 1.0f),
                  Vector3(0.0f, 0.0f, 0.0f), Quaternion());
    skyNode = scene->createSceneNode();
    skyNode->addRenderable(sphere.get());
    scene->addSceneNode(skyNode.get());
    // 0.4363 radians is about 25 degrees. turnSky multiplies onto this matrix, so the tilt has to
    // be set once, before the turning begins.
    Matrix tilt(true);
    tilt.buildRotationZ(0.4363f);
    skyNode->setMatrix(tilt);

    skyMaterial = new ZylGraphics::Material();
    skyMaterial->setShader("core/shaders/common.shader");
    // Without a resource manager the sky keeps its material and colour and just gets no texture.
    if (auto* manager = resources()) {
        auto* texture = dynamic_cast<ZylGraphics::Texture*>(manager->getFileResource(
            "Texture", "core/textures/background.png", false, ZylEngine::Base::TaskPriorityAverage, nullptr));
        skyMaterial->setTexture("diffusetexture", texture);
    }
    skyMaterial->setColor("shading", DefaultBackgroundColor);
    skyMaterial->setFloat("specularstr", 0.0f);
    sphere->setMaterial(skyMaterial.get());
}

// The middle and end points swing on cosines of p with different factors, so they drift out of
// step. At p = 0 each cosine is 1, which puts the first spline's y values at 20 and the second's
// at -510, -210 and -110.
void SerkalaBackdropScene::SkyAndSplines::buildEffects(float p)
{
    // The fancy scene calls this each frame, possibly before placeEffects has made the effects.
    if (!firstEffect || !secondEffect)
        return;
    firstEffect->setEffects({effectRecord(0.4f, 10.0f * p + 180.0f), effectRecord(0.4f, 10.0f * p)});
    firstEffect->setPoints({Vector3(-150.0f, 20.0f * std::cos(0.1f * p), 0.0f),
                            Vector3(0.0f, 20.0f * std::cos(0.31f * p), 10.0f),
                            Vector3(150.0f, 20.0f * std::cos(0.17f * p), 20.0f)},
                           6);
    firstEffect->activate();
    secondEffect->setEffects({effectRecord(0.2f, 10.0f * p + 180.0f), effectRecord(0.2f, 10.0f * p)});
    secondEffect->setPoints({Vector3(-150.0f, 40.0f * std::cos(0.33f * p) - 550.0f, 0.0f),
                             Vector3(0.0f, 40.0f * std::cos(0.11f * p) - 250.0f, 10.0f),
                             Vector3(150.0f, 40.0f * std::cos(0.25f * p) - 150.0f, 20.0f)},
                            6);
    secondEffect->activate();
}

void SerkalaBackdropScene::SkyAndSplines::placeEffects(ZylGraphics::Scene* scene, float phase)
{
    // The effects must exist before buildEffects, which otherwise returns without doing anything.
    firstEffect = new MagicEffectRenderable();
    secondEffect = new MagicEffectRenderable();
    buildEffects(phase);
    effectNode = scene->createSceneNode();
    effectNode->setPosition(Vector3(-150.0f, 0.0f, -300.0f));
    // 1.5707964 is half of pi: the splines are laid out along x from -150 to 150, and the quarter
    // turn about z stands them upright.
    Quaternion quarter;
    quarter.setRotationZ(1.5707964f);
    effectNode->setOrientation(quarter);
    effectNode->addRenderable(firstEffect.get());
    effectNode->addRenderable(secondEffect.get());
    scene->addSceneNode(effectNode.get());
}

// The tests allow for a backdrop that was only partly built, as when adding it threw and the
// caller takes it out again. The pointers stay set; adding the backdrop again replaces them.
void SerkalaBackdropScene::SkyAndSplines::removeFrom(ZylGraphics::Scene* scene)
{
    if (skyNode)
        scene->removeSceneNode(skyNode.get());
    if (effectNode)
        scene->removeSceneNode(effectNode.get());
}

void SerkalaBackdropScene::SkyAndSplines::shade(const Color& color)
{
    if (skyMaterial)
        skyMaterial->setColor("shading", color);
}

// The turn builds up in the node's own matrix and no angle is stored. At 0.007 radians per unit of
// time, a full circle takes about 898 units.
void SerkalaBackdropScene::SkyAndSplines::turnSky(float timeStep)
{
    if (!skyNode)
        return;
    Matrix turn(true);
    turn.buildRotationY(-0.007f * timeStep);
    skyNode->setMatrix(skyNode->getMatrix() * turn);
}

// The splines are built once for this phase and keep their shape, as onFrame here only turns the
// sky.
void SimpleBackdropScene::onAddToScene(ZylGraphics::Scene* scene)
{
    mParts.buildSky(scene);
    mParts.placeEffects(scene, mEffectPhase);
}

void SimpleBackdropScene::onRemoveFromScene(ZylGraphics::Scene* scene)
{
    mParts.removeFrom(scene);
}

void SimpleBackdropScene::onUpdateBackgroundColor(const Color& color)
{
    mParts.shade(color);
}

void SimpleBackdropScene::onFrame(float timeStep)
{
    mParts.turnSky(timeStep);
}

void SimpleBackdropScene::buildMagicEffect()
{
    mParts.buildEffects(mEffectPhase);
}

void FancyBackdropScene::onAddToScene(ZylGraphics::Scene* scene)
{
    mParts.buildSky(scene);
    static const char* const systems[3] = {"particlesystems/backdropscene1.particlesystem",
                                           "particlesystems/backdropscene2.particlesystem",
                                           "particlesystems/backdropscene3.particlesystem"};
    for (int i = 0; i < 3; ++i) {
        // Stays null when there is no manager or the resource is of another class. An instance is
        // made even so, which the warm-up and the node loop below need, as they use all three
        // without a test.
        ZylParticleSystem::ParticleSystem* system = nullptr;
        if (auto* manager = resources())
            system = dynamic_cast<ZylParticleSystem::ParticleSystem*>(manager->getFileResource(
                "ParticleSystem", systems[i], false, ZylEngine::Base::TaskPriorityAverage, nullptr));
        mParticles[i] = new ZylParticleSystem::ParticleSystemInstance(system);
        if (system && system->validate())
            system->start(mParticles[i].get());
    }
    // Runs the first and third systems 50 * 0.1 = 5 units of time ahead, so they enter the scene
    // already under way; the second starts from the beginning.
    for (int step = 0; step < 50; ++step) {
        mParticles[0]->update(0.1f);
        mParticles[2]->update(0.1f);
    }
    const float depths[3] = {-400.0f, -300.0f, -350.0f};
    for (int i = 0; i < 3; ++i) {
        mParticleNodes[i] = scene->createSceneNode();
        mParticleNodes[i]->addRenderable(mParticles[i].get());
        scene->addSceneNode(mParticleNodes[i].get());
        mParticleNodes[i]->setScale(Vector3(10.0f, 10.0f, 10.0f));
        mParticleNodes[i]->setPosition(Vector3(0.0f, 0.0f, depths[i]));
    }
    mParts.placeEffects(scene, mAnimationTime);
}

void FancyBackdropScene::onRemoveFromScene(ZylGraphics::Scene* scene)
{
    if (mParts.skyNode)
        scene->removeSceneNode(mParts.skyNode.get());
    for (auto& node : mParticleNodes)
        if (node)
            scene->removeSceneNode(node.get());
    if (mParts.effectNode)
        scene->removeSceneNode(mParts.effectNode.get());
}

// Only the first particle system follows the background colour, through its four colour values. It
// is null until the backdrop has been added, while a colour may be set earlier.
void FancyBackdropScene::onUpdateBackgroundColor(const Color& color)
{
    mParts.shade(color);
    if (mParticles[0])
        for (const char* name : {"Color1", "Color2", "Color3", "Color4"})
            mParticles[0]->setValue(name, Variant(color));
}

// The spline shape depends on the total time alone, so the time moves on before the rebuild.
// placeEffects uses the same time, so the splines do not jump when the backdrop is added later.
void FancyBackdropScene::onFrame(float timeStep)
{
    mParts.turnSky(timeStep);
    mAnimationTime += timeStep;
    buildMagicEffect();
    for (auto& instance : mParticles)
        if (instance)
            instance->update(timeStep);
}

void FancyBackdropScene::buildMagicEffect()
{
    mParts.buildEffects(mAnimationTime);
}

} // namespace Serkala
