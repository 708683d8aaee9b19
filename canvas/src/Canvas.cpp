#include "ZylInterface/Canvas.h"

#include <set>

#include "CanvasSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylGraphics/Render/Renderer.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::OrderedStringList;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

namespace {

const CanvasLayer* findLayer(const Canvas::LayerMap& layers, const std::string& id)
{
    const auto found = layers.find(id);
    return found != layers.end() ? found->second.get() : nullptr;
}

/// Adds the IDs of the layer's subtree (the layer included) to `out`; false when a layer is
/// reached again below itself (a cycle). Walks with a stack of its own, so a deep tree read
/// from a document cannot exhaust the call stack.
bool collectSubtree(const Canvas::LayerMap& layers, const std::string& id, const CanvasLayer* layer,
                    std::set<std::string>& out)
{
    struct Frame {
        std::string id;
        std::vector<std::string> children;
        size_t next = 0;
    };
    std::set<std::string> path;
    std::vector<Frame> stack;
    auto enter = [&](const std::string& enteredId, const CanvasLayer* entered) {
        out.insert(enteredId);
        path.insert(enteredId);
        stack.push_back({enteredId, entered ? entriesOf(entered->getChildLayerOrderConst()) : std::vector<std::string>()});
    };
    enter(id, layer);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            path.erase(top.id);
            stack.pop_back();
            continue;
        }
        const std::string child = top.children[top.next++];
        if (path.count(child))
            return false;
        enter(child, findLayer(layers, child));
    }
    return true;
}

/// Throws when a layer of the table is its own ancestor.
void checkForCycles(const Canvas::LayerMap& layers)
{
    std::set<std::string> seen;
    for (const auto& [id, layer] : layers) {
        if (seen.count(id))
            continue;
        if (!collectSubtree(layers, id, layer.get(), seen))
            throw ZylEngine::Exception("Error in Canvas - The layer " + id + " lies below itself in the layer tree.");
    }
}

/// The map stored under the key, made a map first when it holds something else.
ValueMap& mapEntry(ValueMap& out, const std::string& key)
{
    Variant& slot = out[key];
    if (slot.getType() != ZylEngine::Tools::Variant::ValueType::Map)
        slot = ValueMap();
    return slot.getMap();
}

} // namespace

void* Canvas::factory(const ValueMap&) { return new Canvas(); }

// Layers

std::string Canvas::addLayer(CanvasLayer* layer, const std::string& id, const std::string& parentId)
{
    const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
    RefPointer<CanvasLayer> stored(layer ? layer : new CanvasLayer(*this, used));
    if (!parentId.empty()) {
        // Mended: the parent used to be looked up after the layer was stored, leaving an
        // orphan on failure; and nothing stopped a layer from being placed below itself.
        CanvasLayer* parent = mLayers.at(parentId).get();
        LayerMap tentative = mLayers;
        tentative[used] = stored;
        std::set<std::string> subtree;
        if (!collectSubtree(tentative, used, stored.get(), subtree) || subtree.count(parentId))
            throw ZylEngine::Exception("Error in Canvas::addLayer - The layer " + used +
                                       " cannot be placed below its own descendant " + parentId + ".");
        mLayers[used] = stored;
        parent->addChildLayer(used);
    } else {
        mLayers[used] = stored;
        mLayerOrder.addBack(used);
    }
    incrementRenderCacheVersion();
    return used;
}

std::string Canvas::getLayerParentID(const std::string& id) const
{
    if (mLayerOrder.contains(id))
        return std::string();
    for (const std::string& top : entriesOf(mLayerOrder)) {
        const CanvasLayer* layer = findLayer(mLayers, top);
        std::string parent;
        if (layer && layer->getLayerParentID(mLayers, id, parent))
            return parent;
    }
    return std::string();
}

void Canvas::moveLayerBefore(const std::string& id, const std::string& before)
{
    mLayerOrder.moveBefore(id, before);
    incrementRenderCacheVersion();
}

void Canvas::moveLayerAfter(const std::string& id, const std::string& after)
{
    mLayerOrder.moveAfter(id, after);
    incrementRenderCacheVersion();
}

void Canvas::addLayerReference(const std::string& id)
{
    mLayerOrder.addBack(id);
    incrementRenderCacheVersion();
}

void Canvas::removeLayerReference(const std::string& id)
{
    mLayerOrder.remove(id);
    incrementRenderCacheVersion();
}

