// The pen, texture pen and texture spray line style renderers.
#include <algorithm>
#include <cmath>
#include <string>

#include "CanvasSupport.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylInterface/PenLineStyleRenderer.h"
#include "ZylInterface/TextureResources.h"
#include "ZylInterface/TexturePenLineStyleRenderer.h"
#include "ZylInterface/TextureSprayLineStyleRenderer.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Triangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector4;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

namespace {

/// The band of the pen and the texture pen: two triangles per segment between the points'
/// cross-sections. With a frequency, u runs with the length (one repeat per frequency units)
/// and v spans the width; without one every texture coordinate is (0, 0).
struct BandSettings {
    // The half-width at a point is sizeMultiplier times the point's size plus sizeOffset, scaled
    // by the point's tangent scalar. A size of 10 with multiplier 0.5 and offset 2 gives 7 to
    // either side, so 14 across when the scalar is 1 and the tangent has unit length.
    float sizeMultiplier;
    float sizeOffset;
    // When set, overrideColor replaces the points' own colours, alpha included.
    bool overrideEnabled;
    Color overrideColor;
    float frequency; // 0: untextured
};

// Walks the points in pairs and appends six vertices per segment to the stream, which the callers
// then hand to initializeVertexBufferFromStream. An open path of n points gives n - 1 segments; a
// closed one gives n, the last joining the final point back to the first. An empty list, or a
// single point on an open path, writes nothing.
void writeBand(const std::vector<Point2D>& points, bool closed, const BandSettings& band,
               ZylEngine::Base::Stream& stream)
{
    // The pen passes 0 here to switch texturing off, which also keeps the division by the
    // frequency below from running. A NaN would compare false and count as untextured too.
    const bool textured = band.frequency > 0.0f;
    // Adds up over the segments so that the texture runs on across the joints. With a frequency of
    // 50, segments of length 100 and 25 span u from 0 to 2 and from 2 to 2.5.
    float u = 0.0f;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        size_t next = i + 1;
        if (next == n) {
            if (!closed)
                break;
            next = 0;
        }
        const Point2D& a = points[i];
        const Point2D& b = points[next];
        // The tangent serves as the direction across the stroke: the band's edges lie at the
        // position plus and minus the tangent times this half-width. A point shared by two
        // segments gives the same cross-section in both, so neighbouring quads meet without a gap.
        const float wa = (band.sizeMultiplier * a.getSize() + band.sizeOffset) * a.getTangentScalar();
        const float wb = (band.sizeMultiplier * b.getSize() + band.sizeOffset) * b.getTangentScalar();
        const Vector2 aPlus = a.getPosition() + a.getTangent() * wa;
        const Vector2 aMinus = a.getPosition() - a.getTangent() * wa;
        const Vector2 bPlus = b.getPosition() + b.getTangent() * wb;
        const Vector2 bMinus = b.getPosition() - b.getTangent() * wb;
        const Color ca = band.overrideEnabled ? band.overrideColor : a.getColor();
        const Color cb = band.overrideEnabled ? band.overrideColor : b.getColor();
        float u0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
        if (textured) {
            u0 = u;
            // Length is measured between the points themselves, not along an edge, so both edges
            // of a cross-section get the same u even where the band bends or changes width.
            u1 = u + a.getPosition().distance(b.getPosition()) / band.frequency;
            u = u1;
            v1 = 1.0f;
        }
        // The two triangles share the diagonal from aMinus to bPlus and run in the same turning
        // direction. Keep that order when editing, or one half of the quad would face the other
        // way.
        RenderOperation::writeStandardVertex(stream, aPlus, ca, Vector2(u0, 0.0f));
        RenderOperation::writeStandardVertex(stream, bPlus, cb, Vector2(u1, 0.0f));
        RenderOperation::writeStandardVertex(stream, aMinus, ca, Vector2(u0, v1));
        RenderOperation::writeStandardVertex(stream, aMinus, ca, Vector2(u0, v1));
        RenderOperation::writeStandardVertex(stream, bPlus, cb, Vector2(u1, 0.0f));
        RenderOperation::writeStandardVertex(stream, bMinus, cb, Vector2(u1, v1));
    }
}

