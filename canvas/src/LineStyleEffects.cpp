/*
 * Effects that rewrite the points of a line before it is drawn: their position, colour or size.
 * Each apply walks the points once and edits them in place, and the random ones start a fresh
 * generator from the given seed, so equal input gives equal output. The onGetValueList, onSetValue
 * and onGetValue hooks serve access by property name, while the write and read hooks store the
 * same members in a value map. A new setting has to be added to all five, plus apply.
 */
#include "ZylInterface/LineStyleEffects.h"

#include "ZylEngine/Math/MathFunctions.h"
#include "ZylEngine/Math/RandomGenerator.h"

using ZylEngine::Math::Color;
using ZylEngine::Math::RandomGenerator;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::getValueFromMap;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace ZylInterface {

// Modify position

void* ModifyPositionLineStyleEffect::factory(const ValueMap&) { return new ModifyPositionLineStyleEffect(); }

void ModifyPositionLineStyleEffect::apply(std::vector<Point2D>& points, const std::string&, const std::string&,
                                          int seed) const
{
    // The generator is local and seeded on each call, so rebuilding an unchanged line does not
    // make it jitter.
    RandomGenerator random(static_cast<unsigned int>(seed));
    for (Point2D& point : points) {
        // y is drawn before x. Swapping the two calls would hand each axis the other's random
        // number and change how existing lines look.
        const float ry = random.randomFloatPlusMinus(mRandomVariation.y);
        const float rx = random.randomFloatPlusMinus(mRandomVariation.x);
        // The offset is common to all points, while the random part differs from point to point.
        // With an offset of (5, 0) and draws of rx 0.5 and ry -1, the point (10, 10) moves to
        // (15.5, 9).
        point.setPosition((point.getPosition() + mOffset) + Vector2(rx, ry));
    }
}

void ModifyPositionLineStyleEffect::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("offset", "vector2", "Offset", "Attributes");
    entries.emplace_back("offset-variation", "vector2", "Random Variation", "Attributes");
}

void ModifyPositionLineStyleEffect::onSetValue(const std::string& name, const Variant& value)
{
    // Names that match neither property are ignored, and onGetValue answers them with an empty
    // Variant.
    if (name == "offset")
        mOffset = value.getVector2();
    else if (name == "offset-variation")
        mRandomVariation = value.getVector2();
}

Variant ModifyPositionLineStyleEffect::onGetValue(const std::string& name) const
{
    if (name == "offset")
        return Variant(mOffset);
    if (name == "offset-variation")
        return Variant(mRandomVariation);
    return Variant();
}

void ModifyPositionLineStyleEffect::onWriteToValueMap(ValueMap& out) const
{
    out["offset"] = mOffset;
    // The map key is "variation", although the property is called "offset-variation".
    // onReadFromValueMap expects the short form, so both must change together.
    out["variation"] = mRandomVariation;
}

void ModifyPositionLineStyleEffect::onReadFromValueMap(const ValueMap& values)
{
    mOffset = getValueFromMap(values, "offset").getVector2();
    mRandomVariation = getValueFromMap(values, "variation").getVector2();
}

// Colour variation

void* ColorVariationLineStyleEffect::factory(const ValueMap&) { return new ColorVariationLineStyleEffect(); }

// Shifts hue, saturation, value and alpha of each point by separate random amounts. The four draws
// come in a fixed order, and reordering them would change the colours a given seed produces.
void ColorVariationLineStyleEffect::apply(std::vector<Point2D>& points, const std::string&, const std::string&,
                                          int seed) const
{
    RandomGenerator random(static_cast<unsigned int>(seed));
    for (Point2D& point : points) {
        float hue, saturation, value;
        Color color = point.getColor();
        color.getHSV(hue, saturation, value);
        // Hue is clamped to the range 0 to 1 and does not wrap around the colour wheel: 0.95
        // shifted by 0.1 ends at 1, not at 0.05.
        hue = ZylEngine::Math::saturate(hue + random.randomFloatPlusMinus(mHueVariation));
        saturation = ZylEngine::Math::saturate(saturation + random.randomFloatPlusMinus(mSaturationVariation));
        value = ZylEngine::Math::saturate(value + random.randomFloatPlusMinus(mValueVariation));
        // Alpha is not part of the HSV conversion, so it is varied from the colour's own component
        // and passed back in through setHSVA.
        const float alpha = ZylEngine::Math::saturate(color.a + random.randomFloatPlusMinus(mAlphaVariation));
        color.setHSVA(hue, saturation, value, alpha);
        point.setColor(color);
    }
}

void ColorVariationLineStyleEffect::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("hue-variation", "float", "Hue Variation", "Attributes");
    entries.emplace_back("saturation-variation", "float", "Saturation Variation", "Attributes");
    entries.emplace_back("value-variation", "float", "Value Variation", "Attributes");
    entries.emplace_back("alpha-variation", "float", "Alpha Variation", "Attributes");
}

