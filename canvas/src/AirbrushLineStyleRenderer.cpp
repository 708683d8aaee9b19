/*
 * Draws a stroke as a soft band: colour and opacity run from the centre line through a mid line to
 * the outer edge on both sides, carried by vertex colours and not by a texture. A build turns each
 * stroke point into a five-position cross-section, joins neighbouring sections with triangles,
 * adds half-disc caps when the end style is round, and hands the whole stream to a single render
 * operation. The settings that shape the gradient are reached by property name for editing and by
 * separate map keys for saving. Building is const and changes none of them.
 */
#include "ZylInterface/AirbrushLineStyleRenderer.h"

#include <cmath>

#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Tools/StringTools.h"

#include "CanvasSupport.h"
#include "ZylEngine/Platform/Timer.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

namespace {

/// The five cross-section positions of a stroke point and their colours.
struct CrossSection {
    // Listed from one edge of the band to the other; the minus side lies against the point's
    // tangent vector, the plus side along it.
    Vector2 outerMinus, midMinus, centre, midPlus, outerPlus;
    // Three colours serve five positions because the gradient is symmetric about the centre.
    Color outer, mid, inner;
};

/// Mended: the phase timing of a build used to be written to the log on every build (five
/// lines per stroke, and a build without a log service failed at its first line). It is now
/// written in debug builds only, and only when the core has a log.
class PhaseTimer {
public:
    // With NDEBUG defined this does nothing, and the cast only keeps the unused parameter from
    // raising a warning.
    void lap(const char* phase)
    {
#ifndef NDEBUG
        Support::logEvent(phase + ZylEngine::Tools::FloatToString(float(mTimer.getDeltaSeconds(true)), 6));
#else
        (void)phase;
#endif
    }

private:
#ifndef NDEBUG
    ZylEngine::Platform::Timer mTimer;
#endif
};

} // namespace

// The map is ignored here; saved settings are taken in by onReadFromValueMap.
void* AirbrushLineStyleRenderer::factory(const ValueMap&) { return new AirbrushLineStyleRenderer(); }

std::string AirbrushLineStyleRenderer::convertEndPointStyleToString(EndPointStyle style)
{
    return style == Round ? "Round" : "Straight";
}

AirbrushLineStyleRenderer::EndPointStyle AirbrushLineStyleRenderer::convertStringToEndPointStyle(const std::string& text)
{
    // Case does not matter, and any text other than "round", including an empty one, gives
    // Straight.
    return ZylEngine::Tools::LowerString(text) == "round" ? Round : Straight;
}

void AirbrushLineStyleRenderer::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    // The enum choices must keep the spelling of convertEndPointStyleToString, and the first
    // argument of each entry must match the names compared in onSetValue and onGetValue.
    entries.emplace_back("EndPointStyle", "enum|Straight|Round", "End Point Style", "Attributes");
    entries.emplace_back("MidPoint", "float|0.1|0|1", "Mid Point Position", "Attributes");
    entries.emplace_back("InnerOpacity", "float|0.1|0|1", "Inner Opacity", "Attributes");
    entries.emplace_back("MidPointOpacity", "float|0.1|0|1", "Mid Point Opacity", "Attributes");
    entries.emplace_back("OuterOpacity", "float|0.1|0|1", "Outer Opacity", "Attributes");
}

// A name that matches no branch is ignored and leaves the renderer unchanged.
void AirbrushLineStyleRenderer::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "MidPoint")
        mMidPoint = value.getAsFloat();
    else if (name == "InnerOpacity")
        mInnerOpacity = value.getAsFloat();
    else if (name == "MidPointOpacity")
        mMidPointOpacity = value.getAsFloat();
    else if (name == "OuterOpacity")
        mOuterOpacity = value.getAsFloat();
    else if (name == "EndPointStyle")
        mEndPointStyle = convertStringToEndPointStyle(value.getAsString());
}

Variant AirbrushLineStyleRenderer::onGetValue(const std::string& name) const
{
    if (name == "MidPoint")
        return Variant(mMidPoint);
    if (name == "InnerOpacity")
        return Variant(mInnerOpacity);
    if (name == "MidPointOpacity")
        return Variant(mMidPointOpacity);
    if (name == "OuterOpacity")
        return Variant(mOuterOpacity);
    if (name == "EndPointStyle")
        return Variant(convertEndPointStyleToString(mEndPointStyle));
    return Variant();
}

