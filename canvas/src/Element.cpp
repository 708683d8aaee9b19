/*
 * Common part of the canvas elements: style choice, handle editing, building, hit testing, tags
 * and the document form. The public editing methods call a matching on... hook, which does the
 * element's own work, and flag the element dirty. getRenderOperations rebuilds a dirty element;
 * the build empties the shared lists, lets the hook fill them through helpers such as
 * buildLineStyle and buildFillStyle, and takes the bounds from the collision triangles. intersects
 * tests those same triangles, so it depends on an earlier build.
 */
#include "ZylInterface/Element.h"

#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Tools/StringTools.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

// The list is emptied first so that the hook can simply append, and the dirty flag is cleared only
// once the hook has returned.
void ElementHandles::buildRenderOperations(const std::vector<std::string>& selected, float scale)
{
    mRenderOperations.clear();
    onBuildRenderOperations(selected, scale);
    mDirty = false;
}

// Styles

void Element::setLineStyleCanvas(const std::string& id)
{
    // The canvas and the resource provider share mLineStyleID, so switching between them replaces
    // the ID. A custom style set earlier is kept, and is still written to the document.
    mLineStyleSource = Canvas;
    mLineStyleID = id;
}

void Element::setLineStyleResourceProvider(const std::string& id)
{
    mLineStyleSource = ResourceProvider;
    mLineStyleID = id;
}

void Element::setLineStyleResource(const std::string& resourceId)
{
    mLineStyleSource = Resource;
    mLineStyleResourceID = resourceId;
}

void Element::setLineStyleCustom(LineStyle* style)
{
    mLineStyleSource = Custom;
    mCustomLineStyle = style;
}

// Finds the style for the chosen source. Null for None means that no line is wanted, whereas an ID
// that is not found, a missing provider or an unset custom style falls back to the default, which
// may itself be null. The pointer stays owned by the map, provider or element it came from.
LineStyle* Element::getLineStyle(const LineStyleMap& styles, LineStyle* defaultStyle,
                                 CanvasResourceProvider* provider) const
{
    switch (mLineStyleSource) {
    case None:
        return nullptr;
    case Canvas: {
        const auto found = styles.find(mLineStyleID);
        return found != styles.end() ? found->second.get() : defaultStyle;
    }
    case ResourceProvider: {
        LineStyle* style = provider ? provider->getLineStyle(mLineStyleID) : nullptr;
        return style ? style : defaultStyle;
    }
    case Custom:
        return mCustomLineStyle ? mCustomLineStyle.get() : defaultStyle;
    default:
        return defaultStyle;
    }
}

void Element::setFillStyleCanvas(const std::string& id)
{
    mFillStyleSource = Canvas;
    mFillStyleID = id;
}

void Element::setFillStyleResourceProvider(const std::string& id)
{
    mFillStyleSource = ResourceProvider;
    mFillStyleID = id;
}

void Element::setFillStyleResource(const std::string& resourceId)
{
    mFillStyleSource = Resource;
    mFillStyleResourceID = resourceId;
}

void Element::setFillStyleCustom(FillStyle* style)
{
    mFillStyleSource = Custom;
    mCustomFillStyle = style;
}

// Follows the same rules as getLineStyle: None gives null, and a failed lookup gives the default.
FillStyle* Element::getFillStyle(const FillStyleMap& styles, FillStyle* defaultStyle,
                                 CanvasResourceProvider* provider) const
{
    switch (mFillStyleSource) {
    case None:
        return nullptr;
    case Canvas: {
        const auto found = styles.find(mFillStyleID);
        return found != styles.end() ? found->second.get() : defaultStyle;
    }
    case ResourceProvider: {
        FillStyle* style = provider ? provider->getFillStyle(mFillStyleID) : nullptr;
        return style ? style : defaultStyle;
    }
    case Custom:
        return mCustomFillStyle ? mCustomFillStyle.get() : defaultStyle;
    default:
        return defaultStyle;
    }
}

// Handle editing

void Element::move(const Vector2& offset)
{
    onMove(offset);
    flagDirty();
}

