/*
 * Places particles in boxes, disks and spheres, at points, between two positions or along a curve.
 * The shape nodes build an offset in unit size, scale it and add it to basePosition, which lets a
 * linked value override the node's own position. Most nodes do this in apply, but the point node
 * handles the incoming particle itself because it may drop it instead of passing it on. Random
 * draws follow a fixed component order, so reordering them changes the result for the same
 * generator state. Streams begin with the ParticleAffector part, followed by the node's own fields
 * in matching order.
 */
#include "ZylParticleSystem/Positioners.h"

#include "ZylEngine/Tools/Variant.h"
#include "ZylParticleSystem/ParticleValue.h"

namespace ZylParticleSystem {

using ZylEngine::Base::Stream;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::Variant;
namespace IO = StreamIO;

namespace {
/// Components are drawn z first, then y, then x.
Vector3 drawVector(ZylEngine::Math::RandomGenerator& random)
{
    // Separate statements fix the order of the draws; as three constructor arguments, their order
    // would be left to the compiler.
    const float z = random.randomFloatPlusMinus(1.0f);
    const float y = random.randomFloatPlusMinus(1.0f);
    const float x = random.randomFloatPlusMinus(1.0f);
    return Vector3(x, y, z);
}

void positionList(std::vector<ZylEngine::Base::Object::ObjectValueEntry>& entries)
{
    entries.emplace_back("position", "vector3", "Position", "Attributes");
}
} // namespace

// The link is looked up on each call, so a "position" value that changes for an instance takes
// effect on the next particle. Without a link the node's stored position is used.
Vector3 Positioner::basePosition(ParticleSystemInstance* instance)
{
    if (const auto* linked = getLinkedValue<Vector3ParticleValue>(instance, "position"))
        return linked->getVector3();
    return getPosition();
}

// Box

void BoxPositioner::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("size", "vector3", "Box Size", "Attributes");
    entries.emplace_back("hollow", "bool", "Hollow", "Attributes");
}

void BoxPositioner::setValue(const std::string& key, const Variant& value)
{
    if (key == "size")
        mSize = value.getVector3();
    else if (key == "hollow")
        mHollow = value.getAsBool();
}

Variant BoxPositioner::getValue(const std::string& key) const
{
    if (key == "size")
        return Variant(mSize);
    if (key == "hollow")
        return Variant(mHollow);
    return Variant();
}

void BoxPositioner::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("position", "Vector3")); }

void BoxPositioner::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeVector3(stream, mSize);
    IO::writeFlag(stream, mHollow);
}

void BoxPositioner::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mSize = IO::readVector3(stream);
    mHollow = IO::readFlag(stream);
}

// The size acts as half extents, because the unit offset runs to both sides of the centre: with a
// hollow box and a size.x of 2, the x faces lie at -2 and 2 from the base position.
void BoxPositioner::apply(ParticleSystemInstance* instance, Particle& particle, float)
{
    Vector3 offset;
    if (!mHollow) {
        offset = drawVector(mRandom);
    } else {
        // Chooses the pair of faces: a draw of 0.5 gives int(1.5) = 1, the y pair. The three pairs
        // get equal shares of the range whatever their area, so the small faces of a long box are
        // filled more densely than its large ones.
        const int k = int(3.0f * mRandom.randomFloat());
        // Takes one draw per call and turns it into a face: 0.3 gives -1, 0.7 gives 1.
        auto side = [this]() { return mRandom.randomFloat() < 0.5f ? -1.0f : 1.0f; };
        if (k == 0) {
            // All three branches keep the z, y, x order of drawVector, with side() standing in for
            // the fixed component. Here side() can sit inside the constructor call because it is
            // the only draw left.
            const float z = mRandom.randomFloatPlusMinus(1.0f);
            const float y = mRandom.randomFloatPlusMinus(1.0f);
            offset = Vector3(side(), y, z);
        } else if (k == 1) {
            const float z = mRandom.randomFloatPlusMinus(1.0f);
            const float s = side();
            const float x = mRandom.randomFloatPlusMinus(1.0f);
            offset = Vector3(x, s, z);
        } else if (k == 2) {
            const float s = side();
            const float y = mRandom.randomFloatPlusMinus(1.0f);
            const float x = mRandom.randomFloatPlusMinus(1.0f);
            offset = Vector3(x, y, s);
        }
    }
    // Scaling by component comes last, so a zero in the size flattens the box along that axis.
    offset = Vector3(offset.x * mSize.x, offset.y * mSize.y, offset.z * mSize.z);
    particle.setPosition(basePosition(instance) + offset);
}

// Disk

void DiskPositioner::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("radius", "float", "Radius", "Attributes");
    entries.emplace_back("hollow", "bool", "Normalize", "Attributes");
    // The option texts after "enum" must stay equal to those compared in setValue and returned by
    // getValue.
    entries.emplace_back("axis", "enum|X Axis|Y Axis|Z Axis", "Axis", "Attributes");
}