/// Frequencies below the smallest (and NaN) become the smallest.
float clampFrequency(float frequency, float smallest)
{
    // A NaN fails the comparison and so takes the fallback. Writing this as std::max(frequency,
    // smallest) would hand the NaN back.
    return frequency >= smallest ? frequency : smallest;
}

/// Loads the texture when none is held and the ID names one; the build waits for it.
void loadTexture(RefPointer<ZylGraphics::Texture>& texture, const std::string& id)
{
    // A held texture is kept, so repeated builds skip the lookup. With an empty ID the pointer
    // stays null and the material is made without a texture. findTextureResource can throw; both
    // builders call this first, so an exception leaves their output list as it was.
    if (!texture && !id.empty())
        texture = findTextureResource(id, false);
}

} // namespace

// Pen

void* PenLineStyleRenderer::factory(const ValueMap&) { return new PenLineStyleRenderer(); }

// Makes one untextured operation for the whole stroke. It is added to the list even when the
// points yield no segment, unlike in the spray, which skips an empty stream.
void PenLineStyleRenderer::onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool, bool,
                                                   RenderOperationList& out, std::vector<Triangle>* collision,
                                                   Rectangle* bounds) const
{
    RefPointer<RenderOperation> operation(new RenderOperation());
    operation->initializeVertexDeclaration();
    operation->initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    ZylEngine::IO::MemoryStream stream(0);
    writeBand(points, closed, {mSizeMultiplier, mSizeOffset, mColorOverrideEnabled, mOverrideColor, 0.0f}, stream);
    operation->initializeVertexBufferFromStream(stream, collision, bounds);
    out.push_back(operation);
}

// Draws independent straight lines into an operation supplied by the caller. In a Vector4, x and y
// are the start of a line and z and w its end. Width and colour come from mSizeOffset and
// mOverrideColor alone: there are no points whose size could be multiplied, and the colour applies
// whether or not mColorOverrideEnabled is set.
void PenLineStyleRenderer::buildLineSetRenderOperation(const std::vector<Vector4>& lines,
                                                       RenderOperation& operation) const
{
    operation.initializeVertexDeclaration();
    operation.initializeDefaultMaterial(nullptr, ZylGraphics::BrushBlendAlpha, ZylGraphics::BrushFilterNearest);
    ZylEngine::IO::MemoryStream stream(0);
    const Vector2 none(0.0f, 0.0f);
    for (const Vector4& line : lines) {
        // Maps the range 0 to 1 onto a square of 1024 units centred on the origin and turns y
        // over. An x of 0, 0.5 and 1 becomes -512, 0 and 512, while a y of 0 becomes 512 and a y
        // of 1 becomes -512.
        const Vector2 a(line.x * 1024.0f - 512.0f, (1.0f - line.y) * 1024.0f - 512.0f);
        const Vector2 b(line.z * 1024.0f - 512.0f, (1.0f - line.w) * 1024.0f - 512.0f);
        const Vector2 d = a - b;
        Vector2 normal(-d.y, d.x);
        normal.normalize();
        const Vector2 h = normal * mSizeOffset;
        RenderOperation::writeStandardVertex(stream, a + h, mOverrideColor, none);
        RenderOperation::writeStandardVertex(stream, b + h, mOverrideColor, none);
        RenderOperation::writeStandardVertex(stream, a - h, mOverrideColor, none);
        RenderOperation::writeStandardVertex(stream, a - h, mOverrideColor, none);
        RenderOperation::writeStandardVertex(stream, b + h, mOverrideColor, none);
        RenderOperation::writeStandardVertex(stream, b - h, mOverrideColor, none);
    }
    // The null pointers mean that no collision triangles or bounds are asked for.
    operation.initializeVertexBufferFromStream(stream, nullptr, nullptr);
}

// The keys must stay the same as in onReadFromValueMap, since saved documents depend on them.
void PenLineStyleRenderer::onWriteToValueMap(ValueMap& out) const
{
    out["size-multiplier"] = mSizeMultiplier;
    out["size-offset"] = mSizeOffset;
    out["override-color"] = mOverrideColor;
    out["override-color-enabled"] = mColorOverrideEnabled;
}

