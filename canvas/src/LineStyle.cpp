/*
 * Turns a run of points into render operations through a LineStyle's ordered renderers, each with
 * its own ordered effects. A renderer copies the points, lets its enabled effects alter the copy,
 * recalculates tangents and then calls its onBuildRenderOperations hook. The seed key and path
 * travel along the whole chain and are hashed into a number, so random effects give the same
 * result whenever the same line is rebuilt. The remaining methods expose settings by name and move
 * them to and from value maps.
 */
#include "ZylInterface/LineStyle.h"

#include <cstdint>

#include "CanvasSupport.h"
#include "ZylEngine/Tools/MD5.h"

using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

// Effects

void LineStyleEffect::getValueList(std::vector<ObjectValueEntry>& entries) const { onGetValueList(entries); }

void LineStyleEffect::setValue(const std::string& name, const Variant& value)
{
    // The property name is "Enabled" with a capital, while the map methods below use the key
    // "enabled"; the two spellings are not interchangeable.
    if (name == "Enabled")
        mEnabled = value.getBool();
    else
        onSetValue(name, value);
}

Variant LineStyleEffect::getValue(const std::string& name) const
{
    if (name == "Enabled")
        return Variant(mEnabled);
    return onGetValue(name);
}

void LineStyleEffect::writeToValueMap(ValueMap& out) const
{
    out["_class-name"] = getClassName();
    out["enabled"] = mEnabled;
    onWriteToValueMap(out);
}

void LineStyleEffect::readFromValueMap(const ValueMap& values)
{
    // A map without this key switches the effect on, whatever its state was before.
    mEnabled = getValueFromMap(values, "enabled", Variant(true)).getBool();
    onReadFromValueMap(values);
}

// Renderers

void LineStyleRenderer::getValueList(std::vector<ObjectValueEntry>& entries) const { onGetValueList(entries); }

void LineStyleRenderer::setValue(const std::string& name, const Variant& value)
{
    if (bool* flag = Support::rendererFlag(name, mVisible, mEffectsEnabled))
        *flag = value.getBool();
    else
        onSetValue(name, value);
}

Variant LineStyleRenderer::getValue(const std::string& name) const
{
    if (const bool* flag = Support::rendererFlag(name, mVisible, mEffectsEnabled))
        return Variant(*flag);
    return onGetValue(name);
}

void LineStyleRenderer::writeToValueMap(ValueMap& out) const
{
    out["_class-name"] = getClassName();
    Support::writeTable(mEffects, out, "effects", "effect-order");
    out["visible"] = mVisible;
    out["effects-enabled"] = mEffectsEnabled;
    onWriteToValueMap(out);
}

void LineStyleRenderer::readFromValueMap(const ValueMap& values)
{
    // Effects and flags are gathered in locals and assigned only after onReadFromValueMap returns.
    // An exception on the way therefore leaves these three members unassigned, and the hook still
    // sees the old flags.
    EffectTable effects = mEffects;
    Support::readTable(values, "effects", "effect-order", effects, getClassName());
    const bool visible = getValueFromMap(values, "visible").getBool();
    const bool effectsEnabled = getValueFromMap(values, "effects-enabled").getBool();
    onReadFromValueMap(values);
    mEffects = std::move(effects);
    mVisible = visible;
    mEffectsEnabled = effectsEnabled;
}

// Derives a repeatable seed from the MD5 of the key followed directly by the path. No separator is
// hashed, so "ab" with "c" gives the same seed as "a" with "bc".
int LineStyleRenderer::makeSeed(const std::string& seedKey, const std::string& seedPath)
{
    ZylEngine::Tools::MD5 md5;
    md5.update(seedKey);
    md5.update(seedPath);
    md5.finalize();
    const std::string text = md5.getDigest().getString();
    uint32_t seed = 0;
    // Takes the character codes of the first four digest characters, lowest byte first, without
    // parsing them as digits: "0a1b" gives 0x62316130. The cast to unsigned char stops a negative
    // char from filling the higher bytes with ones.
    for (int i = 0; i < 4; ++i)
        seed |= uint32_t(static_cast<unsigned char>(text[size_t(i)])) << (8 * i);
    return int32_t(seed);
}

void LineStyleRenderer::buildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap,
                                              bool skipEndCap, RenderOperationList& out,
                                              std::vector<Triangle>* collision, Rectangle* bounds,
                                              const std::string& seedKey, const std::string& seedPath) const
{
    if (points.empty())
        return;
    // Effects change points in place, so they work on a copy; otherwise one renderer's effects
    // would leak into the next renderer's input.
    std::vector<Point2D> copy(points);
    const int seed = makeSeed(seedKey, seedPath);
    if (!mVisible)
        return;
    if (mEffectsEnabled) {
        // Effects build on each other's output, so their order matters. They all receive the same
        // seed, and an effect that starts its own generator from it is not disturbed by adding or
        // removing another.
        mEffects.forEachInOrder([&](const std::string&, LineStyleEffect* effect) {
            if (effect->getEnabled())
                effect->apply(copy, seedKey, seedPath, seed);
        });
    }
    // This has to follow the effects, because moved points would make earlier tangents stale.
    Point2D::calculateTangents(copy, closed);
    onBuildRenderOperations(copy, closed, skipStartCap, skipEndCap, out, collision, bounds);
}

// Styles

void LineStyle::writeToValueMap(ValueMap& out) const
{
    Support::writeTable(mRenderers, out, "line-style-renderers", "line-style-renderer-order");
}

void LineStyle::readFromValueMap(const ValueMap& values)
{
    Support::readWholeTable(values, "line-style-renderers", "line-style-renderer-order", mRenderers, getClassName());
}

void LineStyle::buildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap,
                                      bool skipEndCap, RenderOperationList& out, std::vector<Triangle>* collision,
                                      Rectangle* bounds, const std::string& seedKey, const std::string& seedPath) const
{
    // Order entries without a renderer are skipped: a stray ID must not stop a frame.
    mRenderers.forEachInOrder([&](const std::string& id, LineStyleRenderer* renderer) {
        // Adding the renderer's id to the path gives renderers of one line different seed input:
        // path "0" with id "a" becomes "0-a". Renaming an id therefore changes the random look.
        renderer->buildRenderOperations(points, closed, skipStartCap, skipEndCap, out, collision, bounds, seedKey,
                                        seedPath + "-" + id);
    });
}

void LineStyle::buildRenderOperations(const PointSpline& spline, bool closed, bool skipStartCap, bool skipEndCap,
                                      RenderOperationList& out, std::vector<Triangle>* collision, Rectangle* bounds,
                                      const std::string& seedKey, const std::string& seedPath) const
{
    // Uses the spline's points as already tessellated; nothing here refreshes them, and an empty
    // set draws nothing.
    buildRenderOperations(spline.mTessellatedPoints, closed, skipStartCap, skipEndCap, out, collision, bounds, seedKey,
                          seedPath);
}

} // namespace ZylInterface