void DiskPositioner::setValue(const std::string& key, const Variant& value)
{
    if (key == "radius")
        mRadius = value.getAsFloat();
    else if (key == "hollow")
        mHollow = value.getAsBool();
    else if (key == "axis") {
        const std::string& text = value.getString();
        // A text that is neither "X Axis" nor "Y Axis" selects the z axis.
        mAxis = text == "X Axis" ? 0 : text == "Y Axis" ? 1 : 2;
    }
}

Variant DiskPositioner::getValue(const std::string& key) const
{
    if (key == "radius")
        return Variant(mRadius);
    if (key == "hollow")
        return Variant(mHollow);
    if (key == "axis")
        return Variant(std::string(mAxis == 0 ? "X Axis" : mAxis == 1 ? "Y Axis" : "Z Axis"));
    return Variant();
}

void DiskPositioner::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("position", "Vector3")); }

void DiskPositioner::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mRadius);
    IO::writeFlag(stream, mHollow);
    IO::writeI32(stream, mAxis);
}

void DiskPositioner::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mRadius = IO::readFloat(stream);
    mHollow = IO::readFlag(stream);
    mAxis = IO::readI32(stream);
}

// The axis is the disk's normal, so that component stays 0 and the other two are drawn. The hollow
// flag turns the filled disk into its rim.
void DiskPositioner::apply(ParticleSystemInstance* instance, Particle& particle, float)
{
    Vector3 v;
    if (mAxis >= 0 && mAxis <= 2) {
        // Rejection sampling: pairs come from a square and those outside the unit circle are drawn
        // again, which keeps the spread even over the disk. A pair of 0.9 and 0.8 has length about
        // 1.20 and is rejected; 0.6 and 0.6 has about 0.85 and stays. The number of draws per
        // particle therefore varies.
        do {
            const float a = mRandom.randomFloatPlusMinus(1.0f);
            const float b = mRandom.randomFloatPlusMinus(1.0f);
            // The first draw is the later component, as for every drawn vector.
            if (mAxis == 0)
                v = Vector3(0.0f, b, a);
            else if (mAxis == 1)
                v = Vector3(b, 0.0f, a);
            else
                v = Vector3(b, a, 0.0f);
        } while (v.length() > 1.0f);
        // Normalising after the rejection keeps directions even; points from the whole square
        // would crowd towards its diagonals.
        if (mHollow)
            v.normalize();
    }
    particle.setPosition(basePosition(instance) + v * mRadius);
}

// Sphere

void SpherePositioner::getValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("radius", "float", "Radius", "Attributes");
    entries.emplace_back("hollow", "bool", "Hollow", "Attributes");
}

void SpherePositioner::setValue(const std::string& key, const Variant& value)
{
    if (key == "radius")
        mRadius = value.getAsFloat();
    else if (key == "hollow")
        mHollow = value.getAsBool();
}

Variant SpherePositioner::getValue(const std::string& key) const
{
    if (key == "radius")
        return Variant(mRadius);
    if (key == "hollow")
        return Variant(mHollow);
    return Variant();
}

void SpherePositioner::getValueInputs(AffectorPortList& out) const { out.push_back(valueInput("position", "Vector3")); }

void SpherePositioner::writeStream(Stream& stream)
{
    ParticleAffector::writeStream(stream);
    IO::writeFloat(stream, mRadius);
    IO::writeFlag(stream, mHollow);
}

void SpherePositioner::readStream(Stream& stream)
{
    ParticleAffector::readStream(stream);
    mRadius = IO::readFloat(stream);
    mHollow = IO::readFlag(stream);
}

// Same scheme as the disk, in three dimensions. The unit ball fills about 52% of the cube the
// draws come from, so it takes roughly two tries, of three draws each, per particle.
void SpherePositioner::apply(ParticleSystemInstance* instance, Particle& particle, float)
{
    Vector3 v;
    do {
        v = drawVector(mRandom);
    } while (v.length() > 1.0f);
    // Pushes the point out to the surface, so that scaling by mRadius puts it at exactly that
    // distance from the base position, up to rounding.
    if (mHollow)
        v.normalize();
    particle.setPosition(basePosition(instance) + v * mRadius);
}

// Point

void PointPositioner::getValueList(std::vector<ObjectValueEntry>& entries) const { positionList(entries); }

void PointPositioner::setValue(const std::string& key, const Variant& value)
{
    if (key == "position")
        setPosition(value.getAsVector3());
}

Variant PointPositioner::getValue(const std::string& key) const
{
    return key == "position" ? Variant(getPosition()) : Variant();
}

void PointPositioner::getValueInputs(AffectorPortList& out) const
{
    // These port names are looked up again as literal strings in onParticleInput and basePosition,
    // so rename them together.
    out.push_back(valueInput("list in", "ParticleList"));
    out.push_back(valueInput("position", "Vector3"));
}