void PenLineStyleRenderer::onReadFromValueMap(const ValueMap& values)
{
    mSizeMultiplier = getValueFromMap(values, "size-multiplier").getFloat();
    mSizeOffset = getValueFromMap(values, "size-offset").getFloat();
    mOverrideColor = getValueFromMap(values, "override-color").getColor();
    mColorOverrideEnabled = getValueFromMap(values, "override-color-enabled").getBool();
}

// Texture pen

void* TexturePenLineStyleRenderer::factory(const ValueMap&) { return new TexturePenLineStyleRenderer(); }

// Dropping the held texture is what makes the next build load the new one, as loadTexture does
// nothing while a texture is held. The lookup waits until then, so a bad ID raises its exception
// in the build and not here.
void TexturePenLineStyleRenderer::setTextureResourceID(const std::string& id)
{
    mTextureResourceID = id;
    mTexture = nullptr;
}

// A value that is too small is stored as MinimumFrequency, so onGetValue may give back a different
// number from the one that was set.
void TexturePenLineStyleRenderer::setTextureRepeatFrequency(float frequency)
{
    mTextureRepeatFrequency = clampFrequency(frequency, MinimumFrequency);
}

// The first string of an entry is the name that onSetValue and onGetValue compare with, so the
// three methods have to change together. These names are separate from the value map keys:
// Frequency here is texture-repeat-frequency there.
void TexturePenLineStyleRenderer::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("TextureResourceID", "resource|jpg;png;dds", "Texture Resource", "Attributes");
    entries.emplace_back("Frequency", "float|0.1|0.1|10000", "Texture Repeat Frequency", "Attributes");
}

// Goes through the setters so that a new ID drops the held texture and the frequency is clamped.
// An unknown name is ignored.
void TexturePenLineStyleRenderer::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "TextureResourceID")
        setTextureResourceID(value.getAsString());
    else if (name == "Frequency")
        setTextureRepeatFrequency(value.getAsFloat());
}

Variant TexturePenLineStyleRenderer::onGetValue(const std::string& name) const
{
    if (name == "TextureResourceID")
        return Variant(mTextureResourceID);
    if (name == "Frequency")
        return Variant(mTextureRepeatFrequency);
    // An unknown name gives a default-constructed Variant, not an exception.
    return Variant();
}

// The texture is loaded on demand from within this const method, so mTexture works as a cache and
// has to stay mutable. Apart from the texture and the frequency, the band is the same as the
// pen's.
void TexturePenLineStyleRenderer::onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool,
                                                          bool, RenderOperationList& out,
                                                          std::vector<Triangle>* collision, Rectangle* bounds) const
{
    loadTexture(mTexture, mTextureResourceID);
    RefPointer<RenderOperation> operation(new RenderOperation());
    operation->initializeVertexDeclaration();
    operation->initializeDefaultMaterial(mTexture.get(), ZylGraphics::BrushBlendAlpha,
                                         ZylGraphics::BrushFilterNearest);
    ZylEngine::IO::MemoryStream stream(0);
    // The frequency is clamped again at the point of use because writeBand divides by it,
    // whichever way the member got its value.
    writeBand(points, closed,
              {mSizeMultiplier, mSizeOffset, mColorOverrideEnabled, mOverrideColor,
               clampFrequency(mTextureRepeatFrequency, MinimumFrequency)},
              stream);
    operation->initializeVertexBufferFromStream(stream, collision, bounds);
    out.push_back(operation);
}

void TexturePenLineStyleRenderer::onWriteToValueMap(ValueMap& out) const
{
    out["size-multiplier"] = mSizeMultiplier;
    out["size-offset"] = mSizeOffset;
    out["override-color-enabled"] = mColorOverrideEnabled;
    out["override-color"] = mOverrideColor;
    // The ID stands for the texture in the map; loadTexture turns it into a texture when a build
    // finds none held.
    out["texture-resource-id"] = mTextureResourceID;
    out["texture-repeat-frequency"] = mTextureRepeatFrequency;
}

