#pragma once

#include <string>

#include "ZylEngine/Base/Serializable.h"

namespace ZylEngine::Tools {
class ValueMap;
}
namespace ZylEngine::Services {
class ClassFactory;
}

namespace ZylEngine::Math {

/// An amount in one unit of some domain (distance, ...), reference counted and serialisable.
class UnitOfMeasure : public virtual Base::RefCounted, public virtual Base::Serializable {
public:
    ~UnitOfMeasure() override = default;

    virtual std::string getDomain() const = 0;
    virtual std::string getSystem() const = 0;
    virtual std::string toLongString() const = 0;
    virtual std::string toShortString() const = 0;
};

/// A distance held in one unit; every conversion goes through meters. The stream form is the
/// amount as a little-endian 32-bit float, in the object's own unit.
class UnitOfDistance : public UnitOfMeasure {
public:
    UnitOfDistance() = default;
    explicit UnitOfDistance(float amount) : mAmount(amount) {}
    /// Copies keep the amount as it stands (the same unit).
    UnitOfDistance(const UnitOfDistance&) = default;
    UnitOfDistance& operator=(const UnitOfDistance&) = default;
    ~UnitOfDistance() override = default;

    std::string getDomain() const override { return "Distance"; }
    /// "2.50 meters", "1.00 foot": two decimals and the singular only for exactly 1.
    std::string toLongString() const override;
    /// "2.50 m".
    std::string toShortString() const override;

    /// Units per meter.
    virtual float getUnitRatio() const = 0;
    virtual std::string getUnitName(bool plural) const = 0;
    virtual std::string getAbbreviation(bool plural) const = 0;
    /// A new unit of this system: the smallest whose amount is below the threshold.
    virtual UnitOfDistance* toIdealUnit(float threshold) const = 0;

    virtual void fromMeters(float meters) { mAmount = getUnitRatio() * meters; }
    virtual float toMeters() const { return mAmount / getUnitRatio(); }
    virtual float getUnits() const { return mAmount; }

    /// New units of this object's class (copied through the class factory); the operands stay.
    virtual UnitOfDistance* operator+(const UnitOfDistance& other) const;
    virtual UnitOfDistance* operator-(const UnitOfDistance& other) const;
    virtual UnitOfDistance* operator*(float factor) const;
    virtual UnitOfDistance* operator/(float divisor) const;

    void writeStream(Base::Stream& stream) const override;
    void readStream(const Base::Stream& stream) override;

protected:
    UnitOfDistance* copyHolding(float meters) const;

    float mAmount = 0.0f;
};

class MetricDistanceUnit : public UnitOfDistance {
public:
    using UnitOfDistance::UnitOfDistance;
    std::string getSystem() const override { return "Metric"; }
    /// Millimeters, centimeters, meters or kilometers.
    UnitOfDistance* toIdealUnit(float threshold) const override;
};

class ImperialDistanceUnit : public UnitOfDistance {
public:
    using UnitOfDistance::UnitOfDistance;
    std::string getSystem() const override { return "Imperial"; }
    /// Inches, feet or miles (never yards).
    UnitOfDistance* toIdealUnit(float threshold) const override;
};

// The concrete units. Each can also be made from any other distance, converting the amount.
#define ZYL_DISTANCE_UNIT(Class, System)                                                            \
    class Class : public System {                                                                  \
    public:                                                                                        \
        Class() = default;                                                                         \
        explicit Class(float amount) : System(amount) {}                                           \
        Class(const Class&) = default;                                                             \
        explicit Class(const UnitOfDistance& other) { fromMeters(other.toMeters()); }              \
        Class& operator=(const Class&) = default;                                                  \
        std::string getClassName() const override;                                                 \
        float getUnitRatio() const override;                                                       \
        std::string getUnitName(bool plural) const override;                                       \
        std::string getAbbreviation(bool plural) const override;                                   \
        /** A new default object; the values are not read. */                                    \
        static void* factory(const Tools::ValueMap& values);                                       \
    };

ZYL_DISTANCE_UNIT(Millimeters, MetricDistanceUnit)
ZYL_DISTANCE_UNIT(Centimeters, MetricDistanceUnit)
ZYL_DISTANCE_UNIT(Meters, MetricDistanceUnit)
ZYL_DISTANCE_UNIT(Kilometers, MetricDistanceUnit)
ZYL_DISTANCE_UNIT(Inches, ImperialDistanceUnit)
ZYL_DISTANCE_UNIT(Feet, ImperialDistanceUnit)
ZYL_DISTANCE_UNIT(Yards, ImperialDistanceUnit)
ZYL_DISTANCE_UNIT(Miles, ImperialDistanceUnit)

#undef ZYL_DISTANCE_UNIT

/// Registers all eight distance units with the class factory, so that arithmetic, cloning
/// and reading work for each of them.
void registerUnitOfMeasureFactories(Services::ClassFactory& factory);

} // namespace ZylEngine::Math
