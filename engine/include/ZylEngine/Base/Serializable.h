#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"

namespace ZylEngine::Base {

class Stream;

/// An object that writes its data to a stream, reads it back and names its registered class.
/// RefCounted is a virtual base so that a class can reach it through several bases and still
/// have one count.
class Serializable : public virtual RefCounted {
public:
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;
    ~Serializable() override = default;

    /// The registered class name: library, a dot, the class ("ZylEngine.Meters").
    virtual std::string getClassName() const = 0;
    virtual void writeStream(Stream& stream) const = 0;
    virtual void readStream(const Stream& stream) = 0;
};

} // namespace ZylEngine::Base