void TexturePenLineStyleRenderer::onReadFromValueMap(const ValueMap& values)
{
    mSizeMultiplier = getValueFromMap(values, "size-multiplier").getFloat();
    mSizeOffset = getValueFromMap(values, "size-offset").getFloat();
    mColorOverrideEnabled = getValueFromMap(values, "override-color-enabled").getBool();
    mOverrideColor = getValueFromMap(values, "override-color").getColor();
    mTextureResourceID = getValueFromMap(values, "texture-resource-id").getString();
    // Read through the setter, so a document holding too small a frequency is raised to the
    // minimum here as well.
    setTextureRepeatFrequency(getValueFromMap(values, "texture-repeat-frequency").getFloat());
}

// Texture spray

void* TextureSprayLineStyleRenderer::factory(const ValueMap&) { return new TextureSprayLineStyleRenderer(); }

// As in the texture pen, the held texture has to go, or loadTexture would keep using the old one.
void TextureSprayLineStyleRenderer::setTextureResourceID(const std::string& id)
{
    mTexture = nullptr;
    mTextureResourceID = id;
}

// The frequency is the distance between stamps, so a larger value draws fewer of them. An open
// straight stroke of length 100 with a frequency of 10 gets ten stamps, at 0, 10 and so on up to
// 90.
void TextureSprayLineStyleRenderer::setFrequency(float frequency)
{
    mFrequency = clampFrequency(frequency, MinimumFrequency);
}

void TextureSprayLineStyleRenderer::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("TextureResourceID", "resource|dds;png;jpg", "Texture Resource", "Attributes");
    entries.emplace_back("Frequency", "float|0.1|0.1|100", "Frequency", "Attributes");
    entries.emplace_back("PositionVariation", "float|1|0|100", "Position Variation", "Attributes");
    entries.emplace_back("OrientToStroke", "bool", "Orient To Stroke", "Attributes");
    entries.emplace_back("Orientation", "float|0.1|0|360", "Orientation", "Attributes");
    entries.emplace_back("OrientationVariation", "float|0.1|0|360", "Orientation Variation", "Attributes");
    entries.emplace_back("Rotation", "float|0.1|-360|360", "Rotation", "Attributes");
    entries.emplace_back("RotationVariation", "float|0.1|-360|360", "Rotation Variation", "Attributes");
}

// Just the texture ID and the frequency have setters with extra work to do; the other values are
// stored as given. Names must match those in onGetValueList.
void TextureSprayLineStyleRenderer::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "TextureResourceID")
        setTextureResourceID(value.getAsString());
    else if (name == "OrientToStroke")
        mOrientToStroke = value.getAsBool();
    else if (name == "Frequency")
        setFrequency(value.getAsFloat());
    else if (name == "PositionVariation")
        mPositionVariation = value.getAsFloat();
    else if (name == "Orientation")
        mOrientation = value.getAsFloat();
    else if (name == "OrientationVariation")
        mOrientationVariation = value.getAsFloat();
    else if (name == "Rotation")
        mRotation = value.getAsFloat();
    else if (name == "RotationVariation")
        mRotationVariation = value.getAsFloat();
}

Variant TextureSprayLineStyleRenderer::onGetValue(const std::string& name) const
{
    if (name == "TextureResourceID")
        return Variant(mTextureResourceID);
    if (name == "OrientToStroke")
        return Variant(mOrientToStroke);
    if (name == "Frequency")
        return Variant(mFrequency);
    if (name == "PositionVariation")
        return Variant(mPositionVariation);
    if (name == "Orientation")
        return Variant(mOrientation);
    if (name == "OrientationVariation")
        return Variant(mOrientationVariation);
    if (name == "Rotation")
        return Variant(mRotation);
    if (name == "RotationVariation")
        return Variant(mRotationVariation);
    return Variant();
}