void Canvas::removeLayer(const std::string& id)
{
    const std::string parent = getLayerParentID(id);
    // Mended: the children of a removed layer used to stay in the table, unreachable but
    // still written with every document. The whole subtree goes.
    std::set<std::string> subtree;
    collectSubtree(mLayers, id, findLayer(mLayers, id), subtree);
    for (const std::string& removed : subtree)
        mLayers.erase(removed);
    mLayerOrder.remove(id);
    if (!parent.empty()) {
        const auto found = mLayers.find(parent);
        if (found != mLayers.end() && found->second)
            found->second->removeChildLayer(id);
    }
    incrementRenderCacheVersion();
}

void Canvas::clearLayers()
{
    mLayers.clear();
    mLayerOrder.clear();
}

// Regions and styles

std::string Canvas::addRegion(const std::string& id)
{
    const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
    mRegions[used] = new CanvasRegion();
    return used;
}

std::string Canvas::getActiveRegion() const { throw ZylEngine::Exception("Not Implemented"); }

std::string Canvas::addLineStyle(LineStyle* style, const std::string& id)
{
    const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
    mLineStyles[used] = style ? style : new LineStyle();
    return used;
}

std::string Canvas::addFillStyle(FillStyle* style, const std::string& id)
{
    const std::string used = id.empty() ? ZylEngine::Platform::Guid::generateString() : id;
    mFillStyles[used] = style ? style : new FillStyle();
    return used;
}

void CanvasRegion::writeToValueMap(ValueMap& out) const
{
    out["title"] = mTitle;
    out["rectangle"] = mRectangle;
    out["enable-export-remapping"] = mExportRemapping;
}

void CanvasRegion::readFromValueMap(const ValueMap& values)
{
    const std::string title = getValueFromMap(values, "title").getString();
    const Rectangle rectangle = getValueFromMap(values, "rectangle").getRectangle();
    const bool remapping = getValueFromMap(values, "enable-export-remapping").getBool();
    mTitle = title;
    mRectangle = rectangle;
    mExportRemapping = remapping;
}

// Drawing

void Canvas::render(ZylGraphics::Texture* target, const Matrix& view, float scale, ZylGraphics::Brush& brush,
                    const RenderOperationList& first, const RenderOperationList& last,
                    const std::vector<std::string>& requiredTags, const std::vector<std::string>& excludedTags,
                    bool force, bool clear)
{
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    if (!renderer)
        throw ZylEngine::Exception("Canvas::render needs an active renderer");

    // Mended: drawing used to leave the brush on the canvas's target with its clip, colour
    // and blend mode, and the renderer with the canvas's view transform, so brush drawing
    // later in the frame landed elsewhere. Everything is put back, also when drawing fails.
    struct Restore {
        ZylGraphics::Renderer& renderer;
        ZylGraphics::Brush& brush;
        ZylGraphics::Brush saved;
        ZylGraphics::Texture* target;
        Matrix view;
        RenderOperationList& frame;
        ~Restore()
        {
            frame.clear();
            try {
                brush = saved;
                brush.setBlendMode(saved.getBlendMode());
                brush.setTexture(saved.getTexture());
                renderer.setRenderTarget(0, target, 0, true);
                renderer.setDepthBuffer(nullptr);
                renderer.setClippingRectangle(saved.getClipRegion());
                renderer.setTransform(view, ZylGraphics::TransformView);
            } catch (...) {
                // Restoring is best effort; the drawing's own error is the one that counts.
            }
        }
    } restore{*renderer,
              brush,
              brush,
              renderer->getRenderTarget(0),
              renderer->getTransform(ZylGraphics::TransformView),
              mFrameOperations};

    brush.setTarget(target, 1.0f);
    Rectangle clip;
    if (target) {
        clip = Rectangle(0.0f, 0.0f, target->getSize().x, target->getSize().y);
    } else {
        const ZylGraphics::DisplayMode& mode = renderer->getDisplayMode();
        clip = Rectangle(0.0f, 0.0f, float(mode.width), float(mode.height));
    }
    brush.setClipRegion(clip);
    if (clear) {
        brush.setColor(mClearColor);
        brush.clear();
    }
    brush.setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    brush.setBlendMode(ZylGraphics::BrushBlendAlpha);
    brush.setTexture(nullptr);

    for (const auto& operation : first)
        if (operation)
            operation->render(view);
    for (const std::string& id : entriesOf(mLayerOrder)) {
        const auto found = mLayers.find(id);
        // A stray order entry is skipped: it must not stop the frame half drawn.
        if (found == mLayers.end() || !found->second)
            continue;
        CanvasLayer& layer = *found->second;
        if (!layer.getVisible())
            continue;
        // The list is kept between layers and frames so a clean canvas draws without allocating.
        mFrameOperations.clear();
        layer.getRenderOperations(mFrameOperations, brush, *this, view, scale, requiredTags, excludedTags, force);
        for (const auto& operation : mFrameOperations)
            operation->render(view);
    }
    for (const auto& operation : last)
        if (operation)
            operation->render(view);
}

