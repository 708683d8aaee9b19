#pragma once

#include <string>

#include "ZylEngine/Base/Serializable.h"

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

} // namespace ZylEngine::Math
