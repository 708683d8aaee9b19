#pragma once

#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylInterface/FillTriangle.h"
#include "ZylInterface/OrderedTable.h"
#include "ZylInterface/RenderOperation.h"

namespace ZylInterface {

/// A modifier of fills. No fill effect class exists yet; fill renderers keep a table of them.
class FillStyleEffect : public ZylEngine::Base::Object {
public:
    void getValueList(std::vector<ObjectValueEntry>& entries) const override { onGetValueList(entries); }
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;

    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool getEnabled() const { return mEnabled; }

protected:
    virtual void onGetValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) = 0;
    virtual ZylEngine::Tools::Variant onGetValue(const std::string& name) const = 0;

    bool mEnabled = true;
};

/// Turns a shape's fill triangles into render operations.
class FillStyleRenderer : public ZylEngine::Base::Object {
public:
    using EffectTable = OrderedTable<FillStyleEffect>;

    FillStyleRenderer() = default;
    FillStyleRenderer(const FillStyleRenderer& other) = default;
    FillStyleRenderer& operator=(const FillStyleRenderer& other) = default;
    ~FillStyleRenderer() override = default;

    void getValueList(std::vector<ObjectValueEntry>& entries) const override { onGetValueList(entries); }
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant getValue(const std::string& name) const override;
    using ZylEngine::Base::Object::writeToValueMap;
    /// "_class-name", "visible", "effects-enabled", every named value, then the renderer's own
    /// keys.
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    /// The flags and the named values present in the map (all optional), then the renderer's
    /// own keys.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    virtual std::string getTitle() const = 0;
    /// Appends the renderer's operations; nothing while the renderer is invisible.
    virtual void buildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                       std::vector<ZylEngine::Math::Triangle>* collision,
                                       ZylEngine::Math::Rectangle* bounds) const;

    std::string addFillStyleEffect(FillStyleEffect* effect, const std::string& id) { return mEffects.add(effect, id); }
    FillStyleEffect* getFillStyleEffect(const std::string& id) const { return mEffects.get(id); }
    void removeFillStyleEffect(const std::string& id) { mEffects.remove(id); }
    void moveFillStyleEffectBefore(const std::string& id, const std::string& before)
    {
        mEffects.mOrder.moveBefore(id, before);
    }
    void moveFillStyleEffectAfter(const std::string& id, const std::string& after)
    {
        mEffects.mOrder.moveAfter(id, after);
    }
    EffectTable::Map& getFillStyleEffects() { return mEffects.mMap; }
    const EffectTable::Map& getFillStyleEffectsConst() const { return mEffects.mMap; }
    ZylEngine::Tools::OrderedStringList& getFillStyleEffectOrder() { return mEffects.mOrder; }
    const ZylEngine::Tools::OrderedStringList& getFillStyleEffectOrderConst() const { return mEffects.mOrder; }

    void setVisible(bool visible) { mVisible = visible; }
    bool getVisible() const { return mVisible; }
    void setEffectsEnabled(bool enabled) { mEffectsEnabled = enabled; }
    bool getEffectsEnabled() const { return mEffectsEnabled; }

protected:
    virtual void onGetValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) = 0;
    virtual ZylEngine::Tools::Variant onGetValue(const std::string& name) const = 0;
    virtual void onBuildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                         std::vector<ZylEngine::Math::Triangle>* collision,
                                         ZylEngine::Math::Rectangle* bounds) const = 0;
    virtual void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const {}
    virtual void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) {}

    EffectTable mEffects;
    // Mended: both flags used to start unset; a fill renderer now starts visible with its
    // effects enabled, and an invisible one draws nothing, as stroke renderers do.
    bool mVisible = true;
    bool mEffectsEnabled = true;
};

/// How the inside of a shape is drawn: fill renderers under text IDs, run in their order.
class FillStyle : public ZylEngine::Base::RefCounted {
public:
    using RendererTable = OrderedTable<FillStyleRenderer>;

    FillStyle() = default;
    FillStyle(const FillStyle& other) : ZylEngine::Base::RefCounted(), mRenderers(other.mRenderers) {}
    FillStyle& operator=(const FillStyle& other)
    {
        mRenderers = other.mRenderers;
        return *this;
    }
    ~FillStyle() override = default;

    static std::string getClassNameStatic() { return "ZylInterface.FillStyle"; }
    std::string getClassName() const { return getClassNameStatic(); }

    virtual void buildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                       std::vector<ZylEngine::Math::Triangle>* collision,
                                       ZylEngine::Math::Rectangle* bounds, const std::string& text) const;
    /// "fill-style-renderers" (ID to renderer map) and "fill-style-renderer-order".
    virtual void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    /// Merges the map's renderers into the style; nothing changes when reading fails.
    virtual void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

    std::string addFillStyleRenderer(FillStyleRenderer* renderer, const std::string& id)
    {
        return mRenderers.add(renderer, id);
    }
    FillStyleRenderer* getFillStyleRenderer(const std::string& id) const { return mRenderers.get(id); }
    void removeFillStyleRenderer(const std::string& id) { mRenderers.remove(id); }
    void moveFillStyleRendererBefore(const std::string& id, const std::string& before)
    {
        mRenderers.mOrder.moveBefore(id, before);
    }
    void moveFillStyleRendererAfter(const std::string& id, const std::string& after)
    {
        mRenderers.mOrder.moveAfter(id, after);
    }
    RendererTable::Map& getFillStyleRenderers() { return mRenderers.mMap; }
    const RendererTable::Map& getFillStyleRenderersConst() const { return mRenderers.mMap; }
    ZylEngine::Tools::OrderedStringList& getFillStyleRendererOrder() { return mRenderers.mOrder; }
    const ZylEngine::Tools::OrderedStringList& getFillStyleRendererOrderConst() const { return mRenderers.mOrder; }

protected:
    RendererTable mRenderers;
};

/// A fill renderer with a fill colour, named value "fillcolor": the colour of every vertex.
class ColoredFillRenderer : public FillStyleRenderer {
public:
    void setFillColor(const ZylEngine::Math::Color& color) { mFillColor = color; }
    const ZylEngine::Math::Color& getFillColor() const { return mFillColor; }

protected:
    void onGetValueList(std::vector<ObjectValueEntry>& entries) const override;
    void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) override;
    ZylEngine::Tools::Variant onGetValue(const std::string& name) const override;

    ZylEngine::Math::Color mFillColor = ZylEngine::Math::Color::White;
};

/// Fills the triangles in one colour.
class SolidFillRenderer : public ColoredFillRenderer {
public:
    static std::string getClassNameStatic() { return "ZylInterface.SolidFillRenderer"; }
    std::string getClassName() const override { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);
    std::string getTitle() const override { return "Solid Fill"; }

protected:
    void onBuildRenderOperations(const FillTriangleList& triangles, RenderOperationList& out,
                                 std::vector<ZylEngine::Math::Triangle>* collision,
                                 ZylEngine::Math::Rectangle* bounds) const override;
};

/// Writes every vertex of the triangles with one colour and the triangle's own texture
/// coordinates into one operation (none for no triangles).
void buildFillOperation(const FillTriangleList& triangles, const ZylEngine::Math::Color& color,
                        ZylGraphics::Texture* texture, ZylGraphics::BrushBlendMode blend, RenderOperationList& out,
                        std::vector<ZylEngine::Math::Triangle>* collision, ZylEngine::Math::Rectangle* bounds);

} // namespace ZylInterface
