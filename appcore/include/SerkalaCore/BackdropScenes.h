#pragma once

#include <string>

#include "Serkala/Client/MagicEffectRenderable.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"

namespace Serkala {

/// An animated menu backdrop: added to a scene, driven by "Application.OnFrame", with a
/// background colour that can be faded to any colour over a given time.
class SerkalaBackdropScene : public ZylEngine::Base::RefCounted {
public:
    static const ZylEngine::Math::Color DefaultBackgroundColor;

    SerkalaBackdropScene();
    ~SerkalaBackdropScene() override;

    virtual void addToScene(ZylGraphics::Scene* scene);
    virtual void removeFromScene(ZylGraphics::Scene* scene);
    /// Shows the colour at once when the duration is 0, else fades there from the colour shown.
    virtual void setBackgroundColor(const ZylEngine::Math::Color& color, float duration);
    virtual const ZylEngine::Math::Color& getBackgroundTargetColor() const { return mTargetColor; }
    virtual void restoreDefaultBackgroundColor(float duration);

    const ZylEngine::Math::Color& getCurrentBackgroundColor() const { return mCurrentColor; }
    bool getFading() const { return mFadeDuration > 0.0f; }

protected:
    virtual void onAddToScene(ZylGraphics::Scene* scene) = 0;
    virtual void onRemoveFromScene(ZylGraphics::Scene* scene) = 0;
    virtual void onUpdateBackgroundColor(const ZylEngine::Math::Color& color) = 0;
    virtual void onFrame(float timeStep) {}

    /// "Application.OnFrame": advances the fade by the message's "delta" (0.01 without it).
    void onFrame(const std::string& name, const ZylEngine::Tools::ValueMap& values);

    /// What both menu backdrops show: the sky sphere and the two magic splines.
    struct SkyAndSplines {
        ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> skyNode;
        ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> effectNode;
        ZylEngine::Tools::RefPointer<MagicEffectRenderable> firstEffect;
        ZylEngine::Tools::RefPointer<MagicEffectRenderable> secondEffect;
        ZylEngine::Tools::RefPointer<ZylGraphics::Material> skyMaterial;

        /// The sky sphere with its node and material, added to the scene.
        void buildSky(ZylGraphics::Scene* scene);
        /// The two splines on their node, built for the phase and added to the scene.
        void placeEffects(ZylGraphics::Scene* scene, float phase);
        /// The two drifting splines for the phase, made anew.
        void buildEffects(float phase);
        void removeFrom(ZylGraphics::Scene* scene);
        void shade(const ZylEngine::Math::Color& color);
        /// Turns the sky about Y by -0.007 radians per second.
        void turnSky(float timeStep);
    };

private:
    ZylEngine::Math::Color mStartColor;
    ZylEngine::Math::Color mTargetColor;
    ZylEngine::Math::Color mCurrentColor;
    float mFadeDuration = 0.0f;
    float mFadeTime = 0.0f;
    ZylEngine::Tools::RefPointer<ZylEngine::Base::MessageListener2> mFrameListener;
};

/// Sky sphere and two still magic splines.
class SimpleBackdropScene : public SerkalaBackdropScene {
public:
    SimpleBackdropScene() = default;
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new SimpleBackdropScene(); }

    ZylGraphics::SceneNode* getSkyNode() const { return mParts.skyNode.get(); }
    ZylGraphics::Material* getSkyMaterial() const { return mParts.skyMaterial.get(); }
    MagicEffectRenderable* getFirstEffect() const { return mParts.firstEffect.get(); }

protected:
    void onAddToScene(ZylGraphics::Scene* scene) override;
    void onRemoveFromScene(ZylGraphics::Scene* scene) override;
    void onUpdateBackgroundColor(const ZylEngine::Math::Color& color) override;
    void onFrame(float timeStep) override;
    virtual void buildMagicEffect();

private:
    SkyAndSplines mParts;
    float mEffectPhase = 0.0f;
};

/// Sky sphere, two magic splines that drift with the time and three particle systems.
class FancyBackdropScene : public SerkalaBackdropScene {
public:
    FancyBackdropScene() = default;
    static void* factory(const ZylEngine::Tools::ValueMap& values) { return new FancyBackdropScene(); }

    ZylGraphics::SceneNode* getSkyNode() const { return mParts.skyNode.get(); }
    ZylGraphics::Material* getSkyMaterial() const { return mParts.skyMaterial.get(); }
    ZylParticleSystem::ParticleSystemInstance* getParticleInstance(int index) const
    {
        return index >= 0 && index < 3 ? mParticles[index].get() : nullptr;
    }
    MagicEffectRenderable* getFirstEffect() const { return mParts.firstEffect.get(); }
    float getAnimationTime() const { return mAnimationTime; }

protected:
    void onAddToScene(ZylGraphics::Scene* scene) override;
    void onRemoveFromScene(ZylGraphics::Scene* scene) override;
    void onUpdateBackgroundColor(const ZylEngine::Math::Color& color) override;
    void onFrame(float timeStep) override;
    virtual void buildMagicEffect();

private:
    SkyAndSplines mParts;
    ZylEngine::Tools::RefPointer<ZylGraphics::SceneNode> mParticleNodes[3];
    ZylEngine::Tools::RefPointer<ZylParticleSystem::ParticleSystemInstance> mParticles[3];
    float mAnimationTime = 0.0f;
};

} // namespace Serkala
