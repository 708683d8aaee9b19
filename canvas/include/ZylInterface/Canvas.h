#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInterface/CanvasLayer.h"
#include "ZylInterface/Element.h"

namespace ZylInterface {

/// A named rectangle of the canvas plane, in canvas units.
class CanvasRegion : public ZylEngine::Base::RefCounted {
public:
    CanvasRegion() = default;
    ~CanvasRegion() override = default;

    void setTitle(const std::string& title) { mTitle = title; }
    const std::string& getTitle() const { return mTitle; }
    void setPosition(const ZylEngine::Math::Vector2& position) { mRectangle.setPosition(position); }
    void setSize(const ZylEngine::Math::Vector2& size) { mRectangle.setSize(size); }
    void setRectangle(const ZylEngine::Math::Rectangle& rectangle) { mRectangle = rectangle; }
    const ZylEngine::Math::Rectangle& getRectangle() const { return mRectangle; }
    void setExportRemappingEnabled(bool enabled) { mExportRemapping = enabled; }
    bool getExportRemappingEnabled() const { return mExportRemapping; }

    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

private:
    std::string mTitle;
    ZylEngine::Math::Rectangle mRectangle{-512.0f, -512.0f, 512.0f, 512.0f};
    bool mExportRemapping = false;
};

/// A titled, layered 2D vector document: every layer in one table arranged into a tree by
/// order lists, named regions, line and fill styles, a clear colour, and a render-cache version
/// that tells render caches when what the canvas draws has changed.
class Canvas : public ZylEngine::Base::RefCounted {
public:
    using LayerMap = CanvasLayer::LayerMap;
    using RegionMap = std::map<std::string, ZylEngine::Tools::RefPointer<CanvasRegion>>;

    Canvas() = default;
    ~Canvas() override = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    static std::string getClassNameStatic() { return "ZylInterface.Canvas"; }
    virtual std::string getClassName() const { return getClassNameStatic(); }
    static void* factory(const ZylEngine::Tools::ValueMap& values);

    void setTitle(const std::string& title) { mTitle = title; }
    const std::string& getTitle() const { return mTitle; }

    /// Stores the layer (a new one when null) under the ID (generated when empty) below the
    /// parent (top level when empty). A missing parent or a parent inside the layer's own
    /// subtree is refused before anything is stored.
    std::string addLayer(CanvasLayer* layer, const std::string& id, const std::string& parentId);
    CanvasLayer* getLayer(const std::string& id) const { return mLayers.at(id).get(); }
    const LayerMap& getLayers() const { return mLayers; }
    ZylEngine::Tools::OrderedStringList& getLayerOrder() { return mLayerOrder; }
    const ZylEngine::Tools::OrderedStringList& getLayerOrderConst() const { return mLayerOrder; }
    std::string getLayerParentID(const std::string& id) const;
    void moveLayerBefore(const std::string& id, const std::string& before);
    void moveLayerAfter(const std::string& id, const std::string& after);
    void addLayerReference(const std::string& id);
    void removeLayerReference(const std::string& id);
    /// Removes the layer and every layer below it.
    void removeLayer(const std::string& id);
    void clearLayers();

    std::string addRegion(const std::string& id);
    CanvasRegion* getRegion(const std::string& id) const { return mRegions.at(id).get(); }
    const RegionMap& getRegions() const { return mRegions; }
    void deleteRegion(const std::string& id) { mRegions.erase(id); }
    void setActiveRegion(const std::string& id) { (void)mRegions.at(id); }
    std::string getActiveRegion() const;

    std::string addLineStyle(LineStyle* style, const std::string& id);
    std::string addFillStyle(FillStyle* style, const std::string& id);
    LineStyle* getLineStyle(const std::string& id) const { return mLineStyles.at(id).get(); }
    FillStyle* getFillStyle(const std::string& id) const { return mFillStyles.at(id).get(); }
    const LineStyleMap& getLineStyles() const { return mLineStyles; }
    const FillStyleMap& getFillStyles() const { return mFillStyles; }
    void deleteLineStyle(const std::string& id) { mLineStyles.erase(id); }
    void deleteFillStyle(const std::string& id) { mFillStyles.erase(id); }

    void setClearColor(const ZylEngine::Math::Color& color) { mClearColor = color; }
    const ZylEngine::Math::Color& getClearColor() const { return mClearColor; }
    void setResourceProvider(CanvasResourceProvider* provider) { mResourceProvider = provider; }
    CanvasResourceProvider* getResourceProvider() const { return mResourceProvider; }
    void incrementRenderCacheVersion() { ++mRenderCacheVersion; }
    uint32_t getRenderCacheVersion() const { return mRenderCacheVersion; }

    /// Draws the first operations, the visible top-level layers in order and the last
    /// operations into the target (null: the screen) with the view matrix. The brush's
    /// target, clip region, colour, modes and texture and the renderer's view transform are
    /// as before when it returns.
    void render(ZylGraphics::Texture* target, const ZylEngine::Math::Matrix& view, float scale,
                ZylGraphics::Brush& brush, const RenderOperationList& first, const RenderOperationList& last,
                const std::vector<std::string>& requiredTags, const std::vector<std::string>& excludedTags, bool force,
                bool clear);

    /// "title", "layers", "layer-order", "regions", "line-styles" and "fill-styles".
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    /// Merges the document into the canvas. Everything is read aside and taken over only when
    /// the whole document was read: a failed read changes nothing.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

private:
    std::string mTitle;
    LayerMap mLayers;
    ZylEngine::Tools::OrderedStringList mLayerOrder;
    RegionMap mRegions;
    LineStyleMap mLineStyles;
    FillStyleMap mFillStyles;
    ZylEngine::Math::Color mClearColor = ZylEngine::Math::Color::White;
    uint32_t mRenderCacheVersion = 0;
    CanvasResourceProvider* mResourceProvider = nullptr;
    RenderOperationList mFrameOperations;
};

} // namespace ZylInterface