// The hook runs once per entry, so an ID listed twice is moved twice. The element is flagged once
// at the end, even for an empty list.
void Element::moveHandles(const std::vector<std::string>& ids, const Vector2& offset)
{
    for (const std::string& id : ids)
        onMoveHandle(id, offset);
    flagDirty();
}

void Element::moveHandle(const std::string& id, const Vector2& offset)
{
    onMoveHandle(id, offset);
    flagDirty();
}

void Element::scaleHandleSize(const std::string& id, float factor)
{
    onScaleHandleSize(id, factor);
    flagDirty();
}

// An ID listed twice goes through the hook twice, which matters for a relative change like this
// one.
void Element::scaleHandleSize(const std::vector<std::string>& ids, float factor)
{
    for (const std::string& id : ids)
        onScaleHandleSize(id, factor);
    flagDirty();
}

void Element::adjustHandleSize(const std::string& id, float amount)
{
    onAdjustHandleSize(id, amount);
    flagDirty();
}

void Element::adjustHandleSize(const std::vector<std::string>& ids, float amount)
{
    for (const std::string& id : ids)
        onAdjustHandleSize(id, amount);
    flagDirty();
}

void Element::setHandleSize(const std::string& id, float size)
{
    onSetHandleSize(id, size);
    flagDirty();
}

void Element::setHandleSize(const std::vector<std::string>& ids, float size)
{
    for (const std::string& id : ids)
        onSetHandleSize(id, size);
    flagDirty();
}

void Element::setHandleColor(const std::string& id, const Color& color)
{
    onSetHandleColor(id, color);
    flagDirty();
}

void Element::setHandleColor(const std::vector<std::string>& ids, const Color& color)
{
    for (const std::string& id : ids)
        onSetHandleColor(id, color);
    flagDirty();
}

void Element::setHandleMode(const std::string& id, Point2D::PointHandleMode mode, bool createHandles)
{
    onSetHandleMode(id, mode, createHandles);
    flagDirty();
}

// A plain query: the two strings the hook asks for are thrown away, and the element is not flagged
// dirty.
bool Element::getPointHasMirroredHandles(const std::string& id)
{
    std::string left, right;
    return onGetPointHasMirroredHandles(id, left, right);
}

bool Element::deleteHandle(const std::string& id)
{
    // Flagged before the hook because its result is returned directly; the element is rebuilt even
    // when the hook reports false.
    flagDirty();
    return onDeleteHandle(id);
}

void Element::clearHandles()
{
    onClearHandles();
    flagDirty();
}

// Building and hit testing

void Element::buildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                    const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                    CanvasResourceProvider* provider)
{
    // Bounds, triangles and operations are reset together, since the helpers called from the hook
    // only append and a rebuild would otherwise keep the old shape as well.
    mBounds = RenderOperation::emptyBounds();
    mCollisionTriangles.clear();
    mRenderOperations.clear();
    onBuildRenderOperations(lineStyles, defaultLineStyle, fillStyles, defaultFillStyle, provider);
    // Mended: the bounds used to be those of the last operation built (an outlined, filled
    // shape reported only its fill). They are the union over every operation's triangles.
    Rectangle bounds = RenderOperation::emptyBounds();
    // Triangles with corners (0, 0), (10, 0), (0, 5) and (8, 2), (20, 2), (8, 9) give bounds from
    // (0, 0) to (20, 9). Without any triangles the bounds stay empty.
    for (const Triangle& triangle : mCollisionTriangles) {
        bounds.extend(Vector2(triangle.p0.x, triangle.p0.y));
        bounds.extend(Vector2(triangle.p1.x, triangle.p1.y));
        bounds.extend(Vector2(triangle.p2.x, triangle.p2.y));
    }
    // Replaces whatever the hook may have put into mBounds.
    mBounds = bounds;
    // Cleared last, so a flagDirty made by the hook during the build does not cause another one.
    mDirty = false;
}