void PointPositioner::writeStream(Stream& stream) { ParticleAffector::writeStream(stream); }
void PointPositioner::readStream(Stream& stream) { ParticleAffector::readStream(stream); }

// Runs in one of two modes. With something linked to "list in", the particle is put where a
// particle of that list is; otherwise it goes to basePosition. It calls the output itself, so that
// a dropped particle is not sent on.
void PointPositioner::onParticleInput(ParticleSystemInstance* instance, const std::string&, Particle* particle, float dt)
{
    // The number of links picks the mode, not the content of the list: a linked but empty list
    // drops the particle and does not fall back to the base position.
    if (getValueInputCount("list in") > 0) {
        const auto* list = getLinkedValue<ParticleListParticleValue>(instance, "list in");
        const std::vector<Particle*>* others = list ? list->getParticleList() : nullptr;
        if (!others || others->empty()) {
            // With no particle to copy from, this one is deactivated, and the return skips the
            // output call.
            particle->setActive(false);
            return;
        }
        // Steps through the list in turn, wrapping at the end: with three entries, a cursor at 2
        // becomes 3 and is reset to 0. The cursor belongs to the node, not the instance, so
        // instances using the same node advance it together. The bounds are checked each time
        // because the list can be shorter than on the last call.
        ++mListCursor;
        if (mListCursor < 0 || size_t(mListCursor) >= others->size())
            mListCursor = 0;
        particle->setPosition((*others)[size_t(mListCursor)]->getPosition());
    } else {
        particle->setPosition(basePosition(instance));
    }
    callParticleOutput(instance, PortNames::Out, particle, dt);
}

// Lerp

void LerpPositioner::getValueList(std::vector<ObjectValueEntry>& entries) const { positionList(entries); }

void LerpPositioner::setValue(const std::string& key, const Variant& value)
{
    if (key == "position")
        setPosition(value.getAsVector3());
}

Variant LerpPositioner::getValue(const std::string& key) const
{
    return key == "position" ? Variant(getPosition()) : Variant();
}

void LerpPositioner::getValueInputs(AffectorPortList& out) const
{
    out.push_back(valueInput("positiona", "Vector3"));
    out.push_back(valueInput("positionb", "Vector3"));
    out.push_back(valueInput("percentage", "Float"));
}

void LerpPositioner::writeStream(Stream& stream) { ParticleAffector::writeStream(stream); }
void LerpPositioner::readStream(Stream& stream) { ParticleAffector::readStream(stream); }

// Needs all three links; if one is missing, the node's own position is used instead of a partial
// blend.
void LerpPositioner::apply(ParticleSystemInstance* instance, Particle& particle, float)
{
    const auto* a = getLinkedValue<Vector3ParticleValue>(instance, "positiona");
    const auto* b = getLinkedValue<Vector3ParticleValue>(instance, "positionb");
    const auto* t = getLinkedValue<FloatParticleValue>(instance, "percentage");
    // The percentage is a fraction and is not clamped: between x = 0 and x = 10, 0.25 gives 2.5
    // and 1.5 gives 15, beyond the second point.
    if (a && b && t)
        particle.setPosition(a->getVector3() + (b->getVector3() - a->getVector3()) * t->getFloat());
    else
        particle.setPosition(getPosition());
}

// Spline

void SplinePositioner::getValueList(std::vector<ObjectValueEntry>&) const {}
// The node has no attributes of its own; everything it uses arrives through its three value
// inputs.
void SplinePositioner::setValue(const std::string&, const Variant&) {}
Variant SplinePositioner::getValue(const std::string&) const { return Variant(); }

void SplinePositioner::getValueInputs(AffectorPortList& out) const
{
    out.push_back(valueInput("Spline", "Spline3"));
    out.push_back(valueInput("Begin", "Float"));
    out.push_back(valueInput("End", "Float"));
}

void SplinePositioner::writeStream(Stream& stream) { ParticleAffector::writeStream(stream); }
void SplinePositioner::readStream(Stream& stream) { ParticleAffector::readStream(stream); }

void SplinePositioner::apply(ParticleSystemInstance* instance, Particle& particle, float)
{
    const auto* begin = getLinkedValue<FloatParticleValue>(instance, "Begin");
    const auto* end = getLinkedValue<FloatParticleValue>(instance, "End");
    // An end that is not linked counts as 0. The draw is made before the spline is looked up, so
    // the generator advances the same way whether or not a curve is linked.
    const float t = mRandom.randomRange(begin ? begin->getFloat() : 0.0f, end ? end->getFloat() : 0.0f);
    // Without a linked spline the particle keeps the position it arrived with. The instance is
    // passed on so that its own curve can replace the value's.
    if (const auto* spline = getLinkedValue<SplineParticleValue>(instance, "Spline"))
        particle.setPosition(spline->getSpline(instance).sample(t));
}

} // namespace ZylParticleSystem
