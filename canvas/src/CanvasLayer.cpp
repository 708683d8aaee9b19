/*
 * Keeps a layer's elements in a table by ID, with a separate list for their drawing order, and
 * names child layers by ID, to be looked up in the canvas's own table. Adding or removing elements
 * changes table and order together and marks the cached draw list stale. Edits also raise the
 * canvas's render cache version, which is how a render cache learns that its texture is out of
 * date. For a frame, Canvas::render calls getRenderOperations, which walks the draw list, applies
 * the tag filter and appends to the caller's list. Hit tests walk the element table instead.
 */
#include "ZylInterface/CanvasLayer.h"

#include <algorithm>
#include <set>

#include "CanvasSupport.h"
#include "ZylEngine/Platform/Guid.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylInterface/Canvas.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

// Keeps the address of the canvas, which incrementVersion follows without a check, so the canvas
// must still exist whenever the layer is edited.
CanvasLayer::CanvasLayer(Canvas& canvas, const std::string& id) : mCanvas(&canvas), mID(id) {}

// Looks for the layer that lists `id` as a child, starting with this one and going down. On false
// `out` keeps its old value, and Canvas::getLayerParentID goes on to its next top layer.
bool CanvasLayer::getLayerParentID(const LayerMap& layers, const std::string& id, std::string& out) const
{
    // Depth first, children in their order, with a stack of its own and each layer asked once.
    std::set<std::string> visited;
    std::vector<const CanvasLayer*> stack{this};
    while (!stack.empty()) {
        const CanvasLayer* layer = stack.back();
        stack.pop_back();
        // A layer reached a second time, through another parent or a cycle, is passed over, so the
        // loop ends even on a tree that loops back.
        if (!visited.insert(layer->getID()).second)
            continue;
        if (layer->mChildLayerOrder.contains(id)) {
            out = layer->getID();
            return true;
        }
        const std::vector<std::string> children = entriesOf(layer->mChildLayerOrder);
        // Pushed in reverse because the stack gives back the last one first: children a, b, c go
        // on as c, b, a, and a is searched next.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            const auto found = layers.find(*child);
            if (found != layers.end() && found->second)
                stack.push_back(found->second.get());
        }
    }
    return false;
}

// CanvasRenderCache::renderIfDirty compares this version with the one it last drew, so a change
// that skips this call can leave an old picture in the cache.
void CanvasLayer::incrementVersion() { mCanvas->incrementRenderCacheVersion(); }

std::string CanvasLayer::addElement(Element* element)
{
    // The ID is new on each call, so adding the same element twice gives two entries, and it is
    // drawn twice.
    const std::string id = ZylEngine::Platform::Guid::generateString();
    mElements[id] = element;
    mElementOrder.addBack(id);
    mDrawListValid = false;
    incrementVersion();
    return id;
}

void CanvasLayer::removeElement(const std::string& id)
{
    mElements.erase(id);
    mElementOrder.remove(id);
    // The draw list holds plain pointers taken from the table. It must be marked stale here, or
    // the next frame could follow a pointer to an element that was just released.
    mDrawListValid = false;
    incrementVersion();
}

void CanvasLayer::clearElements()
{
    mElements.clear();
    mElementOrder.clear();
    mDrawListValid = false;
    incrementVersion();
}

void CanvasLayer::setColor(const Color& color)
{
    mColor = color;
    incrementVersion();
}

void CanvasLayer::setVisible(bool visible)
{
    mVisible = visible;
    incrementVersion();
}

void CanvasLayer::setEffectsEnabled(bool enabled)
{
    mEffectsEnabled = enabled;
    incrementVersion();
}

void CanvasLayer::flagDirty() { incrementVersion(); }

std::string CanvasLayer::convertLayerBlendModeToString(LayerBlendMode mode)
{
    switch (mode) {
    case Colorize:
        return "colorize";
    case Add:
        return "add";
    case Multiply:
        return "multiply";
    default:
        return "normal";
    }
}

