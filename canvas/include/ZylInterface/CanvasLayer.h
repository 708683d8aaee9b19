#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Color.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Tools/OrderedStringList.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylInterface/Element.h"

namespace ZylInterface {

class Canvas;

/// One layer of a canvas: elements under generated IDs in drawing order, the IDs of its child
/// layers (kept in the canvas's layer table), one temporary element drawn last and never
/// saved, and stored properties (blend and mask mode, colour, visibility, effects flag).
class CanvasLayer : public ZylEngine::Base::RefCounted {
public:
    enum LayerBlendMode : int32_t { Normal = 0, Colorize = 1, Add = 2, Multiply = 3 };
    enum LayerMaskMode : int32_t { MaskNone = 0, Mask = 1, Stencil = 2 };
    using LayerMap = std::map<std::string, ZylEngine::Tools::RefPointer<CanvasLayer>>;
    using ElementMap = std::map<std::string, ZylEngine::Tools::RefPointer<Element>>;

    CanvasLayer(Canvas& canvas, const std::string& id);
    ~CanvasLayer() override = default;
    CanvasLayer(const CanvasLayer&) = delete;
    CanvasLayer& operator=(const CanvasLayer&) = delete;

    static std::string getClassNameStatic() { return "ZylStudioCanvas.CanvasLayer"; }
    virtual std::string getClassName() const { return getClassNameStatic(); }
    const std::string& getID() const { return mID; }
    Canvas& getCanvas() const { return *mCanvas; }

    ZylEngine::Tools::OrderedStringList& getChildLayerOrder() { return mChildLayerOrder; }
    const ZylEngine::Tools::OrderedStringList& getChildLayerOrderConst() const { return mChildLayerOrder; }
    void addChildLayer(const std::string& id) { mChildLayerOrder.addBack(id); }
    void removeChildLayer(const std::string& id) { mChildLayerOrder.remove(id); }
    void clearChildLayers() { mChildLayerOrder.clear(); }
    void moveChildLayerBefore(const std::string& id, const std::string& before)
    {
        mChildLayerOrder.moveBefore(id, before);
    }
    void moveChildLayerAfter(const std::string& id, const std::string& after) { mChildLayerOrder.moveAfter(id, after); }
    /// Depth first: true with this layer's ID when its child order holds the ID, else the
    /// answer of the first child that knows it. Children missing from the table and layers
    /// already visited are skipped, so a damaged tree cannot recurse without end.
    bool getLayerParentID(const LayerMap& layers, const std::string& id, std::string& out) const;

    std::string addElement(Element* element);
    void removeElement(const std::string& id);
    void clearElements();
    Element* getElement(const std::string& id) const { return mElements.at(id).get(); }
    const ElementMap& getElements() const { return mElements; }
    const ZylEngine::Tools::OrderedStringList& getElementOrder() const { return mElementOrder; }
    void setTemporaryElement(Element* element) { mTemporaryElement = element; }
    void clearTemporaryElement() { mTemporaryElement = nullptr; }
    Element* getTemporaryElement() const { return mTemporaryElement.get(); }

    void setTitle(const std::string& title) { mTitle = title; }
    const std::string& getTitle() const { return mTitle; }
    void setColor(const ZylEngine::Math::Color& color);
    const ZylEngine::Math::Color& getColor() const { return mColor; }
    void setVisible(bool visible);
    bool getVisible() const { return mVisible; }
    void setEffectsEnabled(bool enabled);
    bool getEffectsEnabled() const { return mEffectsEnabled; }
    void setBlendMode(LayerBlendMode mode) { mBlendMode = mode; }
    LayerBlendMode getBlendMode() const { return mBlendMode; }
    void setMaskMode(LayerMaskMode mode) { mMaskMode = mode; }
    LayerMaskMode getMaskMode() const { return mMaskMode; }
    void flagDirty();

    static std::string convertLayerBlendModeToString(LayerBlendMode mode);
    static LayerBlendMode convertStringToLayerBlendMode(const std::string& text);
    static std::string convertLayerMaskModeToString(LayerMaskMode mode);
    static LayerMaskMode convertStringToLayerMaskMode(const std::string& text);

    std::string findFirstElementAtPoint(const ZylEngine::Math::Vector2& point, const std::vector<std::string>& include,
                                        const std::vector<std::string>& exclude) const;
    std::string findNextElementAtPoint(const ZylEngine::Math::Vector2& point, const std::string& after,
                                       const std::vector<std::string>& include,
                                       const std::vector<std::string>& exclude, bool wrap) const;
    void findElementsAtPoint(const ZylEngine::Math::Vector2& point, std::vector<std::string>& out,
                             const std::vector<std::string>& include, const std::vector<std::string>& exclude) const;

    /// Appends the cached operations of the listed elements that pass the tag filter (rebuilt
    /// when dirty or forced), then the temporary element's. Order entries without an element
    /// are skipped. Child layers are not visited.
    void getRenderOperations(RenderOperationList& out, ZylGraphics::Brush& brush, Canvas& canvas,
                             const ZylEngine::Math::Matrix& view, float scale, const std::vector<std::string>& required,
                             const std::vector<std::string>& excluded, bool force) const;

    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const;
    /// Reads into this layer; meant for a new layer (the canvas reads whole documents aside).
    /// Element-order entries without an element are dropped with a warning.
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values);

private:
    /// The listed elements in drawing order, resolved once after each change of the table or
    /// the order (order entries without an element left out).
    const std::vector<Element*>& drawList() const;
    bool matches(const std::string& id, const Element& element, const ZylEngine::Math::Vector2& point,
                 const std::vector<std::string>& include, const std::vector<std::string>& exclude) const;
    void incrementVersion();

    Canvas* mCanvas;
    std::string mID;
    ZylEngine::Tools::OrderedStringList mChildLayerOrder;
    ElementMap mElements;
    ZylEngine::Tools::OrderedStringList mElementOrder;
    ZylEngine::Tools::RefPointer<Element> mTemporaryElement;
    LayerBlendMode mBlendMode = Normal;
    LayerMaskMode mMaskMode = MaskNone;
    std::string mTitle;
    ZylEngine::Math::Color mColor;
    bool mVisible = true;
    bool mEffectsEnabled = false;
    mutable std::vector<Element*> mDrawList;
    mutable bool mDrawListValid = false;
};

} // namespace ZylInterface