// The size and override colour fields are saved here too, although onGetValueList does not list
// them. The keys differ from the property names ("mid-point" against "MidPoint") and must stay the
// same as those in onReadFromValueMap.
void AirbrushLineStyleRenderer::onWriteToValueMap(ValueMap& out) const
{
    out["_class-name"] = getClassName();
    out["end-point-style"] = convertEndPointStyleToString(mEndPointStyle);
    out["inner-opacity"] = mInnerOpacity;
    out["mid-point-opacity"] = mMidPointOpacity;
    out["mid-point"] = mMidPoint;
    out["outer-opacity"] = mOuterOpacity;
    out["size-multiplier"] = mSizeMultiplier;
    out["size-offset"] = mSizeOffset;
    out["override-color-enabled"] = mColorOverrideEnabled;
    out["override-color"] = mOverrideColor;
}

// Each field is assigned without testing whether its key is present, so restoring a renderer
// faithfully needs the full set of keys that onWriteToValueMap writes.
void AirbrushLineStyleRenderer::onReadFromValueMap(const ValueMap& values)
{
    mEndPointStyle = convertStringToEndPointStyle(getValueFromMap(values, "end-point-style").getString());
    mInnerOpacity = getValueFromMap(values, "inner-opacity").getFloat();
    mMidPointOpacity = getValueFromMap(values, "mid-point-opacity").getFloat();
    mMidPoint = getValueFromMap(values, "mid-point").getFloat();
    mOuterOpacity = getValueFromMap(values, "outer-opacity").getFloat();
    mSizeMultiplier = getValueFromMap(values, "size-multiplier").getFloat();
    mSizeOffset = getValueFromMap(values, "size-offset").getFloat();
    mColorOverrideEnabled = getValueFromMap(values, "override-color-enabled").getBool();
    mOverrideColor = getValueFromMap(values, "override-color").getColor();
}

void AirbrushLineStyleRenderer::onBuildRenderOperations(const std::vector<Point2D>& points, bool closed,
                                                        bool skipStartCap, bool skipEndCap, RenderOperationList& out,
                                                        std::vector<Triangle>* collision, Rectangle* bounds) const
{
    PhaseTimer timer;
    ZylEngine::Tools::RefPointer<RenderOperation> operation(new RenderOperation());
    operation->initializeVertexDeclaration();
    timer.lap("InitializeVertexDeclaration: ");
    operation->initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    timer.lap("Initialize Material: ");

    ZylEngine::IO::MemoryStream stream(0);
    // Half width is (multiplier * size + offset) * tangent scalar. With multiplier 1, size 10,
    // offset 0, scalar 1, a unit tangent and a mid point of 0.5, the outer positions lie 10 from
    // the centre and the mid ones 5, a band 20 wide. The result depends on the point alone, so two
    // segments sharing a point get identical edges and leave no gap.
    auto section = [&](const Point2D& p) {
        const float w = (mSizeMultiplier * p.getSize() + mSizeOffset) * p.getTangentScalar();
        const Vector2& t = p.getTangent();
        const Vector2& at = p.getPosition();
        const Color c = mColorOverrideEnabled ? mOverrideColor : p.getColor();
        CrossSection s;
        s.outerMinus = at - t * w;
        s.midMinus = at - t * (w * mMidPoint);
        s.centre = at;
        s.midPlus = at + t * (w * mMidPoint);
        s.outerPlus = at + t * w;
        s.outer = c * Color(1.0f, 1.0f, 1.0f, mOuterOpacity);
        s.mid = c * Color(1.0f, 1.0f, 1.0f, mMidPointOpacity);
        s.inner = c * Color(1.0f, 1.0f, 1.0f, mInnerOpacity);
        return s;
    };
    const Vector2 none(0.0f, 0.0f);
    auto vertex = [&](const Vector2& position, const Color& color) {
        RenderOperation::writeStandardVertex(stream, position, color, none);
    };

    Vector2 startDirection(0.0f, 0.0f);
    Vector2 endDirection(0.0f, 0.0f);
    bool firstSegment = true;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2D& a = points[i];
        const Point2D& previous = i == 0 ? a : points[i - 1];
        size_t nextIndex = i + 1;
        // An open stroke of 4 points gives 3 segments; a closed one wraps to the first point and
        // gives 4.
        if (nextIndex >= n) {
            if (!closed)
                break;
            nextIndex = 0;
        }
        const Point2D& b = points[nextIndex];
        const Point2D& afterB = nextIndex + 1 < n ? points[nextIndex + 1] : b;
        // Skipped before the directions are taken, so a zero-length segment cannot set the angle
        // of a cap. For (0,0), (0,0), (5,0) the first pass is dropped and the second sets the
        // start direction to (-5,0).
        if (a.getPosition() == b.getPosition())
            continue;
        if (firstSegment) {
            startDirection = previous.getPosition() - b.getPosition();
            firstSegment = false;
        }
        // Overwritten by each segment, so the last one drawn decides. It points back into the
        // stroke, which is why the end cap call negates it.
        endDirection = a.getPosition() - afterB.getPosition();

        const CrossSection sa = section(a);
        const CrossSection sb = section(b);
        // Four strips of two triangles each, from the minus edge to the plus edge: 24 vertices per
        // segment. Neighbouring strips repeat the same position and colour on their common edge,
        // which keeps the gradient continuous.
        vertex(sb.outerMinus, sb.outer); vertex(sa.outerMinus, sa.outer); vertex(sa.midMinus, sa.mid);
        vertex(sb.midMinus, sb.mid); vertex(sb.outerMinus, sb.outer); vertex(sa.midMinus, sa.mid);
        vertex(sb.midMinus, sb.mid); vertex(sa.midMinus, sa.mid); vertex(sa.centre, sa.inner);
        vertex(sb.centre, sb.inner); vertex(sb.midMinus, sb.mid); vertex(sa.centre, sa.inner);
        vertex(sb.centre, sb.inner); vertex(sa.centre, sa.inner); vertex(sa.midPlus, sa.mid);
        vertex(sb.midPlus, sb.mid); vertex(sb.centre, sb.inner); vertex(sa.midPlus, sa.mid);
        vertex(sb.midPlus, sb.mid); vertex(sa.midPlus, sa.mid); vertex(sa.outerPlus, sa.outer);
        vertex(sb.outerPlus, sb.outer); vertex(sb.midPlus, sb.mid); vertex(sa.outerPlus, sa.outer);
    }
    timer.lap("Spline Geometry Creation: ");

    // Being closed does not suppress the caps; only the skip flags do. The test on n protects
    // front() and back(), and a single point still gets caps although it has no segment.
    if (mEndPointStyle == Round && n > 0) {
        if (!skipStartCap)
            renderRoundEndCap(points.front(), startDirection, *operation, stream);
        if (!skipEndCap)
            renderRoundEndCap(points.back(), endDirection * -1.0f, *operation, stream);
    }
    timer.lap("End Cap Geometry Creation: ");

    // The caps must already be in the stream, since the buffer is a copy of it and the collision
    // triangles and bounds come from the same data. A straight-ended stroke without two differing
    // neighbouring points writes nothing, so the output list, collision list and bounds stay
    // untouched.
    if (stream.getSize() > 0) {
        operation->initializeVertexBufferFromStream(stream, collision, bounds);
        out.push_back(operation);
    }
    timer.lap("Create Vertex Buffer: ");
}

