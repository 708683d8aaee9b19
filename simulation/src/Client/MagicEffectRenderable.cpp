/*
 * Draws magic effects as tubes along a shared list of points and reads effect descriptions from
 * XML. Each effect with stages has a spline renderable, filed under the effect's id. Changing the
 * points, effects or closed flag marks the tubes as out of date, and the calls that need geometry,
 * such as rendering or asking for bounds, build them first. The XML callbacks form a stack that
 * mirrors the nesting of the tags, with finished effects and stages appended to their target
 * lists.
 */
#include "Serkala/Client/MagicEffectRenderable.h"

#include <algorithm>

#include "ZylEngine/IO/XMLParser.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylGraphics/Shading/Material.h"

namespace Serkala {

using ZylEngine::Tools::RefPointer;

// The GUID is the key of the effect's renderable in MagicEffectRenderable; two effects with the
// same id would share one tube, and the later one's points would replace the earlier one's.
MagicSplineEffect::MagicSplineEffect() : id(ZylEngine::Platform::Guid::generateString()) {}

MagicSplineEffect::MagicSplineEffect(const ZylEngine::Math::Color& colour, float stageRotation, float initialRotation,
                                     const std::string& idleEffect, const std::string& activateEffect,
                                     const std::string& activateClosedEffect, float thickness, float offset)
    : id(ZylEngine::Platform::Guid::generateString()), initialRotation(initialRotation), idleEffect(idleEffect),
      activateEffect(activateEffect), activateClosedEffect(activateClosedEffect)
{
    stages.emplace_back(thickness, offset, colour, stageRotation);
}

MagicEffectRenderable::MagicEffectRenderable() : ZylGraphics::Renderable(std::string())
{
    addRenderFlag("geometry");
    addRenderFlag("translucent");
    addRenderFlag("light");
}

// The copy shares the spline renderables, since the map holds reference-counted pointers. While
// both objects hold them their count is above 1, so setEffects on either one makes new renderables
// instead of reusing these.
MagicEffectRenderable::MagicEffectRenderable(const MagicEffectRenderable& other)
    : ZylEngine::Base::RefCounted(), ZylGraphics::Renderable(other), mBounds(other.mBounds),
      mSplineRenderables(other.mSplineRenderables), mPoints(other.mPoints), mClosed(other.mClosed),
      mEffects(other.mEffects), mActivated(other.mActivated), mLevels(other.mLevels), mTubesDirty(other.mTubesDirty)
{
}

MagicEffectRenderable& MagicEffectRenderable::operator=(const MagicEffectRenderable& other)
{
    ZylGraphics::Renderable::operator=(other);
    mBounds = other.mBounds;
    mSplineRenderables = other.mSplineRenderables;
    mPoints = other.mPoints;
    mClosed = other.mClosed;
    mEffects = other.mEffects;
    mActivated = other.mActivated;
    mLevels = other.mLevels;
    mTubesDirty = other.mTubesDirty;
    return *this;
}

MagicEffectRenderable::~MagicEffectRenderable() = default;

void MagicEffectRenderable::setPoints(const std::vector<ZylEngine::Math::Vector3>& points, int levels)
{
    // Mended: the levels were stored as given and refused only when the tubes were built in a
    // later frame, far from the caller; they are checked here, before anything changes. Fewer
    // than two points draw no tube, but their levels must still be sound.
    MagicSpline::checkTessellation(std::max<size_t>(points.size(), 2), mClosed, levels);
    // New points start a new activation: with the flag cleared and the splines reset below,
    // activate takes effect again.
    mActivated = false;
    mPoints = points;
    mLevels = levels;
    updateMagicSplineRenderables();
    for (auto& [id, spline] : mSplineRenderables)
        spline->reset();
}

// The order matters: renderables are picked while the old ids are still known, the map is cleared,
// and they are filed under the new ids before updateMagicSplineRenderables fills the gaps with new
// ones.
void MagicEffectRenderable::setEffects(const std::vector<MagicSplineEffect>& effects)
{
    // A spline renderable that only this renderable holds, and that runs no particle system,
    // keeps nothing of its effect but its tube and its activation; it is handed, reset, to the
    // new effect in the same place with the same light, so that effects replaced every frame
    // keep their material and rewrite their tube's buffers instead of making new ones.
    std::vector<RefPointer<MagicSplineRenderable>> reusable(effects.size());
    for (size_t i = 0; i < effects.size() && i < mEffects.size(); ++i) {
        const MagicSplineEffect& before = mEffects[i];
        const MagicSplineEffect& after = effects[i];
        auto found = mSplineRenderables.find(before.id);
        // Once taken into reusable, a renderable has a count of 2, so a second effect with the
        // same id cannot claim it again.
        if (found == mSplineRenderables.end() || !found->second || found->second->getReferenceCount() != 1)
            continue;
        // The particle effect names and the light setting are passed to a renderable when it is
        // created, so one made with different values cannot be carried over.
        const bool plain = before.idleEffect.empty() && before.activateEffect.empty() &&
                           before.activateClosedEffect.empty() && after.idleEffect.empty() &&
                           after.activateEffect.empty() && after.activateClosedEffect.empty();
        if (plain && before.light == after.light && found->second->getMaterial()) {
            reusable[i] = found->second;
            reusable[i]->reset();
            reusable[i]->setEnd(1.0f);
        }
    }
    // Each reused renderable is a different map entry, so the subtraction cannot fall below zero.
    // With 3 entries and 2 reused, 1 is dropped and the buffers are flushed; with all reused the
    // flush is skipped.
    const size_t dropped = mSplineRenderables.size() - size_t(std::count_if(reusable.begin(), reusable.end(),
                                                                            [](const auto& r) { return bool(r); }));
    mSplineRenderables.clear();
    if (dropped > 0)
        if (auto* buffers = ZylGraphics::BufferManager::GetPointer())
            buffers->flush();
    mEffects = effects;
    for (size_t i = 0; i < mEffects.size(); ++i)
        if (reusable[i] && !mEffects[i].stages.empty())
            mSplineRenderables[mEffects[i].id] = reusable[i];
    updateMagicSplineRenderables();
}

// The new value is checked with the present points and levels before it is stored, so a refused
// combination changes nothing.
void MagicEffectRenderable::setClosed(bool closed)
{
    MagicSpline::checkTessellation(std::max<size_t>(mPoints.size(), 2), closed, mLevels);
    mClosed = closed;
    updateMagicSplineRenderables();
}

// Pending tubes are built first so that the splines have their points when activated. Repeated
// calls do not activate again until mActivated is cleared, as setPoints does.
void MagicEffectRenderable::activate()
{
    buildTubes();
    if (mActivated)
        return;
    mActivated = true;
    for (auto& [id, spline] : mSplineRenderables)
        spline->activate();
}

// Having no splines at all also counts as complete.
bool MagicEffectRenderable::getActivationComplete() const
{
    buildTubes();
    for (const auto& [id, spline] : mSplineRenderables)
        if (!spline->getActivationComplete())
            return false;
    return true;
}

void MagicEffectRenderable::update(float dt)
{
    buildTubes();
    for (auto& [id, spline] : mSplineRenderables)
        spline->update(dt);
}

void MagicEffectRenderable::render(ZylGraphics::Renderer& renderer, ZylGraphics::Camera& camera)
{
    buildTubes();
    for (auto& [id, spline] : mSplineRenderables)
        spline->render(renderer, camera);
}

// The box is recomputed on each call and returned by reference to a member, so a later call
// overwrites what an earlier caller still refers to.
const ZylEngine::Math::AABB& MagicEffectRenderable::getBounds() const
{
    buildTubes();
    mBounds.reset();
    for (const auto& [id, spline] : mSplineRenderables) {
        ZylEngine::Math::AABB box;
        spline->getBounds(box);
        mBounds.extend(box);
    }
    return mBounds;
}

// Keeps a renderable already filed under an effect's id and creates the absent ones. It removes
// nothing, so setEffects clears the map beforehand.
void MagicEffectRenderable::updateMagicSplineRenderables()
{
    for (MagicSplineEffect& effect : mEffects) {
        effect.stageCursor = 0;
        // Mended: an effect without stages read a stage that is not there; it has no tube, so
        // it is skipped and said so.
        if (effect.stages.empty()) {
            ZylEngine::IO::logXMLMessage("MagicEffectRenderable - effect " + effect.id +
                                         " has no stages and is not drawn.");
            continue;
        }
        RefPointer<MagicSplineRenderable>& spline = mSplineRenderables[effect.id];
        if (!spline) {
            spline = new MagicSplineRenderable(effect.idleEffect, effect.activateEffect, effect.activateClosedEffect,
                                               ZylEngine::Tools::ValueMap(), effect.light);
            RefPointer<ZylGraphics::Material> material(new ZylGraphics::Material());
            material->setShader("shaders/magic.shader");
            spline->setMaterial(material.get());
        }
    }
    // The tubes are built when they are next needed, so setting the effects and then the points
    // builds each tube once.
    mTubesDirty = true;
}

void MagicEffectRenderable::buildTubes() const
{
    if (!mTubesDirty)
        return;
    mTubesDirty = false;
    for (MagicSplineEffect& effect : mEffects) {
        if (effect.stages.empty())
            continue;
        auto found = mSplineRenderables.find(effect.id);
        if (found == mSplineRenderables.end() || !found->second)
            continue;
        // Each point takes the next stage, and that stage's rotation turns the points after it.
        // With an initial rotation of 0 and two stages rotating by 0.5 and 0.25, four points get
        // the angles 0, 0.5, 0.75 and 1.25.
        effect.stageCursor = 0;
        float angle = ZylEngine::Math::modAngle(effect.initialRotation);
        std::vector<MagicSplinePoint> points;
        points.reserve(mPoints.size());
        for (const ZylEngine::Math::Vector3& p : mPoints) {
            const MagicSplineEffectStage& stage = effect.stages[size_t(effect.stageCursor)];
            points.emplace_back(p, stage.offset, angle, stage.thickness, stage.colour);
            angle += stage.rotation;
            // The stages repeat when there are more points than stages; skipping empty lists above
            // keeps this modulo from dividing by zero.
            effect.stageCursor = (effect.stageCursor + 1) % int(effect.stages.size());
        }
        found->second->setPoints(points, TubeSides, mLevels, mClosed);
    }
}

// Effect description file

void MagicSplineEffectListXMLCallback::onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "effect")
        parser.pushCallback(new MagicSplineEffectXMLCallback(mTarget));
}

void MagicSplineEffectListXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    parser.popCallback();
}

void MagicSplineEffectXMLCallback::onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag)
{
    // The stage callbacks fill mEffect.stages, which has to be complete before onCloseTag adds the
    // effect to the target.
    if (tag == "stages")
        parser.pushCallback(new MagicSplineEffectStageListXMLCallback(mEffect.stages));
}

void MagicSplineEffectXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    mTarget.push_back(mEffect);
    parser.popCallback();
}

// Unknown names are ignored. The light is on for true in any letter case and off for any other
// text, 1 included.
void MagicSplineEffectXMLCallback::onProperty(ZylEngine::IO::XMLParser&, const std::string& name,
                                              const std::string& value)
{
    if (name == "initialrotation")
        mEffect.initialRotation = ZylEngine::Tools::StringToFloat(value);
    else if (name == "idleeffect")
        mEffect.idleEffect = value;
    else if (name == "activateeffect")
        mEffect.activateEffect = value;
    else if (name == "activateclosedeffect")
        mEffect.activateClosedEffect = value;
    else if (name == "light")
        mEffect.light = ZylEngine::Tools::LowerString(value) == "true";
}

void MagicSplineEffectStageListXMLCallback::onOpenTag(ZylEngine::IO::XMLParser& parser, const std::string& tag)
{
    if (tag == "stage")
        parser.pushCallback(new MagicSplineEffectStageXMLCallback(mTarget));
}

void MagicSplineEffectStageListXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    parser.popCallback();
}

// Stages are appended as their tags close, so their order in the document is the order in which
// buildTubes cycles through them.
void MagicSplineEffectStageXMLCallback::onCloseTag(ZylEngine::IO::XMLParser& parser, const std::string&)
{
    mTarget.push_back(mStage);
    parser.popCallback();
}

void MagicSplineEffectStageXMLCallback::onProperty(ZylEngine::IO::XMLParser&, const std::string& name,
                                                   const std::string& value)
{
    if (name == "rotation")
        mStage.rotation = ZylEngine::Tools::StringToFloat(value);
    else if (name == "thickness")
        mStage.thickness = ZylEngine::Tools::StringToFloat(value);
    else if (name == "offset")
        mStage.offset = ZylEngine::Tools::StringToFloat(value);
    else if (name == "color")
        mStage.colour = ZylEngine::Tools::StringToColor(value);
}

} // namespace Serkala