void ColorVariationLineStyleEffect::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "hue-variation")
        mHueVariation = value.getFloat();
    else if (name == "saturation-variation")
        mSaturationVariation = value.getFloat();
    else if (name == "value-variation")
        mValueVariation = value.getFloat();
    else if (name == "alpha-variation")
        mAlphaVariation = value.getFloat();
}

Variant ColorVariationLineStyleEffect::onGetValue(const std::string& name) const
{
    if (name == "hue-variation")
        return Variant(mHueVariation);
    if (name == "saturation-variation")
        return Variant(mSaturationVariation);
    if (name == "value-variation")
        return Variant(mValueVariation);
    if (name == "alpha-variation")
        return Variant(mAlphaVariation);
    return Variant();
}

void ColorVariationLineStyleEffect::onWriteToValueMap(ValueMap& out) const
{
    // Here the map keys equal the property names, unlike in the position effect.
    out["hue-variation"] = mHueVariation;
    out["saturation-variation"] = mSaturationVariation;
    out["value-variation"] = mValueVariation;
    out["alpha-variation"] = mAlphaVariation;
}

void ColorVariationLineStyleEffect::onReadFromValueMap(const ValueMap& values)
{
    mHueVariation = getValueFromMap(values, "hue-variation").getFloat();
    mSaturationVariation = getValueFromMap(values, "saturation-variation").getFloat();
    mValueVariation = getValueFromMap(values, "value-variation").getFloat();
    mAlphaVariation = getValueFromMap(values, "alpha-variation").getFloat();
}

// Modify colour

void* ModifyColorLineStyleEffect::factory(const ValueMap&) { return new ModifyColorLineStyleEffect(); }

// Replaces the full colour, alpha included, so colour changes made by effects earlier in the order
// are lost. To vary a fixed colour, place the variation effect after this one.
void ModifyColorLineStyleEffect::apply(std::vector<Point2D>& points, const std::string&, const std::string&, int) const
{
    for (Point2D& point : points)
        point.setColor(mColor);
}

void ModifyColorLineStyleEffect::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    entries.emplace_back("color", "color", "Color", "Attributes");
}

void ModifyColorLineStyleEffect::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "color")
        mColor = value.getColor();
}

Variant ModifyColorLineStyleEffect::onGetValue(const std::string& name) const
{
    return name == "color" ? Variant(mColor) : Variant();
}

void ModifyColorLineStyleEffect::onWriteToValueMap(ValueMap& out) const { out["color"] = mColor; }

void ModifyColorLineStyleEffect::onReadFromValueMap(const ValueMap& values)
{
    mColor = getValueFromMap(values, "color").getColor();
}

// Modify size

void* ModifySizeLineStyleEffect::factory(const ValueMap&) { return new ModifySizeLineStyleEffect(); }

void ModifySizeLineStyleEffect::apply(std::vector<Point2D>& points, const std::string&, const std::string&,
                                      int seed) const
{
    RandomGenerator random(static_cast<unsigned int>(seed));
    for (Point2D& point : points) {
        const float size = point.getSize();
        // The operation is compared as exact, case-sensitive text, and a name matching no branch
        // leaves the sizes as they were. Only the two random branches take a number from the
        // generator, one per point.
        if (mOperation == "Set")
            point.setSize(mValue);
        else if (mOperation == "Add")
            point.setSize(mValue + size);
        else if (mOperation == "Multiply")
            point.setSize(mValue * size);
        else if (mOperation == "Add-Random")
            point.setSize(size + random.randomFloat() * mValue);
        else if (mOperation == "Multiply-Random")
            point.setSize(size * (random.randomFloat() * mValue));
    }
}

void ModifySizeLineStyleEffect::onGetValueList(std::vector<ObjectValueEntry>& entries) const
{
    // The choices after "enum" must be spelled exactly like the strings compared in apply, or
    // picking one would have no effect.
    entries.emplace_back("operation", "enum|Set|Add|Multiply|Add-Random|Multiply-Random", "Operation", "Attributes");
    entries.emplace_back("value", "float", "Variant", "Attributes");
}

void ModifySizeLineStyleEffect::onSetValue(const std::string& name, const Variant& value)
{
    if (name == "operation")
        mOperation = value.getAsString();
    else if (name == "value")
        mValue = value.getFloat();
}

Variant ModifySizeLineStyleEffect::onGetValue(const std::string& name) const
{
    if (name == "operation")
        return Variant(mOperation);
    if (name == "value")
        return Variant(mValue);
    return Variant();
}

void ModifySizeLineStyleEffect::onWriteToValueMap(ValueMap& out) const
{
    out["operation"] = mOperation;
    out["value"] = mValue;
}

void ModifySizeLineStyleEffect::onReadFromValueMap(const ValueMap& values)
{
    // The text is stored without being checked against the list of operations; an unknown one
    // shows up later as an effect that changes nothing.
    mOperation = getValueFromMap(values, "operation").getString();
    mValue = getValueFromMap(values, "value").getFloat();
}

} // namespace ZylInterface