// Case does not matter, so "Multiply" and "multiply" give the same mode. Unknown or empty text
// gives Normal rather than an error, and the names must stay in step with
// convertLayerBlendModeToString, or saved layers lose their mode.
CanvasLayer::LayerBlendMode CanvasLayer::convertStringToLayerBlendMode(const std::string& text)
{
    const std::string lower = ZylEngine::Tools::LowerString(text);
    if (lower == "colorize")
        return Colorize;
    if (lower == "add")
        return Add;
    if (lower == "multiply")
        return Multiply;
    return Normal;
}

std::string CanvasLayer::convertLayerMaskModeToString(LayerMaskMode mode)
{
    switch (mode) {
    case Mask:
        return "mask";
    case Stencil:
        return "stencil";
    default:
        return "none";
    }
}

CanvasLayer::LayerMaskMode CanvasLayer::convertStringToLayerMaskMode(const std::string& text)
{
    const std::string lower = ZylEngine::Tools::LowerString(text);
    if (lower == "mask")
        return Mask;
    if (lower == "stencil")
        return Stencil;
    return MaskNone;
}

// Hit tests

bool CanvasLayer::matches(const std::string& id, const Element& element, const Vector2& point,
                          const std::vector<std::string>& include, const std::vector<std::string>& exclude) const
{
    // An empty include list lets every ID through. An ID on both lists is refused, and the
    // geometric test comes last, for the IDs that remain.
    if (!include.empty() && !contains(include, id))
        return false;
    if (contains(exclude, id))
        return false;
    return element.intersects(point, nullptr);
}

// Goes through the table in its own order, not in mElementOrder, so the element found first need
// not be the one drawn first or on top. An empty string means no hit.
std::string CanvasLayer::findFirstElementAtPoint(const Vector2& point, const std::vector<std::string>& include,
                                                 const std::vector<std::string>& exclude) const
{
    for (const auto& [id, element] : mElements)
        if (element && matches(id, *element, point, include, exclude))
            return id;
    return std::string();
}

// Continues a search behind `after`, to step through overlapping elements. If a, b and c all lie
// at the point, in that table order, `after` b gives c, and `after` c gives a with wrap or an
// empty string without. An `after` that is not in the table matches nothing in the loop, which
// leaves the result to wrap. A wrapped search may return `after` itself when it is the sole hit.
std::string CanvasLayer::findNextElementAtPoint(const Vector2& point, const std::string& after,
                                                const std::vector<std::string>& include,
                                                const std::vector<std::string>& exclude, bool wrap) const
{
    bool passed = after.empty();
    for (const auto& [id, element] : mElements) {
        if (id == after) {
            passed = true;
            continue;
        }
        if (passed && element && matches(id, *element, point, include, exclude))
            return id;
    }
    // Mended: the wrapped search used to drop the caller's lists and could return an element
    // the caller had excluded.
    return wrap ? findFirstElementAtPoint(point, include, exclude) : std::string();
}

// Hits are appended and `out` is not cleared, so a caller can collect from several layers into one
// list.
void CanvasLayer::findElementsAtPoint(const Vector2& point, std::vector<std::string>& out,
                                      const std::vector<std::string>& include,
                                      const std::vector<std::string>& exclude) const
{
    for (const auto& [id, element] : mElements)
        if (element && matches(id, *element, point, include, exclude))
            out.push_back(id);
}

// Drawing

const std::vector<Element*>& CanvasLayer::drawList() const
{
    // Rebuilt on the first use after a change, so frames without element changes skip the lookups
    // by ID.
    if (!mDrawListValid) {
        mDrawList.clear();
        for (const std::string& id : entriesOf(mElementOrder)) {
            const auto found = mElements.find(id);
            // An order entry without an element is skipped: a stray ID must not stop a frame.
            if (found != mElements.end() && found->second)
                mDrawList.push_back(found->second.get());
        }
        mDrawListValid = true;
    }
    return mDrawList;
}

