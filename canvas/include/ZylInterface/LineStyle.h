#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylInterface/OrderedTable.h"
#include "ZylInterface/Point2D.h"
#include "ZylInterface/RenderOperation.h"

namespace ZylInterface {

/// A per-stroke modifier: changes the points of a renderer's private copy of a stroke.
class LineStyleEffect : public ZylEngine::Base::Object {
public:
    LineStyleEffect() = default;
    LineStyleEffect(const LineStyleEffect& other) = default;
    LineStyleEffect& operator=(const LineStyleEffect& other) = default;
    ~LineStyleEffect() override = default;

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    using ZylEngine::Base::Object::writeToValueMap;
    /// "_class-name", "enabled", then the effect's own keys.
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    /// "enabled" is optional (true when absent); then the effect's own keys, each required.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    virtual std::string getTitle() const = 0;
    /// Changes the points in place; random effects draw from a generator seeded with `seed`.
    virtual void apply(std::vector<Point2D>& points, const std::string& seedKey, const std::string& seedPath,
                       int seed) const = 0;

    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool getEnabled() const { return mEnabled; }

protected:
    virtual void onGetValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) = 0;
    virtual ZylEngine::Tools::Variant onGetValue(const std::string& name) const = 0;
    virtual void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const = 0;
    virtual void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) = 0;

    bool mEnabled = true;
};

/// A stroke renderer: runs its enabled effects on a copy of the stroke, fills in the tangents
/// and hands the copy to the derived geometry, which appends render operations.
class LineStyleRenderer : public ZylEngine::Base::Object {
public:
    using EffectTable = OrderedTable<LineStyleEffect>;

    LineStyleRenderer() = default;
    LineStyleRenderer(const LineStyleRenderer& other) = default;
    LineStyleRenderer& operator=(const LineStyleRenderer& other) = default;
    ~LineStyleRenderer() override = default;

    void getValueList(std::vector<ObjectValueEntry>& entries) const override;
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    using ZylEngine::Base::Object::writeToValueMap;
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    /// Reads into fresh tables and takes them over only when the whole map was read.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    virtual std::string getTitle() const = 0;
    /// Nothing for no points or an invisible renderer; otherwise effects, tangents, geometry.
    /// The effects' seed comes from the MD5 of seedKey + seedPath.
    virtual void buildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap,
                                       bool skipEndCap, RenderOperationList& out,
                                       std::vector<ZylEngine::Math::Triangle>* collision,
                                       ZylEngine::Math::Rectangle* bounds, const std::string& seedKey,
                                       const std::string& seedPath) const;

    /// The first four hexadecimal digits of MD5(seedKey + seedPath) read as a little-endian
    /// 32-bit integer (first character lowest).
    static int makeSeed(const std::string& seedKey, const std::string& seedPath);

    std::string addEffect(LineStyleEffect* effect, const std::string& id) { return mEffects.add(effect, id); }
    LineStyleEffect* getEffect(const std::string& id) const { return mEffects.get(id); }
    void removeEffect(const std::string& id) { mEffects.remove(id); }
    void moveLineStyleEffectBefore(const std::string& id, const std::string& before)
    {
        mEffects.mOrder.moveBefore(id, before);
    }
    void moveLineStyleEffectAfter(const std::string& id, const std::string& after)
    {
        mEffects.mOrder.moveAfter(id, after);
    }
    EffectTable::Map& getEffects() { return mEffects.mMap; }
    const EffectTable::Map& getEffectsConst() const { return mEffects.mMap; }
    ZylEngine::Tools::OrderedStringList& getEffectOrder() { return mEffects.mOrder; }
    const ZylEngine::Tools::OrderedStringList& getEffectOrderConst() const { return mEffects.mOrder; }

    void setVisible(bool visible) { mVisible = visible; }
    bool getVisible() const { return mVisible; }
    void setEffectsEnabled(bool enabled) { mEffectsEnabled = enabled; }
    bool getEffectsEnabled() const { return mEffectsEnabled; }

protected:
    virtual void onGetValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) = 0;
    virtual ZylEngine::Tools::Variant onGetValue(const std::string& name) const = 0;
    virtual void onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap,
                                         bool skipEndCap, RenderOperationList& out,
                                         std::vector<ZylEngine::Math::Triangle>* collision,
                                         ZylEngine::Math::Rectangle* bounds) const = 0;
    virtual void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const = 0;
    virtual void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) = 0;

    EffectTable mEffects;
    bool mVisible = true;
    bool mEffectsEnabled = true;
};

/// How a stroke is drawn: stroke renderers under text IDs, run in their order.
class LineStyle : public ZylEngine::Base::RefCounted {
public:
    using RendererTable = OrderedTable<LineStyleRenderer>;

    LineStyle() = default;
    LineStyle(const LineStyle& other) : ZylEngine::Base::RefCounted(), mRenderers(other.mRenderers) {}
    LineStyle& operator=(const LineStyle& other)
    {
        mRenderers = other.mRenderers;
        return *this;
    }
    ~LineStyle() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.LineStyle"; }
    std::string getClassName() const { return getClassNameStatic(); }

    /// "line-style-renderers" (ID to renderer map) and "line-style-renderer-order".
    virtual void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    /// Merges the map's renderers into the style; nothing changes when reading fails.
    virtual void readFromValueMap(const ZylEngine::Tools::ValueMap& values);
    /// Runs every renderer in order with seedPath + "-" + its ID.
    virtual void buildRenderOperations(const std::vector<Point2D>& points, bool closed, bool skipStartCap,
                                       bool skipEndCap, RenderOperationList& out,
                                       std::vector<ZylEngine::Math::Triangle>* collision,
                                       ZylEngine::Math::Rectangle* bounds, const std::string& seedKey,
                                       const std::string& seedPath) const;
    /// The same with the spline's tessellated points (it is not tessellated here).
    virtual void buildRenderOperations(const PointSpline& spline, bool closed, bool skipStartCap, bool skipEndCap,
                                       RenderOperationList& out, std::vector<ZylEngine::Math::Triangle>* collision,
                                       ZylEngine::Math::Rectangle* bounds, const std::string& seedKey,
                                       const std::string& seedPath) const;

    std::string addLineStyleRenderer(LineStyleRenderer* renderer, const std::string& id)
    {
        return mRenderers.add(renderer, id);
    }
    LineStyleRenderer* getLineStyleRenderer(const std::string& id) const { return mRenderers.get(id); }
    void removeLineStyleRenderer(const std::string& id) { mRenderers.remove(id); }
    void clearLineStyleRenderers() { mRenderers.clear(); }
    void moveLineStyleRendererBefore(const std::string& id, const std::string& before)
    {
        mRenderers.mOrder.moveBefore(id, before);
    }
    void moveLineStyleRendererAfter(const std::string& id, const std::string& after)
    {
        mRenderers.mOrder.moveAfter(id, after);
    }
    RendererTable::Map& getLineStyleRenderers() { return mRenderers.mMap; }
    const RendererTable::Map& getLineStyleRenderersConst() const { return mRenderers.mMap; }
    ZylEngine::Tools::OrderedStringList& getLineStyleRendererOrder() { return mRenderers.mOrder; }
    const ZylEngine::Tools::OrderedStringList& getLineStyleRendererOrderConst() const { return mRenderers.mOrder; }

protected:
    RendererTable mRenderers;
};

} // namespace ZylInterface