// Places textured squares at an even spacing along the path, blending size, position and colour
// between the ends of a segment. Distance, angle and step live outside the segment loop, so
// spacing and spin carry on across the points. The random generator is local to the build, which
// means that no random state passes from one stroke to another.
void TextureSprayLineStyleRenderer::onBuildRenderOperations(const std::vector<Point2D>& points, bool closed, bool,
                                                            bool, RenderOperationList& out,
                                                            std::vector<Triangle>* collision,
                                                            Rectangle* bounds) const
{
    loadTexture(mTexture, mTextureResourceID);
    ZylEngine::Math::RandomGenerator random(0);
    RefPointer<RenderOperation> operation(new RenderOperation());
    operation->initializeVertexDeclaration();
    operation->initializeDefaultMaterial(mTexture.get(), ZylGraphics::BrushBlendAlpha,
                                         ZylGraphics::BrushFilterNearest);
    ZylEngine::IO::MemoryStream stream(0);

    const size_t n = points.size();
    // Wraps the last index to 0 for the closing segment. Open strokes stop one segment earlier and
    // never reach the wrap.
    auto nextOf = [&](size_t i) { return i + 1 < n ? i + 1 : 0; };
    // n is unsigned, so n - 1 on an empty list would wrap round to a huge count; the test for zero
    // prevents that.
    const size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
    double strokeLength = 0.0;
    for (size_t i = 0; i < segments; ++i)
        strokeLength += (points[nextOf(i)].getPosition() - points[i].getPosition()).length();
    // However the frequency came to be, a build stops after as many stamps as the smallest
    // spacing allows (an infinite or NaN length allows none past the first), and never makes
    // more than the budget, however long the stroke.
    const double stampLimit =
        std::min(std::isfinite(strokeLength) ? strokeLength / MinimumFrequency + 1.0 : 1.0, MaximumStamps);
    const float frequency = clampFrequency(mFrequency, MinimumFrequency);

    // Kept as a double because it is compared with stampLimit, which may be fractional. If the
    // smallest spacing were 0.4, a length of 1 would give a limit of 3.5, and the loops would stop
    // after the fourth stamp at the latest.
    double stamps = 0.0;
    // How far into the coming segment the next stamp falls.
    float carried = 0.0f;
    // Unless stamps follow the stroke, the angle grows by step before a stamp is drawn. With an
    // orientation of 1, a rotation of 0.5 and no variation, the first stamps get 1.5, 2.0 and 2.5.
    float angle = mOrientation;
    float step = mRotation;
    for (size_t i = 0; i < segments && stamps < stampLimit; ++i) {
        const Point2D& a = points[i];
        const Point2D& b = points[nextOf(i)];
        const float length = (b.getPosition() - a.getPosition()).length();
        float d = carried;
        // The comparison is strict, so a stamp falling exactly on the end of a segment is left to
        // the next one, at distance 0, and is not drawn at the end of an open stroke. With d at 0
        // or more it also skips segments of zero length, which keeps the division below from
        // dividing by zero.
        while (length > d && stamps < stampLimit) {
            const float t = d / length;
            const float size = a.getSize() + (b.getSize() - a.getSize()) * t;
            Vector2 position;
            position.lerp(a.getPosition(), b.getPosition(), t);
            // The scatter scales with the stamp's own size: a size of 20 and a variation of 0.5
            // ask for plus or minus 10 on either axis.
            position.x += random.randomFloatPlusMinus(size * mPositionVariation);
            position.y += random.randomFloatPlusMinus(size * mPositionVariation);
            Color colour;
            colour.lerp(a.getColor(), b.getColor(), t);
            // The variation goes into step, not into the angle, so a random change of spin lasts
            // for the stamps that follow.
            step += random.randomFloatPlusMinus(mRotationVariation);
            angle += step;
            if (mOrientToStroke) {
                Vector2 tangent;
                tangent.lerp(a.getTangent(), b.getTangent(), t);
                // Since the tangent points across the stroke, this takes the angle of (-y, x), a
                // quarter turn further, which lies along it. A tangent of (1, 0) gives a quarter
                // turn. The assignment discards the accumulated rotation, so the rotation settings
                // have no effect in this mode.
                angle = std::atan2(tangent.x, -tangent.y);
            }
            // Added after the stroke's direction has been taken, so it works in both modes. When
            // stamps do not follow the stroke it stays in the angle and adds up from stamp to
            // stamp.
            angle += random.randomFloatPlusMinus(mOrientationVariation);

            Vector2 corner[4];
            for (int k = 0; k < 4; ++k) {
                // The corners lie a quarter turn apart at a distance of size from the centre. Size
                // is therefore half the diagonal: a size of 10 gives a square with sides of about
                // 14.1. The constant merely fixes the direction of corner 0.
                const float theta = float(double(angle) - 5.497787296772003 + double(k) * 0.25 * M_PI * 2.0);
                corner[k] = position + Vector2(std::cos(theta), std::sin(theta)) * size;
            }
            // Two triangles, 0-1-2 and 0-2-3, which together show the whole texture once per
            // stamp.
            RenderOperation::writeStandardVertex(stream, corner[0], colour, Vector2(0.0f, 0.0f));
            RenderOperation::writeStandardVertex(stream, corner[1], colour, Vector2(1.0f, 0.0f));
            RenderOperation::writeStandardVertex(stream, corner[2], colour, Vector2(1.0f, 1.0f));
            RenderOperation::writeStandardVertex(stream, corner[0], colour, Vector2(0.0f, 0.0f));
            RenderOperation::writeStandardVertex(stream, corner[2], colour, Vector2(1.0f, 1.0f));
            RenderOperation::writeStandardVertex(stream, corner[3], colour, Vector2(0.0f, 1.0f));
            stamps += 1.0;
            // Floats thin out as they grow: at 16777216, adding 0.5 rounds back to the same
            // number. Without the test below, d would then stand still and the loop would pile
            // stamps on one spot until the limit.
            const float next = d + frequency;
            if (!(next > d))
                break; // the spacing no longer advances at this distance
            d = next;
        }
        // The overshoot carries over. With a frequency of 10 and a first segment of 25, stamps
        // fall at 0, 10 and 20 and d ends at 30, so the next stamp comes 5 into the following
        // segment. If that one is just 3 long it gets none, and 2 is carried on.
        carried = d - length;
    }

    // The flag keeps a stroke that is rebuilt many times from repeating the warning. It is set
    // within a const method, so it has to stay mutable.
    if (stamps >= MaximumStamps && !mStampBudgetLogged) {
        mStampBudgetLogged = true;
        Support::logWarning("The stroke stops after " + std::to_string(int(MaximumStamps)) +
                                " stamps, the most one stroke draws; the rest of its length stays bare.",
                            getClassName(), "buildRenderOperations");
    }
    // Without a stamp, as for an empty list or a stroke of zero length, no operation is added and
    // this method leaves collision and bounds untouched.
    if (stream.getSize() > 0) {
        operation->initializeVertexBufferFromStream(stream, collision, bounds);
        out.push_back(operation);
    }
}

