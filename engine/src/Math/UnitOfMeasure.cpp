/*
 * Holds distances as an amount in some unit and converts between units by way of meters.
 * Arithmetic turns its operands into meters, works there and puts the result into a clone of the
 * left operand, so the left unit wins. toIdealUnit picks a readable unit within the metric or
 * imperial family. The concrete units are stamped out by one macro and registered with the class
 * factory at the end. Functions that return a pointer give the caller a newly made object.
 */
#include "ZylEngine/Math/UnitOfMeasure.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZylEngine/Base/Stream.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/StringTools.h"

namespace ZylEngine::Math {

namespace {

// Exactly 1 reads as singular; anything else, NaN included, as plural.
bool isPlural(float amount)
{
    return !(amount == 1.0f);
}

} // namespace

std::string UnitOfDistance::toLongString() const
{
    return Tools::FloatToString(mAmount, 2) + " " + getUnitName(isPlural(mAmount));
}

std::string UnitOfDistance::toShortString() const
{
    return Tools::FloatToString(mAmount, 2) + " " + getAbbreviation(isPlural(mAmount));
}

// Cloning through the base class keeps the concrete unit of this object; only the amount is then
// replaced.
UnitOfDistance* UnitOfDistance::copyHolding(float meters) const
{
    Base::Serializable* copy = clone();
    auto* unit = dynamic_cast<UnitOfDistance*>(copy);
    if (!unit) {
        // Takes hold of the clone so that it is released when the throw unwinds.
        Tools::RefPointer<Base::Serializable> discard(copy);
        throw Exception("The class " + getClassName() + " did not copy as a distance");
    }
    unit->fromMeters(meters);
    return unit;
}

UnitOfDistance* UnitOfDistance::operator+(const UnitOfDistance& other) const
{
    // 1 km plus 500 m adds 1000 and 500, and the result holds 1.5 in kilometers.
    return copyHolding(toMeters() + other.toMeters());
}

UnitOfDistance* UnitOfDistance::operator-(const UnitOfDistance& other) const
{
    return copyHolding(toMeters() - other.toMeters());
}

UnitOfDistance* UnitOfDistance::operator*(float factor) const
{
    return copyHolding(toMeters() * factor);
}

UnitOfDistance* UnitOfDistance::operator/(float divisor) const
{
    return copyHolding(toMeters() / divisor);
}

void UnitOfDistance::writeStream(Base::Stream& stream) const
{
    uint32_t bits = 0;
    std::memcpy(&bits, &mAmount, sizeof(bits));
    // Low byte first on any machine: 1.0f has the bits 0x3F800000 and goes out as 00 00 80 3F. The
    // unit is not written, so the object that reads must already be of the right class.
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    stream.writeData(bytes, 4);
}

void UnitOfDistance::readStream(const Base::Stream& stream)
{
    unsigned char bytes[4];
    stream.readExact(bytes, 4, "distance");
    // Each byte is widened before the shift; as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    std::memcpy(&mAmount, &bits, sizeof(bits));
}

// Takes the first of millimeters, centimeters and meters whose magnitude is below threshold, and
// kilometers otherwise. With a threshold of 1000, 5 m is 5000 mm, too many, so it becomes 500 cm.
// fabs makes negative distances choose the same unit.
UnitOfDistance* MetricDistanceUnit::toIdealUnit(float threshold) const
{
    const float meters = toMeters();
    float value = meters * 1000.0f;
    if (threshold > std::fabs(value))
        return new Millimeters(value);
    value = meters * 100.0f;
    if (threshold > std::fabs(value))
        return new Centimeters(value);
    if (threshold > std::fabs(meters))
        return new Meters(meters);
    return new Kilometers(meters / 1000.0f);
}

// The same search over inches and feet, with miles for the rest; yards are never chosen. With a
// threshold of 100, 10 m fails as 393.7 inches and becomes about 32.8 feet.
UnitOfDistance* ImperialDistanceUnit::toIdealUnit(float threshold) const
{
    const float meters = toMeters();
    float value = meters * 39.3701f;
    if (threshold > std::fabs(value))
        return new Inches(value);
    value = meters * 3.28084f;
    if (threshold > std::fabs(value))
        return new Feet(value);
    return new Miles(meters * 0.000621371f);
}

// #Class turns the name into text, so Meters reports ZylEngine.Meters. factory returns void*, so
// whoever receives the object has to cast it back to exactly that class.
#define ZYL_DISTANCE_UNIT_BODY(Class, ratio, plural, singular, abbreviation)                        \
    std::string Class::getClassName() const { return "ZylEngine." #Class; }                      \
    float Class::getUnitRatio() const { return ratio; }                                           \
    std::string Class::getUnitName(bool isPlural) const { return isPlural ? plural : singular; }  \
    std::string Class::getAbbreviation(bool) const { return abbreviation; }                       \
    void* Class::factory(const Tools::ValueMap&) { return new Class(); }

// The ratio is how many of the unit make one meter. toIdealUnit repeats these figures as literals,
// so change both together.
ZYL_DISTANCE_UNIT_BODY(Millimeters, 1000.0f, "millimeteres", "millimeter", "mm")
ZYL_DISTANCE_UNIT_BODY(Centimeters, 100.0f, "centimeters", "centimeter", "cm")
ZYL_DISTANCE_UNIT_BODY(Meters, 1.0f, "meters", "meter", "m")
ZYL_DISTANCE_UNIT_BODY(Kilometers, 0.001f, "kilometers", "kilometer", "km")
ZYL_DISTANCE_UNIT_BODY(Inches, 39.3701f, "inches", "inch", "in")
ZYL_DISTANCE_UNIT_BODY(Feet, 3.28084f, "feet", "foot", "ft")
ZYL_DISTANCE_UNIT_BODY(Yards, 1.09361f, "yards", "yard", "yd")
ZYL_DISTANCE_UNIT_BODY(Miles, 0.000621371f, "miles", "mile", "mi")

#undef ZYL_DISTANCE_UNIT_BODY

void registerUnitOfMeasureFactories(Services::ClassFactory& factory)
{
    const std::string metric = "RefCounted,UnitOfMeasure,UnitOfDistance,MetricUnitOfDistance";
    const std::string imperial = "RefCounted,UnitOfMeasure,UnitOfDistance,ImperialUnitOfDistance";
    // The names repeat what getClassName returns for each class; a renamed unit needs changing
    // here too.
    factory.addClass<Millimeters>("ZylEngine.Millimeters", metric);
    factory.addClass<Centimeters>("ZylEngine.Centimeters", metric);
    factory.addClass<Meters>("ZylEngine.Meters", metric);
    factory.addClass<Kilometers>("ZylEngine.Kilometers", metric);
    factory.addClass<Inches>("ZylEngine.Inches", imperial);
    factory.addClass<Feet>("ZylEngine.Feet", imperial);
    factory.addClass<Yards>("ZylEngine.Yards", imperial);
    factory.addClass<Miles>("ZylEngine.Miles", imperial);
}

} // namespace ZylEngine::Math
