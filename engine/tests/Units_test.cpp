/*
 * Checks distance units from their texts and conversions to arithmetic, the choice of a fitting
 * unit and their binary form. Conversion between two units passes through meters, so the expected
 * amounts follow from each unit's factor to the meter. Arithmetic and reading a unit back from a
 * Variant create an object by class name through the ClassFactory, which is why those tests use
 * the fixture that registers the engine's factories. The other tests build their units directly,
 * and one leaves the factory empty to pin the resulting error. Units returned as raw pointers are
 * put into a RefPointer straight away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZylEngine/Core.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"

using namespace ZylEngine;
using namespace ZylEngine::Math;
using Services::ClassFactory;
using Tools::RefPointer;
using Tools::Variant;

namespace {

// The size is passed explicitly because the streams hold zero bytes, at which a plain C string
// would end.
std::string bytesOf(const IO::MemoryStream& stream)
{
    return std::string(stream.getData(), static_cast<size_t>(stream.getSize()));
}

// Members are initialised in order, so the Core exists before the factory is made and handed to
// it. The raw factory pointer stays in the fixture so that tests can reach it, and the fixture
// does not delete it.
struct UnitsTest : ::testing::Test {
    RefPointer<Core> core{new Core("UnitsTest")};
    ClassFactory* factory = new ClassFactory();

    UnitsTest()
    {
        core->addService("MessageService", new Services::MessageService());
        core->addService("ClassFactory", factory);
        Services::registerEngineFactories(*factory);
    }
};

// One of each unit, holding the amount.
std::vector<RefPointer<UnitOfDistance>> everyUnit(float amount)
{
    // The amount is counted in each unit, so the lengths differ widely: 2.0f gives 2 mm at one end
    // and 2 miles, about 3219 m, at the other.
    return {new Millimeters(amount), new Centimeters(amount), new Meters(amount), new Kilometers(amount),
            new Inches(amount),      new Feet(amount),        new Yards(amount),  new Miles(amount)};
}

TEST(Units, DescribeThemselves)
{
    struct Case {
        RefPointer<UnitOfDistance> unit;
        const char* longText;
        const char* shortText;
        const char* system;
        const char* className;
    };
    // The singular word depends on the amount itself, not on the rounded text: 0.999 prints as
    // "1.00" but still takes the plural, as does zero. The short form has no plural.
    const Case cases[] = {
        {new Meters(2.5f), "2.50 meters", "2.50 m", "Metric", "ZylEngine.Meters"},
        {new Meters(1.0f), "1.00 meter", "1.00 m", "Metric", "ZylEngine.Meters"},
        {new Meters(0.0f), "0.00 meters", "0.00 m", "Metric", "ZylEngine.Meters"},
        {new Meters(0.999f), "1.00 meters", "1.00 m", "Metric", "ZylEngine.Meters"},
        {new Millimeters(3.0f), "3.00 millimeteres", "3.00 mm", "Metric", "ZylEngine.Millimeters"},
        {new Centimeters(1.0f), "1.00 centimeter", "1.00 cm", "Metric", "ZylEngine.Centimeters"},
        {new Kilometers(4.0f), "4.00 kilometers", "4.00 km", "Metric", "ZylEngine.Kilometers"},
        {new Inches(1.0f), "1.00 inch", "1.00 in", "Imperial", "ZylEngine.Inches"},
        {new Feet(1.0f), "1.00 foot", "1.00 ft", "Imperial", "ZylEngine.Feet"},
        {new Yards(2.0f), "2.00 yards", "2.00 yd", "Imperial", "ZylEngine.Yards"},
        {new Miles(1.0f), "1.00 mile", "1.00 mi", "Imperial", "ZylEngine.Miles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longText);
        EXPECT_EQ(c.unit->toLongString(), c.longText);
        EXPECT_EQ(c.unit->toShortString(), c.shortText);
        EXPECT_EQ(c.unit->getSystem(), c.system);
        EXPECT_EQ(c.unit->getDomain(), "Distance");
        EXPECT_EQ(c.unit->getClassName(), c.className);
    }
}

TEST(Units, ConvertThroughMeters)
{
    // 10 ft / 3.28084 is about 3.048 m. The later fromMeters(1.0f) replaces the amount in the same
    // object, so it then holds 3.28084 ft and nothing of the 10 remains.
    Feet feet(10.0f);
    EXPECT_FLOAT_EQ(feet.toMeters(), 10.0f / 3.28084f);
    feet.fromMeters(1.0f);
    EXPECT_FLOAT_EQ(feet.getUnits(), 3.28084f);
    EXPECT_FLOAT_EQ(Miles(1.0f).toMeters(), 1.0f / 0.000621371f);
    EXPECT_FLOAT_EQ(Millimeters(2500.0f).toMeters(), 2.5f);

    // Copies keep the amount; conversion goes through meters in the target unit.
    Meters meters(3.0f);
    Meters copy(meters);
    EXPECT_EQ(copy.getUnits(), 3.0f);
    EXPECT_EQ(copy.getReferenceCount(), 0u);
    // Constructing from another unit class converts the length, 3 m to 300 cm, where the
    // same-class copy above takes the number as it is.
    Centimeters converted(meters);
    EXPECT_FLOAT_EQ(converted.getUnits(), 300.0f);
    Meters assigned;
    assigned = meters;
    EXPECT_EQ(assigned.getUnits(), 3.0f);
}

TEST_F(UnitsTest, ArithmeticKeepsTheLeftUnitAndTheOperands)
{
    Meters one(1.0f);
    Kilometers half(0.5f);
    // The right operand is converted to the left one's unit before adding: 0.5 km becomes 500 m,
    // and 1 + 500 gives 501 m. The result is a new object, so both operands keep their amounts, as
    // checked further down.
    RefPointer<UnitOfDistance> sum(one + half);
    EXPECT_EQ(sum->getClassName(), "ZylEngine.Meters");
    EXPECT_FLOAT_EQ(sum->getUnits(), 501.0f);
    RefPointer<UnitOfDistance> quarter(Meters(10.0f) / 4.0f);
    EXPECT_EQ(quarter->getUnits(), 2.5f);
    // With kilometers on the left, 1 m counts as 0.001 km, and 0.5 - 0.001 gives 0.499 km.
    RefPointer<UnitOfDistance> difference(half - one);
    EXPECT_EQ(difference->getClassName(), "ZylEngine.Kilometers");
    EXPECT_FLOAT_EQ(difference->getUnits(), 0.499f);
    RefPointer<UnitOfDistance> twice(half * 2.0f);
    EXPECT_FLOAT_EQ(twice->getUnits(), 1.0f);
    EXPECT_EQ(one.getUnits(), 1.0f);
    EXPECT_EQ(half.getUnits(), 0.5f);

    // Every unit is registered, so any two combine.
    for (const auto& left : everyUnit(2.0f)) {
        for (const auto& right : everyUnit(3.0f)) {
            SCOPED_TRACE(left->getClassName() + " + " + right->getClassName());
            RefPointer<UnitOfDistance> result(*left + *right);
            EXPECT_EQ(result->getClassName(), left->getClassName());
            // The tolerance scales with the sum, since the sums run from 0.005 m (2 mm + 3 mm) to
            // about 8047 m (2 + 3 miles). One fixed tolerance would be meaningless at one end or
            // too strict for float at the other.
            EXPECT_NEAR(result->toMeters(), left->toMeters() + right->toMeters(),
                        1e-5 * (left->toMeters() + right->toMeters()));
        }
    }
}

TEST(UnitsWithoutRegistration, ArithmeticReportsTheMissingFactory)
{
    // This Core has a ClassFactory with nothing registered on it. The result takes the left
    // operand's class, so the message names Feet and not Meters.
    RefPointer<Core> core(new Core("Bare"));
    core->addService("ClassFactory", new ClassFactory());
    try {
        RefPointer<UnitOfDistance> sum(Feet(1.0f) + Meters(1.0f));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "A Factory has not been provided for type ZylEngine.Feet");
    }
}

TEST(Units, IdealUnitIsTheSmallestBelowTheThreshold)
{
    struct Case {
        std::function<UnitOfDistance*()> make;
        float threshold;
        const char* className;
        float amount;
    };
    // Units of the same system are tried from small to large, and the first amount strictly below
    // the threshold wins. Meters(5) is 5000 mm, too many for 1000, but 500 cm fits. Feet(100) with
    // threshold 12 is 1200 in, 100 ft and about 33.3 yd, so miles remain. Every comparison with
    // NaN is false, which leads to the largest unit, kilometers.
    const Case cases[] = {
        {[] { return new Meters(0.5f); }, 1000.0f, "ZylEngine.Millimeters", 500.0f},
        {[] { return new Meters(5.0f); }, 1000.0f, "ZylEngine.Centimeters", 500.0f},
        {[] { return new Meters(50.0f); }, 1000.0f, "ZylEngine.Meters", 50.0f},
        {[] { return new Meters(5000.0f); }, 1000.0f, "ZylEngine.Kilometers", 5.0f},
        {[] { return new Meters(1.0f); }, 1000.0f, "ZylEngine.Centimeters", 100.0f}, // 1000 mm is not below
        {[] { return new Meters(-0.5f); }, 1000.0f, "ZylEngine.Millimeters", -500.0f},
        {[] { return new Kilometers(0.002f); }, 1000.0f, "ZylEngine.Centimeters", 200.0f},
        {[] { return new Meters(1.0f); }, std::nanf(""), "ZylEngine.Kilometers", 0.001f},
        {[] { return new Feet(100.0f); }, 12.0f, "ZylEngine.Miles", 100.0f / 3.28084f * 0.000621371f},
        {[] { return new Feet(0.5f); }, 12.0f, "ZylEngine.Inches", 6.0f},
        {[] { return new Yards(3.0f); }, 12.0f, "ZylEngine.Feet", 9.0f},
    };
    for (const Case& c : cases) {
        RefPointer<UnitOfDistance> unit(c.make());
        SCOPED_TRACE(unit->toLongString());
        RefPointer<UnitOfDistance> ideal(unit->toIdealUnit(c.threshold));
        EXPECT_EQ(ideal->getClassName(), c.className);
        // The tolerance is relative to the size of the expected amount; fabs keeps it positive for
        // the -500 case.
        EXPECT_NEAR(ideal->getUnits(), c.amount, 1e-5f * std::fabs(c.amount));
    }
}

TEST_F(UnitsTest, StreamFormsAndVariantBytes)
{
    // On its own a unit writes just its amount, a little-endian float: 1.5f is 0x3FC00000, hence
    // 00 00 C0 3F. The class is not recorded, so the reader must already know it.
    IO::MemoryStream plain;
    Meters(1.5f).writeStream(plain);
    EXPECT_EQ(bytesOf(plain), std::string("\x00\x00\xC0\x3F", 4));

    IO::MemoryStream stream;
    // A Variant adds what is needed to create the unit again: the type code 0x3D, the name's
    // length (0x10, the 16 characters of "ZylEngine.Meters"), the name, the payload's length 4 and
    // then the same four bytes. That makes 5 + 16 + 8 = 29 bytes.
    Variant(static_cast<UnitOfMeasure*>(new Meters(1.5f))).write(stream);
    const std::string expected = std::string("\x3D\x10\x00\x00\x00", 5) + "ZylEngine.Meters" +
                                 std::string("\x04\x00\x00\x00\x00\x00\xC0\x3F", 8);
    EXPECT_EQ(bytesOf(stream), expected);

    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    stream.seek(0);
    Variant read;
    read.read(stream);
    ASSERT_EQ(read.getType(), Variant::ValueType::UnitOfMeasure);
    EXPECT_EQ(read.getAsString(), "1.50 meters");
    auto* meters = dynamic_cast<Meters*>(read.getUnitOfMeasure());
    ASSERT_NE(meters, nullptr);
    EXPECT_EQ(meters->getUnits(), 1.5f);

    // Every unit survives the creatable form.
    for (const auto& unit : everyUnit(0.75f)) {
        SCOPED_TRACE(unit->getClassName());
        RefPointer<Base::Serializable> copy(unit->clone());
        // The cast shows that the copy is a distance again. The amounts can be compared exactly
        // because 0.75 has an exact float form.
        auto* distance = dynamic_cast<UnitOfDistance*>(copy.get());
        ASSERT_NE(distance, nullptr);
        EXPECT_EQ(distance->getClassName(), unit->getClassName());
        EXPECT_EQ(distance->getUnits(), 0.75f);
    }

    // A short payload is an error, not a made-up amount.
    IO::MemoryStream shortStream;
    // Two bytes are half of the float that readStream needs.
    shortStream.writeData("\x00\x00", 2);
    shortStream.seek(0);
    Meters target(9.0f);
    EXPECT_THROW(target.readStream(shortStream), Exception);
}

} // namespace