// Writes a half disc around the point, bulging along the direction, whose length does not matter:
// an inner fan fades from centre to mid colour and a ring from mid to outer colour.
void AirbrushLineStyleRenderer::renderRoundEndCap(const Point2D& point, const Vector2& direction, RenderOperation&,
                                                  ZylEngine::Base::Stream& stream) const
{
    // The tangent scalar used for the band is left out here, so the cap meets the band's edges
    // where tangent times scalar has length 1.
    const float r = mSizeMultiplier * point.getSize() + mSizeOffset;
    const float rm = mMidPoint * r;
    // This is the direction's angle less a quarter turn, so the sweep is centred on the direction.
    // For a stroke running right, the start direction (-1,0) gives atan2(-1,0) = -pi/2 and a start
    // of pi/2; the sweep ends at 3pi/2, covering the left side.
    const float start = -std::atan2(direction.x, direction.y);
    const Vector2& p = point.getPosition();
    const Color c = mColorOverrideEnabled ? mOverrideColor : point.getColor();
    const Color inner = c * Color(1.0f, 1.0f, 1.0f, mInnerOpacity);
    const Color mid = c * Color(1.0f, 1.0f, 1.0f, mMidPointOpacity);
    const Color outer = c * Color(1.0f, 1.0f, 1.0f, mOuterOpacity);
    const Vector2 none(0.0f, 0.0f);
    // An eighth of pi, so the eight steps below make exactly the half turn; changing one requires
    // changing the other.
    constexpr float Step = 0.392699093f;
    auto M = [&](float x) { return p + Vector2(std::cos(x), std::sin(x)) * rm; };
    auto O = [&](float x) { return p + Vector2(std::cos(x), std::sin(x)) * r; };
    for (int j = 0; float(j) < 8.0f; ++j) {
        const float a = start + float(j) * Step;
        const float b = start + float(j + 1) * Step;
        RenderOperation::writeStandardVertex(stream, p, inner, none);
        RenderOperation::writeStandardVertex(stream, M(a), mid, none);
        RenderOperation::writeStandardVertex(stream, M(b), mid, none);
        RenderOperation::writeStandardVertex(stream, M(a), mid, none);
        RenderOperation::writeStandardVertex(stream, O(a), outer, none);
        RenderOperation::writeStandardVertex(stream, M(b), mid, none);
        RenderOperation::writeStandardVertex(stream, O(a), outer, none);
        RenderOperation::writeStandardVertex(stream, O(b), outer, none);
        RenderOperation::writeStandardVertex(stream, M(b), mid, none);
    }
}

} // namespace ZylInterface
