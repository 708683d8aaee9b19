#pragma once

#include <map>
#include <string>
#include <vector>

#include "Serkala/Client/MagicSplineRenderable.h"
#include "ZylEngine/IO/XMLParserCallback.h"
#include "ZylEngine/Math/AABB.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylGraphics/Scene/Renderable.h"

namespace Serkala {

/// The tube's look at the control points that use this stage.
class MagicSplineEffectStage {
public:
    MagicSplineEffectStage() = default;
    MagicSplineEffectStage(float thickness, float offset, const ZylEngine::Math::Color& colour, float rotation)
        : thickness(thickness), offset(offset), colour(colour), rotation(rotation)
    {
    }

    float thickness = 1.0f;
    float offset = 0.0f;
    ZylEngine::Math::Color colour;
    /// Degrees added to the running angle after each control point that uses this stage.
    float rotation = 0.0f;
};

/// One effect along a curve: stages used in turn per control point and up to three particle systems.
class MagicSplineEffect {
public:
    /// A new GUID id, no stages.
    MagicSplineEffect();
    /// A new GUID id with a single stage (thickness, offset, colour, stage rotation).
    MagicSplineEffect(const ZylEngine::Math::Color& colour, float stageRotation, float initialRotation,
                      const std::string& idleEffect, const std::string& activateEffect,
                      const std::string& activateClosedEffect, float thickness, float offset);

    std::string id;
    std::vector<MagicSplineEffectStage> stages;
    float initialRotation = 0.0f;
    int stageCursor = 0;
    std::string idleEffect;
    std::string activateEffect;
    std::string activateClosedEffect;
    bool light = false;
};

/// The renderable a scene holds for a magic effect: one curve through a few points, with one
/// spline renderable per effect drawn along it.
class MagicEffectRenderable : public ZylGraphics::Renderable {
public:
    /// Sides of every tube.
    static constexpr int TubeSides = 6;

    MagicEffectRenderable();
    MagicEffectRenderable(const MagicEffectRenderable& other);
    MagicEffectRenderable& operator=(const MagicEffectRenderable& other);
    ~MagicEffectRenderable() override;

    void render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera) override;
    const ZylEngine::Math::AABB& getBounds() const override;
    bool isReady() const override { return true; }
    void update(float dt) override;

    /// Not activated; stores the points and levels, rebuilds and resets every spline renderable.
    void setPoints(const std::vector<ZylEngine::Math::Vector3>& points, int levels);
    /// Replaces every spline renderable by new ones for the effects.
    void setEffects(const std::vector<MagicSplineEffect>& effects);
    void setClosed(bool closed);
    bool getClosed() const { return mClosed; }
    /// Activates every spline renderable once, until the next setPoints.
    void activate();
    bool getActivated() const { return mActivated; }
    bool getActivationComplete() const;

    /// The spline renderables by effect id, their tubes built.
    const std::map<std::string, ZylEngine::Tools::RefPointer<MagicSplineRenderable>>& getSplineRenderables() const
    {
        buildTubes();
        return mSplineRenderables;
    }

private:
    void updateMagicSplineRenderables();
    /// Hands every spline renderable its curve points when they changed since.
    void buildTubes() const;

    mutable ZylEngine::Math::AABB mBounds;
    std::map<std::string, ZylEngine::Tools::RefPointer<MagicSplineRenderable>> mSplineRenderables;
    std::vector<ZylEngine::Math::Vector3> mPoints;
    bool mClosed = false;
    mutable std::vector<MagicSplineEffect> mEffects;
    bool mActivated = false;
    int mLevels = 0;
    mutable bool mTubesDirty = false;
};

/// Root receiver of an effect description file: fills the list with its "effect" elements.
class MagicSplineEffectListXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplineEffectListXMLCallback(std::vector<MagicSplineEffect>& target) : mTarget(target) {}
    MagicSplineEffectListXMLCallback(const MagicSplineEffectListXMLCallback& other) = default;

    void onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;

private:
    std::vector<MagicSplineEffect>& mTarget;
};

/// One "effect" element with its attributes and "stages" child.
class MagicSplineEffectXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplineEffectXMLCallback(std::vector<MagicSplineEffect>& target) : mTarget(target) {}
    MagicSplineEffectXMLCallback(const MagicSplineEffectXMLCallback& other) = default;

    void onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(ZylEngine::IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    std::vector<MagicSplineEffect>& mTarget;
    MagicSplineEffect mEffect;
};

/// A "stages" element: holds "stage" children.
class MagicSplineEffectStageListXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplineEffectStageListXMLCallback(std::vector<MagicSplineEffectStage>& target) : mTarget(target) {}
    MagicSplineEffectStageListXMLCallback(const MagicSplineEffectStageListXMLCallback& other) = default;

    void onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;

private:
    std::vector<MagicSplineEffectStage>& mTarget;
};

/// One "stage" element with "rotation", "thickness", "offset" and "color".
class MagicSplineEffectStageXMLCallback : public ZylEngine::IO::XMLParserCallback {
public:
    explicit MagicSplineEffectStageXMLCallback(std::vector<MagicSplineEffectStage>& target) : mTarget(target) {}
    MagicSplineEffectStageXMLCallback(const MagicSplineEffectStageXMLCallback& other) = default;

    void onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string& tag) override;
    void onProperty(ZylEngine::IO::XMLParser& parser, const std::string& name, const std::string& value) override;

private:
    std::vector<MagicSplineEffectStage>& mTarget;
    MagicSplineEffectStage mStage;
};

} // namespace Serkala