// Document

void Canvas::writeToValueMap(ValueMap& out) const
{
    out["title"] = mTitle;
    if (!mLayers.empty()) {
        ValueMap& layers = mapEntry(out, "layers");
        for (const auto& [id, layer] : mLayers) {
            ValueMap layerMap;
            if (layer)
                layer->writeToValueMap(layerMap);
            layers[id] = std::move(layerMap);
        }
    }
    out["layer-order"] = Support::orderToList(mLayerOrder);
    if (!mRegions.empty()) {
        ValueMap& regions = mapEntry(out, "regions");
        for (const auto& [id, region] : mRegions) {
            ValueMap regionMap;
            if (region)
                region->writeToValueMap(regionMap);
            regions[id] = std::move(regionMap);
        }
    }
    if (!mLineStyles.empty()) {
        ValueMap& styles = mapEntry(out, "line-styles");
        for (const auto& [id, style] : mLineStyles) {
            ValueMap styleMap;
            if (style)
                style->writeToValueMap(styleMap);
            styles[id] = std::move(styleMap);
        }
    }
    // Mended: fill styles were neither written nor read, so elements filled from the canvas's
    // table drew differently after a reload.
    if (!mFillStyles.empty()) {
        ValueMap& styles = mapEntry(out, "fill-styles");
        for (const auto& [id, style] : mFillStyles) {
            ValueMap styleMap;
            if (style)
                style->writeToValueMap(styleMap);
            styles[id] = std::move(styleMap);
        }
    }
}

void Canvas::readFromValueMap(const ValueMap& values)
{
    // Mended: the reader used to merge straight into the canvas, so a document that failed
    // half way left a half-merged canvas. Everything is read aside first.
    const std::string title = getValueFromMap(values, "title").getString();
    LayerMap layers = mLayers;
    OrderedStringList layerOrder = mLayerOrder;
    RegionMap regions = mRegions;
    LineStyleMap lineStyles = mLineStyles;
    FillStyleMap fillStyles = mFillStyles;

    std::vector<RefPointer<CanvasLayer>> readLayers;
    const auto layersEntry = values.find("layers");
    if (layersEntry != values.end()) {
        for (const auto& [id, entry] : layersEntry->second.getMap()) {
            RefPointer<CanvasLayer> layer(new CanvasLayer(*this, id));
            layer->readFromValueMap(entry.getMap());
            layers[id] = layer;
            readLayers.push_back(layer);
        }
    }
    auto knownLayer = [&](const std::string& id) { return layers.count(id) != 0; };
    Support::readOrder(getValueFromMap(values, "layer-order").getList(), layerOrder, knownLayer, getClassName(),
                       "readFromValueMap");
    for (const auto& layer : readLayers) {
        OrderedStringList& children = layer->getChildLayerOrder();
        std::vector<std::string> stray;
        for (const std::string& child : entriesOf(children))
            if (!knownLayer(child))
                stray.push_back(child);
        for (const std::string& child : stray) {
            Support::logWarning("Dropped the child layer '" + child + "' of layer '" + layer->getID() +
                                    "', which names no layer that was read.",
                                getClassName(), "readFromValueMap");
            children.remove(child);
        }
    }
    // Mended: nothing stopped a document from making a layer its own ancestor, which sent
    // every walk over the tree into endless recursion.
    checkForCycles(layers);

    const auto regionsEntry = values.find("regions");
    if (regionsEntry != values.end()) {
        for (const auto& [id, entry] : regionsEntry->second.getMap()) {
            RefPointer<CanvasRegion> region(new CanvasRegion());
            region->readFromValueMap(entry.getMap());
            regions[id] = region;
        }
    }
    const auto lineEntry = values.find("line-styles");
    if (lineEntry != values.end()) {
        for (const auto& [id, entry] : lineEntry->second.getMap()) {
            RefPointer<LineStyle> style(new LineStyle());
            style->readFromValueMap(entry.getMap());
            lineStyles[id] = style;
        }
    }
    const auto fillEntry = values.find("fill-styles");
    if (fillEntry != values.end()) {
        for (const auto& [id, entry] : fillEntry->second.getMap()) {
            RefPointer<FillStyle> style(new FillStyle());
            style->readFromValueMap(entry.getMap());
            fillStyles[id] = style;
        }
    }

    mTitle = title;
    mLayers = std::move(layers);
    mLayerOrder = layerOrder;
    mRegions = std::move(regions);
    mLineStyles = std::move(lineStyles);
    mFillStyles = std::move(fillStyles);
}

} // namespace ZylInterface
