/*
 * Gives canvas shapes a common frame: public entry points that reach the concrete shape through
 * protected hooks, and a cache of what the shape draws. Drawing goes through
 * getRenderOperations(), which rebuilds operations, collision triangles and bounds together, and
 * only while the dirty flag is up. Styles are held as a source plus an ID or an own style; the
 * tables, default and provider to look them up in arrive with each build. intersects() and
 * getBounds() read what the last build left, so a build has to come first. ElementHandles is a
 * second cache with its own dirty flag, for the editing overlay.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Base/Object.h"
#include "ZylEngine/Math/Matrix.h"
#include "ZylEngine/Math/Rectangle.h"
#include "ZylEngine/Math/Triangle.h"
#include "ZylInterface/FillStyle.h"
#include "ZylInterface/LineStyle.h"
#include "ZylInterface/Point2D.h"
#include "ZylInterface/RenderOperation.h"

namespace ZylInterface {

using LineStyleMap = std::map<std::string, ZylEngine::Tools::RefPointer<LineStyle>>;
using FillStyleMap = std::map<std::string, ZylEngine::Tools::RefPointer<FillStyle>>;

/// Supplies line and fill styles by ID to the elements of a canvas; implemented by the host.
class CanvasResourceProvider {
public:
    virtual ~CanvasResourceProvider() = default;
    virtual LineStyle* getLineStyle(const std::string& id) = 0;
    virtual FillStyle* getFillStyle(const std::string& id) = 0;
};

/// The editing overlay of an element: a cache of render operations for the selected handles.
class ElementHandles : public ZylEngine::Base::RefCounted {
public:
    ElementHandles() = default;
    ElementHandles(const ElementHandles& other) = default;
    ElementHandles& operator=(const ElementHandles& other) = default;
    ~ElementHandles() override = default;

    // Neither the selection nor the scale is stored here, so the cache cannot notice that one of
    // them changed. Call flagDirty() or build again when the user selects another handle or the
    // zoom changes.
    void buildRenderOperations(const std::vector<std::string>& selected, float scale);
    // Returns the list as it stands without looking at mDirty, unlike
    // Element::getRenderOperations(); check getDirty() and build first.
    const RenderOperationList& getRenderOperations() const { return mRenderOperations; }
    void flagDirty() { mDirty = true; }
    bool getDirty() const { return mDirty; }

protected:
    // There is no output parameter: the subclass puts its operations into mRenderOperations.
    virtual void onBuildRenderOperations(const std::vector<std::string>& selected, float scale) = 0;

    // Starts true so that the first check asks for a build although nothing has been flagged yet.
    bool mDirty = true;
    RenderOperationList mRenderOperations;
};

/// A shape of a canvas layer: where its stroke and fill styles come from, the cache of its
/// render operations with the triangles and bounds of the built geometry, its handle editing
/// (forwarded to the shape's hooks), its tags and its part of the canvas document.
class Element : public ZylEngine::Base::Object {
public:
    // The enumerators are unscoped, so inside Element and its subclasses the plain name Canvas
    // means the value 2 and hides the class; write ZylInterface::Canvas there for the type.
    enum StyleSource : int32_t { None = 0, Default = 1, Canvas = 2, ResourceProvider = 3, Resource = 4, Custom = 5 };

    Element() = default;
    // Cache, triangles, bounds and dirty flag are copied along with the styles. A copy of a clean
    // element therefore starts clean and draws the copied operations until it is flagged.
    Element(const Element& other) = default;
    Element& operator=(const Element& other) = default;
    ~Element() override = default;

    void getValueList(std::vector<ObjectValueEntry>& entries) const override { onGetValueList(entries); }
    // Does not raise the dirty flag itself; a shape whose named value affects its geometry or look
    // has to do so in onSetValue().
    void setValue(const std::string& name, const ZylEngine::Tools::Variant& value) override { onSetValue(name, value); }
    ZylEngine::Tools::Variant getValue(const std::string& name) const override { return onGetValue(name); }
    using ZylEngine::Base::Object::writeToValueMap;
    // Overriding this overload alone would hide the base class's other ones; the using declaration
    // keeps them callable on an element.
    void writeToValueMap(ZylEngine::Tools::ValueMap& out) const override;
    void readFromValueMap(const ZylEngine::Tools::ValueMap& values) override;

    // Changes the source only: IDs and a custom style set earlier stay stored, and the cache is
    // not flagged. Call flagDirty() afterwards, or a clean element goes on returning operations
    // built with the former style.
    virtual void setLineStyleNone() { mLineStyleSource = None; }
    virtual void setLineStyleDefault() { mLineStyleSource = Default; }
    virtual void setLineStyleCanvas(const std::string& id);
    virtual void setLineStyleResourceProvider(const std::string& id);
    virtual void setLineStyleResource(const std::string& resourceId);
    virtual void setLineStyleCustom(LineStyle* style);
    virtual LineStyle* getLineStyle(const LineStyleMap& styles, LineStyle* defaultStyle,
                                    CanvasResourceProvider* provider) const;
    // Returns the stored custom style whatever the source is, so a non-null result does not mean
    // the element draws with it; getLineStyleSource() tells that.
    virtual LineStyle* getCustomLineStyle() const { return mCustomLineStyle.get(); }
    virtual StyleSource getLineStyleSource() const { return mLineStyleSource; }
    virtual void setFillStyleNone() { mFillStyleSource = None; }
    virtual void setFillStyleDefault() { mFillStyleSource = Default; }
    virtual void setFillStyleCanvas(const std::string& id);
    virtual void setFillStyleResourceProvider(const std::string& id);
    virtual void setFillStyleResource(const std::string& resourceId);
    virtual void setFillStyleCustom(FillStyle* style);
    virtual FillStyle* getFillStyle(const FillStyleMap& styles, FillStyle* defaultStyle,
                                    CanvasResourceProvider* provider) const;
    virtual FillStyle* getCustomFillStyle() const { return mCustomFillStyle.get(); }
    virtual StyleSource getFillStyleSource() const { return mFillStyleSource; }

    virtual ElementHandles* getElementHandles() = 0;
    virtual std::string selectHandleAtPoint(const ZylEngine::Math::Vector2& point, int tolerance) = 0;
    virtual void move(const ZylEngine::Math::Vector2& offset);
    virtual void moveHandles(const std::vector<std::string>& ids, const ZylEngine::Math::Vector2& offset);
    virtual void moveHandle(const std::string& id, const ZylEngine::Math::Vector2& offset);
    virtual void scaleHandleSize(const std::string& id, float factor);
    virtual void scaleHandleSize(const std::vector<std::string>& ids, float factor);
    virtual void adjustHandleSize(const std::string& id, float amount);
    virtual void adjustHandleSize(const std::vector<std::string>& ids, float amount);
    virtual void setHandleSize(const std::string& id, float size);
    virtual void setHandleSize(const std::vector<std::string>& ids, float size);
    virtual void setHandleColor(const std::string& id, const ZylEngine::Math::Color& color);
    virtual void setHandleColor(const std::vector<std::string>& ids, const ZylEngine::Math::Color& color);
    virtual ZylEngine::Math::Color getHandleColor(const std::string& id) { return onGetHandleColor(id); }
    virtual void setHandleMode(const std::string& id, Point2D::PointHandleMode mode, bool createHandles);
    virtual Point2D::PointHandleMode getHandleMode(const std::string& id) { return onGetHandleMode(id); }
    virtual bool getPointHasMirroredHandles(const std::string& id, std::string& left, std::string& right)
    {
        return onGetPointHasMirroredHandles(id, left, right);
    }
    virtual bool getPointHasMirroredHandles(const std::string& id);
    virtual bool deleteHandle(const std::string& id);
    // Subclasses may replace this entry point as well as the hook: CompositeShape2D overrides it
    // directly, and its version does not go through onClearHandles().
    virtual void clearHandles();
    // Only marks the cache; the work waits for the next getRenderOperations(). Three edits
    // followed by one draw cost one rebuild, not three.
    virtual void flagDirty() { mDirty = true; }
    virtual bool getDirty() const { return mDirty; }

    /// Rebuilds the cache: bounds emptied, triangles and operations cleared, the shape's
    /// build, then clean. The bounds are the union over every operation built.
    void buildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                               const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                               CanvasResourceProvider* provider);
    /// The cache, rebuilt first when dirty.
    const RenderOperationList& getRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                                   const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                                   CanvasResourceProvider* provider);
    /// Whether a ray from (x, y, 1) straight down meets a front face of the built geometry.
    bool intersects(const ZylEngine::Math::Vector2& point, const ZylEngine::Math::Matrix* transform) const;
    // Not refreshed on demand: while the element is dirty this is still the extent of the previous
    // build.
    ZylEngine::Math::Rectangle getBounds() const { return mBounds; }
    // The reference is to the live list, which the next build clears and refills; copy it to keep
    // the triangles across a build.
    const std::vector<ZylEngine::Math::Triangle>& getCollisionTriangles() const { return mCollisionTriangles; }

    void addTag(const std::string& tag);
    void removeTag(const std::string& tag);
    void clearTags() { mTags.clear(); }
    bool hasTag(const std::string& tag) const;
    const std::vector<std::string>& getTags() const { return mTags; }
    bool filter(const std::vector<std::string>& required, const std::vector<std::string>& excluded) const;

    static std::string convertStyleSourceToString(StyleSource source);
    static StyleSource convertStringToStyleSource(const std::string& text);

protected:
    // Runs with operations, triangles and bounds already emptied, so a shape only adds to them.
    // The dirty flag is lowered after the hook returns, which means a flagDirty() made in here is
    // lost.
    virtual void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                         const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                         CanvasResourceProvider* provider) = 0;
    virtual void onMove(const ZylEngine::Math::Vector2& offset) = 0;
    virtual void onMoveHandle(const std::string& id, const ZylEngine::Math::Vector2& offset) = 0;
    virtual void onScaleHandleSize(const std::string& id, float factor) = 0;
    virtual void onAdjustHandleSize(const std::string& id, float amount) = 0;
    virtual void onSetHandleSize(const std::string& id, float size) = 0;
    virtual void onSetHandleColor(const std::string& id, const ZylEngine::Math::Color& color) = 0;
    virtual ZylEngine::Math::Color onGetHandleColor(const std::string& id) = 0;
    virtual void onSetHandleMode(const std::string& id, Point2D::PointHandleMode mode, bool createHandles) = 0;
    virtual Point2D::PointHandleMode onGetHandleMode(const std::string& id) = 0;
    virtual bool onGetPointHasMirroredHandles(const std::string& id, std::string& left, std::string& right) = 0;
    virtual bool onDeleteHandle(const std::string& id) = 0;
    virtual bool onClearHandles() = 0;
    virtual void onGetValueList(std::vector<ObjectValueEntry>& entries) const = 0;
    virtual void onSetValue(const std::string& name, const ZylEngine::Tools::Variant& value) = 0;
    virtual ZylEngine::Tools::Variant onGetValue(const std::string& name) const = 0;
    // Pairs with onReadFromValueMap(): a key that only the shape knows is lost on loading unless
    // that hook reads it back.
    virtual void onWriteToValueMap(ZylEngine::Tools::ValueMap& out) const = 0;
    virtual void onReadFromValueMap(const ZylEngine::Tools::ValueMap& values) = 0;

    /// The line style's build with this element's cache, triangles and bounds; the bounds grow.
    void buildLineStyle(const LineStyle& style, const std::vector<Point2D>& points, bool closed, bool skipStartCap,
                        bool skipEndCap, const std::string& seedKey, const std::string& seedPath);
    /// The fill style's build with this element's cache, triangles and bounds; the bounds grow.
    void buildFillStyle(const FillStyle& style, const FillTriangleList& triangles);

    // Says which of the style fields below counts. An ID alone is ambiguous, since the Canvas and
    // ResourceProvider sources are both set with one.
    StyleSource mLineStyleSource = Default;
    std::string mLineStyleID;
    std::string mLineStyleResourceID;
    ZylEngine::Tools::RefPointer<LineStyle> mCustomLineStyle;
    StyleSource mFillStyleSource = Default;
    std::string mFillStyleID;
    std::string mFillStyleResourceID;
    ZylEngine::Tools::RefPointer<FillStyle> mCustomFillStyle;
    RenderOperationList mRenderOperations;
    bool mDirty = true;
    // Winding matters, as intersects() counts front faces only: a triangle listed in the opposite
    // order is not hit from above.
    std::vector<ZylEngine::Math::Triangle> mCollisionTriangles;
    // Grows with each stroke or fill of a build: a stroke spanning x 0 to 10 and then a fill
    // spanning 2 to 30 leave 0 to 30. Emptying it before the build is what lets it shrink again.
    ZylEngine::Math::Rectangle mBounds;
    std::vector<std::string> mTags;
};

} // namespace ZylInterface