// While the element is not dirty, the arguments go unused and the list of the last build is
// returned, so a changed style shows only after the element is flagged. The reference points at
// the element's own list, which the next build rewrites.
const RenderOperationList& Element::getRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle,
                                                        const FillStyleMap& fillStyles, FillStyle* defaultFillStyle,
                                                        CanvasResourceProvider* provider)
{
    if (getDirty())
        buildRenderOperations(lineStyles, defaultLineStyle, fillStyles, defaultFillStyle, provider);
    return mRenderOperations;
}

// For use inside onBuildRenderOperations: appends the line's operations and collision triangles to
// the element's lists. The style's own bounds land in a local and are dropped, because
// buildRenderOperations works them out from the triangles afterwards.
void Element::buildLineStyle(const LineStyle& style, const std::vector<Point2D>& points, bool closed,
                             bool skipStartCap, bool skipEndCap, const std::string& seedKey,
                             const std::string& seedPath)
{
    Rectangle last = RenderOperation::emptyBounds();
    style.buildRenderOperations(points, closed, skipStartCap, skipEndCap, mRenderOperations, &mCollisionTriangles,
                                &last, seedKey, seedPath);
}

// Fill counterpart of buildLineStyle. Calling both from one hook adds up, so an outlined and
// filled shape can be hit on either part.
void Element::buildFillStyle(const FillStyle& style, const FillTriangleList& triangles)
{
    Rectangle last = RenderOperation::emptyBounds();
    style.buildRenderOperations(triangles, mRenderOperations, &mCollisionTriangles, &last, std::string());
}

// Hit test against the triangles of the last build. It does not rebuild, so a dirty element is
// tested with its former shape, and one that was never built is never hit.
bool Element::intersects(const Vector2& point, const Matrix* transform) const
{
    // The point is lifted to z 1 and the ray points down the z axis, so it meets triangles lying
    // flat at z 0 straight below the point.
    const ZylEngine::Math::Ray ray(Vector3(point.x, point.y, 1.0f), Vector3(0.0f, 0.0f, -5.0f));
    // Without a transform the identity is used, which takes the triangles where they are.
    const Matrix matrix = transform ? *transform : Matrix(true);
    Vector3 hit, normal;
    for (const Triangle& triangle : mCollisionTriangles) {
        if (triangle.rayIntersect(ray, matrix, false, hit, normal))
            return true;
    }
    return false;
}

// Tags

void Element::addTag(const std::string& tag)
{
    // Tags are compared without regard to case and the first spelling stays: adding "Red" and then
    // "red" leaves just "Red".
    if (!hasTag(tag))
        mTags.push_back(tag);
}

void Element::removeTag(const std::string& tag)
{
    const std::string lower = ZylEngine::Tools::LowerString(tag);
    // Both sides are lowered, so removing "RED" also takes out a tag stored as "Red".
    std::erase_if(mTags, [&](const std::string& t) { return ZylEngine::Tools::LowerString(t) == lower; });
}

bool Element::hasTag(const std::string& tag) const
{
    const std::string lower = ZylEngine::Tools::LowerString(tag);
    for (const std::string& t : mTags)
        if (ZylEngine::Tools::LowerString(t) == lower)
            return true;
    return false;
}

// Passes when the element has all required tags and none of the excluded ones. Empty lists demand
// nothing, and a tag named in both lists makes the result false either way. With tags a and b,
// requiring a and excluding c passes, while excluding b fails.
bool Element::filter(const std::vector<std::string>& required, const std::vector<std::string>& excluded) const
{
    for (const std::string& tag : required)
        if (!hasTag(tag))
            return false;
    for (const std::string& tag : excluded)
        if (hasTag(tag))
            return false;
    return true;
}

// These words are stored in documents, so they must match the ones convertStringToStyleSource
// reads; a word changed on one side alone would come back as Default.
std::string Element::convertStyleSourceToString(StyleSource source)
{
    switch (source) {
    case None:
        return "none";
    case Canvas:
        return "canvas";
    case ResourceProvider:
        return "resource-provider";
    case Resource:
        return "resource";
    case Custom:
        return "custom";
    default:
        return "default";
    }
}