// A new setting needs its key both here and in onReadFromValueMap, besides its entries in the
// three value list methods. The held texture and the warning flag are working state and are not
// written.
void TextureSprayLineStyleRenderer::onWriteToValueMap(ValueMap& out) const
{
    out["texture-resource-id"] = mTextureResourceID;
    out["frequency"] = mFrequency;
    out["position-variation"] = mPositionVariation;
    out["orient-to-stroke"] = mOrientToStroke;
    out["orientation"] = mOrientation;
    out["orientation-variation"] = mOrientationVariation;
    out["rotation"] = mRotation;
    out["rotation-variation"] = mRotationVariation;
}

void TextureSprayLineStyleRenderer::onReadFromValueMap(const ValueMap& values)
{
    mTextureResourceID = getValueFromMap(values, "texture-resource-id").getString();
    // The setter applies the lower limit to documents too; the remaining numbers are taken as
    // read.
    setFrequency(getValueFromMap(values, "frequency").getFloat());
    mPositionVariation = getValueFromMap(values, "position-variation").getFloat();
    mOrientToStroke = getValueFromMap(values, "orient-to-stroke").getBool();
    mOrientation = getValueFromMap(values, "orientation").getFloat();
    mOrientationVariation = getValueFromMap(values, "orientation-variation").getFloat();
    mRotation = getValueFromMap(values, "rotation").getFloat();
    mRotationVariation = getValueFromMap(values, "rotation-variation").getFloat();
}

} // namespace ZylInterface