void CanvasLayer::getRenderOperations(RenderOperationList& out, ZylGraphics::Brush&, Canvas& canvas,
                                      const ZylEngine::Math::Matrix&, float, const std::vector<std::string>& required,
                                      const std::vector<std::string>& excluded, bool force) const
{
    RefPointer<LineStyle> defaultLineStyle(new LineStyle());
    auto gather = [&](Element& element) {
        // getRenderOperations rebuilds a dirty element itself; a forced rebuild comes first.
        if (force)
            element.buildRenderOperations(canvas.getLineStyles(), defaultLineStyle.get(), canvas.getFillStyles(),
                                          nullptr, canvas.getResourceProvider());
        const RenderOperationList& operations =
            element.getRenderOperations(canvas.getLineStyles(), defaultLineStyle.get(), canvas.getFillStyles(), nullptr,
                                        canvas.getResourceProvider());
        out.insert(out.end(), operations.begin(), operations.end());
    };
    const std::vector<Element*>& elements = drawList();
    out.reserve(out.size() + elements.size());
    // With both tag lists empty the filter is not called at all, and the whole draw list is
    // gathered.
    const bool filtered = !required.empty() || !excluded.empty();
    for (Element* element : elements) {
        if (!filtered || element->filter(required, excluded))
            gather(*element);
    }
    // The temporary element bypasses the tag filter and comes last, so it is drawn over the
    // layer's other elements.
    if (mTemporaryElement)
        gather(*mTemporaryElement);
}

// Document

void CanvasLayer::writeToValueMap(ValueMap& out) const
{
    out["child-layer-order"] = Support::orderToList(mChildLayerOrder);
    ValueMap elements;
    for (const auto& [id, element] : mElements) {
        ValueMap elementMap;
        if (element)
            element->writeToValueMap(elementMap);
        elements[id] = std::move(elementMap);
    }
    out["elements"] = std::move(elements);
    // The order is written as a list of its own because the table does not record it.
    out["element-order"] = Support::orderToList(mElementOrder);
    out["blend-mode"] = convertLayerBlendModeToString(mBlendMode);
    out["mask-mode"] = convertLayerMaskModeToString(mMaskMode);
    out["title"] = mTitle;
    out["color"] = mColor;
    out["visible"] = mVisible;
    out["effects-enabled"] = mEffectsEnabled;
}

void CanvasLayer::readFromValueMap(const ValueMap& values)
{
    // Child IDs are taken unchecked, since the layers they name may not have been read yet.
    // Canvas::readFromValueMap drops the strays and looks for cycles once the whole table is
    // there.
    for (const Variant& child : getValueFromMap(values, "child-layer-order").getList())
        mChildLayerOrder.addBack(child.getString());
    for (const auto& [id, entry] : getValueFromMap(values, "elements").getMap()) {
        const ValueMap& elementMap = entry.getMap();
        RefPointer<Element> element(Support::createByClassName<Element>(elementMap));
        element->readFromValueMap(elementMap);
        mElements[id] = element;
    }
    // Must follow the loop over the elements: the check passed here accepts an ID when mElements
    // already holds it.
    Support::readOrder(
        getValueFromMap(values, "element-order").getList(), mElementOrder,
        [&](const std::string& id) { return mElements.count(id) != 0; }, getClassName(), "readFromValueMap");
    mDrawListValid = false;
    mBlendMode = convertStringToLayerBlendMode(getValueFromMap(values, "blend-mode").getString());
    mMaskMode = convertStringToLayerMaskMode(getValueFromMap(values, "mask-mode").getString());
    mTitle = getValueFromMap(values, "title").getString();
    mColor = getValueFromMap(values, "color").getColor();
    mVisible = getValueFromMap(values, "visible").getBool();
    mEffectsEnabled = getValueFromMap(values, "effects-enabled").getBool();
}

} // namespace ZylInterface