Element::StyleSource Element::convertStringToStyleSource(const std::string& text)
{
    const std::string lower = ZylEngine::Tools::LowerString(text);
    if (lower == "none")
        return None;
    if (lower == "canvas")
        return Canvas;
    if (lower == "resource")
        return Resource;
    if (lower == "custom")
        return Custom;
    if (lower == "resource-provider")
        return ResourceProvider;
    // Takes "default" itself as well as any word not known here, so an unfamiliar source does not
    // stop a document from being read.
    return Default;
}

// Document

void Element::writeToValueMap(ValueMap& out) const
{
    // The reader needs this key: createByClassName uses it to make an object of the right class
    // before readFromValueMap fills it.
    out["_class-name"] = getClassName();
    out["line-style-source"] = convertStyleSourceToString(mLineStyleSource);
    out["line-style-id"] = mLineStyleID;
    out["line-style-resource-id"] = mLineStyleResourceID;
    // Written whenever a custom style is held, even if another source is chosen at the moment, so
    // it survives a reload.
    if (mCustomLineStyle) {
        ValueMap custom;
        mCustomLineStyle->writeToValueMap(custom);
        out["line-style-custom"] = std::move(custom);
    }
    out["fill-style-source"] = convertStyleSourceToString(mFillStyleSource);
    out["fill-style-id"] = mFillStyleID;
    out["fill-style-resource-id"] = mFillStyleResourceID;
    if (mCustomFillStyle) {
        // Mended: the custom fill style used to be written as an empty map and was lost.
        ValueMap custom;
        mCustomFillStyle->writeToValueMap(custom);
        out["fill-style-custom"] = std::move(custom);
    }
    // Comes last, so a key the hook sets replaces one of the same name from above; its keys should
    // differ from those here.
    onWriteToValueMap(out);
}

// Reads everything into locals before any member is set, so an exception on the way leaves the
// element's style settings as they were. Custom styles missing from the map keep their present
// value.
void Element::readFromValueMap(const ValueMap& values)
{
    const StyleSource lineSource =
        convertStringToStyleSource(getValueFromMap(values, "line-style-source").getString());
    const std::string lineId = getValueFromMap(values, "line-style-id").getString();
    const std::string lineResourceId = getValueFromMap(values, "line-style-resource-id").getString();
    const StyleSource fillSource =
        convertStringToStyleSource(getValueFromMap(values, "fill-style-source").getString());
    const std::string fillId = getValueFromMap(values, "fill-style-id").getString();
    const std::string fillResourceId = getValueFromMap(values, "fill-style-resource-id").getString();
    // Mended: the custom styles were written but never read, so a custom stroke or fill fell
    // back to the default style after a reload. Both are read when present.
    ZylEngine::Tools::RefPointer<LineStyle> customLine = mCustomLineStyle;
    const auto line = values.find("line-style-custom");
    if (line != values.end()) {
        // A new object is filled rather than the present one, so a read that fails halfway does
        // not leave the style in use partly changed.
        customLine = new LineStyle();
        customLine->readFromValueMap(line->second.getMap());
    }
    ZylEngine::Tools::RefPointer<FillStyle> customFill = mCustomFillStyle;
    const auto fill = values.find("fill-style-custom");
    if (fill != values.end()) {
        const ValueMap& fillMap = fill->second.getMap();
        // An empty map is what older documents wrote for any custom fill: nothing to read.
        if (!fillMap.empty()) {
            customFill = new FillStyle();
            customFill->readFromValueMap(fillMap);
        }
    }
    // Runs before the assignments below so that a throwing hook also leaves the style members
    // untouched. The hook therefore still sees the former styles.
    onReadFromValueMap(values);
    mLineStyleSource = lineSource;
    mLineStyleID = lineId;
    mLineStyleResourceID = lineResourceId;
    mCustomLineStyle = customLine;
    mFillStyleSource = fillSource;
    mFillStyleID = fillId;
    mFillStyleResourceID = fillResourceId;
    mCustomFillStyle = customFill;
}

} // namespace ZylInterface
